#pragma once

#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace hosting
{
// Whether this platform's build ships the format: the Windows build ships the VST3 alone, so there the LV2
// tests are skipped, saying so, rather than left out of the listing.
inline bool shippedHere ([[maybe_unused]] Format format)
{
#if JUCE_WINDOWS
    return format == Format::vst3;
#else
    return true;
#endif
}

constexpr const char* notShippedHere = "the Windows build ships no LV2 bundle to host";

// A test run once for each plug-in format.
class PerFormat : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (! shippedHere (GetParam()))
            GTEST_SKIP() << notShippedHere;
    }
};
} // namespace hosting
