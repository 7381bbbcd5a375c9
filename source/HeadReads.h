#pragma once

#include "FastMath.h"
#include "ParameterIds.h"
#include "Processor.h"

#include <emmintrin.h>
#include <xmmintrin.h>

// The read heads of both delay lines, two or four reads in one SSE register. Each lane does the float and
// double operations that readHermite and readDelay do for one channel, in the same order, so every read
// gives the one-channel value to the bit. Where the heads read depends on no audio, so it is planned for
// a run of samples ahead (Heads), and the reads themselves then only fetch and interpolate.
namespace HeadReads
{
// Where one sample's heads read, as positions in the lines; in each pair lane 0 is the left line, lane 1
// the right. Every style reads at `first`; Space adds its taps at two and three times the delay in
// `second` and `third`, Reverse its second grain in `second`, with the grains' window gains in `gains`
// (lanes 0 and 1 the first grain, 2 and 3 the second).
struct Heads
{
    __m128d first, second, third;
    __m128 gains;
};

[[gnu::always_inline]] inline __m128d floorPair (__m128d v) noexcept
{
    const auto truncated = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (v));
    return _mm_sub_pd (truncated, _mm_and_pd (_mm_cmpgt_pd (truncated, v), FastMath::splat (1.0)));
}

[[gnu::always_inline]] inline __m128d select (__m128d mask, __m128d ifTrue, __m128d ifFalse) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, ifFalse));
}

// The lines' write positions, as readDelay takes them.
[[gnu::always_inline]] inline __m128d writePositions (const EchoProcessor::DelayLine (&lines)[2]) noexcept
{
    return _mm_set_pd ((double) lines[1].writePos, (double) lines[0].writePos);
}

// The write positions w one sample on, wrapped at the lines' ends.
[[gnu::always_inline]] inline __m128d nextWritePositions (const EchoProcessor::DelayLine (&lines)[2],
                                                          __m128d w) noexcept
{
    const auto last = _mm_set_pd ((double) lines[1].mask, (double) lines[0].mask);
    w = _mm_add_pd (w, FastMath::splat (1.0));
    return _mm_sub_pd (w, _mm_and_pd (_mm_cmpgt_pd (w, last), _mm_add_pd (last, FastMath::splat (1.0))));
}

// The heads of one sample, for the delays (left, right) and write positions w.
template <int style>
[[gnu::always_inline]] inline Heads plan (__m128d w, __m128d delays, const BlockSettings& s) noexcept
{
    static_assert (style != styleReverse, "Reverse's heads move with their grains: see ReverseGrains");
    const auto maxDelay = _mm_set1_pd (s.maxDelay);
    const auto d = _mm_max_pd (FastMath::splat (8.0), _mm_min_pd (maxDelay, delays));

    Heads heads;
    heads.first = _mm_sub_pd (w, d);
    if constexpr (style == styleSpace)
    {
        heads.second = _mm_sub_pd (w, _mm_min_pd (maxDelay, _mm_mul_pd (FastMath::splat (2.0), d)));
        heads.third = _mm_sub_pd (w, _mm_min_pd (maxDelay, _mm_mul_pd (FastMath::splat (3.0), d)));
    }
    return heads;
}

// Reverse's two grains on each line: their phases advance with the glided delay, and each sample's
// heads and window gains follow from the phases before that advance.
class ReverseGrains
{
public:
    // `glided` is the delay the glide starts the block from. Once the glide has settled (its step no longer
    // moves the delay) the phases advance by the same amount every sample, and the windows come from a
    // rotating phasor anchored at the block's start instead of a sine evaluation per sample.
    ReverseGrains (double (&phases)[2], const double (&glided)[2], const BlockSettings& s) noexcept
        : stored (phases),
          phase (_mm_loadu_pd (phases)),
          steady (settled (glided, s))
    {
        if (! steady)
            return;

        increment = _mm_div_pd (FastMath::splat (1.0), _mm_max_pd (_mm_loadu_pd (glided), FastMath::splat (64.0)));
        const auto firstPhase = _mm_sub_pd (phase, floorPair (phase));
        __m128d cosineSize;
        FastMath::sineAndCosineSize (_mm_mul_pd (FastMath::splat (FastMath::pi), firstPhase), sine, cosineSize);
        // Past half a turn the cosine is negative; the phasor needs its sign to turn the right way.
        const auto pastHalf = _mm_and_pd (_mm_cmpgt_pd (firstPhase, FastMath::splat (0.5)), FastMath::splat (-0.0));
        cosine = _mm_xor_pd (cosineSize, pastHalf);
        FastMath::sineAndCosineSize (_mm_mul_pd (FastMath::splat (FastMath::pi), increment), stepSine, stepCosine);
    }
    ~ReverseGrains() { _mm_storeu_pd (stored, phase); }

