// The shipped engine against the plain scalar engine it was optimised from (tests/oracle): every style
// in every route, on a long varied signal with automation, at rates from 8 to 192 kHz, in block plans
// from one sample to 4096 and random, in mono and stereo buffers. The two may differ by rounding only.
// The fast functions behind the difference are checked against the library here too. It needs no JUCE,
// so that it builds and runs for every architecture the engine does.
#include "oracle/OracleEngine.h"
#include "source/engine/EchoEngine.h"
#include "source/engine/FastMath.h"
#include "source/engine/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr float bound = 1.0e-5f;
constexpr float loFiStep = 1.0f / 1024.0f;

constexpr double twoPi = 2.0 * FastMath::pi;

// The 48-bit linear congruential generator the scenes were first drawn with, so that they stay the same.
class Random
{
public:
    explicit Random (int64_t seedValue) : seed (seedValue) {}

    int nextInt() noexcept
    {
        seed = (int64_t) ((((uint64_t) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        return (int) (seed >> 16);
    }

    int nextInt (int maxValue) noexcept { return (int) ((((unsigned int) nextInt()) * (uint64_t) maxValue) >> 32); }
    bool nextBool() noexcept { return (nextInt() & 0x40000000) != 0; }

    float nextFloat() noexcept
    {
        const auto result = (float) (uint32_t) nextInt() / ((float) std::numeric_limits<uint32_t>::max() + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

private:
    int64_t seed;
};

// Some channels of audio, each its own vector.
using Audio = std::vector<std::vector<float>>;

struct Automation
{
    int at;
    const char* id; // nullptr: a tempo change
    float value;
};

enum class Kind
{
    varied, // every kind of signal under automation of every parameter
    tail,   // feedback and drive at 100, a burst and its long tail; in Dub the loop sustains itself
    wrap    // echoes of a long delay with modulation, past the point where the lines' write position wraps
};

struct Scene
{
    int style, route;
    Kind kind;
    double rate;
    int channels;
    int blockSize; // 0: random sizes from 1 to 4096
    int length;
};

// Impulses, noise bursts, a sweep and hot square bursts well past the lines' clamp, then a tail with
// sparse impulses; the right channel differs from the left.
Audio makeSignal (const Scene& scene, Random& rng)
{
    Audio b ((size_t) scene.channels, std::vector<float> ((size_t) scene.length, 0.0f));
    const int n = scene.length;
    const auto rate = scene.rate;
    for (int ch = 0; ch < scene.channels; ++ch)
    {
        float* x = b[(size_t) ch].data();
        if (scene.kind == Kind::tail)
        {
            for (int i = 0; i < std::min (n, (int) (0.05 * rate)); ++i)
                x[i] = 0.8f * (rng.nextFloat() - 0.5f);
            continue;
        }

        for (int i = 0; i < n / 10; i += (int) (0.031 * rate) + ch * 7)
            x[i] = (i / 3) % 2 == 0 ? 1.0f : -0.5f;
        for (int i = n / 10; i < n / 5; ++i)
            x[i] = (i / (int) (0.02 * rate)) % 2 == 0 ? 0.6f * (rng.nextFloat() - 0.5f) : 0.0f;
        double phase = 0.0;
        for (int i = n / 5; i < n * 9 / 20; ++i)
        {
            const double t = (double) (i - n / 5) / (n / 4);
            phase += twoPi * 20.0 * std::pow (0.45 * rate / 20.0, t) / rate;
            x[i] = 0.7f * (float) std::sin (phase + ch);
        }
        const int period = (int) (rate / (110.0 + 40.0 * ch));
        for (int i = n * 9 / 20; i < n * 11 / 20; ++i)
            x[i] = (i / (int) (0.04 * rate)) % 2 == 0 ? ((i / period) % 2 == 0 ? 6.0f : -6.0f) : 0.0f;
        for (int i = n * 11 / 20; i < n; i += (int) (0.37 * rate) + ch * 11)
            x[i] = 0.9f;
    }
    return b;
}

// Every parameter moves at random times; tempo, freeze, bypass, route and style change in between.
std::vector<Automation> makeAutomation (const Scene& scene, Random& rng)
{
    std::vector<Automation> events;
    auto at = [&scene] (double fraction)
    {
        return (int) (fraction * scene.length);
    };
    auto setAtStart = [&events] (std::initializer_list<std::pair<const char*, float>> settings)
    {
        for (const auto& [id, value] : settings)
            events.push_back ({ 0, id, value });
        return events;
    };

    if (scene.kind == Kind::tail)
        return setAtStart ({ { ParameterIds::feedback, 100.0f },
                             { ParameterIds::drive, 100.0f },
                             { ParameterIds::sync, 0.0f },
                             { ParameterIds::time, 120.0f + 200.0f * rng.nextFloat() },
                             { ParameterIds::mod, 50.0f },
                             { ParameterIds::lowcut, 20.0f },
                             { ParameterIds::highcut, 20000.0f },
                             { ParameterIds::mix, 60.0f } });
    if (scene.kind == Kind::wrap)
        return setAtStart ({ { ParameterIds::feedback, 85.0f },
                             { ParameterIds::sync, 0.0f },
                             { ParameterIds::time, 600.0f + 900.0f * rng.nextFloat() },
                             { ParameterIds::mod, 60.0f },
                             { ParameterIds::spread, 70.0f },
                             { ParameterIds::mix, 50.0f } });

    struct Range
    {
        const char* id;
        float low, high;
    };
    const Range ranges[] = { { ParameterIds::feedback, 0, 100 }, { ParameterIds::mix, 0, 100 },
                             { ParameterIds::lowcut, 20, 1000 }, { ParameterIds::highcut, 1000, 20000 },
                             { ParameterIds::drive, 0, 100 },    { ParameterIds::mod, 0, 100 },
                             { ParameterIds::spread, 0, 100 },   { ParameterIds::duck, 0, 100 },
                             { ParameterIds::time, 10, 2000 },   { ParameterIds::note, 0, 13 },
                             { ParameterIds::sync, 0, 1 } };
    for (int i = 0; i < 40; ++i)
    {
        const auto& r = ranges[rng.nextInt ((int) std::size (ranges))];
        events.push_back ({ rng.nextInt (scene.length), r.id, r.low + (r.high - r.low) * rng.nextFloat() });
    }
    for (int i = 0; i < 4; ++i)
        events.push_back ({ rng.nextInt (scene.length), nullptr, 40.0f + 200.0f * rng.nextFloat() });

    events.push_back ({ at (0.30), ParameterIds::bypass, 1.0f });
    events.push_back ({ at (0.33), ParameterIds::bypass, 0.0f });
    events.push_back ({ at (0.60), ParameterIds::freeze, 1.0f });
    events.push_back ({ at (0.66), ParameterIds::freeze, 0.0f });
    events.push_back ({ at (0.70), ParameterIds::route, (float) ((scene.route + 1) % routeCount) });
    events.push_back ({ at (0.72), ParameterIds::route, (float) scene.route });
    events.push_back ({ at (0.80), ParameterIds::style, (float) ((scene.style + 3) % styleCount) });
    events.push_back ({ at (0.83), ParameterIds::style, (float) scene.style });
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.at < b.at; });
    return events;
}

// Both engines, set and fed identically, as their processors would set them: each value on its
// parameter's grid, a choice by its index.
struct Pair
{
    EchoEngine shipped;
    OracleEngine oracle;
    EchoEngine::RawValues raw {};
    double bpm = 120.0;

    explicit Pair (const Scene& scene)
    {
        for (const auto& p : parameterTable)
            raw[(size_t) p.index] = p.defaultValue;
        set (ParameterIds::style, (float) scene.style);
        set (ParameterIds::route, (float) scene.route);
        shipped.prepare (scene.rate, raw);
        oracle.prepare (scene.rate, raw);
    }

    void set (const char* id, float value)
    {
        for (const auto& p : parameterTable)
            if (std::strcmp (p.id, id) == 0)
            {
                const float v = std::clamp (value, p.start, p.end);
                raw[(size_t) p.index] = p.start + p.interval * std::round ((v - p.start) / p.interval);
            }
    }

    void apply (const Automation& a)
    {
        if (a.id == nullptr)
            bpm = a.value;
        else
            set (a.id, a.value);
    }

    // One block through each engine, as their processors run it.
    void process (Audio& a, Audio& b, int channels, int n)
    {
        auto shippedSettings = shipped.makeSettings (raw, bpm, channels, n);
        auto oracleSettings = oracle.makeSettings (raw, bpm, channels, n);
        shipped.render (a[0].data(), channels > 1 ? a[1].data() : nullptr, n, shippedSettings);
        oracle.render (b[0].data(), channels > 1 ? b[1].data() : nullptr, n, oracleSettings);
    }

    bool loFiActive() const { return std::lround (raw[(size_t) ParameterIndex::style]) == styleLoFi; }

    // A Lo-Fi step the two engines took differently changes everything after it; carry on from the
    // oracle's state so that the rest of the signal is still compared.
    void resynchronise()
    {
        for (int c = 0; c < 2; ++c)
        {
            shipped.lines[c].buffer = oracle.lines[c].buffer;
            shipped.lines[c].writePos = oracle.lines[c].writePos;
            auto& to = shipped.tones[c];
            const auto& from = oracle.tones[c];
            to.lowCutState = from.lowCutState;
            to.highCut1 = from.highCut1;
            to.highCut2 = from.highCut2;
            to.heldSample = from.heldSample;
            to.holdPhase = from.holdPhase;
            std::copy (std::begin (from.lofiStage), std::end (from.lofiStage), std::begin (to.lofiStage));
            to.lofiEnvelope = from.lofiEnvelope;
            to.svfLow = from.svfLow;
            to.svfBand = from.svfBand;
            for (int k = 0; k < 4; ++k)
            {
                to.allpass[k] = from.allpass[k];
                to.allpassPos[k] = from.allpassPos[k];
            }
        }
    }
};

struct Result
{
    float largest = 0.0f; // largest difference outside counted Lo-Fi steps
    long samples = 0;     // output samples compared
    long stepSamples = 0; // line samples one Lo-Fi step apart
};

// Largest difference between the samples the two engines wrote into their lines in the last n samples.
float writtenDifference (const EchoEngine& shipped, const OracleEngine& oracle, int n, long& over)
{
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        const auto& a = shipped.lines[c];
        const auto& b = oracle.lines[c];
        for (int k = 1; k <= std::min (n, a.mask); ++k)
        {
            auto d = std::abs (a.buffer[(size_t) ((a.writePos - k) & a.mask)]
                               - b.buffer[(size_t) ((b.writePos - k) & b.mask)]);
            if (std::isnan (d)) // no line may hold NaN: it would stay there for ever
                d = std::numeric_limits<float>::infinity();
            largest = std::max (largest, d);
            over += d > bound ? 1 : 0;
        }
    }
    return largest;
}

Result run (const Scene& scene)
{
    Random rng (1000 + scene.style * 31 + scene.route * 7 + (int) scene.kind);
    const auto input = makeSignal (scene, rng);
    const auto automation = makeAutomation (scene, rng);

    Pair pair (scene);
    Result result;
    size_t next = 0;
    bool loFiSinceCompare = false;
    Audio a ((size_t) scene.channels), b ((size_t) scene.channels);

    for (int start = 0; start < scene.length;)
    {
        const int n = std::min (scene.blockSize > 0 ? scene.blockSize : 1 + rng.nextInt (4096), scene.length - start);
        for (; next < automation.size() && automation[next].at <= start; ++next)
            pair.apply (automation[next]);
        loFiSinceCompare = loFiSinceCompare || pair.loFiActive();

        for (size_t ch = 0; ch < input.size(); ++ch)
        {
            a[ch].assign (input[ch].begin() + start, input[ch].begin() + start + n);
            b[ch] = a[ch];
        }
        pair.process (a, b, scene.channels, n);

        float blockLargest = 0.0f;
        for (size_t ch = 0; ch < input.size(); ++ch)
            for (size_t i = 0; i < (size_t) n; ++i)
                blockLargest = std::max (blockLargest, std::abs (a[ch][i] - b[ch][i]));
        result.samples += (long) n * scene.channels;

        long over = 0;
        const float written = writtenDifference (pair.shipped, pair.oracle, n, over);
        const bool heldDiffers = pair.shipped.tones[0].heldSample != pair.oracle.tones[0].heldSample
            || pair.shipped.tones[1].heldSample != pair.oracle.tones[1].heldSample;
        if (loFiSinceCompare && (written > bound || heldDiffers))
        {
            // One grid step taken differently, and nothing larger: through the unity-gain high cut and
            // a drive of slope at most one, a step moves a written sample by at most one step.
            EXPECT_LE (written, loFiStep + bound) << "style " << scene.style << " route " << scene.route;
            EXPECT_LE (blockLargest, 3.0f * loFiStep) << "style " << scene.style << " route " << scene.route;
            result.stepSamples += std::max (over, 1L);
            pair.resynchronise();
        }
        else
        {
            result.largest = std::max (result.largest, blockLargest);
        }
        loFiSinceCompare = pair.loFiActive();
        start += n;
    }

    // The input history, each window's peak, owes nothing to rounding: it is the oracle's exactly.
    EXPECT_EQ (pair.shipped.historyWrite.load(), pair.oracle.historyWrite.load());
    int windowsApart = 0;
    for (size_t k = 0; k < EchoEngine::historySize; ++k)
        windowsApart += pair.shipped.inputHistory[k].load() != pair.oracle.inputHistory[k].load() ? 1 : 0;
    EXPECT_EQ (windowsApart, 0);
    return result;
}

const double rates[] = { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 };
const int blockSizes[] = { 1, 7, 64, 512, 4096, 0 };

Scene sceneFor (int style, int route, Kind kind)
{
    const int k = style * routeCount + route;
    const int variant = kind == Kind::varied ? 0 : 1;
    if (kind == Kind::wrap)
    {
        // At 8 kHz the lines hold 65536 samples: 9 seconds go round them once.
        return { style, route, kind, 8000.0, 2, blockSizes[k % 6], (int) (8000.0 * 9.0) };
    }
    Scene s;
    s.style = style;
    s.route = route;
    s.kind = kind;
    s.rate = rates[(k + 2 * variant) % 5];
    s.channels = kind == Kind::varied && route == style % routeCount ? 1 : 2;
    s.blockSize = blockSizes[(2 * k + variant) % 6];
    s.length = (int) (s.rate * (kind == Kind::varied ? 1.6 : 2.4));
    return s;
}

// Every style, route and kind of scene against the oracle; prints the largest difference per style.
void compareEveryScene()
{
    float largestPerStyle[styleCount] {};
    long stepSamples = 0, loFiSamples = 0;

    for (int style = 0; style < styleCount; ++style)
        for (int route = 0; route < routeCount; ++route)
            for (auto kind : { Kind::varied, Kind::tail, Kind::wrap })
            {
                const auto scene = sceneFor (style, route, kind);
                SCOPED_TRACE (std::string ("style ") + Choices::style[style] + ", route " + Choices::route[route]
                              + (kind == Kind::tail ? ", tail" : (kind == Kind::wrap ? ", wrap" : ", varied")) + ", "
                              + std::to_string (scene.rate) + " Hz, block " + std::to_string (scene.blockSize)
                              + ", channels " + std::to_string (scene.channels));
                const auto result = run (scene);

                if (style == styleLoFi)
                {
                    stepSamples += result.stepSamples;
                    loFiSamples += result.samples;
                }

                EXPECT_LE (result.largest, bound);
                largestPerStyle[style] = std::max (largestPerStyle[style], result.largest);
            }

    for (int style = 0; style < styleCount; ++style)
        std::printf ("largest difference, %-8s %.3g\n", Choices::style[style], (double) largestPerStyle[style]);
    std::printf ("Lo-Fi: %ld of %ld samples one grid step apart\n", stepSamples, loFiSamples);
    EXPECT_LT (stepSamples * 10000, loFiSamples);
}

} // namespace

// The largest difference over one pass through a scene's input in whole blocks (no partial last block),
// with `beforeBlock (k)` called before block k.
template <typename BeforeBlock>
float largestOverWholeBlocks (Pair& pair, const Audio& input, const Scene& scene, BeforeBlock&& beforeBlock)
{
    Audio a (2), b (2);
    float largest = 0.0f;
    for (int start = 0, k = 0; start < scene.length; start += scene.blockSize, ++k)
    {
        beforeBlock (k);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            a[ch].assign (input[ch].begin() + start, input[ch].begin() + start + scene.blockSize);
            b[ch] = a[ch];
        }
        pair.process (a, b, 2, scene.blockSize);
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < scene.blockSize; ++i)
                largest = std::max (largest, std::abs (a[ch][(size_t) i] - b[ch][(size_t) i]));
    }
    return largest;
}

