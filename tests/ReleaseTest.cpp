// Sessions saved with an earlier release open in this build with the same values, save back the same bytes
// and sound the same; the plug-in keeps the names and codes hosts stored them under.
#include "ReleaseData.h"
#include "source/plugin/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr const char* version = "1.0.0";
constexpr float bound = 1.0e-5f;
constexpr float loFiStep = 1.0f / 1024.0f;
constexpr int loFi = 3;

juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

juce::AudioBuffer<float> render (const juce::StringArray& options, juce::String& error)
{
    const juce::TemporaryFile out (".wav");
    juce::StringArray command { juce::SystemStats::getEnvironmentVariable ("DEDE_RENDER", {}) };
    command.addArray (options);
    command.addArray ({ "-o", out.getFile().getFullPathName() });
    juce::ChildProcess process;
    if (! process.start (command))
        error = "cannot start " + command[0];
    else if (const auto output = process.readAllProcessOutput();
             ! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        error = output;
    return readWav (out.getFile());
}

// The style a state block selects.
int styleOf (const juce::MemoryBlock& state)
{
    EchoProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    return (int) p.apvts.getRawParameterValue ("style")->load();
}
} // namespace

TEST (Release_1_0_0, EveryStateLoadsWithItsValuesAndSavesBackTheSameBytes)
{
    const auto folder = release::folder (version);
    juce::StringArray header;
    header.addLines (folder.getChildFile ("states.tsv").loadFileAsString());
    const auto ids = juce::StringArray::fromTokens (header[0].fromFirstOccurrenceOf ("# ", false, false), "\t", {});
    ASSERT_EQ (ids.size(), 18) << header[0]; // file, complete, fifteen values, description

    // The factory presets, each parameter at both ends, every style and route free and synced, freeze,
    // bypass, a state missing parameters and one with a parameter of a later version.
    const auto rows = release::table (version, "states.tsv");
    ASSERT_EQ (rows.size(), 26u + 30u + 48u + 4u);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row[0].toStdString());
        ASSERT_EQ (row.size(), ids.size());
        const auto stored = load (folder.getChildFile ("states/" + row[0] + ".state"));
        ASSERT_GT (stored.getSize(), 9u);

        EchoProcessor p;
        p.setStateInformation (stored.getData(), (int) stored.getSize());
        for (int i = 2; i < 17; ++i)
            EXPECT_EQ (p.apvts.getRawParameterValue (ids[i])->load(), row[i].getFloatValue()) << ids[i];

        if (row[1] == "yes")
        {
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            EXPECT_EQ (saved, stored);
        }
    }
}

// The renderer plays each pinned state over the pinned input as a host would. Every sample stays within the
// fast engine's bound of the release's; in Lo-Fi a sample-and-hold step may round the other way now and
// then, which moves the samples it reaches by at most a few steps of its grid.
TEST (Release_1_0_0, RendersStayWithinTheEnginesPrecision)
{
    const auto folder = release::folder (version);
    const auto rows = release::table (version, "renders.tsv");
    ASSERT_EQ (rows.size(), 8u);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row[0].toStdString());
        const auto reference = readWav (folder.getChildFile (row[0]));
        const auto state = folder.getChildFile (row[1]);
        ASSERT_GT (reference.getNumSamples(), 12000);

        juce::String error;
        const auto now = render ({ folder.getChildFile ("input.wav").getFullPathName(), "--state",
                                   state.getFullPathName(), "--block", row[2], "--tail", row[3] },
                                 error);
        ASSERT_TRUE (error.isEmpty()) << error;
        ASSERT_EQ (now.getNumChannels(), reference.getNumChannels());
        ASSERT_EQ (now.getNumSamples(), reference.getNumSamples());

        float largest = 0.0f;
        int over = 0;
        for (int ch = 0; ch < now.getNumChannels(); ++ch)
            for (int i = 0; i < now.getNumSamples(); ++i)
            {
                const auto d = std::abs (now.getSample (ch, i) - reference.getSample (ch, i));
                largest = std::max (largest, d);
                over += d > bound ? 1 : 0;
            }

        if (styleOf (load (state)) != loFi)
            EXPECT_LE (largest, bound);
        else
        {
            EXPECT_LE (largest, 3.0f * loFiStep);
            EXPECT_LE (over, now.getNumChannels() * now.getNumSamples() / 100);
        }
    }
}

// Hosts store automation normalised: a parameter's range, skew and steps must stay as they were, or an old
// automation lane would drive other values.
TEST (Release_1_0_0, ParametersKeepTheirOrderRangesAndDefaults)
{
    const EchoProcessor p;
    const auto& params = p.getParameters();
    const auto rows = release::table (version, "parameters.tsv");
    ASSERT_EQ (rows.size(), 15u);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row[1].toStdString());
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[row[0].getIntValue()]);
        ASSERT_NE (param, nullptr);
        const auto& range = param->getNormalisableRange();
        EXPECT_EQ (param->getParameterID(), row[1]);
        EXPECT_EQ (param->getName (100), row[2]);
        EXPECT_EQ (range.start, row[3].getFloatValue());
        EXPECT_EQ (range.end, row[4].getFloatValue());
        EXPECT_EQ (range.interval, row[5].getFloatValue());
        EXPECT_EQ (range.skew, row[6].getFloatValue());
        EXPECT_EQ (param->convertFrom0to1 (param->getDefaultValue()), row[7].getFloatValue());
        EXPECT_EQ (param->getNumSteps(), row[8].getIntValue());
        EXPECT_EQ (param->getLabel(), row[9]);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
        EXPECT_EQ (choice != nullptr ? choice->choices.joinIntoString ("|") : juce::String(), row[10]);
    }
}

TEST (Release_1_0_0, PluginKeepsTheNameCodesAndUriHostsStoredItUnder)
{
    std::map<juce::String, juce::String> pinned;
    for (const auto& row : release::table (version, "plugin.tsv"))
        pinned[row[0]] = row[1];

    auto code = [] (const juce::String& text)
    {
        int value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | (int) text[i];
        return value;
    };
    EXPECT_EQ (pinned["name"], JucePlugin_Name);
    EXPECT_EQ (pinned["manufacturer"], JucePlugin_Manufacturer);
    EXPECT_EQ (code (pinned["manufacturer code"]), JucePlugin_ManufacturerCode);
    EXPECT_EQ (code (pinned["plug-in code"]), JucePlugin_PluginCode);
    EXPECT_EQ (pinned["au factory"], JucePlugin_AUExportPrefixQuoted "Factory");
    EXPECT_EQ (pinned["lv2 uri"], JucePlugin_LV2URI);
}
