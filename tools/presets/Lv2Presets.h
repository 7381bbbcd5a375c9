#pragma once

#include <juce_core/juce_core.h>

// The factory presets inside the LV2 bundle, where LV2 hosts look for them: one Turtle file per preset in
// the bundle's "presets" folder, each listed from manifest.ttl.
namespace presets
{
// Rewrites the preset files and the manifest's preset entries; running it again gives the same bundle.
juce::Result writeLv2Presets (const juce::File& bundle);

// The preset's file name without extension: its name in lower case with dashes for anything else.
juce::String presetSlug (const juce::String& name);
} // namespace presets