// What the engine keeps of the last block's settings is derived again when it is prepared for another rate,
// as the filters, ramps and oscillators of every later block must follow it.
TEST (Oracle, KeptSettingsFollowANewSampleRate)
{
    const Scene scene { styleTape, routeStereo, Kind::varied, 48000.0, 2, 256, 90 * 256 };
    Random rng (5);
    const auto input = makeSignal (scene, rng);
    Pair pair (scene);
    float largest = 0.0f;
    for (const double rate : { 48000.0, 96000.0, 44100.0 })
    {
        pair.shipped.prepare (rate, pair.raw);
        pair.oracle.prepare (rate, pair.raw);
        largest = std::max (largest, largestOverWholeBlocks (pair, input, scene, [] (int) {}));
    }
    EXPECT_LE (largest, bound);
}

// The oscillators' phases run on while Digital has no modulation, and the modulation takes up where they
// are when it comes back, however many blocks it was off.
TEST (Oracle, ModulationResumesWhereTheOscillatorsHaveRunTo)
{
    const Scene scene { styleDigital, routeStereo, Kind::varied, 48000.0, 2, 64, 600 * 64 };
    Random rng (9);
    const auto input = makeSignal (scene, rng);
    Pair pair (scene);
    pair.set (ParameterIds::sync, 0.0f);
    pair.set (ParameterIds::time, 40.0f);
    pair.set (ParameterIds::feedback, 70.0f);
    const auto largest = largestOverWholeBlocks (
        pair, input, scene, [&pair] (int k) { pair.set (ParameterIds::mod, (k / 70) % 2 == 0 ? 100.0f : 0.0f); });
    EXPECT_LE (largest, bound);
}

