#pragma once

#include "EchoEngine.h"
#include "FastMath.h"
#include "ParameterTable.h"
#include "Simd.h"

// The read heads of both delay lines, four reads at a time. Each lane does the float and double operations
// that readHermite and readDelay do for one channel, in the same order, so every read gives the one-channel
// value to the bit. Where the heads read depends on no audio, so it is planned some samples ahead (Plan),
// and the reads themselves then only fetch and interpolate, four samples of one head at a time.
namespace HeadReads
{
using Simd::Double2;
using Simd::Float4;
using Simd::Float8;
using Simd::Int4;

// Where one sample's heads read, as positions in the lines; in each pair lane 0 is the left line, lane 1
// the right. Every style reads at `first`; Space adds its taps at two and three times the delay in
// `second` and `third`, Reverse its second grain in `second`, with the grains' window gains in `gains`
// (lanes 0 and 1 the first grain, 2 and 3 the second).
struct Heads
{
    Double2 first, second, third;
    Float4 gains;
};

// Some samples' heads, stored head by head: for each tap and line the positions of consecutive samples
// side by side, and so Reverse's window gains, so that four samples of one head are read together.
template <int length>
struct Plan
{
    static_assert (length % 4 == 0, "the heads are read four samples at a time");
    alignas (32) double position[3][2][length];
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
            gain[0][0][j] = heads.gains[0];
            gain[0][1][j] = heads.gains[1];
            gain[1][0][j] = heads.gains[2];
            gain[1][1][j] = heads.gains[3];
        }
    }

private:
    [[gnu::always_inline]] void put (int tap, int j, Double2 pair) noexcept
    {
        position[tap][0][j] = pair[0];
        position[tap][1][j] = pair[1];
    }
};

[[gnu::always_inline]] inline Double2 splat (double k) noexcept { return Simd::broadcast<Double2> (k); }

// The lines' write positions, as readDelay takes them.
[[gnu::always_inline]] inline Double2 writePositions (const EchoEngine::DelayLine (&lines)[2]) noexcept
{
    return Double2 { (double) lines[0].writePos, (double) lines[1].writePos };
}

// The lines' last positions and their sizes, for stepping write positions on.
struct LineEnds
{
    Double2 last, size;
};

[[gnu::always_inline]] inline LineEnds lineEnds (const EchoEngine::DelayLine (&lines)[2]) noexcept
{
    const Double2 last { (double) lines[0].mask, (double) lines[1].mask };
    return { last, last + splat (1.0) };
}

// The write positions w one sample on, wrapped at the lines' ends.
[[gnu::always_inline]] inline Double2 nextWritePositions (const LineEnds& ends, Double2 w) noexcept
{
    w = w + splat (1.0);
    return w - Simd::keepWhere (w > ends.last, ends.size);
}

// The delays limited to what the lines hold, as readDelay limits them.
template <typename V>
[[gnu::always_inline]] inline V limited (V delays, V maxDelay) noexcept
{
    return Simd::max (Simd::broadcast<V> (8.0), Simd::min (maxDelay, delays));
}

// The heads of one sample, for the delays (left, right) and write positions w.
template <int style>
[[gnu::always_inline]] inline Heads plan (Double2 w, Double2 delays, const BlockSettings& s) noexcept
{
    static_assert (style != styleReverse, "Reverse's heads move with their grains: see ReverseGrains");
    const auto maxDelay = Simd::broadcast<Double2> (s.maxDelay);
    const auto d = limited (delays, maxDelay);

    Heads heads;
    heads.first = w - d;
    if constexpr (style == styleSpace)
    {
        heads.second = w - Simd::min (maxDelay, splat (2.0) * d);
        heads.third = w - Simd::min (maxDelay, splat (3.0) * d);
    }
    return heads;
}

// The heads of one line c for consecutive samples from j of a plan, as plan gives them for each: V holds
// two or four samples' write positions w and delays. Not for Reverse, whose heads follow its grains.
template <int style, typename V, int length>
[[gnu::always_inline]] inline void planLine (Plan<length>& plan, int j, int c, V w, V delays,
                                             const BlockSettings& s) noexcept
{
    const auto maxDelay = Simd::broadcast<V> (s.maxDelay);
    const auto d = limited (delays, maxDelay);
    Simd::store (&plan.position[0][c][j], w - d);
    if constexpr (style == styleSpace)
    {
        Simd::store (&plan.position[1][c][j], w - Simd::min (maxDelay, Simd::broadcast<V> (2.0) * d));
        Simd::store (&plan.position[2][c][j], w - Simd::min (maxDelay, Simd::broadcast<V> (3.0) * d));
    }
}

