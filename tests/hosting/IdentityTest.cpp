// Hosts store automation, MIDI mappings and the plug-in itself in sessions by the identity each format gives
// them; the built bundles must keep what the first release showed.
#include "PerFormat.h"
#include "tests/ReleaseData.h"
#include "tools/pin/Vst3Classes.h"

#include <gtest/gtest.h>

using namespace hosting;

namespace
{
constexpr const char* version = "1.0.0";

class Identity : public PerFormat
{
protected:
    // Scanned afresh for each test, since GoogleTest builds a new fixture object every time. As a
    // member it outlives the instance a test body creates, which must not be used after its host
    // is gone.
    PluginHost host { GetParam() };
};

// The module library a host loads. JUCE's Windows host names it, inside the bundle, as the plug-in's file;
// elsewhere the plug-in's file is the bundle, with the library in its Contents.
juce::Array<juce::File> moduleLibraries (const juce::PluginDescription& description)
{
    const juce::File file (description.fileOrIdentifier);
#if JUCE_WINDOWS
    return { file };
#else
    return file.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
#endif
}

// Takes the ID exactly as the host sees it, so a pinned ID is compared literally and not rebuilt
// through hostedId(), which would follow any change in how IDs are derived.
juce::HostedAudioProcessorParameter* parameterWithId (juce::AudioPluginInstance& instance, const juce::String& id)
{
    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p); hosted->getParameterID() == id)
            return hosted;
    return nullptr;
}

// A row of the pinned parameter table, by column.
struct PinnedParameter
{
    // Columns 5, 6 and 8 are not read. StringArray returns an empty string past its end, so a
    // short row gives zeros and empty texts here instead of failing.
    explicit PinnedParameter (const juce::StringArray& row)
        : index (row[0].getIntValue()),
          id (row[1]),
          name (row[2]),
          low (row[3].getFloatValue()),
          high (row[4].getFloatValue()),
          defaultValue (row[7].getFloatValue()),
          label (row[9]),
          choices (juce::StringArray::fromTokens (row[10], "|", {})),
          vst3Id (row[11]),
          lv2Uri (row[12])
    {
        // An empty list marks a numeric parameter in the test below, and a blank entry would shift
        // the choice indices, so blanks must go.
        choices.removeEmptyStrings();
    }

    int index;
    juce::String id, name;
    float low, high, defaultValue;
    juce::String label;
    juce::StringArray choices;
    juce::String vst3Id, lv2Uri;
};
} // namespace

TEST_P (Identity, EveryParameterKeepsItsIdNameAndRange)
{
    juce::String error;
    auto instance = host.create (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    const auto rows = release::table (version, "parameters.tsv");
    // Without this count an empty table would skip the loop and pass with nothing checked.
    ASSERT_EQ (rows.size(), 15u);
    for (const auto& row : rows)
    {
        const PinnedParameter pinned (row);
        SCOPED_TRACE (pinned.id.toStdString());
        auto* hosted = parameterWithId (*instance, GetParam() == Format::vst3 ? pinned.vst3Id : "des:" + pinned.lv2Uri);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getName (100), pinned.name);
        // LV2 declares its parameters as an unordered set of properties; only VST3 has an index.
        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (hosted->getParameterIndex(), pinned.index);
            EXPECT_EQ (hosted->getLabel(), pinned.label);
        }

        const auto defaultText = hosted->getText (hosted->getDefaultValue(), 100);
        if (pinned.choices.isEmpty())
        {
            // Normalised 0 and 1 must show the ends of the range. getFloatValue() reads the
            // leading number and ignores a unit after it.
            EXPECT_FLOAT_EQ (hosted->getText (0.0f, 100).getFloatValue(), pinned.low);
            EXPECT_FLOAT_EQ (hosted->getText (1.0f, 100).getFloatValue(), pinned.high);
            EXPECT_NEAR (defaultText.getFloatValue(), pinned.defaultValue, 0.5f);
            continue;
        }
        const int n = pinned.choices.size();
        EXPECT_EQ (hosted->getNumSteps(), n);
        // For a choice the pinned default is an index into the list. The loop then visits the
        // evenly spaced normalised values: three choices are read at 0, 0.5 and 1.
        EXPECT_EQ (defaultText, pinned.choices[(int) pinned.defaultValue]);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ (hosted->getText ((float) k / (float) (n - 1), 100), pinned.choices[k]) << "choice " << k;
    }
}

TEST_P (Identity, PluginKeepsItsNameAndTheIdHostsFindItBy)
{
    std::map<juce::String, juce::String> pinned;
    juce::StringArray vst3Classes;
    for (const auto& row : release::table (version, "plugin.tsv"))
    {
        // This key may occur on several rows, so they go into a list in file order; a map would
        // keep only the last one.
        if (row[0] == "vst3 class")
            vst3Classes.add (juce::StringArray { row[1], row[2], row[3] }.joinIntoString (" "));
        else
            pinned[row[0]] = row[1];
    }

    const auto* description = host.getDescription();
    ASSERT_NE (description, nullptr);
    // A row absent from the table reads as an empty string through operator[], so it fails against
    // a real name.
    EXPECT_EQ (description->name, pinned["name"]);
    EXPECT_EQ (description->manufacturerName, pinned["manufacturer"]);
    if (GetParam() == Format::lv2)
    {
        EXPECT_EQ (description->fileOrIdentifier, pinned["lv2 uri"]);
        return;
    }

    const auto libraries = moduleLibraries (*description);
    // Must stop the test here, because libraries[0] is read next.
    ASSERT_EQ (libraries.size(), 1);
    juce::String error;
    juce::StringArray found;
    for (const auto& c : pin::vst3Classes (libraries[0], error))
        found.add (juce::StringArray { c.id, c.category, c.name }.joinIntoString (" "));
    EXPECT_TRUE (error.isEmpty()) << error;
    // Two empty lists would compare equal below, so the pinned one must hold something.
    EXPECT_FALSE (vst3Classes.isEmpty());
    // StringArray compares element by element, so a changed order of classes fails as well as a
    // changed ID, category or name.
    EXPECT_EQ (found, vst3Classes) << "found: " << found.joinIntoString (", ")
                                   << "; pinned: " << vst3Classes.joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (Formats, Identity, ::testing::Values (Format::vst3, Format::lv2));
