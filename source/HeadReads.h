#pragma once

#include "FastMath.h"
#include "ParameterTable.h"
#include "Processor.h"

#include <immintrin.h>

// The read heads of both delay lines, four reads in one SSE register. Each lane does the float and double
// operations that readHermite and readDelay do for one channel, in the same order, so every read gives the
// one-channel value to the bit. Where the heads read depends on no audio, so it is planned some samples
// ahead (Plan), and the reads themselves then only fetch and interpolate, four samples of one head
// at a time.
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

// Some samples' heads, stored head by head: for each tap and line the positions of consecutive samples
// side by side, and so Reverse's window gains, so that four samples of one head are read together.
template <int length>
struct Plan
{
    static_assert (length % 4 == 0, "the heads are read four samples at a time");
    alignas (16) double position[3][2][length];
    alignas (16) float gain[2][2][length];

    template <int style>
    [[gnu::always_inline]] void store (int j, const Heads& heads) noexcept
    {
        put (0, j, heads.first);
        if constexpr (style == styleSpace || style == styleReverse)
            put (1, j, heads.second);
        if constexpr (style == styleSpace)
            put (2, j, heads.third);
        if constexpr (style == styleReverse)
        {
            float gains[4];
            _mm_storeu_ps (gains, heads.gains);
            gain[0][0][j] = gains[0];
            gain[0][1][j] = gains[1];
            gain[1][0][j] = gains[2];
            gain[1][1][j] = gains[3];
        }
    }

private:
    [[gnu::always_inline]] void put (int tap, int j, __m128d pair) noexcept
    {
        _mm_storel_pd (&position[tap][0][j], pair);
        _mm_storeh_pd (&position[tap][1][j], pair);
    }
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

// The lines' last positions and their sizes, for stepping write positions on.
struct LineEnds
{
    __m128d last, size;
};

[[gnu::always_inline]] inline LineEnds lineEnds (const EchoProcessor::DelayLine (&lines)[2]) noexcept
{
    const auto last = _mm_set_pd ((double) lines[1].mask, (double) lines[0].mask);
    return { last, _mm_add_pd (last, FastMath::splat (1.0)) };
}

// The write positions w one sample on, wrapped at the lines' ends.
[[gnu::always_inline]] inline __m128d nextWritePositions (const LineEnds& ends, __m128d w) noexcept
{
    w = _mm_add_pd (w, FastMath::splat (1.0));
    return _mm_sub_pd (w, _mm_and_pd (_mm_cmpgt_pd (w, ends.last), ends.size));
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

// Four positions of one line split into whole indices and the fractions between them.
struct Split
{
    __m128i index;
    __m128 fraction;
};

[[gnu::always_inline]] inline Split split (const double* positions) noexcept
{
    const auto near = _mm_load_pd (positions), far = _mm_load_pd (positions + 2);
    const auto nearFloor = floorPair (near), farFloor = floorPair (far);
    return { _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (nearFloor), _mm_cvttpd_epi32 (farFloor)),
             _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (near, nearFloor)), _mm_cvtpd_ps (_mm_sub_pd (far, farFloor))) };
}

// The four points around each of four indices, in ym1 .. y2 order, lane k for index k.
struct Points
{
    __m128 ym1, y0, y1, y2;
};

