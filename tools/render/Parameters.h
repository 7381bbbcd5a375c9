#pragma once

#include "Options.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace render
{
// Sets one parameter from the command line the way a host would: through the parameter, so the value
// snaps to its steps. Floats take a number in the parameter's unit (the unit may follow it), choices a
// choice name or index. Throws UsageError naming the valid IDs, the range or the choices.
void applySetting (juce::AudioProcessorValueTreeState& tree, const ParameterSetting& setting);

// One line per parameter: ID, range or choices, default.
juce::String describeParameters (juce::AudioProcessorValueTreeState& tree);
} // namespace render
