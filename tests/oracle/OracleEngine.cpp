/*
 * Renders an echo in place, sample by sample: delay lines are read at a gliding, modulated
 * distance, and the echo is blended with new input, voiced and written back. prepare must run
 * first, because makeSettings uses the sample rate, line size and smoothed mix and feedback it
 * leaves behind. A block then needs a fresh makeSettings followed by render with the same sample
 * count, since the ramp steps start where the previous block ended. render turns route and style
 * into template arguments before entering the loop. That loop also drives the ducker, the input
 * history and the echo peak, and the block's readouts are published through atomics at the end.
 */
#include "OracleEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace
{
constexpr float twoPiF = 6.2831855f;
constexpr float piF = 3.1415927f;
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

// These values double as template arguments. Styles 0 to 2 have no name because they differ only
// in the tables and share the default code path.
constexpr int routeStereo = 0;
constexpr int routeMono = 1;
constexpr int routePingPong = 2;
constexpr int styleLoFi = 3;
constexpr int styleDub = 4;
constexpr int styleDiffuse = 5;
constexpr int styleReverse = 6;
constexpr int styleSpace = 7;

int clampStyle (int style) noexcept { return std::clamp (style, 0, 7); }

// Rounds to nearest with ties to even, as the parameter readings require.
int roundEven (double v) noexcept { return (int) std::nearbyint (v); }

bool isOn (float value) noexcept { return value > 0.5f; }

// The smallest power of two not below n (n >= 1), by spreading the highest set bit downwards.
int nextPowerOfTwo (int n) noexcept
{
    // The decrement keeps exact powers unchanged: 8 becomes 7, stays 7 after the spreading and
    // returns 8, while 5 becomes 4, spreads to 7 and also returns 8.
    --n;
    n |= (n >> 1);
    n |= (n >> 2);
    n |= (n >> 4);
    n |= (n >> 8);
    n |= (n >> 16);
    return n + 1;
}

float rawOf (const OracleEngine::RawValues& raw, ParameterIndex index) noexcept { return raw[(size_t) index]; }

// Infinities are limited to 4 in magnitude, but NaN fails both comparisons and passes through,
// which is what the finite check in writeLine catches.
float clampWritten (float x) noexcept { return x < -4.0f ? -4.0f : (x > 4.0f ? 4.0f : x); }

// Non-finite input must not reach the lines, the ducker or the meters, where it would stay for ever.
float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

//==============================================================================
void OracleEngine::Tone::clear() noexcept
{
    lowCutState = highCut1 = highCut2 = heldSample = holdPhase = 0.0f;
    std::fill (std::begin (lofiStage), std::end (lofiStage), 0.0f);
    lofiEnvelope = svfLow = svfBand = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        std::fill (allpass[k].begin(), allpass[k].end(), 0.0f);
        // Restarting at 0 matters after prepare resizes the buffers, as an old position could lie
        // beyond a shorter one.
        allpassPos[k] = 0;
    }
}

double OracleEngine::noteBeats (int noteIndex) noexcept
{
    // Lengths in beats, so 1.0 is one beat, 1.5 its dotted form and 2/3 its triplet. The order is
    // not strictly by length: 4/3 stands before 1.5.
    static constexpr double b[] = { 4.0,  3.0, 2.0,       4.0 / 3.0, 1.5,  1.0,       2.0 / 3.0,
                                    0.75, 0.5, 1.0 / 3.0, 0.375,     0.25, 1.0 / 6.0, 0.125 };
    return b[std::clamp (noteIndex, 0, 13)];
}

double OracleEngine::delayMsFor (float syncValue, float noteValue, float timeValue, double bpm) noexcept
{
    // Free time is returned unclamped; makeSettings applies the limits in samples afterwards.
    if (! (syncValue > 0.5f))
        return timeValue;

    // A tempo below 20, zero included, counts as 20, which gives 3000 ms per beat and avoids
    // dividing by zero. At 120 a beat is 500 ms, so index 7 (0.75) gives 375 ms; at 20, index 0
    // would give 12000 ms and is cut to 4000.
    const double beatMs = bpm < 20.0 ? 3000.0 : 60000.0 / std::min (bpm, 400.0);
    const double ms = beatMs * noteBeats (std::clamp (roundEven (noteValue), 0, 13));
    return std::clamp (ms, 5.0, 4000.0);
}

