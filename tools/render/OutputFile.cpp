/*
 * Turns blocks of float audio into a WAV, AIFF or FLAC file through libsndfile. The format is
 * settled first from extension and bit depth, then the constructor opens the file and sizes one
 * interleaving buffer, and each write fills that buffer as floats or as dithered integers. The
 * dither state carries over from block to block. close() must come last, since float WAVs have
 * their header rewritten once libsndfile has let go of the file.
 */
#include "OutputFile.h"

#include "Errors.h"

#include <sndfile.h>

#include <cmath>

namespace render
{
namespace
{
// Anything but int16 gives 24, float32 included, so callers rule out float first.
int bitsOf (BitDepth bits) { return bits == BitDepth::int16 ? 16 : 24; }

int libsndfileFormat (const OutputFormat& format)
{
    const int container = format.type == FileType::flac ? SF_FORMAT_FLAC
        : format.type == FileType::aiff                 ? SF_FORMAT_AIFF
                                                        : SF_FORMAT_WAV;
    const int samples = format.bits == BitDepth::float32 ? SF_FORMAT_FLOAT
        : format.bits == BitDepth::int24                 ? SF_FORMAT_PCM_24
                                                         : SF_FORMAT_PCM_16;
    return container | samples;
}

juce::uint32 readLittleEndian32 (const juce::MemoryBlock& bytes, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + offset);
}

// libsndfile writes a 16-byte fmt chunk for float WAVs, while the format gives every fmt chunk other than
// plain PCM's a cbSize field, and tools such as sox warn without it. The chunks before the audio are rewritten
// in place: fmt with cbSize 0, the fact chunk as it was, and a JUNK chunk over the rest (libsndfile's PEAK
// chunk, which is optional), so the audio does not move.
void addFmtExtensionSize (const juce::File& file)
{
    juce::MemoryBlock header;
    {
        // The inner scope closes this reader before the same file is opened for writing below.
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.readIntoMemoryBlock (header, 256) < 64)
            throw RunError ("could not read back the header of " + file.getFullPathName());
    }

    juce::MemoryBlock fact;
    size_t dataChunk = 0;
    // Chunks start at byte 12, after "RIFF", the size and "WAVE". The data chunk has to begin
    // within the 256 bytes read, or dataChunk stays 0 and the check below throws.
    for (size_t pos = 12; pos + 8 <= header.getSize();)
    {
        const auto id = juce::String (static_cast<const char*> (header.getData()) + pos, 4);
        const auto size = (size_t) readLittleEndian32 (header, pos + 4);
        if (id == "data")
        {
            dataChunk = pos;
            break;
        }
        if (id == "fact")
            fact.append (header.begin() + pos, 8 + size);
        // Chunks are padded to an even length that their size field leaves out: size 5 advances 8
        // + 5 + 1 = 14 bytes.
        pos += 8 + size + (size & 1);
    }

    const size_t newChunks = 8 + 18 + fact.getSize();
    // The last 8 bytes are the JUNK chunk's own header. With a 12-byte fact chunk newChunks is 38,
    // so data must start at 58 or later; if it starts at 80, JUNK gets a 22-byte body and the new
    // chunks end exactly at 80.
    if (dataChunk == 0 || dataChunk < 12 + newChunks + 8)
        throw RunError ("unexpected float WAV header written to " + file.getFullPathName());

    juce::MemoryOutputStream rewritten;
    rewritten.write ("fmt ", 4);
    rewritten.writeInt (18);
    rewritten.write (header.begin() + 20, 16); // the fields libsndfile wrote
    rewritten.writeShort (0);                  // cbSize: no extra format bytes
    rewritten << fact;
    rewritten.write ("JUNK", 4);
    rewritten.writeInt ((int) (dataChunk - 12 - newChunks - 8));
    rewritten.writeRepeatedByte (0, dataChunk - 12 - newChunks - 8);

    // JUCE opens an existing file without truncating it and positions at its end, hence the seek
    // to 12.
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.setPosition (12) || ! out.write (rewritten.getData(), rewritten.getDataSize()))
        throw RunError ("could not complete the header of " + file.getFullPathName());
    // Writes are buffered, so a failure may show in the status only after the flush.
    out.flush();
    if (out.getStatus().failed())
        throw RunError ("could not complete the header of " + file.getFullPathName());
}
} // namespace

OutputFormat outputFormatFor (const juce::File& file, std::optional<BitDepth> bits)
{
    FileType type;
    if (file.hasFileExtension ("wav"))
        type = FileType::wav;
    else if (file.hasFileExtension ("flac"))
        type = FileType::flac;
    else if (file.hasFileExtension ("aiff;aif"))
        type = FileType::aiff;
    else
        throw UsageError ("output must be a .wav, .flac or .aiff file, got " + file.getFullPathName());

    // An empty optional compares unequal to float32, so FLAC without a requested depth passes and
    // gets 24 bits below.
    if (type == FileType::flac && bits == BitDepth::float32)
        throw UsageError ("FLAC holds 16 or 24 bits, not float: use --bits 16 or 24 for " + file.getFullPathName());

    return { type, bits.value_or (type == FileType::flac ? BitDepth::int24 : BitDepth::float32) };
}

