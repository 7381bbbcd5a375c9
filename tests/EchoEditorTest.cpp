/*
 * Opens the real plug-in editor on a processor and checks its layout, its readouts and the pixels
 * it paints. The tests run no audio: they set parameters through the engine and write the tempo,
 * echo level, duck gain and input history straight into the processor's public fields. They then
 * call the editor's sources or its timer callback by hand, or paint a snapshot and probe single
 * pixels. Each test must call open() before it uses an accessor, because the editor does not exist
 * until then.
 */
#include "EngineFixture.h"
#include "TestSupport.h"
#include "ox/Editor.h"
#include "ox/Palette.h"
#include "ox/ScaledEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Members are destroyed in reverse order, so the editor goes before the processor it refers to,
// and the temporary home outlives both.
struct EchoEditorFixture : ::testing::Test
{
    TemporaryHome home;
    Engine engine;
    std::unique_ptr<juce::AudioProcessorEditor> scaled;

    ox::ScaledEditor& wrapper() { return dynamic_cast<ox::ScaledEditor&> (*scaled); }
    juce::AudioProcessorEditor& echoEditor() { return *wrapper().inner; }
    juce::Component& display() { return *echoEditor().getChildComponent (1); }
    // The framework is child 0 and the display child 1; a change in the order in which the echo
    // editor adds its children breaks both accessors. The reference cast throws if child 0 is of
    // another type.
    ox::Editor& framework() { return dynamic_cast<ox::Editor&> (*echoEditor().getChildComponent (0)); }

    void open() { scaled.reset (engine.p.createEditor()); }

    ox::Editor::Control& control (const juce::String& id)
    {
        for (auto* c : framework().controls)
            if (c->id == id)
                return *c;
        throw std::runtime_error ("no control " + id.toStdString());
    }

    // The display sits at 0, 0 and the scale is 1, so image pixels match display coordinates. Each
    // call is one full paint, which matters to tests of state that advances per paint.
    juce::Image paintDisplay()
    {
        // Through the echo editor, which lays the background under the display.
        return echoEditor().createComponentSnapshot (display().getBounds(), true, 1.0f);
    }

    static void saveIfAsked (const juce::Image& image, const juce::String& name)
    {
        const auto dir = juce::SystemStats::getEnvironmentVariable ("DEDE_SNAPSHOT_DIR", {});
        if (dir.isEmpty())
            return;
        juce::File file (juce::File (dir).getChildFile (name));
        // A JUCE file stream opens an existing file at its end, so without the delete a second run
        // would append to the old image.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
};

// Display geometry at its natural 988 x 210: panel 968 x 198, centre 494, axis at 113.
constexpr int centreX = 494;
constexpr int axisY = 113;

// True as soon as one channel is more than the threshold apart; alpha is ignored.
bool differs (juce::Colour a, juce::Colour b, int threshold = 24)
{
    return std::abs (a.getRed() - b.getRed()) > threshold || std::abs (a.getGreen() - b.getGreen()) > threshold
        || std::abs (a.getBlue() - b.getBlue()) > threshold;
}

// Counts the bars on one side of the centre from their outlines, along a row just above the axis.
int countBars (const juce::Image& image, bool rightSide)
{
    const auto panel = image.getPixelAt (15, axisY - 3);
    int runs = 0;
    bool inRun = false;
    // The 20 px left out on each side of the centre skip whatever is drawn there. A bar 26 px wide
    // centred 34 px out begins 21 px from the centre, so the innermost one is still counted whole.
    const int from = rightSide ? centreX + 20 : 24, to = rightSide ? 970 : centreX - 20;
    for (int x = from; x < to; ++x)
    {
        const bool marked = differs (image.getPixelAt (x, axisY - 3), panel);
        if (marked && ! inRun)
            ++runs;
        inRun = marked;
    }
    return runs / 2; // an unlit bar shows its left and right outline
}
} // namespace

// The heights add up: 210 for the display and 308 for the framework make the inner 518, and the
// wrapper adds 26 to reach 544.
TEST_F (EchoEditorFixture, SizesOfTheEditorLayers)
{
    open();
    EXPECT_EQ (scaled->getWidth(), 988);
    EXPECT_EQ (scaled->getHeight(), 544);
    EXPECT_EQ (echoEditor().getWidth(), 988);
    EXPECT_EQ (echoEditor().getHeight(), 518);
    EXPECT_EQ (display().getBounds(), juce::Rectangle<int> (0, 0, 988, 210));
    EXPECT_EQ (framework().getBounds(), juce::Rectangle<int> (0, 210, 988, 308));
    EXPECT_EQ (framework().columns, 7);
    EXPECT_EQ (framework().controls.size(), 14);
    EXPECT_TRUE (framework().levelVertical);
    EXPECT_EQ (framework().title, "Dede");
    EXPECT_EQ (framework().subtitle, "Dede");
    EXPECT_FLOAT_EQ (framework().levelRange, 60.0f);
    ASSERT_NE (framework().powerButton, nullptr);

    // Resizing keeps the display on top, 210 px high.
    echoEditor().setSize (988, 600);
    EXPECT_EQ (display().getBounds(), juce::Rectangle<int> (0, 0, 988, 210));
}