// Whether the glide has settled: its step no longer moves the delays `glided`, which then hold for the block.
[[gnu::always_inline]] inline bool glideSettled (const double (&glided)[2], const BlockSettings& s) noexcept
{
    for (int c = 0; c < 2; ++c)
        if (glided[c] + (s.targetDelay[c] - glided[c]) * s.glideCoefficient != glided[c])
            return false;
    return true;
}

// One sample's step of Reverse's grains, both lines in the lanes: the phases before the sample's advance
// and, for a steady block, the windows' phasor.
struct GrainStep
{
    Double2 phase, sine, cosine;
};

// Reverse's two grains on each line: their phases advance with the glided delay, and each sample's
// heads and window gains follow from the phases before that advance.
//
// `steady` is for a block whose glide has settled (glideSettled): the phases then advance by the same
// amount every sample, and the windows come from a rotating phasor anchored at the block's start instead
// of a sine evaluation per sample.
template <bool steady>
class ReverseGrains
{
public:
    // `glided` is the delay the glide starts the block from.
    ReverseGrains (double (&phases)[2], const double (&glided)[2]) noexcept
        : stored (phases),
          phase (Simd::load<Double2> (phases))
    {
        if constexpr (steady)
        {
            increment = splat (1.0) / Simd::max (Simd::load<Double2> (glided), splat (64.0));
            const auto firstPhase = phase - Simd::floor (phase);
            Double2 cosineSize;
            FastMath::sineAndCosineSize (splat (FastMath::pi) * firstPhase, sine, cosineSize);
            // Past half a turn the cosine is negative; the phasor needs its sign to turn the right way.
            const auto pastHalf = Simd::keepWhere (firstPhase > splat (0.5), splat (-0.0));
            cosine = Simd::bitXor (cosineSize, pastHalf);
            FastMath::sineAndCosineSize (splat (FastMath::pi) * increment, stepSine, stepCosine);
        }
    }
    ~ReverseGrains() { Simd::store (stored, phase); }

    [[gnu::always_inline]] Heads plan (Double2 w, Double2 delays, Double2 glided, const BlockSettings& s) noexcept
    {
        const auto now = step (glided);
        const auto grains = readsOf (w, delays, now.phase, now.sine, now.cosine, s);
        const auto sines = Simd::toFloats (grains.firstSine, grains.secondSine);
        Heads heads;
        heads.first = grains.first;
        heads.second = grains.second;
        heads.gains = sines * sines;
        return heads;
    }

    // What a sample's heads follow from, as plan takes it (GrainStep); then the phases (and the phasor) on,
    // as plan moves them.
    [[gnu::always_inline]] GrainStep step (Double2 glided) noexcept
    {
        const GrainStep now { phase, sine, cosine };
        if constexpr (steady)
        {
            turn();
            phase = phase + increment;
        }
        else
        {
            phase = phase + splat (1.0) / Simd::max (glided, splat (64.0));
        }
        phase = phase - Simd::keepWhere (phase >= splat (1.0), splat (1.0));
        return now;
    }

    // The heads of line c for four samples from j of a plan, as plan gives them, from the samples' steps'
    // phases (and phasor) of that line and its read delays.
    template <int length>
    [[gnu::always_inline]] static void planLine (Plan<length>& plan, int j, int c, Simd::Double4 w,
                                                 Simd::Double4 delays, Simd::Double4 phases, Simd::Double4 sines,
                                                 Simd::Double4 cosines, const BlockSettings& s) noexcept
    {
        const auto grains = readsOf (w, delays, phases, sines, cosines, s);
        Simd::store (&plan.position[0][c][j], grains.first);
        Simd::store (&plan.position[1][c][j], grains.second);
        const auto firstGain = Simd::convert<Float4> (grains.firstSine);
        const auto secondGain = Simd::convert<Float4> (grains.secondSine);
        Simd::store (&plan.gain[0][c][j], firstGain * firstGain);
        Simd::store (&plan.gain[1][c][j], secondGain * secondGain);
    }

private:
    double (&stored)[2];
    Double2 phase;
    Double2 increment {}, sine {}, cosine {}, stepSine {}, stepCosine {};

