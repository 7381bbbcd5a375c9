#pragma once

#include "source/engine/ParameterIndex.h"

#include <array>
#include <atomic>
#include <vector>

// The echo engine exactly as first written: every sine, tanhf and filter step per sample, in plain
// scalar code. The shipped engine is compared against it; change nothing here but names. It needs the
// standard library alone, so that it builds wherever a C++ compiler does; OracleProcessor wraps it as a
// plug-in processor.

// Everything the engine derives from the parameters once per block; the sample loop reads only this
// record and the engine state.
struct OracleSettings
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

class OracleEngine
{
public:
    // Raw parameter values in ParameterIndex order, as the host's parameters hold them (plain units: ms,
    // %, Hz, choice index).
    using RawValues = std::array<float, parameterCount>;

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

    OracleEngine() = default;
    OracleEngine (const OracleEngine&) = delete;
    OracleEngine& operator= (const OracleEngine&) = delete;

    // Sizes the lines and the allpass buffers for the rate and starts from silence; the mix and feedback
    // smoothing start at the raw values' mix and feedback.
    void prepare (double newSampleRate, const RawValues& raw);

    // The block's settings from the raw values and the tempo in beats per minute.
    OracleSettings makeSettings (const RawValues& raw, double bpm, int numChannels, int numSamples) const noexcept;

    // Runs one block in place: route change, delay start, the sample loop, then the end-of-block smoothing
    // and readouts. right is null for one channel. Does nothing before prepare or for an empty block.
    // OracleProcessor runs it with denormals flushed to zero; a caller wanting the same numbers does too.
    void render (float* left, float* right, int numSamples, OracleSettings& s) noexcept;

    static double noteBeats (int noteIndex) noexcept;

    // The tempo rule shared by the engine, the read-out and the display: free time, or a note value
    // at the host tempo limited to 5..4000 ms.
    static double delayMsFor (float syncValue, float noteValue, float timeValue, double bpm) noexcept;

    // Per-style tables, indexed by the clamped style.
    static float capHz (int style) noexcept;
    static float baseDrive (int style) noexcept;
    static float baseMod (int style) noexcept;

    // The voicing rows of OracleSettings for a style, the raw filter and drive values and a sample rate.
    static void computeVoicing (OracleSettings& s, int style, float lowcut, float highcut, float drive,
                                double rate) noexcept;

    // Four-point, third-order (Catmull-Rom) read at a fractional position, wrapped by the mask.
    static float readHermite (const DelayLine& line, double position) noexcept;
    float readDelay (int channel, double delaySamples, const OracleSettings& s) const noexcept;
    static float processTone (Tone& t, float x, const OracleSettings& s) noexcept;

    // Readouts for the editor: written by the audio thread only.
    std::atomic<float> echoLevelDb { -100.0f };
    std::atomic<float> duckGainDb { 0.0f };
    std::array<std::atomic<float>, historySize> inputHistory {};
    std::atomic<int> historyWrite { 0 };

    // Engine state, public so that tests can inspect it; nothing outside the engine writes it.
    DelayLine lines[2];
    Tone tones[2];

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
    void applyRouteChange (int route) noexcept;
    template <int style>
    float readDelayAs (int channel, double delaySamples, const OracleSettings& s) const noexcept;
    template <int style>
    static float processToneAs (Tone& t, float x, const OracleSettings& s) noexcept;
    template <int style>
    void writeLine (int channel, float v, const OracleSettings& s) noexcept;
    template <int route, int style>
    void renderSamples (float* left, float* right, int numSamples, OracleSettings& s) noexcept;
    template <int route>
    void renderSamplesForStyle (float* left, float* right, int numSamples, OracleSettings& s) noexcept;
    void advanceHistory (float level, bool bypassed) noexcept;
    void publishReadouts (const OracleSettings& s) noexcept;
};

inline float OracleEngine::readHermite (const DelayLine& line, double position) noexcept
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
