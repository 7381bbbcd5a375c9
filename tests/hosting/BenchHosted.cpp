// Speed as a user meets it: our built VST3 in every style and route, loaded through JUCE's hosting, beside
// Debian's delays loaded through the same host code (LV2, and one LADSPA) and the bare delay baseline, at
// 48 kHz in blocks of 16, 64 and 512 samples. Reports times realtime and every setting's ratio to each peer
// and to the baseline, and names the processor; run with --benchmark_repetitions=3
// --benchmark_enable_random_interleaving=true for medians of interleaved runs.
#include "HostedPlugin.h"
#include "source/engine/ParameterTable.h"
#include "tools/bench/BareDelay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSizes[] = { 16, 64, 512 };

// A peer is found by its LV2 URI, or by the LADSPA library's file name in the LADSPA search path.
struct Peer
{
    const char* name;
    const char* column; // its short name, heading its column of ratios
    bool ladspa;
    const char* identifier;
};

// Calf Vintage Delay is the closest to ours; the rest are Debian's other delays. ZamDelay has one channel
// and runs as a host runs it on a stereo track, on the first.
const Peer peers[] = {
    { "Calf Vintage Delay", "Calf", false, "http://calf.sourceforge.net/plugins/VintageDelay" },
    { "LSP Artistic Delay (stereo)", "LSP Art", false, "http://lsp-plug.in/plugins/lv2/art_delay_stereo" },
    { "LSP Slapback Delay (stereo)", "LSP Slap", false, "http://lsp-plug.in/plugins/lv2/slap_delay_stereo" },
    { "ZamDelay (mono)", "Zam", false, "urn:zamaudio:ZamDelay" },
    { "TAP Echo (LADSPA)", "TAP", true, "tap_echo.so" },
};

std::string processorName()
{
    std::ifstream cpuinfo ("/proc/cpuinfo");
    for (std::string line; std::getline (cpuinfo, line);)
        if (line.rfind ("model name", 0) == 0)
            if (const auto colon = line.find (':'); colon != std::string::npos)
                return line.substr (line.find_first_not_of (" \t", colon + 1));
    return "unknown processor";
}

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
juce::AudioBuffer<float> makeInput (int blockSize)
{
    juce::AudioBuffer<float> input (2, blockSize);
    juce::Random rng (42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (ch, i, 0.3f * std::sin ((float) i * 0.031f) + 0.05f * (rng.nextFloat() - 0.5f));
    return input;
}

template <typename Process>
void runBlocks (benchmark::State& state, int blockSize, Process&& process)
{
    const auto input = makeInput (blockSize);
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

void runInstance (benchmark::State& state, juce::AudioPluginInstance& instance, int blockSize)
{
    SyncedTempo tempo;
    instance.setPlayHead (&tempo);
    juce::MidiBuffer midi;
    runBlocks (state, blockSize, [&] (juce::AudioBuffer<float>& b) { instance.processBlock (b, midi); });
}

void ours (benchmark::State& state, hosting::PluginHost* host, int style, int route, int blockSize)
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
    runInstance (state, *instance, blockSize);
    instance->releaseResources();
}

void peer (benchmark::State& state, juce::AudioPluginFormat* format, const juce::PluginDescription* description,
           int blockSize)
{
    juce::String error;
    auto instance = format->createInstanceFromDescription (*description, rate, blockSize, error);
    if (instance == nullptr)
    {
        state.SkipWithError ((description->name + " does not load: " + error).toRawUTF8());
        return;
    }
    instance->prepareToPlay (rate, blockSize);
    runInstance (state, *instance, blockSize);
    instance->releaseResources();
}

void bare (benchmark::State& state, int blockSize)
{
    BareDelay d;
    d.prepare (rate);
    runBlocks (state, blockSize, [&] (juce::AudioBuffer<float>& b) { d.process (b); });
}

std::string nameOf (const char* choice) { return juce::String (choice).removeCharacters (" -").toStdString(); }

std::string peerBenchmark (const Peer& p, int blockSize)
{
    return "Peer/" + juce::String (p.column).removeCharacters (" ").toStdString() + "/" + std::to_string (blockSize);
}

std::string bareBenchmark (int blockSize) { return "Baseline/BareDelay/" + std::to_string (blockSize); }

// Prints the usual report, then for each block size a table of every setting against the baseline and
// each peer, from the medians when the runs are repeated.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter (std::string processorName) : processor (std::move (processorName)) {}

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
        for (const int blockSize : blockSizes)
            printTable (blockSize);
    }

