// The factory presets: their data, their sound, and the LV2 bundle's presets as a host on Debian's lilv
// restores them. The VST3 and LV2 presets through JUCE's plug-in hosting are tested in tests/hosting.

#include "ReleaseData.h"
#include "source/engine/ParameterTable.h"
#include "source/plugin/Processor.h"
#include "tools/presets/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

using presets::FactoryPreset;

namespace
{
using Values = std::map<juce::String, double>;

// The parameter values a state block holds, by ID.
Values valuesIn (const void* data, size_t size)
{
    // Data that is not a JUCE state block yields no XML and so an empty map, which callers then
    // see as a mismatch.
    Values values;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}

Values valuesIn (const FactoryPreset& preset) { return valuesIn (preset.state.getData(), preset.state.getSize()); }

// GoogleTest accepts only letters, digits and underscores here and needs unique names. The index
// supplies the uniqueness: "Lo-Fi 2" at index 3 becomes 03_LoFi2.
std::string nameOf (const ::testing::TestParamInfo<FactoryPreset>& info)
{
    return juce::String (info.index).paddedLeft ('0', 2).toStdString() + "_"
        + info.param.name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
              .toStdString();
}

class EveryPreset : public ::testing::TestWithParam<FactoryPreset>
{};
} // namespace

TEST (FactoryPresets, ThreeOrMorePerStyleUnderNamesFoundInAnyCase)
{
    const auto& all = presets::factoryPresets();
    EXPECT_GE (all.size(), 24u);

    std::map<juce::String, int> perStyle;
    std::set<juce::String> names;
    for (const auto& preset : all)
    {
        ++perStyle[preset.style];
        // Lookup ignores case, so names that differ in case alone would hide one another.
        EXPECT_TRUE (names.insert (preset.name.toLowerCase()).second) << "two presets named " << preset.name;
        EXPECT_FALSE (preset.purpose.isEmpty()) << preset.name;
        EXPECT_EQ (presets::findFactoryPreset (preset.name.toUpperCase()), &preset);
    }
    for (const auto* style : Choices::style)
        EXPECT_GE (perStyle[style], 3) << style;
    // The loop above has added any style without presets at zero, so a larger map here means a
    // preset with a style name outside Choices::style.
    EXPECT_EQ (perStyle.size(), std::size (Choices::style));

    EXPECT_EQ (presets::findFactoryPreset ("no such preset"), nullptr);
}

// Every preset sets all fifteen parameters, and the processor takes each value as it stands: a value out
// of range or off the parameter's steps would come back changed.
TEST_P (EveryPreset, LoadsIntoTheProcessorWithAllFifteenValuesExactly)
{
    const auto& preset = GetParam();
    const auto values = valuesIn (preset);
    ASSERT_EQ (values.size(), parameterCount);

    EchoProcessor processor;
    processor.setStateInformation (preset.state.getData(), (int) preset.state.getSize());
    for (const auto& spec : parameterTable)
    {
        ASSERT_EQ (values.count (spec.id), 1u) << spec.id;
        // The float is widened and compared without tolerance, so a preset value has to be one a
        // float holds exactly: 0.5 passes, 0.1 would not.
        EXPECT_EQ ((double) processor.apvts.getRawParameterValue (spec.id)->load(), values.at (spec.id)) << spec.id;
    }
    EXPECT_EQ (juce::String (Choices::style[(int) values.at (ParameterIds::style)]), preset.style);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (valuesIn (saved.getData(), saved.getSize()), values);
}

namespace
{
// The renderer's built-in demo as it enters the processor: rendered with the echo mixed out.
const juce::AudioBuffer<float>& demoSignal()
{
    static const auto demo = []
    {
        juce::AudioBuffer<float> buffer;
        const char* tool = std::getenv ("DEDE_RENDER");
        if (tool == nullptr)
            return buffer;
        // Declared before the reader, so the reader closes the file before it is deleted.
        const juce::TemporaryFile wav (".wav");
        juce::ChildProcess child;
        if (! child.start (
                juce::StringArray { tool, "--set", "mix=0", "--tail", "2", "-o", wav.getFile().getFullPathName() })
            || ! child.waitForProcessToFinish (60000) || child.getExitCode() != 0)
            return buffer;
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::WavAudioFormat().createReaderFor (wav.getFile().createInputStream().release(), true));
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }();
    return demo;
}
} // namespace