// Input near the largest float overflows the voicing, which then starts that channel afresh: the shipped
// engine must do so at the very sample the scalar engine does, whether it voices a sample or a chunk at a
// time. Samples that overflowed in both engines alike count as equal.
TEST (Oracle, OverflowingInputStartsTheVoicingAfreshAtTheSameSample)
{
    for (int style = 0; style < styleCount; ++style)
    {
        SCOPED_TRACE (Choices::style[style]);
        const Scene scene { style, routeStereo, Kind::varied, 48000.0, 2, 64, 200 * 64 };
        Random rng (17);
        auto input = makeSignal (scene, rng);
        for (int burst : { 1000, 6001, 9003 })
            for (int i = burst; i < burst + 40; ++i)
                for (auto& channel : input)
                    channel[(size_t) i] = (i % 2 == 0 ? -1.0f : 1.0f) * std::numeric_limits<float>::max();
        Pair pair (scene);
        pair.set (ParameterIds::feedback, 90.0f);
        pair.set (ParameterIds::sync, 0.0f);
        pair.set (ParameterIds::time, 40.0f);

        float largest = 0.0f, largestWritten = 0.0f;
        long unused = 0;
        Audio a (2), b (2);
        for (int start = 0; start < scene.length; start += scene.blockSize)
        {
            for (size_t ch = 0; ch < 2; ++ch)
            {
                a[ch].assign (input[ch].begin() + start, input[ch].begin() + start + scene.blockSize);
                b[ch] = a[ch];
            }
            pair.process (a, b, 2, scene.blockSize);
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < (size_t) scene.blockSize; ++i)
                {
                    const float x = a[ch][i], y = b[ch][i];
                    const bool alike = (std::isnan (x) && std::isnan (y)) || x == y;
                    largest = std::max (largest, alike ? 0.0f : std::abs (x - y));
                    if (! alike && ! (std::abs (x - y) >= 0.0f))
                        largest = std::numeric_limits<float>::infinity();
                }
            largestWritten =
                std::max (largestWritten, writtenDifference (pair.shipped, pair.oracle, scene.blockSize, unused));
        }
        EXPECT_LE (largest, bound);
        EXPECT_LE (largestWritten, bound);
    }
}

