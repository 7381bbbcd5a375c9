#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace render
{
constexpr int defaultBlockSize = 512;
constexpr int maxBlockSize = 1 << 20;
constexpr double maxTailSeconds = 3600.0;

// The window sizes the editor offers, in percent.
constexpr int editorScales[] = { 100, 85, 75 };

// Sample formats --bits offers; which are allowed, and the default, depend on the output's file type.
enum class BitDepth
{
    int16,
    int24,
    float32
};

struct ParameterSetting
{
    juce::String id;
    juce::String value;
};

// The command line after syntax checks; parameter IDs and values are checked against the processor later.
struct Options
{
    bool showHelp = false;
    bool showVersion = false;
    bool listPresets = false;
    std::optional<juce::File> input; // none: the built-in demo signal
    std::optional<juce::File> output;
    std::optional<BitDepth> bits;
    bool stereo = false; // a mono input goes to both inputs and the output is stereo
    std::optional<juce::String> preset;
    std::vector<ParameterSetting> settings; // in command-line order, so a later --set wins
    std::optional<double> bpm;
    int blockSize = defaultBlockSize;
    std::optional<double> tailSeconds; // none: ring out (with -o) or no tail (snapshot only)
    std::optional<juce::File> stateIn;
    std::optional<juce::File> stateOut;
    std::optional<juce::File> editorPng;
    std::optional<int> editorScale; // percent, one of editorScales

    int scalePercent() const { return editorScale.value_or (100); }
};

// Parses the arguments after the program name. Throws UsageError naming the offending argument.
Options parseArguments (const juce::StringArray& args);

// Checks that do not need the input's contents: that something is to be written, that files are not confused.
void checkPaths (const Options& options);
} // namespace render