float OracleEngine::capHz (int style) noexcept
{
    // Upper limits in Hz; computeVoicing uses the lower of this and the high-cut parameter.
    static constexpr float table[] = { 20000.0f, 7000.0f, 3500.0f, 5000.0f, 2600.0f, 9000.0f, 20000.0f, 6000.0f };
    return table[clampStyle (style)];
}

float OracleEngine::baseDrive (int style) noexcept
{
    static constexpr float table[] = { 0.0f, 0.22f, 0.32f, 0.10f, 0.45f, 0.0f, 0.0f, 0.20f };
    return table[clampStyle (style)];
}

float OracleEngine::baseMod (int style) noexcept
{
    static constexpr float table[] = { 0.0f, 0.07f, 0.03f, 0.0f, 0.05f, 0.04f, 0.0f, 0.06f };
    return table[clampStyle (style)];
}

//==============================================================================
void OracleEngine::prepare (double newSampleRate, const RawValues& raw)
{
    sampleRate = newSampleRate;

    // The longest synced delay is 4 s, and full stereo spread stretches the right side to 6 s, so
    // 6.5 s leaves room for modulation. At 48000 Hz this asks for 312064 samples and gets 524288.
    const int lineSize = nextPowerOfTwo ((int) (sampleRate * 6.5) + 64);
    for (auto& line : lines)
    {
        line.buffer.assign ((size_t) lineSize, 0.0f);
        line.mask = lineSize - 1;
        line.writePos = 0;
    }

    // Allpass lengths in samples at 44.1 kHz, four for the left channel and then four for the
    // right, so the two sides smear differently. At 48000 Hz the first becomes 154.
    static constexpr int len[] = { 142, 379, 107, 277, 151, 353, 113, 293 };
    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < 4; ++k)
        {
            int length = (int) (len[c * 4 + k] * sampleRate / 44100.0);
            if (length < 9)
                length = 8;
            tones[c].allpass[k].assign ((size_t) length, 0.0f);
        }
        tones[c].clear();
    }

    // A delay of zero marks "not started": render then jumps straight to the targets instead of
    // gliding up from nothing.
    currentDelay[0] = currentDelay[1] = 0.0;
    lfoPhase[0] = lfoPhase[1] = 0.0;
    duckEnvelope = 0.0f;
    echoPeak = 0.0f;
    reversePhase[0] = 0.0;
    // The offset start keeps the two channels' reverse windows from fading in step.
    reversePhase[1] = 0.37;
    mixSmoothed = rawOf (raw, ParameterIndex::mix) / 100.0f;
    feedbackSmoothed = rawOf (raw, ParameterIndex::feedback) / 100.0f;
    // The history window is 5 ms, 240 samples at 48000 Hz, and at least one sample.
    windowLength = std::max (1, roundEven (sampleRate * 0.005));
    windowPeak = 0.0f;
    windowCount = 0;
}