TEST_F (EchoEditorFixture, ReadoutFollowsTheTempoRule)
{
    struct Case
    {
        float sync, note, time;
        double bpm;
        const char* text;
    };
    // At 120 bpm a beat lasts 500 ms, so the 375 ms of note 7 is three quarters of a beat. With
    // sync at 0 the same note and tempo leave the 350 ms setting as it is.
    const Case cases[] = {
        { 0, 7, 350, 120, "350 ms" }, { 1, 7, 350, 120, "375 ms" }, { 1, 5, 350, 10, "3000 ms" },
        { 1, 0, 350, 10, "4000 ms" }, { 1, 13, 350, 500, "19 ms" }, { 0, 7, 2000, 120, "2000 ms" },
    };
    open();
    for (const auto& c : cases)
    {
        engine.set ({ { "sync", c.sync }, { "note", c.note }, { "time", c.time } });
        engine.p.hostBpm = c.bpm;
        EXPECT_EQ (framework().readoutSource(), c.text);
    }
}

TEST_F (EchoEditorFixture, LevelSourceShowsSixtyDecibels)
{
    open();
    // The shown value is the level plus 60, held at 0 from below: -6 dB gives 54. It is not held
    // at the top, so 3 dB gives 63, beyond the meter's range of 60.
    for (auto [db, shown] : { std::pair { -100.0f, 0.0f }, { -60.0f, 0.0f }, { -6.0f, 54.0f }, { 3.0f, 63.0f } })
    {
        engine.p.echoLevelDb = db;
        EXPECT_FLOAT_EQ (framework().levelSource(), shown) << db;
    }
}

TEST_F (EchoEditorFixture, EnableRulesForTimeNoteAndSpread)
{
    struct Case
    {
        float sync, route;
        bool time, note, spread;
    };
    // Sync swaps time for note, and spread is enabled only with route 0, whatever sync says.
    const Case cases[] = {
        { 0, 0, true, false, true },
        { 1, 0, false, true, true },
        { 1, 1, false, true, false },
        { 0, 2, true, false, false },
    };
    open();
    for (const auto& c : cases)
    {
        engine.set ({ { "sync", c.sync }, { "route", c.route } });
        // Called by hand, so the rules are applied at once without running a message loop.
        framework().timerCallback();
        EXPECT_EQ (control ("time").slider->isEnabled(), c.time);
        EXPECT_EQ (control ("note").combo->isEnabled(), c.note);
        EXPECT_EQ (control ("spread").slider->isEnabled(), c.spread);
        EXPECT_NEAR (control ("time").label.getAlpha(), c.time ? 1.0f : 0.45f, 0.01f);
    }
}

TEST_F (EchoEditorFixture, BarCountsFollowTheFeedback)
{
    struct Case
    {
        float feedback, route;
        int left, right;
    };
    // Route 2 deals one row of repeats out to the two sides, starting on the left: feedback 40
    // gives 7 bars, 4 left and 3 right, where route 1 shows 7 on each side.
    const Case cases[] = {
        { 0, 1, 1, 1 }, { 40, 1, 7, 7 }, { 100, 1, 14, 14 }, { 0, 2, 1, 0 }, { 40, 2, 4, 3 }, { 100, 2, 7, 7 },
    };
    open();
    for (const auto& c : cases)
    {
        engine.set ({ { "feedback", c.feedback }, { "route", c.route } });
        const auto image = paintDisplay();
        EXPECT_EQ (countBars (image, false), c.left) << c.feedback << " route " << c.route;
        EXPECT_EQ (countBars (image, true), c.right) << c.feedback << " route " << c.route;
    }
}

TEST_F (EchoEditorFixture, StereoSpreadMovesTheRightBarsOut)
{
    open();
    engine.set ({ { "feedback", 0 }, { "route", 0 }, { "spread", 100 } });
    const auto image = paintDisplay();
    // One bar per side; spacing (968/2 - 46) / 4 = 109.5, bar width 26. Left bar centred 34 px left of
    // the centre; the right one half a column further out.
    const auto panel = image.getPixelAt (15, axisY - 3);
    // Half a bar is 13 px, so a window of 15 px either way takes in both outlines with 2 px to
    // spare. The unshifted right position is scanned up to x 543, well short of the moved bar's
    // left edge near 570.
    auto outlineNear = [&] (float centre)
    {
        for (int x = (int) centre - 15; x <= (int) centre + 15; ++x)
            if (differs (image.getPixelAt (x, axisY - 3), panel))
                return true;
        return false;
    };
    EXPECT_TRUE (outlineNear (centreX - 34.0f));
    EXPECT_FALSE (outlineNear (centreX + 34.0f));
    EXPECT_TRUE (outlineNear (centreX + 34.0f + 109.5f * 0.5f));
}

