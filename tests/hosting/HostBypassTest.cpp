#include "PerFormat.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hosting;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int bypassFrom = 28;   // blocks: 0.30 s
constexpr int bypassUntil = 375; // 4.00 s
constexpr int blocks = 563;      // 6.0 s
constexpr int toneFrom = (int) (1.0 * rate), toneUntil = (int) (2.0 * rate);

// A click at the start, and a quiet tone while the plug-in is bypassed, which must pass untouched.
float input (int n)
{
    if (n == 0)
        return 1.0f;
    if (n >= toneFrom && n < toneUntil)
        return 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * n / rate);
    return 0.0f;
}

enum class Bypass
{
    host,  // the format's own bypass (VST3 kIsBypass, LV2 lv2:enabled), which JUCE's wrappers add
    plugin // the plug-in's "bypass" parameter
};

class HostBypass : public PerFormat
{
protected:
    // The left output of the whole run, bypassed by the given means over the blocks above.
    std::vector<float> run (Bypass bypass)
    {
        juce::String error;
        auto instance = host.create (rate, block, error);
        if (instance == nullptr)
        {
            ADD_FAILURE() << error;
            return {};
        }
        instance->prepareToPlay (rate, block);
        for (const auto& [id, text] : { std::pair { "style", "Digital" },
                                        { "route", "Mono" },
                                        { "sync", "Free" },
                                        { "time", "500" },
                                        { "feedback", "90" },
                                        { "mix", "50" } })
            setByText (*findParameter (host, *instance, id), text);
        flushParameters (*instance);

        auto* control =
            bypass == Bypass::host ? instance->getBypassParameter() : findParameter (host, *instance, "bypass");
        if (control == nullptr)
        {
            ADD_FAILURE() << "no bypass control";
            return {};
        }

        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            if (b == bypassFrom || b == bypassUntil)
                control->setValue (b == bypassFrom ? 1.0f : 0.0f);
            for (int i = 0; i < block; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, input (b * block + i));
            instance->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        return out;
    }

    PluginHost host { GetParam() };
};

float peakOf (const std::vector<float>& samples, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::abs (samples[(size_t) i]));
    return peak;
}
} // namespace

// While bypassed the lines keep taking the input without feedback, so once the host releases its bypass
// nothing from before it comes back: the same as the plug-in's own "bypass", sample for sample.
TEST_P (HostBypass, LeavesNoEchoFromBeforeItAndMatchesTheBypassParameter)
{
    const auto viaHost = run (Bypass::host);
    const auto viaParameter = run (Bypass::plugin);
    ASSERT_EQ (viaHost.size(), (size_t) (blocks * block));
    ASSERT_EQ (viaParameter.size(), viaHost.size());

    int changed = 0;
    for (int n = bypassFrom * block; n < bypassUntil * block; ++n)
        changed += viaHost[(size_t) n] != input (n);
    EXPECT_EQ (changed, 0) << "samples not passed through untouched while bypassed";

    const auto released = bypassUntil * block;
    const auto silence = std::pow (10.0f, -90.0f / 20.0f);
    EXPECT_LT (peakOf (viaHost, released, blocks * block), silence) << "stale echoes after the host's bypass";
    EXPECT_LT (peakOf (viaParameter, released, blocks * block), silence);

    float largest = 0.0f;
    for (size_t n = 0; n < viaHost.size(); ++n)
        largest = std::max (largest, std::abs (viaHost[n] - viaParameter[n]));
    EXPECT_EQ (largest, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostBypass, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& test) { return formatName (test.param); });
