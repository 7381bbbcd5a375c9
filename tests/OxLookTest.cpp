#include "ox/Look.h"

#include <gtest/gtest.h>

namespace
{
struct LookTest : ::testing::Test
{
    ox::Look look;

    // Renders a widget with the look onto a transparent image.
    juce::Image render (juce::Component& c, int w, int h)
    {
        c.setLookAndFeel (&look);
        c.setSize (w, h);
        auto img = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        c.setLookAndFeel (nullptr);
        return img;
    }

    // Draws only the body, as a button paints it; the text is left out.
    juce::Image body (juce::TextButton& b, bool down, int w = 92, int h = 28)
    {
        juce::Image img (juce::Image::ARGB, w, h, true);
        b.setLookAndFeel (&look);
        b.setSize (w, h);
        juce::Graphics g (img);
        look.drawButtonBackground (
            g, b,
            b.findColour (b.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId),
            false, down);
        b.setLookAndFeel (nullptr);
        return img;
    }
};

float luminance (juce::Colour c) { return c.getBrightness(); }

TEST_F (LookTest, ColourScheme)
{
    using namespace juce;
    const std::pair<int, Colour> rows[] = {
        { Slider::textBoxTextColourId, ox::kCream }, { Slider::textBoxOutlineColourId, Colours::transparentBlack },
        { Label::textColourId, ox::kCream },         { ComboBox::backgroundColourId, ox::kPanel },
        { ComboBox::textColourId, ox::kCream },      { ComboBox::outlineColourId, Colour (0x8019F0D8) },
        { ComboBox::arrowColourId, ox::kCyan },      { PopupMenu::backgroundColourId, ox::kPanel },
        { PopupMenu::textColourId, ox::kCream },     { PopupMenu::highlightedBackgroundColourId, Colour (0x4C19F0D8) },
        { TextButton::buttonColourId, ox::kPanel },  { TextButton::buttonOnColourId, ox::kCyan },
        { TextButton::textColourOffId, ox::kCream }, { TextButton::textColourOnId, ox::kBg },
        { ComboBox::buttonColourId, ox::kPanel },
    };
    for (auto& [id, colour] : rows)
        EXPECT_EQ (look.findColour (id), colour) << std::hex << id;

    EXPECT_EQ (ox::kBg, Colour (0xFF10131C));
    EXPECT_EQ (ox::kPanel, Colour (0xFF181D2A));
    EXPECT_EQ (ox::kCyan, Colour (0xFF19F0D8));
    EXPECT_EQ (ox::kCream, Colour (0xFFF7ECD2));
    EXPECT_EQ (ox::kBlue, Colour (0xFF3D8BFF));
}

TEST_F (LookTest, DisabledButtonDrawsAtHalfAlpha)
{
    juce::TextButton b;
    b.getProperties().set ("oxFlat", true);
    EXPECT_EQ (body (b, false).getPixelAt (46, 14), ox::kPanel);
    b.setEnabled (false);
    const auto disabled = body (b, false).getPixelAt (46, 14);
    EXPECT_EQ (disabled.getAlpha(), 128);                        // 127.5 rounds to even
    EXPECT_NEAR (disabled.getGreen(), ox::kPanel.getGreen(), 2); // the colour survives, up to premultiplication
}

TEST_F (LookTest, RaisedButtonStates)
{
    // The outline runs down the left edge: cyan on an unlit button, absent on a lit one. Giving both
    // states the panel colour leaves the outline as the only source of cyan there.
    juce::TextButton b;
    b.setColour (juce::TextButton::buttonOnColourId, ox::kPanel);
    auto edge = [&] (bool on)
    {
        b.setToggleState (on, juce::dontSendNotification);
        const auto c = body (b, false).getPixelAt (0, 14);
        return c.getGreen() - c.getRed();
    };
    EXPECT_GT (edge (false), 60);
    EXPECT_LT (edge (true), 20);

    // A lit button's top highlight is brighter.
    b.setToggleState (false, juce::dontSendNotification);
    const auto offTop = body (b, false).getPixelAt (46, 1);
    b.setToggleState (true, juce::dontSendNotification);
    const auto onTop = body (b, false).getPixelAt (46, 1);
    EXPECT_GT (luminance (onTop), luminance (offTop));

    // Pressed: no black shadow under the body, and the gradient runs dark to light.
    b.setToggleState (false, juce::dontSendNotification);
    const auto up = body (b, false);
    const auto down = body (b, true);
    EXPECT_GT (up.getPixelAt (46, 27).getAlpha(), 0);
    EXPECT_LT (up.getPixelAt (46, 27).getGreen(), 10);    // black shadow
    EXPECT_GT (down.getPixelAt (46, 27).getGreen(), 100); // only the cyan outline of the lowered body
    EXPECT_GT (luminance (up.getPixelAt (46, 5)), luminance (up.getPixelAt (46, 23)));
    EXPECT_LT (luminance (down.getPixelAt (46, 5)), luminance (down.getPixelAt (46, 23)));
}

TEST_F (LookTest, PowerSymbol)
{
    // Height 28: s = 13, r = 6.5, centre (15.5, 14.5); the stem rises through the ring's gap.
    juce::TextButton b ("BYPASS");
    b.getProperties().set ("oxFlat", true);
    b.getProperties().set ("oxPower", true);
    b.setColour (juce::TextButton::buttonOnColourId, ox::kBlue);
    b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);

