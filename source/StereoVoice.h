#pragma once

#include "FastMath.h"
#include "ParameterTable.h"
#include "Processor.h"

#include <immintrin.h>

// Both channels' write path in one SSE register, lane 0 left and lane 1 right: the same float operations
// as processTone, in the same order, so that each lane gives the one-channel result to the bit. The
// state stays in registers for a whole block and goes back into the tones at its end. The drive, which
// no later sample's voicing depends on, is a separate step, so that it can run for several samples at once.
class StereoVoice
{
public:
    StereoVoice (EchoProcessor::Tone (&t)[2], const BlockSettings& s)
        : tones (t),
          frozen (s.freezeOn),
          driven (s.driveOn && ! s.freezeOn),
          lowCutCoefficient (_mm_set1_ps (s.lowCutCoefficient)),
          highCutCoefficient (_mm_set1_ps (s.highCutCoefficient)),
          svfFrequency (_mm_set1_ps (s.svfFrequency)),
          lofiCoefficient (_mm_set1_ps (s.lofiCoefficient)),
          holdIncrement (_mm_set1_ps (s.holdIncrement)),
          driveGain (_mm_set1_ps (s.driveGain)),
          driveScale (_mm_set1_ps (1.0f / s.driveGain))
    {
        load();
    }
    ~StereoVoice() { store(); }

    // The two inputs voiced up to the drive; frozen, they pass untouched. A lane is NaN here exactly when
    // processTone would return NaN for it.
    template <int style>
    [[gnu::always_inline]] __m128 shape (__m128 x) noexcept
    {
        if (frozen)
            return x;

        lowCut = _mm_add_ps (lowCut, _mm_mul_ps (_mm_sub_ps (x, lowCut), lowCutCoefficient));
        x = _mm_sub_ps (x, lowCut);

        if constexpr (style == styleDub)
        {
            const auto f = svfFrequency;
            svfLow = _mm_add_ps (svfLow, _mm_mul_ps (f, svfBand));
            const auto feedback = _mm_sub_ps (_mm_sub_ps (x, svfLow), _mm_mul_ps (FastMath::splat (0.55f), svfBand));
            svfBand = _mm_add_ps (svfBand, _mm_mul_ps (f, feedback));
            x = _mm_add_ps (svfLow, _mm_mul_ps (FastMath::splat (0.35f), svfBand));
        }
        else
        {
            if constexpr (style == styleLoFi)
                x = degrade (x);

            const auto c = highCutCoefficient;
            highCut1 = _mm_add_ps (highCut1, _mm_mul_ps (_mm_sub_ps (x, highCut1), c));
            highCut2 = _mm_add_ps (highCut2, _mm_mul_ps (_mm_sub_ps (highCut1, highCut2), c));
            x = highCut2;

            if constexpr (style == styleDiffuse)
                x = diffuse (x);
        }
        return x;
    }

    // shape, and as processTone's caller does for a non-finite result: a channel whose voicing overflowed
    // (only huge input gets there) starts afresh and writes silence, or its state would silence it for ever.
    template <int style>
    [[gnu::always_inline]] __m128 shapeOrSilence (__m128 x) noexcept
    {
        const auto shaped = shape<style> (x);
        if ((_mm_movemask_ps (_mm_cmpunord_ps (shaped, shaped)) & 3) == 0) [[likely]]
            return shaped;

        float values[4];
        _mm_storeu_ps (values, shaped);
        for (int channel = 0; channel < 2; ++channel)
            if (std::isnan (values[channel]))
            {
                clear (channel);
                values[channel] = 0.0f;
            }
        return _mm_loadu_ps (values);
    }

    // The samples to write for shaped inputs, in any of the four lanes: the drive, then the lines' clamp.
    // Dividing by the drive's gain is a multiplication by its reciprocal here, within a rounding of it.
    [[gnu::always_inline]] __m128 finish (__m128 x) const noexcept
    {
        if (driven)
            x = _mm_mul_ps (FastMath::tanhQuad (_mm_mul_ps (x, driveGain)), driveScale);
        return clampWritten (x);
    }