    // The windows' phasor, turned by one sample's advance of the phases.
    [[gnu::always_inline]] void turn() noexcept
    {
        const auto turned = sine * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - sine * stepSine;
        sine = turned;
    }

    // Where both grains read and their windows' sines, for samples of a step's phases (and phasor) and
    // read delays, each in its lane: two lanes or four.
    template <typename V>
    struct Reads
    {
        V first, second, firstSine, secondSine;
    };

    template <typename V>
    [[gnu::always_inline]] static Reads<V> readsOf (V w, V delays, V phases, V sines, V cosines,
                                                    const BlockSettings& s) noexcept
    {
        const auto maxDelay = Simd::broadcast<V> (s.maxDelay);
        const auto d = limited (delays, maxDelay);
        const auto firstPhase = phases - Simd::floor (phases);
        const auto shifted = phases + Simd::broadcast<V> (0.5);
        const auto secondPhase = shifted - Simd::floor (shifted);

        // The second grain's phase is the first's plus or minus a half, so its window sin^2 (pi phase)
        // is the first's cos^2: one evaluation gives both. The phasor's signs go with the squares.
        V firstSine = sines, secondSine = cosines;
        if constexpr (! steady)
            FastMath::sineAndCosineSize (Simd::broadcast<V> (FastMath::pi) * firstPhase, firstSine, secondSine);
        return { w - offset (d, firstPhase, maxDelay), w - offset (d, secondPhase, maxDelay), firstSine, secondSine };
    }

    // How far behind the write position a grain's head reads: 32 samples plus twice its phase's share of the delay.
    template <typename V>
    [[gnu::always_inline]] static V offset (V d, V grainPhase, V maxDelay) noexcept
    {
        const auto behind = Simd::broadcast<V> (32.0) + (Simd::broadcast<V> (2.0) * grainPhase) * d;
        return Simd::select (behind < maxDelay, behind, maxDelay);
    }
};

// readHermite's cubic on every lane, four lanes or eight.
template <typename V>
[[gnu::always_inline]] inline V hermite (V ym1, V y0, V y1, V y2, V f) noexcept
{
    auto times = [](float k, V v) __attribute__ ((always_inline)) { return Simd::broadcast<V> (k) * v; };
    const auto c1 = times (0.5f, y1 - ym1);
    const auto c2 = ((ym1 - times (2.5f, y0)) + times (2.0f, y1)) - times (0.5f, y2);
    const auto c3 = times (0.5f, y2 - ym1) + times (1.5f, y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

// The four points around index i of a line, the first in lane 0 of the result's ym1, ... y2 order.
[[gnu::always_inline]] inline Float4 pointsAround (const EchoEngine::DelayLine& line, int i) noexcept
{
    const int first = (i - 1) & line.mask;
    const float* b = line.buffer.data();
    if (first <= line.mask - 3) [[likely]]
        return Simd::load<Float4> (b + first);
    const int m = line.mask;
    return Float4 { b[first], b[i & m], b[(i + 1) & m], b[(i + 2) & m] };
}

// Four positions of one line split into whole indices and the fractions between them: four doubles
// in one register where it holds them (`wide`), else two pairs.
struct Split
{
    Int4 index;
    Float4 fraction;
};

template <bool wide>
[[gnu::always_inline]] inline Split split (const double* positions) noexcept
{
    if constexpr (wide)
    {
        const auto p = Simd::load<Simd::Double4> (positions);
        const auto whole = Simd::floor (p);
        return { Simd::convert<Int4> (whole), Simd::convert<Float4> (p - whole) };
    }
    else
    {
        const auto near = Simd::load<Double2> (positions), far = Simd::load<Double2> (positions + 2);
        const auto nearWhole = Simd::floor (near), farWhole = Simd::floor (far);
        return { Simd::toInts (nearWhole, farWhole), Simd::toFloats (near - nearWhole, far - farWhole) };
    }
}

// The four points around each of four indices, in ym1 .. y2 order, lane k for index k.
struct Points
{
    Float4 ym1, y0, y1, y2;
};

[[gnu::always_inline]] inline Points transposed (Float4 a, Float4 b, Float4 c, Float4 d) noexcept
{
    const auto ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const auto cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    return { __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5), __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7),
             __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5), __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7) };
}

