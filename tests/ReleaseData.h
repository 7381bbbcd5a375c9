#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What a past release saved, showed hosts and sounded like, as scripts/pin-release.sh wrote it: every later
// build must still load, show and sound the same.
namespace release
{
inline juce::File folder (const char* version)
{
    return juce::File (DEDE_SOURCE_DIR).getChildFile (juce::String ("tests/data/release-") + version);
}

// The rows of one of its tables, each split at tabs; comment lines left out.
inline std::vector<juce::StringArray> table (const juce::File& file)
{
    std::vector<juce::StringArray> rows;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    for (const auto& line : lines)
        if (line.isNotEmpty() && ! line.startsWith ("#"))
            rows.push_back (juce::StringArray::fromTokens (line, "\t", {}));
    return rows;
}

inline std::vector<juce::StringArray> table (const char* version, const char* name)
{
    return table (folder (version).getChildFile (name));
}
} // namespace release
