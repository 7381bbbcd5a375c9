#include "HostedPlugin.h"
#include "tests/Environment.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace hosting
{
namespace
{
// Debian's JUCE LV2 hosting finds plug-ins only by URI and only under ~/.lv2, /usr/lib/lv2 and
// /usr/local/lib/lv2 (it ignores LV2_PATH). So the tests get a private home folder whose ~/.lv2 links to
// the built bundle, set before the first LV2 scan, and removed when the program ends.
class PrivateLv2Home
{
public:
    PrivateLv2Home()
    {
        home = juce::File::createTempFile ("dede-host-home");
        home.createDirectory();
        home.getChildFile (".lv2").createDirectory();
        linkTo (juce::File (DEDE_LV2_BUNDLE));
        setEnvironment ("HOME", home.getFullPathName().toRawUTF8());
    }

    // LV2 formats created from now on find the plug-in in this bundle.
    void linkTo (const juce::File& bundle)
    {
        link.deleteFile();
        link = home.getChildFile (".lv2").getChildFile (bundle.getFileName());
        bundle.createSymbolicLink (link, true);
    }

    // LV2 formats created from now on also find the plug-ins of this bundle.
    void add (const juce::File& bundle)
    {
        auto added = home.getChildFile (".lv2").getChildFile (bundle.getFileName());
        bundle.createSymbolicLink (added, true);
        addedLinks.push_back (added);
    }

    ~PrivateLv2Home()
    {
        // Remove the links themselves first, so that nothing below can reach the real bundles through them.
        link.deleteFile();
        for (const auto& added : addedLinks)
            added.deleteFile();
        home.deleteRecursively (false);
    }

    juce::File link;

private:
    juce::File home;
    std::vector<juce::File> addedLinks;
};

PrivateLv2Home& privateLv2Home()
{
    static PrivateLv2Home home;
    return home;
}

// DEDE_VST3_BUNDLE in the environment names an installed bundle to test in place of the built one.
juce::File& vst3Bundle()
{
    static juce::File bundle (juce::SystemStats::getEnvironmentVariable ("DEDE_VST3_BUNDLE", DEDE_VST3_BUNDLE));
    return bundle;
}

// What the VST3 format is given to scan. JUCE's Windows host takes the library inside the bundle, where
// its search of a folder finds it.
juce::String vst3ToScan()
{
#if JUCE_WINDOWS
    return vst3Bundle()
        .getChildFile ("Contents/x86_64-win")
        .getChildFile (vst3Bundle().getFileName())
        .getFullPathName();
#else
    return vst3Bundle().getFullPathName();
#endif
}

std::map<juce::String, double> valuesOfTree (const juce::XmlElement& tree)
{
    std::map<juce::String, double> values;
    for (auto* param : tree.getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}

std::map<juce::String, double> valuesOfJuceBlock (const juce::MemoryBlock& block)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        if (xml->hasTagName ("OXEcho"))
            return valuesOfTree (*xml);
    return {};
}

// The LV2 host's state is Turtle; the plug-in's own block is stored base64-encoded as the value of
// its "StateString" property.
juce::MemoryBlock juceBlockFromLv2State (const juce::String& turtle)
{
    const auto key = juce::String (DEDE_LV2_URI) + ":StateString>";
    const int at = turtle.indexOf (key);
    if (at < 0)
        return {};

    auto rest = turtle.substring (at + key.length()).trimStart();
    while (rest.startsWithChar ('"'))
        rest = rest.substring (1);
    const auto encoded = rest.upToFirstOccurrenceOf ("\"", false, false);

    juce::MemoryBlock block;
    block.fromBase64Encoding (encoded);
    return block;
}

// The VST3 host wraps the component's and controller's states in XML; the component's state is the
// plug-in's own block (plus the wrapper's private trailer, which the reader skips).
juce::MemoryBlock juceBlockFromVst3State (const juce::MemoryBlock& hostState)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr)
        return {};
    auto* component = head->getChildByName ("IComponent");
    if (component == nullptr)
        return {};

    juce::MemoryBlock block;
    block.fromBase64Encoding (component->getAllSubText());
    return block;
}
} // namespace

std::string formatName (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

const std::vector<ExpectedParameter>& expectedParameters() { return golden::parameters(); }

const ExpectedParameter& expectedParameter (const juce::String& id)
{
    for (const auto& p : expectedParameters())
        if (id == p.id)
            return p;
    throw std::invalid_argument ("no parameter " + id.toStdString());
}

//==============================================================================
PluginHost::PluginHost (Format f) : format (f)
{
    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        pluginFormat->findAllTypesForFile (descriptions, vst3ToScan());
    }
#if ! JUCE_WINDOWS // the Windows build ships no LV2 bundle
    else
    {
        privateLv2Home();
        pluginFormat = std::make_unique<juce::LV2PluginFormat>();
        pluginFormat->findAllTypesForFile (descriptions, DEDE_LV2_URI);
    }
#endif
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::create (double sampleRate, int blockSize, juce::String& error)
{
    if (getDescription() == nullptr)
    {
        error = "plug-in not found";
        return nullptr;
    }
    return pluginFormat->createInstanceFromDescription (*getDescription(), sampleRate, blockSize, error);
}

juce::String PluginHost::hostedId (const juce::String& id) const
{
    if (format == Format::lv2)
        return "des:" + juce::String (DEDE_LV2_URI) + ":" + id;

    // JUCE's VST3 wrapper numbers a parameter by the hash of its ID, top bit cleared.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::File PluginHost::lv2InstalledBundle() { return privateLv2Home().link; }

void useBundles (const juce::File& vst3, const juce::File& lv2)
{
    vst3Bundle() = vst3;
    privateLv2Home().linkTo (lv2);
}

void addLv2Bundle (const juce::File& bundle) { privateLv2Home().add (bundle); }

juce::HostedAudioProcessorParameter* findParameter (const PluginHost& host, juce::AudioPluginInstance& instance,
                                                    const juce::String& id)
{
    const auto wanted = host.hostedId (id);
    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == wanted)
                return hosted;
    return nullptr;
}

void setByText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    parameter.setValue (parameter.getValueForText (text));
}

void flushParameters (juce::AudioPluginInstance& instance, int numSamples)
{
    // Never beyond the prepared block size: JUCE 7.0.5's VST3 wrapper would overrun its scratch buffers.
    if (instance.getBlockSize() > 0)
        numSamples = std::min (numSamples, instance.getBlockSize());
    juce::AudioBuffer<float> buffer (std::max (2, instance.getTotalNumOutputChannels()), numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

std::map<juce::String, double> pluginParameterValues (Format format, const juce::MemoryBlock& hostState)
{
    if (format == Format::vst3)
        return valuesOfJuceBlock (juceBlockFromVst3State (hostState));
    return valuesOfJuceBlock (juceBlockFromLv2State (hostState.toString()));
}

std::map<juce::String, double> pluginParameterValues (Format format, juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return pluginParameterValues (format, state);
}

int runCommand (const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        output = "cannot start " + command[0];
        return -1;
    }
    output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return (int) process.getExitCode();
}
} // namespace hosting
