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
