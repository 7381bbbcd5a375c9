#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
// How long the render goes on after the input: an exact length, or until the echoes have rung out, at
// most the plug-in's own tail time. Rung out means the output has stayed below -90 dBFS for half a second
// plus two echo times: half a second alone would end the render in the silence between sparse repeats
// of a long echo, before the next one (or even the first) is heard.
class TailRule
{
public:
    static TailRule exact (juce::int64 frames);
    static TailRule ringOut (double sampleRate, double maxSeconds, double echoSeconds);

    // The most the tail can last, for the progress bar.
    juce::int64 maxFrames() const { return limit; }

    // Takes the next processed block of the tail and says how many of its frames belong to the tail;
    // fewer than numFrames, or reaching maxFrames(), means the tail ends there.
    int framesToKeep (const juce::AudioBuffer<float>& block, int numFrames);

    bool finished() const { return ended; }

private:
    TailRule (juce::int64 maxLength, juce::int64 quietFramesToStop);

    juce::int64 limit;
    juce::int64 quietNeeded; // 0: keep everything up to the limit
    juce::int64 rendered = 0;
    juce::int64 quietRun = 0;
    bool ended = false;
};
} // namespace render
