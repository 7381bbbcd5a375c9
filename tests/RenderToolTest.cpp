// Runs the built dede-render as a child process, as a user would. CTest passes its path in DEDE_RENDER;
// by hand: export DEDE_RENDER=build/tools/render/dede-render

#include "FactoryPresets.h"
#include "source/engine/ParameterTable.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::String text; // stdout and stderr together
};

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
}

// An audio file as libsndfile reads it: its header and its audio, scaled as libsndfile scales it.
struct Sound
{
    SF_INFO info {};
    juce::AudioBuffer<float> audio;
};

Sound readSound (const juce::File& file)
{
    Sound sound;
    SNDFILE* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &sound.info);
    if (handle == nullptr)
        return sound;
    std::vector<float> frames ((size_t) (sound.info.frames * sound.info.channels));
    const auto got = sf_readf_float (handle, frames.data(), sound.info.frames);
    sf_close (handle);

    sound.audio.setSize (sound.info.channels, (int) got);
    for (int ch = 0; ch < sound.info.channels; ++ch)
        for (int i = 0; i < (int) got; ++i)
            sound.audio.setSample (ch, i, frames[(size_t) (i * sound.info.channels + ch)]);
    return sound;
}

juce::AudioBuffer<float> readAll (const juce::File& file) { return readSound (file).audio; }

// Writes audio in any format libsndfile encodes; false if it cannot.
bool writeSound (const juce::File& file, int format, double rate, const juce::AudioBuffer<float>& audio)
{
    SF_INFO info {};
    info.samplerate = (int) rate;
    info.channels = audio.getNumChannels();
    info.format = format;
    SNDFILE* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (handle == nullptr)
        return false;

    std::vector<float> frames ((size_t) (audio.getNumSamples() * audio.getNumChannels()));
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            frames[(size_t) (i * audio.getNumChannels() + ch)] = audio.getSample (ch, i);
    const bool written = sf_writef_float (handle, frames.data(), audio.getNumSamples()) == audio.getNumSamples();
    return sf_close (handle) == 0 && written;
}

// What sox says when it reads the file; its warnings start with "sox WARN".
juce::String soxComplaints (const juce::File& file)
{
    juce::ChildProcess sox;
    if (! sox.start (juce::StringArray { "sox", file.getFullPathName(), "-n", "stat" }, juce::ChildProcess::wantStdErr))
        return "sox did not start (is it installed?)";
    const auto text = sox.readAllProcessOutput();
    sox.waitForProcessToFinish (20000);
    return sox.getExitCode() != 0 || text.contains ("WARN") ? text : juce::String();
}

// The loudest sample of every channel from `from` to the end.
float peakFrom (const juce::AudioBuffer<float>& buffer, int from)
{
    return from < buffer.getNumSamples() ? buffer.getMagnitude (from, buffer.getNumSamples() - from) : 0.0f;
}

constexpr float minus90dB = 3.1622777e-5f;

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* path = std::getenv ("DEDE_RENDER");
        ASSERT_NE (path, nullptr) << "set DEDE_RENDER to the built dede-render";
        tool = juce::File (path);
        ASSERT_TRUE (tool.existsAsFile()) << tool.getFullPathName();

        // A name of its own: CTest runs these tests in parallel processes, which could otherwise pick the
        // same free name at once, and one test's tear-down would delete the other's files.
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("dede-render-test-" + juce::Uuid().toString());
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    // Arguments starting with "@" name files in the test folder. A home folder, if given, replaces the
    // user's own, so that the tool finds (and could change) only the files the test put there.
    ToolRun run (const juce::StringArray& args, const juce::File& home = {}) const
    {
        juce::StringArray command;
        if (home != juce::File())
            command.addArray ({ "/usr/bin/env", "HOME=" + home.getFullPathName() });
        command.add (tool.getFullPathName());
        for (const auto& arg : args)
            command.add (arg.startsWith ("@") ? file (arg.substring (1)).getFullPathName() : arg);

        juce::ChildProcess child;
        ToolRun result;
        if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;
        result.text = child.readAllProcessOutput();
        if (child.waitForProcessToFinish (60000))
            result.exitCode = (int) child.getExitCode();
        else
            child.kill();
        return result;
    }

    void writeWav (const juce::String& name, double rate, int channels, int numSamples,
                   const std::function<float (int channel, int sample)>& signal) const
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, signal (ch, i));

        auto target = file (name);
        target.deleteFile();
        auto stream = target.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }

    // A short decaying burst, then silence, so anything after the burst is echo.
    void writeBurst (const juce::String& name, double rate, int channels, int numSamples) const
    {
        juce::Random noise (7);
        writeWav (name, rate, channels, numSamples,
                  [&] (int, int i) { return i < 200 ? (noise.nextFloat() - 0.5f) * std::exp (-i / 40.0f) : 0.0f; });
    }

    juce::File tool;
    juce::File dir;
};