// The loop as the processor runs it: built for eight lanes where the processor has them.
TEST (Oracle, ShippedEngineStaysWithinRoundingOfTheScalarEngine) { compareEveryScene(); }

// The four-lane build of the loop, which processors without eight-lane registers run.
TEST (Oracle, BaselineBuildOfTheLoopStaysWithinRoundingToo)
{
    if (! EchoEngine::wideRegistersAvailable())
        GTEST_SKIP() << "the four-lane build is the only one here, and the test above ran it";
    EchoEngine::wideRegistersAllowed = false;
    compareEveryScene();
    EchoEngine::wideRegistersAllowed = true;
}

// The eight-lane loop built for AVX2's 16 registers, which processors with AVX-512 do not run by default.
TEST (Oracle, SixteenRegisterBuildOfTheWideLoopStaysWithinRoundingToo)
{
    if (! EchoEngine::moreRegistersAvailable())
        GTEST_SKIP() << "no AVX-512 here: the eight-lane build for 16 registers is the widest, and ran above";
    EchoEngine::moreRegistersAllowed = false;
    compareEveryScene();
    EchoEngine::moreRegistersAllowed = true;
}

// The fast functions the engine computes its drive and Reverse's windows with, against the library's.
TEST (Oracle, FastTanhIsWithinOneUnitInTheLastPlace)
{
    auto ulpsApart = [] (float a, float b)
    {
        auto ordered = [] (float v)
        {
            int32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            return bits < 0 ? (int64_t) INT32_MIN - bits : (int64_t) bits;
        };
        return std::abs (ordered (a) - ordered (b));
    };

    Random random (7);
    int64_t worst = 0;
    for (int i = 0; i < 400000; ++i)
    {
        // Magnitudes from 1e-12 to 12, both signs, across the polynomial's and the exponential's ranges.
        const float x = (random.nextBool() ? 1.0f : -1.0f) * std::pow (10.0f, -12.0f + 13.08f * random.nextFloat());
        worst = std::max (worst, ulpsApart (FastMath::tanhOf (x), (float) std::tanh ((double) x)));
    }
    EXPECT_LE (worst, 1);

    for (const float x : { 0.0f, 0.625f, -0.625f, 10.0f, 1.0e4f, -std::numeric_limits<float>::infinity() })
        EXPECT_LE (ulpsApart (FastMath::tanhOf (x), (float) std::tanh ((double) x)), 1) << x;
    EXPECT_TRUE (std::isnan (FastMath::tanhOf (std::numeric_limits<float>::quiet_NaN())));
}

