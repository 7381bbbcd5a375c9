/*
 * Draws buttons, choice boxes and knobs as vector shapes scaled to the component's size. The
 * constructor stores the palette as default colours, and the button and choice box methods look
 * most of their colours up again through the component, so a colour set on one component wins over
 * the default. The drawing methods keep no state of their own: enabled, toggled and pressed states
 * arrive with the component or the arguments. Many sizes are clamped at zero so that very small
 * components do not produce negative rectangles.
 */
#include "Look.h"

namespace ox
{
namespace
{
juce::PathStrokeType roundStroke (float thickness)
{
    // Rounded caps reach half the thickness past the ends of a path, so a 5 px arc extends 2.5 px
    // beyond its end angles.
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

Look::Look()
{
    using namespace juce;
    setColour (Slider::textBoxTextColourId, kCream);
    setColour (Slider::textBoxOutlineColourId, Colours::transparentBlack);
    setColour (Label::textColourId, kCream);
    setColour (ComboBox::backgroundColourId, kPanel);
    setColour (ComboBox::textColourId, kCream);
    setColour (ComboBox::outlineColourId, kCyan.withAlpha ((uint8) 0x80));
    setColour (ComboBox::arrowColourId, kCyan);
    setColour (PopupMenu::backgroundColourId, kPanel);
    setColour (PopupMenu::textColourId, kCream);
    setColour (PopupMenu::highlightedBackgroundColourId, kCyan.withAlpha ((uint8) 0x4C));
    setColour (TextButton::buttonColourId, kPanel);
    // The on state swaps light and dark: a cyan body needs the dark text colour set for
    // textColourOnId below.
    setColour (TextButton::buttonOnColourId, kCyan);
    setColour (TextButton::textColourOffId, kCream);
    setColour (TextButton::textColourOnId, kBg);
    setColour (ComboBox::buttonColourId, kPanel);
}

Look::~Look() = default;

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                 bool highlighted, bool down)
{
    using namespace juce;
    const bool flat = button.getProperties().contains ("oxFlat");
    // Disabling halves the alpha of the body colour, for example from 255 to 128. The shadow and
    // outlines drawn below keep their strength.
    const float enabledFactor = button.isEnabled() ? 1.0f : 0.5f;
    auto base =
        backgroundColour.withAlpha ((uint8) jmin (255, roundToInt (backgroundColour.getAlpha() * enabledFactor)));
    const bool on = button.getToggleState();
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    if (flat)
    {
        // The inset of 0.75 px leaves room for the 0.7 px outline, which would otherwise be cut
        // off at the component's edge.
        const Rectangle<float> f (0.75f, 0.75f, jmax (0.0f, w - 1.5f), jmax (0.0f, h - 1.5f));
        g.setColour (down ? base.brighter (0.12f) : highlighted ? base.brighter (0.06f) : base);
        g.fillRoundedRectangle (f, 6.0f);
        g.setColour (on ? Colours::white.withAlpha ((uint8) 0x59) : kCream.withAlpha ((uint8) 0x52));
        g.drawRoundedRectangle (f, 6.0f, 0.7f);
        return;
    }

    const float bw = jmax (0.0f, w - 1.0f);
    // The body is 2 px shorter than the button to make room for the shadow and the pressed offset.
    // At a height of 24 the body is 22 px tall and the shadow, starting at 1.5, ends at 23.5.
    const float bh = jmax (0.0f, jmax (0.0f, h - 1.0f) - 1.0f);
    // Limited to half the body height, so a low button gets round ends: a height of 10 gives a
    // corner of 4.
    const float corner = jmin (6.0f, bh / 2.0f);

    if (highlighted && ! down)
        base = base.brighter (0.08f);

    // Pressed buttons lose their shadow and sink by half a pixel.
    const float bodyTop = down ? 1.0f : 0.5f;
    if (! down)
    {
        g.setColour (Colours::black.withAlpha ((uint8) 0x61));
        g.fillRoundedRectangle (0.5f, 1.5f, bw, bh, corner);
    }

    auto top = on ? base.brighter (0.14f) : base.brighter (0.13f);
    auto bottom = on ? base.darker (0.14f) : base.darker (0.2f);
    // Swapping the ends puts the darker colour on top, which makes the body look pressed in.
    if (down)
        std::swap (top, bottom);

    g.setGradientFill (ColourGradient (top, 0.0f, bodyTop, bottom, 0.0f, bodyTop + bh, false));
    g.fillRoundedRectangle (0.5f, bodyTop, bw, bh, corner);

    if (! down)
    {
        // A highlight along the top edge only: the outline of an inset body, clipped to its first pixels.
        Graphics::ScopedSaveState saved (g);
        // Keeps the top 6 px for a corner of 6, and at least 2 px for smaller corners. The saved
        // state restores the clip at the end of this block; without it the outline below would be
        // cut as well.
        g.reduceClipRegion (Rectangle<int> (0, 0, roundToInt (bw), roundToInt (jmax (corner, 2.0f))));
        g.setColour (Colours::white.withAlpha ((uint8) (on ? 0x38 : 0x12)));
        g.drawRoundedRectangle (1.1f, 1.1f, jmax (0.0f, bw - 1.2f), jmax (0.0f, bh - 1.2f), corner, 1.0f);
    }

    // Buttons borrow the choice box outline colour, so both kinds of control match. A button that
    // is on gets a fully transparent outline.
    auto outline = button.findColour (ComboBox::outlineColourId);
    g.setColour (on ? outline.withAlpha ((uint8) 0) : outline);
    g.drawRoundedRectangle (0.5f, bodyTop, bw, bh, corner, 1.0f);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    using namespace juce;
    // Buttons without the property get the stock JUCE text, centred over the whole button.
    if (! button.getProperties().contains ("oxPower"))
    {
        LookAndFeel_V2::drawButtonText (g, button, highlighted, down);
        return;
    }

    const bool on = button.getToggleState();
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    // The symbol keeps 5 px free above and below and stops growing at 13 px: a height of 20 gives
    // 10, a height of 28 gives 13. At 13 it covers x = 9 to 22 and the text area starts at 25.
    const float s = jmin (h - 10.0f, 13.0f);
    const float r = s / 2.0f;
    const float cx = 9.0f + r;
    const float cy = h / 2.0f + 0.5f;

    // An open ring with its gap at the top and a stem through the gap.
    g.setColour (on ? Colours::white : kCyan);
    Path ring;
    // Angles are in radians, clockwise from twelve o'clock. Starting at 0.62 and stopping 0.62
    // short of a full turn leaves a gap of about 71 degrees.
    ring.addCentredArc (cx, cy, r, r, 0.0f, 0.62f, MathConstants<float>::twoPi - 0.62f, true);
    g.strokePath (ring, roundStroke (1.6f));
    g.drawLine (cx, cy - r - 1.5f, cx, cy - 0.5f, 1.6f);

    g.setColour (button.findColour (on ? TextButton::textColourOnId : TextButton::textColourOffId));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(),
                Rectangle<float> (s + 12.0f, 0.0f, jmax (0.0f, jmax (0.0f, w - (s + 12.0f)) - 5.0f), h),
                Justification::centred, true);
}

void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    using namespace juce;
    const auto w = (float) width;
    const auto h = (float) height;
    const Rectangle<float> b (0.75f, 0.75f, jmax (0.0f, w - 1.5f), jmax (0.0f, h - 1.5f));

