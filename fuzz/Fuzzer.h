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

// Components post asynchronous updates that only the message loop delivers and frees. Nothing runs the
// loop between inputs, so without this they would pile up, and libFuzzer would take every input for a leak
// and scan the whole heap after it.
inline void deliverPendingMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

inline void require (const std::string& failure)
{
    if (failure.empty())
        return;
    std::fprintf (stderr, "check failed: %s\n", failure.c_str());
    std::abort();
}
} // namespace dede::fuzz

// check: one of the functions of Checks.h; runsMessageLoop: deliver pending messages after every input
// (for targets whose components post them; it costs about a millisecond per input).
#define DEDE_FUZZ_TARGET(check, runsMessageLoop)                                                                       \
    extern "C" int LLVMFuzzerInitialize (int*, char***)                                                                \
    {                                                                                                                  \
        dede::fuzz::initialise();                                                                                      \
        return 0;                                                                                                      \
    }                                                                                                                  \
    extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)                                 \
    {                                                                                                                  \
        dede::fuzz::require (check (data, size));                                                                      \
        if (runsMessageLoop)                                                                                           \
            dede::fuzz::deliverPendingMessages();                                                                      \
        return 0;                                                                                                      \
    }
