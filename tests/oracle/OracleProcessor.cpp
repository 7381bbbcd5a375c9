/*
 * Runs OracleEngine from plug-in parameters and host buffers. The constructor caches a pointer to
 * each parameter's atomic value, and both preparing and processing copy those values into one
 * RawValues snapshot, so a block keeps the same settings throughout. Nothing is rendered until the
 * engine's delay lines have buffers.
 */
#include "OracleProcessor.h"

#include "source/engine/ParameterTable.h"
#include "source/plugin/Processor.h"

OracleProcessor::OracleProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "OXEcho", EchoProcessor::layout())
{
    // The table's own index picks the slot, not its position in the loop. readRawValues
    // dereferences every slot, so the table has to fill them all.
    for (const auto& p : parameterTable)
        rawValues[(size_t) p.index] = apvts.getRawParameterValue (p.id);
}

OracleProcessor::~OracleProcessor() = default;

bool OracleProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void OracleProcessor::prepareToPlay (double newSampleRate, int) { prepare (newSampleRate, readRawValues()); }

OracleEngine::RawValues OracleProcessor::readRawValues() const noexcept
{
    RawValues raw {};
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = rawValues[i]->load();
    return raw;
}

void OracleProcessor::readHostTempo()
{
    // A missing play head, position or tempo, or a tempo of 1 BPM or less, leaves the last stored
    // tempo in force, at first 120.
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto bpm = position->getBpm())
                if (*bpm > 1.0)
                    hostBpm.store (*bpm);
}

void OracleProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    for (int ch = 2; ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numChannels == 0 || numSamples == 0 || lines[0].buffer.empty())
        return;

    readHostTempo();

    auto s = makeSettings (readRawValues(), hostBpm.load(), numChannels, numSamples);
    // A null right channel tells the engine the block is mono.
    render (buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr, numSamples, s);
}
