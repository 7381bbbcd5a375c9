/*
 * Parses the preset XML embedded in the binary into a list of names, styles and ready-made state
 * blocks. The list is built on the first call to factoryPresets and then shared, and
 * findFactoryPreset searches that same list.
 */
#include "FactoryPresets.h"

#include "PresetData.h"
#include "source/engine/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace presets
{
namespace
{
juce::String styleName (const juce::XmlElement& state)
{
    // The stored value is rounded and then held to a valid index, so 1.6 picks entry 2 and a
    // negative value picks entry 0. A state without the style parameter gives an empty name.
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == ParameterIds::style)
            return Choices::style[juce::jlimit (0, (int) styleCount - 1,
                                                juce::roundToInt (param->getDoubleAttribute ("value")))];
    return {};
}

std::vector<FactoryPreset> readPresetFile()
{
    std::vector<FactoryPreset> result;
    const auto file =
        juce::parseXML (juce::String::fromUTF8 (PresetData::FactoryPresets_xml, PresetData::FactoryPresets_xmlSize));
    jassert (file != nullptr);
    if (file == nullptr)
        return result;

    for (auto* preset : file->getChildWithTagNameIterator ("Preset"))
    {
        auto* state = preset->getChildByName ("OXEcho");
        jassert (state != nullptr);
        if (state == nullptr)
            continue;

        FactoryPreset entry {
            preset->getStringAttribute ("name"), styleName (*state), preset->getStringAttribute ("purpose"), {}
        };
        // The processor writes its tree with this same call, so a host that loads the block sees the
        // plug-in's own format.
        juce::AudioProcessor::copyXmlToBinary (*state, entry.state);
        result.push_back (std::move (entry));
    }
    return result;
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    // Built once and never changed, so the pointers findFactoryPreset returns stay valid until the
    // program's statics are destroyed.
    static const auto all = readPresetFile();
    return all;
}

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : factoryPresets())
        if (preset.name.equalsIgnoreCase (name))
            return &preset;
    return nullptr;
}
} // namespace presets
