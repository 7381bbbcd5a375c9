#include "HostedPlugin.h"

#include <gtest/gtest.h>

using namespace hosting;

namespace
{
// One error of lv2_validate: its message and the statement it names, one line each.
struct ValidationError
{
    juce::String message;
    juce::StringArray statement;
};

std::vector<ValidationError> errorsIn (const juce::String& output)
{
    std::vector<ValidationError> errors;
    juce::StringArray lines;
    lines.addLines (output);
    for (const auto& line : lines)
    {
        if (line.startsWith ("error: "))
            errors.push_back ({ line.fromFirstOccurrenceOf ("error: ", false, false), {} });
        else if (! errors.empty() && line.startsWith (" ") && line.trim().isNotEmpty())
            errors.back().statement.add (line.trim());
    }
    return errors;
}

// The one statement lv2core does not allow but hosts need: lv2:portProperty has the domain lv2:Port, yet
// JUCE's LV2 hosting and other lilv-based hosts read lv2:enumeration from a parameter's port properties to
// offer its named choices. Exactly the plug-in's choice parameters carry it.
bool isChoiceParameterEnumeration (const ValidationError& error)
{
    if (error.message != "Subject not in domain <http://lv2plug.in/ns/lv2core#Port>" || error.statement.size() != 3
        || error.statement[1] != "http://lv2plug.in/ns/lv2core#portProperty"
        || error.statement[2] != "http://lv2plug.in/ns/lv2core#enumeration")
        return false;
    const auto prefix = juce::String (DEDE_LV2_URI) + ":";
    if (! error.statement[0].startsWith (prefix))
        return false;
    for (const auto& p : expectedParameters())
        if (error.statement[0] == prefix + p.id)
            return ! p.choices.empty();
    return false;
}
} // namespace

// The bundle's metadata, presets included, against the LV2 schemas as Debian's lv2-dev installs
// them. lv2_validate splits its arguments at spaces, so it reads a copy of the Turtle files under a plain
// name.
TEST (Lv2Metadata, BundleValidatesApartFromTheChoiceParametersEnumerations)
{
    juce::TemporaryFile folder;
    const auto copy = folder.getFile().getChildFile ("OXDede.lv2");
    ASSERT_FALSE (copy.getFullPathName().containsChar (' ')) << copy.getFullPathName();

    const juce::File bundle (DEDE_LV2_BUNDLE);
    juce::StringArray command { "lv2_validate" };
    for (const auto& ttl : bundle.findChildFiles (juce::File::findFiles, true, "*.ttl"))
    {
        const auto target = copy.getChildFile (ttl.getRelativePathFrom (bundle).replaceCharacter (' ', '_'));
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (ttl.copyFileTo (target));
        command.add (target.getFullPathName());
    }
    ASSERT_TRUE (command.contains (copy.getChildFile ("manifest.ttl").getFullPathName()));
    ASSERT_TRUE (command.contains (copy.getChildFile ("dsp.ttl").getFullPathName()));

    juce::String output;
    runCommand (command, output);
    folder.getFile().deleteRecursively();
    ASSERT_TRUE (output.contains (" errors among ")) << output;

    juce::StringArray enumerated;
    for (const auto& error : errorsIn (output))
    {
        if (isChoiceParameterEnumeration (error))
            enumerated.add (error.statement[0].fromLastOccurrenceOf (":", false, false));
        else
            ADD_FAILURE() << error.message << "\n    " << error.statement.joinIntoString ("\n    ");
    }

    juce::StringArray choiceParameters;
    for (const auto& p : expectedParameters())
        if (! p.choices.empty())
            choiceParameters.add (p.id);
    enumerated.sort (false);
    choiceParameters.sort (false);
    EXPECT_EQ (enumerated, choiceParameters);
}

namespace
{
// The objects of every triple of dsp.ttl with this subject and predicate, in N-Triples form, as an RDF
// reader reads them (sordi, package sordi).
struct Triples
{
    juce::StringArray lines;

    juce::StringArray objects (const juce::String& subject, const juce::String& predicate) const
    {
        juce::StringArray found;
        const auto head = "<" + subject + "> <" + predicate + "> ";
        for (const auto& line : lines)
            if (line.startsWith (head))
                found.add (line.substring (head.length()).upToLastOccurrenceOf (" .", false, false));
        return found;
    }
};

Triples readDspTtl()
{
    const auto file = juce::File (DEDE_LV2_BUNDLE).getChildFile ("dsp.ttl");
    juce::String output;
    const int rc = runCommand ({ "/usr/bin/sordi", "-i", "turtle", "-o", "ntriples", file.getFullPathName(),
                                 juce::URL (file).toString (false) },
                               output);
    EXPECT_EQ (rc, 0) << output.getLastCharacters (2000);
    Triples triples;
    triples.lines.addLines (output);
    return triples;
}

const juce::String lv2 = "http://lv2plug.in/ns/lv2core#", units = "http://lv2plug.in/ns/extensions/units#";

// The unit each number is in; the choices have none.
juce::String unitOf (const juce::String& id)
{
    if (id == "time")
        return units + "ms";
    if (id == "lowcut" || id == "highcut")
        return units + "hz";
    return expectedParameter (id).choices.empty() ? units + "pc" : juce::String();
}
} // namespace

// What LV2 linters look for beyond lv2_validate: every parameter declared atom:Float has decimal numbers
// (Turtle reads "100" as an integer), a unit where it has one and a comment; the plug-in is a delay and
// names its licence.
TEST (Lv2Metadata, ParametersAreDescribedInFullAndThePluginIsADelay)
{
    const auto ttl = readDspTtl();
    ASSERT_GT (ttl.lines.size(), 100);
    const juce::String uri (DEDE_LV2_URI);

    for (const auto& p : expectedParameters())
    {
        const auto subject = uri + ":" + p.id;
        SCOPED_TRACE (p.id);
        for (const auto* key : { "minimum", "maximum", "default" })
        {
            const auto values = ttl.objects (subject, lv2 + key);
            ASSERT_EQ (values.size(), 1) << key;
            EXPECT_TRUE (values[0].endsWith ("^^<http://www.w3.org/2001/XMLSchema#decimal>"))
                << key << " " << values[0];
        }
        const auto comments = ttl.objects (subject, "http://www.w3.org/2000/01/rdf-schema#comment");
        ASSERT_EQ (comments.size(), 1);
        EXPECT_GT (comments[0].length(), 20);

        const auto unit = unitOf (p.id);
        EXPECT_EQ (ttl.objects (subject, units + "unit"),
                   unit.isEmpty() ? juce::StringArray() : juce::StringArray ("<" + unit + ">"));
    }

    for (const auto& line : ttl.lines)
        if (line.contains ("<http://www.w3.org/1999/02/22-rdf-syntax-ns#value>"))
        {
            EXPECT_TRUE (line.contains ("#decimal>")) << line;
        }

    EXPECT_TRUE (
        ttl.objects (uri, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type").contains ("<" + lv2 + "DelayPlugin>"));
    EXPECT_EQ (ttl.objects (uri, "http://usefulinc.com/ns/doap#license"),
               juce::StringArray ("<http://opensource.org/licenses/gpl-3.0>"));
}
