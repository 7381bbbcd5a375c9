// Speed of the echo engine per style and route, against a bare stereo delay run through the same
// harness, so every figure can be read as a ratio to that baseline measured in the same run. The plain
// scalar engine the shipped one was optimised from runs beside it, so the speed-up is read in the same run.
#include "BareDelay.h"
#include "source/engine/ParameterTable.h"
#include "source/plugin/Processor.h"
#include "tests/oracle/OracleProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A choice name without spaces, for a benchmark's name.
std::string nameOf (const char* choice) { return juce::String (choice).removeCharacters (" -").toStdString(); }

struct SyncedTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        return info;
    }
};

enum class Input
{
    music,
    denormal
};

// A fixed, pre-generated input so the loop measures processing only.
juce::AudioBuffer<float> makeInput (int blockSize, Input kind)
{
    juce::AudioBuffer<float> input (2, blockSize);
    juce::Random rng (42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (ch, i,
                             kind == Input::denormal
                                 ? 1.0e-41f * (float) (i % 3)
                                 : 0.3f * std::sin ((float) i * 0.031f) + 0.05f * (rng.nextFloat() - 0.5f));
    return input;
}

template <typename Process>
void runBlocks (benchmark::State& state, double rate, int blockSize, Input kind, Process&& process)
{
    const auto input = makeInput (blockSize, kind);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, input, 0, 0, blockSize);
        buffer.copyFrom (1, 0, input, 1, 0, blockSize);
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto samples = (double) state.iterations() * blockSize;
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

// Which build of the sample loop runs: the processor's widest, the eight-lane one for AVX2's 16
// registers, or the baseline one every x86-64 has.
enum class Loop
{
    widest,
    sixteenRegisters,
    baseline
};

template <typename Processor>
void echo (benchmark::State& state, int style, int route, double rate, int blockSize, Input kind, Loop loop)
{
    EchoProcessor::wideRegistersAllowed = loop != Loop::baseline;
    EchoProcessor::moreRegistersAllowed = loop == Loop::widest;
    Processor processor;
    SyncedTempo tempo;
    processor.setPlayHead (&tempo);
    auto set = [&processor] (const char* id, float value)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    };
    set (ParameterIds::style, (float) style);
    set (ParameterIds::route, (float) route);
    processor.prepareToPlay (rate, blockSize);

    juce::MidiBuffer midi;
    runBlocks (state, rate, blockSize, kind, [&] (juce::AudioBuffer<float>& b) { processor.processBlock (b, midi); });
}

void bare (benchmark::State& state, double rate, int blockSize)
{
    BareDelay d;
    d.prepare (rate);
    runBlocks (state, rate, blockSize, Input::music, [&] (juce::AudioBuffer<float>& b) { d.process (b); });
}

void registerAll()
{
    struct Config
    {
        double rate;
        int block;
        const char* name;
    };
    for (const auto& c : { Config { 48000.0, 512, "48k/512" }, Config { 96000.0, 64, "96k/64" } })
    {
        benchmark::RegisterBenchmark ((std::string ("Baseline/BareDelay/") + c.name).c_str(), bare, c.rate, c.block);
        for (int style = 0; style < styleCount; ++style)
            for (int route = 0; route < routeCount; ++route)
                benchmark::RegisterBenchmark (
                    ("Echo/" + nameOf (Choices::style[style]) + "/" + nameOf (Choices::route[route]) + "/" + c.name)
                        .c_str(),
                    echo<EchoProcessor>, style, route, c.rate, c.block, Input::music, Loop::widest);
    }

    // The baseline build of the loop beside the AVX2 one, where the processor has both, so that what the
    // wider registers earn is read in the same run.
    if (EchoProcessor::wideRegistersAvailable())
        for (int style = 0; style < styleCount; ++style)
            for (int route = 0; route < routeCount; ++route)
                benchmark::RegisterBenchmark (("Echo-baseline/" + nameOf (Choices::style[style]) + "/"
                                               + nameOf (Choices::route[route]) + "/48k/512")
                                                  .c_str(),
                                              echo<EchoProcessor>, style, route, 48000.0, 512, Input::music,
                                              Loop::baseline);

    // On processors with AVX-512 the AVX2 build of the eight-lane loop too, which the widest replaces there.
    if (EchoProcessor::moreRegistersAvailable())
        for (int style = 0; style < styleCount; ++style)
            for (int route = 0; route < routeCount; ++route)
                benchmark::RegisterBenchmark (
                    ("Echo-avx2/" + nameOf (Choices::style[style]) + "/" + nameOf (Choices::route[route]) + "/48k/512")
                        .c_str(),
                    echo<EchoProcessor>, style, route, 48000.0, 512, Input::music, Loop::sixteenRegisters);

    // The scalar engine as first written, every style in the default route.
    for (int style = 0; style < styleCount; ++style)
        benchmark::RegisterBenchmark (("Scalar/" + nameOf (Choices::style[style]) + "/PingPong/48k/512").c_str(),
                                      echo<OracleProcessor>, style, routePingPong, 48000.0, 512, Input::music,
                                      Loop::widest);

    // Denormal input must cost no more than ordinary input.
    for (int style : { styleTape, styleDub, styleDiffuse })
        benchmark::RegisterBenchmark (("Denormals/" + nameOf (Choices::style[style]) + "/PingPong/48k/512").c_str(),
                                      echo<EchoProcessor>, style, routePingPong, 48000.0, 512, Input::denormal,
                                      Loop::widest);
}
} // namespace

int main (int argc, char** argv)
{
    registerAll();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