namespace
{
DEDE_WIDE_TARGET void tanhOfEight (float* values)
{
    auto v = Simd::load<Simd::Float8> (values);
    FastMath::tanhInPlace (v);
    Simd::store (values, v);
}
} // namespace

TEST (Oracle, EightLaneTanhGivesTheFourLaneValues)
{
    if (! Simd::wideRegistersAvailable())
        GTEST_SKIP() << "no eight-lane registers here";

    Random random (11);
    std::vector<float> inputs { 0.0f,
                                -0.0f,
                                0.625f,
                                -0.625f,
                                10.0f,
                                -1.0e30f,
                                std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN() };
    while (inputs.size() < 80000)
        inputs.push_back ((random.nextBool() ? 1.0f : -1.0f) * std::pow (10.0f, -12.0f + 13.08f * random.nextFloat()));

    for (size_t i = 0; i < inputs.size(); i += 8)
    {
        float eight[8];
        std::copy (inputs.begin() + (long) i, inputs.begin() + (long) i + 8, eight);
        tanhOfEight (eight);
        for (int k = 0; k < 8; ++k)
        {
            const float four = FastMath::tanhOf (inputs[i + (size_t) k]);
            ASSERT_EQ (std::memcmp (&four, &eight[k], sizeof four), 0) << inputs[i + (size_t) k];
        }
    }
}

TEST (Oracle, FastSineAndCosineMatchTheLibrary)
{
    for (double y = 0.0; y <= FastMath::pi; y += 0.001)
    {
        Simd::Double2 sine, cosineSize;
        FastMath::sineAndCosineSize (Simd::Double2 { y, y }, sine, cosineSize);
        EXPECT_NEAR (sine[0], std::sin (y), 1.0e-13) << y;
        EXPECT_NEAR (cosineSize[0], std::abs (std::cos (y)), 1.0e-12) << y;
    }
}
