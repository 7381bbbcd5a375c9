#pragma once

#include "Options.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>
#include <vector>

struct sf_private_tag;

namespace render
{
enum class FileType
{
    wav,
    flac,
    aiff
};

struct OutputFormat
{
    FileType type;
    BitDepth bits;
};

// The output's format from its extension (.wav, .flac, .aiff or .aif) and --bits; without --bits, 32-bit
// float for WAV and AIFF and 24 bits for FLAC, which holds no float. Throws UsageError.
OutputFormat outputFormatFor (const juce::File& file, std::optional<BitDepth> bits);

// "32-bit float WAV", "24-bit FLAC", ... for the summary line.
juce::String describe (const OutputFormat& format);

// Streams blocks into a new audio file through libsndfile. 16- and 24-bit samples get TPDF dither before
// they are rounded, so quiet passages keep their detail as low-level noise instead of turning into
// distortion. Every failure throws RunError.
class OutputFile
{
public:
    OutputFile (const juce::File& file, OutputFormat format, double sampleRate, int numChannels, int framesPerBlock);
    ~OutputFile();

    void write (const juce::AudioBuffer<float>& block, int numFrames);

    // Completes the file's header; the file is unusable until this has succeeded.
    void close();

private:
    void writeFloat (const juce::AudioBuffer<float>& block, int numFrames);
    void writeDithered (const juce::AudioBuffer<float>& block, int numFrames);

    juce::File file;
    OutputFormat format;
    int channels;
    sf_private_tag* handle = nullptr;
    std::vector<float> floatFrames;
    std::vector<int> intFrames;
    juce::uint32 ditherState = 0x9e3779b9u; // fixed, so a render is repeatable to the bit

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
} // namespace render
