#include "Fuzzer.h"

// Arbitrary bytes as a saved state block.
DEDE_FUZZ_TARGET (dede::fuzz::checkState, false)
