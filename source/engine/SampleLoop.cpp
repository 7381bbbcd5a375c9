#include "EchoEngine.h"
#include "FastMath.h"
#include "HeadReads.h"
#include "ParameterTable.h"
#include "Simd.h"
#include "StereoVoice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
using Simd::Double2;
using Simd::Float4;

constexpr double twoPi = 2.0 * FastMath::pi;

// A partial chunk's samples at the start of a whole register's worth of storage, the rest silent.
float* pad (const float* samples, int count, float (&storage)[4]) noexcept
{
    std::fill (std::copy (samples, samples + count, storage), storage + 4, 0.0f);
    return storage;
}

// Non-finite input must not reach the lines, the ducker or the meters, where it would stay for ever.
Float4 finiteOrZero (Float4 x) noexcept
{
    return Simd::keepWhere (Simd::abs (x) < Simd::broadcast<Float4> (std::numeric_limits<float>::infinity()), x);
}

// Without modulation the oscillators' phases advance, but no sine is taken: the phasors no longer follow them.
struct Unmodulated
{
    Unmodulated (FastMath::OscillatorPair::State&, const double (&)[2], const double (&)[2], const double (&)[2]) {}
    void keep (FastMath::OscillatorPair::State& state, int) const noexcept
    {
        state.turnsSinceAnchor = FastMath::OscillatorPair::anchorInterval;
    }
};

// Styles other than Reverse have no grains to move.
struct NoGrains
{
    NoGrains (double (&)[2], const double (&)[2]) {}
};

// Lane k of the pairs from `from` on, one pair a sample: `count` samples, two or four, in one vector.
template <int k, int count>
[[gnu::always_inline]] inline auto laneOf (const Double2 (&pairs)[4], int from) noexcept
{
    const auto first = __builtin_shufflevector (pairs[from], pairs[from + 1], k, k + 2);
    if constexpr (count == 4)
        return Simd::join (first, __builtin_shufflevector (pairs[from + 2], pairs[from + 3], k, k + 2));
    else
        return first;
}

// The first count of four consecutive samples written into a line, with one store where they do not wrap.
void writeSamples (EchoEngine::DelayLine& line, Float4 samples, int count) noexcept
{
    if (count == 4 && line.writePos <= line.mask - 3) [[likely]]
    {
        Simd::store (line.buffer.data() + line.writePos, samples);
        line.writePos = (line.writePos + 4) & line.mask;
        return;
    }
    for (int k = 0; k < count; ++k)
        line.write (samples[k]);
}

