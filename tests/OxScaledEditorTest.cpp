/*
 * Checks the wrapper that shows an editor at 100, 85 or 75 percent below a 26-pixel top bar. The
 * scale is read from a small text file when a window opens; a click on the size button moves to
 * the next scale, saves it there and resizes the window. The tests therefore plant or inspect that
 * file around open() and click(). Expected sizes are the inner size times the scale, rounded, plus
 * the unscaled bar: 988 x 518 at 0.85 gives 840 x (440 + 26).
 */
#include "TestSupport.h"
#include "ox/Palette.h"
#include "ox/ScaledEditor.h"

#include <gtest/gtest.h>

namespace
{
struct FixedEditor : juce::AudioProcessorEditor
{
    explicit FixedEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (988, 518); }
};

// Counts size changes and leaves out pure moves.
struct ResizeCounter : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { resizes += wasResized ? 1 : 0; }
    int resizes = 0;
};

// Every test gets its own empty home folder, so the window-size file starts out missing.
class ScaledEditorTest : public ::testing::Test
{
protected:
    std::unique_ptr<ox::ScaledEditor> open()
    {
        return std::make_unique<ox::ScaledEditor> (processor, new FixedEditor (processor));
    }

    // triggerClick posts a message instead of calling the handler, so the loop has to run briefly
    // before the click has any effect.
    static void click (ox::ScaledEditor& editor)
    {
        editor.sizeButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    TemporaryHome temporaryHome;
    BareProcessor processor;
};

TEST_F (ScaledEditorTest, FileLivesInTheUsersApplicationSupportFolder)
{
    EXPECT_EQ (ox::uiScaleFile().getFullPathName(),
               temporaryHome.applicationData()
                   .getChildFile ("Application Support/Pellwick Audio/window-size.txt")
                   .getFullPathName());
    // Asking for the path must not create the folder.
    EXPECT_FALSE (ox::uiScaleFile().getParentDirectory().exists());
}

TEST_F (ScaledEditorTest, OpensAtTheSizeTheFileHolds)
{
    struct Case
    {
        const char* content; // nullptr: no file
        float scale;
        const char* text;
        int width, height;
    };
    // Surrounding blanks and a percent sign are accepted, while 90 is a number but not an offered
    // size and falls back to 100% as plain text does.
    const Case cases[] = {
        { nullptr, 1.0f, "100%", 988, 544 },  { "", 1.0f, "100%", 988, 544 },    { "85\n", 0.85f, "85%", 840, 466 },
        { "  85  ", 0.85f, "85%", 840, 466 }, { "85%", 0.85f, "85%", 840, 466 }, { "90", 1.0f, "100%", 988, 544 },
        { "abc", 1.0f, "100%", 988, 544 },    { "75", 0.75f, "75%", 741, 414 }, // 388.5 rounds to the even 388
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content == nullptr ? "missing" : c.content);
        auto file = ox::uiScaleFile();
        file.deleteFile();
        if (c.content != nullptr)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (c.content));
        }

        auto editor = open();
        EXPECT_FLOAT_EQ (editor->scale, c.scale);
        EXPECT_EQ (editor->sizeButton.getButtonText(), juce::String (c.text));
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (editor->sizeButton.getBounds(), juce::Rectangle<int> (c.width - 50, 4, 44, 18));
        EXPECT_EQ (editor->inner->getBounds(), juce::Rectangle<int> (0, 0, 988, 518))
            << "the inner editor keeps its size";
        // Scaling comes before the shift, so the bar keeps its 26 pixels; the other way round, 85%
        // would put the inner editor at 22.1.
        EXPECT_EQ (editor->inner->getTransform(), juce::AffineTransform::scale (c.scale).translated (0.0f, 26.0f));
        EXPECT_FALSE (editor->applying);
    }
}

TEST_F (ScaledEditorTest, ClicksCycleTheSizesAndTheNextWindowOpensAtTheLastChoice)
{
    struct Step
    {
        const char* saved;
        int width, height;
    };
    const Step steps[] = { { "85", 840, 466 }, { "75", 741, 414 }, { "100", 988, 544 } };

    auto editor = open();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.saved);
        click (*editor);
        EXPECT_EQ (ox::uiScaleFile().loadFileAsString(), juce::String (step.saved));
        EXPECT_EQ (editor->sizeButton.getButtonText(), juce::String (step.saved) + "%");
        EXPECT_EQ (editor->getWidth(), step.width);
        EXPECT_EQ (editor->getHeight(), step.height);
        EXPECT_EQ (editor->sizeButton.getX(), step.width - 50);

        // Opened while the first window is still up, which shows that the click itself saves the
        // choice, not the closing of the window.
        auto next = open();
        EXPECT_EQ (next->getWidth(), step.width);
        EXPECT_EQ (next->getHeight(), step.height);
    }
}

