// Speed as a user meets it: our built VST3 in every style and route, loaded through JUCE's hosting, beside
// Debian's delays loaded through the same host code (LV2, and one LADSPA) and the bare delay baseline, at
// 48 kHz in blocks of 16, 64 and 512 samples. Reports times realtime and every setting's ratio to each peer
// and to the baseline, and names the processor; run with --benchmark_repetitions=3
// --benchmark_enable_random_interleaving=true for medians of interleaved runs.
// JUCE's own share is timed too: a plug-in that does nothing, built as ours is (tools/bench/wrapper), in
// each format, and ours in its default setting as LV2 through the peers' host; for each block size, ours
// per block with and without the null plug-in's time, and what is left against each peer.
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

// Supplies a tempo and leaves every other position field unset, so both plug-ins see the same 120
// BPM on each block.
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

// A peer, the null plug-in or ours with no parameter touched.
void asLoaded (benchmark::State& state, juce::AudioPluginFormat* format, const juce::PluginDescription* description,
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

std::string oursBenchmark (int style, int route, int blockSize)
{
    return "Ours/" + nameOf (Choices::style[style]) + "/" + nameOf (Choices::route[route]) + "/"
        + std::to_string (blockSize);
}

// A plug-in run as it loads: kind "Wrapper" is the null plug-in, "Default" ours; format "VST3" or "LV2".
std::string asLoadedBenchmark (const std::string& kind, const std::string& format, int blockSize)
{
    return kind + "/" + format + "/" + std::to_string (blockSize);
}

// Ours in its default setting. The VST3 rows set only the style and route, so the row of the default pair
// is ours as loaded.
std::string oursDefaultBenchmark (const std::string& format, int blockSize)
{
    if (format == "VST3")
        return oursBenchmark ((int) specOf (ParameterIndex::style).defaultValue,
                              (int) specOf (ParameterIndex::route).defaultValue, blockSize);
    return asLoadedBenchmark ("Default", format, blockSize);
}

const char* const wrappedFormats[] = { "VST3", "LV2" };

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
            // With repetitions only the median is kept, and the single runs behind it are passed
            // over. Without them there is no aggregate, so the one plain run is taken.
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
        {
            printTable (blockSize);
            printWrapperTable (blockSize);
        }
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

    // JUCE's wrapper's time per block in each format (the null plug-in's), and ours in its default setting
    // with it and without it, the rest against each peer.
    void printWrapperTable (int blockSize) const
    {
        std::printf ("\nJUCE's wrapper and ours (default setting) without it, blocks of %d samples, µs per block\n"
                     "(ours only: ours minus the wrapper in the same format; the wrapper's time holds JUCE's host\n"
                     "side too, which the peers' times keep)\n%-7s %8s %8s %6s %9s %10s",
                     blockSize, "format", "wrapper", "ours", "share", "ours only", "x realtime");
        for (const auto& p : peers)
            std::printf (" %9s", ("/ " + std::string (p.column)).c_str());
        std::printf ("\n");
        for (const auto* format : wrappedFormats)
            printWrapperRow (format, blockSize);
    }

    void printWrapperRow (const std::string& format, int blockSize) const
    {
        const auto wrapper = microsecondsPerBlock (find (asLoadedBenchmark ("Wrapper", format, blockSize)), blockSize);
        const auto whole = microsecondsPerBlock (find (oursDefaultBenchmark (format, blockSize)), blockSize);
        const auto own = wrapper > 0.0 && whole > wrapper ? whole - wrapper : 0.0;
        const auto ownSpeed = own > 0.0 ? (double) blockSize / rate / (own * 1.0e-6) : 0.0;
        std::printf ("%-7s %8s %8s %6s %9s %10s", format.c_str(), fixed (wrapper, 3).c_str(), fixed (whole, 3).c_str(),
                     share (wrapper, whole).c_str(), fixed (own, 3).c_str(), fixed (ownSpeed, 0).c_str());
        for (const auto& p : peers)
            std::printf (" %9s", ratio (ownSpeed, find (peerBenchmark (p, blockSize))).c_str());
        std::printf ("\n");
    }

    // Returns 0 for a benchmark without a result, which ratio turns into a dash instead of
    // dividing by it.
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

    static double microsecondsPerBlock (double realtime, int blockSize)
    {
        return realtime > 0.0 ? 1.0e6 * (double) blockSize / rate / realtime : 0.0;
    }

    // "-" for what was not measured.
    static std::string fixed (double value, int decimals)
    {
        if (value <= 0.0)
            return "-";
        char text[32];
        std::snprintf (text, sizeof text, "%.*f", decimals, value);
        return text;
    }

    static std::string share (double part, double whole)
    {
        return part > 0.0 && whole > 0.0 ? fixed (100.0 * part / whole, 0) + " %" : "-";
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

// The first plug-in the format finds for the identifier (a file, or an LV2 URI), or null.
std::unique_ptr<juce::PluginDescription> describe (juce::AudioPluginFormat& format, const juce::String& identifier)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);
    return found.isEmpty() ? nullptr : std::unique_ptr<juce::PluginDescription> (found.removeAndReturn (0));
}

