/*
 * Runs the echo over a host block in place. processBlock derives the block's settings, clears old
 * audio on a route change, and picks a renderSamples instantiation by route, style and modulation.
 * For each sample that loop reads the delay lines, mixes the wet signal with the input, voices the
 * result and writes it back, then ducks and blends the output. Lines, voicing state, phases and
 * smoothed values carry over from block to block, so the loop works on local copies of many of
 * them and stores those at the end. Mono goes through scalar code, while stereo and ping-pong
 * handle both channels in one register and follow the same arithmetic.
 */
#include "FastMath.h"
#include "ParameterIds.h"
#include "Processor.h"
#include "Readings.h"
#include "StereoVoice.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr double twoPi = 2.0 * FastMath::pi;

// Infinities come out as -4 or 4, but a NaN fails both comparisons and passes through; writeLine
// catches it afterwards.
float clampWritten (float x) noexcept { return x < -4.0f ? -4.0f : (x > 4.0f ? 4.0f : x); }

// Non-finite input must not reach the lines, the ducker or the meters, where it would stay for ever.
float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

// floor() without a library call; exact for every phase a grain can hold.
double floorOf (double v) noexcept
{
    // The cast rounds towards zero, so a negative value may need one step down: -2.3 becomes -2,
    // which is greater, and so -3.
    const auto truncated = (double) (long long) v;
    return truncated > v ? truncated - 1.0 : truncated;
}

// readHermite on both lines at once, lane 0 left and lane 1 right: the same operations, so the same values.
[[gnu::always_inline]] inline __m128 readHermitePair (const EchoProcessor::DelayLine (&lines)[2],
                                                      __m128d position) noexcept
{
    // The same floor as in floorPair. A position just before the start of a line is fine: -0.25
    // gives index -1 and fraction 0.75, and the mask turns -1 into the last slot. Positions must
    // fit a 32-bit int.
    const auto truncated = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (position));
    const auto floorPos = _mm_sub_pd (truncated, _mm_and_pd (_mm_cmpgt_pd (truncated, position), _mm_set1_pd (1.0)));
    const auto index = _mm_cvttpd_epi32 (floorPos);
    const auto f = _mm_cvtpd_ps (_mm_sub_pd (position, floorPos));
    const int i0 = _mm_cvtsi128_si32 (index);
    const int i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1));
    const float* b0 = lines[0].buffer.data();
    const float* b1 = lines[1].buffer.data();
    const int m0 = lines[0].mask, m1 = lines[1].mask;

    // The four points lie side by side unless they wrap round the end of a line: then one load and a
    // transpose fetch them for both channels.
    __m128 ym1, y0, y1, y2;
    // The load covers first to first + 3, so first may be at most mask - 3. With a mask of 1023,
    // 1020 still takes the fast path and 1021 goes to the masked reads below.
    const int first0 = (i0 - 1) & m0, first1 = (i1 - 1) & m1;
    if (first0 <= m0 - 3 && first1 <= m1 - 3)
    {
        const auto taps0 = _mm_loadu_ps (b0 + first0), taps1 = _mm_loadu_ps (b1 + first1);
        // Interleaving leaves left and right of one point side by side: low holds ym1 then y0,
        // high holds y1 then y2. movehl brings the upper pair down; the upper two lanes are
        // leftovers that no caller uses.
        const auto low = _mm_unpacklo_ps (taps0, taps1), high = _mm_unpackhi_ps (taps0, taps1);
        ym1 = low;
        y0 = _mm_movehl_ps (low, low);
        y1 = high;
        y2 = _mm_movehl_ps (high, high);
    }
    else
    {
        auto tap = [&] (int offset)
        {
            return _mm_set_ps (0.0f, 0.0f, b1[(i1 + offset) & m1], b0[(i0 + offset) & m0]);
        };
        ym1 = tap (-1);
        y0 = tap (0);
        y1 = tap (1);
        y2 = tap (2);
    }
    auto times = [] (float k, __m128 v)
    {
        return _mm_mul_ps (_mm_set1_ps (k), v);
    };

    // Cubic coefficients, evaluated below by Horner's rule. The curve passes through the samples:
    // f = 0 gives y0, and at f = 1 the terms add up to y1. Keep the order of operations as in
    // readHermite, or the two will round differently.
    const auto c1 = times (0.5f, _mm_sub_ps (y1, ym1));
    const auto c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym1, times (2.5f, y0)), times (2.0f, y1)), times (0.5f, y2));
    const auto c3 = _mm_add_ps (times (0.5f, _mm_sub_ps (y2, ym1)), times (1.5f, _mm_sub_ps (y0, y1)));
    auto r = _mm_add_ps (_mm_mul_ps (c3, f), c2);
    r = _mm_add_ps (_mm_mul_ps (r, f), c1);
    return _mm_add_ps (_mm_mul_ps (r, f), y0);
}

