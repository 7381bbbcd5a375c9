#include "DemoSignal.h"

#include <algorithm>
#include <cmath>

namespace render
{
namespace
{
constexpr double demoRate = 48000.0;

// Four plucked tones of an A major chord, panned across the field, then a click: sparse enough that
// every repeat is heard on its own.
juce::AudioBuffer<float> makeDemoSignal()
{
    struct Pluck
    {
        double start, hz, pan;
    };
    static constexpr Pluck plucks[] = {
        { 0.00, 220.00, -0.6 }, { 0.45, 329.63, 0.6 }, { 0.90, 277.18, -0.2 }, { 1.35, 440.00, 0.2 }
    };
    constexpr double clickAt = 2.1;
    constexpr double lengthSeconds = 3.0;

    juce::AudioBuffer<float> buffer (2, (int) (demoRate * lengthSeconds));
    buffer.clear();

    for (const auto& pluck : plucks)
    {
        const double angle = (pluck.pan + 1.0) * juce::MathConstants<double>::pi * 0.25;
        const float gains[] = { (float) std::cos (angle), (float) std::sin (angle) };
        for (int i = (int) (pluck.start * demoRate); i < buffer.getNumSamples(); ++i)
        {
            const double t = i / demoRate - pluck.start;
            const double attack = std::min (1.0, t / 0.0015);
            double v = 0.0;
            // Higher harmonics die away faster, as on a plucked string.
            for (int h = 1; h <= 6; ++h)
                v += std::sin (juce::MathConstants<double>::twoPi * pluck.hz * h * t) * std::exp (-t * (3.0 + 2.5 * h))
                    / h;
            for (int ch = 0; ch < 2; ++ch)
                buffer.addSample (ch, i, (float) (v * attack) * gains[ch]);
        }
    }

    juce::Random noise (1);
    const int clickStart = (int) (clickAt * demoRate);
    for (int i = 0; i < 150; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.addSample (ch, clickStart + i, (noise.nextFloat() * 2.0f - 1.0f) * std::exp (-i / 25.0f) * 1.5f);

    buffer.applyGain (0.5f / buffer.getMagnitude (0, buffer.getNumSamples())); // peak at -6 dBFS
    return buffer;
}

// Hands out the demo block by block, like a file.
class DemoInput : public AudioInput
{
public:
    double sampleRate() const override { return demoRate; }
    int numChannels() const override { return signal.getNumChannels(); }
    juce::int64 lengthInFrames() const override { return signal.getNumSamples(); }

    void read (juce::AudioBuffer<float>& block, int numFrames) override
    {
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, signal, ch, position, numFrames);
        position += numFrames;
    }

private:
    const juce::AudioBuffer<float> signal = makeDemoSignal();
    int position = 0;
};
} // namespace

std::unique_ptr<AudioInput> openDemo() { return std::make_unique<DemoInput>(); }
} // namespace render