//==============================================================================
void OracleEngine::computeVoicing (OracleSettings& s, int style, float lowcut, float highcut, float drive,
                                   double rate) noexcept
{
    const auto sr = (float) rate;
    const int st = clampStyle (style);

    // One-pole coefficients have the form 1 - exp (-2 pi f / rate); a higher cutoff moves the
    // state closer to the input on each sample.
    s.lowCutCoefficient = 1.0f - std::exp (-twoPiF * lowcut / sr);
    // The 0.45 limit matters at lower rates: at 44100 Hz it gives 19845 Hz, just under the 20000
    // Hz cap.
    s.highCutHz = std::min (0.45f * sr, std::min (capHz (st), highcut));
    s.highCutCoefficient = 1.0f - std::exp (-twoPiF * s.highCutHz / sr);
    // Limiting the cutoff to a fifth of the rate holds this coefficient to about 1.18 at most,
    // which keeps the resonant filter's feedback loop in check.
    s.svfFrequency = 2.0f * std::sin (piF * std::min (0.2f * sr, std::min (2600.0f, highcut)) / sr);
    s.lofiCoefficient = 1.0f - std::exp (-twoPiF * 3400.0f / sr);
    // The fraction of a hold period that passes per sample: 0.1875 at 48000 Hz. The limit of 1
    // means one subtraction always brings the phase back below 1.
    s.holdIncrement = std::min (9000.0f / sr, 1.0f);
    s.driveAmount = std::min (baseDrive (st) + drive / 100.0f, 1.0f);
    s.driveGain = 1.0f + 9.0f * s.driveAmount;
    s.driveOn = s.driveAmount > 0.001f;
    // Make-up level for the drive, applied to the output only and so outside the feedback loop.
    // With style 4 and drive 30 it is 1.36 * 1.675 * 1.25, about 2.85.
    s.echoGain = (1.0f + 1.2f * drive / 100.0f) * (1.0f + 1.5f * baseDrive (st)) * (st == styleDub ? 1.25f : 1.0f);
}

OracleSettings OracleEngine::makeSettings (const RawValues& raw, double bpm, int numChannels,
                                           int numSamples) const noexcept
{
    OracleSettings s;
    s.bypassed = isOn (rawOf (raw, ParameterIndex::bypass));
    s.style = roundEven (rawOf (raw, ParameterIndex::style));
    // With a single channel there is no right buffer, so the mono route is forced whatever the
    // parameter says.
    s.route = numChannels >= 2 ? roundEven (rawOf (raw, ParameterIndex::route)) : routeMono;
    // Bypass wins over freeze. Freeze shuts out new input and raises feedback to 1; bypass drops
    // feedback to 0 but keeps the input gain, so the lines go on recording.
    s.freezeOn = isOn (rawOf (raw, ParameterIndex::freeze)) && ! s.bypassed;
    s.inputGain = s.freezeOn ? 0.0f : 1.0f;
    s.feedbackTarget = s.bypassed ? 0.0f : (s.freezeOn ? 1.0f : rawOf (raw, ParameterIndex::feedback) / 100.0f);
    s.mixTarget = rawOf (raw, ParameterIndex::mix) / 100.0f;
    s.crossfeed = s.freezeOn ? 0.0f : rawOf (raw, ParameterIndex::spread) / 100.0f * 0.25f;
    // The three heads of this style have gains adding up to 1.25; scaled by 0.78 the loop sum is
    // 0.975, which stays below 1 even at full feedback.
    s.feedbackScale = s.style == styleSpace ? 0.78f : 1.0f;
    s.duckAmount = rawOf (raw, ParameterIndex::duck) / 100.0f;
    s.attackExponent = -1.0f / (0.004f * (float) sampleRate);
    s.releaseExponent = -1.0f / (0.25f * (float) sampleRate);
    s.attackCoefficient = 1.0f - std::exp (s.attackExponent);
    s.releaseCoefficient = 1.0f - std::exp (s.releaseExponent);

    // Delay targets, glide and modulation.
    s.delayMs = delayMsFor (rawOf (raw, ParameterIndex::sync), rawOf (raw, ParameterIndex::note),
                            rawOf (raw, ParameterIndex::time), bpm);
    const double delaySamples = s.delayMs * 0.001 * sampleRate;
    // The margin of 8 keeps the four points of an interpolated read from wrapping past the write
    // position. It depends on the mask set in prepare.
    s.maxDelay = lines[0].mask - 8;
    s.targetDelay[0] = delaySamples < 16.0 ? 16.0 : std::min (delaySamples, s.maxDelay);
    // Only the stereo route separates the two times: 400 ms with a spread of 50 puts the right
    // side at 500 ms.
    const double spreadFactor =
        s.route == routeStereo ? 1.0 + 0.5 * (double) rawOf (raw, ParameterIndex::spread) / 100.0 : 1.0;
    const double right = s.targetDelay[0] * spreadFactor;
    s.targetDelay[1] = right < 16.0 ? 16.0 : std::min (right, s.maxDelay);
    s.glideCoefficient = 1.0 - std::exp (-1.0 / (0.12 * sampleRate));
    const float modAmount = std::min (rawOf (raw, ParameterIndex::mod) / 100.0f + baseMod (s.style), 1.0f);
    // Full modulation is 3.5 ms, 168 samples at 48000 Hz; the swing in renderSamples runs from
    // zero to twice this.
    s.modDepth = (double) modAmount * 0.0035 * sampleRate;
    s.oscillatorIncrement[0] = twoPi * 0.63 / sampleRate;
    s.oscillatorIncrement[1] = twoPi * 5.7 / sampleRate;

    computeVoicing (s, s.style, rawOf (raw, ParameterIndex::lowcut), rawOf (raw, ParameterIndex::highcut),
                    rawOf (raw, ParameterIndex::drive), sampleRate);

    // Linear ramps from the current smoothed values to the targets. An empty block divides by zero
    // here, but render returns before the steps are used.
    s.mixStep = (s.mixTarget - mixSmoothed) / (float) numSamples;
    s.feedbackStep = (s.feedbackTarget - feedbackSmoothed) / (float) numSamples;
    // renderSamples lowers this to the block's deepest duck gain, which is why render takes the
    // settings by non-const reference.
    s.duckMin = 1.0f;
    return s;
}

