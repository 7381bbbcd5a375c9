#pragma once

// The libFuzzer side of a target: JUCE initialised once on the fuzzing thread, which becomes the message
// thread, HOME pointed at a scratch folder, and a failed check turned into a crash that libFuzzer records.

#include "Checks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace dede::fuzz
{
inline void initialise()
{
    // Kept until the process ends: JUCE's singletons outlive every input.
    static auto* juceRunning = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRunning);

    char folder[] = "/tmp/dede-fuzz-home-XXXXXX";
    if (mkdtemp (folder) != nullptr)
        setenv ("HOME", folder, 1);
}

inline void require (const std::string& failure)
{
    if (failure.empty())
        return;
    std::fprintf (stderr, "check failed: %s\n", failure.c_str());
    std::abort();
}
} // namespace dede::fuzz

#define DEDE_FUZZ_TARGET(check)                                                        \
    extern "C" int LLVMFuzzerInitialize (int*, char***)                                \
    {                                                                                  \
        dede::fuzz::initialise();                                                      \
        return 0;                                                                      \
    }                                                                                  \
    extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size) \
    {                                                                                  \
        dede::fuzz::require (check (data, size));                                      \
        return 0;                                                                      \
    }
