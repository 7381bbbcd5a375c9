/*
 * Decides, block by block, where the tail ends. Both factories set a frame limit; ringOut also
 * sets a length of unbroken quiet that ends the tail sooner.
 */
#include "Tail.h"

#include <cmath>

namespace render
{
namespace
{
constexpr float quietLevel = 3.1622777e-5f; // -90 dBFS
constexpr double quietSecondsToStop = 0.5;
} // namespace

TailRule::TailRule (juce::int64 maxLength, juce::int64 quietFramesToStop)
    : limit (maxLength),
      quietNeeded (quietFramesToStop),
      ended (maxLength == 0)
{
}

// Zero quiet frames turns off the silence test, so even a silent tail runs its full length.
TailRule TailRule::exact (juce::int64 frames) { return { frames, 0 }; }

TailRule TailRule::ringOut (double sampleRate, double maxSeconds, double echoSeconds)
{
    // At 48000 Hz with a 0.4 s echo, the quiet run needed is (0.5 + 0.8) * 48000 = 62400 frames.
    return { (juce::int64) std::llround (maxSeconds * sampleRate),
             (juce::int64) std::llround ((quietSecondsToStop + 2.0 * echoSeconds) * sampleRate) };
}

int TailRule::framesToKeep (const juce::AudioBuffer<float>& block, int numFrames)
{
    int keep = (int) std::min<juce::int64> (numFrames, limit - rendered);
    if (quietNeeded > 0)
        for (int i = 0; i < keep; ++i)
        {
            bool loud = false;
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                loud = loud || std::abs (block.getSample (ch, i)) >= quietLevel;
            // The run carries over between blocks, as it can be longer than one block; a single
            // loud channel resets it.
            quietRun = loud ? 0 : quietRun + 1;
            if (quietRun == quietNeeded)
            {
                // Keeps the quiet run itself, and lowering keep also ends the loop.
                keep = i + 1;
                ended = true;
            }
        }

    rendered += keep;
    ended = ended || rendered >= limit;
    return keep;
}
} // namespace render
