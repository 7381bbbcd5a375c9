#pragma once

#include "ParameterIndex.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

// Everything the engine derives from the parameters once per block; the sample loop reads only this
// record and the engine state.
struct BlockSettings
{
    bool bypassed = false;
    int style = 0;
    int route = 0;
    bool freezeOn = false;
    float inputGain = 1.0f;
    float feedbackTarget = 0.0f;
    float mixTarget = 0.0f;
    float crossfeed = 0.0f;
    float feedbackScale = 1.0f;
    float echoGain = 1.0f;
    float duckAmount = 0.0f;
    float attackExponent = 0.0f;
    float releaseExponent = 0.0f;
    float attackCoefficient = 0.0f;  // 1 - exp (attackExponent), hoisted out of the sample loop
    float releaseCoefficient = 0.0f; // 1 - exp (releaseExponent)

    // Delay time, glide and modulation.
    double delayMs = 0.0;
    double maxDelay = 0.0;
    double targetDelay[2] {};
    double glideCoefficient = 0.0;
    double modDepth = 0.0;
    double oscillatorIncrement[2] {};

    // Write-path voicing.
    float lowCutCoefficient = 0.0f;
    float highCutHz = 0.0f;
    float highCutCoefficient = 0.0f;
    float svfFrequency = 0.0f;
    float lofiCoefficient = 0.0f;
    float holdIncrement = 0.0f;
    float driveAmount = 0.0f;
    float driveGain = 1.0f;
    bool driveOn = false;

    float mixStep = 0.0f;
    float feedbackStep = 0.0f;
    float duckMin = 1.0f;
};

class EchoProcessor : public juce::AudioProcessor
{
public:
    // A circular buffer whose size is a power of two, so wrapping is a mask.
    struct DelayLine
    {
        std::vector<float> buffer;
        int writePos = 0;
        int mask = 0;

        void write (float v) noexcept
        {
            buffer[(size_t) writePos] = v;
            writePos = (writePos + 1) & mask;
        }
    };

    // One channel's write-path state.
    struct Tone
    {
        float lowCutState = 0.0f;
        float highCut1 = 0.0f;
        float highCut2 = 0.0f;
        float heldSample = 0.0f;
        float holdPhase = 0.0f;
        float lofiStage[4] {};
        float lofiEnvelope = 0.0f;
        float svfLow = 0.0f;
        float svfBand = 0.0f;
        std::vector<float> allpass[4];
        int allpassPos[4] {};

        // Zeroes the filters and the allpass buffers without touching their sizes.
        void clear() noexcept;
    };

    static constexpr int historySize = 4096;

    // On processors with AVX2 the sample loop runs compiled for it: the same arithmetic, in three-operand
    // instructions. Tests turn this off to run the baseline build of the loop.
    static inline std::atomic<bool> wideRegistersAllowed { true };
    // Whether this processor has AVX2, so that the build of the loop for it can run.
    static bool wideRegistersAvailable() noexcept;

    EchoProcessor();
    ~EchoProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();
    static double noteBeats (int noteIndex) noexcept;

    // The tempo rule shared by the engine, the read-out and the display: free time, or a note value
    // at the host tempo limited to 5..4000 ms.
    static double delayMsFor (float syncValue, float noteValue, float timeValue, double bpm) noexcept;

    // Per-style tables, indexed by the clamped style.
    static float capHz (int style) noexcept;
    static float baseDrive (int style) noexcept;
    static float baseMod (int style) noexcept;

    // The voicing rows of BlockSettings for a style, the raw filter and drive values and a sample rate.
    static void computeVoicing (BlockSettings& s, int style, float lowcut, float highcut, float drive,
                                double rate) noexcept;

    // Four-point, third-order (Catmull-Rom) read at a fractional position, wrapped by the mask.
    static float readHermite (const DelayLine& line, double position) noexcept;
    float readDelay (int channel, double delaySamples, const BlockSettings& s) const noexcept;
    static float processTone (Tone& t, float x, const BlockSettings& s) noexcept;

    const juce::String getName() const override { return "OX Dede"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState apvts;

    // Readouts for the editor: written by the audio thread only.
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<float> echoLevelDb { -100.0f };
    std::atomic<float> duckGainDb { 0.0f };
    std::array<std::atomic<float>, historySize> inputHistory {};
    std::atomic<int> historyWrite { 0 };

    // Engine state, public so that tests can inspect it; nothing outside the engine writes it.
    DelayLine lines[2];
    Tone tones[2];

private:
    // One raw value pointer per parameter, in the table's order.
    std::array<std::atomic<float>*, parameterCount> rawValues {};
    float rawValue (ParameterIndex index) const noexcept { return rawValues[(std::size_t) index]->load(); }

public:
    double sampleRate = 48000.0;
    double currentDelay[2] {};
    double lfoPhase[2] {};
    float mixSmoothed = 0.0f;
    float feedbackSmoothed = 0.0f;
    float duckEnvelope = 0.0f;
    float echoPeak = 0.0f;
    float windowPeak = 0.0f;
    int windowCount = 0;
    int windowLength = 240;
    int lastRoute = -1;
    double reversePhase[2] {};

private:
    BlockSettings makeBlockSettings (int numChannels, int numSamples) const noexcept;
    void readHostTempo();
    void applyRouteChange (int route) noexcept;
    template <int style>
    float readDelayAs (int channel, double delaySamples, const BlockSettings& s) const noexcept;
    template <int style>
    static float voice (Tone& t, float x, const BlockSettings& s) noexcept;
    template <int style>
    static float processToneAs (Tone& t, float x, const BlockSettings& s) noexcept;
    template <int route, int style, bool modulated, bool wide>
    [[gnu::always_inline]] inline void renderSamples (float* left, float* right, int numSamples,
                                                      BlockSettings& s) noexcept;
    template <int route, int style, bool modulated>
    void renderSamplesWide (float* left, float* right, int numSamples, BlockSettings& s) noexcept;
    template <int route>
    void renderSamplesForStyle (float* left, float* right, int numSamples, BlockSettings& s) noexcept;
    void storeHistorySlot (float peak, bool bypassed) noexcept;
    void publishReadouts (const BlockSettings& s) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoProcessor)
};

forcedinline float EchoProcessor::readHermite (const DelayLine& line, double position) noexcept
{
    // floor() without a library call; exact for every position a line can hold.
    const auto truncated = (double) (long long) position;
    const double floorPos = truncated > position ? truncated - 1.0 : truncated;
    const int i = (int) floorPos;
    const auto f = (float) (position - floorPos);
    const float* b = line.buffer.data();
    const int mask = line.mask;

    const float ym1 = b[(i - 1) & mask];
    const float y0 = b[i & mask];
    const float y1 = b[(i + 1) & mask];
    const float y2 = b[(i + 2) & mask];

    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}
