/*
 * Pins what a host and its saved sessions depend on in the processor's parameters: order, IDs,
 * names, defaults, ranges, choice lists and value texts, plus the beat lengths behind the note
 * choices. The parameter tests each build their own EchoProcessor, so a value set in one cannot
 * reach another. Values appear in two forms, the real one in getRawParameterValue and the 0 to 1
 * one a host works with, and convertTo0to1 leads from the first to the second.
 */
#include "GoldenParameters.h"
#include "source/plugin/Processor.h"

#include <gtest/gtest.h>

TEST (Parameters, HostSeesFifteenInOrderWithNamesAndDefaults)
{
    EchoProcessor p;
    const auto& params = p.getParameters();
    const auto& table = golden::parameters();
    // Stops here on a mismatch, since the loop indexes the table by parameter number.
    ASSERT_EQ (params.size(), (int) table.size());

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = table[(size_t) i];
        SCOPED_TRACE (e.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), e.id);
        EXPECT_EQ (param->getName (64), e.name);
        EXPECT_EQ (param->getCurrentValueAsText(), e.defaultText);
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (e.id)->load(), e.defaultValue);
        EXPECT_EQ (param->getParameterIndex(), i);
    }
}

TEST (Parameters, RangesSkewsAndLabels)
{
    struct Range
    {
        const char* id;
        float start, end, interval, skew;
        const char* label;
    };
    const Range ranges[] = {
        { "time", 10, 2000, 1, 0.4f, "ms" },
        { "feedback", 0, 100, 1, 1, "%" },
        { "mix", 0, 100, 1, 1, "%" },
        { "lowcut", 20, 1000, 1, 0.4f, "Hz" },
        { "highcut", 1000, 20000, 10, 0.4f, "Hz" },
        { "drive", 0, 100, 1, 1, "%" },
        { "mod", 0, 100, 1, 1, "%" },
        { "spread", 0, 100, 1, 1, "%" },
        { "duck", 0, 100, 1, 1, "%" },
    };

    EchoProcessor p;
    for (const auto& r : ranges)
    {
        SCOPED_TRACE (r.id);
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (p.apvts.getParameter (r.id));
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->range.start, r.start);
        EXPECT_EQ (param->range.end, r.end);
        EXPECT_EQ (param->range.interval, r.interval);
        EXPECT_EQ (param->range.skew, r.skew);
        EXPECT_FALSE (param->range.symmetricSkew);
        EXPECT_EQ (param->getLabel(), r.label);
    }

    // The skewed controls put their defaults where the travel is most useful.
    EXPECT_NEAR (p.apvts.getParameter ("time")->getValue(), 0.493f, 0.001f);
    EXPECT_NEAR (p.apvts.getParameter ("lowcut")->getValue(), 0.401f, 0.001f);
    // 8000 Hz lies 7000 / 19000 = 0.368 along the range, and 0.368 to the power of the skew 0.4 is
    // 0.671.
    EXPECT_NEAR (p.apvts.getParameter ("highcut")->getValue(), 0.671f, 0.001f);
    // The reverse: 0.5 to the power 1 / 0.4 is 0.177, and 0.177 x 1990 + 10 gives about 362 ms.
    EXPECT_NEAR (p.apvts.getParameter ("time")->convertFrom0to1 (0.5f), 362.0f, 1.0f);
}

TEST (Parameters, ChoiceLists)
{
    EchoProcessor p;
    auto choices = [&p] (const char* id)
    {
        return p.apvts.getParameter (id)->getAllValueStrings().joinIntoString (",");
    };

    EXPECT_EQ (choices ("bypass"), "Active,Bypass");
    EXPECT_EQ (choices ("style"), "Digital,Tape,Analog,Lo-Fi,Dub,Diffuse,Reverse,Space");
    EXPECT_EQ (choices ("route"), "Stereo,Mono,Ping Pong");
    EXPECT_EQ (choices ("sync"), "Free,Sync");
    EXPECT_EQ (choices ("note"), "1/1,1/2.,1/2,1/2T,1/4.,1/4,1/4T,1/8.,1/8,1/8T,1/16.,1/16,1/16T,1/32");
    EXPECT_EQ (choices ("freeze"), "Off,Freeze");
}

TEST (Parameters, SnappingAndValueTexts)
{
    EchoProcessor p;
    // Sets a real value the way a host does, as a normalised one, so the range's steps apply.
    auto set = [&p] (const char* id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        return param;
    };

    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("highcut")->load(), 8000.0f);
    // With steps of 10 from 1000, the nearest to 4361 is 4360.
    set ("highcut", 4361.0f);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("highcut")->load(), 4360.0f);
    set ("time", 420.4f);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("time")->load(), 420.0f);

    auto* style = set ("style", 3.0f);
    EXPECT_EQ (style->getCurrentValueAsText(), "Lo-Fi");
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("style")->load(), 3.0f);
    EXPECT_EQ (p.apvts.getParameter ("time")->getText (p.apvts.getParameter ("time")->convertTo0to1 (350.0f), 64),
               "350");
}

TEST (Parameters, NoteBeatsTable)
{
    // Beats are quarter notes, in the order of the note choices: a dot multiplies by 1.5 and a T
    // by 2/3, so 1/8. is 0.75 and 1/8T is 1/3.
    const double beats[] = { 4, 3, 2, 4.0 / 3, 1.5, 1, 2.0 / 3, 0.75, 0.5, 1.0 / 3, 0.375, 0.25, 1.0 / 6, 0.125 };
    for (int i = 0; i < 14; ++i)
        EXPECT_DOUBLE_EQ (EchoProcessor::noteBeats (i), beats[i]) << i;
}
