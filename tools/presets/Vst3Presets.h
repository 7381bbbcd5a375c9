#pragma once

#include "FactoryPresets.h"

// The factory presets as .vstpreset files, the form VST3 hosts list in their preset browsers.
namespace presets
{
// A preset file whose component state is what JUCE's VST3 wrapper writes for these settings.
juce::MemoryBlock makeVstPreset (const FactoryPreset& preset);

// Writes "<name>.vstpreset" for every factory preset into folder, replacing what was there.
juce::Result writeVst3Presets (const juce::File& folder);
} // namespace presets
