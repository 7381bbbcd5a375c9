#pragma once

#include "AudioInput.h"
#include "OutputFile.h"
#include "Tail.h"
#include "source/plugin/Processor.h"

#include <optional>

namespace render
{
struct RenderSetup
{
    int channels = 2;          // the bus layout; a mono input feeds both inputs of a stereo layout
    std::optional<double> bpm; // the host tempo, if any
    int blockSize = 512;
};

struct RenderStats
{
    juce::int64 frames = 0; // input and tail
    double sampleRate = 0.0;
    int channels = 0;
    float peak = 0.0f;
    double wallSeconds = 0.0;
};

// The host's loop: streams the input through the processor block by block, then the tail (silence in,
// for as long as the tail rule says), writing each block if there is somewhere to write it.
RenderStats renderAudio (EchoProcessor& processor, AudioInput& input, const RenderSetup& setup, TailRule tail,
                         OutputFile* output);
} // namespace render
