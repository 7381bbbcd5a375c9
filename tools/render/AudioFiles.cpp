/*
 * Opens audio for reading and writing through JUCE's format classes. The demo is synthesised,
 * encoded as a WAV in memory and handed out as the same kind of reader a file gives, so a caller
 * treats both alike. Problems with an input are thrown as UsageError, problems with an output as
 * RunError. The returned readers and writers own their streams.
 */
#include "AudioFiles.h"

#include "Options.h"

#include <algorithm>
#include <cmath>

namespace render
{
namespace
{
constexpr double demoRate = 48000.0;

// Four plucked tones of an A major chord, panned across the field, then a click: sparse enough that
// every repeat is heard on its own.
juce::AudioBuffer<float> makeDemoSignal()
{
    struct Pluck
    {
        double start, hz, pan;
    };
    static constexpr Pluck plucks[] = { { 0.00, 220.00, -0.6 }, { 0.45, 329.63, 0.6 }, { 0.90, 277.18, -0.2 },
                                        { 1.35, 440.00, 0.2 } };
    constexpr double clickAt = 2.1;
    constexpr double lengthSeconds = 3.0;

    juce::AudioBuffer<float> buffer (2, (int) (demoRate * lengthSeconds));
    buffer.clear();

    for (const auto& pluck : plucks)
    {
        // Maps pan from -1..1 to an angle from 0 to a quarter turn, so the squares of the two
        // gains add up to 1 and loudness stays even across the field. A pan of -0.6 gives about
        // 0.95 left and 0.31 right.
        const double angle = (pluck.pan + 1.0) * juce::MathConstants<double>::pi * 0.25;
        const float gains[] = { (float) std::cos (angle), (float) std::sin (angle) };
        // Each tone runs to the end of the buffer and is added to what is there, so the tones
        // overlap into the chord.
        for (int i = (int) (pluck.start * demoRate); i < buffer.getNumSamples(); ++i)
        {
            const double t = i / demoRate - pluck.start;
            const double attack = std::min (1.0, t / 0.0015);
            double v = 0.0;
            // Higher harmonics die away faster, as on a plucked string.
            for (int h = 1; h <= 6; ++h)
                v += std::sin (juce::MathConstants<double>::twoPi * pluck.hz * h * t) * std::exp (-t * (3.0 + 2.5 * h)) / h;
            for (int ch = 0; ch < 2; ++ch)
                buffer.addSample (ch, i, (float) (v * attack) * gains[ch]);
        }
    }

    // The fixed seed makes the click the same in each run.
    juce::Random noise (1);
    const int clickStart = (int) (clickAt * demoRate);
    for (int i = 0; i < 150; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.addSample (ch, clickStart + i, (noise.nextFloat() * 2.0f - 1.0f) * std::exp (-i / 25.0f) * 1.5f);

    buffer.applyGain (0.5f / buffer.getMagnitude (0, buffer.getNumSamples())); // peak at -6 dBFS
    return buffer;
}
} // namespace

// The demo goes through an in-memory WAV so that it is read exactly like an input file.
std::unique_ptr<juce::AudioFormatReader> openDemo()
{
    const auto signal = makeDemoSignal();
    juce::MemoryBlock wav;
    {
        // The inner scope matters: the block has its final size and a complete WAV header only
        // once writer and stream are destroyed, which must happen before the block is read.
        auto stream = std::make_unique<juce::MemoryOutputStream> (wav, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), demoRate, 2, 32, {}, 0));
        // The writer now owns the stream; keeping it here too would delete it twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }
    return std::unique_ptr<juce::AudioFormatReader> (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (std::move (wav)), true));
}

std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (! file.hasReadAccess())
        throw UsageError ("cannot read input " + path + ": permission denied");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw UsageError ("cannot read input " + path + ": not a WAV or AIFF file, or an encoding they do not support");
    if (reader->numChannels != 1 && reader->numChannels != 2)
        throw UsageError ("input " + path + " has " + juce::String (reader->numChannels)
                          + " channels; only mono and stereo are supported");
    // Written as a negated comparison so that a NaN rate is rejected as well.
    if (! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        throw UsageError ("input " + path + " has an invalid header");
    return reader;
}

std::unique_ptr<juce::AudioFormatWriter> createFloatWav (const juce::File& file, double rate, int channels)
{
    // JUCE's FileOutputStream starts at the end of an existing file, so the file must be new or
    // empty.
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        throw RunError ("cannot write " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage());

    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
    if (writer == nullptr)
        throw RunError ("cannot create a WAV writer for " + juce::String (rate) + " Hz");
    // Released only after the writer exists; on the throw above, the stream is still owned here
    // and gets closed.
    stream.release();
    return writer;
}
} // namespace render
