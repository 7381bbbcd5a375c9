/*
 * Reads a mono or stereo audio file through libsndfile and hands it out as blocks of separate
 * float channels. The constructor makes the checks that can be made up front, so an object that
 * exists has an open file and a plausible header. Calls to read then go through the file in order.
 * A file that holds less than its header says is caught either from libsndfile's log on opening or
 * by a short read later, and both end in the same message.
 */
#include "InputFile.h"

#include "Errors.h"

#include <sndfile.h>

#include <optional>
#include <vector>

namespace render
{
namespace
{
juce::String seconds (double value) { return juce::String (value, 3) + " s"; }

// For encodings with a fixed size per sample; 24-bit stereo gives 6. The 0 for all others makes
// the constructor skip its header check, which would otherwise divide by zero.
int bytesPerFrame (const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: return info.channels;
        case SF_FORMAT_PCM_16: return 2 * info.channels;
        case SF_FORMAT_PCM_24: return 3 * info.channels;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4 * info.channels;
        case SF_FORMAT_DOUBLE: return 8 * info.channels;
        default: return 0;
    }
}

// libsndfile shortens an audio chunk that runs past the end of the file to what is there, and says so
// only in its log ("data : 288000 (should be 1956)", "SSND : ..."). The header's own figure, in bytes;
// none for the sizes 0 and 0xFFFFFFFF, which programs writing to a pipe use for "unknown".
std::optional<juce::int64> promisedAudioBytes (SNDFILE* handle)
{
    char log[8192] = {};
    sf_command (handle, SFC_GET_LOG_INFO, log, sizeof (log));
    for (auto line : juce::StringArray::fromLines (log))
    {
        line = line.trim();
        const bool wav = line.startsWith ("data :");
        if ((wav || line.startsWith ("SSND :")) && line.contains ("(should be"))
        {
            // Parsing stops at the first character that is not a digit, so "288000 (should be
            // 1956)" yields 288000.
            const auto promised = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            if (promised == 0 || promised >= 0xffffffffLL - 8)
                return std::nullopt;
            return wav ? promised : promised - 8; // SSND counts its offset and block size fields
        }
    }
    return std::nullopt;
}

class InputFile : public AudioInput
{
public:
    // maxBlockSize fixes the size of the interleaved buffer, so read must not be asked for more
    // frames than that. If a check throws, the handle member still closes the file.
    InputFile (const juce::File& fileToRead, int maxBlockSize) : file (fileToRead)
    {
        const auto path = file.getFullPathName();
        if (! file.hasReadAccess())
            throw UsageError ("cannot read input " + path + ": permission denied");

        handle.reset (sf_open (path.toRawUTF8(), SFM_READ, &info));
        // With no handle to ask, sf_strerror takes nullptr and describes the failed open.
        if (handle == nullptr)
            throw UsageError ("cannot read input " + path + ": not an audio file in a format libsndfile decodes ("
                              + juce::String (sf_strerror (nullptr)).trimCharactersAtEnd (".") + ")");
        if (info.channels != 1 && info.channels != 2)
            throw UsageError ("input " + path + " has " + juce::String (info.channels)
                              + " channels; only mono and stereo are supported");
        if (info.samplerate <= 0 || info.frames < 0)
            throw UsageError ("input " + path + " has an invalid header");

        // For 24-bit stereo at 48 kHz, 288000 promised bytes are 48000 frames, reported as 1.000
        // s.
        if (const auto promised = promisedAudioBytes (handle.get()); promised.has_value() && bytesPerFrame (info) > 0)
            throw cutShort ((double) (*promised / bytesPerFrame (info)) / info.samplerate,
                            (double) info.frames / info.samplerate);

        interleaved.resize ((size_t) (maxBlockSize * info.channels));
    }

    double sampleRate() const override { return info.samplerate; }
    int numChannels() const override { return info.channels; }
    juce::int64 lengthInFrames() const override { return info.frames; }

    void read (juce::AudioBuffer<float>& block, int numFrames) override
    {
        const auto got = sf_readf_float (handle.get(), interleaved.data(), numFrames);
        // position counts the frames of earlier blocks, so adding this partial one gives what the
        // file really held. A negative count is taken as none.
        if (got != numFrames)
            throw cutShort ((double) info.frames / info.samplerate,
                            (double) (position + std::max<sf_count_t> (got, 0)) / info.samplerate);
        position += got;

        for (int ch = 0; ch < info.channels; ++ch)
        {
            float* target = block.getWritePointer (ch);
            // Stereo samples alternate left and right: the right sample of frame 3 is at 3 * 2 + 1
            // = 7.
            for (int i = 0; i < numFrames; ++i)
                target[i] = interleaved[(size_t) (i * info.channels + ch)];
        }
    }

private:
    UsageError cutShort (double promisedSeconds, double heldSeconds) const
    {
        return UsageError ("input " + file.getFullPathName() + " is cut short: its header promises "
                           + seconds (promisedSeconds) + " of audio, the file holds " + seconds (heldSeconds));
    }

    juce::File file;
    // Zeroed because sf_open expects a format of 0 when it opens a file for reading.
    SF_INFO info {};
    std::unique_ptr<SNDFILE, int (*) (SNDFILE*)> handle { nullptr, sf_close };
    std::vector<float> interleaved;
    // Serves the error message only; libsndfile keeps its own place in the file.
    juce::int64 position = 0;
};
} // namespace

std::unique_ptr<AudioInput> openInput (const juce::File& file, int maxBlockSize)
{
    return std::make_unique<InputFile> (file, maxBlockSize);
}
} // namespace render
