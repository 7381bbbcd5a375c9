// The engine's audio path under LLVM's RealtimeSanitizer: every block (its settings and its samples) is
// rendered in a function marked nonblocking, so any allocation, free, lock, wait, sleep or system call made
// from it, however deep, ends the run with a report. It covers every style in every route, with glide,
// modulation, freeze, ducking, tempo sync, style and route changes, in blocks of 1 to 4096 samples, mono
// and stereo. `--canary` makes one allocation inside the realtime scope, to show the sanitizer is on.
#include "source/engine/EchoEngine.h"
#include "source/engine/ParameterTable.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using RawValues = EchoEngine::RawValues;

void renderBlock (EchoEngine& engine, const RawValues& raw, double bpm, float* left, float* right, int numSamples)
    [[clang::nonblocking]]
{
    auto settings = engine.makeSettings (raw, bpm, right != nullptr ? 2 : 1, numSamples);
    engine.render (left, right, numSamples, settings);
}

// Deliberately breaks the rule, so that a run where the sanitizer is not active cannot pass for clean.
[[gnu::noinline]] void allocateInRealtime() [[clang::nonblocking]]
{
    auto* leaked = new std::vector<float> (64);
    std::printf ("canary allocated %zu floats unnoticed\n", leaked->size());
}

RawValues defaults()
{
    RawValues raw {};
    for (const auto& p : parameterTable)
        raw[(std::size_t) p.index] = p.defaultValue;
    return raw;
}

void set (RawValues& raw, ParameterIndex index, float value) { raw[(std::size_t) index] = value; }

// A few seconds of changing settings through one engine, in the given block plan.
struct Scene
{
    int style, route;
    bool stereo;
};

long renderScene (const Scene& scene, const std::vector<int>& blockSizes)
{
    constexpr double rate = 48000.0;
    auto raw = defaults();
    set (raw, ParameterIndex::style, (float) scene.style);
    set (raw, ParameterIndex::route, (float) scene.route);

    auto engine = std::make_unique<EchoEngine>();
    engine->prepare (rate, raw);
    std::vector<float> left (4096), right (4096);

    long blocks = 0;
    double phase = 0.0, bpm = 120.0;
    int done = 0;
    for (int step = 0; step < 48; ++step)
    {
        // The settings move every few blocks: time (glide), sync and tempo, modulation, ducking, freeze,
        // bypass, and at the end a style and a route change.
        set (raw, ParameterIndex::time, 20.0f + (float) ((step * 137) % 1900));
        set (raw, ParameterIndex::sync, (float) ((step / 8) % 2));
        set (raw, ParameterIndex::note, (float) (step % 14));
        bpm = 60.0 + (step % 5) * 37.0;
        set (raw, ParameterIndex::mod, (float) ((step * 29) % 101));
        set (raw, ParameterIndex::duck, (float) ((step * 53) % 101));
        set (raw, ParameterIndex::drive, (float) ((step * 17) % 101));
        set (raw, ParameterIndex::feedback, (float) ((step * 41) % 101));
        set (raw, ParameterIndex::freeze, step % 11 == 5 ? 1.0f : 0.0f);
        set (raw, ParameterIndex::bypass, step % 13 == 7 ? 1.0f : 0.0f);
        if (step == 40)
            set (raw, ParameterIndex::style, (float) ((scene.style + 3) % styleCount));
        if (step == 44)
            set (raw, ParameterIndex::route, (float) ((scene.route + 1) % routeCount));

        for (int b = 0; b < 4; ++b)
        {
            const int n = blockSizes[(std::size_t) (done++ % (int) blockSizes.size())];
            for (int i = 0; i < n; ++i)
            {
                phase += 0.0131;
                left[(std::size_t) i] = 0.4f * (float) std::sin (phase) * (i % 97 < 40 ? 1.0f : 0.1f);
                right[(std::size_t) i] = 0.3f * (float) std::cos (phase * 1.7);
            }
            renderBlock (*engine, raw, bpm, left.data(), scene.stereo ? right.data() : nullptr, n);
            ++blocks;
        }
    }
    return blocks;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], "--canary") == 0)
    {
        allocateInRealtime();
        return 0;
    }

    const std::vector<std::vector<int>> plans {
        { 1 }, { 2, 3, 5 }, { 16 }, { 64, 511 }, { 512 }, { 1024, 7 }, { 4096 }
    };
    long blocks = 0;
    for (int style = 0; style < styleCount; ++style)
        for (int route = 0; route < routeCount; ++route)
            for (bool stereo : { true, false })
                for (const auto& plan : plans)
                    blocks += renderScene ({ style, route, stereo }, plan);

    std::printf ("%ld blocks rendered in realtime scope, %d styles x %d routes, mono and stereo\n", blocks,
                 (int) styleCount, (int) routeCount);
    return 0;
}
