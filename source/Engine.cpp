#include "FastMath.h"
#include "ParameterIds.h"
#include "Processor.h"
#include "Readings.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 2.0 * FastMath::pi;

float clampWritten (float x) noexcept { return x < -4.0f ? -4.0f : (x > 4.0f ? 4.0f : x); }

// Non-finite input must not reach the lines, the ducker or the meters, where it would stay for ever.
float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

// floor() without a library call; exact for every phase a grain can hold.
double floorOf (double v) noexcept
{
    const auto truncated = (double) (long long) v;
    return truncated > v ? truncated - 1.0 : truncated;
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

//==============================================================================
template <int style>
float EchoProcessor::readDelayAs (int channel, double d, const BlockSettings& s) const noexcept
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
        const double phi = reversePhase[channel];
        const double phaseA = phi - floorOf (phi);
        const double phaseB = (phi + 0.5) - floorOf (phi + 0.5);

        double sines[2];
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

template <int style>
float EchoProcessor::voice (Tone& t, float x, const BlockSettings& s) noexcept
{
    t.lowCutState += (x - t.lowCutState) * s.lowCutCoefficient;
    x = x - t.lowCutState;

    if constexpr (style == styleDub)
    {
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
            float k = 2.0f * t.lofiEnvelope / (t.lofiEnvelope + 0.25f * (std::abs (x) + 0.000001f)) - 0.5f;
            k = k < 0.0f ? 0.0f : std::min (k, 0.8f);
            x = x - k * d;

            t.lofiStage[0] += (x - t.lofiStage[0]) * s.lofiCoefficient;
            for (int j = 1; j < 4; ++j)
                t.lofiStage[j] += (t.lofiStage[j - 1] - t.lofiStage[j]) * s.lofiCoefficient;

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
    if (s.freezeOn)
        return clampWritten (x);

    x = voice<style> (t, x, s);
    if (s.driveOn)
        x = FastMath::tanhOf (x * s.driveGain) / s.driveGain;
    return clampWritten (x);
}

template <int style>
void EchoProcessor::processTonePair (float& left, float& right, const BlockSettings& s) noexcept
{
    if (s.freezeOn)
    {
        left = clampWritten (left);
        right = clampWritten (right);
        return;
    }

    left = voice<style> (tones[0], left, s);
    right = voice<style> (tones[1], right, s);
    if (s.driveOn)
    {
        // Both channels' saturation in one register.
        double driven[2];
        _mm_storeu_pd (driven, FastMath::tanhPair (_mm_set_pd ((double) (right * s.driveGain),
                                                               (double) (left * s.driveGain))));
        left = (float) driven[0] / s.driveGain;
        right = (float) driven[1] / s.driveGain;
    }
    left = clampWritten (left);
    right = clampWritten (right);
}

float EchoProcessor::processTone (Tone& t, float x, const BlockSettings& s) noexcept
{
    return withStyle (s.style, [&] (auto style) { return processToneAs<decltype (style)::value> (t, x, s); });
}

//==============================================================================
void EchoProcessor::readHostTempo()
{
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

template <int style>
void EchoProcessor::writeLines (float left, float right, const BlockSettings& s) noexcept
{
    processTonePair<style> (left, right, s);
    writeLine (0, left);
    writeLine (1, right);
}

void EchoProcessor::advanceHistory (float level, bool bypassed) noexcept
{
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

void EchoProcessor::publishReadouts (const BlockSettings& s) noexcept
{
    if (s.bypassed)
    {
        echoLevelDb.store (-100.0f);
        duckGainDb.store (0.0f);
        return;
    }

    echoLevelDb.store (Readings::decibels (echoPeak, -100.0f));
    duckGainDb.store (s.duckAmount < 0.001f ? 0.0f : Readings::decibels (s.duckMin, -60.0f));
}

template <int route>
void EchoProcessor::renderSamplesForStyle (float* left, float* right, int numSamples, BlockSettings& s) noexcept
{
    withStyle (s.style,
               [&] (auto style)
               {
                   constexpr int st = decltype (style)::value;
                   if (s.modDepth > 0.0)
                       renderSamples<route, st, true> (left, right, numSamples, s);
                   else
                       renderSamples<route, st, false> (left, right, numSamples, s);
               });
}

template <int route, int style, bool modulated>
void EchoProcessor::renderSamples (float* left, float* right, int numSamples, BlockSettings& s) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        mixSmoothed += s.mixStep;
        feedbackSmoothed += s.feedbackStep;

        const float xL = finiteOrZero (left[i]);
        const float xR = right != nullptr ? finiteOrZero (right[i]) : xL;

        for (int k = 0; k < 2; ++k)
        {
            lfoPhase[k] += s.oscillatorIncrement[k];
            if (lfoPhase[k] > twoPi)
                lfoPhase[k] -= twoPi;
        }
        double m = 0.0, mR = 0.0;
        if constexpr (modulated)
        {
            double sines[2];
            _mm_storeu_pd (sines, FastMath::sineOfPhases (_mm_loadu_pd (lfoPhase)));
            m = s.modDepth * (1.0 + 0.8 * sines[0] + 0.2 * sines[1]);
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
            const float c = s.crossfeed;
            writeLines<style> (((1.0f - c) * wetL + c * wetR) * g + s.inputGain * xL,
                               (c * wetL + (1.0f - c) * wetR) * g + s.inputGain * xR, s);
        }
        else if constexpr (route == routeMono)
        {
            writeLine (0, processToneAs<style> (tones[0], 0.5f * s.inputGain * (xL + xR) + g * wetL, s));
            lines[1].write (0.0f);
            wetR = wetL;
        }
        else
        {
            wetR = readDelayAs<style> (1, currentDelay[0] + m, s);
            writeLines<style> (0.5f * s.inputGain * (xL + xR) + g * wetR, g * wetL, s);
        }

        if constexpr (style == styleReverse)
        {
            for (int c = 0; c < 2; ++c)
            {
                reversePhase[c] += 1.0 / std::max (currentDelay[c], 64.0);
                if (reversePhase[c] >= 1.0)
                    reversePhase[c] -= 1.0;
            }
        }

        const float level = std::max (std::abs (xL), std::abs (xR));
        duckEnvelope += (level > duckEnvelope ? s.attackCoefficient : s.releaseCoefficient) * (level - duckEnvelope);
        const float duckGain = 1.0f - s.duckAmount * std::min (5.0f * duckEnvelope, 1.0f);
        s.duckMin = std::min (s.duckMin, duckGain);

        float eL = wetL * s.echoGain * duckGain;
        float eR = wetR * s.echoGain * duckGain;

        advanceHistory (level, s.bypassed);

        if (s.bypassed)
            continue;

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

void EchoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    for (int ch = 2; ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numChannels == 0 || numSamples == 0 || lines[0].buffer.empty())
        return;

    readHostTempo();

    auto s = makeBlockSettings (numChannels, numSamples);
    applyRouteChange (s.route);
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

    mixSmoothed = s.mixTarget;
    feedbackSmoothed = s.feedbackTarget;
    publishReadouts (s);
}