    const auto off = render (b, 98, 28);
    EXPECT_EQ (off.getPixelAt (15, 10), ox::kCyan);
    EXPECT_EQ (off.getPixelAt (15, 17), ox::kPanel);     // inside the ring, below the stem
    EXPECT_GT (off.getPixelAt (22, 14).getGreen(), 150); // right side of the ring

    b.setToggleState (true, juce::dontSendNotification);
    const auto on = render (b, 98, 28);
    EXPECT_EQ (on.getPixelAt (15, 10), juce::Colours::white);
    EXPECT_EQ (on.getPixelAt (15, 17), ox::kBlue);

    // The text is centred in the area right of the symbol (x 25 .. 93), not in the whole button.
    int leftmost = 98, rightmost = 0;
    for (int y = 4; y < 24; ++y) // clear of the rim's corners
        for (int x = 25; x < 93; ++x)
            if (on.getPixelAt (x, y).getRed() > 200 && on.getPixelAt (x, y).getBlue() > 200)
            {
                leftmost = std::min (leftmost, x);
                rightmost = std::max (rightmost, x);
            }
    ASSERT_LT (leftmost, rightmost);
    EXPECT_NEAR ((leftmost + rightmost + 1) / 2.0, 25 + 68 / 2.0, 2.0);
}

TEST_F (LookTest, ComboArrowDimsWhenDisabled)
{
    // With a transparent box the arrow is all that is drawn; disabling scales its alpha 0xE6 -> 0x33.
    juce::ComboBox box;
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    auto arrowAlpha = [&]
    {
        const auto img = render (box, 92, 26);
        int peak = 0;
        for (int y = 8; y < 19; ++y)
            for (int x = 70; x < 85; ++x)
                peak = std::max (peak, (int) img.getPixelAt (x, y).getAlpha());
        return peak;
    };
    const int enabled = arrowAlpha();
    box.setEnabled (false);
    const int disabled = arrowAlpha();
    EXPECT_GT (enabled, 0xB0);
    EXPECT_NEAR ((double) disabled / enabled, 0x33 / (double) 0xE6, 0.02);
}

TEST_F (LookTest, KnobArcColour)
{
    // The look's own fill colour is ignored; only a colour set on the slider itself changes the arc.
    look.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    auto arcTop = [&] (juce::Slider& s)
    {
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setRange (0.0, 1.0);
        s.setValue (1.0, juce::dontSendNotification);
        // 104 x 104: knob area (6, 6, 92, 92), track radius 43 around (52, 52).
        return render (s, 104, 104).getPixelAt (52, 52 - 43);
    };
    juce::Slider plain;
    EXPECT_EQ (arcTop (plain), ox::kCyan);
    juce::Slider own;
    own.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::orange);
    EXPECT_EQ (arcTop (own), juce::Colours::orange);
}
} // namespace
