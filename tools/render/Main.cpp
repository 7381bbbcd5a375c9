// dede-render: runs the real EchoProcessor over a file (or a built-in demo) the way a host does, offline.

#include "AudioFiles.h"
#include "Options.h"
#include "Parameters.h"
#include "PendingFile.h"
#include "ox/ScaledEditor.h"
#include "source/Processor.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include <unistd.h>

namespace render
{
namespace
{
//==============================================================================
// Supplies what a host's transport would: the running position and, if given, the tempo.
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead (std::optional<double> tempo, double rate) : bpm (tempo), sampleRate (rate) {}

    void moveTo (juce::int64 samples) { position = samples; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

private:
    std::optional<double> bpm;
    double sampleRate;
    juce::int64 position = 0;
};

// A one-line bar on stderr, drawn only on a terminal and only once a render lasts long enough to need it.
class ProgressBar
{
public:
    explicit ProgressBar (juce::int64 totalSamples)
        : total (totalSamples), enabled (::isatty (STDERR_FILENO) != 0), started (juce::Time::getMillisecondCounterHiRes())
    {
    }

    void update (juce::int64 done)
    {
        if (! enabled || total <= 0)
            return;
        const int percent = (int) (100 * done / total);
        if (percent == shownPercent || (shownPercent < 0 && juce::Time::getMillisecondCounterHiRes() - started < 300.0))
            return;

        shownPercent = percent;
        const int filled = percent * width / 100;
        std::fprintf (stderr, "\rrendering [%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString (".", width - filled).toRawUTF8(), percent);
        std::fflush (stderr);
    }

    void finish()
    {
        if (shownPercent >= 0)
            std::fprintf (stderr, "\r%s\r", juce::String::repeatedString (" ", width + 17).toRawUTF8());
        shownPercent = -1;
    }

    ~ProgressBar() { finish(); }

private:
    static constexpr int width = 40;
    juce::int64 total;
    bool enabled;
    double started;
    int shownPercent = -1;
};

//==============================================================================
void loadState (EchoProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        throw UsageError ("cannot read --state file " + file.getFullPathName());

    // The processor ignores foreign data silently, as it must in a host; here the user should hear about it.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.apvts.state.getType().toString()))
        throw UsageError ("--state file " + file.getFullPathName() + " is not a saved " + processor.getName() + " state");

    processor.setStateInformation (block.getData(), (int) block.getSize());
}

void writeState (EchoProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    if (! file.replaceWithData (block.getData(), block.getSize()))
        throw RunError ("could not write the state to " + file.getFullPathName());
}

// Parameters are set before prepareToPlay, so the first block starts at them without a ramp.
void prepare (EchoProcessor& processor, HostPlayHead& playHead, int channels, double rate, int blockSize)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        throw RunError ("the processor refused the " + set.getDescription() + " layout");

    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

struct RenderStats
{
    juce::int64 samples = 0;
    double sampleRate = 0.0;
    int channels = 0;
    float peak = 0.0f;
    double wallSeconds = 0.0;
};

// The host's loop: fill a block from the input (silence after its end), process it in place, write it
// if there is somewhere to write it.
RenderStats renderAudio (EchoProcessor& processor, HostPlayHead& playHead, juce::AudioFormatReader& input,
                         juce::AudioFormatWriter* output, juce::int64 totalSamples, int blockSize)
{
    RenderStats stats;
    stats.sampleRate = input.sampleRate;
    stats.channels = (int) input.numChannels;

    juce::AudioBuffer<float> buffer (stats.channels, blockSize);
    juce::MidiBuffer midi;
    ProgressBar progress (totalSamples);
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 position = 0; position < totalSamples;)
    {
        const int n = (int) std::min<juce::int64> (blockSize, totalSamples - position);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), stats.channels, n);

        const int fromInput = (int) juce::jlimit<juce::int64> (0, n, input.lengthInSamples - position);
        block.clear();
        if (fromInput > 0 && ! input.read (&block, 0, fromInput, position, true, true))
            throw RunError ("reading the input failed at sample " + juce::String (position));

        playHead.moveTo (position);
        processor.processBlock (block, midi);

        stats.peak = std::max (stats.peak, block.getMagnitude (0, n));
        if (output != nullptr && ! output->writeFromAudioSampleBuffer (block, 0, n))
            throw RunError ("writing the output failed (disk full?)");

        position += n;
        progress.update (position);
    }