__m128d floorPair (__m128d v) noexcept
{
    const auto truncated = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (v));
    return _mm_sub_pd (truncated, _mm_and_pd (_mm_cmpgt_pd (truncated, v), _mm_set1_pd (1.0)));
}

// readDelay of both channels at once, for the routes that read both lines, with the lines' write
// position `ahead` samples on (writes still to come, which no read reaches).
template <int style>
[[gnu::always_inline]] inline __m128 readDelayPair (const EchoProcessor::DelayLine (&lines)[2],
                                                    const double (&reversePhase)[2], double left, double right,
                                                    int ahead, const BlockSettings& s) noexcept
{
    const auto maxDelay = _mm_set1_pd (s.maxDelay);
    // _mm_set_pd takes the high lane first, hence right before left. The delays are held between 8
    // samples and maxDelay, as in readDelayAs.
    auto d = _mm_min_pd (maxDelay, _mm_set_pd (right, left));
    d = _mm_max_pd (_mm_set1_pd (8.0), d);
    // Counts the pending samples as if they were already written, so the delay is measured from
    // the same point as it would be without the waiting.
    const auto w = _mm_set_pd ((double) ((lines[1].writePos + ahead) & lines[1].mask),
                               (double) ((lines[0].writePos + ahead) & lines[0].mask));

    if constexpr (style == styleSpace)
    {
        // Three taps at one, two and three times the delay, each quieter than the one before. The
        // later ones stop at maxDelay, so with long delays they can fall on the same spot.
        const auto first = readHermitePair (lines, _mm_sub_pd (w, d));
        const auto second =
            readHermitePair (lines, _mm_sub_pd (w, _mm_min_pd (maxDelay, _mm_mul_pd (_mm_set1_pd (2.0), d))));
        const auto third =
            readHermitePair (lines, _mm_sub_pd (w, _mm_min_pd (maxDelay, _mm_mul_pd (_mm_set1_pd (3.0), d))));
        return _mm_add_ps (
            _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.55f), first), _mm_mul_ps (_mm_set1_ps (0.4f), second)),
            _mm_mul_ps (_mm_set1_ps (0.3f), third));
    }
    else if constexpr (style == styleReverse)
    {
        const auto phi = _mm_loadu_pd (reversePhase);
        // Two heads half a cycle apart. Their gains are sin² of pi * phase, which add up to 1, and
        // each head is silent at the moment its phase wraps and its position jumps.
        const auto phiB = _mm_add_pd (phi, _mm_set1_pd (0.5));
        auto head = [&] (__m128d phase)
        {
            // The phase grows by about 1 / d a sample, so the offset grows by 2 while the write
            // position moves on by 1: the head travels backwards at normal speed. With d = 480 the
            // offset runs from 32 to 992.
            auto offset = _mm_add_pd (_mm_set1_pd (32.0), _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (2.0), phase), d));
            // Selects by mask instead of taking a minimum, to match the scalar test: whatever does
            // not compare below maxDelay becomes maxDelay.
            const auto inside = _mm_cmplt_pd (offset, maxDelay);
            offset = _mm_or_pd (_mm_and_pd (inside, offset), _mm_andnot_pd (inside, maxDelay));
            const auto gain = _mm_cvtpd_ps (FastMath::sineNear (_mm_mul_pd (_mm_set1_pd (FastMath::pi), phase)));
            return _mm_mul_ps (_mm_mul_ps (gain, gain), readHermitePair (lines, _mm_sub_pd (w, offset)));
        };
        return _mm_add_ps (head (_mm_sub_pd (phi, floorPair (phi))), head (_mm_sub_pd (phiB, floorPair (phiB))));
    }
    else
    {
        return readHermitePair (lines, _mm_sub_pd (w, d));
    }
}

