// Runs the built dede-render as a child process, as a user would. CTest passes its path in DEDE_RENDER;
// by hand: export DEDE_RENDER=build/tools/render/dede-render

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::String text; // stdout and stderr together
};

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
}

juce::AudioBuffer<float> readAll (const juce::File& file)
{
    auto reader = openWav (file);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* path = std::getenv ("DEDE_RENDER");
        ASSERT_NE (path, nullptr) << "set DEDE_RENDER to the built dede-render";
        tool = juce::File (path);
        ASSERT_TRUE (tool.existsAsFile()) << tool.getFullPathName();

        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("dede-render-test", "", false);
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
        writeWav (name, rate, channels, numSamples, [&] (int, int i)
                  { return i < 200 ? (noise.nextFloat() - 0.5f) * std::exp (-i / 40.0f) : 0.0f; });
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
        { "unknown parameter", { "-o", "@out.wav", "--set", "tiem=300" }, { "unknown parameter", "tiem", "time", "duck" } },
        { "value above range", { "-o", "@out.wav", "--set", "time=2500" }, { "out of range", "10 to 2000 ms" } },
        { "value below range", { "-o", "@out.wav", "--set", "highcut=999" }, { "out of range", "1000 to 20000 Hz" } },
        { "malformed number", { "-o", "@out.wav", "--set", "mix=lots" }, { "not a number", "mix" } },
        { "number with junk", { "-o", "@out.wav", "--set", "feedback=40x" }, { "not a number", "feedback" } },
        { "unknown choice", { "-o", "@out.wav", "--set", "style=Dubby" }, { "no choice", "Dubby", "Digital", "Space" } },
        { "--set without =", { "-o", "@out.wav", "--set", "time" }, { "ID=VALUE" } },
        { "missing input", { "@nothere.wav", "-o", "@out.wav" }, { "not found", "nothere.wav" } },
        { "input not audio", { "@junk.wav", "-o", "@out.wav" }, { "cannot read input", "WAV or AIFF" } },
        { "three channels", { "@three.wav", "-o", "@out.wav" }, { "3 channels", "mono and stereo" } },
        { "two inputs", { "@in.wav", "@junk.wav", "-o", "@out.wav" }, { "more than one input" } },
        { "output is the input", { "@in.wav", "-o", "@in.wav" }, { "same file as the input" } },
        { "output not .wav", { "@in.wav", "-o", "@out.aiff" }, { ".wav" } },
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
        { "snapshot over the state", { "--editor-png", "@e.png", "--save-state", "@e.png" }, { "--save-state", "--editor-png" } },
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

TEST_F (RenderTool, DemoSignalRendersWithDefaultTail)
{
    const auto result = run ({ "-o", "@demo.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.text;

    const auto out = readAll (file ("demo.wav"));
    auto reader = openWav (file ("demo.wav"));
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (out.getNumChannels(), 2);
    EXPECT_EQ (out.getNumSamples(), 5 * 48000); // three seconds of demo and two of tail

    const float peak = out.getMagnitude (0, out.getNumSamples());
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (peak, 1.0f);
    EXPECT_GT (out.getRMSLevel (0, 48000 * 3, 48000 / 2), 1.0e-4f); // the echoes ring into the tail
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
        juce::StringArray args { "@click.wav", "-o", "@out.wav", "--set", "style=Digital", "--set", "route=mono",
                                 "--set", "note=1/4", "--set", "mix=100", "--set", "feedback=0", "--block", "37" };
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
    for (auto* word : { "-o OUTPUT", "--editor-png FILE", "--scale PERCENT", "--set ID=VALUE", "--bpm", "--block",
                        "--tail", "--state", "--save-state", "Ping Pong", "1/16T", "10 to 2000 ms" })
        EXPECT_TRUE (result.text.contains (word)) << word;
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
    // With -o the demo's two-second tail runs first, and the click has moved out of the repeats' reach.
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