//==============================================================================
namespace
{
// Calls f with the style as a compile-time constant, so the sample loop carries no per-style branches.
// Styles that differ only in their tables share one instantiation.
template <typename Function>
auto withStyle (int style, Function&& f)
{
    // The style travels as the type of the argument, so f recovers it with decltype
    // (style)::value. Every branch must return the same type.
    switch (style)
    {
        case styleLoFi: return f (std::integral_constant<int, styleLoFi>());
        case styleDub: return f (std::integral_constant<int, styleDub>());
        case styleDiffuse: return f (std::integral_constant<int, styleDiffuse>());
        case styleReverse: return f (std::integral_constant<int, styleReverse>());
        case styleSpace: return f (std::integral_constant<int, styleSpace>());
        default: return f (std::integral_constant<int, 0>());
    }
}
} // namespace

// Reads the echo at distance d behind the write position. The minimum of 8 matters because
// interpolation looks up to two samples ahead and must not reach unwritten ones.
template <int style>
float OracleEngine::readDelayAs (int channel, double d, const OracleSettings& s) const noexcept
{
    d = d < 8.0 ? 8.0 : std::min (d, s.maxDelay);
    const auto& line = lines[channel];
    const auto w = (double) line.writePos;

    if constexpr (style == styleSpace)
    {
        return 0.55f * readHermite (line, w - d) + 0.4f * readHermite (line, w - std::min (2.0 * d, s.maxDelay))
            + 0.3f * readHermite (line, w - std::min (3.0 * d, s.maxDelay));
    }
    else if constexpr (style == styleReverse)
    {
        // Two heads run half a cycle apart. Their gains are sin² and cos² of the same angle, so
        // they add up to 1, and a head jumps back only when its own gain is zero.
        const double phi = reversePhase[channel];
        const double phaseA = phi - std::floor (phi);
        const double phaseB = (phi + 0.5) - std::floor (phi + 0.5);

        auto head = [&] (double phase)
        {
            // The offset grows by about two samples per sample while the write position moves by
            // one, so the head travels backwards at normal speed. With d at 1000 the phase gains
            // 0.001, the offset 2 and the read position falls by 1.
            double offset = 32.0 + 2.0 * phase * d;
            if (! (offset < s.maxDelay))
                offset = s.maxDelay;
            const auto sine = (float) std::sin (pi * phase);
            return sine * sine * readHermite (line, w - offset);
        };
        return head (phaseA) + head (phaseB);
    }
    else
    {
        return readHermite (line, w - d);
    }
}

