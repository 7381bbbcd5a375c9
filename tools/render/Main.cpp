// dede-render: runs the real EchoProcessor over a file (or a built-in demo) the way a host does, offline.

#include "DemoSignal.h"
#include "EditorSnapshot.h"
#include "Errors.h"
#include "Help.h"
#include "InputFile.h"
#include "Options.h"
#include "Parameters.h"
#include "PendingFile.h"
#include "Presets.h"
#include "Render.h"
#include "StateFiles.h"
#include "source/engine/ParameterTable.h"

#include <iostream>

namespace render
{
namespace
{
// The time between repeats the parameters ask for, as the processor works it out.
double echoSeconds (EchoProcessor& processor, std::optional<double> bpm)
{
    // Reads the atomic value in the parameter's own units, not the normalised 0 to 1. The lookup
    // gives null for an unknown ID, so pass only IDs the processor declares.
    auto value = [&] (const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    };
    // delayMsFor works in milliseconds, so a delay of 420 becomes 0.42 s. Without --bpm the tempo
    // is the one the processor currently holds.
    return EchoProcessor::delayMsFor (value (ParameterIds::sync), value (ParameterIds::note),
                                      value (ParameterIds::time), bpm.value_or (processor.hostBpm.load()))
        / 1000.0;
}

TailRule tailFor (const Options& options, EchoProcessor& processor, double rate)
{
    // Tests for presence, not for a non-zero value, so --tail 0 counts as a request for no tail.
    // Seconds are rounded to the nearest frame: 0.5 s at 48000 Hz is 24000 frames.
    if (options.tailSeconds.has_value())
        return TailRule::exact ((juce::int64) std::llround (*options.tailSeconds * rate));
    // Without audio to write, the snapshot shows the input's last moment rather than the silence after it.
    if (! options.output.has_value())
        return TailRule::exact (0);
    return TailRule::ringOut (rate, processor.getTailLengthSeconds(), echoSeconds (processor, options.bpm));
}

void printSummary (const juce::File& output, const OutputFormat& format, const RenderStats& stats)
{
    const double seconds = (double) stats.frames / stats.sampleRate;
    // Silence has no finite level and gainToDecibels would report its floor of -100 dB, so a zero
    // peak is written as -inf. A peak of 0.5 prints as -6.0.
    const auto peak =
        stats.peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (stats.peak), 1) : juce::String ("-inf");
    // Guards the division when the clock measured no time. Ten seconds of audio rendered in half a
    // second prints as 20.0x realtime.
    const auto speed = stats.wallSeconds > 0.0 ? juce::String (seconds / stats.wallSeconds, 1) + "x realtime"
                                               : juce::String ("instant");

    std::cout << "wrote " << output.getFullPathName() << ": " << juce::String (seconds, 3) << " s, "
              << juce::String ((int) stats.sampleRate) << " Hz " << (stats.channels == 1 ? "mono" : "stereo") << " "
              << describe (format) << ", peak " << peak << " dBFS, " << speed << std::endl;
}

int printHelp()
{
    EchoProcessor processor;
    std::cout << usageText (describeParameters (processor.apvts), processor.getTailLengthSeconds());
    return 0;
}

//==============================================================================
int run (const juce::StringArray& args)
{
    // The informational options return before checkPaths, so they work without an output being
    // named. Help wins over version, and version over the preset list.
    const auto options = parseArguments (args);
    if (options.showHelp)
        return printHelp();
    if (options.showVersion)
    {
        std::cout << versionText() << std::endl;
        return 0;
    }
    if (options.listPresets)
    {
        std::cout << presetList();
        return 0;
    }
    checkPaths (options);

    auto input = options.input.has_value() ? openInput (*options.input, options.blockSize) : openDemo();
    const double rate = input->sampleRate();

    EchoProcessor processor;
    if (options.stateIn.has_value())
        loadState (processor, *options.stateIn);
    if (options.preset.has_value())
        applyPreset (processor, *options.preset);
    // Applied last, so --set overrides what a state or preset brought in, and the later of two
    // settings for one ID stands.
    for (const auto& setting : options.settings)
        applySetting (processor.apvts, setting);

    // With --stereo the processor runs two channels even for a mono input; otherwise the layout
    // follows the input.
    const RenderSetup setup { options.stereo ? 2 : input->numChannels(), options.bpm, options.blockSize };

    // Nothing reaches its final name until every step has succeeded. The audio runs even when it is not
    // written, because the editor snapshot shows what it left behind.
    std::optional<PendingFile> audioFile, stateFile, pngFile;
    std::optional<OutputFormat> format;
    RenderStats stats;
    if (options.output.has_value())
    {
        format = outputFormatFor (*options.output, options.bits);
        audioFile.emplace (*options.output);
        OutputFile writer (audioFile->file(), *format, rate, setup.channels, setup.blockSize);
        // The tail rule is worked out before rendering starts, so the echo time it uses reflects
        // the state, preset and settings applied above.
        stats = renderAudio (processor, *input, setup, tailFor (options, processor, rate), &writer);
        writer.close();
    }
    else
    {
        renderAudio (processor, *input, setup, tailFor (options, processor, rate), nullptr);
    }

    // Declared outside the block because the closing message needs its size after the files are
    // committed.
    juce::Image snapshot;
    if (options.editorPng.has_value())
    {
        snapshot = snapshotEditor (processor, options.scalePercent());
        pngFile.emplace (*options.editorPng);
        writePng (snapshot, pngFile->file());
    }

    if (options.stateOut.has_value())
    {
        // Written after the render and the snapshot, so the block holds the processor's state as
        // the whole run left it.
        stateFile.emplace (*options.stateOut);
        writeState (processor, stateFile->file());
    }

    if (audioFile.has_value())
        audioFile->commit();
    if (stateFile.has_value())
        stateFile->commit();
    if (pngFile.has_value())
        pngFile->commit();

    // Printed only after the commits, so "wrote" is not announced for a file that failed on the
    // way. The format is set whenever an output was given, which makes the dereference valid.
    if (options.output.has_value())
        printSummary (*options.output, *format, stats);
    if (options.editorPng.has_value())
        std::cout << "wrote " << options.editorPng->getFullPathName() << ": editor at " << options.scalePercent()
                  << "%, " << snapshot.getWidth() << " x " << snapshot.getHeight() << " px" << std::endl;
    return 0;
}
} // namespace
} // namespace render

int main (int argc, char* argv[])
{
    // The parameter tree and the editor expect a message thread; no display is needed.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Installed before run can create any pending file.
    render::installInterruptCleanup();

    juce::StringArray args;
    // Skips the program name. The arguments are decoded as UTF-8 explicitly, because a
    // juce::String made from a plain char pointer expects ASCII.
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // UsageError is itself a std::exception, so its handler has to come first; otherwise bad
    // arguments would exit with 1 instead of 2. The processor lives inside run and is destroyed
    // before juceInitialiser shuts JUCE down.
    try
    {
        return render::run (args);
    }
    catch (const render::UsageError& e)
    {
        std::cerr << "dede-render: " << e.what() << std::endl;
        return render::exitUsage;
    }
    catch (const std::exception& e)
    {
        std::cerr << "dede-render: " << e.what() << std::endl;
        return render::exitRunFailed;
    }
}