// Calls f with the style as a compile-time constant, so the sample loop carries no per-style branches.
// Styles that differ only in their tables share one instantiation.
template <typename Function>
auto withStyle (int style, Function&& f)
{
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

// The per-sample steps on their own, one sample of one channel through the loop's own code: the heads
// planned and read as the loop plans and reads them, the voicing in both lanes of the loop's voice.
template <int style>
float EchoEngine::readDelayAs (int channel, double d, const BlockSettings& s) const noexcept
{
    const auto w = HeadReads::writePositions (lines);
    const Double2 delays { d, d };
    HeadReads::Heads heads;
    if constexpr (style == styleReverse)
    {
        double phases[2] = { reversePhase[0], reversePhase[1] };
        const double glided[2] = { d, d };
        HeadReads::ReverseGrains<false> grains (phases, glided);
        heads = grains.plan (w, delays, delays, s);
    }
    else
    {
        heads = HeadReads::plan<style> (w, delays, s);
    }

    HeadReads::Plan<4> plan;
    for (int j = 0; j < 4; ++j)
        plan.template store<style> (j, heads);
    const auto wet = HeadReads::readFourSamples<style, true, false> (lines, plan, 0);
    return channel == 0 ? wet.left[0] : wet.right[0];
}

float EchoEngine::readDelay (int channel, double d, const BlockSettings& s) const noexcept
{
    return withStyle (s.style, [&] (auto style) { return readDelayAs<decltype (style)::value> (channel, d, s); });
}

template <int style>
float EchoEngine::processToneAs (Tone& t, float x, const BlockSettings& s) noexcept
{
    StereoVoice voice (t, t, s);
    return voice.finish (voice.template shape<style> (Float4 { x, x }))[0];
}

float EchoEngine::processTone (Tone& t, float x, const BlockSettings& s) noexcept
{
    return withStyle (s.style, [&] (auto style) { return processToneAs<decltype (style)::value> (t, x, s); });
}

// In the same file as the loop, which calls it, so that the call can be inlined: a call out would cost
// the loop its registers.
void EchoEngine::storeHistorySlot (float peak, bool bypassed) noexcept
{
    const int slot = historyWrite.load (std::memory_order_relaxed);
    inputHistory[(size_t) slot].store (bypassed ? 0.0f : peak, std::memory_order_relaxed);
    historyWrite.store ((slot + 1) & (historySize - 1), std::memory_order_relaxed);
}

template <int route>
void EchoEngine::renderSamplesForStyle (float* left, float* right, int numSamples, BlockSettings& s) noexcept
{
    const bool wide = Simd::wideRegistersAvailable() && wideRegistersAllowed.load (std::memory_order_relaxed);
    const bool moreRegisters =
        wide && Simd::moreRegistersAvailable() && moreRegistersAllowed.load (std::memory_order_relaxed);
    withStyle (s.style,
               [&] (auto style)
               {
                   constexpr int st = decltype (style)::value;
                   auto render = [&] (auto modulation, auto glide)
                   {
                       constexpr bool modulated = decltype (modulation)::value;
                       constexpr bool settled = decltype (glide)::value;
                       if constexpr (Simd::wideBuild)
                       {
                           if (moreRegisters)
                               return renderSamplesWideWithMoreRegisters<route, st, modulated, settled> (left, right,
                                                                                                         numSamples, s);
                           if (wide)
                               return renderSamplesWide<route, st, modulated, settled> (left, right, numSamples, s);
                       }
                       renderSamplesFourLanes<route, st, modulated, settled> (left, right, numSamples, s);
                   };
                   auto renderGliding = [&] (auto glide)
                   {
                       if (s.modDepth > 0.0)
                           render (std::true_type(), glide);
                       else
                           render (std::false_type(), glide);
                   };
                   // Reverse's grains keep many values across the loop, more than the registers hold. Once
                   // the glide has settled it runs a loop of its own, which keeps none of the glide's nor the
                   // grains' sine evaluation: 4 to 10 % faster. The other styles gain less than the
                   // doubled code and build time would cost.
                   if constexpr (st == styleReverse)
                       if (HeadReads::glideSettled (currentDelay, s))
                           return renderGliding (std::true_type());
                   renderGliding (std::false_type());
               });
}

// The four-lane loop in a function of its own, as the eight-lane ones are, so that the code of its
// callers does not change how it is compiled.
template <int route, int style, bool modulated, bool settled>
__attribute__ ((flatten, noinline)) void EchoEngine::renderSamplesFourLanes (float* left, float* right, int numSamples,
                                                                             BlockSettings& s) noexcept
{
    renderSamples<route, style, modulated, settled, false> (left, right, numSamples, s);
}

// The sample loop compiled for AVX2, without fused multiply-adds, so every result stays the same.
template <int route, int style, bool modulated, bool settled>
DEDE_WIDE_TARGET __attribute__ ((flatten)) void
EchoEngine::renderSamplesWide (float* left, float* right, int numSamples, BlockSettings& s) noexcept
{
    renderSamples<route, style, modulated, settled, true> (left, right, numSamples, s);
}

// The same loop built for AVX-512's 32 registers, also without fused multiply-adds.
template <int route, int style, bool modulated, bool settled>
DEDE_MORE_REGISTERS_TARGET __attribute__ ((flatten)) void
EchoEngine::renderSamplesWideWithMoreRegisters (float* left, float* right, int numSamples, BlockSettings& s) noexcept
{
    renderSamples<route, style, modulated, settled, true> (left, right, numSamples, s);
}

template <int route, int style, bool modulated, bool settled, bool wide>
void EchoEngine::renderSamples (float* left, float* right, int numSamples, BlockSettings& settings) noexcept
{
    // The block goes through in chunks of four samples, each chunk through five stages. One turn of the
    // loop below works on four chunks at once:
    //
    //     chunk      c        c + 1      c + 2      c + 3      c + 4
    //     write      #
    //     voice                 #                                 plan   (a sample planned per sample voiced)
    //     mix                              #
    //     read                             #
    //
    // plan:  where the heads read, from the glide, the oscillators and Reverse's grains;
    // read:  the wet samples at the planned heads;
    // mix:   the output, the ducker and the meters, and what goes into each line;
    // voice: the line inputs through the style's filters, a chain from sample to sample;
    // write: the drive and the clamp, then into the lines.
    //
    // What the loop reads and updates lives in locals for the block: a store into the audio or into a line
    // could otherwise alias any float member, and every one of them would be reloaded for every sample.
    const BlockSettings s = settings;
    float mix = mixSmoothed, feedback = feedbackSmoothed, envelope = duckEnvelope, peak = echoPeak;
    float duckMin = s.duckMin, windowMax = windowPeak;
    int windowSamples = windowCount;
    // The glide and the oscillators' phases of both channels, each in its lane.
    auto delays = Simd::load<Double2> (currentDelay), phases = Simd::load<Double2> (lfoPhase);
    const auto targets = Simd::load<Double2> (s.targetDelay), increments = Simd::load<Double2> (s.oscillatorIncrement);
    const auto glide = Simd::broadcast<Double2> (s.glideCoefficient), fullTurn = Simd::broadcast<Double2> (twoPi);
    // A glide that has settled moves the delays no more for the whole block: the step is left out, and with
    // it a chain of three operations per sample. The branch goes the same way every sample.
    const bool gliding = ! settled && ! HeadReads::glideSettled (currentDelay, s);

    // Both lines are voiced two channels at a time, the voicing state in registers; in Mono the right
    // lane carries silence, which the voicing keeps silent, so the right line is written with zeros.
    StereoVoice stereoVoice (tones[0], tones[1], s);

    // The samples of a chunk are all read and mixed before any of them is voiced and written, as the reads
    // only reach what earlier chunks wrote (see below). Reading, voicing and writing then each run as a short
    // loop of their own. A chunk's heads are read together, its audio is mixed four samples to a register,
    // and each line's samples are written with one store.
    constexpr int chunk = 4;
    const int chunks = (numSamples + chunk - 1) / chunk;
    auto lengthOf = [numSamples] (int c)
    {
        return std::min (int { chunk }, numSamples - c * chunk);
    };
    auto splat = [](float k) __attribute__ ((always_inline)) { return Simd::broadcast<Float4> (k); };
    const auto keep = splat (1.0f - s.crossfeed), cross = splat (s.crossfeed);
    const auto inputGain = splat (s.inputGain), echoGain = splat (s.echoGain);
    const auto halfInputGain = splat (0.5f * s.inputGain);
    const bool ducking = s.duckAmount != 0.0f;
    // Without a ramp under way the feedback, dry and wet gains hold for the block.
    const bool steadyRamps = s.mixStep == 0.0f && s.feedbackStep == 0.0f;
    const auto steadyGain = splat (feedback * s.feedbackScale);
    const auto steadyDryGain = splat (std::min (2.0f * (1.0f - mix), 1.0f));
    const auto steadyWetGain = splat (std::min (2.0f * mix, 1.0f));

    // Where the heads read depends on no audio, so it is planned three chunks ahead, a sample for each
    // sample voiced or a chunk for each chunk: the oscillators, the glide and Reverse's grains stay off
    // each sample's chain of arithmetic and fill the waits of the voicing's chain. The plan is a ring of
    // four chunks' heads.
    constexpr int planLength = 4 * chunk;
    HeadReads::Plan<planLength> plan;
    auto slotOf = [] (int c)
    {
        return (c * chunk) & (planLength - 1);
    };
    std::conditional_t<modulated, FastMath::OscillatorPair, Unmodulated> wowAndFlutter (
        oscillators, lfoPhase, s.oscillatorStepSine, s.oscillatorStepCosine);
    std::conditional_t<style == styleReverse, HeadReads::ReverseGrains<settled>, NoGrains> grains (reversePhase,
                                                                                                   currentDelay);
    auto w = HeadReads::writePositions (lines);
    const auto ends = HeadReads::lineEnds (lines);
    int planned = 0;
    HeadReads::Heads heads {};
    // Plans the next sample. A last, partial chunk is still read four samples at a time, its missing
    // samples reading where the last one does, inside the lines, and not used.
    auto planNext = [&]() __attribute__ ((always_inline))
    {
        phases = phases + increments;
        phases = phases - Simd::keepWhere (phases > fullTurn, fullTurn);
        if (gliding)
            delays = delays + (targets - delays) * glide;

        // Stereo reads the right line at its own delay and the mirrored modulation; the other routes
        // read both at the left's.
        auto reads = route == routeStereo ? delays : __builtin_shufflevector (delays, delays, 0, 0);
        if constexpr (modulated)
        {
            const auto sines = wowAndFlutter.next();
            const double m = s.modDepth * (1.0 + wowShare * sines[wow] + flutterShare * sines[flutter]);
            reads = reads + (route == routeStereo ? Double2 { m, 2.0 * s.modDepth - m } : Double2 { m, m });
        }

        if constexpr (style == styleReverse)
            heads = grains.plan (w, reads, delays, s);
        else
            heads = HeadReads::plan<style> (w, reads, s);
        plan.template store<style> (planned++ & (planLength - 1), heads);
        w = HeadReads::nextWritePositions (ends, w);
    };
    auto padLastChunk = [&]() __attribute__ ((always_inline))
    {
        if (planned == numSamples)
            for (int j = planned; j % chunk != 0; ++j)
                plan.template store<style> (j & (planLength - 1), heads);
    };

    // A chunk at a time, what carries from sample to sample, the phases, the oscillators and the glide,
    // steps one sample at a time; the heads then follow for all four samples at once, each line's in one
    // register (two in the four-lane build), lane by lane the operations planNext does. A last, partial
    // chunk's missing samples read where its last one does. With modulation, whose sums then run four
    // samples at once, that is 3 to 10 % faster, and Reverse's grains, their windows and heads four
    // samples to a register, are 11 to 15 % faster in the eight-lane build. Lo-Fi plans by chunk without
    // modulation too: as fast in blocks of 512 samples as planning by sample, and 3 to 8 % faster in
    // blocks of 16. The other unmodulated loops plan a sample between each sample's voicing, 1 to 5 %
    // faster for them.
    constexpr bool plannedByChunk = style == styleReverse ? wide : (modulated || style == styleLoFi);
    int plannedChunks = 0;
    Double2 latestSines {};
    HeadReads::GrainStep latestStep {};
    // Both generic, so that the loops which plan a sample at a time do not build them.
    auto planChunk = [&](auto c) __attribute__ ((always_inline))
    {
        const int n = lengthOf (c);
        Double2 glided[chunk], oscillated[chunk];
        Double2 grainPhases[chunk], grainSines[chunk], grainCosines[chunk];
        for (int j = 0; j < chunk; ++j)
        {
            if (j < n) [[likely]]
            {
                phases = phases + increments;
                phases = phases - Simd::keepWhere (phases > fullTurn, fullTurn);
                if (gliding)
                    delays = delays + (targets - delays) * glide;
                if constexpr (modulated)
                    latestSines = wowAndFlutter.next();
                if constexpr (style == styleReverse)
                    latestStep = grains.step (delays);
            }
            glided[j] = delays;
            oscillated[j] = latestSines;
            if constexpr (style == styleReverse)
            {
                grainPhases[j] = latestStep.phase;
                grainSines[j] = latestStep.sine;
                grainCosines[j] = latestStep.cosine;
            }
        }

        auto planSamples = [&](auto samples, int j) __attribute__ ((always_inline))
        {
            constexpr int count = decltype (samples)::value;
            using V = std::conditional_t<count == 4, Simd::Double4, Double2>;
            // Without modulation or a glide the delays hold for the block.
            const bool steadyDelays = ! modulated && ! gliding;
            V leftReads = steadyDelays ? Simd::broadcast<V> (delays[0]) : laneOf<0, count> (glided, j);
            V rightReads = route != routeStereo
                ? leftReads
                : (steadyDelays ? Simd::broadcast<V> (delays[1]) : laneOf<1, count> (glided, j));
            if constexpr (modulated)
            {
                const V wows = laneOf<wow, count> (oscillated, j), flutters = laneOf<flutter, count> (oscillated, j);
                auto k = [](double value) __attribute__ ((always_inline)) { return Simd::broadcast<V> (value); };
                const V m = k (s.modDepth) * ((k (1.0) + k (wowShare) * wows) + k (flutterShare) * flutters);
                leftReads = leftReads + m;
                rightReads = rightReads + (route == routeStereo ? k (2.0 * s.modDepth) - m : m);
            }
            // Sample j + i writes i on from the chunk's first position, or as far as the chunk goes.
            V steps {};
            for (int i = 0; i < count; ++i)
                steps[i] = j + i;
            steps = Simd::min (steps, Simd::broadcast<V> ((double) (n - 1)));
            auto planLine = [&](auto lineIndex, V reads) __attribute__ ((always_inline))
            {
                constexpr int line = decltype (lineIndex)::value;
                auto at = Simd::broadcast<V> (w[line]) + steps;
                at = at
                    - Simd::keepWhere (at > Simd::broadcast<V> (ends.last[line]), Simd::broadcast<V> (ends.size[line]));
                // GCC compiles Reverse's two-lane form too, which never runs: Reverse plans by chunk only in
                // the eight-lane build (plannedByChunk).
                if constexpr (style != styleReverse)
                    HeadReads::planLine<style> (plan, slotOf (c) + j, line, at, reads, s);
                else if constexpr (count == 4)
                    std::remove_reference_t<decltype (grains)>::planLine (
                        plan, slotOf (c) + j, line, at, reads, laneOf<line, count> (grainPhases, j),
                        laneOf<line, count> (grainSines, j), laneOf<line, count> (grainCosines, j), s);
            };
            planLine (std::integral_constant<int, 0>(), leftReads);
            planLine (std::integral_constant<int, 1>(), rightReads);
        };
        if constexpr (wide)
        {
            planSamples (std::integral_constant<int, 4>(), 0);
        }
        else
        {
            planSamples (std::integral_constant<int, 2>(), 0);
            planSamples (std::integral_constant<int, 2>(), 2);
        }
        w = w + Simd::broadcast<Double2> ((double) n);
        w = w - Simd::keepWhere (w > ends.last, ends.size);
    };
    auto planAhead = [&](auto...) __attribute__ ((always_inline))
    {
        if (plannedChunks < chunks)
            planChunk (plannedChunks++);
    };

    // Mixes chunk c from its wet reads: its output samples, and its line inputs into `into`, each sample's two side
    // by side, the upper lanes silent. Between its steps it calls step (0) to step (3), where Lo-Fi voices
    // the chunk before it one sample at a time (see below).
    auto readChunk = [&](int c) __attribute__ ((always_inline))
    {
        return HeadReads::readFourSamples<style, route != routeMono, wide> (lines, plan, slotOf (c));
    };

    auto mixChunk = [&](int c, const HeadReads::FourSamples& wet, Float4 (&into)[chunk], auto&& step)
        __attribute__ ((always_inline))
    {
        const int chunkLength = lengthOf (c);
        const int i = c * chunk;
        step (0);

        // The chunk's audio four samples to a register, lane k sample k; a last, partial chunk goes
        // through a padded copy so that whole registers can be loaded and stored.
        alignas (16) float padded[2][chunk];
        float* outLeft = left + i;
        float* outRight = right != nullptr ? right + i : nullptr;
        if (chunkLength < chunk)
        {
            outLeft = pad (outLeft, chunkLength, padded[0]);
            if (outRight != nullptr)
                outRight = pad (outRight, chunkLength, padded[1]);
        }
        const auto rawLeft = Simd::load<Float4> (outLeft);
        const auto rawRight = outRight != nullptr ? Simd::load<Float4> (outRight) : rawLeft;
        const auto xL = finiteOrZero (rawLeft), xR = finiteOrZero (rawRight);

        // The ramps and the ducker go on sample by sample, as scalars; their values are gathered with
        // scalar loads, as a whole-register load of separately stored values would wait for the stores.
        // Ramps that have arrived give the same gains for every sample.
        auto gain = steadyGain, dryGain = steadyDryGain, wetGain = steadyWetGain;
        if (! steadyRamps)
        {
            float gains[chunk] {}, dryGains[chunk] {}, wetGains[chunk] {};
            for (int j = 0; j < chunkLength; ++j)
            {
                mix += s.mixStep;
                feedback += s.feedbackStep;
                gains[j] = feedback * s.feedbackScale;
                dryGains[j] = std::min (2.0f * (1.0f - mix), 1.0f);
                wetGains[j] = std::min (2.0f * mix, 1.0f);
            }
            gain = Simd::gather (gains);
            dryGain = Simd::gather (dryGains);
            wetGain = Simd::gather (wetGains);
        }

        const auto chunkLevels = Simd::max (Simd::abs (xL), Simd::abs (xR));
        // Read back from memory sample by sample: taking lane j of a register costs a shuffle each.
        alignas (16) float levels[chunk];
        Simd::store (levels, chunkLevels);
        float duckGains[chunk] {};
        for (int j = 0; j < chunkLength; ++j)
        {
            const float level = levels[j];
            envelope += (level > envelope ? s.attackCoefficient : s.releaseCoefficient) * (level - envelope);
            if (ducking)
            {
                duckGains[j] = 1.0f - s.duckAmount * std::min (5.0f * envelope, 1.0f);
                duckMin = std::min (duckMin, duckGains[j]);
            }
        }

        // The input history's peak, a chunk at a time where no window ends in it (a partial chunk's
        // padding reads as silence, which no peak is below); sample by sample where one does.
        if (windowSamples + chunkLength < windowLength) [[likely]]
        {
            windowMax = std::max (windowMax, Simd::largestLane (chunkLevels));
            windowSamples += chunkLength;
        }
        else
        {
            for (int j = 0; j < chunkLength; ++j)
            {
                windowMax = std::max (windowMax, levels[j]);
                if (++windowSamples >= windowLength)
                {
                    storeHistorySlot (windowMax, s.bypassed);
                    windowMax = 0.0f;
                    windowSamples = 0;
                }
            }
        }
        const auto duck = Simd::gather (duckGains);
        step (1);

        // What each line takes in: the fed-back echo and the dry input, each lane with its sample's
        // operations in their order. Stereo feeds each line its own echo with some of the other's,
        // Mono the left echo into the left line, Ping Pong each line's echo into the other.
        Float4 intoLeft, intoRight {};
        if constexpr (route == routeStereo)
        {
            const auto fedLeft = keep * wet.left + cross * wet.right;
            const auto fedRight = keep * wet.right + cross * wet.left;
            intoLeft = fedLeft * gain + inputGain * xL;
            intoRight = fedRight * gain + inputGain * xR;
        }
        else
        {
            const auto dry = halfInputGain * (xL + xR);
            if constexpr (route == routeMono)
            {
                intoLeft = dry + gain * wet.left;
            }
            else
            {
                intoLeft = dry + gain * wet.right;
                intoRight = gain * wet.left;
            }
        }
        // Each sample's two line inputs side by side for the voicing, the upper lanes silent.
        const Float4 zero {};
        const auto low = __builtin_shufflevector (intoLeft, intoRight, 0, 4, 1, 5);
        const auto high = __builtin_shufflevector (intoLeft, intoRight, 2, 6, 3, 7);
        into[0] = __builtin_shufflevector (low, zero, 0, 1, 4, 5);
        into[1] = __builtin_shufflevector (low, zero, 2, 3, 6, 7);
        into[2] = __builtin_shufflevector (high, zero, 0, 1, 4, 5);
        into[3] = __builtin_shufflevector (high, zero, 2, 3, 6, 7);
        step (2);

        if (! s.bypassed)
        {
            auto echoLeft = wet.left * echoGain, echoRight = wet.right * echoGain;
            if (ducking)
            {
                echoLeft = echoLeft * duck;
                echoRight = echoRight * duck;
            }
            echoLeft = echoLeft * wetGain;
            echoRight = echoRight * wetGain;

            alignas (16) float sizes[chunk];
            Simd::store (sizes, Simd::max (Simd::abs (echoLeft), Simd::abs (echoRight)));
            for (int j = 0; j < chunkLength; ++j)
                peak = std::max (sizes[j], 0.9999f * peak);

            Simd::store (outLeft, rawLeft * dryGain + echoLeft);
            if (outRight != nullptr)
                Simd::store (outRight, rawRight * dryGain + echoRight);
            if (chunkLength < chunk)
            {
                std::copy (padded[0], padded[0] + chunkLength, left + i);
                if (right != nullptr)
                    std::copy (padded[1], padded[1] + chunkLength, right + i);
            }
        }
        step (3);
    };

    // Plans ahead for sample j of chunk c once it is voiced: a sample ahead, if the chunk has that sample,
    // and after its last, pads a finished plan; or, planning by chunk, a chunk ahead after its last.
    auto planAfter = [&](int c, int j) __attribute__ ((always_inline))
    {
        if constexpr (plannedByChunk)
        {
            if (j == chunk - 1)
                planAhead();
        }
        else
        {
            if (j < lengthOf (c) && planned < numSamples)
                planNext();
            if (j == chunk - 1)
                padLastChunk();
        }
    };
    // Voices sample j of chunk c's line inputs, if the chunk has that sample, and plans ahead for it.
    auto voiceSample = [&](int c, int j, Float4 (&into)[chunk]) __attribute__ ((always_inline))
    {
        if (j < lengthOf (c))
            into[j] = stereoVoice.template shapeOrSilence<style> (into[j]);
        planAfter (c, j);
    };
    auto voiceChunk = [&](int c, Float4 (&into)[chunk]) __attribute__ ((always_inline))
    {
        // Diffuse voices a whole chunk at once (see StereoVoice), then plans as far ahead.
        if constexpr (style == styleDiffuse)
        {
            if (lengthOf (c) == chunk)
            {
                stereoVoice.template shapeFourOrSilence<style> (into);
                for (int j = 0; j < chunk; ++j)
                    planAfter (c, j);
                return;
            }
        }
        for (int j = 0; j < chunk; ++j)
            voiceSample (c, j, into);
    };

    // Drives, clamps and writes chunk c's voiced line inputs, two samples to a register (all four in the
    // AVX2 build), then each line's samples written together. Past a partial chunk's end the line inputs
    // are the padding's, finished but not written.
    auto writeChunk = [&](int c, Float4 (&voiced)[chunk]) __attribute__ ((always_inline))
    {
        auto firstTwo = __builtin_shufflevector (voiced[0], voiced[1], 0, 1, 4, 5);
        auto lastTwo = __builtin_shufflevector (voiced[2], voiced[3], 0, 1, 4, 5);
        if constexpr (wide)
        {
            const auto all = stereoVoice.finish (Simd::joinWide (firstTwo, lastTwo));
            firstTwo = Simd::lowHalf (all);
            lastTwo = Simd::highHalf (all);
        }
        else
        {
            firstTwo = stereoVoice.finish (firstTwo);
            lastTwo = stereoVoice.finish (lastTwo);
        }
        writeSamples (lines[0], __builtin_shufflevector (firstTwo, lastTwo, 0, 2, 4, 6), lengthOf (c));
        writeSamples (lines[1], __builtin_shufflevector (firstTwo, lastTwo, 1, 3, 5, 7), lengthOf (c));
    };

    // Chunk c + 2 is read before chunk c is written: its samples lead the first sample still to be written
    // by up to this many. The reads stay clear of it, as no delay is shorter than shortestDelay (the glide
    // moves between targets that are not, and modulation only lengthens it) and the cubic reads two samples
    // past its position.
    constexpr int readLead = 3 * chunk - 1;
    constexpr int pointsAhead = 2;
    static_assert (shortestDelay - pointsAhead > readLead, "a read would reach a sample not yet written");
    // Lo-Fi's voicing is one long chain of dependent operations. Voiced a sample at a time between the
    // steps of the next chunk's mix, the chain keeps independent work within the processor's reach while
    // it waits: in the eight-lane build, whose mix is short, that gains 5 to 9 %. In the four-lane build it
    // gains nothing measurable, and the other styles' shorter chains lose by it: they voice a chunk at a time.
    constexpr bool voicingSpread = style == styleLoFi && wide;
    Float4 lineInput[4][chunk] {};
    if constexpr (! plannedByChunk)
    {
        while (planned < std::min (3 * chunk, numSamples))
            planNext();
        padLastChunk();
    }
    else
    {
        for (int c = 0; c < 3; ++c)
            planAhead();
    }
    for (int c = -2; c < chunks; ++c)
    {
        const bool voicing = c + 1 >= 0 && c + 1 < chunks;
        auto& toVoice = lineInput[(c + 1) & 3];
        if (c + 2 < chunks)
            mixChunk (
                c + 2, readChunk (c + 2), lineInput[(c + 2) & 3], [&](int j) __attribute__ ((always_inline)) {
                    if constexpr (voicingSpread)
                        if (voicing)
                            voiceSample (c + 1, j, toVoice);
                });
        else if (voicingSpread && voicing)
            voiceChunk (c + 1, toVoice);
        if (c >= 0)
            writeChunk (c, lineInput[c & 3]);
        if constexpr (! voicingSpread)
            if (voicing)
                voiceChunk (c + 1, toVoice);
    }

    mixSmoothed = mix;
    feedbackSmoothed = feedback;
    duckEnvelope = envelope;
    echoPeak = peak;
    settings.duckMin = duckMin;
    windowPeak = windowMax;
    windowCount = windowSamples;
    Simd::store (currentDelay, delays);
    Simd::store (lfoPhase, phases);
    wowAndFlutter.keep (oscillators, numSamples);
}

void EchoEngine::render (float* left, float* right, int numSamples, BlockSettings& s) noexcept
{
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

    mixSmoothed = s.mixTarget;
    feedbackSmoothed = s.feedbackTarget;
    publishReadouts (s);
}
