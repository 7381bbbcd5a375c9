#include "Fuzzer.h"

// Arbitrary bytes as the content of the window-size file.
DEDE_FUZZ_TARGET (dede::fuzz::checkWindowSize, false)
