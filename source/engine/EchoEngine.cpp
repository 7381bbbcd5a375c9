/*
 * Sizes and resets the engine's memory, clears it when the route changes, and publishes the levels
 * shown to the user. prepare allocates the delay lines and allpass buffers; the other methods here
 * only overwrite what it made.
 */
#include "EchoEngine.h"

#include "ParameterTable.h"
#include "Readings.h"
#include "Simd.h"

#include <algorithm>

namespace
{
int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}
} // namespace

void EchoEngine::Tone::clear() noexcept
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

bool EchoEngine::wideRegistersAvailable() noexcept { return Simd::wideRegistersAvailable(); }

bool EchoEngine::moreRegistersAvailable() noexcept { return Simd::moreRegistersAvailable(); }

void EchoEngine::prepare (double newSampleRate, const RawValues& raw)
{
    sampleRate = newSampleRate;

    // Room for 6.5 seconds and a margin, rounded up so that the mask can wrap positions: 312064
    // samples at 48000 become 524288.
    const int lineSize = nextPowerOfTwo ((int) (sampleRate * 6.5) + 64);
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
            int length = (int) (len[c * 4 + k] * sampleRate / 44100.0);
            // Lengths are given for 44100 and scale with the rate. The floor of 8 keeps each
            // buffer from being empty, which the stepping in StereoVoice relies on.
            if (length < 9)
                length = 8;
            tones[c].allpass[k].assign ((size_t) length, 0.0f);
        }
        tones[c].clear();
    }

    currentDelay[0] = currentDelay[1] = 0.0;
    lfoPhase[0] = lfoPhase[1] = 0.0;
    // These hold the sines and cosines at lfoPhase, so both are reset together.
    oscillators = {};
    duckEnvelope = 0.0f;
    echoPeak = 0.0f;
    reversePhase[0] = 0.0;
    reversePhase[1] = 0.37;
    mixSmoothed = raw[(std::size_t) ParameterIndex::mix] / 100.0f;
    feedbackSmoothed = raw[(std::size_t) ParameterIndex::feedback] / 100.0f;
    windowLength = std::max (1, Readings::roundEven (sampleRate * Readings::historyWindowSeconds));
    windowPeak = 0.0f;
    windowCount = 0;
    // The cache does not compare the sample rate, so settings derived for the old one must be
    // dropped here.
    derived.valid = false;
}

void EchoEngine::applyRouteChange (int route) noexcept
{
    if (route == lastRoute)
        return;

    // lastRoute starts at -1, so the first call leaves the lines as they are and clears only the
    // tones.
    if (lastRoute >= 0)
        for (auto& line : lines)
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);

    for (auto& tone : tones)
        tone.clear();

    lastRoute = route;
}

// Each readout is a value of its own, read with no other: relaxed stores are plain stores, where the
// default order would fence the audio thread twice a block.
void EchoEngine::publishReadouts (const BlockSettings& s) noexcept
{
    const float echoLevel = s.bypassed ? -100.0f : Readings::decibels (echoPeak, -100.0f);
    // Bypassed or with ducking practically off, the readout is 0 dB whatever duckMin holds.
    const float duckGain = s.bypassed || s.duckAmount < 0.001f ? 0.0f : Readings::decibels (s.duckMin, -60.0f);
    echoLevelDb.store (echoLevel, std::memory_order_relaxed);
    duckGainDb.store (duckGain, std::memory_order_relaxed);
}
