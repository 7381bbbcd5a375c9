/*
 * Paints the editor's own surface from back to front: background, optional backdrop, logo, header,
 * section titles, group panels, level meter and its captions. The order matters, because later
 * layers are partly transparent and count on what lies beneath them. Positions come from the
 * control, section and group records, which painting reads without changing. The one field written
 * here is the latency that the header shows.
 */
#include "Editor.h"

namespace ox
{
juce::String Editor::latencyText (int latencySamples, double sampleRate)
{
    if (latencySamples <= 0)
        return "ZERO LATENCY";

    // An unknown sample rate gives 0.0 ms instead of a division by zero. For example, 64 samples
    // at 48000 Hz are 1.33 ms and read "1.3", while 512 samples are 10.67 ms and read "11".
    const double ms = sampleRate > 0.0 ? latencySamples * 1000.0 / sampleRate : 0.0;
    // Short latencies keep one decimal; the test is on the unrounded value, so 9.96 ms reads "10.0".
    const auto number = ms < 10.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms));
    return "LATENCY " + number + " ms";
}

namespace
{
// A knob followed only by buttons gets a tab-shaped panel: full height around the knob, a band
// around the buttons, joined by two smooth steps.
juce::Path tabPanel (const Editor::Control& c0, float x0, float y0, float right, float bottom)
{
    // The panel's left edge is at 193 + c0.x, so the full-height part is 93 px wide and the step
    // down to the band takes the next 40 px.
    const float xA = 286.0f + (float) c0.x;
    const float xB = xA + 40.0f;
    const float xM = xA + 20.0f;
    // With the default height of 122 and c0.y = 0, mid is 118 and the band runs from 72 to 144,
    // inside a panel that runs from 47 to 179.
    const float mid = 66.0f + (float) c0.y + ((float) c0.height - 18.0f) / 2.0f;
    const float yA = mid - 46.0f;
    const float yB = mid + 26.0f;

    juce::Path p;
    p.startNewSubPath (x0 + 8.0f, y0);
    p.lineTo (xA, y0);
    // The control points share xM and keep the heights of the two ends, so the curve leaves and
    // arrives horizontally and meets the straight edges without a kink.
    p.cubicTo (xM, y0, xM, yA, xB, yA);
    p.lineTo (right - 8.0f, yA);
    p.quadraticTo (right, yA, right, yA + 8.0f);
    p.lineTo (right, yB - 8.0f);
    p.quadraticTo (right, yB, right - 8.0f, yB);
    p.lineTo (xB, yB);
    p.cubicTo (xM, yB, xM, bottom, xA, bottom);
    p.lineTo (x0 + 8.0f, bottom);
    p.quadraticTo (x0, bottom, x0, bottom - 8.0f);
    p.lineTo (x0, y0 + 8.0f);
    p.quadraticTo (x0, y0, x0 + 8.0f, y0);
    p.closeSubPath();
    return p;
}
} // namespace