private:
    std::string processor;
    std::map<std::string, double> speeds;

    void printTable (int blockSize) const
    {
        const auto suffix = "/" + std::to_string (blockSize);
        const auto baseline = find (bareBenchmark (blockSize));
        std::printf ("\n%s, 48 kHz, blocks of %d samples\n%-24s %10s %7s", processor.c_str(), blockSize,
                     "setting (ours, VST3)", "x realtime", "/ bare");
        for (const auto& p : peers)
            std::printf (" %9s", ("/ " + std::string (p.column)).c_str());
        std::printf ("\n");

        for (const auto& [name, speed] : speeds)
        {
            if (name.rfind ("Ours/", 0) != 0 || name.size() < suffix.size()
                || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const auto setting = name.substr (5, name.size() - 5 - suffix.size());
            std::printf ("%-24s %10.0f %7s", setting.c_str(), speed, ratio (speed, baseline).c_str());
            for (const auto& p : peers)
                std::printf (" %9s", ratio (speed, find (peerBenchmark (p, blockSize))).c_str());
            std::printf ("\n");
        }

        const auto calf = find (peerBenchmark (peers[0], blockSize));
        for (const auto& p : peers)
        {
            const auto speed = find (peerBenchmark (p, blockSize));
            if (speed > 0.0)
                std::printf ("%-28s %10.0f x realtime, %s x %s\n", p.name, speed, ratio (speed, calf).c_str(),
                             peers[0].column);
            else
                std::printf ("%-28s %10s\n", p.name, "not run");
        }
        std::printf ("%-28s %10.0f x realtime\n", "bare delay baseline", baseline);
    }

    double find (const std::string& name) const
    {
        const auto it = speeds.find (name);
        return it == speeds.end() ? 0.0 : it->second;
    }

    static std::string ratio (double a, double b)
    {
        if (a <= 0.0 || b <= 0.0)
            return "-";
        char text[32];
        std::snprintf (text, sizeof text, "%.2f", a / b);
        return text;
    }
};

// JUCE's LADSPA hosting, built where the LADSPA header was installed; null without it.
std::unique_ptr<juce::AudioPluginFormat> makeLadspaFormat()
{
#if JUCE_PLUGINHOST_LADSPA
    return std::make_unique<juce::LADSPAPluginFormat>();
#else
    return nullptr;
#endif
}

// The peer's description, or null with a message when it is not installed.
std::unique_ptr<juce::PluginDescription> findPeer (const Peer& p, juce::AudioPluginFormat& lv2,
                                                   juce::AudioPluginFormat* ladspa)
{
    juce::OwnedArray<juce::PluginDescription> found;
    if (p.ladspa && ladspa == nullptr)
    {
        std::printf ("%s: built without LADSPA hosting (Debian's ladspa-sdk): its column is skipped\n", p.name);
        return nullptr;
    }
    if (p.ladspa)
    {
        const auto path = ladspa->getDefaultLocationsToSearch();
        for (int i = 0; i < path.getNumPaths() && found.isEmpty(); ++i)
            if (const auto file = path[i].getChildFile (p.identifier); file.existsAsFile())
                ladspa->findAllTypesForFile (found, file.getFullPathName());
    }
    else
    {
        lv2.findAllTypesForFile (found, p.identifier);
    }

    if (found.isEmpty())
    {
        std::printf ("%s (%s) is not installed: its column is skipped\n", p.name, p.identifier);
        return nullptr;
    }
    return std::unique_ptr<juce::PluginDescription> (found.removeAndReturn (0));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    const auto processor = processorName();
    std::printf ("Processor: %s\n", processor.c_str());

    hosting::PluginHost ourHost (hosting::Format::vst3);
    juce::LV2PluginFormat lv2;
    const auto ladspa = makeLadspaFormat();
    std::vector<std::pair<const Peer*, std::unique_ptr<juce::PluginDescription>>> installed;
    for (const auto& p : peers)
        if (auto description = findPeer (p, lv2, ladspa.get()))
            installed.emplace_back (&p, std::move (description));

    for (const int blockSize : blockSizes)
    {
        benchmark::RegisterBenchmark (bareBenchmark (blockSize).c_str(), bare, blockSize);
        for (const auto& [p, description] : installed)
            benchmark::RegisterBenchmark (peerBenchmark (*p, blockSize).c_str(), peer, p->ladspa ? ladspa.get() : &lv2,
                                          description.get(), blockSize);
        for (int style = 0; style < styleCount; ++style)
            for (int route = 0; route < routeCount; ++route)
                benchmark::RegisterBenchmark (("Ours/" + nameOf (Choices::style[style]) + "/"
                                               + nameOf (Choices::route[route]) + "/" + std::to_string (blockSize))
                                                  .c_str(),
                                              ours, &ourHost, style, route, blockSize);
    }

    RatioReporter reporter (processor);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