// Without modulation the oscillators' phases advance, but no sine is taken.
struct Unmodulated
{
    // Takes the same arguments as FastMath::OscillatorPair, so renderSamples can construct either
    // one with the same line.
    Unmodulated (const double (&)[2], const double (&)[2]) {}
};

// Mono voices its one line sample by sample through processTone.
struct NoVoice
{
    // Takes the tones as StereoVoice does and ignores them, so one declaration serves each route.
    explicit NoVoice (EchoProcessor::Tone (&)[2]) {}
};

// One channel's sample of a pair, straight from the register.
float leftOf (__m128 v) noexcept { return _mm_cvtss_f32 (v); }
float rightOf (__m128 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

// Calls f with the style as a compile-time constant, so the sample loop carries no per-style branches.
// Styles that differ only in their tables share one instantiation.
template <typename Function>
auto withStyle (int style, Function&& f)
{
    // The constant travels as the argument's type, which is why callers read it back with decltype
    // (style)::value. A style without a case of its own, even one out of range, runs the Digital
    // code.
    switch (style)
    {
        case styleLoFi: return f (std::integral_constant<int, styleLoFi>());
        case styleDub: return f (std::integral_constant<int, styleDub>());
        case styleDiffuse: return f (std::integral_constant<int, styleDiffuse>());
        case styleReverse: return f (std::integral_constant<int, styleReverse>());
        case styleSpace: return f (std::integral_constant<int, styleSpace>());
        default: return f (std::integral_constant<int, styleDigital>());
    }
}
} // namespace

//==============================================================================
template <int style>
float EchoProcessor::readDelayAs (int channel, double d, const BlockSettings& s) const noexcept
{
    // The scalar counterpart of readDelayPair, for one channel and with no writes waiting. A
    // change to the taps, gains or limits here has to be made there too.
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
        const double phi = reversePhase[channel];
        const double phaseA = phi - floorOf (phi);
        // The second head is half a cycle on, wrapped into 0..1: phi = 0.7 gives 1.2 and so 0.2.
        const double phaseB = (phi + 0.5) - floorOf (phi + 0.5);

        double sines[2];
        // _mm_set_pd puts its last argument in the low lane, so sines[0] belongs to phaseA and
        // sines[1] to phaseB.
        _mm_storeu_pd (sines, FastMath::sineNear (_mm_set_pd (FastMath::pi * phaseB, FastMath::pi * phaseA)));

        auto head = [&] (double phase, double sine)
        {
            double offset = 32.0 + 2.0 * phase * d;
            if (! (offset < s.maxDelay))
                offset = s.maxDelay;
            const auto gain = (float) sine;
            return gain * gain * readHermite (line, w - offset);
        };
        return head (phaseA, sines[0]) + head (phaseB, sines[1]);
    }
    else
    {
        return readHermite (line, w - d);
    }
}

float EchoProcessor::readDelay (int channel, double d, const BlockSettings& s) const noexcept
{
    return withStyle (s.style, [&] (auto style) { return readDelayAs<decltype (style)::value> (channel, d, s); });
}