[[gnu::always_inline]] inline Points pointsAt (const EchoProcessor::DelayLine& line, __m128i index) noexcept
{
    // A head moving on by one sample per sample, as every head does unless it glides or bends fast, reads
    // seven consecutive values for the four: each load then holds one point of all four. Reverse's grains
    // move back by one sample per sample, and read the same way with each load's values reversed.
    const int i = _mm_cvtsi128_si32 (index);
    const auto start = _mm_set1_epi32 (i);
    const float* b = line.buffer.data();
    const int forward = (i - 1) & line.mask;
    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (index, _mm_add_epi32 (start, _mm_set_epi32 (3, 2, 1, 0)))) == 0xffff
        && forward <= line.mask - 6) [[likely]]
    {
        const float* p = b + forward;
        return { _mm_loadu_ps (p), _mm_loadu_ps (p + 1), _mm_loadu_ps (p + 2), _mm_loadu_ps (p + 3) };
    }
    const int backward = (i - 4) & line.mask;
    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (index, _mm_sub_epi32 (start, _mm_set_epi32 (3, 2, 1, 0)))) == 0xffff
        && backward <= line.mask - 6)
    {
        const float* p = b + backward;
        auto reversed = [] (const float* v)
        {
            const auto values = _mm_loadu_ps (v);
            return _mm_shuffle_ps (values, values, _MM_SHUFFLE (0, 1, 2, 3));
        };
        return { reversed (p), reversed (p + 1), reversed (p + 2), reversed (p + 3) };
    }

    int at[4];
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (at), index);
    Points points { pointsAround (line, at[0]), pointsAround (line, at[1]), pointsAround (line, at[2]),
                    pointsAround (line, at[3]) };
    _MM_TRANSPOSE4_PS (points.ym1, points.y0, points.y1, points.y2);
    return points;
}

// readHermite of one line at four positions, lane k at positions[k].
[[gnu::always_inline]] inline __m128 readFour (const EchoProcessor::DelayLine& line, const double* positions) noexcept
{
    const auto at = split (positions);
    const auto p = pointsAt (line, at.index);
    return hermite (p.ym1, p.y0, p.y1, p.y2, at.fraction);
}

// The wet reads of four consecutive samples, lane k holding sample k: one register per line.
struct FourSamples
{
    __m128 left, right;
};