// The peer's description, or null with a message when it is not installed.
std::unique_ptr<juce::PluginDescription> findPeer (const Peer& p, juce::AudioPluginFormat& lv2,
                                                   juce::AudioPluginFormat* ladspa)
{
    std::unique_ptr<juce::PluginDescription> found;
    if (p.ladspa && ladspa == nullptr)
    {
        std::printf ("%s: built without LADSPA hosting (Debian's ladspa-sdk): its column is skipped\n", p.name);
        return nullptr;
    }
    if (p.ladspa)
    {
        const auto path = ladspa->getDefaultLocationsToSearch();
        for (int i = 0; i < path.getNumPaths() && found == nullptr; ++i)
            if (const auto file = path[i].getChildFile (p.identifier); file.existsAsFile())
                found = describe (*ladspa, file.getFullPathName());
    }
    else
    {
        found = describe (lv2, p.identifier);
    }

    if (found == nullptr)
        std::printf ("%s (%s) is not installed: its column is skipped\n", p.name, p.identifier);
    return found;
}

// A plug-in run as it loads (asLoadedBenchmark names it) and the format that loads it.
struct AsLoaded
{
    std::string kind, format;
    juce::AudioPluginFormat* host;
    std::unique_ptr<juce::PluginDescription> description;
};

// The null plug-in in each format and ours as LV2, each left out with a message when it does not scan.
std::vector<AsLoaded> findAsLoaded (juce::AudioPluginFormat& vst3, juce::AudioPluginFormat& lv2)
{
    std::vector<AsLoaded> found;
    const auto add = [&] (const char* kind, const char* format, juce::AudioPluginFormat& host, const char* identifier)
    {
        if (auto description = describe (host, identifier))
            found.push_back ({ kind, format, &host, std::move (description) });
        else
            std::printf ("%s/%s (%s) is not found: its rows are skipped\n", kind, format, identifier);
    };
    add ("Wrapper", "VST3", vst3, DEDE_WRAPPER_VST3_BUNDLE);
    add ("Wrapper", "LV2", lv2, DEDE_WRAPPER_LV2_URI);
    add ("Default", "LV2", lv2, DEDE_LV2_URI);
    return found;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    const auto processor = processorName();
    std::printf ("Processor: %s\n", processor.c_str());

    hosting::PluginHost ourHost (hosting::Format::vst3);
    // Before the LV2 format scans: it finds our bundle and the null plug-in's in the private ~/.lv2 that
    // this links them into, beside Debian's.
    hosting::addLv2Bundle (juce::File (DEDE_WRAPPER_LV2_BUNDLE));
    juce::LV2PluginFormat lv2;
    juce::VST3PluginFormat vst3;
    const auto ladspa = makeLadspaFormat();
    std::vector<std::pair<const Peer*, std::unique_ptr<juce::PluginDescription>>> installed;
    for (const auto& p : peers)
        if (auto description = findPeer (p, lv2, ladspa.get()))
            installed.emplace_back (&p, std::move (description));
    const auto asLoadedRuns = findAsLoaded (vst3, lv2);

    for (const int blockSize : blockSizes)
    {
        benchmark::RegisterBenchmark (bareBenchmark (blockSize).c_str(), bare, blockSize);
        for (const auto& [p, description] : installed)
            benchmark::RegisterBenchmark (peerBenchmark (*p, blockSize).c_str(), asLoaded,
                                          p->ladspa ? ladspa.get() : &lv2, description.get(), blockSize);
        for (const auto& run : asLoadedRuns)
            benchmark::RegisterBenchmark (asLoadedBenchmark (run.kind, run.format, blockSize).c_str(), asLoaded,
                                          run.host, run.description.get(), blockSize);
        for (int style = 0; style < styleCount; ++style)
            for (int route = 0; route < routeCount; ++route)
                benchmark::RegisterBenchmark (oursBenchmark (style, route, blockSize).c_str(), ours, &ourHost, style,
                                              route, blockSize);
    }

    RatioReporter reporter (processor);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
