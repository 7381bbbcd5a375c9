/*
 * Opens the plug-in through JUCE hosting, once as VST3 and once as LV2, and checks its parameter
 * list, its sound and its saved state. The fixture scans the format, and its helpers turn the
 * plug-in's own parameter IDs into hosted parameters and set them by their displayed text. Such
 * changes reach the plug-in only when a block is processed, so tests flush one before they read
 * values back or measure audio. Expected names, defaults and choices come from the shared golden
 * table.
 */
#include "PerFormat.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hosting;

namespace
{
class Load : public PerFormat
{
protected:
    // Uses EXPECT because GoogleTest's ASSERT macros return void and cannot be used in a function
    // with a result. Callers must therefore check for null themselves.
    std::unique_ptr<juce::AudioPluginInstance> open (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = host.create (sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }

    // Throws because a reference cannot be null; GoogleTest reports the exception as a failure of
    // the running test.
    juce::HostedAudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const char* id)
    {
        auto* p = findParameter (host, instance, id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("no hosted parameter ") + id);
        return *p;
    }

    // Queues every value first and then runs one silent block, so the audio a test sends
    // afterwards starts with all of them handed over.
    void set (juce::AudioPluginInstance& instance, std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [id, text] : values)
            setByText (parameter (instance, id), text);
        flushParameters (instance);
    }

    PluginHost host { GetParam() };
};

// Highest absolute sample in [from, to), clamped to the vector. An empty range gives 0, which
// would satisfy an upper limit, so windows must lie inside the recorded output.
float peakIn (const std::vector<float>& samples, int from, int to)
{
    float peak = 0.0f;
    for (int i = std::max (0, from); i < std::min ((int) samples.size(), to); ++i)
        peak = std::max (peak, std::abs (samples[(size_t) i]));
    return peak;
}
} // namespace

TEST_P (Load, FindsTheBundleAndShowsFifteenParametersInOrder)
{
    ASSERT_EQ (host.numTypesFound(), 1);
    EXPECT_EQ (host.getDescription()->name, "OX Dede");

    auto instance = open();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "OX Dede");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    // VST3 lists parameters in the plug-in's index order. LV2 declares them as an unordered set of
    // properties, and JUCE's LV2 hosting lists them in its own order, so there only presence counts.
    const auto& params = instance->getParameters();
    const auto& expected = expectedParameters();
    // Not an equality, since a format may add a bypass parameter of its own.
    ASSERT_GE (params.size(), (int) expected.size());

    juce::Array<juce::AudioProcessorParameter*> ours;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        auto* hosted = findParameter (host, *instance, e.id);
        ASSERT_NE (hosted, nullptr);
        // Two plug-in IDs must not resolve to the same hosted parameter.
        ASSERT_FALSE (ours.contains (hosted));
        ours.add (hosted);
        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (hosted->getParameterIndex(), (int) i);
        }
        EXPECT_EQ (hosted->getName (100), juce::String (e.name));

        const auto defaultText = hosted->getText (hosted->getDefaultValue(), 100);
        if (e.choices.empty())
        {
            EXPECT_NEAR (defaultText.getFloatValue(), e.defaultValue, 0.5f);
            continue;
        }

        // What the host shows for every choice, from the plug-in (VST3) or from the bundle's
        // scale points (LV2), must be the plug-in's choice name.
        const int n = (int) e.choices.size();
        EXPECT_EQ (hosted->getNumSteps(), n);
        EXPECT_EQ (defaultText, juce::String (e.choices[(size_t) e.defaultValue]));
        for (int k = 0; k < n; ++k)
            EXPECT_EQ (hosted->getText ((float) k / (float) (n - 1), 100), juce::String (e.choices[(size_t) k]))
                << "choice " << k;
    }

    // Anything else is the format's own host bypass, never a second copy of ours.
    for (auto* p : params)
        if (! ours.contains (p))
        {
            // If the instance reports no bypass parameter this compares with null, so any extra
            // parameter fails.
            EXPECT_EQ (p, instance->getBypassParameter()) << "extra parameter " << p->getName (100);
        }
    EXPECT_LE (params.size(), (int) expected.size() + 1);
}