    // finish of two registers of samples at once, in the eight lanes of an AVX register.
    __attribute__ ((target ("avx2"))) void finishWide (__m128& firstTwo, __m128& lastTwo) const noexcept
    {
        auto x = _mm256_set_m128 (lastTwo, firstTwo);
        if (driven)
        {
            x = _mm256_mul_ps (x, _mm256_set_m128 (driveGain, driveGain));
            FastMath::tanhInPlace (x);
            x = _mm256_mul_ps (x, _mm256_set_m128 (driveScale, driveScale));
        }
        x = _mm256_min_ps (_mm256_set1_ps (4.0f), _mm256_max_ps (_mm256_set1_ps (-4.0f), x));
        firstTwo = _mm256_castps256_ps128 (x);
        lastTwo = _mm256_extractf128_ps (x, 1);
    }

private:
    EchoProcessor::Tone (&tones)[2];
    const bool frozen, driven;
    // The block's coefficients in every lane, so that the loops do not spread them again each sample.
    const __m128 lowCutCoefficient, highCutCoefficient, svfFrequency, lofiCoefficient, holdIncrement, driveGain,
        driveScale;
    __m128 lowCut, highCut1, highCut2, held, holdPhase, envelope, svfLow, svfBand;
    // Lo-Fi's four smoothing stages as separate values rather than an array, which GCC keeps in memory.
    __m128 stage0, stage1, stage2, stage3;
    float* allpassAt[2][4];
    float* allpassBegin[2][4];
    float* allpassEnd[2][4];

    static __m128 pairOf (float left, float right) noexcept { return _mm_set_ps (0.0f, 0.0f, right, left); }

    static float lane (__m128 v, int channel) noexcept
    {
        float values[4];
        _mm_storeu_ps (values, v);
        return values[channel];
    }

