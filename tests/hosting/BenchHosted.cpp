// Speed as a user meets it: our built VST3 in every style and route, loaded through JUCE's hosting, beside
// the closest peer (Calf Vintage Delay, LV2) loaded through the same host code, and the bare delay
// baseline, at 48 kHz in 512-sample blocks. Reports times realtime and the ratios to the peer and to the
// baseline; run with --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true for medians
// of interleaved runs.
#include "HostedPlugin.h"
#include "source/engine/ParameterTable.h"
#include "tools/bench/BareDelay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr const char* peerUri = "http://calf.sourceforge.net/plugins/VintageDelay";
constexpr const char* peerName = "Calf Vintage Delay";

struct SyncedTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        return info;
    }
};

// Stereo music-like input, generated once so that the loop measures processing only.
juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (2, blockSize);
    juce::Random rng (42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (ch, i, 0.3f * std::sin ((float) i * 0.031f) + 0.05f * (rng.nextFloat() - 0.5f));
    return input;
}

template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    const auto input = makeInput();
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    const auto samples = (double) state.iterations() * blockSize;
    state.counters["realtime_x"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

void runInstance (benchmark::State& state, juce::AudioPluginInstance& instance)
{
    SyncedTempo tempo;
    instance.setPlayHead (&tempo);
    juce::MidiBuffer midi;
    runBlocks (state, [&] (juce::AudioBuffer<float>& b) { instance.processBlock (b, midi); });
}

void ours (benchmark::State& state, hosting::PluginHost* host, int style, int route)
{
    juce::String error;
    auto instance = host->create (rate, blockSize, error);
    if (instance == nullptr)
    {
        state.SkipWithError (("our VST3 does not load: " + error).toRawUTF8());
        return;
    }
    hosting::setByText (*hosting::findParameter (*host, *instance, ParameterIds::style), Choices::style[style]);
    hosting::setByText (*hosting::findParameter (*host, *instance, ParameterIds::route), Choices::route[route]);
    instance->prepareToPlay (rate, blockSize);
    hosting::flushParameters (*instance);
    runInstance (state, *instance);
    instance->releaseResources();
}

void peer (benchmark::State& state, juce::AudioPluginFormat* format, const juce::PluginDescription* description)
{
    juce::String error;
    auto instance = format->createInstanceFromDescription (*description, rate, blockSize, error);
    if (instance == nullptr)
    {
        state.SkipWithError ((juce::String (peerName) + " does not load: " + error).toRawUTF8());
        return;
    }
    instance->prepareToPlay (rate, blockSize);
    runInstance (state, *instance);
    instance->releaseResources();
}

void bare (benchmark::State& state)
{
    BareDelay d;
    d.prepare (rate);
    runBlocks (state, [&] (juce::AudioBuffer<float>& b) { d.process (b); });
}

// Prints the usual report, then one table of every setting against the peer and the baseline, from the
// medians when the runs are repeated.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const bool repeated = run.repetitions > 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && ! repeated;
            const auto counter = run.counters.find ("realtime_x");
            if ((median || single) && ! run.error_occurred && counter != run.counters.end())
                speeds[run.run_name.function_name] = counter->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto peerSpeed = find ("Peer/CalfVintageDelay");
        const auto baseline = find ("Baseline/BareDelay");
        std::printf ("\n%-26s %12s %12s %14s\n", "setting (ours, VST3)", "x realtime", "/ peer", "/ bare delay");
        for (const auto& [name, speed] : speeds)
        {
            if (name.rfind ("Ours/", 0) != 0)
                continue;
            std::printf ("%-26s %12.0f %12s %14s\n", name.substr (5).c_str(), speed, ratio (speed, peerSpeed).c_str(),
                         ratio (speed, baseline).c_str());
        }
        std::printf ("%-26s %12s\n", peerName,
                     peerSpeed > 0.0 ? std::to_string ((int) peerSpeed).c_str() : "not installed");
        std::printf ("%-26s %12.0f\n", "bare delay baseline", baseline);
    }

private:
    std::map<std::string, double> speeds;

    double find (const std::string& name) const
    {
        const auto it = speeds.find (name);
        return it == speeds.end() ? 0.0 : it->second;
    }

    static std::string ratio (double a, double b)
    {
        if (b <= 0.0)
            return "-";
        char text[32];
        std::snprintf (text, sizeof text, "%.2f", a / b);
        return text;
    }
};

std::string nameOf (const char* choice) { return juce::String (choice).removeCharacters (" -").toStdString(); }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    hosting::PluginHost ourHost (hosting::Format::vst3);
    juce::LV2PluginFormat lv2;
    juce::OwnedArray<juce::PluginDescription> peers;
    lv2.findAllTypesForFile (peers, peerUri);

    benchmark::RegisterBenchmark ("Baseline/BareDelay", bare);
    if (peers.isEmpty())
        std::printf ("%s (%s) is not installed: its row is skipped\n", peerName, peerUri);
    else
        benchmark::RegisterBenchmark ("Peer/CalfVintageDelay", peer, &lv2, peers[0]);

    for (int style = 0; style < styleCount; ++style)
        for (int route = 0; route < routeCount; ++route)
            benchmark::RegisterBenchmark (
                ("Ours/" + nameOf (Choices::style[style]) + "/" + nameOf (Choices::route[route])).c_str(), ours,
                &ourHost, style, route);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
