#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
// A finite decimal number, or nothing if the text is anything more or less than one.
std::optional<double> parseNumber (const juce::String& text);

// A whole number written as one ("2", not "2.0"), or nothing.
std::optional<int> parseWholeNumber (const juce::String& text);
} // namespace render
