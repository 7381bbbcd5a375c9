/*
 * Sets the plugin up for playback: the constructor registers the parameters and caches a pointer
 * to each raw value, and prepareToPlay() sizes the delay lines and allpass buffers and resets the
 * engine's running state. The sizes depend on the sample rate, so rendering needs prepareToPlay()
 * first.
 */
#include "Processor.h"

#include "ParameterTable.h"
#include "Readings.h"

#include <algorithm>

void EchoProcessor::Tone::clear() noexcept
{
    lowCutState = highCut1 = highCut2 = heldSample = holdPhase = 0.0f;
    std::fill (std::begin (lofiStage), std::end (lofiStage), 0.0f);
    lofiEnvelope = svfLow = svfBand = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        std::fill (allpass[k].begin(), allpass[k].end(), 0.0f);
        allpassPos[k] = 0;
    }
}

//==============================================================================
EchoProcessor::EchoProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "OXEcho", layout())
{
    for (const auto& p : parameterTable)
        rawValues[(std::size_t) p.index] = apvts.getRawParameterValue (p.id);
}

EchoProcessor::~EchoProcessor() = default;

bool EchoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void EchoProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    // A power of two lets the write position wrap with a mask: 48 kHz asks for 312064 samples and
    // gets 524288.
    const int lineSize = juce::nextPowerOfTwo ((int) (sampleRate * 6.5) + 64);
    for (auto& line : lines)
    {
        line.buffer.assign ((size_t) lineSize, 0.0f);
        line.mask = lineSize - 1;
        line.writePos = 0;
    }

    static constexpr int len[] = { 142, 379, 107, 277, 151, 353, 113, 293 };
    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < 4; ++k)
        {
            // The lengths are in samples at 44.1 kHz, so 142 becomes 154 at 48 kHz; none ends up
            // shorter than 8.
            int length = (int) (len[c * 4 + k] * sampleRate / 44100.0);
            if (length < 9)
                length = 8;
            tones[c].allpass[k].assign ((size_t) length, 0.0f);
        }
        // Also rewinds the allpass positions, which could lie past the end of a buffer that has
        // just become shorter.
        tones[c].clear();
    }

    // Zero makes render() start at the target delay on its first block instead of gliding there.
    currentDelay[0] = currentDelay[1] = 0.0;
    lfoPhase[0] = lfoPhase[1] = 0.0;
    duckEnvelope = 0.0f;
    echoPeak = 0.0f;
    reversePhase[0] = 0.0;
    reversePhase[1] = 0.37;
    mixSmoothed = rawValue (ParameterIndex::mix) / 100.0f;
    feedbackSmoothed = rawValue (ParameterIndex::feedback) / 100.0f;
    // 240 samples at 48 kHz; at 44.1 kHz the tie 220.5 goes to the even 220.
    windowLength = std::max (1, Readings::roundEven (sampleRate * Readings::historyWindowSeconds));
    windowPeak = 0.0f;
    windowCount = 0;
}