// The tone of the feedback path, applied again on each trip round the line: low cut first, then
// either Dub's resonant filter or the two-stage high cut, with LoFi's degrading before the high
// cut and Diffuse's allpasses after it. The drive comes later, in processToneAs. The state lives
// in t, so samples must arrive in order.
template <int style>
float EchoProcessor::voice (Tone& t, float x, const BlockSettings& s) noexcept
{
    // A one-pole low-pass follows the slow part of the signal; subtracting it leaves the highs.
    t.lowCutState += (x - t.lowCutState) * s.lowCutCoefficient;
    x = x - t.lowCutState;

    if constexpr (style == styleDub)
    {
        // The order matters: the band stage uses the low stage just updated. Swapping the two
        // lines changes the filter's response and its stability.
        t.svfLow += s.svfFrequency * t.svfBand;
        t.svfBand += s.svfFrequency * (x - t.svfLow - 0.55f * t.svfBand);
        x = t.svfLow + 0.35f * t.svfBand;
    }
    else
    {
        if constexpr (style == styleLoFi)
        {
            // Turns down strong highs before the low-pass. d is what lies above the first stage
            // and the envelope its average size. With |x| = 0.4 and an envelope of 0.1, k = 0.2 /
            // 0.2 - 0.5 = 0.5, so half of d goes. Below about a twelfth of |x| nothing is removed,
            // and never more than 0.8. The tiny constant keeps the divisor above zero in silence.
            const float d = x - t.lofiStage[0];
            t.lofiEnvelope += (std::abs (d) - t.lofiEnvelope) * 0.002f;
            float k = 2.0f * t.lofiEnvelope / (t.lofiEnvelope + 0.25f * (std::abs (x) + 0.000001f)) - 0.5f;
            k = k < 0.0f ? 0.0f : std::min (k, 0.8f);
            x = x - k * d;

            // Four one-pole low-passes in a row, each fed by the already updated stage before it,
            // take out highs that the sample-and-hold would fold back down.
            t.lofiStage[0] += (x - t.lofiStage[0]) * s.lofiCoefficient;
            for (int j = 1; j < 4; ++j)
                t.lofiStage[j] += (t.lofiStage[j - 1] - t.lofiStage[j]) * s.lofiCoefficient;

            // Keeps one value until the phase reaches 1. With an increment of 0.1875 that happens
            // after 6 samples at 1.125, and the 0.125 left over is carried on, so the average rate
            // stays exact. The held value is rounded to steps of 1/1024: 0.3 becomes 307/1024.
            t.holdPhase += s.holdIncrement;
            if (t.holdPhase >= 1.0f)
            {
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
            // Four allpasses in series smear the echo in time while keeping the level of each
            // frequency. An impulse of 1 into an empty buffer comes out as -0.62 and stores 0.6156
            // for later. The lengths need not be powers of two, so the position wraps by
            // comparison rather than by a mask.
            for (int k = 0; k < 4; ++k)
            {
                auto& b = t.allpass[k];
                const int p = t.allpassPos[k];
                const float v = b[(size_t) p] - 0.62f * x;
                b[(size_t) p] = x + 0.62f * v;
                t.allpassPos[k] = p + 1 < (int) b.size() ? p + 1 : 0;
                x = v;
            }
        }
    }

    return x;
}

template <int style>
float EchoProcessor::processToneAs (Tone& t, float x, const BlockSettings& s) noexcept
{
    // Frozen audio skips voicing and drive; otherwise each trip round the line would filter and
    // squash it further. The filter state stays as it was.
    if (s.freezeOn)
        return clampWritten (x);

    x = voice<style> (t, x, s);
    // Dividing by the gain leaves quiet samples nearly unchanged and bends loud ones: with a gain
    // of 4 the output stays within 0.25.
    if (s.driveOn)
        x = FastMath::tanhOf (x * s.driveGain) / s.driveGain;
    return clampWritten (x);
}

float EchoProcessor::processTone (Tone& t, float x, const BlockSettings& s) noexcept
{
    return withStyle (s.style, [&] (auto style) { return processToneAs<decltype (style)::value> (t, x, s); });
}

//==============================================================================
void EchoProcessor::readHostTempo()
{
    // If the host offers no play head, position or tempo, or a tempo of 1 or less, hostBpm keeps
    // its last value.
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto bpm = position->getBpm())
                if (*bpm > 1.0)
                    hostBpm.store (*bpm);
}

void EchoProcessor::applyRouteChange (int route) noexcept
{
    if (route == lastRoute)
        return;

    // A negative lastRoute means nothing has been rendered yet, so there is no old echo to wipe.
    // After that, audio stored under one route must not play under another.
    if (lastRoute >= 0)
        for (auto& line : lines)
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);

    for (auto& tone : tones)
        tone.clear();

    lastRoute = route;
}