TEST_F (ScaledEditorTest, AFileThatCannotBeWrittenStillResizesTheOpenWindow)
{
    // A plain file where the folder should be makes both the folder and the file impossible to create.
    auto folder = ox::uiScaleFile().getParentDirectory();
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    auto editor = open();
    click (*editor);
    EXPECT_FLOAT_EQ (editor->scale, 0.85f);
    EXPECT_EQ (editor->getWidth(), 840);
    EXPECT_EQ (editor->getHeight(), 466);
    EXPECT_FALSE (ox::uiScaleFile().exists());
    // Nothing was saved, so the next window starts at 100% again.
    EXPECT_EQ (open()->getWidth(), 988);
}

TEST_F (ScaledEditorTest, InnerEditorIsDrawnScaledBelowTheTopBar)
{
    ASSERT_TRUE (ox::uiScaleFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (ox::uiScaleFile().replaceWithText ("85"));
    auto editor = open();

    const auto corner = editor->getLocalPoint (editor->inner.get(), juce::Point<float> (0.0f, 0.0f));
    // 100 x 0.85 = 85 across, and 200 x 0.85 + 26 = 196 down.
    const auto inside = editor->getLocalPoint (editor->inner.get(), juce::Point<float> (100.0f, 200.0f));
    EXPECT_FLOAT_EQ (corner.x, 0.0f);
    EXPECT_FLOAT_EQ (corner.y, 26.0f);
    EXPECT_FLOAT_EQ (inside.x, 85.0f);
    EXPECT_FLOAT_EQ (inside.y, 196.0f);

    // The button sits in front of the inner editor, which is a child too.
    EXPECT_EQ (editor->getIndexOfChildComponent (&editor->sizeButton), editor->getNumChildComponents() - 1);
    EXPECT_EQ (editor->getIndexOfChildComponent (editor->inner.get()), 0);
}

TEST_F (ScaledEditorTest, TopBarEndsInAFaintLine)
{
    auto editor = open();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto line = ox::kBg.overlaidWith (ox::kCream.withAlpha ((juce::uint8) 0x0F));

    for (int x : { 0, 400, editor->getWidth() - 1 })
    {
        // Row 25 is the last of the bar and carries the line. Row 26 already belongs to the inner
        // editor, which paints nothing here, so the background shows through.
        EXPECT_EQ (image.getPixelAt (x, 24).getARGB(), ox::kBg.getARGB()) << x;
        EXPECT_NEAR (image.getPixelAt (x, 25).getRed(), line.getRed(), 1) << x;
        EXPECT_EQ (image.getPixelAt (x, 26).getARGB(), ox::kBg.getARGB()) << x;
    }
}

TEST_F (ScaledEditorTest, InnerEditorResizingItselfRescalesTheWrapperOnce)
{
    ASSERT_TRUE (ox::uiScaleFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (ox::uiScaleFile().replaceWithText ("85"));
    auto editor = open();
    ResizeCounter counter;
    editor->addComponentListener (&counter);

    // Both position and height change: the wrapper has to undo the first and follow the second,
    // 600 x 0.85 = 510 plus the bar, without answering its own corrections with a second resize.
    editor->inner->setBounds (7, 9, 988, 600);

    EXPECT_EQ (counter.resizes, 1);
    EXPECT_EQ (editor->getWidth(), 840);
    EXPECT_EQ (editor->getHeight(), 510 + 26);
    EXPECT_EQ (editor->inner->getBounds(), juce::Rectangle<int> (0, 0, 988, 600));
    EXPECT_EQ (editor->inner->getTransform(), juce::AffineTransform::scale (0.85f).translated (0.0f, 26.0f));
    EXPECT_EQ (editor->sizeButton.getX(), 840 - 50);
    // The counter is destroyed before the editor, which would be left with a dangling listener.
    editor->removeComponentListener (&counter);
}
} // namespace
