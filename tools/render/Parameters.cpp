/*
 * Applies ID=VALUE settings to the processor's parameters and lists those parameters as text.
 * applySetting finds the parameter, has choiceIndex or numberInRange turn the text into a value in
 * the parameter's own units, and passes it on normalised. Bad input throws UsageError before the
 * parameter is touched.
 */
#include "Parameters.h"

#include "Errors.h"
#include "NumberText.h"

namespace render
{
namespace
{
juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

juce::Array<juce::RangedAudioParameter*> parametersOf (juce::AudioProcessorValueTreeState& tree)
{
    juce::Array<juce::RangedAudioParameter*> result;
    // Parameters that are not ranged are left out, as the callers need an ID and a range.
    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            result.add (ranged);
    return result;
}

juce::String validIds (juce::AudioProcessorValueTreeState& tree)
{
    juce::StringArray ids;
    for (auto* p : parametersOf (tree))
        ids.add (p->getParameterID());
    return ids.joinIntoString (", ");
}

juce::String withUnit (const juce::String& number, const juce::RangedAudioParameter& p)
{
    return p.getLabel().isEmpty() ? number : number + " " + p.getLabel();
}

juce::String rangeText (const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    return juce::String (range.start) + " to " + withUnit (juce::String (range.end), p);
}

// "ping pong", "PingPong" and "Ping Pong" name the same choice; so do "lofi" and "Lo-Fi".
juce::String looseName (const juce::String& name) { return name.toLowerCase().removeCharacters (" -_"); }

// A choice by name, or by its index as a saved state stores it (0 for the first).
float choiceIndex (const juce::AudioParameterChoice& p, const juce::String& value)
{
    // Names are tried before indices, so a choice actually called 2 wins over the choice at index
    // 2. If two names match loosely, the first is taken.
    for (int i = 0; i < p.choices.size(); ++i)
        if (looseName (p.choices[i]) == looseName (value))
            return (float) i;

    // parseWholeNumber accepts digits only, so the index cannot be negative and the upper bound is
    // enough.
    if (const auto index = parseWholeNumber (value); index.has_value() && *index < p.choices.size())
        return (float) *index;

    throw UsageError (p.getParameterID() + " has no choice " + quoted (value)
                      + "; choices: " + p.choices.joinIntoString (", ") + " (or their index, 0 to "
                      + juce::String (p.choices.size() - 1) + ")");
}

float numberInRange (const juce::RangedAudioParameter& p, const juce::String& value)
{
    auto text = value;
    const auto unit = p.getLabel();
    // With the unit ms, "420 MS" becomes "420 ", and parseNumber trims the remaining space. A bare
    // number passes unchanged.
    if (unit.isNotEmpty() && text.endsWithIgnoreCase (unit))
        text = text.dropLastCharacters (unit.length());

    const auto number = parseNumber (text);
    if (! number.has_value())
        throw UsageError (quoted (value) + " is not a number for " + p.getParameterID() + " (" + rangeText (p) + ")");

    const auto& range = p.getNormalisableRange();
    // Both ends of the range are allowed. Out-of-range values are refused here because the
    // conversion in applySetting would otherwise clamp them silently.
    if (*number < range.start || *number > range.end)
        throw UsageError (p.getParameterID() + "=" + value + " is out of range: " + rangeText (p));
    return (float) *number;
}
} // namespace

void applySetting (juce::AudioProcessorValueTreeState& tree, const ParameterSetting& setting)
{
    // Lower-casing lets TIME find time, which relies on the registered IDs being lower-case.
    auto* param = tree.getParameter (setting.id.toLowerCase());
    if (param == nullptr)
        throw UsageError ("unknown parameter " + quoted (setting.id) + "; valid IDs: " + validIds (tree));

    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (param);
    const float value =
        choice != nullptr ? choiceIndex (*choice, setting.value) : numberInRange (*param, setting.value);
    // The host-facing setter expects 0 to 1, so the plain value or choice index is converted
    // first.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::String describeParameters (juce::AudioProcessorValueTreeState& tree)
{
    juce::String text;
    for (auto* p : parametersOf (tree))
    {
        const auto defaultText = p->getText (p->getDefaultValue(), 64);
        const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (p);
        const auto values = choice != nullptr ? choice->choices.joinIntoString (", ") : rangeText (*p);
        // A choice's default is shown by name, so only numbers get a unit.
        const auto shownDefault = choice != nullptr ? defaultText : withUnit (defaultText, *p);
        text << "  " << p->getParameterID().paddedRight (' ', 10) << values << " (default " << shownDefault << ")\n";
    }
    return text;
}
} // namespace render