void EchoProcessor::writeLine (int channel, float written) noexcept
{
    // Only an overflow of huge input can get here; the voicing state it left behind would silence
    // the channel for ever, so start that channel's voicing afresh.
    if (! std::isfinite (written))
    {
        tones[channel].clear();
        written = 0.0f;
    }
    lines[channel].write (written);
}
void EchoProcessor::storeHistorySlot (float peak, bool bypassed) noexcept
{
    // historyWrite names the next slot to fill. The mask wraps it from the last slot to 0, which
    // needs historySize to be a power of two.
    const int slot = historyWrite.load (std::memory_order_relaxed);
    inputHistory[(size_t) slot].store (bypassed ? 0.0f : peak, std::memory_order_relaxed);
    historyWrite.store ((slot + 1) & (historySize - 1), std::memory_order_relaxed);
}

void EchoProcessor::publishReadouts (const BlockSettings& s) noexcept
{
    if (s.bypassed)
    {
        echoLevelDb.store (-100.0f);
        duckGainDb.store (0.0f);
        return;
    }

    echoLevelDb.store (Readings::decibels (echoPeak, -100.0f));
    // duckMin gets here through the settings record, where renderSamples leaves the block's lowest
    // gain.
    duckGainDb.store (s.duckAmount < 0.001f ? 0.0f : Readings::decibels (s.duckMin, -60.0f));
}

template <int route>
void EchoProcessor::renderSamplesForStyle (float* left, float* right, int numSamples, BlockSettings& s) noexcept
{
    withStyle (s.style,
               [&] (auto style)
               {
                   constexpr int st = decltype (style)::value;
                   // The choice is made once per block. A depth of zero would make the modulation
                   // zero anyway, so that build leaves the sines out.
                   if (s.modDepth > 0.0)
                       renderSamples<route, st, true> (left, right, numSamples, s);
                   else
                       renderSamples<route, st, false> (left, right, numSamples, s);
               });
}

