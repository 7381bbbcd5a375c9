#pragma once

#include "source/plugin/Processor.h"

namespace render
{
// Sets every parameter from the factory preset of that name (any letter case), through the processor's
// own state loading. Throws UsageError listing the presets if none has the name.
void applyPreset (EchoProcessor& processor, const juce::String& name);

// One line per factory preset: name, style and what it is for.
juce::String presetList();
} // namespace render