// A parameter's value in a saved state file, NaN if it is missing.
double savedValue (const juce::File& stateFile, const juce::String& id)
{
    juce::MemoryBlock block;
    stateFile.loadFileAsData (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    const auto* param = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
    return param != nullptr ? param->getDoubleAttribute ("value") : std::nan ("");
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names; // hidden ones included: that is where temporary files go
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

juce::Image readPng (const juce::File& file)
{
    juce::FileInputStream stream (file);
    return stream.openedOk() ? juce::PNGImageFormat().decodeImage (stream) : juce::Image();
}

// Pixels of the echo display's bar area (below the caption and tags, above the footer) that only a
// brightly lit echo bar paints: near-full cyan of the left channel or violet of the right. Outlines,
// dimly lit bars, the cream centre dot and texts stay below these levels.
int litEchoPixels (const juce::Image& snapshot)
{
    constexpr int topBar = 26;
    int count = 0;
    for (int y = topBar + 36; y < topBar + 180; ++y)
        for (int x = 10; x < snapshot.getWidth() - 10; ++x)
        {
            const auto c = snapshot.getPixelAt (x, y);
            const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
            const bool cyan = g >= 200 && b >= 180 && r <= 150;
            const bool violet = r >= 190 && b >= 230 && g <= 190;
            count += (cyan || violet) ? 1 : 0;
        }
    return count;
}

// Index of the loudest sample at or after `from` on channel 0.
int loudestFrom (const juce::AudioBuffer<float>& buffer, int from)
{
    int best = from;
    for (int i = from; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, best)))
            best = i;
    return best;
}
} // namespace

