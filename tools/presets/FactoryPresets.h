#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The factory presets, read once from the embedded preset file. Every other form a preset takes (the LV2
// bundle's presets, the .vstpreset files, the renderer's --preset) is made from these blocks.
namespace presets
{
struct FactoryPreset
{
    juce::String name, style, purpose;
    juce::MemoryBlock state; // the block EchoProcessor::getStateInformation writes for these settings
};

// In the preset file's order, which groups them by style.
const std::vector<FactoryPreset>& factoryPresets();

// Case-insensitive; nullptr if no preset has that name.
const FactoryPreset* findFactoryPreset (const juce::String& name);
} // namespace presets
