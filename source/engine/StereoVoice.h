#pragma once

#include "EchoEngine.h"
#include "FastMath.h"
#include "ParameterTable.h"
#include "Simd.h"

#include <cmath>

// Both channels' write path in one four-lane register, lane 0 left and lane 1 right, each lane one
// channel's voicing. The state stays in registers for a whole block and goes back into the tones at its
// end. The drive, which no later sample's voicing depends on, is a separate step, so that it can run for
// several samples at once. Given the same tone twice and the same input in both lanes, it voices one
// channel, as processTone does.
class StereoVoice
{
    using Float4 = Simd::Float4;

public:
    StereoVoice (EchoEngine::Tone& left, EchoEngine::Tone& right, const BlockSettings& s)
        : tones { &left, &right },
          frozen (s.freezeOn),
          driven (s.driveOn && ! s.freezeOn),
          lowCutCoefficient (splat (s.lowCutCoefficient)),
          highCutCoefficient (splat (s.highCutCoefficient)),
          svfFrequency (splat (s.svfFrequency)),
          lofiCoefficient (splat (s.lofiCoefficient)),
          holdIncrement (splat (s.holdIncrement)),
          driveGain (splat (s.driveGain)),
          driveScale (splat (1.0f / s.driveGain))
    {
        load();
    }
    ~StereoVoice() { store(); }

    // The two inputs voiced up to the drive; frozen, they pass untouched. A lane is NaN here exactly when
    // the channel's voicing would be NaN.
    template <int style>
    [[gnu::always_inline]] Float4 shape (Float4 x) noexcept
    {
        if (frozen)
            return x;

        x = filter<style> (x);
        if constexpr (style == styleDiffuse)
            x = diffuse (x);
        return x;
    }

    // shape, and as processTone's caller does for a non-finite result: a channel whose voicing overflowed
    // (only huge input gets there) starts afresh and writes silence, or its state would silence it for ever.
    template <int style>
    [[gnu::always_inline]] Float4 shapeOrSilence (Float4 x) noexcept
    {
        auto shaped = shape<style> (x);
        if (! Simd::any (shaped != shaped, 2)) [[likely]]
            return shaped;

        for (int channel = 0; channel < 2; ++channel)
            if (std::isnan (shaped[channel]))
            {
                clear (channel);
                shaped[channel] = 0.0f;
            }
        return shaped;
    }

    // Four consecutive samples' inputs voiced in place, as shapeOrSilence voices them one after another.
    // Each of Diffuse's allpass stages reads what it wrote a whole buffer ago, eight samples or more, so
    // the four go through a stage together, with one load and one store per channel.
    template <int style>
    [[gnu::always_inline]] void shapeFourOrSilence (Float4 (&x)[4]) noexcept
    {
        if constexpr (style == styleDiffuse)
            if (! frozen && diffuseFour (x))
                return;
        for (auto& sample : x)
            sample = shapeOrSilence<style> (sample);
    }

    // The samples to write for shaped inputs, in any of the lanes, four or eight: the drive, then the
    // lines' clamp to -4 .. 4, NaN kept. Dividing by the drive's gain is a multiplication by its
    // reciprocal here, within a rounding of it.
    template <typename V>
    [[gnu::always_inline]] V finish (V x) const noexcept
    {
        if (driven)
        {
            x = x * Simd::repeat<V> (driveGain);
            FastMath::tanhInPlace (x);
            x = x * Simd::repeat<V> (driveScale);
        }
        return Simd::clamp (x, -4.0f, 4.0f);
    }

private:
    EchoEngine::Tone* const tones[2];
    const bool frozen, driven;
    // The block's coefficients in every lane, so that the loops do not spread them again each sample.
    const Float4 lowCutCoefficient, highCutCoefficient, svfFrequency, lofiCoefficient, holdIncrement, driveGain,
        driveScale;
    Float4 lowCut, highCut1, highCut2, held, holdPhase, envelope, svfLow, svfBand;
    // Lo-Fi's four smoothing stages as separate values rather than an array, which GCC keeps in memory.
    Float4 stage0, stage1, stage2, stage3;
    float* allpassAt[2][4];
    float* allpassBegin[2][4];
    float* allpassEnd[2][4];

    static Float4 splat (float k) noexcept { return Simd::broadcast<Float4> (k); }

    // std::round: to nearest, halves away from zero; values of 2^23 and more are whole already.
    static Float4 roundAway (Float4 v) noexcept
    {
        const auto sign = Simd::bitAnd (v, splat (-0.0f));
        const auto truncated = Simd::convert<Float4> (Simd::convert<Simd::Int4> (v));
        const auto half = Simd::abs (v - truncated) >= splat (0.5f);
        const auto away = Simd::keepWhere (half, Simd::bitOr (splat (1.0f), sign));
        const auto rounded = Simd::bitOr (Simd::abs (truncated + away), sign);
        return Simd::select (Simd::abs (v) < splat (8388608.0f), rounded, v);
    }

