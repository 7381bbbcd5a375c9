/*
 * Paints a picture of soft lights and waving neon strands and installs it as the editor's
 * backdrop. The installed function runs during Editor::paint and has paintNeon build the picture
 * in layers: first the lights, then the strand bundles on top. The result is kept in
 * backdropImage, so repaints at an unchanged size just copy an image.
 */
#include "Editor.h"
#include "Palette.h"

#include <cmath>

namespace ox
{
namespace
{
const juce::Colour violet { 0xFFB45CFF };
const juce::Colour deepViolet { 0xFF7A3CFF };

// A soft round light: strongest at the centre, gone at the radius.
void glow (juce::Graphics& g, juce::Rectangle<float> r, juce::Point<float> centre, float radius, juce::Colour colour,
           float strength)
{
    juce::ColourGradient light (colour.withAlpha (strength), centre, colour.withAlpha (0.0f),
                                centre.translated (radius, 0.0f), true);
    // At half the radius the light is down to 30 percent rather than 50, which gives a small
    // bright core and a long faint tail.
    light.addColour (0.5, colour.withAlpha (0.3f * strength));
    g.setGradientFill (light);
    // Filling the whole area leaves no visible edge, because the colour past the radius is fully
    // transparent. It also lets the centre lie outside r.
    g.fillRect (r);
}

// amplitude and spread are in pixels, cycles counts waves along the whole length, phase is in
// radians and strength scales the opacity. There must be at least two strands, since positions are
// divided by strands - 1.
struct Bundle
{
    // Bundles are built from brace lists in paintNeon, so the order of these fields is part of how
    // they are used.
    juce::Point<float> from, to;
    float amplitude, cycles, phase;
    int strands;
    float spread, strength;
};

// A fan of waving strands from one point to another, like a bunch of neon tubes: paired strands
// enclose faint bands, and strands 0 and 3 glow brighter with a halo.
void bundle (juce::Graphics& g, const Bundle& b)
{
    const auto d = b.to - b.from;
    // The lower limit of 1 prevents a division by zero when both points coincide.
    const auto length = std::max (d.getDistanceFromOrigin(), 1.0f);
    const juce::Point<float> normal (-d.y / length, d.x / length);
    const auto pi = juce::MathConstants<float>::pi;

    auto at = [&] (int strand, float t)
    {
        const auto f = (float) strand / (float) (b.strands - 1);
        // Spreads the strands evenly about the centre line: 7 strands with a spread of 56 give -28
        // for strand 0, 0 for strand 3 and 28 for strand 6. The max in the envelope below is
        // needed because sin (pi) in float comes out slightly negative, and pow would turn that
        // into NaN.
        const auto offset = (f - 0.5f) * b.spread;
        // Zero at both ends, so every strand starts and ends on the bundle's two points.
        const auto envelope = std::pow (std::max (std::sin (pi * t), 0.0f), 1.3f);
        // The first term fans the strands out, with a width that varies by up to 35 percent. The
        // second is the common wave, shifted by up to 0.9 radians across the bundle so that the
        // strands do not run parallel.
        const auto y = offset * envelope * (1.0f + 0.35f * std::sin (5.0f * t + 2.0f * f))
            + b.amplitude * envelope * std::sin (2.0f * pi * b.cycles * t + b.phase + 0.9f * f);
        return b.from + d * t + normal * y;
    };

    // Bands lie between strands 0 and 1, 2 and 3, and so on. With an odd count the last strand
    // gets no band.
    for (int i = 0; i + 1 < b.strands; i += 2)
    {
        juce::Path band;
        band.startNewSubPath (at (i, 0.0f));
        for (int s = 1; s <= 120; ++s)
            band.lineTo (at (i, (float) s / 120.0f));
        // Runs back along the second strand, so the two curves form one closed outline.
        for (int s = 120; s >= 0; --s)
            band.lineTo (at (i + 1, (float) s / 120.0f));
        band.closeSubPath();

        g.setGradientFill (juce::ColourGradient (kCyan.withAlpha (0.1f * b.strength), b.from,
                                                 violet.withAlpha (0.16f * b.strength), b.to, false));
        g.fillPath (band);
    }

    const auto middle = violet.interpolatedWith (kCyan, 0.35f);

    for (int i = 0; i < b.strands; ++i)
    {
        juce::Path line;
        line.startNewSubPath (at (i, 0.0f));
        for (int s = 1; s <= 160; ++s)
            line.lineTo (at (i, (float) s / 160.0f));

        const bool strong = i == 0 || i == 3;
        juce::ColourGradient tube (kCyan.withAlpha ((strong ? 0.9f : 0.45f) * b.strength), b.from,
                                   violet.withAlpha ((strong ? 1.0f : 0.6f) * b.strength), b.to, false);
        tube.addColour (0.45, middle.withAlpha ((strong ? 1.0f : 0.5f) * b.strength));

        if (strong)
        {
            // The halo is the same gradient at 16 percent opacity in a wider stroke, drawn first
            // so that the tube stays crisp on top.
            auto halo = tube;
            halo.multiplyOpacity (0.16f);
            g.setGradientFill (halo);
            g.strokePath (line, juce::PathStrokeType (5.0f));
        }

        g.setGradientFill (tube);
        g.strokePath (line, juce::PathStrokeType (strong ? 1.3f : 0.7f));
    }
}

// The whole picture in r's coordinates. The opaque variant brings its own background; the overlay
// variant is weaker and keeps the editor's background showing at the bottom edge and behind the logo.
void paintNeon (juce::Graphics& g, juce::Rectangle<float> r, bool opaque)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const auto right = r.getRight(), bottom = r.getBottom();
    // Scales the lights and strands of the overlay: a strength of 0.32 becomes 0.176.
    const auto k = opaque ? 1.0f : 0.55f;