    [[gnu::always_inline]] Heads plan (__m128d w, __m128d delays, __m128d glided, const BlockSettings& s) noexcept
    {
        const auto maxDelay = _mm_set1_pd (s.maxDelay);
        const auto d = _mm_max_pd (FastMath::splat (8.0), _mm_min_pd (maxDelay, delays));
        const auto firstPhase = _mm_sub_pd (phase, floorPair (phase));
        const auto shifted = _mm_add_pd (phase, FastMath::splat (0.5));
        const auto secondPhase = _mm_sub_pd (shifted, floorPair (shifted));

        // The second grain's phase is the first's plus or minus a half, so its window sin^2 (pi phase)
        // is the first's cos^2: one evaluation gives both. The phasor's signs go with the squares.
        __m128d firstSine, secondSine;
        if (steady)
        {
            firstSine = sine;
            secondSine = cosine;
            turn();
        }
        else
        {
            FastMath::sineAndCosineSize (_mm_mul_pd (FastMath::splat (FastMath::pi), firstPhase), firstSine,
                                         secondSine);
        }
        const auto sines = _mm_movelh_ps (_mm_cvtpd_ps (firstSine), _mm_cvtpd_ps (secondSine));

        Heads heads;
        heads.first = _mm_sub_pd (w, offset (d, firstPhase, maxDelay));
        heads.second = _mm_sub_pd (w, offset (d, secondPhase, maxDelay));
        heads.gains = _mm_mul_ps (sines, sines);

        const auto step =
            steady ? increment : _mm_div_pd (FastMath::splat (1.0), _mm_max_pd (glided, FastMath::splat (64.0)));
        phase = _mm_add_pd (phase, step);
        phase = _mm_sub_pd (phase, _mm_and_pd (_mm_cmpge_pd (phase, FastMath::splat (1.0)), FastMath::splat (1.0)));
        return heads;
    }

private:
    double (&stored)[2];
    __m128d phase;
    const bool steady;
    __m128d increment {}, sine {}, cosine {}, stepSine {}, stepCosine {};

    static bool settled (const double (&glided)[2], const BlockSettings& s) noexcept
    {
        for (int c = 0; c < 2; ++c)
            if (glided[c] + (s.targetDelay[c] - glided[c]) * s.glideCoefficient != glided[c])
                return false;
        return true;
    }

    // The windows' phasor, turned by one sample's advance of the phases.
    [[gnu::always_inline]] void turn() noexcept
    {
        const auto turned = _mm_add_pd (_mm_mul_pd (sine, stepCosine), _mm_mul_pd (cosine, stepSine));
        cosine = _mm_sub_pd (_mm_mul_pd (cosine, stepCosine), _mm_mul_pd (sine, stepSine));
        sine = turned;
    }

    // How far behind the write position a grain's head reads: 32 samples plus twice its phase's share of the delay.
    [[gnu::always_inline]] static __m128d offset (__m128d d, __m128d grainPhase, __m128d maxDelay) noexcept
    {
        const auto behind =
            _mm_add_pd (FastMath::splat (32.0), _mm_mul_pd (_mm_mul_pd (FastMath::splat (2.0), grainPhase), d));
        return select (_mm_cmplt_pd (behind, maxDelay), behind, maxDelay);
    }
};