    // Lo-Fi's grit, then four smoothing stages and the hold. x is pulled back by a share k of how far it ran
    // from the first stage s0, d = x - s0, with k = 2e / (e + l) - 0.5 limited to 0 .. 0.8, from d's
    // envelope e against the input's level l; then s0 += (x - k d - s0) c. Each sample's s0 waits for the
    // last one's, so that is written to keep the chain from s0 to s0 short: l, 2 c d and 0.75 (2 c d)
    // beside it; the envelope's step added to e and to e + l apart, so that the division waits for one sum
    // rather than two; the quotient limited and multiplied straight into s0. On the chain are 10
    // operations, 32 cycles on a processor of 3-cycle sums and products and an 11-cycle division, down
    // from 15 and 47 for the steps as they read. The envelope keeps its own form: expanded, it rounds
    // differently every sample and the hold's steps flip far more often.
    [[gnu::always_inline]] Float4 degrade (Float4 x) noexcept
    {
        const auto c = lofiCoefficient;
        const auto level = splat (0.25f) * (Simd::abs (x) + splat (0.000001f)); // l = (|x| + 1e-6) / 4
        const auto d = x - stage0;                                              // d = x - s0
        const auto twiceCd = d * (c + c);                                       // 2 c d, exactly twice c d
        const auto rise = (Simd::abs (d) - envelope) * splat (0.002f);          // (|d| - e) 0.002
        const auto envelopeAndLevel = envelope + level;                         // e + l, before the step
        envelope = envelope + rise;                                             // e += (|d| - e) 0.002
        // (k + 0.5) / 2 = e / (e + l), limited to 0.25 .. 0.65 as k is to 0 .. 0.8: half of 2e / (e + l) and
        // of its limits, exactly, without the doubling. A NaN stays NaN.
        const auto halfShare = Simd::clamp (envelope / (envelopeAndLevel + rise), 0.25f, 0.65f);
        // s0 + (x - k d - s0) c = s0 + c d (1 - k) = (s0 + 1.5 c d) - c d (k + 0.5)
        //                       = (s0 + 0.75 (2 c d)) - (2 c d) (k + 0.5) / 2, the same floats
        stage0 = (stage0 + splat (0.75f) * twiceCd) - twiceCd * halfShare;
        stage1 = stage1 + (stage0 - stage1) * c;
        stage2 = stage2 + (stage1 - stage2) * c;
        stage3 = stage3 + (stage2 - stage3) * c;

        // Most samples hold the last step: the next one is found only when it is due. Multiplying by
        // 1/1024 gives the same float as dividing by 1024, both being exact scalings by a power of two.
        holdPhase = holdPhase + holdIncrement;
        const auto due = holdPhase >= splat (1.0f);
        if (Simd::any (due, 2))
        {
            holdPhase = Simd::select (due, holdPhase - splat (1.0f), holdPhase);
            const auto step = roundAway (stage3 * splat (1024.0f));
            held = Simd::select (due, step * splat (1.0f / 1024.0f), held);
        }
        return held;
    }

    // The style's filters, up to Diffuse's allpass stages.
    template <int style>
    [[gnu::always_inline]] Float4 filter (Float4 x) noexcept
    {
        lowCut = lowCut + (x - lowCut) * lowCutCoefficient;
        x = x - lowCut;

        if constexpr (style == styleDub)
        {
            const auto f = svfFrequency;
            svfLow = svfLow + f * svfBand;
            svfBand = svfBand + f * ((x - svfLow) - splat (0.55f) * svfBand);
            return svfLow + splat (0.35f) * svfBand;
        }
        else
        {
            if constexpr (style == styleLoFi)
                x = degrade (x);

            const auto c = highCutCoefficient;
            highCut1 = highCut1 + (x - highCut1) * c;
            highCut2 = highCut2 + (highCut1 - highCut2) * c;
            return highCut2;
        }
    }

    // Diffuse's voicing of four consecutive samples, each channel's four in one register through each
    // allpass stage. What the stages write is stored only once no result is NaN, as then no sample would
    // have started its channel afresh; otherwise the filters go back to where the four began and it
    // returns false, for them to be voiced one at a time.
    [[gnu::always_inline]] bool diffuseFour (Float4 (&x)[4]) noexcept
    {
        const Float4 lowCutBefore = lowCut, highCut1Before = highCut1, highCut2Before = highCut2;
        Float4 filtered[4];
        for (int j = 0; j < 4; ++j)
            filtered[j] = filter<styleDiffuse> (x[j]);

        // Lane j of channel c's register is sample j's lane c.
        const auto firstTwo = __builtin_shufflevector (filtered[0], filtered[1], 0, 4, 1, 5);
        const auto lastTwo = __builtin_shufflevector (filtered[2], filtered[3], 0, 4, 1, 5);
        Float4 channel[2] = { __builtin_shufflevector (firstTwo, lastTwo, 0, 1, 4, 5),
                              __builtin_shufflevector (firstTwo, lastTwo, 2, 3, 6, 7) };
        Float4 written[2][4];
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 2; ++c)
            {
                const auto v = fourStored (c, k) - splat (0.62f) * channel[c];
                written[c][k] = channel[c] + splat (0.62f) * v;
                channel[c] = v;
            }

