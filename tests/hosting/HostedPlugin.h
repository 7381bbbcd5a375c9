#pragma once

#include "../GoldenParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Loads the built bundles through JUCE's plug-in hosting, the way a host application finds and opens
// them, and reads back what the plug-in itself holds.
namespace hosting
{
enum class Format
{
    vst3,
    lv2
};

std::string formatName (Format format);

// Names the format in test listings.
inline void PrintTo (Format format, std::ostream* os) { *os << formatName (format); }

// The plug-in's parameters as a host must see them, in index order.
using ExpectedParameter = golden::Parameter;

const std::vector<ExpectedParameter>& expectedParameters();
const ExpectedParameter& expectedParameter (const juce::String& id);

// One scanned plug-in format with the plug-in's description; instances stay valid while it lives.
class PluginHost
{
public:
    explicit PluginHost (Format format);

    Format getFormat() const { return format; }
    const juce::PluginDescription* getDescription() const { return descriptions.isEmpty() ? nullptr : descriptions[0]; }
    int numTypesFound() const { return descriptions.size(); }

    // Empty with the format's message in error when the plug-in does not instantiate.
    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate, int blockSize, juce::String& error);

    // The ID under which this format exposes one of the plug-in's own parameter IDs.
    juce::String hostedId (const juce::String& pluginParameterId) const;

    // Where the LV2 format looks for the bundle after the scan: a link in a private home folder.
    static juce::File lv2InstalledBundle();

private:
    Format format;
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

// The bundles hosts created from now on load: the built ones unless a test names others, such as an
// unpacked package's.
void useBundles (const juce::File& vst3, const juce::File& lv2);

// Another built LV2 bundle that the LV2 formats created from now on find, beside the plug-in's.
void addLv2Bundle (const juce::File& bundle);

// The hosted parameter whose ID is the format's ID for the plug-in parameter id, or null.
juce::HostedAudioProcessorParameter* findParameter (const PluginHost& host, juce::AudioPluginInstance& instance,
                                                    const juce::String& id);

// Sets a hosted parameter by the text a host shows for it ("Dub", "350"), as a host's text entry would.
void setByText (juce::AudioProcessorParameter& parameter, const juce::String& text);

// Runs one block of silence so that queued parameter changes reach the plug-in and its replies return.
void flushParameters (juce::AudioPluginInstance& instance, int numSamples = 64);

// The plug-in's own saved state (its parameter tree), dug out of the host's state block for either
// format: parameter ID to stored value. Empty if the block cannot be read.
std::map<juce::String, double> pluginParameterValues (Format format, const juce::MemoryBlock& hostState);
std::map<juce::String, double> pluginParameterValues (Format format, juce::AudioPluginInstance& instance);

// Runs a command and returns its exit code, with its standard output and error in output.
int runCommand (const juce::StringArray& command, juce::String& output);
} // namespace hosting
