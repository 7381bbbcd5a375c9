#include "ParameterIds.h"
#include "Processor.h"
#include "Readings.h"

#include <algorithm>
#include <iterator>

juce::AudioProcessorValueTreeState::ParameterLayout EchoProcessor::layout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout params;

    auto choice = [&params] (const char* id, const char* name, const auto& choices, int defaultIndex)
    {
        params.add (std::make_unique<AudioParameterChoice> (
            ParameterID { id, 1 }, name, StringArray (choices, (int) std::size (choices)), defaultIndex));
    };
    auto number = [&params] (const char* id, const char* name, float start, float end, float interval, float skew,
                             float defaultValue, const char* unit)
    {
        params.add (std::make_unique<AudioParameterFloat> (
            ParameterID { id, 1 }, name, NormalisableRange<float> (start, end, interval, skew), defaultValue,
            AudioParameterFloatAttributes().withLabel (unit)));
    };

    choice (ParameterIds::bypass, "Bypass", Choices::bypass, 0);
    choice (ParameterIds::style, "Style", Choices::style, styleTape);
    choice (ParameterIds::route, "Mode", Choices::route, routePingPong);
    choice (ParameterIds::sync, "Tempo Sync", Choices::sync, 1);
    number (ParameterIds::time, "Time", 10.0f, 2000.0f, 1.0f, 0.4f, 350.0f, "ms");
    choice (ParameterIds::note, "Note", Choices::note, 7);
    number (ParameterIds::feedback, "Feedback", 0.0f, 100.0f, 1.0f, 1.0f, 40.0f, "%");
    number (ParameterIds::mix, "Mix", 0.0f, 100.0f, 1.0f, 1.0f, 25.0f, "%");
    number (ParameterIds::lowcut, "Low Cut", 20.0f, 1000.0f, 1.0f, 0.4f, 120.0f, "Hz");
    number (ParameterIds::highcut, "High Cut", 1000.0f, 20000.0f, 10.0f, 0.4f, 8000.0f, "Hz");
    number (ParameterIds::drive, "Drive", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%");
    number (ParameterIds::mod, "Mod", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%");
    number (ParameterIds::spread, "Spread", 0.0f, 100.0f, 1.0f, 1.0f, 35.0f, "%");
    choice (ParameterIds::freeze, "Freeze", Choices::freeze, 0);
    number (ParameterIds::duck, "Duck", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%");
    return params;
}

double EchoProcessor::noteBeats (int noteIndex) noexcept
{
    static constexpr double b[] = { 4.0,  3.0, 2.0,       4.0 / 3.0, 1.5,  1.0,       2.0 / 3.0,
                                    0.75, 0.5, 1.0 / 3.0, 0.375,     0.25, 1.0 / 6.0, 0.125 };
    return b[std::clamp (noteIndex, 0, 13)];
}

double EchoProcessor::delayMsFor (float syncValue, float noteValue, float timeValue, double bpm) noexcept
{
    if (! Readings::switchedOn (syncValue))
        return timeValue;

    const double beatMs = bpm < 20.0 ? 3000.0 : 60000.0 / std::min (bpm, 400.0);
    const double ms = beatMs * noteBeats (std::clamp (Readings::roundEven (noteValue), 0, 13));
    return std::clamp (ms, 5.0, 4000.0);
}
