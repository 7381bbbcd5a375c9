#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
// Audio the renderer reads block by block, from a file or from memory.
class AudioInput
{
public:
    virtual ~AudioInput() = default;

    virtual double sampleRate() const = 0;
    virtual int numChannels() const = 0;
    virtual juce::int64 lengthInFrames() const = 0;

    // Fills the first numChannels() channels of block with the next numFrames frames, which the caller
    // keeps within lengthInFrames(). Throws UsageError if the input turns out to hold less than it said.
    virtual void read (juce::AudioBuffer<float>& block, int numFrames) = 0;
};
} // namespace render
