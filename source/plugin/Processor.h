#pragma once

#include "source/engine/EchoEngine.h"
#include "source/engine/ParameterIndex.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The engine in a host's hands: the parameters into each block's settings, the host's tempo, the
// saved state and the editor.
class EchoProcessor : public juce::AudioProcessor, public EchoEngine
{
public:
    EchoProcessor();
    ~EchoProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    const juce::String getName() const override { return "OX Dede"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list the one program by this name (a VST3 program list must name its entries); nothing is
    // stored under it.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // The host's own bypass (VST3, LV2 and AU wrappers) bypasses as the "bypass" parameter does: the
    // engine keeps running, so no echo from before it is left in the lines when it is released.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState apvts;

    // The host's tempo, for the engine and the editor's read-out.
    std::atomic<double> hostBpm { 120.0 };

private:
    // One raw value pointer per parameter, in the table's order.
    std::array<std::atomic<float>*, parameterCount> rawValues {};
    RawValues currentRawValues() const noexcept;
    void process (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    void readHostTempo();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoProcessor)
};
