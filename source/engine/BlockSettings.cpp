/*
 * Turns the raw parameter values, tempo and channel count into the record the sample loop reads.
 * makeSettings reuses its cached result while those inputs keep the same bits, and otherwise runs
 * deriveSettings, which takes the delay time from delayMsFor and the filters and drive from
 * computeVoicing. The ramp steps are worked out afresh for each call, because they start from the
 * engine's smoothed values, which the cache does not compare. prepare has to run first: it sets
 * the sample rate and line masks used here and marks the cache invalid.
 */
#include "EchoEngine.h"
#include "ParameterTable.h"
#include "Readings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr float twoPiF = 6.2831855f;
constexpr float piF = 3.1415927f;
constexpr double twoPi = 2.0 * 3.141592653589793;

// An index out of range picks the nearest row, so each per-style table needs styleCount entries.
int clampStyle (int style) noexcept { return std::clamp (style, 0, styleCount - 1); }

// Whether two objects hold the same bits, word by word, inline: a block would otherwise pay a call to the
// library's memcmp, which is made for long runs of bytes.
template <typename T>
bool sameBits (const T& a, const T& b) noexcept
{
    // A size that is not a multiple of four would make the last read run past the object.
    static_assert (sizeof (T) % sizeof (std::uint32_t) == 0);
    std::uint32_t difference = 0;
    for (std::size_t offset = 0; offset < sizeof (T); offset += sizeof (std::uint32_t))
    {
        std::uint32_t x, y;
        std::memcpy (&x, reinterpret_cast<const char*> (&a) + offset, sizeof x);
        std::memcpy (&y, reinterpret_cast<const char*> (&b) + offset, sizeof y);
        difference |= x ^ y;
    }
    return difference == 0;
}
} // namespace

double EchoEngine::noteBeats (int noteIndex) noexcept
{
    static constexpr double b[] = { 4.0,  3.0, 2.0,       4.0 / 3.0, 1.5,  1.0,       2.0 / 3.0,
                                    0.75, 0.5, 1.0 / 3.0, 0.375,     0.25, 1.0 / 6.0, 0.125 };
    return b[std::clamp (noteIndex, 0, 13)];
}

double EchoEngine::delayMsFor (float syncValue, float noteValue, float timeValue, double bpm) noexcept
{
    // Free time goes back unlimited; deriveSettings limits it later, in samples.
    if (! Readings::switchedOn (syncValue))
        return timeValue;

    // Tempos below 20 count as 20, so a tempo of 0 never divides. At 120 a beat is 500 ms, and
    // note index 7 (0.75 beats) gives 375 ms.
    const double beatMs = bpm < 20.0 ? 3000.0 : 60000.0 / std::min (bpm, 400.0);
    const double ms = beatMs * noteBeats (std::clamp (Readings::roundEven (noteValue), 0, 13));
    // Four beats at tempo 20 would be 12000 ms and come out as 4000.
    return std::clamp (ms, 5.0, 4000.0);
}

float EchoEngine::capHz (int style) noexcept
{
    static constexpr float table[] = { 20000.0f, 7000.0f, 3500.0f, 5000.0f, 2600.0f, 9000.0f, 20000.0f, 6000.0f };
    return table[clampStyle (style)];
}

float EchoEngine::baseDrive (int style) noexcept
{
    static constexpr float table[] = { 0.0f, 0.22f, 0.32f, 0.10f, 0.45f, 0.0f, 0.0f, 0.20f };
    return table[clampStyle (style)];
}

float EchoEngine::baseMod (int style) noexcept
{
    static constexpr float table[] = { 0.0f, 0.07f, 0.03f, 0.0f, 0.05f, 0.04f, 0.0f, 0.06f };
    return table[clampStyle (style)];
}

void EchoEngine::computeVoicing (BlockSettings& s, int style, float lowcut, float highcut, float drive,
                                 double rate) noexcept
{
    const auto sr = (float) rate;
    const int st = clampStyle (style);

    // One-pole smoothing coefficient: near 0 the filter follows slowly, near 1 almost at once. 100
    // Hz at 48000 gives about 0.013.
    s.lowCutCoefficient = 1.0f - std::exp (-twoPiF * lowcut / sr);
    // The lowest of three limits wins: the parameter, the style's cap and 0.45 of the sample rate.
    s.highCutHz = std::min (0.45f * sr, std::min (capHz (st), highcut));
    s.highCutCoefficient = 1.0f - std::exp (-twoPiF * s.highCutHz / sr);
    // Limiting the frequency to a fifth of the sample rate keeps this coefficient at or below 2
    // sin (0.2 pi), about 1.18, however low the rate.
    s.svfFrequency = 2.0f * std::sin (piF * std::min (0.2f * sr, std::min (2600.0f, highcut)) / sr);
    s.lofiCoefficient = 1.0f - std::exp (-twoPiF * 3400.0f / sr);
    // The hold phase grows by this each sample and loses 1 when a new value is taken: 0.1875 at
    // 48000, a new value about every 5.3 samples. Above 1 the phase would grow without end.
    s.holdIncrement = std::min (9000.0f / sr, 1.0f);
    s.driveAmount = std::min (baseDrive (st) + drive / 100.0f, 1.0f);
    // An amount of 0 to 1 maps to a gain of 1 to 10. A base of 0.22 with drive at 50 makes 0.72,
    // hence 7.48.
    s.driveGain = 1.0f + 9.0f * s.driveAmount;
    s.driveOn = s.driveAmount > 0.001f;
    s.echoGain = (1.0f + 1.2f * drive / 100.0f) * (1.0f + 1.5f * baseDrive (st)) * (st == styleDub ? 1.25f : 1.0f);
}