    g.setColour (box.findColour (ComboBox::backgroundColourId));
    g.fillRoundedRectangle (b, 5.0f);
    g.setColour (box.findColour (ComboBox::outlineColourId));
    g.drawRoundedRectangle (b, 5.0f, 0.7f);

    Path arrow;
    // The arrow is placed from the right edge by fixed distances, so the button rectangle passed
    // in is not used.
    arrow.startNewSubPath (w - 19.0f, h / 2.0f - 2.0f);
    arrow.lineTo (w - 15.0f, h / 2.0f + 2.0f);
    arrow.lineTo (w - 11.0f, h / 2.0f - 2.0f);
    // Replaces the alpha of the arrow colour: about 90 percent when enabled and 20 percent when
    // disabled. The arrow is the one part drawn here that shows the disabled state.
    g.setColour (box.findColour (ComboBox::arrowColourId).withAlpha ((uint8) (box.isEnabled() ? 0xE6 : 0x33)));
    g.strokePath (arrow, roundStroke (1.5f));
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle,
                             float endAngle, juce::Slider& slider)
{
    using namespace juce;
    const Rectangle<float> bounds ((float) x + 6.0f, (float) y + 6.0f, jmax (0.0f, (float) width - 12.0f),
                                   jmax (0.0f, (float) height - 12.0f));
    const float d = jmin (bounds.getWidth(), bounds.getHeight());
    const float cx = bounds.getCentreX();
    const float cy = bounds.getCentreY();
    // For an 80 by 80 area d is 68, the body radius r0 is 23, and both the shadow radius rs and
    // the track radius rt are 31. The 5 px track then covers 28.5 to 33.5, clear of the body and
    // just inside d / 2 = 34.
    const float r0 = (d - 22.0f) / 2.0f;
    const float rs = r0 + 8.0f;
    const float rt = d / 2.0f - 3.0f;
    // sliderPos is the proportion from 0 to 1, so 0.5 points midway between the two end angles.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    // Drop shadow, a little below the body.
    {
        const float shadowY = cy + 3.5f;
        // The shadow stays dark out to 92 percent of the body radius, then fades to nothing at rs,
        // so what shows around the body is a soft rim.
        ColourGradient shadow (Colours::black.withAlpha ((uint8) 0x99), cx, shadowY, Colours::transparentBlack, cx + rs,
                               shadowY, true);
        // Tiny knobs would put the inner stop outside the gradient.
        shadow.addColour (jlimit (0.0, 1.0, rs > 0.0f ? (double) (0.92f * r0 / rs) : 0.0),
                          Colours::black.withAlpha ((uint8) 0x73));
        g.setGradientFill (shadow);
        g.fillEllipse (cx - rs, shadowY - rs, 2.0f * rs, 2.0f * rs);
    }

    Path track;
    track.addCentredArc (cx, cy, rt, rt, 0.0f, startAngle, endAngle, true);
    g.setColour (kPanel.brighter (0.25f));
    g.strokePath (track, roundStroke (5.0f));

    Path value;
    value.addCentredArc (cx, cy, rt, rt, 0.0f, startAngle, angle, true);
    // Asks the slider itself first, because findColour alone would fall back to the stock fill
    // colour of the base look instead of kCyan.
    g.setColour (slider.isColourSpecified (Slider::rotarySliderFillColourId)
                     ? slider.findColour (Slider::rotarySliderFillColourId)
                     : kCyan);
    g.strokePath (value, roundStroke (5.0f));

    g.setGradientFill (ColourGradient (Colour (0xFF4A546C), cx, cy - r0, Colour (0xFF07090D), cx, cy + r0, false));
    g.fillEllipse (cx - r0, cy - r0, 2.0f * r0, 2.0f * r0);

    // The cap, lit off-centre from the upper left.
    const float inset = jmax (2.0f, 0.11f * r0);
    // For r0 = 23 the inset is 2.53 and the cap is about 40.9 px across. The uncovered edge of the
    // body shows as a bevelled ring.
    const float cd = jmax (0.0f, 2.0f * r0 - 2.0f * inset);
    const float rc = cd / 2.0f;
    {
        // The second point sets the gradient's radius, about 1.84 rc, while the far edge of the
        // cap is about 1.68 rc from the first. The darkest colour is therefore approached but not
        // reached.
        ColourGradient cap (Colour (0xFF353D52), cx - 0.4f * rc, cy - 0.55f * rc, Colour (0xFF10131C), cx + 0.5f * rc,
                            cy + 1.05f * rc, true);
        cap.addColour (0.55, Colour (0xFF1C2130));
        g.setGradientFill (cap);
        g.fillEllipse (cx - r0 + inset, cy - r0 + inset, cd, cd);
    }

    // Drawn 0.8 px inside the cap's edge, so the 1.2 px rim strokes stay within the cap.
    const float rr = rc - 0.8f;
    const float pi = MathConstants<float>::pi;
    Path upperRim, lowerRim;
    upperRim.addCentredArc (cx, cy, rr, rr, 0.0f, -1.25f, 1.25f, true);
    lowerRim.addCentredArc (cx, cy, rr, rr, 0.0f, pi - 1.1f, pi + 1.1f, true);
    g.setColour (Colours::white.withAlpha ((uint8) 0x29));
    g.strokePath (upperRim, PathStrokeType (1.2f));
    g.setColour (Colours::black.withAlpha ((uint8) 0x59));
    g.strokePath (lowerRim, PathStrokeType (1.2f));

    // The pointer is drawn pointing up around the origin, then turned and moved onto the knob.
    const auto place = AffineTransform::rotation (angle).translated (cx, cy);
    // Turning must come before moving, since the rotation is about the origin. Angle 0 is up for
    // both arcs and pointer, so the pointer lines up with the end of the value arc.
    Path pointerShadow, pointer;
    // The shadow reaches 1 px past the pointer at both ends and 1.1 px at both sides, which leaves
    // a dark edge around it.
    pointerShadow.addRoundedRectangle (-2.6f, 2.0f - rc, 5.2f, 2.0f + rc / 2.0f, 2.6f);
    pointer.addRoundedRectangle (-1.5f, 3.0f - rc, 3.0f, rc / 2.0f, 1.5f);
    g.setColour (Colours::black.withAlpha ((uint8) 0x73));
    g.fillPath (pointerShadow, place);
    g.setColour (kCream);
    g.fillPath (pointer, place);
}
} // namespace ox
