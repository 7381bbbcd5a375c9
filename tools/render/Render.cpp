/*
 * Runs audio through the processor offline, acting as its host. renderAudio prepares the
 * processor, then loops over blocks: read or silence, move the play head, process, trim, write.
 * One position counter drives the loop, the play head, the progress bar and the frame count, while
 * the TailRule decides when the loop stops after the input.
 */
#include "Render.h"

#include "Errors.h"
#include "ProgressBar.h"

namespace render
{
namespace
{
// Supplies what a host's transport would: the running position and, if given, the tempo.
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead (std::optional<double> tempo, double rate) : bpm (tempo), sampleRate (rate) {}

    void moveTo (juce::int64 frames) { position = frames; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        // Without a tempo the field stays unset, so the processor can tell that the host gave
        // none.
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }

private:
    std::optional<double> bpm;
    double sampleRate;
    juce::int64 position = 0;
};

// Parameters were set before this, so the first block starts at them without a ramp.
void prepare (EchoProcessor& processor, HostPlayHead& playHead, int channels, double rate, int blockSize)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        throw RunError ("the processor refused the " + set.getDescription() + " layout");

    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}
} // namespace

RenderStats renderAudio (EchoProcessor& processor, AudioInput& input, const RenderSetup& setup, TailRule tail,
                         OutputFile* output)
{
    RenderStats stats;
    stats.sampleRate = input.sampleRate();
    stats.channels = setup.channels;

    HostPlayHead playHead (setup.bpm, stats.sampleRate);
    prepare (processor, playHead, setup.channels, stats.sampleRate, setup.blockSize);

    juce::AudioBuffer<float> buffer (setup.channels, setup.blockSize);
    juce::MidiBuffer midi;
    const auto inputLength = input.lengthInFrames();
    // The tail's share is an upper bound, so a tail that rings out early ends the bar short of
    // 100%.
    ProgressBar progress (inputLength + tail.maxFrames());
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // A tail of zero length is finished from the start, so the loop then stops at the input's last
    // frame.
    for (juce::int64 position = 0; position < inputLength || ! tail.finished();)
    {
        const bool inTail = position >= inputLength;
        // With 1000 input frames and blocks of 512, the input takes blocks of 512 and 488; tail
        // blocks are always full size.
        const int n = inTail ? setup.blockSize : (int) std::min<juce::int64> (setup.blockSize, inputLength - position);
        // A view of the first n frames of buffer, so a short block needs no new allocation.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), setup.channels, n);

        // The memory still holds the previous block's output, which would otherwise be fed back in
        // as input during the tail.
        block.clear();
        if (! inTail)
        {
            input.read (block, n);
            if (input.numChannels() < setup.channels)
                block.copyFrom (1, 0, block, 0, 0, n);
        }

        // Must come before processBlock, so that the processor sees the position of this block's
        // first frame.
        playHead.moveTo (position);
        processor.processBlock (block, midi);

        // Call this once per tail block, since it also advances the tail's own count. Frames past
        // the tail's end are left out of the peak, the file and the length.
        const int keep = inTail ? tail.framesToKeep (block, n) : n;
        stats.peak = std::max (stats.peak, block.getMagnitude (0, keep));
        if (output != nullptr)
            output->write (block, keep);

        position += keep;
        progress.update (position);
        stats.frames = position;
    }

    progress.finish();
    processor.releaseResources();
    // playHead is local to this function, so the processor must not keep its address after the
    // return.
    processor.setPlayHead (nullptr);
    stats.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    return stats;
}
} // namespace render
