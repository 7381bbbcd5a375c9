#pragma once

#include "source/plugin/Processor.h"

namespace render
{
// The editor exactly as a host receives it, at the requested window size, once its timers have caught
// up with the audio that went through the processor. Throws RunError.
juce::Image snapshotEditor (EchoProcessor& processor, int scalePercent);

// Throws RunError.
void writePng (const juce::Image& image, const juce::File& file);
} // namespace render