TEST_F (EchoEditorFixture, PanelGlowAndBypass)
{
    open();
    engine.set ({ { "feedback", 0 }, { "route", 1 }, { "sync", 0 }, { "time", 100 } });

    // The input was loud 100 ms ago: the first repeat glows.
    for (int k = 0; k < EchoProcessor::historySize; ++k)
        engine.p.inputHistory[(size_t) k] = 0.0f;
    // The newest window is the one before the write position, index 99, so age 20 is 100 - 1 - 20
    // = 79.
    engine.p.historyWrite = 100;
    engine.p.inputHistory[79] = 0.9f; // age 20 windows = 100 ms

    const auto lit = paintDisplay();
    saveIfAsked (lit, "display-lit.png");
    const auto panel = ox::kBg.overlaidWith (ox::kPanel.withAlpha ((juce::uint8) 0xBF));
    EXPECT_FALSE (differs (lit.getPixelAt (60, 150), panel, 2));
    EXPECT_EQ (lit.getPixelAt (2, 100), ox::kBg); // outside the panel
    const auto barCentre = lit.getPixelAt (centreX - 34, axisY - 20);
    EXPECT_GT (barCentre.getGreen(), 150) << barCentre.toString();
    // The bar's left edge is 13 px from its centre, so a point 20 px away lies 7 px outside it and
    // shows the glow alone.
    const auto glow = lit.getPixelAt (centreX - 34 - 20, axisY - 20);
    EXPECT_TRUE (differs (glow, panel, 4)) << glow.toString();

    // The loud input stays in the history, so the darkening comes from the bypass and not from
    // missing signal.
    engine.set ("bypass", 1);
    const auto dark = paintDisplay();
    EXPECT_FALSE (differs (dark.getPixelAt (centreX - 34 - 20, axisY - 20), panel, 2));
    EXPECT_LT (dark.getPixelAt (centreX - 34, axisY - 20).getGreen(), 60);
    // The footer still shows: cream text pixels in the bottom band of the panel.
    int textPixels = 0;
    for (int x = 400; x < 590; ++x)
        for (int y = 186; y < 200; ++y)
            textPixels += dark.getPixelAt (x, y).getRed() > 120 ? 1 : 0;
    EXPECT_GT (textPixels, 20);
}

TEST_F (EchoEditorFixture, DuckMeterSmoothsItsRecovery)
{
    open();
    engine.set ("duck", 50);
    // Track from y 50, 120 px tall: -12.34 dB fills about half of it at once.
    auto filledRows = [] (const juce::Image& image)
    {
        int rows = 0;
        for (int y = 50; y < 170; ++y)
            rows += image.getPixelAt (29, y).getRed() > 200 && image.getPixelAt (29, y).getBlue() < 120 ? 1 : 0;
        return rows;
    };

    // The track spans 24 dB, so 12.34 dB fills 120 * 12.34 / 24 = 61.7 rows.
    engine.p.duckGainDb = -12.34f;
    EXPECT_NEAR (filledRows (paintDisplay()), 120.0 * 12.34 / 24.0, 2.0);

    engine.p.duckGainDb = 0.0f;
    // Each paint keeps 0.7 of the shown value on the way back to 0 dB: 61.7 rows become 43.2. An
    // extra paint between these checks would therefore shift the expected numbers.
    EXPECT_NEAR (filledRows (paintDisplay()), 120.0 * 12.34 * 0.7 / 24.0, 2.0);

    engine.set ("duck", 0); // not drawn, and the shown value waits
    EXPECT_EQ (filledRows (paintDisplay()), 0);
    engine.set ("duck", 50);
    // The factor is 0.7 squared, about 30.2 rows: the paint with duck at 0 took no step, or the
    // factor would be 0.343.
    EXPECT_NEAR (filledRows (paintDisplay()), 120.0 * 12.34 * 0.49 / 24.0, 2.0);
}

TEST_F (EchoEditorFixture, WholeEditorRendersAsTheHostReceivesIt)
{
    open();
    // Brings the controls' enabled state up to date before the picture is taken.
    framework().timerCallback();
    const auto image = scaled->createComponentSnapshot (scaled->getLocalBounds(), true, 1.0f);
    saveIfAsked (image, "echo-editor.png");
    EXPECT_EQ (image.getWidth(), 988);
    EXPECT_EQ (image.getHeight(), 544);
    EXPECT_EQ (image.getPixelAt (500, 10), ox::kBg); // the top bar
}