// The same reads where AVX2 is at hand, both lines' four samples in the eight lanes of one register: the
// floors by rounding down, which gives floorPair's values, and the same cubic, eight lanes at a time.
namespace Wide
{
__attribute__ ((target ("avx2"), always_inline)) inline __m256 splat (float k) noexcept
{
    auto v = _mm256_set1_ps (k);
    __asm__("" : "+x"(v));
    return v;
}

__attribute__ ((target ("avx2"), always_inline)) inline Split split (const double* positions) noexcept
{
    const auto p = _mm256_loadu_pd (positions);
    const auto floor = _mm256_round_pd (p, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    return { _mm256_cvttpd_epi32 (floor), _mm256_cvtpd_ps (_mm256_sub_pd (p, floor)) };
}

__attribute__ ((target ("avx2"), always_inline)) inline __m256 hermite (__m256 ym1, __m256 y0, __m256 y1, __m256 y2,
                                                                        __m256 f) noexcept
{
    const auto half = splat (0.5f);
    const auto c1 = _mm256_mul_ps (half, _mm256_sub_ps (y1, ym1));
    const auto c2 = _mm256_sub_ps (
        _mm256_add_ps (_mm256_sub_ps (ym1, _mm256_mul_ps (splat (2.5f), y0)), _mm256_mul_ps (splat (2.0f), y1)),
        _mm256_mul_ps (half, y2));
    const auto c3 = _mm256_add_ps (_mm256_mul_ps (half, _mm256_sub_ps (y2, ym1)),
                                   _mm256_mul_ps (splat (1.5f), _mm256_sub_ps (y0, y1)));
    auto r = _mm256_add_ps (_mm256_mul_ps (c3, f), c2);
    r = _mm256_add_ps (_mm256_mul_ps (r, f), c1);
    return _mm256_add_ps (_mm256_mul_ps (r, f), y0);
}

// readFour of both lines, each at its own four positions: the left line's reads in the low half.
__attribute__ ((target ("avx2"), always_inline)) inline __m256 readBoth (const EchoProcessor::DelayLine (&lines)[2],
                                                                         const double* leftPositions,
                                                                         const double* rightPositions) noexcept
{
    const auto l = split (leftPositions), r = split (rightPositions);
    const auto pl = pointsAt (lines[0], l.index), pr = pointsAt (lines[1], r.index);
    return hermite (_mm256_set_m128 (pr.ym1, pl.ym1), _mm256_set_m128 (pr.y0, pl.y0), _mm256_set_m128 (pr.y1, pl.y1),
                    _mm256_set_m128 (pr.y2, pl.y2), _mm256_set_m128 (r.fraction, l.fraction));
}

// readFour of the left line alone, its floors rounded down.
__attribute__ ((target ("avx2"))) inline __m128 readLeft (const EchoProcessor::DelayLine (&lines)[2],
                                                          const double* positions) noexcept
{
    const auto at = split (positions);
    const auto p = pointsAt (lines[0], at.index);
    return HeadReads::hermite (p.ym1, p.y0, p.y1, p.y2, at.fraction);
}

// The four samples from j of a plan, both lines, each tap's reads of the two in one register.
template <int style, int length>
__attribute__ ((target ("avx2"))) inline FourSamples readBothLines (const EchoProcessor::DelayLine (&lines)[2],
                                                                    const Plan<length>& plan, int j) noexcept
{
    const auto first = readBoth (lines, &plan.position[0][0][j], &plan.position[0][1][j]);
    __m256 wet = first;
    if constexpr (style == styleSpace)
    {
        const auto second = readBoth (lines, &plan.position[1][0][j], &plan.position[1][1][j]);
        const auto third = readBoth (lines, &plan.position[2][0][j], &plan.position[2][1][j]);
        const auto firstTwo =
            _mm256_add_ps (_mm256_mul_ps (splat (0.55f), first), _mm256_mul_ps (splat (0.4f), second));
        wet = _mm256_add_ps (firstTwo, _mm256_mul_ps (splat (0.3f), third));
    }
    else if constexpr (style == styleReverse)
    {
        const auto second = readBoth (lines, &plan.position[1][0][j], &plan.position[1][1][j]);
        const auto firstGain = _mm256_set_m128 (_mm_load_ps (&plan.gain[0][1][j]), _mm_load_ps (&plan.gain[0][0][j]));
        const auto secondGain = _mm256_set_m128 (_mm_load_ps (&plan.gain[1][1][j]), _mm_load_ps (&plan.gain[1][0][j]));
        wet = _mm256_add_ps (_mm256_mul_ps (firstGain, first), _mm256_mul_ps (secondGain, second));
    }
    return { _mm256_castps256_ps128 (wet), _mm256_extractf128_ps (wet, 1) };
}
} // namespace Wide

// readDelay of both lines for the four samples from j of a plan. With `bothLines` false only the left line
// is read, and stands for both. With `wide` the reads are the AVX2 ones.
template <int style, bool bothLines, bool wide, int length>
[[gnu::always_inline]] inline FourSamples readFourSamples (const EchoProcessor::DelayLine (&lines)[2],
                                                           const Plan<length>& plan, int j) noexcept
{
    if constexpr (wide && bothLines)
        return Wide::readBothLines<style> (lines, plan, j);

    auto readLine = [&](int c) __attribute__ ((always_inline))
    {
        auto tap = [&](int t) __attribute__ ((always_inline))
        {
            const double* positions = &plan.position[t][c][j];
            return wide ? Wide::readLeft (lines, positions) : readFour (lines[c], positions);
        };
        if constexpr (style == styleSpace)
        {
            const auto firstTwo = _mm_add_ps (_mm_mul_ps (FastMath::splat (0.55f), tap (0)),
                                              _mm_mul_ps (FastMath::splat (0.4f), tap (1)));
            return _mm_add_ps (firstTwo, _mm_mul_ps (FastMath::splat (0.3f), tap (2)));
        }
        else if constexpr (style == styleReverse)
        {
            return _mm_add_ps (_mm_mul_ps (_mm_load_ps (&plan.gain[0][c][j]), tap (0)),
                               _mm_mul_ps (_mm_load_ps (&plan.gain[1][c][j]), tap (1)));
        }
        else
        {
            return tap (0);
        }
    };

    const auto left = readLine (0);
    return { left, bothLines ? readLine (1) : left };
}
} // namespace HeadReads