void Editor::paint (juce::Graphics& g)
{
    using namespace juce;
    const int w = getWidth();
    const int h = getHeight();
    const int left = jmin (w, 190);

    g.fillAll (kBg);

    // Runs after the fill because a backdrop may be see-through, as the overlay variant in
    // Neon.cpp is.
    if (backdrop)
        backdrop (g, getLocalBounds());

    if (logo.isValid())
        g.drawImage (logo, Rectangle<float> (12.0f, 12.0f, (float) jmax (0, left - 24), (float) jmax (0, h - 24)),
                     RectanglePlacement::centred, false);

    const auto titleFont = Font (FontOptions (22.0f, Font::bold));
    g.setColour (kCyan);
    g.setFont (titleFont);
    g.drawText (title,
                Rectangle<float> ((float) left + 8.0f, 0.0f, (float) jmax (0, w - left - 8), (float) jmin (h, 44)),
                Justification::centredLeft, true);

    // Stored before the text is built from it, so the field matches the note on screen.
    paintedLatency = processor.getLatencySamples();
    // The note follows the title's full measured width, even when the title itself is cut short.
    const int titleWidth = roundToInt (stringWidth (titleFont, title));
    // The uint8 cast picks the withAlpha overload that counts from 0 to 255; the float overload
    // expects 0 to 1.
    g.setColour (kCream.withAlpha ((uint8) 0x73));
    g.setFont (FontOptions (10.5f, Font::bold));
    g.drawText (latencyText (paintedLatency, processor.getSampleRate()),
                Rectangle<float> ((float) (left + titleWidth + 22), 15.0f, 150.0f, 14.0f), Justification::centredLeft,
                true);

    const float sectionWidth = (float) (columns * 104 - 12);
    for (auto& section : sections)
    {
        g.setColour (kCyan);
        g.setFont (FontOptions (15.0f, Font::bold));
        g.drawText (section.title.toUpperCase(),
                    Rectangle<float> (196.0f, (float) section.y + 48.0f, sectionWidth, 24.0f),
                    Justification::centredLeft, true);
        g.setColour (kCyan.withAlpha ((uint8) 0x59));
        g.fillRect (Rectangle<float> (196.0f, (float) section.y + 71.0f, sectionWidth, 1.0f));
    }

    // Both indices are inclusive positions in controls, so a == b is a group of one.
    for (auto [a, b] : groups)
    {
        const auto& c0 = *controls[a];
        const auto& c1 = *controls[b];
        const float x0 = 193.0f + (float) c0.x;
        const float y0 = 47.0f + (float) c0.y;
        // Spans from the first control to the last one's cell. The height below follows the first
        // control alone.
        const float width = (float) (c1.x - c0.x + 98);
        const float height = (float) (c0.height + 10);

        // A group of one keeps the rounded rectangle, and so does a group in which a later control
        // has a slider or lacks a button.
        bool tab = b > a && c0.slider != nullptr;
        for (int i = a + 1; i <= b && tab; ++i)
            tab = controls[i]->button != nullptr && controls[i]->slider == nullptr;

        Path panel;
        if (tab)
            panel = tabPanel (c0, x0, y0, x0 + width, y0 + height);
        else
            panel.addRoundedRectangle (x0, y0, width, height, 8.0f, 8.0f);

        g.setColour (kCyan.withAlpha ((uint8) 0x08));
        g.fillPath (panel);
        g.setColour (kCyan.withAlpha ((uint8) 0x2E));
        g.strokePath (panel, PathStrokeType (1.0f, PathStrokeType::mitered, PathStrokeType::butt));
    }

    const auto meter = levelArea.toFloat();
    g.setColour (kPanel);
    g.fillRoundedRectangle (meter, 4.0f);

    // A range of zero or less shows an empty meter instead of dividing by it; levels outside the
    // range are clamped to its ends.
    const float v = levelRange > 0.0f ? jlimit (0.0f, 1.0f, levelShown / levelRange) : 0.0f;
    Rectangle<float> bar;
    // Both forms fill along the height. For a meter from y = 100 to 300 and v = 0.25, this one
    // rises from the bottom (250 to 300) and the other hangs from the top (100 to 150).
    if (levelVertical)
    {
        const float top = meter.getY() + (1.0f - v) * meter.getHeight();
        bar = { meter.getX(), top, meter.getWidth(), jmax (0.0f, meter.getBottom() - top) };
    }
    else
    {
        bar = { meter.getX(), meter.getY(), meter.getWidth(), jmax (0.0f, v * meter.getHeight()) };
    }
    if (! bar.isEmpty())
    {
        g.setColour (kCyan);
        g.fillRoundedRectangle (bar, 4.0f);
    }

    const auto readout = readoutSource ? readoutSource() : String();
    // The readout splits at its first newline: "a\nb" puts a above the meter and b below. Without
    // a newline the whole text goes above and the subtitle takes the place below.
    const auto upper = readout.upToFirstOccurrenceOf ("\n", false, false);
    const auto lower = readout.containsChar ('\n') ? readout.fromFirstOccurrenceOf ("\n", false, false) : subtitle;
    const float captionWidth = jmax (0.0f, meter.getWidth() + 48.0f);
    g.setColour (kCream);
    g.setFont (FontOptions (12.0f));
    g.drawText (lower, Rectangle<float> (meter.getX() - 24.0f, meter.getBottom() + 2.0f, captionWidth, 16.0f),
                Justification::centred, true);
    g.drawText (upper, Rectangle<float> (meter.getX() - 24.0f, meter.getY() - 18.0f, captionWidth, 16.0f),
                Justification::centred, true);
}
} // namespace ox