// readHermite's cubic on every lane.
[[gnu::always_inline]] inline __m128 hermite (__m128 ym1, __m128 y0, __m128 y1, __m128 y2, __m128 f) noexcept
{
    auto times = [] (float k, __m128 v)
    {
        return _mm_mul_ps (FastMath::splat (k), v);
    };
    const auto c1 = times (0.5f, _mm_sub_ps (y1, ym1));
    const auto c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym1, times (2.5f, y0)), times (2.0f, y1)), times (0.5f, y2));
    const auto c3 = _mm_add_ps (times (0.5f, _mm_sub_ps (y2, ym1)), times (1.5f, _mm_sub_ps (y0, y1)));
    auto r = _mm_add_ps (_mm_mul_ps (c3, f), c2);
    r = _mm_add_ps (_mm_mul_ps (r, f), c1);
    return _mm_add_ps (_mm_mul_ps (r, f), y0);
}

// A line's integer read index and fraction for each position of a pair.
struct Split
{
    int index[2];
    __m128 fraction;
};

[[gnu::always_inline]] inline Split split (__m128d position) noexcept
{
    const auto floorPos = floorPair (position);
    const auto index = _mm_cvttpd_epi32 (floorPos);
    return { { _mm_cvtsi128_si32 (index), _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1)) },
             _mm_cvtpd_ps (_mm_sub_pd (position, floorPos)) };
}

// The four points around index i of a line, the first in lane 0 of the result's ym1, ... y2 order.
[[gnu::always_inline]] inline __m128 pointsAround (const EchoProcessor::DelayLine& line, int i) noexcept
{
    const int first = (i - 1) & line.mask;
    const float* b = line.buffer.data();
    if (first <= line.mask - 3) [[likely]]
        return _mm_loadu_ps (b + first);
    const int m = line.mask;
    return _mm_set_ps (b[(i + 2) & m], b[(i + 1) & m], b[i & m], b[first]);
}

// readHermite of the left line at lane 0 of `position` and of the right line at lane 1.
[[gnu::always_inline]] inline __m128 readPair (const EchoProcessor::DelayLine (&lines)[2], __m128d position) noexcept
{
    const auto at = split (position);
    const auto left = pointsAround (lines[0], at.index[0]);
    const auto right = pointsAround (lines[1], at.index[1]);
    const auto low = _mm_unpacklo_ps (left, right), high = _mm_unpackhi_ps (left, right);
    return hermite (low, _mm_movehl_ps (low, low), high, _mm_movehl_ps (high, high), at.fraction);
}

// readPair at two pairs of positions in one go: lanes 0 and 1 read at `near`, lanes 2 and 3 at `far`.
[[gnu::always_inline]] inline __m128 readQuad (const EchoProcessor::DelayLine (&lines)[2], __m128d near,
                                               __m128d far) noexcept
{
    const auto a = split (near), b = split (far);
    auto ym1 = pointsAround (lines[0], a.index[0]);
    auto y0 = pointsAround (lines[1], a.index[1]);
    auto y1 = pointsAround (lines[0], b.index[0]);
    auto y2 = pointsAround (lines[1], b.index[1]);
    _MM_TRANSPOSE4_PS (ym1, y0, y1, y2);
    return hermite (ym1, y0, y1, y2, _mm_movelh_ps (a.fraction, b.fraction));
}

// Lanes 0 and 1 plus lanes 2 and 3.
[[gnu::always_inline]] inline __m128 sumHalves (__m128 v) noexcept { return _mm_add_ps (v, _mm_movehl_ps (v, v)); }

// readDelay of both lines (left in lane 0, right in lane 1) at planned heads.
template <int style>
[[gnu::always_inline]] inline __m128 read (const EchoProcessor::DelayLine (&lines)[2], const Heads& heads) noexcept
{
    if constexpr (style == styleSpace)
    {
        const auto firstTwo =
            _mm_mul_ps (_mm_set_ps (0.4f, 0.4f, 0.55f, 0.55f), readQuad (lines, heads.first, heads.second));
        return _mm_add_ps (sumHalves (firstTwo), _mm_mul_ps (FastMath::splat (0.3f), readPair (lines, heads.third)));
    }
    else if constexpr (style == styleReverse)
    {
        return sumHalves (_mm_mul_ps (heads.gains, readQuad (lines, heads.first, heads.second)));
    }
    else
    {
        return readPair (lines, heads.first);
    }
}
} // namespace HeadReads