float OracleEngine::readDelay (int channel, double d, const OracleSettings& s) const noexcept
{
    return withStyle (s.style, [&] (auto style) { return readDelayAs<decltype (style)::value> (channel, d, s); });
}

// Voices one sample on its way into the line: low cut, style filter, drive, clamp. While frozen
// only the clamp applies and the filter states rest, so repeats are not filtered again on each
// pass.
template <int style>
float OracleEngine::processToneAs (Tone& t, float x, const OracleSettings& s) noexcept
{
    if (s.freezeOn)
        return clampWritten (x);

    t.lowCutState += (x - t.lowCutState) * s.lowCutCoefficient;
    x = x - t.lowCutState;

    if constexpr (style == styleDub)
    {
        // A resonant low-pass takes the place of the high-cut pair. The band update uses the low
        // value just computed, so these two lines must keep their order.
        t.svfLow += s.svfFrequency * t.svfBand;
        t.svfBand += s.svfFrequency * (x - t.svfLow - 0.55f * t.svfBand);
        x = t.svfLow + 0.35f * t.svfBand;
    }
    else
    {
        if constexpr (style == styleLoFi)
        {
            const float d = x - t.lofiStage[0];
            t.lofiEnvelope += (std::abs (d) - t.lofiEnvelope) * 0.002f;
            // Measures how much of the signal is treble and removes up to 80 % of it. An envelope
            // of a quarter of |x| gives k = 0.5; a much smaller one gives 0. The tiny constant
            // keeps silence from dividing zero by zero.
            float k = 2.0f * t.lofiEnvelope / (t.lofiEnvelope + 0.25f * (std::abs (x) + 0.000001f)) - 0.5f;
            k = k < 0.0f ? 0.0f : std::min (k, 0.8f);
            x = x - k * d;

            t.lofiStage[0] += (x - t.lofiStage[0]) * s.lofiCoefficient;
            for (int j = 1; j < 4; ++j)
                t.lofiStage[j] += (t.lofiStage[j - 1] - t.lofiStage[j]) * s.lofiCoefficient;

            t.holdPhase += s.holdIncrement;
            if (t.holdPhase >= 1.0f)
            {
                // Keeping the remainder preserves the average rate: at 48000 Hz holds last 5 or 6
                // samples, 5.33 on average.
                t.holdPhase -= 1.0f;
                t.heldSample = std::round (t.lofiStage[3] * 1024.0f) / 1024.0f;
            }
            x = t.heldSample;
        }

        t.highCut1 += (x - t.highCut1) * s.highCutCoefficient;
        t.highCut2 += (t.highCut1 - t.highCut2) * s.highCutCoefficient;
        x = t.highCut2;

        if constexpr (style == styleDiffuse)
        {
            for (int k = 0; k < 4; ++k)
            {
                auto& b = t.allpass[k];
                const int p = t.allpassPos[k];
                // An allpass stage: it spreads the echo in time but leaves its frequency balance
                // alone. The old sample must be read before the slot is overwritten, and the index
                // wraps by comparison because these lengths are not powers of two.
                const float v = b[(size_t) p] - 0.62f * x;
                b[(size_t) p] = x + 0.62f * v;
                t.allpassPos[k] = p + 1 < (int) b.size() ? p + 1 : 0;
                x = v;
            }
        }
    }

    if (s.driveOn)
        x = std::tanh (x * s.driveGain) / s.driveGain;

    return clampWritten (x);
}

float OracleEngine::processTone (Tone& t, float x, const OracleSettings& s) noexcept
{
    return withStyle (s.style, [&] (auto style) { return processToneAs<decltype (style)::value> (t, x, s); });
}

//==============================================================================
void OracleEngine::applyRouteChange (int route) noexcept
{
    // Clears old echoes so they do not play on through the new routing. On the first call
    // lastRoute is -1 and the line fill is skipped, since prepare has already zeroed the lines.
    if (route == lastRoute)
        return;

    if (lastRoute >= 0)
        for (auto& line : lines)
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);

    for (auto& tone : tones)
        tone.clear();

    lastRoute = route;
}