// What a musician hears first: the preset over the demo, in blocks as a host sends them. The echo is what
// the output holds beyond the dry signal at the mix law's dry gain.
TEST_P (EveryPreset, EchoesAudiblyOverTheDemoAndPeaksBelowFullScale)
{
    const auto& dry = demoSignal();
    ASSERT_EQ (dry.getNumChannels(), 2) << "the demo comes from DEDE_RENDER";

    const auto& preset = GetParam();
    EchoProcessor processor;
    processor.setStateInformation (preset.state.getData(), (int) preset.state.getSize());
    constexpr int blockSize = 512;
    processor.prepareToPlay (48000.0, blockSize);

    auto out = dry;
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        // This buffer refers to the samples of out instead of copying them, so processBlock writes
        // its result straight into out. The last block is shorter when the length is no multiple
        // of 512: 1300 samples run as 512, 512 and 276.
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start,
                                        std::min (blockSize, out.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    const auto mix = valuesIn (preset).at (ParameterIds::mix) / 100.0;
    // The dry signal stays at full level up to a mix of 50% and then falls in a straight line: 25%
    // gives min (1.5, 1) = 1 and 75% gives 0.5.
    const auto dryGain = (float) std::min (2.0 * (1.0 - mix), 1.0);
    float echoPeak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            echoPeak = std::max (echoPeak, std::abs (out.getSample (ch, i) - dryGain * dry.getSample (ch, i)));

    EXPECT_GT (juce::Decibels::gainToDecibels (echoPeak), -30.0f);
    EXPECT_LT (juce::Decibels::gainToDecibels (out.getMagnitude (0, out.getNumSamples())), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Factory, EveryPreset, ::testing::ValuesIn (presets::factoryPresets()), nameOf);

namespace
{
// A small LV2 host on Debian's lilv: it finds the bundle's presets and instantiates the plug-in the way
// LV2 hosts do, restores a preset with lilv, and asks the plug-in for the state it then holds.
class DebianLv2Host
{
public:
    DebianLv2Host()
    {
        // lilv wants a bundle URI with a trailing slash. Loading just this bundle keeps plug-ins
        // installed on the machine out of the test.
        bundle.reset (lilv_new_file_uri (world.get(), nullptr, DEDE_LV2_BUNDLE "/"));
        lilv_world_load_bundle (world.get(), bundle.get());
        const Node pluginUri { lilv_new_uri (world.get(), DEDE_LV2_URI) };
        // The result belongs to the world and is not freed here; it is null when the bundle lacks
        // the plug-in's URI.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), pluginUri.get());
    }

    // The body runs before the members are destroyed, while the world and the bundle node are
    // still valid.
    ~DebianLv2Host() { lilv_world_unload_bundle (world.get(), bundle.get()); }

    bool foundPlugin() const { return plugin != nullptr; }

    // Every preset the plug-in's bundle lists, by label.
    std::map<juce::String, juce::String> presetUrisByLabel()
    {
        std::map<juce::String, juce::String> result;
        const Node presetClass { lilv_new_uri (world.get(), LV2_PRESETS__Preset) };
        LilvNodes* related = lilv_plugin_get_related (plugin, presetClass.get());
        LILV_FOREACH (nodes, i, related)
        {
            const auto* node = lilv_nodes_get (related, i);
            // A bundle's manifest may merely point to the file with a preset's label and state, so
            // the resource is loaded before the state is read. stateAfterRestoring depends on this
            // too and needs a URI that was listed here first.
            lilv_world_load_resource (world.get(), node);
            if (auto* state = lilv_state_new_from_world (world.get(), &mapFeature, node))
            {
                result[juce::String::fromUTF8 (lilv_state_get_label (state))] = lilv_node_as_uri (node);
                lilv_state_free (state);
            }
        }
        lilv_nodes_free (related);
        return result;
    }

    // The state block the plug-in holds after a fresh instance restores the preset, or empty.
    juce::MemoryBlock stateAfterRestoring (const juce::String& presetUri)
    {
        const Node uri { lilv_new_uri (world.get(), presetUri.toRawUTF8()) };
        LilvState* state = lilv_state_new_from_world (world.get(), &mapFeature, uri.get());
        LilvInstance* instance = lilv_plugin_instantiate (plugin, 48000.0, features);
        juce::MemoryBlock block;
        if (state != nullptr && instance != nullptr)
        {
            // With a null setter, port values in the preset are not passed on; the plug-in gets
            // its values through its state interface alone.
            lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
            const auto* stateInterface = static_cast<const LV2_State_Interface*> (
                lilv_instance_get_extension_data (instance, LV2_STATE__interface));
            // The plug-in saves its state as Base64 text under this key; store picks that text out
            // and it is decoded below.
            Saved saved { map (JucePlugin_LV2URI ":StateString"), {} };
            stateInterface->save (lilv_instance_get_handle (instance), store, &saved, LV2_STATE_IS_POD, features);
            block.fromBase64Encoding (saved.text);
        }
        if (instance != nullptr)
            lilv_instance_free (instance);
        if (state != nullptr)
            lilv_state_free (state);
        return block;
    }

private:
    struct NodeFree
    {
        void operator() (LilvNode* node) const { lilv_node_free (node); }
    };
    using Node = std::unique_ptr<LilvNode, NodeFree>;

    struct WorldFree
    {
        void operator() (LilvWorld* w) const { lilv_world_free (w); }
    };

    // Travels through the plug-in's save call as the opaque handle: the key goes in, the text
    // comes out.
    struct Saved
    {
        LV2_URID key;
        juce::String text;
    };

    // Called by the plug-in for a property it saves. Other keys are passed over with success so
    // that saving carries on, and the text is copied since the plug-in's pointer need not outlive
    // the call.
    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t, uint32_t, uint32_t)
    {
        auto& saved = *static_cast<Saved*> (handle);
        if (key == saved.key)
            saved.text = juce::String::fromUTF8 (static_cast<const char*> (value),
                                                 (int) std::strlen (static_cast<const char*> (value)));
        return LV2_STATE_SUCCESS;
    }

    // IDs are the position plus one, because LV2 reserves 0 for no URI: the first URI gets 1, and
    // asking again returns 1. Entries are never removed, so an ID stays valid for the host's life.
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = *static_cast<std::vector<std::string>*> (handle);
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    LV2_URID map (const char* uri) { return mapUri (&uris, uri); }

    std::unique_ptr<LilvWorld, WorldFree> world { lilv_world_new() };
    Node bundle;
    const LilvPlugin* plugin = nullptr;

    // Order matters from here on: the initialisers of options call map, which appends to uris, and
    // the features hold addresses of the members above them.
    std::vector<std::string> uris;
    LV2_URID_Map mapFeature { &uris, mapUri };
    const int32_t maxBlockLength = 512;
    const LV2_Options_Option options[2] { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength),
                                            sizeof (int32_t), map (LV2_ATOM__Int), &maxBlockLength },
                                          { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    const LV2_Feature mapFeatureEntry { LV2_URID__map, &mapFeature };
    const LV2_Feature boundedBlockLength { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    // Both the option list and this feature list end with an empty entry, by which the plug-in
    // finds the end.
    const LV2_Feature* features[4] { &mapFeatureEntry, &boundedBlockLength, &optionsFeature, nullptr };
};
} // namespace

TEST (FactoryPresets, Lv2BundleListsEveryPresetAndDebiansLilvRestoresItsFifteenValues)
{
    DebianLv2Host host;
    ASSERT_TRUE (host.foundPlugin()) << DEDE_LV2_BUNDLE;

    const auto listed = host.presetUrisByLabel();
    for (const auto& preset : presets::factoryPresets())
    {
        const auto found = listed.find (preset.name);
        if (found == listed.end())
        {
            ADD_FAILURE() << "the LV2 bundle does not list " << preset.name;
            continue;
        }
        const auto restored = host.stateAfterRestoring (found->second);
        // Whole maps are compared, so a failed restore, which gives an empty map, shows up here.
        EXPECT_EQ (valuesIn (restored.getData(), restored.getSize()), valuesIn (preset)) << preset.name;
    }
}

// Hosts store a preset in sessions by its LV2 URI or its .vstpreset file's name; later releases may add
// presets but keep these.
TEST (FactoryPresets, KeepTheUrisAndFileNamesOfTheFirstRelease)
{
    // The columns are label, LV2 URI and .vstpreset file name.
    const auto pinned = release::table ("1.0.0", "presets.tsv");
    ASSERT_EQ (pinned.size(), 26u);
    DebianLv2Host host;
    ASSERT_TRUE (host.foundPlugin()) << DEDE_LV2_BUNDLE;
    const auto listed = host.presetUrisByLabel();
    const juce::File vst3Folder (DEDE_VST3_PRESETS);
    // Walks the pinned rows, not today's presets, so additions pass while a rename or removal
    // fails.
    for (const auto& row : pinned)
    {
        SCOPED_TRACE (row[0].toStdString());
        const auto found = listed.find (row[0]);
        ASSERT_NE (found, listed.end());
        EXPECT_EQ (found->second, row[1]);
        EXPECT_TRUE (vst3Folder.getChildFile (row[2]).existsAsFile());
    }
}