// Works in runs of up to 32 samples: a first loop finds the read positions, a second handles the
// audio. Any state copied into locals at the top must be stored again at the bottom, or it is lost
// between blocks.
template <int route, int style, bool modulated>
void EchoProcessor::renderSamples (float* left, float* right, int numSamples, BlockSettings& settings) noexcept
{
    // What the loop reads and updates lives in locals for the block: a store into the audio or into a line
    // could otherwise alias any float member, and every one of them would be reloaded for every sample.
    const BlockSettings s = settings;
    float mix = mixSmoothed, feedback = feedbackSmoothed, envelope = duckEnvelope, peak = echoPeak;
    float duckMin = s.duckMin, windowMax = windowPeak;
    int windowSamples = windowCount;
    double delay[2] = { currentDelay[0], currentDelay[1] };
    double phase[2] = { lfoPhase[0], lfoPhase[1] };

    // The routes that voice both lines do it two channels at a time, the voicing state in registers. Their
    // writes wait for up to six samples, so that the drive of those samples runs together: no read reaches
    // closer than six samples to the write position (delays are 8 samples or more).
    std::conditional_t<route == routeMono, NoVoice, StereoVoice> stereoVoice (tones);
    // At the shortest delay of 8, the furthest of the four points lies 6 samples behind the write
    // position. At most 5 writes are waiting when a read happens, so that point is already in the
    // line; a larger number here would let reads reach unwritten slots.
    constexpr int writesPending = 6;
    __m128 pending[writesPending];
    int pendingCount = 0;
    auto writePending = [&]
    {
        for (int k = 0; k < pendingCount; ++k)
        {
            const auto written = StereoVoice::finish (pending[k], s);
            lines[0].write (leftOf (written));
            lines[1].write (rightOf (written));
        }
        pendingCount = 0;
    };

    // Where the heads read depends on no audio: found ahead for a run of samples in a loop of its own,
    // the oscillators and the glide stay off the chain of each sample's arithmetic.
    constexpr int run = 32;
    // glided keeps the delay without modulation, which the Reverse phase needs in the second loop.
    double readAt[run][2], glided[run][2];
    std::conditional_t<modulated, FastMath::OscillatorPair, Unmodulated> oscillators (phase, s.oscillatorIncrement);

    for (int start = 0; start < numSamples; start += run)
    {
        const int count = std::min (run, numSamples - start);
        for (int j = 0; j < count; ++j)
        {
            for (int k = 0; k < 2; ++k)
            {
                // The phases advance in both builds and are saved in lfoPhase, so the modulation
                // picks up at the right point if its depth rises from zero later.
                phase[k] += s.oscillatorIncrement[k];
                if (phase[k] > twoPi)
                    phase[k] -= twoPi;
            }
            double m = 0.0, mR = 0.0;
            if constexpr (modulated)
            {
                double sines[2];
                _mm_storeu_pd (sines, oscillators.next());
                // The shares add up to 1, so m stays between 0 and twice modDepth and never
                // shortens the delay. mR is its mirror image: with a depth of 100 and sines of 0.5
                // and -1, m is 120 and mR is 80.
                m = s.modDepth * (1.0 + 0.8 * sines[0] + 0.2 * sines[1]);
                mR = 2.0 * s.modDepth - m;
            }

            for (int c = 0; c < 2; ++c)
            {
                // Covers a fixed fraction of the remaining distance each sample, so a new delay
                // time is approached smoothly instead of by a jump that would click.
                delay[c] += (s.targetDelay[c] - delay[c]) * s.glideCoefficient;
                glided[j][c] = delay[c];
            }

            // Stereo reads the right line at its own delay and the mirrored modulation; the other routes
            // read at the left's.
            readAt[j][0] = delay[0] + m;
            readAt[j][1] = route == routeStereo ? delay[1] + mR : delay[0] + m;
        }

        for (int j = 0; j < count; ++j)
        {
            const int i = start + j;
            // Has to come before the read: it empties a full array, which leaves room for this
            // sample and keeps the waiting writes within what the read allows.
            if (pendingCount == writesPending)
                writePending();
            mix += s.mixStep;
            feedback += s.feedbackStep;

            const float xL = finiteOrZero (left[i]);
            // Without a right channel both inputs are the same, so the halved sum further down is
            // just the left input.
            const float xR = right != nullptr ? finiteOrZero (right[i]) : xL;

            float wetL, wetR;
            const float g = feedback * s.feedbackScale;

            if constexpr (route == routeMono)
            {
                wetL = readDelayAs<style> (0, readAt[j][0], s);
                writeLine (0, processToneAs<style> (tones[0], 0.5f * s.inputGain * (xL + xR) + g * wetL, s));
                // Mono does not use the second line, but writing zeros keeps it moving in step
                // with the first.
                lines[1].write (0.0f);
                wetR = wetL;
            }
            else
            {
                const auto wet =
                    readDelayPair<style> (lines, reversePhase, readAt[j][0], readAt[j][1], pendingCount, s);
                wetL = leftOf (wet);
                wetR = rightOf (wet);

                float intoLeft, intoRight;
                if constexpr (route == routeStereo)
                {
                    const float c = s.crossfeed;
                    intoLeft = ((1.0f - c) * wetL + c * wetR) * g + s.inputGain * xL;
                    intoRight = (c * wetL + (1.0f - c) * wetR) * g + s.inputGain * xR;
                }
                else
                {
                    // Ping-pong sends the summed input into the left line alone, and each line
                    // feeds the other, so the repeats alternate between left and right.
                    intoLeft = 0.5f * s.inputGain * (xL + xR) + g * wetR;
                    intoRight = g * wetL;
                }

                auto shaped = stereoVoice.template shape<style> (_mm_set_ps (0.0f, 0.0f, intoRight, intoLeft), s);
                // A value compares as unordered with itself just when it is NaN. The mask of 3
                // looks at the two channel lanes and ignores the unused ones.
                if ((_mm_movemask_ps (_mm_cmpunord_ps (shaped, shaped)) & 3) != 0)
                {
                    // As writeLine: a channel whose voicing overflowed starts afresh and writes silence.
                    float values[4];
                    _mm_storeu_ps (values, shaped);
                    for (int channel = 0; channel < 2; ++channel)
                        if (std::isnan (values[channel]))
                        {
                            stereoVoice.clear (channel);
                            values[channel] = 0.0f;
                        }
                    shaped = _mm_loadu_ps (values);
                }
                pending[pendingCount++] = shaped;
            }

            if constexpr (style == styleReverse)
            {
                for (int c = 0; c < 2; ++c)
                {
                    // One cycle lasts one delay time: 480 samples give a step of 1/480. The floor
                    // of 64 bounds the step, so one subtraction is enough to wrap. It runs after
                    // the read, which used the phase of this sample.
                    reversePhase[c] += 1.0 / std::max (glided[j][c], 64.0);
                    if (reversePhase[c] >= 1.0)
                        reversePhase[c] -= 1.0;
                }
            }

            const float level = std::max (std::abs (xL), std::abs (xR));
            // The envelope follows the dry input, rising with the attack coefficient and falling
            // with the release one.
            envelope += (level > envelope ? s.attackCoefficient : s.releaseCoefficient) * (level - envelope);
            // Ducking is complete once the envelope reaches 0.2. With an amount of 0.6 and an
            // envelope of 0.1 the gain is 1 - 0.6 * 0.5 = 0.7.
            const float duckGain = 1.0f - s.duckAmount * std::min (5.0f * envelope, 1.0f);
            duckMin = std::min (duckMin, duckGain);

            float eL = wetL * s.echoGain * duckGain;
            float eR = wetR * s.echoGain * duckGain;

            windowMax = std::max (windowMax, level);
            // A window may span several blocks, since its peak and count are saved at the end of
            // each.
            if (++windowSamples >= windowLength)
            {
                storeHistorySlot (windowMax, s.bypassed);
                windowMax = 0.0f;
                windowSamples = 0;
            }

            // Leaves the host's samples untouched. It comes this late so that the lines, the
            // envelope and the history keep running during bypass.
            if (s.bypassed)
                continue;

            // Both gains are 1 at a mix of 0.5, and each side of that fades just one of them: 0.25
            // gives full dry and half wet.
            const float dryGain = std::min (2.0f * (1.0f - mix), 1.0f);
            const float wetGain = std::min (2.0f * mix, 1.0f);
            eL *= wetGain;
            eR *= wetGain;
            // The meter jumps up to a new peak and falls back by a factor of 0.9999 a sample.
            peak = std::max (std::abs (eR), std::max (std::abs (eL), 0.9999f * peak));
            left[i] = left[i] * dryGain + eL;
            if (right != nullptr)
                right[i] = right[i] * dryGain + eR;
        }
    }

    // Writes out what is still waiting, as the next block starts its count at 0 and expects the
    // lines to be complete.
    if constexpr (route != routeMono)
        writePending();

    mixSmoothed = mix;
    feedbackSmoothed = feedback;
    duckEnvelope = envelope;
    echoPeak = peak;
    // s is a constant copy, so the result goes back through the caller's record for
    // publishReadouts.
    settings.duckMin = duckMin;
    windowPeak = windowMax;
    windowCount = windowSamples;
    std::copy (std::begin (delay), std::end (delay), std::begin (currentDelay));
    std::copy (std::begin (phase), std::end (phase), std::begin (lfoPhase));
}

void EchoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    for (int ch = 2; ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    // Empty lines mean that nothing has been allocated yet; a read would then go through a null
    // buffer. The extra channels above are silenced even so.
    if (numChannels == 0 || numSamples == 0 || lines[0].buffer.empty())
        return;

    readHostTempo();

    auto s = makeBlockSettings (numChannels, numSamples);
    applyRouteChange (s.route);
    // With no current delay yet, start right at the target; gliding up from zero would sweep the
    // pitch of the first echoes.
    if (! (currentDelay[0] > 0.0))
    {
        currentDelay[0] = s.targetDelay[0];
        currentDelay[1] = s.targetDelay[1];
    }

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    switch (s.route)
    {
        case routeStereo: renderSamplesForStyle<routeStereo> (left, right, numSamples, s); break;
        case routeMono: renderSamplesForStyle<routeMono> (left, right, numSamples, s); break;
        default: renderSamplesForStyle<routePingPong> (left, right, numSamples, s); break;
    }

    // Sets the exact targets, so rounding in the many small steps cannot build up over blocks.
    mixSmoothed = s.mixTarget;
    feedbackSmoothed = s.feedbackTarget;
    publishReadouts (s);
}
