#pragma once

#include "source/plugin/Processor.h"

// The least an echo can do: write, one four-point interpolated read, feedback. The baseline every
// benchmark figure is read against.
struct BareDelay
{
    EchoProcessor::DelayLine lines[2];
    double delay = 0.0;

    void prepare (double rate)
    {
        const int size = juce::nextPowerOfTwo ((int) (rate * 6.5) + 64);
        for (auto& l : lines)
        {
            l.buffer.assign ((size_t) size, 0.0f);
            l.mask = size - 1;
            l.writePos = 0;
        }
        delay = 0.375 * rate;
    }

    void process (juce::AudioBuffer<float>& b)
    {
        float* io[2] = { b.getWritePointer (0), b.getWritePointer (1) };
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& l = lines[ch];
                const float wet = EchoProcessor::readHermite (l, l.writePos - delay);
                l.write (io[ch][i] + 0.4f * wet);
                io[ch][i] = 0.75f * io[ch][i] + 0.25f * wet;
            }
    }
};
