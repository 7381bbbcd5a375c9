#pragma once

#include "OracleEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The oracle engine as a plug-in processor with the shipped processor's parameters, so that tests and
// benchmarks set, automate and run the two exactly alike.
class OracleProcessor : public juce::AudioProcessor, public OracleEngine
{
public:
    OracleProcessor();
    ~OracleProcessor() override;

    const juce::String getName() const override { return "OX Dede"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;

    // The host's tempo, as last read from the play head: written by the audio thread only.
    std::atomic<double> hostBpm { 120.0 };

private:
    // The parameters' raw values in ParameterIndex order.
    std::array<std::atomic<float>*, parameterCount> rawValues {};

    RawValues readRawValues() const noexcept;
    void readHostTempo();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OracleProcessor)
};