    static __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }

    // Clamped to -4 .. 4, NaN kept, as clampWritten does.
    static __m128 clampWritten (__m128 x) noexcept
    {
        return _mm_min_ps (FastMath::splat (4.0f), _mm_max_ps (FastMath::splat (-4.0f), x));
    }

    static __m128 abs (__m128 x) noexcept { return _mm_andnot_ps (FastMath::splat (-0.0f), x); }

    // std::round: to nearest, halves away from zero; values of 2^23 and more are whole already.
    static __m128 roundAway (__m128 v) noexcept
    {
        const auto sign = _mm_and_ps (v, FastMath::splat (-0.0f));
        const auto truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (v));
        const auto half = _mm_cmpge_ps (abs (_mm_sub_ps (v, truncated)), FastMath::splat (0.5f));
        const auto away = _mm_and_ps (half, _mm_or_ps (FastMath::splat (1.0f), sign));
        const auto rounded = _mm_or_ps (abs (_mm_add_ps (truncated, away)), sign);
        return select (_mm_cmplt_ps (abs (v), FastMath::splat (8388608.0f)), rounded, v);
    }

    [[gnu::always_inline]] __m128 degrade (__m128 x) noexcept
    {
        const auto d = _mm_sub_ps (x, stage0);
        envelope = _mm_add_ps (envelope, _mm_mul_ps (_mm_sub_ps (abs (d), envelope), FastMath::splat (0.002f)));
        const auto level = _mm_mul_ps (FastMath::splat (0.25f), _mm_add_ps (abs (x), FastMath::splat (0.000001f)));
        // Twice the envelope as its sum with itself, the same number one step sooner on the chain.
        auto k = _mm_sub_ps (_mm_div_ps (_mm_add_ps (envelope, envelope), _mm_add_ps (envelope, level)),
                             FastMath::splat (0.5f));
        k = select (_mm_cmplt_ps (k, _mm_setzero_ps()), _mm_setzero_ps(), _mm_min_ps (FastMath::splat (0.8f), k));
        x = _mm_sub_ps (x, _mm_mul_ps (k, d));

        const auto c = lofiCoefficient;
        stage0 = _mm_add_ps (stage0, _mm_mul_ps (_mm_sub_ps (x, stage0), c));
        stage1 = _mm_add_ps (stage1, _mm_mul_ps (_mm_sub_ps (stage0, stage1), c));
        stage2 = _mm_add_ps (stage2, _mm_mul_ps (_mm_sub_ps (stage1, stage2), c));
        stage3 = _mm_add_ps (stage3, _mm_mul_ps (_mm_sub_ps (stage2, stage3), c));

        // Most samples hold the last step: the next one is found only when it is due. Multiplying by
        // 1/1024 gives the same float as dividing by 1024, both being exact scalings by a power of two.
        holdPhase = _mm_add_ps (holdPhase, holdIncrement);
        const auto due = _mm_cmpge_ps (holdPhase, FastMath::splat (1.0f));
        if ((_mm_movemask_ps (due) & 3) != 0)
        {
            holdPhase = select (due, _mm_sub_ps (holdPhase, FastMath::splat (1.0f)), holdPhase);
            const auto step = roundAway (_mm_mul_ps (stage3, FastMath::splat (1024.0f)));
            held = select (due, _mm_mul_ps (step, FastMath::splat (1.0f / 1024.0f)), held);
        }
        return held;
    }

    // The four allpass stages, both channels in the lanes; each channel's buffers have their own lengths,
    // so each is stepped through with a pointer of its own.
    [[gnu::always_inline]] __m128 diffuse (__m128 x) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            float* left = allpassAt[0][k];
            float* right = allpassAt[1][k];
            const auto stored = _mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right));
            const auto v = _mm_sub_ps (stored, _mm_mul_ps (FastMath::splat (0.62f), x));
            const auto written = _mm_add_ps (x, _mm_mul_ps (FastMath::splat (0.62f), v));
            _mm_store_ss (left, written);
            _mm_store_ss (right, _mm_shuffle_ps (written, written, _MM_SHUFFLE (1, 1, 1, 1)));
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
            return pairOf (tones[0].*member, tones[1].*member);
        };
        lowCut = pair (&EchoProcessor::Tone::lowCutState);
        highCut1 = pair (&EchoProcessor::Tone::highCut1);
        highCut2 = pair (&EchoProcessor::Tone::highCut2);
        held = pair (&EchoProcessor::Tone::heldSample);
        holdPhase = pair (&EchoProcessor::Tone::holdPhase);
        envelope = pair (&EchoProcessor::Tone::lofiEnvelope);
        svfLow = pair (&EchoProcessor::Tone::svfLow);
        svfBand = pair (&EchoProcessor::Tone::svfBand);
        auto stage = [this] (int j)
        {
            return pairOf (tones[0].lofiStage[j], tones[1].lofiStage[j]);
        };
        stage0 = stage (0);
        stage1 = stage (1);
        stage2 = stage (2);
        stage3 = stage (3);
        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k < 4; ++k)
            {
                auto& buffer = tones[channel].allpass[k];
                allpassBegin[channel][k] = buffer.data();
                allpassEnd[channel][k] = buffer.data() + buffer.size();
                allpassAt[channel][k] = buffer.data() + tones[channel].allpassPos[k];
            }
    }

    void clear (int channel) noexcept
    {
        store();
        tones[channel].clear();
        load();
    }

    [[gnu::always_inline]] void store() const noexcept
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& t = tones[channel];
            t.lowCutState = lane (lowCut, channel);
            t.highCut1 = lane (highCut1, channel);
            t.highCut2 = lane (highCut2, channel);
            t.heldSample = lane (held, channel);
            t.holdPhase = lane (holdPhase, channel);
            t.lofiEnvelope = lane (envelope, channel);
            t.svfLow = lane (svfLow, channel);
            t.svfBand = lane (svfBand, channel);
            t.lofiStage[0] = lane (stage0, channel);
            t.lofiStage[1] = lane (stage1, channel);
            t.lofiStage[2] = lane (stage2, channel);
            t.lofiStage[3] = lane (stage3, channel);
            for (int k = 0; k < 4; ++k)
                t.allpassPos[k] = (int) (allpassAt[channel][k] - allpassBegin[channel][k]);
        }
    }
};
