/*
 * Builds the plugin's parameter layout from the parameter table and turns the time settings into a
 * delay in milliseconds.
 */
#include "ParameterTable.h"
#include "Processor.h"
#include "Readings.h"

#include <algorithm>

juce::AudioProcessorValueTreeState::ParameterLayout EchoProcessor::layout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout params;
    for (const auto& p : parameterTable)
    {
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

double EchoProcessor::noteBeats (int noteIndex) noexcept
{
    // Quarter-note beats in the order of Choices::note, so both lists must change together: index
    // 5, 1/4, is 1.0.
    static constexpr double b[] = { 4.0,  3.0, 2.0,       4.0 / 3.0, 1.5,  1.0,       2.0 / 3.0,
                                    0.75, 0.5, 1.0 / 3.0, 0.375,     0.25, 1.0 / 6.0, 0.125 };
    return b[std::clamp (noteIndex, 0, 13)];
}

double EchoProcessor::delayMsFor (float syncValue, float noteValue, float timeValue, double bpm) noexcept
{
    // Free time skips the 5 to 4000 ms clamp below.
    if (! Readings::switchedOn (syncValue))
        return timeValue;

    // 3000 ms is the beat at 20 bpm, so a zero or negative tempo never reaches the division.
    const double beatMs = bpm < 20.0 ? 3000.0 : 60000.0 / std::min (bpm, 400.0);
    const double ms = beatMs * noteBeats (std::clamp (Readings::roundEven (noteValue), 0, 13));
    // At 120 bpm, 1/8 gives 500 * 0.5 = 250 ms; at 20 bpm, 1/1 gives 12000, cut to 4000.
    return std::clamp (ms, 5.0, 4000.0);
}