[[gnu::always_inline]] inline Points pointsAt (const EchoEngine::DelayLine& line, Int4 index) noexcept
{
    // A head moving on by one sample per sample, as every head does unless it glides or bends fast, reads
    // seven consecutive values for the four: each load then holds one point of all four. Reverse's grains
    // move back by one sample per sample, and read the same way with each load's values reversed.
    const int i = index[0];
    const auto start = Simd::broadcast<Int4> (i);
    const Int4 steps { 0, 1, 2, 3 };
    const float* b = line.buffer.data();
    const int forward = (i - 1) & line.mask;
    if (Simd::all (index == start + steps) && forward <= line.mask - 6) [[likely]]
    {
        const float* p = b + forward;
        return { Simd::load<Float4> (p), Simd::load<Float4> (p + 1), Simd::load<Float4> (p + 2),
                 Simd::load<Float4> (p + 3) };
    }
    const int backward = (i - 4) & line.mask;
    if (Simd::all (index == start - steps) && backward <= line.mask - 6)
    {
        const float* p = b + backward;
        auto reversed = [](const float* v) __attribute__ ((always_inline))
        {
            const auto values = Simd::load<Float4> (v);
            return __builtin_shufflevector (values, values, 3, 2, 1, 0);
        };
        return { reversed (p), reversed (p + 1), reversed (p + 2), reversed (p + 3) };
    }

    return transposed (pointsAround (line, index[0]), pointsAround (line, index[1]), pointsAround (line, index[2]),
                       pointsAround (line, index[3]));
}

// The taps of a style mixed, as readDelay mixes them: tap (t) reads tap t, gain (g) is grain g's window.
template <int style, typename Tap, typename Gain>
[[gnu::always_inline]] inline auto mixTaps (Tap&& tap, Gain&& gain) noexcept
{
    using V = decltype (tap (0));
    if constexpr (style == styleSpace)
        return (Simd::broadcast<V> (0.55f) * tap (0) + Simd::broadcast<V> (0.4f) * tap (1))
            + Simd::broadcast<V> (0.3f) * tap (2);
    else if constexpr (style == styleReverse)
        return gain (0) * tap (0) + gain (1) * tap (1);
    else
        return tap (0);
}

// The wet reads of four consecutive samples, lane k holding sample k: one register per line.
struct FourSamples
{
    Float4 left, right;
};

// readDelay of both lines for the four samples from j of a plan. With `bothLines` false only the left line
// is read, and stands for both. With `wide` (code built for AVX2) both lines' reads of a tap share the
// eight lanes of one register, the left line's in the low half.
template <int style, bool bothLines, bool wide, int length>
[[gnu::always_inline]] inline FourSamples readFourSamples (const EchoEngine::DelayLine (&lines)[2],
                                                           const Plan<length>& plan, int j) noexcept
{
    auto pointsOf = [&](int t, int c) __attribute__ ((always_inline))
    {
        const auto at = split<wide> (&plan.position[t][c][j]);
        return std::pair { pointsAt (lines[c], at.index), at.fraction };
    };
    auto gainOf = [&](int g, int c) __attribute__ ((always_inline))
    {
        return Simd::load<Float4> (&plan.gain[g][c][j]);
    };

    if constexpr (wide && bothLines)
    {
        auto tap = [&](int t) __attribute__ ((always_inline))
        {
            const auto [l, lf] = pointsOf (t, 0);
            const auto [r, rf] = pointsOf (t, 1);
            return hermite (Simd::joinWide (l.ym1, r.ym1), Simd::joinWide (l.y0, r.y0), Simd::joinWide (l.y1, r.y1),
                            Simd::joinWide (l.y2, r.y2), Simd::joinWide (lf, rf));
        };
        auto gain = [&](int g) __attribute__ ((always_inline))
        {
            return Simd::joinWide (gainOf (g, 0), gainOf (g, 1));
        };
        const Float8 wet = mixTaps<style> (tap, gain);
        return { Simd::lowHalf (wet), Simd::highHalf (wet) };
    }
    else
    {
        auto readLine = [&](int c) __attribute__ ((always_inline))
        {
            auto tap = [&](int t) __attribute__ ((always_inline))
            {
                const auto [p, f] = pointsOf (t, c);
                return hermite (p.ym1, p.y0, p.y1, p.y2, f);
            };
            auto gain = [&](int g) __attribute__ ((always_inline)) { return gainOf (g, c); };
            return mixTaps<style> (tap, gain);
        };
        const auto left = readLine (0);
        return { left, bothLines ? readLine (1) : left };
    }
}
} // namespace HeadReads
