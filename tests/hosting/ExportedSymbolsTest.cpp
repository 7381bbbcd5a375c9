/*
 * Lists with nm the dynamic symbols each bundle's library defines and compares them, sorted, with
 * a fixed list, so an extra name fails as surely as a missing one.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

using namespace hosting;

// A plug-in library exports its format's entry points and nothing of ours, JUCE's or the C++ library's.
TEST (PluginLibraries, ExportOnlyTheirEntryPoints)
{
    const struct
    {
        juce::File bundle;
        juce::StringArray entryPoints;
    } cases[] = { { juce::File (DEDE_LV2_BUNDLE), { "lv2_descriptor", "lv2ui_descriptor" } },
                  { juce::File (DEDE_VST3_BUNDLE), { "GetPluginFactory", "ModuleEntry", "ModuleExit" } } };
    for (const auto& c : cases)
    {
        const auto libraries = c.bundle.findChildFiles (juce::File::findFiles, true, "*.so");
        // A fatal check, because the next line takes element 0 and a second library would go
        // unexamined.
        ASSERT_EQ (libraries.size(), 1) << c.bundle.getFullPathName();
        const auto& library = libraries.getReference (0);
        SCOPED_TRACE (library.getFullPathName());
        juce::String output;
        ASSERT_EQ (
            runCommand ({ "nm", "-D", "--defined-only", "--format=just-symbols", library.getFullPathName() }, output),
            0)
            << output;
        juce::StringArray symbols;
        // Without the trim, the newline that ends nm's output would add an empty string to the
        // list.
        symbols.addLines (output.trim());
        // StringArray equality depends on order, so both lists get the same case-sensitive sort.
        symbols.sort (false);
        auto expected = c.entryPoints;
        expected.sort (false);
        EXPECT_EQ (symbols, expected);
    }
}
