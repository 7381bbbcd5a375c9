#include "PerFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

using namespace hosting;

namespace
{
// Largest output magnitude for input within ±1, whatever the parameters:
// - dry: |x| <= 1 and the dry gain min (2 (1 - mix), 1) <= 1, so the dry term is at most 1;
// - every sample written into a line is clamped to ±4;
// - one interpolated read weighs four neighbours with Hermite weights whose absolute values sum to at
//   most 1.25 (1/16 + 9/16 + 9/16 + 1/16 halfway between samples), so one read is at most 5;
// - Space adds three reads weighted 0.55 + 0.4 + 0.3 = 1.25 (at most 6.25); Reverse adds two grains
//   weighted sin² + cos² = 1 (at most 5); every other style reads once (at most 5);
// - the echo gain is (1 + 1.2 drive) (1 + 1.5 style drive) (× 1.25 for Dub); at drive 100 % that is
//   2.2 × 1.675 × 1.25 = 4.60625 for Dub, 2.2 × 1.3 = 2.86 for Space, 2.2 × 1.48 = 3.256 for Analog
//   and 2.2 for Reverse; ducking and the wet gain only lower it;
// - so the echo term is at most max (5 × 4.60625, 6.25 × 2.86, 5 × 3.256, 5 × 2.2) = 23.03125 (Dub),
//   and |out| <= 1 + 23.03125. A little headroom covers float rounding.
constexpr float outputBound = (1.0f + 5.0f * 4.60625f) * 1.0001f;

// The plug-in reports a 10 s tail: after hostile input stops, its output must be clean again by then.
constexpr double tailSeconds = 10.0;

constexpr double sampleRates[] = { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int largestBlock = 4096;
constexpr std::uint32_t defaultSeed = 0x0D3DE5u;
constexpr double defaultSeconds = 1500.0; // of audio per format: about half a minute each in Release

double envNumber (const char* name, double fallback)
{
    if (const char* text = std::getenv (name))
        if (const double v = std::atof (text); v > 0.0)
            return v;
    return fallback;
}

struct Totals
{
    double audioSeconds = 0, hostileSeconds = 0;
    long long blocks = 0, blocksBeyondPrepared = 0, emptyBlocks = 0, automationEvents = 0, samplesChecked = 0;
    int prepares = 0, stateRestores = 0;
    double slowestRecoverySeconds = 0;
    float loudestChecked = 0;
    long long nonFiniteWhileHostile = 0;
};

enum class Signal
{
    silence,
    sine,
    noise,
    clicks,
    square,
    // hostile
    nan,
    infinities,
    denormals,
    huge,
    poisonedNoise
};

// Test input in segments of 20 ms to 0.5 s. Ordinary signals stay within ±1; hostile ones are NaN,
// infinities, denormals, overloads and full-scale squares.
class InputGenerator
{
public:
    InputGenerator (std::mt19937& r, double rate) : rng (r), sampleRate (rate) {}

    // Samples at positions within [hostileStart, hostileEnd) are hostile.
    void fill (juce::AudioBuffer<float>& buffer, juce::int64 position, juce::int64 hostileStart, juce::int64 hostileEnd)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const bool hostile = position + i >= hostileStart && position + i < hostileEnd;
            if (remaining-- <= 0 || hostile != inHostile)
                startSegment (hostile);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, next (ch));
            phase += increment;
            if (phase > 1.0)
                phase -= 1.0;
        }
    }

private:
    void startSegment (bool hostile)
    {
        inHostile = hostile;
        remaining = (int) (sampleRate * std::uniform_real_distribution<double> (0.02, 0.5) (rng));
        const int pick = std::uniform_int_distribution<int> (0, 4) (rng);
        signal = (Signal) (hostile ? pick + 5 : pick);
        if (hostile && pick == 4 && coin (0.5))
            signal = Signal::square; // full scale, hard edges
        amplitude = (float) std::uniform_real_distribution<double> (0.05, 1.0) (rng);
        if (coin (0.3))
            amplitude = 1.0f;
        increment = std::uniform_real_distribution<double> (20.0, 0.45 * sampleRate) (rng) / sampleRate;
        if (signal == Signal::square)
            increment = std::uniform_real_distribution<double> (20.0, 4000.0) (rng) / sampleRate;
    }

    bool coin (double p) { return std::uniform_real_distribution<double> (0.0, 1.0) (rng) < p; }

    float next (int channel)
    {
        constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
        const auto noise = [this]
        {
            return std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng);
        };
        switch (signal)
        {
            case Signal::silence: return 0.0f;
            case Signal::sine: return amplitude * (float) std::sin (twoPi * phase + channel);
            case Signal::noise: return amplitude * noise();
            case Signal::clicks: return coin (0.001) ? (coin (0.5) ? amplitude : -amplitude) : 0.0f;
            case Signal::square: return phase < 0.5 ? 1.0f : -1.0f;
            case Signal::nan: return std::numeric_limits<float>::quiet_NaN();
            case Signal::infinities:
                return coin (0.5) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
            case Signal::denormals:
                return (coin (0.5) ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min()
                    * (float) (1 + (rng() % 1000));
            case Signal::huge: return coin (0.5) ? std::numeric_limits<float>::max() : -1.0e30f;
            case Signal::poisonedNoise:
                return coin (0.01) ? std::numeric_limits<float>::quiet_NaN() : amplitude * noise();
        }
        return 0.0f;
    }

    std::mt19937& rng;
    double sampleRate;
    Signal signal = Signal::silence;
    bool inHostile = false;
    int remaining = 0;
    float amplitude = 0.0f;
    double phase = 0.0, increment = 0.0;
};

