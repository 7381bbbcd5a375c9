#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{
// The built-in demo: plucked tones and a click, 3 s at 48 kHz stereo, read like any input file.
std::unique_ptr<juce::AudioFormatReader> openDemo();

// A mono or stereo WAV or AIFF file. Throws UsageError saying why the file cannot be used.
std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file);

// A 32-bit float WAV writer on a new file. Throws RunError.
std::unique_ptr<juce::AudioFormatWriter> createFloatWav (const juce::File& file, double rate, int channels);
} // namespace render