    if (opaque)
    {
        g.setGradientFill (
            juce::ColourGradient (juce::Colour (0xFF09111A), x, y, juce::Colour (0xFF15122A), x + w, y + h, false));
        g.fillRect (r);
    }

    // Centres are measured from the edges of r, so the lights stay in their corners when the size
    // changes.
    glow (g, r, { x - 40.0f, bottom - 125.0f }, 200.0f, kCyan, 0.18f * k);
    glow (g, r, { x + 30.0f, bottom - 35.0f }, 230.0f, violet, 0.32f * k);
    glow (g, r, { right - 90.0f, y - 40.0f }, 250.0f, violet, 0.24f * k);
    glow (g, r, { right - 300.0f, y - 60.0f }, 200.0f, kCyan, 0.08f * k);

    if (opaque)
    {
        glow (g, r, { x + 260.0f, bottom + 120.0f }, 520.0f, deepViolet, 0.22f);
        glow (g, r, { right + 60.0f, y + h / 2.0f }, 420.0f, violet, 0.12f);
        glow (g, r, { x - 120.0f, y + h / 2.0f - 80.0f }, 420.0f, kCyan, 0.10f);
    }
    else
    {
        // Fades into the editor's background over 42 px and is solid for the last 2. It covers the
        // lights drawn so far, but the strands come later and stay visible over it.
        g.setGradientFill (juce::ColourGradient (kBg.withAlpha ((juce::uint8) 0), 0.0f, bottom - 44.0f, kBg, 0.0f,
                                                 bottom - 2.0f, false));
        g.fillRect (juce::Rectangle<float> (x, bottom - 44.0f, w, 44.0f));
    }

    if (opaque)
    {
        // Both ends of this bundle lie outside the picture, which hides the points where its
        // strands meet.
        bundle (
            g, { { x - 50.0f, bottom - 125.0f }, { x + 290.0f, bottom + 40.0f }, 16.0f, 0.62f, 2.5f, 7, 56.0f, 0.85f });
        bundle (g, { { right - 520.0f, y + 34.0f }, { right + 40.0f, y + 2.0f }, 16.0f, 1.0f, 0.3f, 6, 26.0f, 0.8f });
    }
    else
    {
        bundle (
            g,
            { { x - 50.0f, bottom - 90.0f }, { x + 186.0f, bottom - 14.0f }, 10.0f, 0.62f, 2.5f, 6, 34.0f, 0.85f * k });
        bundle (g,
                { { right - 330.0f, y + 34.0f }, { right + 40.0f, y + 2.0f }, 11.0f, 1.0f, 0.3f, 6, 16.0f, 0.8f * k });

        // Keeps the logo in the left panel (190 px wide) readable.
        const juce::Point<float> panelMiddle (x + 95.0f, y + h / 2.0f);
        // Drawn last so that it dims lights and strands alike: about 92 percent cover in the
        // middle, 80 percent at 84 px and none from 135 px outwards.
        juce::ColourGradient pool (kBg.withAlpha ((juce::uint8) 0xEB), panelMiddle, kBg.withAlpha ((juce::uint8) 0),
                                   panelMiddle.translated (135.0f, 0.0f), true);
        pool.addColour (0.62, kBg.withAlpha ((juce::uint8) 0xCC));
        g.setGradientFill (pool);
        g.fillRect (r);
    }
}
} // namespace

void Editor::setNeonBackdrop (bool opaque)
{
    // The cached picture is matched by size alone, so it must be dropped here; otherwise a change
    // of variant would keep showing the old one.
    backdropImage = {};
    // The function captures this editor and uses its image, so a copy of it must not outlive the
    // editor.
    backdrop = [this, opaque] (juce::Graphics& g, juce::Rectangle<int> r)
    {
        if (r.isEmpty())
            return;

        // The picture depends only on the size: render it once at twice the resolution and reuse it.
        if (! backdropImage.isValid() || backdropImage.getWidth() != 2 * r.getWidth()
            || backdropImage.getHeight() != 2 * r.getHeight())
        {
            // Cleared to transparent, because the overlay leaves gaps through which the editor's
            // background must show. An area of 600 by 400 needs an image of 1200 by 800.
            backdropImage = juce::Image (juce::Image::ARGB, 2 * r.getWidth(), 2 * r.getHeight(), true);
            juce::Graphics offscreen (backdropImage);
            // Lets paintNeon work in the editor's coordinates while filling the larger image. The
            // area has to start at 0, 0, as the local bounds passed by Editor::paint do.
            offscreen.addTransform (juce::AffineTransform::scale (2.0f));
            paintNeon (offscreen, r.toFloat(), opaque);
        }

        g.drawImage (backdropImage, r.toFloat());
    };
}
} // namespace ox