template <int style>
void OracleEngine::writeLine (int channel, float v, const OracleSettings& s) noexcept
{
    auto written = processToneAs<style> (tones[channel], v, s);

    // Only an overflow of huge input can get here; the voicing state it left behind would silence
    // the channel for ever, so start that channel's voicing afresh.
    if (! std::isfinite (written))
    {
        tones[channel].clear();
        written = 0.0f;
    }
    lines[channel].write (written);
}

void OracleEngine::advanceHistory (float level, bool bypassed) noexcept
{
    // Keeps the loudest input of the window, then stores it in the ring; 4096 slots of 5 ms span
    // about 20 s. historyWrite names the next slot to fill, which is also the oldest once the ring
    // is full.
    windowPeak = std::max (windowPeak, level);
    if (++windowCount >= windowLength)
    {
        const int slot = historyWrite.load (std::memory_order_relaxed);
        inputHistory[(size_t) slot].store (bypassed ? 0.0f : windowPeak, std::memory_order_relaxed);
        historyWrite.store ((slot + 1) & (historySize - 1), std::memory_order_relaxed);
        windowPeak = 0.0f;
        windowCount = 0;
    }
}

void OracleEngine::publishReadouts (const OracleSettings& s) noexcept
{
    if (s.bypassed)
    {
        echoLevelDb.store (-100.0f);
        duckGainDb.store (0.0f);
        return;
    }

    // Zero has no logarithm, so silence maps to the floor of -100 dB. The duck readout has a floor
    // of -60 dB; a minimum gain of 0.5 reads as about -6 dB.
    echoLevelDb.store (echoPeak > 0.0f ? std::max (20.0f * std::log10 (echoPeak), -100.0f) : -100.0f);

    if (s.duckAmount < 0.001f)
        duckGainDb.store (0.0f);
    else
        duckGainDb.store (s.duckMin > 0.0f ? std::max (20.0f * std::log10 (s.duckMin), -60.0f) : -60.0f);
}

template <int route>
void OracleEngine::renderSamplesForStyle (float* left, float* right, int numSamples, OracleSettings& s) noexcept
{
    withStyle (s.style,
               [&] (auto style) { renderSamples<route, decltype (style)::value> (left, right, numSamples, s); });
}