TEST_P (Load, ProcessesFiniteAudioAndEchoesAtTheSetTime)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto instance = open (rate, block);
    ASSERT_NE (instance, nullptr);
    // Free sync with a time of 100 ms gives the 4800 samples of delay used below at 48 kHz, and 50
    // % feedback gives the ratio of 0.5 between the echoes.
    set (*instance,
         { { "sync", "Free" },
           { "time", "100" },
           { "mix", "50" },
           { "feedback", "50" },
           { "style", "Digital" },
           { "route", "Stereo" },
           { "spread", "0" },
           { "lowcut", "20" },
           { "highcut", "20000" },
           { "drive", "0" },
           { "mod", "0" },
           { "duck", "0" } });

    // A 10 ms burst of 1 kHz, then silence: the dry burst, nothing, then echoes 100 ms apart, each
    // quieter by the feedback.
    const int total = (int) (rate * 0.35);
    // 10 ms at 48 kHz. The run of 0.35 s rounds up to 33 blocks, or 16896 samples, well past the
    // end of the second echo's window at 10180.
    const int burst = 480;
    const int delay = 4800;
    std::vector<float> outL, outR;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            // Counts across blocks, so the sine and the echo positions do not restart with each
            // buffer.
            const int n = start + i;
            const float x =
                n < burst ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / rate) : 0.0f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        instance->processBlock (buffer, midi);
        // processBlock() works in place and the next pass overwrites the buffer, so the output is
        // copied out now.
        for (int i = 0; i < block; ++i)
        {
            outL.push_back (buffer.getSample (0, i));
            outR.push_back (buffer.getSample (1, i));
        }
    }

    for (const auto* out : { &outL, &outR })
    {
        // Has to come before the peaks: std::max (peak, NaN) returns peak, so peakIn() would pass
        // over a NaN.
        for (float s : *out)
            ASSERT_TRUE (std::isfinite (s));

        const float dry = peakIn (*out, 0, burst);
        // The windows leave a margin of at least 100 samples around each burst. The gap covers 580
        // to 4700, the first echo 4700 to 5380, the quiet stretch 5480 to 9500 and the second echo
        // 9500 to 10180.
        const float gap = peakIn (*out, burst + 100, delay - 100);
        const float first = peakIn (*out, delay - 100, delay + burst + 100);
        const float between = peakIn (*out, delay + burst + 200, 2 * delay - 100);
        const float second = peakIn (*out, 2 * delay - 100, 2 * delay + burst + 100);
        EXPECT_NEAR (dry, 0.5f, 0.05f);
        EXPECT_LT (gap, 1.0e-3f);
        EXPECT_NEAR (first, 0.5f, 0.1f);
        EXPECT_LT (between, 0.02f);
        EXPECT_NEAR (second / first, 0.5f, 0.1f);
    }
}

TEST_P (Load, StateSurvivesARoundTripThroughTheHost)
{
    struct Setting
    {
        const char* id;
        const char* text;
        double stored; // the value the plug-in keeps, in its own units
    };
    // For choices the stored value is the index, so "Dub" is 4; for the others it is the number
    // itself. Parameters left out of this list must come back at their defaults.
    const std::vector<Setting> settings {
        { "style", "Dub", 4 },     { "route", "Mono", 1 },    { "sync", "Free", 0 }, { "time", "1200", 1200 },
        { "note", "1/16", 11 },    { "feedback", "73", 73 },  { "mix", "61", 61 },   { "highcut", "4360", 4360 },
        { "freeze", "Freeze", 1 }, { "bypass", "Bypass", 1 }, { "duck", "12", 12 },
    };

    // Declared outside the block so that it outlives the first instance, which is destroyed before
    // the second one is created.
    juce::MemoryBlock state;
    {
        auto first = open();
        ASSERT_NE (first, nullptr);
        for (const auto& s : settings)
            setByText (parameter (*first, s.id), s.text);
        flushParameters (*first);

        const auto values = pluginParameterValues (GetParam(), *first);
        for (const auto& s : settings)
            EXPECT_DOUBLE_EQ (values.at (s.id), s.stored) << "set on the first instance: " << s.id;
        first->getStateInformation (state);
    }

    // A different sample rate and block size, so the restored values must not depend on either.
    auto second = open (44100.0, 256);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    flushParameters (*second);

    const auto values = pluginParameterValues (GetParam(), *second);
    ASSERT_EQ (values.size(), expectedParameters().size());
    for (const auto& e : expectedParameters())
    {
        SCOPED_TRACE (e.id);
        double wanted = e.defaultValue;
        for (const auto& s : settings)
            if (juce::String (s.id) == e.id)
                wanted = s.stored;
        // Stored values must match exactly, while the displayed number below may be rounded by up
        // to 0.5.
        EXPECT_DOUBLE_EQ (values.at (e.id), wanted);

        // The host's own view follows the restored plug-in.
        auto& hosted = parameter (*second, e.id);
        const auto shown = hosted.getCurrentValueAsText();
        if (e.choices.empty())
            EXPECT_NEAR (shown.getDoubleValue(), wanted, 0.5);
        else
            EXPECT_EQ (shown, juce::String (e.choices[(size_t) wanted]));
    }
}

// Names the cases by format, as in Load.X/VST3, instead of by index.
INSTANTIATE_TEST_SUITE_P (Formats, Load, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& test) { return formatName (test.param); });
