/*
 * Turns the factory presets into Turtle files inside an LV2 bundle and lists them in its manifest.
 * writeLv2Presets drives the work: it empties and refills the presets folder, then swaps the
 * marked block in manifest.ttl for a new one. A preset's URI and file name both come from
 * presetSlug, so the subject in its own file matches the one in the manifest. The manifest is
 * rewritten last, after the preset files it points to exist.
 */
#include "Lv2Presets.h"

#include "FactoryPresets.h"

namespace presets
{
namespace
{
const juce::String pluginUri = JucePlugin_LV2URI;

// The manifest's preset entries sit between these lines, so a later run replaces them instead of adding more.
const juce::String beginMarker = "# Factory presets: begin (written by dede-presets)";
const juce::String endMarker = "# Factory presets: end";

juce::String presetUri (const FactoryPreset& preset) { return pluginUri + "/presets/" + presetSlug (preset.name); }

juce::String presetFileName (const FactoryPreset& preset) { return "presets/" + presetSlug (preset.name) + ".ttl"; }

// Backslashes are doubled before quotes are escaped; in the other order the backslash added for a
// quote would itself be doubled and the string would end early.
juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// JUCE's LV2 wrapper restores a preset from the string it stores under this key: the state block in base64.
juce::String presetTurtle (const FactoryPreset& preset)
{
    juce::String text;
    text << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "\n"
         << "<" << presetUri (preset) << ">\n"
         << "\ta pset:Preset ;\n"
         << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
         << "\trdfs:label " << quoted (preset.name) << " ;\n"
         << "\trdfs:comment " << quoted (preset.style + ": " + preset.purpose) << " ;\n"
         << "\tstate:state [\n"
         << "\t\t<" << pluginUri << ":StateString> " << quoted (preset.state.toBase64Encoding()) << "\n"
         << "\t] .\n";
    return text;
}

// Full URIs are used instead of prefixes, so the block works whatever @prefix lines the rest of
// the manifest has.
juce::String manifestEntries()
{
    juce::String text;
    text << beginMarker << "\n";
    for (const auto& preset : factoryPresets())
        text << "<" << presetUri (preset) << ">\n"
             << "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
             << "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" << pluginUri << "> ;\n"
             << "\t<http://www.w3.org/2000/01/rdf-schema#label> " << quoted (preset.name) << " ;\n"
             << "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <" << presetFileName (preset) << "> .\n\n";
    text << endMarker << "\n";
    return text;
}

// Text without a begin marker comes back unchanged. If the begin marker is there but the end
// marker is not, all from the begin marker on is dropped.
juce::String withoutOldEntries (const juce::String& manifest)
{
    const auto begin = manifest.indexOf (beginMarker);
    if (begin < 0)
        return manifest;
    const auto end = manifest.indexOf (begin, endMarker);
    return manifest.substring (0, begin)
        + (end < 0 ? juce::String() : manifest.substring (end + endMarker.length()).trimCharactersAtStart ("\n"));
}
} // namespace

// Dashes are not merged: "A & B" becomes "a---b". Names that differ only in case or punctuation
// share a slug, and would then share a URI and a file.
juce::String presetSlug (const juce::String& name)
{
    juce::String slug;
    for (auto c : name.toLowerCase())
        slug << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-"));
    return slug;
}

juce::Result writeLv2Presets (const juce::File& bundle)
{
    // Checked before anything is deleted, so a path that is no bundle keeps its contents.
    const auto manifestFile = bundle.getChildFile ("manifest.ttl");
    if (! manifestFile.existsAsFile())
        return juce::Result::fail ("no manifest.ttl in " + bundle.getFullPathName());

    const auto folder = bundle.getChildFile ("presets");
    folder.deleteRecursively();
    if (! folder.createDirectory())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());

    for (const auto& preset : factoryPresets())
    {
        const auto file = bundle.getChildFile (presetFileName (preset));
        // The two false arguments select UTF-8 without a byte order mark.
        if (! file.replaceWithText (presetTurtle (preset), false, false, "\n"))
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }

    // Trimming the end first keeps the gap from growing with each run. Text that followed the old
    // block now comes before the new one.
    auto manifest = withoutOldEntries (manifestFile.loadFileAsString()).trimEnd() + "\n\n" + manifestEntries();
    if (! manifestFile.replaceWithText (manifest, false, false, "\n"))
        return juce::Result::fail ("cannot write " + manifestFile.getFullPathName());
    return juce::Result::ok();
}
} // namespace presets
