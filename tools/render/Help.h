#pragma once

#include <juce_core/juce_core.h>

namespace render
{
// The --help text, in the shape help2man turns into the manual page: usage, description, options.
// parameterHelp is appended under its own heading; pluginTailSeconds caps the default tail.
juce::String usageText (const juce::String& parameterHelp, double pluginTailSeconds);

// "dede-render <version>"
juce::String versionText();
} // namespace render
