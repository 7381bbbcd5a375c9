#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <set>

using namespace hosting;

namespace
{
// One lv2:Parameter of dsp.ttl as an LV2 host reads it.
struct TtlParameter
{
    juce::String id;
    double minimum = 0, maximum = 1, defaultValue = 0;
    std::vector<std::pair<juce::String, double>> scalePoints; // label, value in the parameter's units
};

// Just enough Turtle for the statements JUCE writes into dsp.ttl: "plug:<id> a lv2:Parameter ; ..."
// up to the closing " ." of the statement, with scale points as "[ rdfs:label "..." ; rdf:value v ; ]".
std::map<juce::String, TtlParameter> readParameters (const juce::String& ttl)
{
    std::map<juce::String, TtlParameter> result;
    for (int at = ttl.indexOf ("\nplug:"); at >= 0; at = ttl.indexOf (at + 1, "\nplug:"))
    {
        const auto statement = ttl.substring (at + 6, ttl.indexOf (at, " .\n"));
        if (! statement.contains ("a lv2:Parameter"))
            continue;

        TtlParameter p;
        p.id = statement.upToFirstOccurrenceOf ("\n", false, false).trim();
        auto number = [&statement] (const char* key)
        {
            return statement.fromFirstOccurrenceOf (key, false, false).trimStart().getDoubleValue();
        };
        p.minimum = number ("lv2:minimum");
        p.maximum = number ("lv2:maximum");
        p.defaultValue = number ("lv2:default");

        auto points = statement.fromFirstOccurrenceOf ("lv2:scalePoint", false, false);
        for (int open = points.indexOfChar ('['); open >= 0; open = points.indexOfChar (open + 1, '['))
        {
            const auto point = points.substring (open, points.indexOfChar (open, ']'));
            const auto label =
                point.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            const auto value = point.fromFirstOccurrenceOf ("rdf:value", false, false).trimStart().getDoubleValue();
            p.scalePoints.emplace_back (label, value);
        }
        result[p.id] = p;
    }
    return result;
}

juce::File installedDspTtl()
{
    PluginHost host (Format::lv2); // makes the private ~/.lv2 if nothing has yet
    return PluginHost::lv2InstalledBundle().getChildFile ("dsp.ttl");
}

const char* const enumerated[] = { "bypass", "style", "route", "sync", "note", "freeze" };
} // namespace

// Every scale point must name the choice that its value selects: the labels are the choice names in
// order, each value lies in the declared range, and the declared default carries the default's name.
TEST (Lv2Bundle, ScalePointsAreInTheParameterUnits)
{
    const auto ttl = installedDspTtl().loadFileAsString();
    ASSERT_TRUE (ttl.isNotEmpty());
    const auto params = readParameters (ttl);
    ASSERT_EQ (params.size(), expectedParameters().size());

    for (const auto* id : enumerated)
    {
        SCOPED_TRACE (id);
        const auto& e = expectedParameter (id);
        const auto& p = params.at (id);
        ASSERT_EQ (p.scalePoints.size(), e.choices.size());
        EXPECT_EQ (p.minimum, 0.0);
        EXPECT_EQ (p.maximum, (double) e.choices.size() - 1.0);

        std::set<double> distinct;
        juce::String defaultLabel;
        for (size_t k = 0; k < p.scalePoints.size(); ++k)
        {
            const auto& [label, value] = p.scalePoints[k];
            EXPECT_EQ (label, juce::String (e.choices[k]));
            EXPECT_GE (value, p.minimum) << label;
            EXPECT_LE (value, p.maximum) << label;
            distinct.insert (value);
            if (value == p.defaultValue)
                defaultLabel = label;
        }
        EXPECT_EQ (distinct.size(), p.scalePoints.size());
        EXPECT_EQ (defaultLabel, juce::String (e.choices[(size_t) e.defaultValue]));
    }
}

// An LV2 host offering the named choices sends the scale point's value; the plug-in must then hold
// the choice of that name, and the host must show that name.
TEST (Lv2Bundle, ChoosingEveryChoiceByItsLabelSelectsIt)
{
    const auto params = readParameters (installedDspTtl().loadFileAsString());
    PluginHost host (Format::lv2);
    juce::String error;
    auto instance = host.create (48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (48000.0, 256);

    int chosen = 0;
    for (const auto* id : enumerated)
    {
        const auto& e = expectedParameter (id);
        const auto& p = params.at (id);
        auto* hosted = findParameter (host, *instance, id);
        ASSERT_NE (hosted, nullptr) << id;

        // Walk the choices in reverse as well, so no choice is read back only because it was already set.
        auto points = p.scalePoints;
        points.insert (points.end(), p.scalePoints.rbegin(), p.scalePoints.rend());
        for (const auto& [label, value] : points)
        {
            SCOPED_TRACE (juce::String (id) + " = " + label);
            hosted->setValue ((float) ((value - p.minimum) / (p.maximum - p.minimum)));
            flushParameters (*instance);

            const auto index = pluginParameterValues (Format::lv2, *instance).at (id);
            ASSERT_GE (index, 0.0);
            ASSERT_LT (index, (double) e.choices.size());
            EXPECT_EQ (juce::String (e.choices[(size_t) index]), label);
            EXPECT_EQ (hosted->getCurrentValueAsText(), label) << "shown by the host";
            EXPECT_FLOAT_EQ (hosted->getValueForText (label), hosted->getValue());
            ++chosen;
        }
    }
    EXPECT_EQ (chosen, 2 * (2 + 8 + 3 + 2 + 14 + 2));
}

// The rewritten description must still be well-formed Turtle for any RDF reader, not only for lilv.
TEST (Lv2Bundle, DescriptionFilesParseAsTurtle)
{
    // scripts/setup.sh installs it; without it this check would vanish, so its absence is a failure.
    ASSERT_TRUE (juce::File ("/usr/bin/sordi").existsAsFile()) << "sordi (package sordi) is not installed";

    const auto bundle = installedDspTtl().getParentDirectory();
    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
    {
        const auto file = bundle.getChildFile (name);
        juce::String output;
        const int rc = runCommand ({ "/usr/bin/sordi", "-i", "turtle", "-o", "ntriples", file.getFullPathName(),
                                     juce::URL (file).toString (false) },
                                   output);
        EXPECT_EQ (rc, 0) << name << ": " << output.getLastCharacters (2000);
        EXPECT_FALSE (output.containsIgnoreCase ("error")) << name;
        EXPECT_GT (output.length(), 0) << name;
    }
}
