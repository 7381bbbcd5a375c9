#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace render
{
// A problem the user can fix: reported as one line on stderr, nothing is written.
struct UsageError : std::runtime_error
{
    explicit UsageError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

// A failure while producing the output (disk full, folder gone): also reported, with a different exit code.
struct RunError : std::runtime_error
{
    explicit RunError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

constexpr int exitUsage = 2;
constexpr int exitRunFailed = 1;

// Tail rendered after the input when --tail is not given. A run that only takes an editor snapshot has
// none, so that the picture shows the input's last moment rather than the silence after it.
constexpr double demoTailSeconds = 2.0;
constexpr double fileTailSeconds = 0.0;
constexpr double snapshotTailSeconds = 0.0;

constexpr int defaultBlockSize = 512;
constexpr int maxBlockSize = 1 << 20;
constexpr double maxTailSeconds = 3600.0;

// The window sizes the editor offers, in percent.
constexpr int editorScales[] = { 100, 85, 75 };

struct ParameterSetting
{
    juce::String id;
    juce::String value;
};

// The command line after syntax checks; parameter IDs and values are checked against the processor later.
struct Options
{
    bool showHelp = false;
    std::optional<juce::File> input; // none: the built-in demo signal
    std::optional<juce::File> output;
    std::vector<ParameterSetting> settings; // in command-line order, so a later --set wins
    std::optional<double> bpm;
    int blockSize = defaultBlockSize;
    std::optional<double> tailSeconds;
    std::optional<juce::File> stateIn;
    std::optional<juce::File> stateOut;
    std::optional<juce::File> editorPng;
    std::optional<int> editorScale; // percent, one of editorScales

    int scalePercent() const { return editorScale.value_or (100); }

    double tail() const
    {
        if (tailSeconds.has_value())
            return *tailSeconds;
        if (! output.has_value())
            return snapshotTailSeconds;
        return input.has_value() ? fileTailSeconds : demoTailSeconds;
    }
};

// Parses the arguments after the program name. Throws UsageError naming the offending argument.
Options parseArguments (const juce::StringArray& args);

// Checks that do not need the input's contents: that something is to be written, that files are not confused.
void checkPaths (const Options& options);

// A finite decimal number, or nothing if the text is anything more or less than one.
std::optional<double> parseNumber (const juce::String& text);

// The usage text; parameterHelp is appended under its own heading.
juce::String usageText (const juce::String& parameterHelp);
} // namespace render
