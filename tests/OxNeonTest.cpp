/*
 * Exercises the backdrop function that setNeonBackdrop installs in the editor, both through
 * snapshots of the whole editor and by calling it directly on a test image. The function keeps its
 * rendered picture in the editor's backdropImage, so the tests read that member to see when
 * rendering took place, and the painted result to judge the colours. Installing the backdrop comes
 * first, since the editor starts with an empty one. The last test does not judge the picture; it
 * writes a snapshot to disk on request.
 */
#include "TestSupport.h"
#include "ox/Editor.h"
#include "ox/Palette.h"
#include "source/plugin/Processor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct TinyProcessor : BareProcessor
{
    TinyProcessor()
        : state (
            *this, nullptr, "Tiny",
            { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f),
              std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                            juce::StringArray { "A", "B" }, 0) })
    {
    }

    juce::AudioProcessorValueTreeState state;
};

// The largest difference in any one channel, with alpha ignored: channels off by 3, 1 and 0 give
// 3, where a sum would give 4.
int distanceFromBg (juce::Colour c)
{
    return std::max ({ std::abs (c.getRed() - ox::kBg.getRed()), std::abs (c.getGreen() - ox::kBg.getGreen()),
                       std::abs (c.getBlue() - ox::kBg.getBlue()) });
}

// A two-column editor, 468 x 220, with nothing installed in `backdrop` until a test does it.
class NeonTest : public ::testing::Test
{
protected:
    NeonTest()
    {
        // Comes before the editor is built, so a value set in the shell that runs the tests is
        // gone by then.
        unsetEnvironment ("OX_NEON");
        editor = std::make_unique<ox::Editor> (
            processor, processor.state, juce::StringArray { "gain", "mode" }, "Neon", "Test", [] { return 0.0f; },
            60.0f, [] { return juce::String ("1 ms"); });
    }

    void paintEditor() { editor->createComponentSnapshot (editor->getLocalBounds()); }

    // The backdrop as the editor's paint lays it down: over a kBg fill, without controls or logo in front.
    juce::Image paintBackdrop()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (ox::kBg);
        editor->backdrop (g, editor->getLocalBounds());
        return image;
    }

    // Declared before the editor, which is built on it and its state, so that the editor is
    // destroyed first.
    TinyProcessor processor;
    std::unique_ptr<ox::Editor> editor;
};

TEST_F (NeonTest, RendersOncePerSizeAndAfreshWhenReinstalled)
{
    ASSERT_FALSE (editor->backdrop);
    editor->setNeonBackdrop (false);
    ASSERT_TRUE (editor->backdrop);

    juce::Image scratch (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (scratch);
    editor->backdrop (g, {});
    EXPECT_FALSE (editor->backdropImage.isValid()) << "an empty area renders nothing";

    paintEditor();
    ASSERT_TRUE (editor->backdropImage.isValid());
    EXPECT_EQ (editor->backdropImage.getBounds(), juce::Rectangle<int> (0, 0, 2 * 468, 2 * 220));
    // The counted pointer keeps the old pixels alive. Without it a new picture could land at the
    // freed address and compare as equal.
    const juce::ImagePixelData::Ptr first = editor->backdropImage.getPixelData();

    paintEditor();
    EXPECT_EQ (editor->backdropImage.getPixelData(), first) << "same size: the cached picture is reused";

    // Only the width changes, so one differing dimension must be enough to render again.
    editor->setSize (572, 220);
    paintEditor();
    EXPECT_NE (editor->backdropImage.getPixelData(), first);
    EXPECT_EQ (editor->backdropImage.getBounds(), juce::Rectangle<int> (0, 0, 2 * 572, 2 * 220));
    const juce::ImagePixelData::Ptr second = editor->backdropImage.getPixelData();

    editor->setNeonBackdrop (false);
    EXPECT_FALSE (editor->backdropImage.isValid());
    paintEditor();
    ASSERT_TRUE (editor->backdropImage.isValid());
    EXPECT_NE (editor->backdropImage.getPixelData(), second) << "reinstalling renders again at the same size";
}

TEST_F (NeonTest, OverlayFadesIntoTheBackgroundAtTheBottomAndKeepsTheLeftPanelDark)
{
    editor->setNeonBackdrop (false);
    const auto image = paintBackdrop();
    const int w = image.getWidth(), h = image.getHeight();

    // At the left edge the two lower glows light the whole bottom band evenly; the fade dims them to nothing.
    const int top = distanceFromBg (image.getPixelAt (10, h - 45));
    // 22 rows below the first sample the glow must be weaker but still above a rounding error of
    // 1, which tells a gradual fade from a hard cut.
    const int middle = distanceFromBg (image.getPixelAt (10, h - 23));
    EXPECT_GT (top, 15);
    EXPECT_LT (middle, top);
    EXPECT_GT (middle, 1);

    for (int x = 0; x < w; ++x)
        ASSERT_LE (distanceFromBg (image.getPixelAt (x, h - 1)), 1) << "bottom row at x " << x;

    // Unshaded, the lower glows would show here at a distance of about 17.
    EXPECT_LE (distanceFromBg (image.getPixelAt (95, h / 2)), 3) << "middle of the left panel";
}

TEST_F (NeonTest, OpaqueVariantBringsItsOwnBackgroundAndNoFade)
{
    struct Case
    {
        bool opaque;
        bool imageOpaque;
        bool bottomIsBg;
    };
    for (const auto c : { Case { true, true, false }, Case { false, false, true } })
    {
        SCOPED_TRACE (c.opaque ? "opaque" : "overlay");
        editor->setNeonBackdrop (c.opaque);
        const auto image = paintBackdrop();
        // paintBackdrop has just filled this picture; setNeonBackdrop alone leaves it invalid.
        const auto& cached = editor->backdropImage;

        bool everyPixelOpaque = true;
        // Sampling each seventh pixel keeps this quick: 936 x 440 needs 134 x 63 reads.
        for (int y = 0; y < cached.getHeight(); y += 7)
            for (int x = 0; x < cached.getWidth(); x += 7)
                everyPixelOpaque = everyPixelOpaque && cached.getPixelAt (x, y).getAlpha() == 0xFF;
        EXPECT_EQ (everyPixelOpaque, c.imageOpaque);
        // Comparing the outcome with the table makes the opaque case demand a visible difference
        // from kBg, not merely permit one.
        EXPECT_EQ (distanceFromBg (image.getPixelAt (image.getWidth() / 2, image.getHeight() - 1)) <= 1, c.bottomIsBg);
    }
}

// Writes the plug-in's editor with the overlay backdrop to the PNG named by OX_NEON_SAMPLE, for looking at.
TEST (NeonSample, WritesThePluginEditorWhenAsked)
{
    const auto* path = std::getenv ("OX_NEON_SAMPLE");
    if (path == nullptr)
        GTEST_SKIP() << "set OX_NEON_SAMPLE to a PNG path";

    EchoProcessor processor;
    ox::Editor editor (
        processor, processor.apvts,
        { "!bypass", "=style", "=route", "sync", "time", "=note", "feedback", "mix", "freeze", "lowcut", "highcut",
          "drive", "mod", "spread", "duck" },
        "Dede", "Dede", [] { return 24.0f; }, 60.0f, [] { return juce::String ("350 ms"); });
    editor.levelVertical = true;
    editor.setNeonBackdrop (false);
    editor.timerCallback();

    juce::File file (path);
    // FileOutputStream appends to an existing file, so an older picture would otherwise stay at
    // the front.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (
        juce::PNGImageFormat().writeImageToStream (editor.createComponentSnapshot (editor.getLocalBounds()), out));
}
} // namespace
