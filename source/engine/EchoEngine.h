#pragma once

#include "BlockSettings.h"
#include "FastMath.h"
#include "ParameterIndex.h"

#include <array>
#include <atomic>
#include <vector>

// The echo itself, with the standard library alone: the delay lines, the write path's voicing, the read
// heads and the sample loop, and the tables and rules the block's settings come from. EchoProcessor puts
// it in a host's hands.
class EchoEngine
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

    // The parameters' raw values in the table's order, in their own units.
    using RawValues = std::array<float, parameterCount>;

    static constexpr int historySize = 4096;

    // The delay's modulation, deepest in Tape (baseMod): a slow wow and a faster flutter, two oscillators,
    // the wow four fifths of the swing. `wow` and `flutter` index their increments and their sines.
    static constexpr int wow = 0, flutter = 1;
    static constexpr double wowHz = 0.63, flutterHz = 5.7;
    static constexpr double wowShare = 0.8, flutterShare = 0.2;
    // No delay is shorter, in samples: the sample loop's reads rely on it (see renderSamples).
    static constexpr double shortestDelay = 16.0;

    // On processors with eight-lane registers the sample loop runs compiled for them: the same
    // arithmetic, eight lanes at a time. Tests turn this off to run the four-lane build of the loop.
    static inline std::atomic<bool> wideRegistersAllowed { true };
    // Whether this processor has eight-lane registers, so that the build of the loop for them can run.
    static bool wideRegistersAvailable() noexcept;
    // On processors with AVX-512 the eight-lane loop runs built for its 32 vector registers; tests turn this
    // off to run the build for 16.
    static inline std::atomic<bool> moreRegistersAllowed { true };
    static bool moreRegistersAvailable() noexcept;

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

    // Sizes the lines and the allpass buffers for a sample rate and starts from silence, the mix and
    // feedback ramps from the raw values.
    void prepare (double newSampleRate, const RawValues& raw);

    // One block's settings from the raw values, the tempo and the block's shape.
    BlockSettings makeSettings (const RawValues& raw, double bpm, int numChannels, int numSamples) const noexcept;

    // Echoes one block in place; `right` is null for one channel. Needs prepare first.
    void render (float* left, float* right, int numSamples, BlockSettings& s) noexcept;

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
    // The oscillators' sines and cosines at lfoPhase, carried from block to block.
    FastMath::OscillatorPair::State oscillators;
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
    // The last block's settings as derived from the parameters, with what they were derived from. A block
    // with the same raw values, tempo and number of channels takes them as they are: their exponentials and
    // sines cost more than a short block's audio. prepare forgets them.
    struct DerivedSettings
    {
        RawValues raw {};
        double bpm = 0.0;
        bool stereo = false;
        bool valid = false;
        BlockSettings settings;
    };
    // Written by makeSettings, on the audio thread only.
    mutable DerivedSettings derived;

    BlockSettings deriveSettings (const RawValues& raw, double bpm, bool stereo) const noexcept;
    void applyRouteChange (int route) noexcept;
    template <int style>
    float readDelayAs (int channel, double delaySamples, const BlockSettings& s) const noexcept;
    template <int style>
    static float processToneAs (Tone& t, float x, const BlockSettings& s) noexcept;
    template <int route, int style, bool modulated, bool settled, bool wide>
    [[gnu::always_inline]] inline void renderSamples (float* left, float* right, int numSamples,
                                                      BlockSettings& s) noexcept;
    template <int route, int style, bool modulated, bool settled>
    void renderSamplesFourLanes (float* left, float* right, int numSamples, BlockSettings& s) noexcept;
    template <int route, int style, bool modulated, bool settled>
    void renderSamplesWide (float* left, float* right, int numSamples, BlockSettings& s) noexcept;
    template <int route, int style, bool modulated, bool settled>
    void renderSamplesWideWithMoreRegisters (float* left, float* right, int numSamples, BlockSettings& s) noexcept;
    template <int route>
    void renderSamplesForStyle (float* left, float* right, int numSamples, BlockSettings& s) noexcept;
    void storeHistorySlot (float peak, bool bypassed) noexcept;
    void publishReadouts (const BlockSettings& s) noexcept;
};

[[gnu::always_inline]] inline float EchoEngine::readHermite (const DelayLine& line, double position) noexcept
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