TEST_F (RenderTool, BadArgumentsFailCleanlyAndWriteNothing)
{
    writeBurst ("in.wav", 48000.0, 2, 4800);
    writeWav ("three.wav", 48000.0, 3, 480, [] (int, int) { return 0.1f; });
    // A FLAC file cut in the middle: its header is whole, so only decoding finds the missing audio.
    {
        juce::AudioBuffer<float> tone (1, 48000);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
        ASSERT_TRUE (writeSound (file ("whole.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000.0, tone));
        juce::MemoryBlock whole;
        ASSERT_TRUE (file ("whole.flac").loadFileAsData (whole));
        ASSERT_TRUE (file ("cut.flac").replaceWithData (whole.getData(), whole.getSize() / 2));
        file ("whole.flac").deleteFile();
    }
    file ("junk.wav").replaceWithText ("this is not audio");
    ASSERT_TRUE (file ("folder").createDirectory());
    juce::MemoryBlock inputBefore;
    ASSERT_TRUE (file ("in.wav").loadFileAsData (inputBefore));
    const auto filesBefore = namesIn (dir);

    struct Case
    {
        const char* what;
        juce::StringArray args;
        juce::StringArray keyWords;
    };
    const Case cases[] = {
        { "unknown option", { "@in.wav", "-o", "@out.wav", "--frobnicate" }, { "unknown option", "--frobnicate" } },
        { "nothing to write", { "@in.wav", "--set", "mix=50" }, { "missing -o", "--editor-png" } },
        { "-o without a value", { "@in.wav", "-o" }, { "-o needs" } },
        { "unknown parameter",
          { "-o", "@out.wav", "--set", "tiem=300" },
          { "unknown parameter", "tiem", "time", "duck" } },
        { "value above range", { "-o", "@out.wav", "--set", "time=2500" }, { "out of range", "10 to 2000 ms" } },
        { "value below range", { "-o", "@out.wav", "--set", "highcut=999" }, { "out of range", "1000 to 20000 Hz" } },
        { "malformed number", { "-o", "@out.wav", "--set", "mix=lots" }, { "not a number", "mix" } },
        { "number with junk", { "-o", "@out.wav", "--set", "feedback=40x" }, { "not a number", "feedback" } },
        { "unknown choice",
          { "-o", "@out.wav", "--set", "style=Dubby" },
          { "no choice", "Dubby", "Digital", "Space" } },
        { "--set without =", { "-o", "@out.wav", "--set", "time" }, { "ID=VALUE" } },
        { "missing input", { "@nothere.wav", "-o", "@out.wav" }, { "not found", "nothere.wav" } },
        { "input not audio", { "@junk.wav", "-o", "@out.wav" }, { "cannot read input", "libsndfile" } },
        { "input cut short mid-render", { "@cut.flac", "-o", "@out.wav" }, { "cut.flac", "cut short", "holds" } },
        { "three channels", { "@three.wav", "-o", "@out.wav" }, { "3 channels", "mono and stereo" } },
        { "two inputs", { "@in.wav", "@junk.wav", "-o", "@out.wav" }, { "more than one input" } },
        { "output is the input", { "@in.wav", "-o", "@in.wav" }, { "same file as the input" } },
        { "output not audio", { "@in.wav", "-o", "@out.mp3" }, { ".wav", ".flac", ".aiff" } },
        { "bits not offered", { "@in.wav", "-o", "@out.wav", "--bits", "8" }, { "--bits", "16, 24 or 32f" } },
        { "float FLAC", { "@in.wav", "-o", "@out.flac", "--bits", "32f" }, { "FLAC", "16 or 24" } },
        { "bits without an output", { "--editor-png", "@e.png", "--bits", "16" }, { "--bits", "-o" } },
        { "output folder missing", { "@in.wav", "-o", "@missing/out.wav" }, { "folder does not exist" } },
        { "block zero", { "-o", "@out.wav", "--block", "0" }, { "--block", "between 1 and" } },
        { "block fractional", { "-o", "@out.wav", "--block", "2.5" }, { "--block", "whole number" } },
        { "negative tail", { "-o", "@out.wav", "--tail", "-1" }, { "--tail", "between 0 and" } },
        { "tail not a number", { "-o", "@out.wav", "--tail", "long" }, { "--tail", "seconds" } },
        { "bpm ignored by the processor", { "-o", "@out.wav", "--bpm", "1" }, { "--bpm", "above 1" } },
        { "missing state file", { "-o", "@out.wav", "--state", "@nothere.bin" }, { "--state", "not found" } },
        { "state is a folder", { "-o", "@out.wav", "--state", "@folder" }, { "--state", "folder" } },
        { "state of another kind", { "-o", "@out.wav", "--state", "@junk.wav" }, { "--state", "not a saved" } },
        { "save-state over the output", { "-o", "@out.wav", "--save-state", "@out.wav" }, { "--save-state" } },
        { "repeated option", { "-o", "@out.wav", "--bpm", "90", "--bpm", "100" }, { "--bpm", "more than once" } },
        { "scale not offered", { "--editor-png", "@e.png", "--scale", "90" }, { "--scale", "100, 85 or 75", "90" } },
        { "scale as a fraction", { "--editor-png", "@e.png", "--scale=0.85" }, { "--scale", "100, 85 or 75" } },
        { "scale with a percent sign", { "--editor-png", "@e.png", "--scale", "85%" }, { "--scale", "100, 85 or 75" } },
        { "scale without a value", { "--editor-png", "@e.png", "--scale" }, { "--scale needs" } },
        { "scale without a snapshot", { "-o", "@out.wav", "--scale", "85" }, { "--scale", "--editor-png" } },
        { "snapshot not .png", { "--editor-png", "@e.jpg" }, { "--editor-png", ".png" } },
        { "snapshot folder missing", { "--editor-png", "@missing/e.png" }, { "folder does not exist" } },
        { "preset and state",
          { "-o", "@out.wav", "--preset", "x", "--state", "@junk.wav" },
          { "--preset", "--state" } },
        { "snapshot over the state",
          { "--editor-png", "@e.png", "--save-state", "@e.png" },
          { "--save-state", "--editor-png" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = run (c.args);
        EXPECT_EQ (result.exitCode, 2);
        for (const auto& word : c.keyWords)
            EXPECT_TRUE (result.text.contains (word)) << "missing \"" << word << "\" in: " << result.text;
        EXPECT_FALSE (result.text.containsIgnoreCase ("assert")) << result.text;

        // Neither the output nor a temporary file may be left behind, and the input must be untouched.
        EXPECT_EQ (namesIn (dir), filesBefore);
        juce::MemoryBlock inputAfter;
        ASSERT_TRUE (file ("in.wav").loadFileAsData (inputAfter));
        EXPECT_TRUE (inputAfter == inputBefore);
    }
}

TEST_F (RenderTool, RendersFloatWavWithTheInputsFormatPlusTail)
{
    struct Case
    {
        double rate;
        int channels;
        int blockSize;
    };
    for (const auto& c : { Case { 44100.0, 1, 100 }, Case { 48000.0, 2, 512 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels");
        const int inputLength = (int) (c.rate * 0.25);
        writeBurst ("in.wav", c.rate, c.channels, inputLength);
        file ("out.wav").deleteFile();

        const auto result = run ({ "@in.wav", "-o", "@out.wav", "--set", "mix=50", "--set", "sync=Free", "--set",
                                   "time=100", "--tail", "0.5", "--block", juce::String (c.blockSize) });
        ASSERT_EQ (result.exitCode, 0) << result.text;
        EXPECT_TRUE (result.text.contains ("out.wav")) << result.text;
        EXPECT_TRUE (result.text.contains ("dBFS")) << result.text;

        auto reader = openWav (file ("out.wav"));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ (reader->lengthInSamples, inputLength + (juce::int64) std::llround (0.5 * c.rate));
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->bitsPerSample, 32u);

        // The burst is over after 200 samples: silence until the first echo 100 ms later, then repeats on
        // every channel (Ping Pong, the default route, alternates them).
        const auto out = readAll (file ("out.wav"));
        const int echoAt = (int) (0.1 * c.rate);
        EXPECT_LT (out.getMagnitude (0, 400, echoAt - 500), 1.0e-4f);
        EXPECT_GT (out.getMagnitude (0, echoAt - 50, 400), 0.01f);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_GT (out.getMagnitude (ch, 400, out.getNumSamples() - 400), 0.01f) << "channel " << ch;
    }
}

TEST_F (RenderTool, DemoSignalRendersUntilItsEchoesHaveRungOut)
{
    const auto result = run ({ "-o", "@demo.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.text;

    const auto out = readSound (file ("demo.wav"));
    EXPECT_EQ (out.info.samplerate, 48000);
    EXPECT_EQ (out.audio.getNumChannels(), 2);
    EXPECT_GT (out.audio.getNumSamples(), 48000 * 7 / 2); // three seconds of demo and at least half a second of tail
    EXPECT_LE (out.audio.getNumSamples(), 48000 * 13);

    const float peak = out.audio.getMagnitude (0, out.audio.getNumSamples());
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (peak, 1.0f);
    EXPECT_GT (out.audio.getRMSLevel (0, 48000 * 3, 48000 / 2), 1.0e-4f); // the echoes ring into the tail
}

TEST_F (RenderTool, TempoAndFreeTimeSetTheEchoPosition)
{
    const double rate = 8000.0;
    writeWav ("click.wav", rate, 1, (int) rate * 2, [] (int, int i) { return i == 0 ? 0.9f : 0.0f; });

    struct Case
    {
        const char* what;
        juce::StringArray extra;
        double echoMs;
    };
    const Case cases[] = {
        { "quarter at the default tempo", {}, 500.0 },
        { "quarter at 60 BPM", { "--bpm", "60" }, 1000.0 },
        { "quarter at 150 BPM", { "--bpm=150" }, 400.0 },
        { "free time snapped to whole ms", { "--set", "sync=Free", "--set", "time=300.4ms" }, 300.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray args { "@click.wav", "-o",         "@out.wav",   "--set",    "style=Digital",
                                 "--set",      "route=mono", "--set",      "note=1/4", "--set",
                                 "mix=100",    "--set",      "feedback=0", "--block",  "37" };
        args.addArray (c.extra);
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.text;

        const auto out = readAll (file ("out.wav"));
        const int expected = (int) std::lround (c.echoMs * rate / 1000.0);
        EXPECT_NEAR (loudestFrom (out, 40), expected, 3);
    }
}

TEST_F (RenderTool, SavedStateRestoresParametersAndSound)
{
    auto first = run ({ "-o", "@a.wav", "--set", "time=1200", "--set", "sync=Free", "--set", "highcut=4361",
                        "--save-state", "@s.bin" });
    ASSERT_EQ (first.exitCode, 0) << first.text;
    auto second = run ({ "-o", "@b.wav", "--state", "@s.bin", "--save-state", "@t.bin" });
    ASSERT_EQ (second.exitCode, 0) << second.text;

    juce::MemoryBlock saved, resaved;
    ASSERT_TRUE (file ("s.bin").loadFileAsData (saved));
    ASSERT_TRUE (file ("t.bin").loadFileAsData (resaved));
    EXPECT_TRUE (saved == resaved);

    // The values went through the parameters, snapped as a host's would.
    EXPECT_EQ (savedValue (file ("s.bin"), "time"), 1200.0);
    EXPECT_EQ (savedValue (file ("s.bin"), "sync"), 0.0);
    EXPECT_EQ (savedValue (file ("s.bin"), "highcut"), 4360.0);

    // The loaded state was in force for the whole render, not only for the saving.
    juce::MemoryBlock audioA, audioB;
    ASSERT_TRUE (file ("a.wav").loadFileAsData (audioA));
    ASSERT_TRUE (file ("b.wav").loadFileAsData (audioB));
    EXPECT_TRUE (audioA == audioB);

    // --set after --state wins.
    auto third = run ({ "-o", "@c.wav", "--state", "@s.bin", "--set", "time=900", "--save-state", "@u.bin" });
    ASSERT_EQ (third.exitCode, 0) << third.text;
    EXPECT_EQ (savedValue (file ("u.bin"), "time"), 900.0);
    EXPECT_EQ (savedValue (file ("u.bin"), "highcut"), 4360.0);
}

TEST_F (RenderTool, HelpListsOptionsAndParameters)
{
    const auto result = run ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    for (auto* word : { "Usage: dede-render", "-o OUTPUT", "--bits 16|24|32f", "--stereo", "--editor-png FILE",
                        "--scale PERCENT", "--preset NAME", "--list-presets", "--set ID=VALUE", "--bpm", "--block",
                        "--tail", "--state", "--save-state", "--version", "Ping Pong", "1/16T", "10 to 2000 ms" })
        EXPECT_TRUE (result.text.contains (word)) << word;

    const auto version = run ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_TRUE (version.text.trim().matchesWildcard ("dede-render ?*.?*.?*", false)) << version.text;
    EXPECT_FALSE (version.text.trim().containsChar ('\n')) << version.text;
}

TEST_F (RenderTool, EditorSnapshotHasTheWindowSizeOfItsScaleAndLeavesTheUsersChoiceAlone)
{
    // The user last chose 75 %: the snapshot must ignore that and must not overwrite it.
    const auto home = file ("home");
    const auto sizeFile = home.getChildFile (".config/Application Support/Pellwick Audio/window-size.txt");
    ASSERT_TRUE (sizeFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (sizeFile.replaceWithText ("75"));

    struct Case
    {
        juce::StringArray scaleArgs;
        int percent, width, height;
    };
    const Case cases[] = {
        { {}, 100, 988, 544 },
        { { "--scale", "100" }, 100, 988, 544 },
        { { "--scale", "85" }, 85, 840, 466 },
        { { "--scale=75" }, 75, 741, 414 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scaleArgs.joinIntoString (" "));
        juce::StringArray args { "--editor-png", "@editor.png", "--set", "feedback=60" };
        args.addArray (c.scaleArgs);
        const auto result = run (args, home);
        ASSERT_EQ (result.exitCode, 0) << result.text;
        EXPECT_TRUE (result.text.contains ("editor.png: editor at " + juce::String (c.percent) + "%")) << result.text;

        const auto image = readPng (file ("editor.png"));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);

        EXPECT_EQ (sizeFile.loadFileAsString(), "75");
        EXPECT_EQ (namesIn (sizeFile.getParentDirectory()), juce::StringArray { "window-size.txt" });
        EXPECT_FALSE (file ("editor.wav").exists()); // no -o: no audio written
    }
}

TEST_F (RenderTool, EditorSnapshotShowsTheEchoesOfTheRenderedAudio)
{
    const auto home = file ("home");
    ASSERT_TRUE (home.createDirectory());

    // Without -o there is no tail, so the snapshot is taken at the demo's end; 850 ms before it comes the
    // demo's click, the loudest moment, which lights the first repeat fully.
    auto atClickDelay = [] (juce::StringArray args)
    {
        args.addArray ({ "--set", "sync=Free", "--set", "time=850" });
        return args;
    };
    auto lit = run (atClickDelay ({ "--editor-png", "@lit.png" }), home);
    ASSERT_EQ (lit.exitCode, 0) << lit.text;
    auto bypassed = run (atClickDelay ({ "--editor-png", "@bypassed.png", "--set", "bypass=Bypass" }), home);
    ASSERT_EQ (bypassed.exitCode, 0) << bypassed.text;
    // With -o the tail rings out first, and the click has moved out of the repeats' reach.
    auto faded = run (atClickDelay ({ "-o", "@demo.wav", "--editor-png", "@faded.png" }), home);
    ASSERT_EQ (faded.exitCode, 0) << faded.text;
    EXPECT_TRUE (faded.text.contains ("demo.wav")) << faded.text;
    EXPECT_TRUE (faded.text.contains ("faded.png")) << faded.text;
    EXPECT_TRUE (file ("demo.wav").existsAsFile());

    const auto litImage = readPng (file ("lit.png"));
    const auto bypassedImage = readPng (file ("bypassed.png"));
    const auto fadedImage = readPng (file ("faded.png"));
    ASSERT_TRUE (litImage.isValid() && bypassedImage.isValid() && fadedImage.isValid());

    EXPECT_GT (litEchoPixels (litImage), 500);
    EXPECT_EQ (litEchoPixels (bypassedImage), 0);
    EXPECT_EQ (litEchoPixels (fadedImage), 0);

    // Every file reached its name and no temporary one was left behind.
    EXPECT_EQ (namesIn (dir), (juce::StringArray { "bypassed.png", "demo.wav", "faded.png", "home", "lit.png" }));
}

// Faults found by trying the tool as a new user would, each of which the tool once had.
TEST_F (RenderTool, ReportedFaultsStayFixed)
{
    writeBurst ("burst.wav", 8000.0, 1, 2000);
    writeBurst ("long.wav", 48000.0, 2, 48000);
    {
        juce::MemoryBlock whole;
        ASSERT_TRUE (file ("long.wav").loadFileAsData (whole));
        ASSERT_TRUE (file ("cut.wav").replaceWithData (whole.getData(), 2000));
    }
    // A state block whose XML holds a processing instruction before text: JUCE's XML reader never returns.
    {
        const juce::String xml ("<O><?"
                                "?>o"); // split: "??>" would read as a trigraph
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356); // "VC2!"
        block.writeInt (xml.getNumBytesAsUTF8());
        block << xml;
        ASSERT_TRUE (file ("hang.bin").replaceWithData (block.getData(), block.getDataSize()));
    }
    // A block in the processor's own framing whose root element is not its state.
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), block);
        ASSERT_TRUE (file ("foreign.bin").replaceWithData (block.getData(), block.getSize()));
    }

    struct Case
    {
        const char* what;
        juce::StringArray args;
        int exitCode;
        juce::StringArray keyWords;
        std::function<void()> check;
    };
    const Case cases[] = {
        { "state that hangs XML reading",
          { "-o", "@out.wav", "--state", "@hang.bin" },
          2,
          { "--state", "not a saved" },
          {} },
        { "state of another element",
          { "-o", "@out.wav", "--state", "@foreign.bin" },
          2,
          { "--state", "not a saved" },
          {} },
        { "truncated WAV",
          { "@cut.wav", "-o", "@out.wav" },
          2,
          { "cut.wav", "cut short", "1.000 s", "holds 0.0" },
          {} },
        { "choice by index",
          { "-o", "@out.wav", "--tail", "0", "--set", "route=0", "--set", "style=4", "--save-state", "@s.bin" },
          0,
          {},
          [&]
          {
              EXPECT_EQ (savedValue (file ("s.bin"), "route"), 0.0);
              EXPECT_EQ (savedValue (file ("s.bin"), "style"), 4.0);
          } },
        { "echoes ring out after a file",
          { "@burst.wav", "-o", "@out.wav", "--set", "sync=Free", "--set", "time=100" },
          0,
          {},
          [&]
          {
              EXPECT_GT (readAll (file ("out.wav")).getNumSamples(), 2000 + 4000);
          } },
        { "mono file fed to both inputs",
          { "@burst.wav", "-o", "@out.wav", "--stereo", "--tail", "0.3" },
          0,
          {},
          [&]
          {
              EXPECT_EQ (readAll (file ("out.wav")).getNumChannels(), 2);
          } },
        { "float WAV header sox reads without a warning",
          { "-o", "@out.wav", "--tail", "0" },
          0,
          {},
          [&]
          {
              EXPECT_EQ (soxComplaints (file ("out.wav")), juce::String());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file ("out.wav").deleteFile();
        const auto result = run (c.args);
        EXPECT_EQ (result.exitCode, c.exitCode) << result.text;
        for (const auto& word : c.keyWords)
            EXPECT_TRUE (result.text.contains (word)) << "missing \"" << word << "\" in: " << result.text;
        if (c.exitCode != 0)
        {
            EXPECT_FALSE (file ("out.wav").exists());
        }
        if (c.check)
            c.check();
    }
}

TEST_F (RenderTool, WritesEveryFormatAndBitDepthFaithfully)
{
    // Bypassed, the processor passes its input through untouched, so the file holds exactly what was sent.
    juce::Random random (3);
    writeWav (
        "in.wav", 44100.0, 2, 4410,
        [&] (int ch, int i)
        { return 0.6f * std::sin ((float) i * (ch == 0 ? 0.031f : 0.047f)) + 0.05f * (random.nextFloat() - 0.5f); });
    const auto source = readAll (file ("in.wav"));

    struct Case
    {
        const char* name;
        juce::StringArray bits;
        int format;
        float tolerance; // dither (up to one step) plus rounding
    };
    const Case cases[] = {
        { "out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f },
        { "out16.wav", { "--bits", "16" }, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.5f / 32768.0f },
        { "out24.wav", { "--bits=24" }, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.5f / 8388608.0f },
        { "out.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.5f / 8388608.0f },
        { "out16.flac", { "--bits", "16" }, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.5f / 32768.0f },
        { "out.aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0f },
        { "out16.aif", { "--bits", "16" }, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1.5f / 32768.0f },
        { "out24.aiff", { "--bits", "24" }, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1.5f / 8388608.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray args {
            "@in.wav", "-o", "@" + juce::String (c.name), "--set", "bypass=Bypass", "--tail", "0"
        };
        args.addArray (c.bits);
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.text;

        const auto out = readSound (file (c.name));
        EXPECT_EQ (out.info.format, c.format);
        EXPECT_EQ (out.info.samplerate, 44100);
        ASSERT_EQ (out.audio.getNumChannels(), 2);
        ASSERT_EQ (out.audio.getNumSamples(), source.getNumSamples());

        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (out.audio.getSample (ch, i) - source.getSample (ch, i)));
        EXPECT_LE (worst, c.tolerance);
        EXPECT_EQ (soxComplaints (file (c.name)), juce::String());
    }
}

TEST_F (RenderTool, ShortWordLengthsAreDitheredNotTruncated)
{
    // A tone a quarter of a step high: rounding or truncating would turn it into silence or a square wave;
    // dither keeps it, on average, under noise of the expected size.
    for (const int bits : { 16, 24 })
    {
        SCOPED_TRACE (bits);
        const double step = std::ldexp (1.0, 1 - bits);
        auto tone = [step] (int i)
        {
            return 0.25 * step * std::sin ((double) i * 0.01);
        };
        juce::AudioBuffer<float> quiet (1, 48000);
        for (int i = 0; i < quiet.getNumSamples(); ++i)
            quiet.setSample (0, i, (float) tone (i));
        ASSERT_TRUE (writeSound (file ("quiet.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000.0, quiet));

        const auto result =
            run ({ "@quiet.wav", "-o", "@out.wav", "--bits", juce::String (bits), "--set", "bypass=1", "--tail", "0" });
        ASSERT_EQ (result.exitCode, 0) << result.text;
        const auto out = readAll (file ("out.wav"));
        ASSERT_EQ (out.getNumSamples(), quiet.getNumSamples());

        double correlation = 0.0, energy = 0.0, errorSum = 0.0, errorSquares = 0.0;
        int nonZero = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const double steps = out.getSample (0, i) / step, wanted = tone (i) / step;
            EXPECT_EQ (steps, std::round (steps)); // whole steps: really written at this word length
            correlation += steps * wanted;
            energy += wanted * wanted;
            errorSum += steps - wanted;
            errorSquares += (steps - wanted) * (steps - wanted);
            nonZero += steps != 0.0 ? 1 : 0;
        }
        const double n = out.getNumSamples();
        EXPECT_NEAR (correlation / energy, 1.0, 0.15);        // the tone survives at its own level
        EXPECT_NEAR (errorSum / n, 0.0, 0.05);                // no offset
        EXPECT_NEAR (std::sqrt (errorSquares / n), 0.5, 0.1); // TPDF noise: sqrt (1/12 + 1/6) steps
        EXPECT_GT (nonZero, out.getNumSamples() / 4);
    }
}

TEST_F (RenderTool, InputsInOtherFormatsDecodeToTheirWavSource)
{
    juce::AudioBuffer<float> music (2, 44100);
    juce::Random random (5);
    for (int i = 0; i < music.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            music.setSample (ch, i,
                             0.3f * std::sin ((float) i * (0.02f + 0.01f * (float) ch))
                                 + 0.2f * std::sin ((float) i * 0.13f) * std::exp (-(float) i / 8000.0f));
    ASSERT_TRUE (writeSound (file ("music.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100.0, music));
    ASSERT_TRUE (writeSound (file ("music.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100.0, music));
    ASSERT_TRUE (writeSound (file ("music.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100.0, music));
    ASSERT_TRUE (writeSound (file ("music.w64"), SF_FORMAT_W64 | SF_FORMAT_PCM_24, 44100.0, music));
    ASSERT_TRUE (writeSound (file ("music.rf64"), SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 44100.0, music));

    auto render = [this] (const juce::String& input)
    {
        const auto result =
            run ({ "@" + input, "-o", "@" + input + ".out.wav", "--set", "bypass=Bypass", "--tail", "0" });
        EXPECT_EQ (result.exitCode, 0) << result.text;
        return readAll (file (input + ".out.wav"));
    };
    const auto fromWav = render ("music.wav");
    ASSERT_EQ (fromWav.getNumSamples(), music.getNumSamples());

    struct Case
    {
        const char* input;
        float maxRelativeError; // RMS of the difference over RMS of the signal
    };
    for (const auto& c : { Case { "music.flac", 0.0f }, Case { "music.w64", 0.0f }, Case { "music.rf64", 0.0f },
                           Case { "music.ogg", 0.05f } })
    {
        SCOPED_TRACE (c.input);
        const auto decoded = render (c.input);
        ASSERT_EQ (decoded.getNumChannels(), 2);
        ASSERT_EQ (decoded.getNumSamples(), fromWav.getNumSamples());

        double difference = 0.0, signal = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < decoded.getNumSamples(); ++i)
            {
                difference += std::pow (decoded.getSample (ch, i) - fromWav.getSample (ch, i), 2.0);
                signal += std::pow (fromWav.getSample (ch, i), 2.0);
            }
        EXPECT_LE (std::sqrt (difference / signal), c.maxRelativeError);
    }
}

TEST_F (RenderTool, TailRingsOutUntilQuietAndStopsAtThePluginsTailTime)
{
    const double rate = 8000.0;
    const int inputLength = 2000;
    writeBurst ("burst.wav", rate, 1, inputLength);
    const juce::StringArray echo { "@burst.wav", "--set",    "style=Digital", "--set", "sync=Free",
                                   "--set",      "time=150", "--set",         "mix=50" };

    auto render = [&] (const juce::String& name, juce::StringArray extra)
    {
        auto args = echo;
        args.addArray ({ "-o", "@" + name });
        args.addArray (extra);
        const auto result = run (args);
        EXPECT_EQ (result.exitCode, 0) << result.text;
        return readAll (file (name));
    };

    // Echoes that die: the render stops half a second plus two echo times after the last sound at -90 dBFS
    // or above, and a longer render shows that nothing louder came after.
    const auto rungOut = render ("rung.wav", { "--set", "feedback=40" });
    const auto longer = render ("longer.wav", { "--set", "feedback=40", "--tail", "10" });
    const int quietFrames = (int) ((0.5 + 2 * 0.150) * rate);
    ASSERT_GT (rungOut.getNumSamples(), inputLength + quietFrames);
    EXPECT_LT (rungOut.getNumSamples(), inputLength + (int) (5 * rate));
    EXPECT_LT (peakFrom (rungOut, rungOut.getNumSamples() - quietFrames), minus90dB);
    EXPECT_GE (std::abs (rungOut.getSample (0, rungOut.getNumSamples() - quietFrames - 1)), minus90dB);
    EXPECT_LT (peakFrom (longer, rungOut.getNumSamples()), minus90dB);
    EXPECT_GT (peakFrom (rungOut, inputLength + (int) (0.3 * rate)), 1.0e-3f); // the repeats were kept

    // Repeats further apart than half a second: the silence before the first one does not end the render.
    const auto sparse = render ("sparse.wav", { "--set", "time=800", "--set", "feedback=40" });
    ASSERT_GT (sparse.getNumSamples(), (int) (2.0 * rate));
    EXPECT_GT (sparse.getMagnitude (0, (int) (0.8 * rate), 400), 1.0e-2f);
    EXPECT_GT (sparse.getMagnitude (0, (int) (1.6 * rate), 400), 1.0e-3f);

    // Echoes that never die stop at the plug-in's tail time; --tail sets the length exactly.
    struct Case
    {
        const char* what;
        juce::StringArray extra;
        double tailSeconds;
    };
    const Case cases[] = {
        { "feedback 100", { "--set", "feedback=100" }, 10.0 },
        { "no tail", { "--set", "feedback=100", "--tail", "0" }, 0.0 },
        { "exact tail", { "--set", "feedback=0", "--tail", "1.25" }, 1.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (render ("capped.wav", c.extra).getNumSamples(), inputLength + (int) (c.tailSeconds * rate));
    }
}

TEST_F (RenderTool, StereoOptionFeedsAMonoFileToBothInputs)
{
    const double rate = 8000.0;
    writeBurst ("mono.wav", rate, 1, 800);
    const juce::StringArray pingPong { "@mono.wav", "--set", "route=Ping Pong", "--set", "sync=Free", "--set",
                                       "time=250",  "--set", "feedback=50",     "--set", "mix=50",    "--tail",
                                       "1" };

    auto args = pingPong;
    args.addArray ({ "-o", "@mono-out.wav" });
    ASSERT_EQ (run (args).exitCode, 0);
    EXPECT_EQ (readAll (file ("mono-out.wav")).getNumChannels(), 1); // a host's mono track

    args = pingPong;
    args.addArray ({ "-o", "@stereo-out.wav", "--stereo" });
    const auto result = run (args);
    ASSERT_EQ (result.exitCode, 0) << result.text;
    EXPECT_TRUE (result.text.contains ("stereo")) << result.text;
    const auto out = readAll (file ("stereo-out.wav"));
    ASSERT_EQ (out.getNumChannels(), 2);

    // The dry burst is on both sides; the repeats bounce, so each one is louder on one side than the other.
    EXPECT_NEAR (out.getSample (0, 10), out.getSample (1, 10), 1.0e-6f);
    auto sideLevels = [&] (double seconds)
    {
        const int at = (int) (seconds * rate);
        return std::make_pair (out.getMagnitude (0, at - 100, 400), out.getMagnitude (1, at - 100, 400));
    };
    const auto [firstLeft, firstRight] = sideLevels (0.25);
    const auto [secondLeft, secondRight] = sideLevels (0.5);
    EXPECT_GT (std::abs (firstLeft - firstRight), 0.01f);
    EXPECT_GT (std::abs (secondLeft - secondRight), 0.01f);
    EXPECT_NE (firstLeft > firstRight, secondLeft > secondRight);
}

TEST_F (RenderTool, InterruptedRenderLeavesNoFile)
{
    for (const int signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signal);
        // An hour of tail: far longer than the test waits.
        const std::vector<std::string> args { tool.getFullPathName().toStdString(),
                                              "-o",
                                              file ("long.wav").getFullPathName().toStdString(),
                                              "--tail",
                                              "3600",
                                              "--save-state",
                                              file ("s.bin").getFullPathName().toStdString() };
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back (const_cast<char*> (arg.c_str()));
        argv.push_back (nullptr);

        pid_t pid = 0;
        ASSERT_EQ (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);

        // Wait until the audio is on its way into its temporary file.
        bool writing = false;
        for (int i = 0; i < 500 && ! writing; ++i)
        {
            juce::Thread::sleep (20);
            writing = dir.getNumberOfChildFiles (juce::File::findFiles) > 0;
        }
        EXPECT_TRUE (writing);
        kill (pid, signal);

        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (WIFSIGNALED (status));
        EXPECT_EQ (namesIn (dir), juce::StringArray());
    }
}

TEST_F (RenderTool, PresetsSetEveryParameterAndSetAdjustsThem)
{
    const auto& all = presets::factoryPresets();
    ASSERT_GE (all.size(), 2u);

    const auto list = run ({ "--list-presets" });
    EXPECT_EQ (list.exitCode, 0);
    for (const auto& preset : all)
        EXPECT_TRUE (list.text.contains (preset.name) && list.text.contains (preset.style)) << preset.name;

    auto presetValue = [] (const presets::FactoryPreset& preset, const char* id)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (preset.state.getData(), (int) preset.state.getSize());
        const auto* param = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
        return param != nullptr ? param->getDoubleAttribute ("value") : std::nan ("");
    };

    for (const auto* preset : { &all.front(), &all.back() })
    {
        SCOPED_TRACE (preset->name);
        const auto loaded =
            run ({ "-o", "@out.wav", "--tail", "0", "--preset", preset->name.toUpperCase(), "--save-state", "@p.bin" });
        ASSERT_EQ (loaded.exitCode, 0) << loaded.text;
        for (const auto& spec : parameterTable)
            EXPECT_EQ (savedValue (file ("p.bin"), spec.id), presetValue (*preset, spec.id)) << spec.id;

        // --set before or after --preset on the command line: it adjusts the preset either way.
        const auto adjusted = run ({ "--set", "feedback=13", "-o", "@out.wav", "--tail", "0", "--preset", preset->name,
                                     "--set", "mix=77", "--save-state", "@q.bin" });
        ASSERT_EQ (adjusted.exitCode, 0) << adjusted.text;
        EXPECT_EQ (savedValue (file ("q.bin"), ParameterIds::mix), 77.0);
        EXPECT_EQ (savedValue (file ("q.bin"), ParameterIds::feedback), 13.0);
        EXPECT_EQ (savedValue (file ("q.bin"), ParameterIds::time), presetValue (*preset, ParameterIds::time));
    }

    const auto unknown = run ({ "-o", "@unknown.wav", "--preset", "No Such Preset" });
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.text.contains ("No Such Preset")) << unknown.text;
    for (const auto& preset : all)
        EXPECT_TRUE (unknown.text.contains (preset.name)) << preset.name;
    EXPECT_FALSE (file ("unknown.wav").exists());
}