// One pass per sample: ramps, modulation, line reads, line writes, ducker, history, output. Reads
// come before writes because both channels' echoes may feed either line.
template <int route, int style>
void OracleEngine::renderSamples (float* left, float* right, int numSamples, OracleSettings& s) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        mixSmoothed += s.mixStep;
        feedbackSmoothed += s.feedbackStep;

        const float xL = finiteOrZero (left[i]);
        // Repeating the left sample makes the average 0.5 * (xL + xR) equal xL for one channel.
        const float xR = right != nullptr ? finiteOrZero (right[i]) : xL;

        for (int k = 0; k < 2; ++k)
        {
            lfoPhase[k] += s.oscillatorIncrement[k];
            if (lfoPhase[k] > twoPi)
                lfoPhase[k] -= twoPi;
        }
        double m = 0.0, mR = 0.0;
        if (s.modDepth > 0.0)
        {
            // The sine weights add up to 1, so m stays between 0 and twice the depth and only
            // lengthens the delay. mR mirrors it: when m is 0, mR is at its maximum.
            m = s.modDepth * (1.0 + 0.8 * std::sin (lfoPhase[0]) + 0.2 * std::sin (lfoPhase[1]));
            mR = 2.0 * s.modDepth - m;
        }

        for (int c = 0; c < 2; ++c)
            currentDelay[c] += (s.targetDelay[c] - currentDelay[c]) * s.glideCoefficient;

        const float wetL = readDelayAs<style> (0, currentDelay[0] + m, s);
        float wetR;
        const float g = feedbackSmoothed * s.feedbackScale;

        if constexpr (route == routeStereo)
        {
            wetR = readDelayAs<style> (1, currentDelay[1] + mR, s);
            // The crossfeed weights add up to 1, so blending the sides adds no gain to the loop.
            const float c = s.crossfeed;
            writeLine<style> (0, ((1.0f - c) * wetL + c * wetR) * g + s.inputGain * xL, s);
            writeLine<style> (1, (c * wetL + (1.0f - c) * wetR) * g + s.inputGain * xR, s);
        }
        else if constexpr (route == routeMono)
        {
            writeLine<style> (0, 0.5f * s.inputGain * (xL + xR) + g * wetL, s);
            // Writing silence moves the right line on in step with the left.
            lines[1].write (0.0f);
            wetR = wetL;
        }
        else
        {
            // Both sides use the same delay so the bounces are even. Input enters the left line
            // only: it sounds left after one delay, right after two at gain g, then left again
            // after three at g squared.
            wetR = readDelayAs<style> (1, currentDelay[0] + m, s);
            writeLine<style> (0, 0.5f * s.inputGain * (xL + xR) + g * wetR, s);
            writeLine<style> (1, g * wetL, s);
        }

        if constexpr (style == styleReverse)
        {
            for (int c = 0; c < 2; ++c)
            {
                // Advances after the reads, one cycle per delay length; the minimum of 64 samples
                // bounds the step for very short delays.
                reversePhase[c] += 1.0 / std::max (currentDelay[c], 64.0);
                if (reversePhase[c] >= 1.0)
                    reversePhase[c] -= 1.0;
            }
        }

        const float level = std::max (std::abs (xL), std::abs (xR));
        duckEnvelope += (level > duckEnvelope ? s.attackCoefficient : s.releaseCoefficient) * (level - duckEnvelope);
        // The ducker is fully engaged at an envelope of 0.2. With an envelope of 0.1 and an amount
        // of 0.5 the gain is 0.75.
        const float duckGain = 1.0f - s.duckAmount * std::min (5.0f * duckEnvelope, 1.0f);
        s.duckMin = std::min (s.duckMin, duckGain);

        float eL = wetL * s.echoGain * duckGain;
        float eR = wetR * s.echoGain * duckGain;

        advanceHistory (level, s.bypassed);

        // Leaves the caller's samples untouched, though the lines, ducker and history above have
        // already moved on.
        if (s.bypassed)
            continue;

        // Neither side dips in the middle: mix 0.5 gives both full gain, 0.25 gives full dry and
        // half wet, 0.75 the reverse.
        const float dryGain = std::min (2.0f * (1.0f - mixSmoothed), 1.0f);
        const float wetGain = std::min (2.0f * mixSmoothed, 1.0f);
        eL *= wetGain;
        eR *= wetGain;
        echoPeak = std::max (std::abs (eR), std::max (std::abs (eL), 0.9999f * echoPeak));
        left[i] = left[i] * dryGain + eL;
        if (right != nullptr)
            right[i] = right[i] * dryGain + eR;
    }
}

void OracleEngine::render (float* left, float* right, int numSamples, OracleSettings& s) noexcept
{
    if (numSamples <= 0 || lines[0].buffer.empty())
        return;

    // The route change must come before the loop, so no sample of the new route reads the old
    // route's echoes.
    applyRouteChange (s.route);
    if (! (currentDelay[0] > 0.0))
    {
        currentDelay[0] = s.targetDelay[0];
        currentDelay[1] = s.targetDelay[1];
    }

    switch (s.route)
    {
        case routeStereo: renderSamplesForStyle<routeStereo> (left, right, numSamples, s); break;
        case routeMono: renderSamplesForStyle<routeMono> (left, right, numSamples, s); break;
        default: renderSamplesForStyle<routePingPong> (left, right, numSamples, s); break;
    }

    // Landing exactly on the targets removes the rounding error that the added steps build up, so
    // it does not carry into the next block.
    mixSmoothed = s.mixTarget;
    feedbackSmoothed = s.feedbackTarget;
    publishReadouts (s);
}
