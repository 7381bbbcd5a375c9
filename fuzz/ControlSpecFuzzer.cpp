#include "Fuzzer.h"

// Arbitrary text as a list of control specs, one per line.
DEDE_FUZZ_TARGET (dede::fuzz::checkControlSpecs, true)