class Torture : public PerFormat
{
protected:
    // Extremes come up often: drive, feedback and mix at 100 %, the first and last choices.
    float automationValue()
    {
        const double r = uniform (0.0, 1.0);
        return r < 0.2 ? 0.0f : (r < 0.4 ? 1.0f : (float) uniform (0.0, 1.0));
    }

    double uniform (double a, double b) { return std::uniform_real_distribution<double> (a, b) (rng); }
    int integer (int a, int b) { return std::uniform_int_distribution<int> (a, b) (rng); }

    // Block sizes: tiny ones, ones up to the prepared maximum, and some beyond it. JUCE 7.0.5's VST3
    // wrapper copies the host's buffers into scratch space sized by the prepared maximum, so a VST3 block
    // beyond it would overrun the wrapper's heap: for VST3 the harness keeps to the promise it made.
    int blockSize (int prepared)
    {
        const int limit = GetParam() == Format::vst3 ? prepared : largestBlock;
        const double r = uniform (0.0, 1.0);
        if (r < 0.15)
            return integer (0, std::min (16, limit));
        if (r < 0.7)
            return integer (0, prepared);
        return integer (0, limit);
    }

    int preparedMaximum()
    {
        static constexpr int sizes[] = { 32, 64, 128, 256, 441, 512, 1024, 2048, largestBlock };
        return sizes[integer (0, (int) std::size (sizes) - 1)];
    }

    std::uint32_t seed = (std::uint32_t) envNumber ("DEDE_TORTURE_SEED", defaultSeed);
    std::mt19937 rng { seed };
    PluginHost host { GetParam() };
};
} // namespace

