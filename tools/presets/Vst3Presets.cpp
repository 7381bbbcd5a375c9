#include "Vst3Presets.h"

#include <juce_data_structures/juce_data_structures.h>

namespace presets
{
namespace
{
// The class ID of the plug-in's VST3 component as JUCE declares it, written as the VST3 SDK writes a
// class ID into a preset file on this platform: sixteen bytes in hex, each word most significant byte first.
juce::String componentClassId()
{
    juce::String id;
    for (const juce::uint32 word :
         { 0xABCDEF01u, 0x9182FAEBu, (juce::uint32) JucePlugin_ManufacturerCode, (juce::uint32) JucePlugin_PluginCode })
        id << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();
    return id;
}

// JUCE's VST3 wrapper appends its own record to the plug-in's block: the host bypass, which is off in
// every preset, behind a length and a name by which it finds the record again.
juce::MemoryBlock componentState (const juce::MemoryBlock& pluginState)
{
    static constexpr const char* privateDataName = "JUCEPrivateData";

    juce::MemoryOutputStream extra;
    extra.writeInt64 (0);
    juce::ValueTree privateData (privateDataName);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (extra);
    extra.writeInt64 ((juce::int64) extra.getDataSize() - (juce::int64) sizeof (juce::int64));
    extra << privateDataName;

    auto state = pluginState;
    state.append (extra.getData(), extra.getDataSize());
    return state;
}
} // namespace

juce::MemoryBlock makeVstPreset (const FactoryPreset& preset)
{
    // Header ("VST3", version 1, class ID, offset of the chunk list), the component state chunk, then the
    // chunk list; all numbers little-endian.
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    const auto component = componentState (preset.state);
    const auto listOffset = headerSize + (juce::int64) component.getSize();

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (componentClassId().toRawUTF8(), 32);
    out.writeInt64 (listOffset);
    out.write (component.getData(), component.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) component.getSize());
    return out.getMemoryBlock();
}

juce::Result writeVst3Presets (const juce::File& folder)
{
    folder.deleteRecursively();
    if (! folder.createDirectory())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());

    for (const auto& preset : factoryPresets())
    {
        const auto data = makeVstPreset (preset);
        const auto file = folder.getChildFile (preset.name + ".vstpreset");
        if (! file.replaceWithData (data.getData(), data.getSize()))
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }
    return juce::Result::ok();
}
} // namespace presets