juce::String describe (const OutputFormat& format)
{
    const auto type = format.type == FileType::flac ? "FLAC" : format.type == FileType::aiff ? "AIFF" : "WAV";
    const auto bits =
        format.bits == BitDepth::float32 ? juce::String ("32-bit float") : juce::String (bitsOf (format.bits)) + "-bit";
    return bits + " " + type;
}

OutputFile::OutputFile (const juce::File& target, OutputFormat formatToWrite, double sampleRate, int numChannels,
                        int framesPerBlock)
    : file (target),
      format (formatToWrite),
      channels (numChannels)
{
    SF_INFO info {};
    info.samplerate = (int) std::lround (sampleRate);
    info.channels = numChannels;
    info.format = libsndfileFormat (format);
    if (! sf_format_check (&info))
        throw RunError ("cannot write " + describe (format) + " at " + juce::String (info.samplerate) + " Hz");

    handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (handle == nullptr)
        throw RunError ("cannot write " + file.getFullPathName() + ": " + sf_strerror (nullptr));

    // Only the buffer this format uses is sized. framesPerBlock is therefore the upper limit for
    // numFrames in every later write.
    if (format.bits == BitDepth::float32)
        floatFrames.resize ((size_t) (framesPerBlock * channels));
    else
        intFrames.resize ((size_t) (framesPerBlock * channels));
}

OutputFile::~OutputFile()
{
    // Reached with an open handle when close() was never called, for example after an exception;
    // no error is reported and the float WAV header is left as libsndfile wrote it.
    if (handle != nullptr)
        sf_close (handle);
}

void OutputFile::write (const juce::AudioBuffer<float>& block, int numFrames)
{
    if (format.bits == BitDepth::float32)
        writeFloat (block, numFrames);
    else
        writeDithered (block, numFrames);
}

void OutputFile::writeFloat (const juce::AudioBuffer<float>& block, int numFrames)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* source = block.getReadPointer (ch);
        for (int i = 0; i < numFrames; ++i)
            floatFrames[(size_t) (i * channels + ch)] = source[i];
    }
    // The count is in frames, not samples: 512 stereo frames return 512, though 1024 values were
    // written.
    if (sf_writef_float (handle, floatFrames.data(), numFrames) != numFrames)
        throw RunError ("writing the output failed (disk full?)");
}

// Full scale is 2^(bits-1) steps, as libsndfile reads the file back; the top step is clipped, as on any
// converter. The integers go to libsndfile left-aligned in 32 bits, which it stores without rounding again.
void OutputFile::writeDithered (const juce::AudioBuffer<float>& block, int numFrames)
{
    const int bits = bitsOf (format.bits);
    const double steps = std::ldexp (1.0, bits - 1);
    const juce::int64 alignment = juce::int64 (1) << (32 - bits);

    auto uniform = [this]
    {
        // xorshift32: plenty for dither, and the same sequence on every machine.
        ditherState ^= ditherState << 13;
        ditherState ^= ditherState >> 17;
        ditherState ^= ditherState << 5;
        // The state starts nonzero and xorshift never takes it to zero, so the result lies
        // strictly between 0 and 1.
        return (double) ditherState / 4294967296.0;
    };

    // Frames must stay the outer loop: draws are then used up in file order, so the dither does
    // not depend on how the audio is split into blocks.
    for (int i = 0; i < numFrames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const double triangular = uniform() - uniform(); // TPDF, +-1 step
            const double level = std::floor (block.getSample (ch, i) * steps + triangular + 0.5);
            // At 16 bits, 1.0 clips to 32767 and -1.0 to -32768, which times 65536 is exactly the
            // lowest 32-bit int. NaN becomes silence, as clamping would not remove it.
            const auto step = std::isnan (level) ? 0 : (juce::int64) juce::jlimit (-steps, steps - 1.0, level);
            intFrames[(size_t) (i * channels + ch)] = (int) (step * alignment);
        }

    if (sf_writef_int (handle, intFrames.data(), numFrames) != numFrames)
        throw RunError ("writing the output failed (disk full?)");
}

void OutputFile::close()
{
    const int result = sf_close (handle);
    // Cleared before the throw, so the destructor cannot close the handle a second time.
    handle = nullptr;
    if (result != 0)
        throw RunError ("writing the output failed (disk full?)");

    if (format.type == FileType::wav && format.bits == BitDepth::float32)
        addFmtExtensionSize (file);
}
} // namespace render
