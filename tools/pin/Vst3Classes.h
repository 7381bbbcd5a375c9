#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The classes a VST3 module's factory lists, read as a host reads them: hosts store a plug-in in their
// sessions by its class ID.
namespace pin
{
struct Vst3Class
{
    juce::String id; // the 16 bytes of the class ID in hex, in the order of its text form
    juce::String category, name;
};

// Empty with the reason in error when the module cannot be loaded or has no factory.
std::vector<Vst3Class> vst3Classes (const juce::File& moduleLibrary, juce::String& error);
} // namespace pin