        if (Simd::any (channel[0] != channel[0]) || Simd::any (channel[1] != channel[1])) [[unlikely]]
        {
            lowCut = lowCutBefore;
            highCut1 = highCut1Before;
            highCut2 = highCut2Before;
            return false;
        }
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 2; ++c)
                storeFour (c, k, written[c][k]);

        const auto low = __builtin_shufflevector (channel[0], channel[1], 0, 4, 1, 5);
        const auto high = __builtin_shufflevector (channel[0], channel[1], 2, 6, 3, 7);
        x[0] = low;
        x[1] = __builtin_shufflevector (low, low, 2, 3, 0, 1);
        x[2] = high;
        x[3] = __builtin_shufflevector (high, high, 2, 3, 0, 1);
        return true;
    }

    // The four values from channel c's allpass stage k's position on, and the four stored there in
    // their place, the position then four on; across the buffer's end one value at a time.
    [[gnu::always_inline]] Float4 fourStored (int c, int k) const noexcept
    {
        const float* at = allpassAt[c][k];
        if (allpassEnd[c][k] - at >= 4) [[likely]]
            return Simd::load<Float4> (at);
        Float4 values;
        for (int j = 0; j < 4; ++j)
        {
            values[j] = *at;
            if (++at == allpassEnd[c][k])
                at = allpassBegin[c][k];
        }
        return values;
    }

    [[gnu::always_inline]] void storeFour (int c, int k, Float4 values) noexcept
    {
        float* at = allpassAt[c][k];
        if (allpassEnd[c][k] - at > 4) [[likely]]
        {
            Simd::store (at, values);
            allpassAt[c][k] = at + 4;
            return;
        }
        for (int j = 0; j < 4; ++j)
        {
            *at = values[j];
            if (++at == allpassEnd[c][k])
                at = allpassBegin[c][k];
        }
        allpassAt[c][k] = at;
    }

    // The four allpass stages, both channels in the lanes; each channel's buffers have their own lengths,
    // so each is stepped through with a pointer of its own.
    [[gnu::always_inline]] Float4 diffuse (Float4 x) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            float* left = allpassAt[0][k];
            float* right = allpassAt[1][k];
            const Float4 stored { *left, *right };
            const auto v = stored - splat (0.62f) * x;
            const auto written = x + splat (0.62f) * v;
            *left = written[0];
            *right = written[1];
            allpassAt[0][k] = ++left == allpassEnd[0][k] ? allpassBegin[0][k] : left;
            allpassAt[1][k] = ++right == allpassEnd[1][k] ? allpassBegin[1][k] : right;
            x = v;
        }
        return x;
    }

    [[gnu::always_inline]] void load() noexcept
    {
        auto pair = [this] (auto member)
        {
            return Float4 { tones[0]->*member, tones[1]->*member };
        };
        lowCut = pair (&EchoEngine::Tone::lowCutState);
        highCut1 = pair (&EchoEngine::Tone::highCut1);
        highCut2 = pair (&EchoEngine::Tone::highCut2);
        held = pair (&EchoEngine::Tone::heldSample);
        holdPhase = pair (&EchoEngine::Tone::holdPhase);
        envelope = pair (&EchoEngine::Tone::lofiEnvelope);
        svfLow = pair (&EchoEngine::Tone::svfLow);
        svfBand = pair (&EchoEngine::Tone::svfBand);
        auto stage = [this] (int j)
        {
            return Float4 { tones[0]->lofiStage[j], tones[1]->lofiStage[j] };
        };
        stage0 = stage (0);
        stage1 = stage (1);
        stage2 = stage (2);
        stage3 = stage (3);
        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k < 4; ++k)
            {
                auto& buffer = tones[channel]->allpass[k];
                allpassBegin[channel][k] = buffer.data();
                allpassEnd[channel][k] = buffer.data() + buffer.size();
                allpassAt[channel][k] = buffer.data() + tones[channel]->allpassPos[k];
            }
    }

    void clear (int channel) noexcept
    {
        store();
        tones[channel]->clear();
        load();
    }

    [[gnu::always_inline]] void store() const noexcept
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& t = *tones[channel];
            auto at = [channel] (Float4 v)
            {
                return v[channel];
            };
            t.lowCutState = at (lowCut);
            t.highCut1 = at (highCut1);
            t.highCut2 = at (highCut2);
            t.heldSample = at (held);
            t.holdPhase = at (holdPhase);
            t.lofiEnvelope = at (envelope);
            t.svfLow = at (svfLow);
            t.svfBand = at (svfBand);
            t.lofiStage[0] = at (stage0);
            t.lofiStage[1] = at (stage1);
            t.lofiStage[2] = at (stage2);
            t.lofiStage[3] = at (stage3);
            for (int k = 0; k < 4; ++k)
                t.allpassPos[k] = (int) (allpassAt[channel][k] - allpassBegin[channel][k]);
        }
    }
};