BlockSettings EchoEngine::makeSettings (const RawValues& raw, double bpm, int numChannels,
                                        int numSamples) const noexcept
{
    const bool stereo = numChannels >= 2;
    // Compared bit for bit, so that a value that reads equal but is not the same number (-0 and 0) derives
    // again.
    const bool same =
        derived.valid && derived.stereo == stereo && sameBits (derived.bpm, bpm) && sameBits (derived.raw, raw);
    if (! same)
    {
        // The cache is mutable, so this const method still writes to the engine. All the inputs
        // are stored with the result, or a later block could match the wrong one.
        derived.settings = deriveSettings (raw, bpm, stereo);
        derived.raw = raw;
        derived.bpm = bpm;
        derived.stereo = stereo;
        derived.valid = true;
    }

    // A copy, so that the steps below stay out of the cache.
    BlockSettings s = derived.settings;
    // Linear ramp that covers the whole gap in one block: 0.2 to 0.5 over 100 samples is 0.003 a
    // sample. numSamples must not be 0.
    s.mixStep = (s.mixTarget - mixSmoothed) / (float) numSamples;
    s.feedbackStep = (s.feedbackTarget - feedbackSmoothed) / (float) numSamples;
    s.duckMin = 1.0f;
    return s;
}

BlockSettings EchoEngine::deriveSettings (const RawValues& raw, double bpm, bool stereo) const noexcept
{
    auto rawValue = [&raw] (ParameterIndex index)
    {
        return raw[(std::size_t) index];
    };
    BlockSettings s;
    s.bypassed = Readings::switchedOn (rawValue (ParameterIndex::bypass));
    s.style = Readings::roundEven (rawValue (ParameterIndex::style));
    s.route = stereo ? Readings::roundEven (rawValue (ParameterIndex::route)) : routeMono;
    // Bypass wins over freeze, so the freeze choices below need no bypass test of their own.
    s.freezeOn = Readings::switchedOn (rawValue (ParameterIndex::freeze)) && ! s.bypassed;
    s.inputGain = s.freezeOn ? 0.0f : 1.0f;
    s.feedbackTarget = s.bypassed ? 0.0f : (s.freezeOn ? 1.0f : rawValue (ParameterIndex::feedback) / 100.0f);
    s.mixTarget = rawValue (ParameterIndex::mix) / 100.0f;
    s.crossfeed = s.freezeOn ? 0.0f : rawValue (ParameterIndex::spread) / 100.0f * 0.25f;
    s.feedbackScale = s.style == styleSpace ? 0.78f : 1.0f;
    s.duckAmount = rawValue (ParameterIndex::duck) / 100.0f;
    // Time constants of 4 ms for attack and 250 ms for release, which are 192 and 12000 samples at
    // 48000.
    s.attackExponent = -1.0f / (0.004f * (float) sampleRate);
    s.releaseExponent = -1.0f / (0.25f * (float) sampleRate);
    s.attackCoefficient = 1.0f - std::exp (s.attackExponent);
    s.releaseCoefficient = 1.0f - std::exp (s.releaseExponent);

    // Delay targets, glide and modulation.
    s.delayMs = delayMsFor (rawValue (ParameterIndex::sync), rawValue (ParameterIndex::note),
                            rawValue (ParameterIndex::time), bpm);
    const double delaySamples = s.delayMs * 0.001 * sampleRate;
    // prepare gives both lines the same size, so the first one's mask serves both. The margin
    // leaves room for the neighbouring samples readHermite takes around a position.
    s.maxDelay = lines[0].mask - 8;
    s.targetDelay[0] = delaySamples < shortestDelay ? shortestDelay : std::min (delaySamples, s.maxDelay);
    // The right delay scales the left one after its limits, and the factor can push it out again,
    // so it is limited a second time.
    const double right =
        s.targetDelay[0] * Readings::spreadFactor (s.route == routeStereo, rawValue (ParameterIndex::spread));
    s.targetDelay[1] = right < shortestDelay ? shortestDelay : std::min (right, s.maxDelay);
    s.glideCoefficient = 1.0 - std::exp (-1.0 / (0.12 * sampleRate));
    const float modAmount = std::min (rawValue (ParameterIndex::mod) / 100.0f + baseMod (s.style), 1.0f);
    // Full modulation is 3.5 ms, or 168 samples at 48000.
    s.modDepth = (double) modAmount * 0.0035 * sampleRate;
    s.oscillatorIncrement[wow] = twoPi * wowHz / sampleRate;
    s.oscillatorIncrement[flutter] = twoPi * flutterHz / sampleRate;
    if (s.modDepth > 0.0)
        for (const int oscillator : { wow, flutter })
        {
            s.oscillatorStepSine[oscillator] = std::sin (s.oscillatorIncrement[oscillator]);
            s.oscillatorStepCosine[oscillator] = std::cos (s.oscillatorIncrement[oscillator]);
        }

    computeVoicing (s, s.style, rawValue (ParameterIndex::lowcut), rawValue (ParameterIndex::highcut),
                    rawValue (ParameterIndex::drive), sampleRate);
    return s;
}