TEST_P (Torture, SurvivesRatesBlockSizesAutomationAndHostileAudio)
{
    // Runs of about a minute of audio, each at one rate in a fresh instance given the previous run's
    // state, in rounds that visit every rate once in a shuffled order.
    const double totalSeconds = envNumber ("DEDE_TORTURE_SECONDS", defaultSeconds);
    const int numRates = (int) std::size (sampleRates);
    const int rounds = std::max (1, (int) std::lround (totalSeconds / (60.0 * numRates)));
    const double runSeconds = totalSeconds / (rounds * numRates);
    std::printf ("[ torture  ] %s: seed %u (DEDE_TORTURE_SEED), %.1f s of audio (DEDE_TORTURE_SECONDS) in %d rounds "
                 "of %d runs of %.1f s\n",
                 formatName (GetParam()).c_str(), (unsigned) seed, totalSeconds, rounds, numRates, runSeconds);
    const auto started = juce::Time::getMillisecondCounterHiRes();

    Totals totals;
    juce::MemoryBlock carriedState;
    std::map<juce::String, double> carriedValues;
    std::map<juce::String, double> defaults;

    juce::AudioBuffer<float> storage (2, largestBlock);
    juce::MidiBuffer midi;

    std::vector<double> schedule;
    for (int r = 0; r < rounds; ++r)
    {
        std::vector<double> order (std::begin (sampleRates), std::end (sampleRates));
        std::shuffle (order.begin(), order.end(), rng);
        schedule.insert (schedule.end(), order.begin(), order.end());
    }

    for (size_t run = 0; run < schedule.size(); ++run)
    {
        const double rate = schedule[run];
        SCOPED_TRACE ("run " + std::to_string (run) + " at " + std::to_string (rate) + " Hz");
        int prepared = preparedMaximum();
        juce::String error;
        auto instance = host.create (rate, prepared, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (rate, prepared);
        ++totals.prepares;

        if (defaults.empty())
            defaults = pluginParameterValues (GetParam(), *instance);
        ASSERT_EQ (defaults.size(), expectedParameters().size());

        // The state saved at the end of the previous run goes into this fresh instance.
        if (! carriedValues.empty())
        {
            instance->setStateInformation (carriedState.getData(), (int) carriedState.getSize());
            flushParameters (*instance);
            EXPECT_EQ (pluginParameterValues (GetParam(), *instance), carriedValues) << "restored state differs";
            ++totals.stateRestores;
        }

        std::vector<juce::AudioProcessorParameter*> automated;
        for (const auto& e : expectedParameters())
        {
            auto* p = findParameter (host, *instance, e.id);
            ASSERT_NE (p, nullptr) << e.id;
            automated.push_back (p);
        }

        const auto total = (juce::int64) (runSeconds * rate);
        const auto hostileStart = (juce::int64) ((double) total * uniform (0.15, 0.3));
        const auto hostileEnd = hostileStart + (juce::int64) (std::min (3.0, 0.1 * runSeconds) * rate);
        const auto graceEnd = hostileEnd + (juce::int64) (tailSeconds * rate);
        auto nextPrepare = (juce::int64) ((double) total * uniform (0.4, 0.6));

        InputGenerator input (rng, rate);
        juce::int64 strictFailures = 0, firstStrictFailure = -1, lastGraceFailure = -1;
        float worstStrict = 0.0f;

        for (juce::int64 position = 0; position < total;)
        {
            if (position >= nextPrepare)
            {
                prepared = preparedMaximum();
                instance->prepareToPlay (rate, prepared);
                ++totals.prepares;
                nextPrepare += (juce::int64) (uniform (5.0, 30.0) * rate);
            }

            if (integer (0, 99) < 40)
            {
                for (int k = integer (1, 4); k > 0; --k)
                {
                    automated[(size_t) integer (0, (int) automated.size() - 1)]->setValue (automationValue());
                    ++totals.automationEvents;
                }
            }
            if (integer (0, 99) == 0)
            {
                for (auto* p : automated)
                    p->setValue (automationValue());
                totals.automationEvents += (long long) automated.size();
            }

            const int n = (int) std::min<juce::int64> (blockSize (prepared), total - position);
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
            input.fill (block, position, hostileStart, hostileEnd);
            instance->processBlock (block, midi);

            ++totals.blocks;
            totals.blocksBeyondPrepared += n > prepared ? 1 : 0;
            totals.emptyBlocks += n == 0 ? 1 : 0;

            for (int i = 0; i < n; ++i)
            {
                const auto at = position + i;
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float s = block.getSample (ch, i);
                    const bool good = std::abs (s) <= outputBound; // false for NaN too
                    if (at >= hostileStart && at < graceEnd)
                    {
                        if (! good && at >= hostileEnd)
                            lastGraceFailure = at;
                        totals.nonFiniteWhileHostile += std::isfinite (s) ? 0 : 1;
                        continue;
                    }
                    ++totals.samplesChecked;
                    if (good)
                        totals.loudestChecked = std::max (totals.loudestChecked, std::abs (s));
                    if (! good)
                    {
                        if (strictFailures++ == 0)
                            firstStrictFailure = at;
                        worstStrict = std::isfinite (s) ? std::max (worstStrict, std::abs (s)) : INFINITY;
                    }
                }
            }
            position += n;
        }

        EXPECT_EQ (strictFailures, 0) << "samples non-finite or beyond ±" << outputBound << ", first at "
                                      << firstStrictFailure << ", worst " << worstStrict;
        const double recovery = lastGraceFailure < 0 ? 0.0 : (double) (lastGraceFailure + 1 - hostileEnd) / rate;
        totals.slowestRecoverySeconds = std::max (totals.slowestRecoverySeconds, recovery);
        totals.audioSeconds += (double) total / rate;
        totals.hostileSeconds += (double) (hostileEnd - hostileStart) / rate;

        instance->getStateInformation (carriedState);
        carriedValues = pluginParameterValues (GetParam(), carriedState);
        ASSERT_EQ (carriedValues.size(), expectedParameters().size());
        EXPECT_NE (carriedValues, defaults) << "automation never reached the plug-in";
    }

    std::printf ("[ torture  ] %s: %.1f s of audio (%.1f s hostile) at %d rates in %.1f s, %lld blocks (%lld beyond "
                 "the prepared maximum, %lld empty), %lld automation events, %d prepares, %d state restores, "
                 "%lld samples checked against ±%.4f (loudest %.4f), %lld non-finite while hostile, output clean again "
                 "%.4f s after hostile input\n",
                 formatName (GetParam()).c_str(), totals.audioSeconds, totals.hostileSeconds, numRates,
                 (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, totals.blocks,
                 totals.blocksBeyondPrepared, totals.emptyBlocks, totals.automationEvents, totals.prepares,
                 totals.stateRestores, totals.samplesChecked, (double) outputBound, (double) totals.loudestChecked,
                 totals.nonFiniteWhileHostile, totals.slowestRecoverySeconds);
    std::fflush (stdout);
}

INSTANTIATE_TEST_SUITE_P (Formats, Torture, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& test) { return formatName (test.param); });
