/*
 * Looks up a factory preset and passes its state to applyState, the same loading check that
 * --state files go through.
 */
#include "Presets.h"

#include "Errors.h"
#include "FactoryPresets.h"
#include "StateFiles.h"

namespace render
{
void applyPreset (EchoProcessor& processor, const juce::String& name)
{
    const auto* preset = presets::findFactoryPreset (name);
    if (preset == nullptr)
        throw UsageError ("no preset is named \"" + name + "\"; the presets are:\n" + presetList().trimEnd());
    applyState (processor, preset->state, "preset " + preset->name);
}

juce::String presetList()
{
    // The longest name sets the column: if it has 12 characters, every style starts 14 after the
    // indent.
    int nameWidth = 0;
    for (const auto& preset : presets::factoryPresets())
        nameWidth = std::max (nameWidth, preset.name.length());

    juce::String text;
    for (const auto& preset : presets::factoryPresets())
        text << "  " << preset.name.paddedRight (' ', nameWidth + 2) << preset.style.paddedRight (' ', 9)
             << preset.purpose << "\n";
    return text;
}
} // namespace render
