#pragma once

#include "AudioInput.h"

#include <memory>

namespace render
{
// A mono or stereo file in any format libsndfile decodes. Throws UsageError saying why the file cannot be
// used, or how much audio it really holds if it was cut short.
std::unique_ptr<AudioInput> openInput (const juce::File& file, int maxBlockSize);
} // namespace render
