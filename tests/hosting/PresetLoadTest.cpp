/*
 * Checks that loading a factory preset gives the plug-in the values its XML data file states,
 * through the VST3 preset file and through the LV2 program of the same name. The data file is
 * parsed once, and every preset in it becomes a test parameter, so a preset added there is tested
 * without a change here. A separate test compares the numbers of presets, since the tests per
 * preset cannot notice a surplus file.
 */
#include "PerFormat.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace hosting;

namespace
{
// A factory preset as its data file states it. The hosting tests cannot link the plug-in's code, so they
// read the file itself.
struct PresetData
{
    juce::String name;
    // Keyed by parameter ID. The tests compare whole maps, so a missing or additional ID fails as
    // a wrong value does.
    std::map<juce::String, double> values;
};

std::vector<PresetData> presetsInDataFile()
{
    std::vector<PresetData> result;
    const auto file = juce::parseXML (juce::File (DEDE_FACTORY_PRESETS));
    // An unreadable file gives an empty list, which the minimum of 24 in the first test turns into
    // a failure.
    if (file == nullptr)
        return result;
    for (auto* preset : file->getChildWithTagNameIterator ("Preset"))
    {
        PresetData data { preset->getStringAttribute ("name"), {} };
        // A preset without this element stays in the list with no values, so its tests fail
        // instead of vanishing.
        if (auto* state = preset->getChildByName ("OXEcho"))
            for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                data.values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
        result.push_back (data);
    }
    return result;
}

const std::vector<PresetData>& factoryPresets()
{
    // Parsed on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const auto presets = presetsInDataFile();
    return presets;
}

juce::File vstPresetFile (const PresetData& preset)
{
    return juce::File (DEDE_VST3_PRESETS).getChildFile (preset.name + ".vstpreset");
}

std::unique_ptr<juce::AudioPluginInstance> open (PluginHost& host)
{
    juce::String error;
    auto instance = host.create (48000.0, 512, error);
    // ASSERT_NE cannot be used in a function that returns a value, so callers have to check for
    // null themselves.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// Hands the file to the plug-in as JUCE's VST3 hosting does for a preset browser, checking the class ID.
bool loadVstPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct Loader : juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& f) : data (f) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }
        const juce::MemoryBlock& data;
        // Stays false when the instance offers no VST3 client, as the visitor's other visits do
        // nothing.
        bool loaded = false;
    } loader { file };
    instance.getExtensions (loader);
    return loader.loaded;
}

std::string nameOf (const ::testing::TestParamInfo<PresetData>& info)
{
    // GoogleTest wants unique names without spaces or punctuation. The index keeps them unique:
    // number 3 called "Tape & Hiss" would become "03_TapeHiss".
    return juce::String (info.index).paddedLeft ('0', 2).toStdString() + "_"
        + info.param.name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
              .toStdString();
}

class FactoryPreset : public ::testing::TestWithParam<PresetData>
{};
} // namespace

TEST (FactoryPresets, EachHasOneVstPresetFileAndOneLv2Program)
{
    ASSERT_GE (factoryPresets().size(), 24u);

    // Equal numbers here, together with the test that opens each file by its preset's name, rule
    // out leftover files.
    EXPECT_EQ (juce::File (DEDE_VST3_PRESETS).getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"),
               (int) factoryPresets().size());

    // The skip comes after the VST3 count, which thus still runs where no LV2 bundle is shipped.
    if (! shippedHere (Format::lv2))
        GTEST_SKIP() << notShippedHere;
    PluginHost host (Format::lv2);
    auto instance = open (host);
    ASSERT_NE (instance, nullptr);
    juce::StringArray programs;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        programs.add (instance->getProgramName (i));
    for (const auto& preset : factoryPresets())
        EXPECT_EQ (std::count (programs.begin(), programs.end(), preset.name), 1) << preset.name;
}

TEST_P (FactoryPreset, VstPresetFileGivesItsFifteenValues)
{
    const auto& preset = GetParam();
    juce::MemoryBlock file;
    ASSERT_TRUE (vstPresetFile (preset).loadFileAsData (file)) << vstPresetFile (preset).getFullPathName();

    PluginHost host (Format::vst3);
    auto instance = open (host);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (loadVstPreset (*instance, file));
    EXPECT_EQ (pluginParameterValues (Format::vst3, *instance), preset.values);
}

// JUCE's LV2 hosting lists the bundle's presets as programs and restores one through lilv.
TEST_P (FactoryPreset, Lv2PresetGivesItsFifteenValues)
{
    if (! shippedHere (Format::lv2))
        GTEST_SKIP() << notShippedHere;
    const auto& preset = GetParam();
    PluginHost host (Format::lv2);
    auto instance = open (host);
    ASSERT_NE (instance, nullptr);

    int program = -1;
    // A later match would replace an earlier one; the first test makes sure that each name occurs
    // once.
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        if (instance->getProgramName (i) == preset.name)
            program = i;
    ASSERT_GE (program, 0) << "no LV2 preset named " << preset.name;

    instance->setCurrentProgram (program);
    EXPECT_EQ (pluginParameterValues (Format::lv2, *instance), preset.values);
}

INSTANTIATE_TEST_SUITE_P (Factory, FactoryPreset, ::testing::ValuesIn (factoryPresets()), nameOf);
