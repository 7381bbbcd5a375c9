/*
 * Feeds the engine from the host. Each block, bypassed or not, goes through process, which reads
 * the tempo, copies the parameters into one set of raw values and renders in place with the
 * settings made from them. Until the engine's first line has a buffer, process returns without
 * rendering.
 */
#include "Processor.h"

#include "source/engine/ParameterTable.h"
#include "source/engine/Readings.h"

#include <algorithm>

EchoProcessor::EchoProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "OXEcho", layout())
{
    // Looking up by id here spares the audio thread the string searches. currentRawValues
    // dereferences each slot unchecked, so the table's indices have to fill the array.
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

void EchoProcessor::prepareToPlay (double newSampleRate, int) { prepare (newSampleRate, currentRawValues()); }

EchoEngine::RawValues EchoProcessor::currentRawValues() const noexcept
{
    RawValues raw;
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = rawValues[i]->load();
    return raw;
}

// A missing playhead, position or tempo, or a tempo of 1 BPM or less, leaves the last good one
// standing, at first 120.
void EchoProcessor::readHostTempo()
{
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto bpm = position->getBpm())
                if (*bpm > 1.0)
                    hostBpm.store (*bpm, std::memory_order_relaxed);
}

void EchoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { process (buffer, false); }

void EchoProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void EchoProcessor::process (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    for (int ch = 2; ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numChannels == 0 || numSamples == 0 || lines[0].buffer.empty())
        return;

    readHostTempo();

    auto raw = currentRawValues();
    // Changes this block's copy alone, so the host's bypass leaves the user's parameter as it was.
    if (hostBypassed)
        raw[(std::size_t) ParameterIndex::bypass] = 1.0f;
    auto s = makeSettings (raw, hostBpm.load(), numChannels, numSamples);
    render (buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr, numSamples, s);
}
