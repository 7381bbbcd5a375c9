/*
 * Checks the echo processor from outside, through rendered audio, and from inside, by calling its
 * static helpers and reading its state. Rendering tests build an Engine, change settings, run a
 * signal and compare sample positions, registers or readouts; the pure calculations run on
 * hand-made lines and registers. The order of set-up matters: a delay set before the first block
 * applies at once, while a later change glides. Several tests therefore settle the processor with
 * silence, or prepare it again before measuring. Sample figures assume 48 kHz unless a case gives
 * its own rate.
 */
#include "EngineFixture.h"
#include "source/engine/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>

// A clean single repeat: Digital has no drive and no wow, Mono puts the same echo on both sides.
static std::initializer_list<std::pair<const char*, float>> cleanEcho = {
    { "style", 0 }, { "route", 1 }, { "feedback", 0 }, { "mix", 100 }, { "lowcut", 20 }, { "highcut", 20000 },
};

TEST (TempoRule, DelayMilliseconds)
{
    struct Case
    {
        float sync, note, time;
        double bpm, ms;
    };
    // Tempo is held to 20..400 BPM. Note 13 is an eighth of a beat, so 500 BPM gives 60000 / 400 /
    // 8 = 18.75 ms, and 19.9 gives 60000 / 20 / 8 = 375. Results stop at 4000 ms: four beats at 20
    // BPM would be 12000. Out-of-range notes take the end entries, so 20 acts as 13 and -3 as 0.
    // With sync off the time passes through at any tempo.
    const Case cases[] = {
        { 1, 5, 0, 120, 500 },   { 1, 7, 0, 120, 375 },     { 1, 13, 0, 300, 25 },    { 1, 13, 0, 500, 18.75 },
        { 1, 5, 0, 10, 3000 },   { 1, 0, 0, 10, 4000 },     { 1, 13, 0, 19.9, 375 },  { 1, 0, 0, 20, 4000 },
        { 1, 0, 0, 60, 4000 },   { 1, 13, 0, 1000, 18.75 }, { 0, 5, 420, 120, 420 },  { 0, 5, 2000, 10, 2000 },
        { 1, 20, 0, 120, 62.5 }, { 1, -3, 0, 120, 2000 },   { 1, 8.5f, 0, 120, 250 }, { 1, 9.5f, 0, 120, 187.5 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (EchoProcessor::delayMsFor (c.sync, c.note, c.time, c.bpm), c.ms)
            << "sync " << c.sync << " note " << c.note << " bpm " << c.bpm;
}

TEST (Delay, EchoesLandOnTheExpectedSample)
{
    struct Case
    {
        float sync, note, time;
        int expected;
    };
    // The impulse sits at sample 0, so the index of the loudest output sample is the delay itself:
    // 500 ms * 48 = 24000. Synced rows carry an unrelated time and unsynced rows an unrelated
    // note, so using the wrong one would move the echo.
    const Case cases[] = {
        { 1, 5, 350, 24000 }, // 1/4 at 120 BPM
        { 1, 7, 350, 18000 }, // 1/8. at 120 BPM
        { 0, 7, 100, 4800 },
        { 0, 7, 10, 480 },
    };

    for (const auto& c : cases)
    {
        Engine e (cleanEcho);
        e.set ({ { "sync", c.sync }, { "note", c.note }, { "time", c.time } });
        // The run must outlast the longest expected delay, 24000 samples, or the peak would never
        // appear.
        const auto out = e.run (Engine::impulse (30000));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (Engine::loudestSample (out, ch), c.expected) << "channel " << ch;
    }
}

TEST (Delay, StereoSpreadStretchesTheRightTarget)
{
    Engine stereo ({ { "route", 0 }, { "sync", 0 }, { "time", 2000 }, { "spread", 100 } });
    stereo.run (Engine::silence (64));
    // 2000 ms is 96000 samples, and full spread makes the right side half as long again: 144000.
    // Exact equality after one short block also shows that the first block takes the target
    // without gliding.
    EXPECT_DOUBLE_EQ (stereo.p.currentDelay[0], 96000.0);
    EXPECT_DOUBLE_EQ (stereo.p.currentDelay[1], 144000.0);

    Engine pingPong ({ { "route", 2 }, { "sync", 0 }, { "time", 2000 }, { "spread", 100 } });
    pingPong.run (Engine::silence (64));
    // Ping-pong ignores the spread, so both sides keep the same delay.
    EXPECT_DOUBLE_EQ (pingPong.p.currentDelay[1], pingPong.p.currentDelay[0]);
}

TEST (Delay, GlideCoversSixtyThreePercentIn120Milliseconds)
{
    Engine e ({ { "sync", 0 }, { "time", 100 } });
    // The first block sets the delay straight to 4800 samples, which gives the glide below a known
    // start.
    e.run (Engine::silence (512));
    EXPECT_DOUBLE_EQ (e.p.currentDelay[0], 4800.0);

    e.set ("time", 1000);
    e.run (Engine::silence (5760)); // 120 ms
    // The glide is exponential with a time constant of 120 ms, or 5760 samples. After one constant
    // it has covered 1 - 1/e, about 0.632 of the 43200 samples between the two delays.
    const double covered = (e.p.currentDelay[0] - 4800.0) / (48000.0 - 4800.0);
    EXPECT_NEAR (covered, 1.0 - std::exp (-1.0), 1e-3);
}

TEST (Delay, ShortDelaysAreHeldAtSixteenSamples)
{
    Engine e ({ { "sync", 0 }, { "time", 10 } }, 1000.0); // 10 ms at 1 kHz is 10 samples
    e.run (Engine::silence (8));
    EXPECT_DOUBLE_EQ (e.p.currentDelay[0], 16.0);
}

TEST (ReadHead, HermiteInterpolation)
{
    EchoProcessor::DelayLine line;
    line.buffer.assign (16, 0.0f);
    // The mask is the length minus one and wraps positions with a bitwise AND, so the length must
    // be a power of two.
    line.mask = 15;
    const float points[] = { 0.0f, 0.0f, 1.0f, 1.0f };
    for (int k = 0; k < 4; ++k)
        line.buffer[(size_t) (4 + k)] = points[k]; // ym1 at 4, y0 at 5, y1 at 6, y2 at 7

    // At whole positions the curve passes through the stored samples exactly, hence EXPECT_EQ.
    // Half-way, the formula below gives (9 * (0 + 1) - 0 - 1) / 16 = 0.5.
    EXPECT_EQ (EchoProcessor::readHermite (line, 5.0), 0.0f);
    EXPECT_EQ (EchoProcessor::readHermite (line, 6.0), 1.0f);
    EXPECT_FLOAT_EQ (EchoProcessor::readHermite (line, 5.5), 0.5f);

    // A general half-way read is (9 (y0 + y1) - ym1 - y2) / 16, and positions wrap through the mask.
    const float general[] = { 0.3f, -0.7f, 0.9f, 0.2f };
    // The four points occupy indices 15, 0, 1 and 2, so the read straddles the end of the buffer.
    // Position -15.5 is 0.5 less one full length of 16 and must give the same value, 1.3 / 16 =
    // 0.08125.
    for (int k = 0; k < 4; ++k)
        line.buffer[(size_t) ((15 + k) & 15)] = general[k];
    EXPECT_FLOAT_EQ (EchoProcessor::readHermite (line, 0.5), (9.0f * (-0.7f + 0.9f) - 0.3f - 0.2f) / 16.0f);
    EXPECT_FLOAT_EQ (EchoProcessor::readHermite (line, -15.5), (9.0f * (-0.7f + 0.9f) - 0.3f - 0.2f) / 16.0f);
}

TEST (ReadHead, DelaysAreClampedIntoTheLine)
{
    Engine e;
    auto& line = e.p.lines[0];
    // A sawtooth in steps of 0.001 gives neighbouring samples different values, so a read from the
    // wrong position shows up.
    for (size_t i = 0; i < line.buffer.size(); ++i)
        line.buffer[i] = (float) (i % 1000) / 1000.0f;
    line.writePos = 5000;

    BlockSettings s;
    s.style = 0;
    s.maxDelay = line.mask - 8;
    // Index 4900 is 5000 - 100 and holds 0.9. Requests below 8 samples are read at 8, and those
    // above maxDelay at maxDelay.
    EXPECT_EQ (e.p.readDelay (0, 100.0, s), line.buffer[4900]);
    EXPECT_EQ (e.p.readDelay (0, 3.0, s), e.p.readDelay (0, 8.0, s));
    EXPECT_EQ (e.p.readDelay (0, 1e9, s), e.p.readDelay (0, s.maxDelay, s));

    // Space: taps at d, 2d, 3d; a tap beyond the line is read at the longest delay.
    s.style = 7;
    const double d = 192000.0; // 4000 ms at 48 kHz: the third tap lies beyond the line
    // Each tap is clamped on its own, so the third still sounds, at the longest delay, with its
    // weight of 0.3. The positions here are negative, such as 5000 - 192000, and rely on the mask
    // to wrap.
    const float expected = 0.55f * EchoProcessor::readHermite (line, 5000.0 - d)
        + 0.4f * EchoProcessor::readHermite (line, 5000.0 - std::min (2 * d, s.maxDelay))
        + 0.3f * EchoProcessor::readHermite (line, 5000.0 - s.maxDelay);
    EXPECT_EQ (e.p.readDelay (0, d, s), expected);

    // Reverse at phase 0: head A is silent at offset 32, head B plays at 32 + d at full gain.
    s.style = 6;
    e.p.reversePhase[0] = 0.0;
    EXPECT_FLOAT_EQ (e.p.readDelay (0, 100.0, s), line.buffer[5000 - 132]);
}

TEST (Voicing, CoefficientsPerStyle)
{
    struct Case
    {
        int style;
        float drive, driveAmount, driveGain, echoGain;
        bool driveOn;
    };
    // Drive gain is 1 + 9 * driveAmount. Echo gain is (1 + 1.5 * the style's own drive) * (1 + 1.2
    // * drive / 100), times 1.25 for style 4. Style 4 at drive 100 gives 1.675 * 2.2 * 1.25 =
    // 4.60625, while its drive amount ends at 1. Rows with drive 0 and a nonzero amount show the
    // drive a style brings by itself.
    const Case cases[] = {
        { 0, 0, 0.0f, 1.0f, 1.0f, false },       { 1, 0, 0.22f, 2.98f, 1.33f, true },
        { 2, 0, 0.32f, 3.88f, 1.48f, true },     { 3, 0, 0.10f, 1.9f, 1.15f, true },
        { 4, 0, 0.45f, 5.05f, 2.09375f, true },  { 5, 0, 0.0f, 1.0f, 1.0f, false },
        { 6, 0, 0.0f, 1.0f, 1.0f, false },       { 7, 0, 0.20f, 2.8f, 1.3f, true },
        { 4, 100, 1.0f, 10.0f, 4.60625f, true }, { 0, 50, 0.5f, 5.5f, 1.6f, true },
    };
    for (const auto& c : cases)
    {
        BlockSettings s;
        EchoProcessor::computeVoicing (s, c.style, 120.0f, 20000.0f, c.drive, 48000.0);
        EXPECT_FLOAT_EQ (s.driveAmount, c.driveAmount) << c.style;
        EXPECT_FLOAT_EQ (s.driveGain, c.driveGain) << c.style;
        EXPECT_FLOAT_EQ (s.echoGain, c.echoGain) << c.style;
        EXPECT_EQ (s.driveOn, c.driveOn) << c.style;
        EXPECT_FLOAT_EQ (s.highCutHz, std::min (EchoProcessor::capHz (c.style), 20000.0f)) << c.style;
    }

    BlockSettings s;
    EchoProcessor::computeVoicing (s, 0, 120.0f, 20000.0f, 0.0f, 44100.0);
    // The high cut is held to 0.45 of the sample rate: 0.45 * 44100 = 19845, below the 20000 asked
    // for. At 48 kHz that limit is 21600 and does not bite.
    EXPECT_FLOAT_EQ (s.highCutHz, 19845.0f);
    EXPECT_FLOAT_EQ (s.highCutCoefficient, 1.0f - std::exp (-6.2831855f * 19845.0f / 44100.0f));
    EXPECT_FLOAT_EQ (s.holdIncrement, 9000.0f / 44100.0f);

    EchoProcessor::computeVoicing (s, 4, 120.0f, 8000.0f, 0.0f, 48000.0);
    // The filter frequency is 2600 Hz but at most a fifth of the sample rate: 48000 / 5 = 9600
    // leaves it alone, 8000 / 5 = 1600 lowers it.
    EXPECT_FLOAT_EQ (s.svfFrequency, 2.0f * std::sin (3.1415927f * 2600.0f / 48000.0f));
    EchoProcessor::computeVoicing (s, 4, 120.0f, 8000.0f, 0.0f, 8000.0);
    EXPECT_FLOAT_EQ (s.svfFrequency, 2.0f * std::sin (3.1415927f * 1600.0f / 8000.0f));
}

TEST (Voicing, FreezeClampsAndLeavesStateAlone)
{
    EchoProcessor::Tone t;
    // Each register gets its own nonzero value, so an update and a reset would both show.
    t.lowCutState = 0.1f;
    t.highCut1 = 0.2f;
    t.svfBand = 0.3f;
    t.holdPhase = 0.4f;
    BlockSettings s;
    s.freezeOn = true;
    s.style = 3;

    EXPECT_EQ (EchoProcessor::processTone (t, 0.7f, s), 0.7f);
    EXPECT_EQ (EchoProcessor::processTone (t, 10.0f, s), 4.0f);
    EXPECT_EQ (EchoProcessor::processTone (t, -10.0f, s), -4.0f);
    EXPECT_EQ (t.lowCutState, 0.1f);
    EXPECT_EQ (t.highCut1, 0.2f);
    EXPECT_EQ (t.svfBand, 0.3f);
    EXPECT_EQ (t.holdPhase, 0.4f);
}

TEST (Voicing, WrittenSamplesAreClamped)
{
    BlockSettings s;
    EchoProcessor::computeVoicing (s, 0, 20.0f, 20000.0f, 0.0f, 48000.0);
    EchoProcessor::Tone t;
    float last = 0.0f;
    // Flipping the sign every sample puts the signal at half the sample rate, far above the low
    // cut, and the amplitude of 1000 keeps it well over the limit after filtering. The equality
    // below proves that the limit of 4 is reached, not merely respected.
    for (int i = 0; i < 200; ++i)
        last = EchoProcessor::processTone (t, 1000.0f * (i % 2 == 0 ? 1.0f : -1.0f), s);
    EXPECT_LE (std::abs (last), 4.0f);
    EXPECT_EQ (std::abs (last), 4.0f);
}

TEST (Voicing, LoFiHoldCadence)
{
    struct Case
    {
        double rate;
        int shortest, longest;
    };
    // The hold phase advances by 9000 / rate per sample. At 48 kHz that is 0.1875, a wrap every
    // 5.33 samples, seen as gaps of 5 or 6. At 9000 Hz and below the step is at least 1, so every
    // sample is taken.
    const Case cases[] = { { 48000, 5, 6 }, { 9000, 1, 1 }, { 8000, 1, 1 } };

    for (const auto& c : cases)
    {
        BlockSettings s;
        s.style = 3;
        EchoProcessor::computeVoicing (s, 3, 20.0f, 20000.0f, 0.0f, c.rate);
        EchoProcessor::Tone t;

        int sinceWrap = 0, shortest = 1000, longest = 0, wraps = 0;
        float previousPhase = 0.0f;
        for (int i = 0; i < 2000; ++i)
        {
            EchoProcessor::processTone (t, std::sin ((float) i * 0.01f), s);
            ++sinceWrap;
            // A wrap shows as a phase that did not rise. With a step of 1 or more the phase could
            // rise and still have wrapped, so that case counts every sample.
            if (t.holdPhase <= previousPhase || s.holdIncrement >= 1.0f)
            {
                // The first gap is dropped, because it runs from the start of the loop and not
                // from a previous wrap.
                if (wraps++ > 0)
                {
                    shortest = std::min (shortest, sinceWrap);
                    longest = std::max (longest, sinceWrap);
                }
                sinceWrap = 0;
            }
            previousPhase = t.holdPhase;
            // The held value always sits on a grid of 1/1024.
            EXPECT_EQ (t.heldSample * 1024.0f, std::round (t.heldSample * 1024.0f));
        }
        EXPECT_EQ (shortest, c.shortest) << c.rate;
        EXPECT_EQ (longest, c.longest) << c.rate;
    }
}

TEST (Mix, DryWetLaw)
{
    struct Case
    {
        float mix, dry, wet;
    };
    // Dry stays at 1 up to mix 50 and then falls to 0; wet rises to 1 at mix 50 and stays there.
    // Mix 25 gives wet 2 * 0.25 = 0.5, and mix 75 gives dry 2 * (1 - 0.75) = 0.5.
    const Case cases[] = { { 0, 1, 0 }, { 25, 1, 0.5f }, { 50, 1, 1 }, { 75, 0.5f, 1 }, { 100, 0, 1 } };

    Engine reference (cleanEcho);
    reference.set ({ { "sync", 0 }, { "time", 100 } });
    // Filtering changes the height of the echo, so wet gains are measured against a fully wet
    // render instead of against 1. The assertion keeps the comparison from passing on silence.
    const float fullEcho = reference.run (Engine::impulse (6000)).getSample (0, 4800);
    ASSERT_GT (std::abs (fullEcho), 0.5f);

    for (const auto& c : cases)
    {
        Engine e (cleanEcho);
        e.set ({ { "sync", 0 }, { "time", 100 }, { "mix", c.mix } });
        e.p.prepareToPlay (48000, 512); // start the smoother at this mix
        const auto out = e.run (Engine::impulse (6000));
        // Sample 0 holds only the dry signal, since the echo first arrives at 4800. The right
        // channel can be compared with the left of the reference because Mono puts the same echo
        // on both sides.
        EXPECT_FLOAT_EQ (out.getSample (0, 0), c.dry) << c.mix;
        EXPECT_FLOAT_EQ (out.getSample (1, 4800), c.wet * fullEcho) << c.mix;
    }
}

TEST (Routes, MonoSilencesTheRightLineAndMirrorsTheEcho)
{
    // Every style: the right line shares the left's voicing registers, and must stay silent in each.
    for (int style = 0; style < styleCount; ++style)
    {
        Engine e (cleanEcho);
        e.set ({ { "style", (float) style }, { "sync", 0 }, { "time", 100 }, { "feedback", 50 }, { "drive", 60 } });
        auto input = Engine::impulse (12000);
        // Unequal inputs make sure that matching outputs come from the route and not from matching
        // sources. The inputs differ at sample 0 only, so the comparison starts at 1.
        input.setSample (1, 0, -0.4f);
        const auto out = e.run (input);

        EXPECT_EQ (std::count (e.p.lines[1].buffer.begin(), e.p.lines[1].buffer.end(), 0.0f),
                   (long) e.p.lines[1].buffer.size())
            << style;
        for (int i = 1; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << style << " at " << i;
        EXPECT_GT (out.getMagnitude (0, 4000, 8000), 0.01f) << style; // the echo came
    }
}

TEST (Routes, PingPongAlternatesSides)
{
    Engine e (cleanEcho);
    e.set ({ { "route", 2 }, { "sync", 0 }, { "time", 100 }, { "feedback", 80 } });
    const auto out = e.run (Engine::impulse (15000));

    // The first repeat is heard on the left after 4800 samples and the second on the right after
    // 9600, each with the other side near silence.
    EXPECT_GT (std::abs (out.getSample (0, 4800)), 0.1f);
    EXPECT_LT (std::abs (out.getSample (1, 4800)), 1e-3f);
    EXPECT_GT (std::abs (out.getSample (1, 9600)), 0.05f);
    EXPECT_LT (std::abs (out.getSample (0, 9600)), 1e-3f);
}

TEST (Routes, ChangeWipesTheLinesAndTheVoicing)
{
    Engine e ({ { "route", 2 }, { "feedback", 90 }, { "style", 5 } });
    e.run (Engine::impulse (4096));
    // Without this, the checks for empty lines below could pass on lines that were never filled.
    ASSERT_GT (
        std::count_if (e.p.lines[0].buffer.begin(), e.p.lines[0].buffer.end(), [] (float v) { return v != 0.0f; }), 0);

    // Switching back and forth in two blocks leaves both lines empty.
    e.set ("route", 0);
    // Each run is exactly one block of 64, so each route lasts for a single block and the wipe has
    // to be complete within it.
    e.run (Engine::silence (64), 64);
    e.set ("route", 2);
    const auto out = e.run (Engine::silence (64), 64);

    for (const auto& line : e.p.lines)
        EXPECT_EQ (std::count (line.buffer.begin(), line.buffer.end(), 0.0f), (long) line.buffer.size());
    for (const auto& tone : e.p.tones)
    {
        EXPECT_EQ (tone.lowCutState, 0.0f);
        EXPECT_EQ (std::count (tone.allpass[0].begin(), tone.allpass[0].end(), 0.0f), (long) tone.allpass[0].size());
    }
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
}

TEST (Bypass, PassesAudioUntouchedAndKeepsTheLinesFed)
{
    Engine e ({ { "bypass", 1 }, { "sync", 0 }, { "time", 100 }, { "mix", 50 } });
    juce::AudioBuffer<float> input (2, 2048);
    juce::Random rng (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            input.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);

    const auto out = e.run (input);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i));

    // More than 1000 nonzero samples after a run of 2048 shows that the input is still recorded
    // during bypass, while the readouts rest at -100 dB and 0 dB.
    EXPECT_GT (
        std::count_if (e.p.lines[0].buffer.begin(), e.p.lines[0].buffer.end(), [] (float v) { return v != 0.0f; }),
        1000);
    EXPECT_EQ (e.p.echoLevelDb.load(), -100.0f);
    EXPECT_EQ (e.p.duckGainDb.load(), 0.0f);

    // Released, the echo of the recent input is heard at once.
    e.set ("bypass", 0);
    const auto after = e.run (Engine::silence (4800));
    // The delay is 4800 samples and the bypassed input was 2048 long, so its echo starts 4800 -
    // 2048 = 2752 samples into this run and fills it to the end.
    EXPECT_GT (after.getMagnitude (0, 2752, 2048), 0.01f);
}

TEST (Freeze, RecirculatesWithoutNewInput)
{
    Engine e (cleanEcho);
    e.set ({ { "sync", 0 }, { "time", 10 }, { "feedback", 50 } });
    e.run (Engine::impulse (2048));

    e.set ("freeze", 1);
    e.run (Engine::silence (4096)); // the ramp to a feedback of 1 takes one block
    const auto frozenTone = e.p.tones[0].lowCutState;

    juce::AudioBuffer<float> noise (2, 4096);
    juce::Random rng (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            noise.setSample (ch, i, rng.nextFloat() - 0.5f);
    const auto out = e.run (noise);

    // New input must not move the filter state, because a frozen loop skips the tone stage. Any
    // filtering would wear the loop down on every pass.
    EXPECT_EQ (e.p.tones[0].lowCutState, frozenTone);
    EXPECT_FLOAT_EQ (e.p.feedbackSmoothed, 1.0f);
    // Mix 100 hides the dry noise: what is heard is the frozen loop alone, still sounding.
    EXPECT_GT (out.getMagnitude (0, 3584, 512), 0.0f);
}

TEST (Ducking, FullDuckSilencesTheEcho)
{
    Engine e ({ { "duck", 100 }, { "mix", 100 }, { "sync", 0 }, { "time", 10 }, { "feedback", 0 } });
    juce::AudioBuffer<float> loud (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            loud.setSample (ch, i, i % 2 == 0 ? 0.5f : -0.5f);
    const auto out = e.run (loud);

    // The readout stops at -60 dB even though the echo gain itself reaches zero, as the exact
    // silence on the next line shows.
    EXPECT_EQ (e.p.duckGainDb.load(), -60.0f);
    EXPECT_EQ (out.getMagnitude (0, 4288, 512), 0.0f); // envelope above 0.2: no echo, and mix 100 has no dry

    Engine noDuck ({ { "duck", 0 } });
    noDuck.run (loud);
    EXPECT_EQ (noDuck.p.duckGainDb.load(), 0.0f);
}

TEST (Readouts, EchoLevelFallsToTheFloor)
{
    Engine e (cleanEcho);
    e.set ({ { "mix", 50 }, { "sync", 0 }, { "time", 10 } });
    e.p.prepareToPlay (48000, 512);
    e.run (Engine::impulse (1024));
    const float peak = e.p.echoLevelDb.load();
    EXPECT_GT (peak, -3.0f);

    // With no echo left the held peak decays by 0.9999 per sample: about 41.7 dB a second at 48 kHz.
    e.run (Engine::silence (48000));
    EXPECT_NEAR (e.p.echoLevelDb.load(), peak + 20.0f * std::log10 (std::pow (0.9999f, 48000.0f)), 0.5f);
    // Three seconds of decay come to about 125 dB, which is past the floor, so the readout must
    // stop at exactly -100.
    e.run (Engine::silence (48000 * 2));
    EXPECT_EQ (e.p.echoLevelDb.load(), -100.0f);
}

TEST (Readouts, HistoryWindows)
{
    Engine e ({ { "bypass", 1 } });
    juce::AudioBuffer<float> input (2, 2400);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2400; ++i)
            input.setSample (ch, i, 0.5f);
    // 2400 samples fill 10 windows, so a window is 240 samples. Neither 100 nor 333 divides 240,
    // which makes windows straddle blocks. During bypass the windows still advance but store 0.
    e.run (input, 100);
    EXPECT_EQ (e.p.historyWrite.load(), 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (e.p.inputHistory[(size_t) k].load(), 0.0f);

    e.set ("bypass", 0);
    // 1000 / 240 puts this sample in window 4, and the 10 windows already written make that slot
    // 14. The value is negative and on the right only, so the history must take magnitudes across
    // both channels.
    input.setSample (1, 1000, -0.9f); // the loudest sample of window 4 of this run
    e.run (input, 333);
    EXPECT_EQ (e.p.historyWrite.load(), 20);
    EXPECT_EQ (e.p.inputHistory[14].load(), 0.9f);
    EXPECT_EQ (e.p.inputHistory[15].load(), 0.5f);
}

TEST (Blocks, EmptyBlockChangesNothing)
{
    Engine e;
    // Running audio first moves the history on by 4 windows (1000 / 240), so a reset would show as
    // well as an advance.
    e.run (Engine::impulse (1000));
    const auto level = e.p.echoLevelDb.load();
    const auto write = e.p.lines[0].writePos;
    const auto history = e.p.historyWrite.load();

    juce::AudioBuffer<float> empty (2, 0);
    e.p.processBlock (empty, e.midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    e.p.processBlock (noChannels, e.midi);

    EXPECT_EQ (e.p.echoLevelDb.load(), level);
    EXPECT_EQ (e.p.lines[0].writePos, write);
    EXPECT_EQ (e.p.historyWrite.load(), history);
}

TEST (Blocks, OneChannelRunsMonoAndExtraChannelsAreCleared)
{
    Engine mono (cleanEcho);
    mono.set ({ { "route", 0 }, { "sync", 0 }, { "time", 100 }, { "mix", 50 } });
    mono.p.prepareToPlay (48000, 512);
    const auto out = mono.run (Engine::impulse (6000, 1));
    // Stereo was asked for, but a single channel forces route 1, which is Mono.
    EXPECT_EQ (mono.p.lastRoute, 1);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_GT (std::abs (out.getSample (0, 4800)), 0.5f);

    Engine wide;
    juce::AudioBuffer<float> four (4, 512);
    // Channels 2 and 3 carry signal on the way in, so their silence on the way out shows that they
    // were cleared.
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 512; ++i)
            four.setSample (ch, i, 0.25f);
    const auto wideOut = wide.run (four);
    EXPECT_EQ (wideOut.getMagnitude (2, 0, 512), 0.0f);
    EXPECT_EQ (wideOut.getMagnitude (3, 0, 512), 0.0f);
    EXPECT_GT (wideOut.getMagnitude (0, 0, 512), 0.0f);
}

TEST (Tempo, HostTempoIsReadEveryBlock)
{
    struct FixedTempo : juce::AudioPlayHead
    {
        juce::Optional<double> bpm;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    };

    Engine e (cleanEcho);
    FixedTempo head;
    e.p.setPlayHead (&head);

    head.bpm = 90.0;
    e.run (Engine::silence (64));
    EXPECT_DOUBLE_EQ (e.p.hostBpm.load(), 90.0);

    // A tempo of 1 is ignored and the last accepted one stays. The same holds below, when the host
    // reports no tempo at all.
    head.bpm = 1.0; // not a tempo
    e.run (Engine::silence (64));
    EXPECT_DOUBLE_EQ (e.p.hostBpm.load(), 90.0);

    head.bpm = {};
    e.run (Engine::silence (64));
    EXPECT_DOUBLE_EQ (e.p.hostBpm.load(), 90.0);

    // Synced 1/4 at 90 BPM lands at 32000 samples.
    head.bpm = 90.0;
    e.set ({ { "sync", 1 }, { "note", 5 } });
    // Preparing again lets the delay start at its new target. Otherwise it would glide there from
    // the previous delay and the echo could miss 60000 / 90 * 48 = 32000.
    e.p.prepareToPlay (48000, 512);
    const auto out = e.run (Engine::impulse (33000));
    EXPECT_EQ (Engine::loudestSample (out, 0), 32000);
}

class EveryStyleAndRoute : public ::testing::TestWithParam<std::tuple<int, int>>
{};

TEST_P (EveryStyleAndRoute, EchoesAndRecoversFromNonFiniteInput)
{
    const auto [style, route] = GetParam();
    Engine e ({ { "style", (float) style },
                { "route", (float) route },
                { "feedback", 70 },
                { "mix", 50 },
                { "sync", 0 },
                { "time", 30 },
                { "duck", 30 },
                { "mod", 40 },
                { "drive", 30 } });

    const auto first = e.run (Engine::impulse (4800));
    // The search starts at sample 100 to leave out the dry impulse at sample 0, which mix 50 lets
    // through.
    EXPECT_GT (first.getMagnitude (0, 100, 4700), 1e-4f) << "no echo";

    // 3.0e38 is finite but close to the largest float, so sums and gains can overflow it; 1e-42 is
    // subnormal. The channel offset below gives the two sides different values at the same moment.
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3.0e38f, 1e-42f };
    juce::AudioBuffer<float> bad (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            bad.setSample (ch, i, hostile[(i + ch) % 5]);
    e.run (bad);

    // Once finite input resumes, everything is finite again.
    juce::AudioBuffer<float> tone (2, 9600);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 9600; ++i)
            tone.setSample (ch, i, 0.5f * std::sin ((float) i * 0.05f));
    const auto out = e.run (tone);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << ch << " " << i;
    EXPECT_TRUE (std::isfinite (e.p.echoLevelDb.load()));
    EXPECT_TRUE (std::isfinite (e.p.duckGainDb.load()));
    // The envelope feeds on its own last value, so a single NaN stored there would persist through
    // all later input.
    EXPECT_TRUE (std::isfinite (e.p.duckEnvelope));
    for (const auto& slot : e.p.inputHistory)
        ASSERT_TRUE (std::isfinite (slot.load()));
    // Finite output alone would also be met by silence, so the echo has to be audible again.
    EXPECT_GT (e.p.echoLevelDb.load(), -40.0f) << "the echo did not come back";
}

// Range leaves out its end value, so this covers styles 0 to 7 with routes 0 to 2, 24
// combinations. Unlike the Mono test it does not follow styleCount, so a new style needs the 8
// raised.
INSTANTIATE_TEST_SUITE_P (Engine, EveryStyleAndRoute,
                          ::testing::Combine (::testing::Range (0, 8), ::testing::Range (0, 3)));