    progress.finish();
    stats.samples = totalSamples;
    stats.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    return stats;
}

RenderStats renderToFile (EchoProcessor& processor, HostPlayHead& playHead, juce::AudioFormatReader& input,
                          const juce::File& file, juce::int64 totalSamples, int blockSize)
{
    auto writer = createFloatWav (file, input.sampleRate, (int) input.numChannels);
    const auto stats = renderAudio (processor, playHead, input, writer.get(), totalSamples, blockSize);
    if (! writer->flush())
        throw RunError ("writing the output failed (disk full?)");
    return stats;
}

// The editor exactly as a host receives it, at the requested window size, once its timers have caught
// up with the audio that went through the processor.
juce::Image snapshotEditor (EchoProcessor& processor, int scalePercent)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* scaled = dynamic_cast<ox::ScaledEditor*> (editor.get());
    if (scaled == nullptr)
        throw RunError ("the processor's editor is not a scaled editor");

    // The wrapper opened at the size the user last chose; switching it the way the size button would
    // would also rewrite the user's choice, so the new scale goes through the wrapper's own rescale instead.
    scaled->scale = (float) scalePercent / 100.0f;
    scaled->childBoundsChanged (scaled->inner.get());

    // The level meter and the echo display update on their timers, as they would in an open window.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
}

void writePng (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream stream (file);
    const bool written = stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk()
                      && juce::PNGImageFormat().writeImageToStream (image, stream);
    stream.flush();
    if (! written || stream.getStatus().failed())
        throw RunError ("could not write the editor snapshot to " + file.getFullPathName());
}

void printSummary (const juce::File& output, const RenderStats& stats)
{
    const double seconds = (double) stats.samples / stats.sampleRate;
    const auto peak = stats.peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (stats.peak), 1) : juce::String ("-inf");
    const auto speed = stats.wallSeconds > 0.0 ? juce::String (seconds / stats.wallSeconds, 1) + "x realtime"
                                               : juce::String ("instant");

    std::cout << "wrote " << output.getFullPathName() << ": " << juce::String (seconds, 3) << " s, "
              << juce::String ((int) stats.sampleRate) << " Hz " << (stats.channels == 1 ? "mono" : "stereo")
              << ", peak " << peak << " dBFS, " << speed << std::endl;
}

int printHelp()
{
    EchoProcessor processor;
    std::cout << usageText (describeParameters (processor.apvts));
    return 0;
}

//==============================================================================
int run (const juce::StringArray& args)
{
    const auto options = parseArguments (args);
    if (options.showHelp)
        return printHelp();
    checkPaths (options);

    auto input = options.input.has_value() ? openInput (*options.input) : openDemo();
    const double rate = input->sampleRate;
    const int channels = (int) input->numChannels;

    EchoProcessor processor;
    if (options.stateIn.has_value())
        loadState (processor, *options.stateIn);
    for (const auto& setting : options.settings)
        applySetting (processor.apvts, setting);

    HostPlayHead playHead (options.bpm, rate);
    prepare (processor, playHead, channels, rate, options.blockSize);

    // Nothing reaches its final name until every step has succeeded. The audio runs even when it is not
    // written, because the editor snapshot shows what it left behind.
    std::optional<PendingFile> audioFile, stateFile, pngFile;
    RenderStats stats;
    const auto total = input->lengthInSamples + (juce::int64) std::llround (options.tail() * rate);
    if (options.output.has_value())
    {
        audioFile.emplace (*options.output);
        stats = renderToFile (processor, playHead, *input, audioFile->file(), total, options.blockSize);
    }
    else
    {
        renderAudio (processor, playHead, *input, nullptr, total, options.blockSize);
    }

    juce::Image snapshot;
    if (options.editorPng.has_value())
    {
        snapshot = snapshotEditor (processor, options.scalePercent());
        pngFile.emplace (*options.editorPng);
        writePng (snapshot, pngFile->file());
    }
    processor.releaseResources();
    processor.setPlayHead (nullptr);

    if (options.stateOut.has_value())
    {
        stateFile.emplace (*options.stateOut);
        writeState (processor, stateFile->file());
    }

    if (audioFile.has_value())
        audioFile->commit();
    if (stateFile.has_value())
        stateFile->commit();
    if (pngFile.has_value())
        pngFile->commit();

    if (options.output.has_value())
        printSummary (*options.output, stats);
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
    render::installInterruptCleanup();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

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
