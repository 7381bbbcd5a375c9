/*
 * Drives a prepared EchoProcessor with test signals and leaves its internals open to the tests.
 * Settings are given in real-world units. Rendering works on a copy of the input, while the
 * processor keeps its delay lines, smoothers and readouts from one run to the next, so consecutive
 * runs form one continuous stream.
 */
#pragma once

#include "source/plugin/Processor.h"

#include <initializer_list>
#include <utility>
#include <vector>

// Drives a real EchoProcessor the way a host does: parameters through the tree, audio in blocks.
struct Engine
{
    EchoProcessor p;
    juce::MidiBuffer midi;

    explicit Engine (std::initializer_list<std::pair<const char*, float>> settings = {}, double rate = 48000.0)
    {
        // Settings go in before preparation, so smoothers can start at these values instead of
        // ramping to them.
        set (settings);
        p.prepareToPlay (rate, 512);
    }

    void set (std::initializer_list<std::pair<const char*, float>> settings)
    {
        for (const auto& [id, value] : settings)
            set (id, value);
    }

    void set (const char* id, float value)
    {
        // The id must exist in the tree, as getParameter returns null for an unknown one.
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // Runs a stereo signal through the processor in blocks and returns the output.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int blockSize = 512)
    {
        juce::AudioBuffer<float> out (input);
        for (int start = 0; start < out.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, out.getNumSamples() - start);
            // The block refers to out's own samples, so processing happens in place. 1000 samples
            // at 512 give blocks of 512 and 488.
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
            p.processBlock (block, midi);
        }
        return out;
    }

    static juce::AudioBuffer<float> impulse (int length, int channels = 2, float value = 1.0f)
    {
        juce::AudioBuffer<float> b (channels, length);
        b.clear();
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, 0, value);
        return b;
    }

    static juce::AudioBuffer<float> silence (int length, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, length);
        b.clear();
        return b;
    }

    static int loudestSample (const juce::AudioBuffer<float>& b, int channel, int from = 0)
    {
        int best = from;
        // The strict comparison keeps the earliest of equal peaks.
        for (int i = from; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
                best = i;
        return best;
    }
};
