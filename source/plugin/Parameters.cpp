/*
 * Turns each row of the parameter table into a JUCE parameter, for the value tree the constructor
 * builds.
 */
#include "Processor.h"
#include "source/engine/ParameterTable.h"

juce::AudioProcessorValueTreeState::ParameterLayout EchoProcessor::layout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout params;
    for (const auto& p : parameterTable)
    {
        // A choice's default is an index into its strings, and its raw value is that index too,
        // not a 0 to 1 fraction.
        if (p.isChoice())
            params.add (std::make_unique<AudioParameterChoice> (
                ParameterID { p.id, 1 }, p.name, StringArray (p.choices, p.choiceCount), (int) p.defaultValue));
        else
            params.add (std::make_unique<AudioParameterFloat> (
                ParameterID { p.id, 1 }, p.name, NormalisableRange<float> (p.start, p.end, p.interval, p.skew),
                p.defaultValue, AudioParameterFloatAttributes().withLabel (p.label)));
    }
    return params;
}
