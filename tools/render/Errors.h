#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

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
} // namespace render
