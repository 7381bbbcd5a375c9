/*
 * Pins down what the processor tells a host before audio runs, what prepareToPlay leaves behind,
 * and how the Standalone program ends without a display. The processor tests build their own
 * EchoProcessor and read its public fields directly, so renaming or retyping a field breaks them.
 * Buffer sizes are read only after prepareToPlay, since the sample rate decides them. The last
 * test shares nothing with the others: it runs the built program as a child process and compares
 * exit code and output.
 */
#include "source/plugin/Processor.h"

#include <gtest/gtest.h>

using Set = juce::AudioChannelSet;

TEST (Shell, HostAnswers)
{
    EchoProcessor p;
    EXPECT_EQ (p.getName(), "OX Dede");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 10.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    // A parameter with the id "bypass" does exist, but the host is not handed it as the plugin's
    // bypass control.
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    // Neither prepareToPlay nor processBlock has run, so these are the values the fields are
    // constructed with.
    EXPECT_DOUBLE_EQ (p.hostBpm.load(), 120.0);
    EXPECT_EQ (p.echoLevelDb.load(), -100.0f);
    EXPECT_EQ (p.duckGainDb.load(), 0.0f);

    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

TEST (Shell, BusLayouts)
{
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Equal input and output sets are not enough: 5.1 to 5.1 and disabled to disabled match and
    // are still refused. Only mono to mono and stereo to stereo pass.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },      { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },       { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },   { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    EchoProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Shell, PrepareSizesAcrossSampleRates)
{
    struct Case
    {
        double rate;
        int lineSize;
        int allpass[8];
        int window;
    };
    // Line sizes are powers of two, so size - 1 works as a wrap mask. Allpass lengths match the
    // 44100 row scaled by rate and truncated, with a minimum of 8: 142 * 48000 / 44100 = 154.6
    // gives 154, while at 1000 Hz it would be 3 and becomes 8. The window is 5 ms, truncated:
    // 220.5 gives 220.
    const Case cases[] = {
        { 1000, 8192, { 8, 8, 8, 8, 8, 8, 8, 8 }, 5 },
        { 8000, 65536, { 25, 68, 19, 50, 27, 64, 20, 53 }, 40 },
        { 44100, 524288, { 142, 379, 107, 277, 151, 353, 113, 293 }, 220 },
        { 48000, 524288, { 154, 412, 116, 301, 164, 384, 122, 318 }, 240 },
        { 88200, 1048576, { 284, 758, 214, 554, 302, 706, 226, 586 }, 441 },
        { 96000, 1048576, { 309, 825, 232, 602, 328, 768, 245, 637 }, 480 },
        { 192000, 2097152, { 618, 1650, 465, 1205, 657, 1536, 491, 1275 }, 960 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EchoProcessor p;
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.sampleRate, c.rate);
        for (const auto& line : p.lines)
        {
            EXPECT_EQ ((int) line.buffer.size(), c.lineSize);
            EXPECT_EQ (line.mask, c.lineSize - 1);
            EXPECT_EQ (line.writePos, 0);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ ((int) p.tones[ch].allpass[k].size(), c.allpass[ch * 4 + k]) << ch << "/" << k;
        EXPECT_EQ (p.windowLength, c.window);
    }
}

TEST (Shell, PrepareAgainClearsAndRestartsSmoothers)
{
    EchoProcessor p;
    p.prepareToPlay (48000, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Fills the delay lines with signal first; on untouched buffers the zero count below would
    // prove nothing.
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.5f * std::sin ((float) i));
        p.processBlock (buffer, midi);
    }
    p.apvts.getParameter ("mix")->setValueNotifyingHost (0.8f);

    p.prepareToPlay (48000, 256);
    for (const auto& line : p.lines)
    {
        EXPECT_EQ ((int) line.buffer.size(), 524288);
        EXPECT_EQ (std::count (line.buffer.begin(), line.buffer.end(), 0.0f), 524288);
    }
    EXPECT_DOUBLE_EQ (p.reversePhase[0], 0.0);
    EXPECT_DOUBLE_EQ (p.reversePhase[1], 0.37);
    EXPECT_DOUBLE_EQ (p.currentDelay[0], 0.0);
    // The smoother starts at the mix set just before the second prepareToPlay instead of gliding
    // there from its old value.
    EXPECT_FLOAT_EQ (p.mixSmoothed, 0.8f);
    EXPECT_FLOAT_EQ (p.feedbackSmoothed, 0.4f);
    EXPECT_EQ (p.windowCount, 0);
    EXPECT_EQ (p.lastRoute, 2); // a route seen before preparation is still known
}

// The Standalone app started where no display can be opened: one line that says so, and status 1.
TEST (Standalone, WithoutADisplaySaysSoAndExitsWithOne)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "the display check is the Linux Standalone's own entry point; Windows starts from JUCE's WinMain";
#else
    const struct
    {
        const char* display;
        const char* shown;
    } cases[] = { { nullptr, "DISPLAY is not set" }, { ":97", "DISPLAY is :97" } };

    for (const auto& c : cases)
    {
        // env first removes any inherited DISPLAY, then applies the optional assignment, then runs
        // the program, so the arguments must stay in this order. The second case needs :97 to have
        // no display server.
        juce::StringArray command { "env", "-u", "DISPLAY" };
        if (c.display != nullptr)
            command.add (juce::String ("DISPLAY=") + c.display);
        command.add (DEDE_STANDALONE);

        juce::ChildProcess app;
        ASSERT_TRUE (app.start (command));
        // Reads until the child closes its output, so the wait afterwards only has to collect the
        // exit code.
        const auto output = app.readAllProcessOutput();
        ASSERT_TRUE (app.waitForProcessToFinish (10000));
        EXPECT_EQ (app.getExitCode(), 1u);
        EXPECT_EQ (output,
                   juce::String ("ox-dede: needs a graphical display and could not open one (") + c.shown + ")\n");
    }
#endif
}
