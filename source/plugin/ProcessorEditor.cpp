/*
 * Draws the plug-in's window: a display of the echo pattern above the framework's controls. A
 * timer repaints the display about 30 times a second, and each paint reads the parameters and the
 * engine's meters afresh, then hands its figures to the helpers in a Frame. Just the duck meter's
 * recovery carries over from one paint to the next. createEditor builds the framework editor,
 * joins it with the display in one component and wraps that for scaling. Display and callbacks
 * refer to the processor, so it has to outlive them.
 */
#include "Processor.h"
#include "WindowManagerAtoms.h"
#include "source/engine/ParameterTable.h"
#include "source/engine/Readings.h"

#include "ox/Editor.h"
#include "ox/Fonts.h"
#include "ox/Palette.h"
#include "ox/ScaledEditor.h"

#include <cmath>

namespace
{
const juce::Colour kEchoL { 0xFF19F0D8 };
const juce::Colour kEchoR { 0xFFC77DFF };
const juce::Colour kOrange { 0xFFFF9F43 };

using Readings::roundEven;

// Gives the value in the parameter's own units, such as a percentage or a choice's index. The id
// has to be one from the layout: the lookup returns null for others, and the result is used
// unchecked.
float raw (EchoProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

double delayMsOf (EchoProcessor& p)
{
    return EchoProcessor::delayMsFor (raw (p, ParameterIds::sync), raw (p, ParameterIds::note),
                                      raw (p, ParameterIds::time), p.hostBpm.load());
}

float decibels (float v) { return Readings::decibels (v, -100.0f); }

// How loud a peak looks: -48 dBFS and below dark, -6 dBFS and above fully lit.
float levelFraction (float peak) { return juce::jlimit (0.0f, 1.0f, (decibels (peak) + 48.0f) / 42.0f); }

//==============================================================================
// The echo pattern of the current settings: one glowing bar per audible repeat, lit by how loud the
// input was when that repeat was recorded.
class EchoDisplay : public juce::Component, public juce::Timer
{
public:
    explicit EchoDisplay (EchoProcessor& p) : processor (p) { startTimer (33); }
    ~EchoDisplay() override { stopTimer(); }

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

    EchoProcessor& processor;
    float duckShown = 0.0f;

private:
    // Geometry and settings for a single paint. paint fills in all but spacing and barW, which
    // paintBars sets before its first paintEcho.
    struct Frame
    {
        float W, H, R, cx, ay, hMax;
        bool bypassed, frozen;
        float fb, spacing, barW, duckGainDb;
    };

    // The input peak held and faded over 24 windows, `age` windows back from the newest.
    float recentPeak (int age) const
    {
        // historyWrite is one past the newest slot. The mask below wraps the index, negative ones
        // too, which works only while historySize is a power of two. At an age beyond the history
        // the loop does not run and the peak is 0.
        const int newest = processor.historyWrite.load (std::memory_order_relaxed) - 1;
        // A peak of 0.8 that lies 12 windows further back than age counts as 0.4, so a short burst
        // fades instead of blinking off.
        float peak = 0.0f;
        // The two oldest slots are left out: the writer may be refilling them while the display reads.
        for (int j = 0; j < 24 && age + j < EchoProcessor::historySize - 2; ++j)
        {
            const auto slot = (size_t) ((newest - age - j) & (EchoProcessor::historySize - 1));
            peak = std::max (
                peak, (1.0f - (float) j / 24.0f) * processor.inputHistory[slot].load (std::memory_order_relaxed));
        }
        return peak;
    }

    void paintCaption (juce::Graphics&, const Frame&, double delaySec);
    void paintBars (juce::Graphics&, Frame&, double delaySec, double spreadFactor, int routeIndex);
    void paintEcho (juce::Graphics&, const Frame&, int side, float pos, int k, double t);
    void paintDuckMeter (juce::Graphics&, const Frame&);
};

void EchoDisplay::paint (juce::Graphics& g)
{
    Frame f {};
    f.W = (float) std::max (0, getWidth() - 20);
    f.H = (float) std::max (0, getHeight() - 12);
    f.R = 10.0f + f.W;
    f.cx = 10.0f + f.W / 2.0f;
    f.ay = 14.0f + f.H / 2.0f;
    f.hMax = f.H / 2.0f - 26.0f;
    f.bypassed = raw (processor, ParameterIds::bypass) > 0.5f;
    f.frozen = raw (processor, ParameterIds::freeze) > 0.5f;
    f.fb = raw (processor, ParameterIds::feedback) * 0.01f;
    f.duckGainDb = processor.duckGainDb.load();

    const int routeIndex = roundEven (raw (processor, ParameterIds::route));
    const double delaySec = delayMsOf (processor) * 0.001;
    const double spreadFactor =
        Readings::spreadFactor (routeIndex == routeStereo, raw (processor, ParameterIds::spread));

    g.setColour (ox::kPanel.withAlpha ((juce::uint8) 0xBF));
    g.fillRoundedRectangle (10.0f, 6.0f, f.W, f.H, 10.0f);

    paintCaption (g, f, delaySec);

    g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
    g.setColour (kEchoL.withAlpha ((juce::uint8) 0xCC));
    g.drawText ("L", juce::Rectangle<float> (20.0f, 14.0f, 20.0f, 14.0f), juce::Justification::centredLeft, true);
    g.setColour (kEchoR.withAlpha ((juce::uint8) 0xCC));
    g.drawText ("R", juce::Rectangle<float> (f.R - 30.0f, 14.0f, 20.0f, 14.0f), juce::Justification::centredRight,
                true);

    g.setColour (ox::kCream.withAlpha ((juce::uint8) 0x1A));
    // A narrow display would otherwise ask for a line whose right end lies left of its start.
    if (f.R - 14.0f > 24.0f)
        g.drawHorizontalLine ((int) f.ay, 24.0f, f.R - 14.0f);

    paintBars (g, f, delaySec, spreadFactor, routeIndex);

    if (raw (processor, ParameterIds::duck) > 0.5f)
        paintDuckMeter (g, f);

    if (! f.bypassed && f.frozen)
    {
        g.setColour (ox::kCyan);
        g.setFont (juce::FontOptions (13.0f, juce::Font::bold));
        g.drawText ("FREEZE", juce::Rectangle<float> (f.R - 110.0f, 32.0f, 96.0f, 16.0f),
                    juce::Justification::centredRight, true);
    }

    // The dot in the middle shows the input now, its radius growing from 9 to 18; bypass keeps it
    // small and dim.
    const float level = f.bypassed ? 0.0f : levelFraction (recentPeak (0));
    const float r = 9.0f + 9.0f * level;
    g.setColour (ox::kCream.withAlpha (0.12f * level));
    g.fillEllipse (f.cx - (r + 12.0f), f.ay - (r + 12.0f), 2.0f * (r + 12.0f), 2.0f * (r + 12.0f));
    g.setColour (ox::kCream.withAlpha (0.25f + 0.75f * level));
    g.fillEllipse (f.cx - r, f.ay - r, 2.0f * r, 2.0f * r);

    // Both tables are indexed by the raw choice values, so their order has to follow the
    // parameters' choices. The clamps below keep the lookup in range, so a choice added without a
    // name here would show the last one.
    static const char* const sn[] = { "DIGITAL", "TAPE", "ANALOG", "LO-FI", "DUB", "DIFFUSE", "REVERSE", "SPACE" };
    static const char* const rn[] = { "STEREO", "MONO", "PING PONG" };
    const auto footer = juce::String (sn[juce::jlimit (0, 7, roundEven (raw (processor, ParameterIds::style)))])
        + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + rn[juce::jlimit (0, 2, routeIndex)];
    g.setColour (ox::kCream.withAlpha ((juce::uint8) 0x80));
    g.setFont (juce::FontOptions (10.5f, juce::Font::bold));
    g.drawText (footer, juce::Rectangle<float> (10.0f, f.H - 14.0f, f.W, 20.0f), juce::Justification::centred, true);
}

void EchoDisplay::paintCaption (juce::Graphics& g, const Frame& f, double delaySec)
{
    const auto ms = juce::String (roundEven (delaySec * 1000.0)) + " ms";
    auto text = ms;
    if (raw (processor, ParameterIds::sync) > 0.5f)
    {
        const int note = roundEven (raw (processor, ParameterIds::note));
        const auto names = processor.apvts.getParameter (ParameterIds::note)->getAllValueStrings();
        const auto name = juce::isPositiveAndBelow (note, names.size()) ? names[note] : juce::String();
        text = name + "   =   " + ms + "   @ " + juce::String (processor.hostBpm.load(), 1) + " BPM";
    }
    g.setColour (ox::kCream);
    g.setFont (juce::FontOptions (17.0f, juce::Font::bold));
    g.drawText (text, juce::Rectangle<float> (10.0f, 10.0f, f.W, 24.0f), juce::Justification::centred, true);
}

void EchoDisplay::paintBars (juce::Graphics& g, Frame& f, double delaySec, double spreadFactor, int routeIndex)
{
    // Counts repeats down to a gain of 0.004, about -48 dB. The cap of 14 also ends the loop when
    // feedback is 100%. At 50% the gains from 0.5 to 0.0078 pass and 0.0039 does not, which makes
    // 8; at 0% only the first echo is left.
    int n = 1;
    for (float gain = f.fb; n < 14 && gain > 0.004f; gain *= f.fb)
        ++n;

    const bool pingPong = routeIndex == 2;
    // Ping pong alternates sides, so 8 echoes need 4 columns. Counting at least 4 below keeps a
    // few repeats from spreading far apart.
    const int columns = pingPong ? (n + 1) / 2 : n;
    f.spacing = (f.W / 2.0f - 46.0f) / (float) std::max (columns, 4);
    f.barW = juce::jlimit (8.0f, 26.0f, f.spacing / 2.0f);

    for (int i = 0; i < n; ++i)
    {
        if (pingPong)
        {
            // Each echo comes one delay later but moves out by half a column: left at 0, right at
            // 0.5, left at 1.
            paintEcho (g, f, i % 2, (float) i / 2.0f, i + 1, (i + 1) * delaySec);
        }
        else
        {
            // The right position equals (i + 1) * s - 1, so distance follows the stretched time:
            // with a factor of 1.5 the right bars stand at 0.5, 2 and 3.5, the left ones at 0, 1
            // and 2.
            const auto s = (float) spreadFactor;
            paintEcho (g, f, 0, (float) i, i + 1, (i + 1) * delaySec);
            paintEcho (g, f, 1, (float) i * s + (s - 1.0f), i + 1, (i + 1) * delaySec * spreadFactor);
        }
    }
}

void EchoDisplay::paintEcho (juce::Graphics& g, const Frame& f, int side, float pos, int k, double t)
{
    // The first echo has k = 1 and so full level, even at zero feedback. At 50% the third is at
    // 0.25, about -12 dB, and gets three quarters of the full height.
    const float amp = std::pow (f.fb, (float) (k - 1));
    const float h = f.hMax * juce::jlimit (0.1f, 1.0f, 1.0f + decibels (amp) / 48.0f);
    const float offset = 34.0f + f.spacing * pos;
    const float x = side == 0 ? f.cx - offset : f.cx + offset;
    const auto c = side == 0 ? kEchoL : kEchoR;

    float b = 0.0f;
    // Bypass leaves just the outlines. Frozen bars pulse between 0.3 and 0.8 about every 1.6
    // seconds whatever the input does, with pos shifting the phase so that neighbours differ.
    if (f.bypassed)
        b = 0.0f;
    else if (f.frozen)
        b = 0.55f + 0.25f * (float) std::sin (juce::Time::getMillisecondCounterHiRes() * 0.004 + pos);
    else
    {
        // Half the duck's decibels are applied, so 12 dB of ducking dims the bars by 6 dB, to
        // about half.
        const float halfDuck = 0.5f * f.duckGainDb;
        const float duck = halfDuck > -100.0f ? std::pow (10.0f, 0.05f * halfDuck) : 0.0f;
        // Turns the echo's delay into a count of history windows; a time longer than the history
        // gives a dark bar.
        const auto age = (int) (t / Readings::historyWindowSeconds);
        b = duck * levelFraction (recentPeak (age)) * juce::jlimit (0.25f, 1.0f, 1.0f + decibels (amp) / 40.0f);
    }

    const juce::Rectangle<float> bar (x - f.barW / 2.0f, f.ay - h, f.barW, 2.0f * h);
    if (b > 0.02f)
    {
        g.setColour (c.withAlpha (0.1f * b));
        g.fillRoundedRectangle (bar.expanded (10.0f + 8.0f * b), f.barW);
        g.setColour (c.withAlpha (0.2f * b));
        g.fillRoundedRectangle (bar.expanded (5.0f), 0.8f * f.barW);
        g.setColour (c.interpolatedWith (juce::Colours::white, 0.35f * b).withAlpha (0.25f + 0.75f * b));
        g.fillRoundedRectangle (bar, 0.5f * f.barW);
    }
    g.setColour (c.withAlpha ((juce::uint8) (f.bypassed ? 0x26 : 0x66)));
    g.drawRoundedRectangle (bar, 0.5f * f.barW, 1.3f);
}

void EchoDisplay::paintDuckMeter (juce::Graphics& g, const Frame& f)
{
    // Drops at once, then recovers 30% of the gap at each paint: from -12 towards 0 it shows -8.4,
    // then -5.9. The pace therefore depends on the timer's rate.
    if (f.duckGainDb < duckShown)
        duckShown = f.duckGainDb;
    else
        duckShown += (f.duckGainDb - duckShown) * 0.3f;

    juce::Rectangle<float> area (24.0f, 36.0f, 96.0f, f.H - 60.0f);
    g.setColour (ox::kCream.withAlpha ((juce::uint8) 0x8C));
    g.setFont (juce::FontOptions (10.5f, juce::Font::bold));
    g.drawText ("DUCK", area.removeFromTop (14.0f), juce::Justification::centredLeft, true);

    const float trackHeight = std::max (0.0f, area.getHeight() - 4.0f);
    g.setColour (ox::kBg);
    g.fillRoundedRectangle (24.0f, area.getY(), 10.0f, trackHeight, 3.0f);
    g.setColour (kOrange);
    // Fills downwards and is full at 24 dB of ducking, so -12 dB gives half the track.
    g.fillRoundedRectangle (24.0f, area.getY(), 10.0f, trackHeight * juce::jlimit (0.0f, 1.0f, duckShown / -24.0f),
                            3.0f);

    g.setColour (ox::kCream.withAlpha ((juce::uint8) 0xD9));
    g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
    // Without this test a gain just below zero would read "-0.0 dB".
    const auto text = duckShown > -0.1f ? juce::String ("0 dB") : juce::String (duckShown, 1) + " dB";
    g.drawText (text, area.removeFromTop (16.0f).withTrimmedLeft (16.0f), juce::Justification::centredLeft, true);
}

//==============================================================================
// The echo's editor: the display band on top of the framework editor.
class EchoEditor : public juce::AudioProcessorEditor
{
public:
    EchoEditor (EchoProcessor& p, std::unique_ptr<ox::Editor> framework)
        : AudioProcessorEditor (p),
          editor (std::move (framework)),
          display (p)
    {
        addAndMakeVisible (*editor);
        addAndMakeVisible (display);
        // setSize calls resized, which gives both children their places; the 210 here and there
        // have to agree.
        setSize (editor->getWidth(), editor->getHeight() + 210);
    }

    void paint (juce::Graphics& g) override { g.fillAll (ox::kBg); }

    void resized() override
    {
        display.setBounds (0, 0, getWidth(), 210);
        editor->setBounds (0, 210, editor->getWidth(), editor->getHeight());
    }

    // Declared first so that the display, with its timer, goes first.
    std::unique_ptr<ox::Editor> editor;
    EchoDisplay display;
};

std::unique_ptr<ox::Editor> buildFrameworkEditor (EchoProcessor& p)
{
    const juce::StringArray specs { "!bypass", "=style", "=route",  "sync",  "time", "=note",  "feedback", "mix",
                                    "freeze",  "lowcut", "highcut", "drive", "mod",  "spread", "duck" };

    // Shifts the decibels so that -60 and below read as 0 and -18 reads as 42.
    auto level = [&p]
    {
        return std::max (0.0f, 60.0f + p.echoLevelDb.load());
    };
    auto readout = [&p]
    {
        return juce::String (roundEven (delayMsOf (p))) + " ms";
    };

    auto editor = std::make_unique<ox::Editor> (p, p.apvts, specs, "Dede", "Dede", level, 60.0f, readout);
    editor->levelVertical = true;
    editor->setEnabledWhen (ParameterIds::time, [&p] { return raw (p, ParameterIds::sync) < 0.5f; });
    editor->setEnabledWhen (ParameterIds::note, [&p] { return raw (p, ParameterIds::sync) > 0.5f; });
    editor->setEnabledWhen (ParameterIds::spread,
                            [&p] { return roundEven (raw (p, ParameterIds::route)) == routeStereo; });
    return editor;
}
} // namespace

juce::AudioProcessorEditor* EchoProcessor::createEditor()
{
    // Goes first because the atoms have to exist before a window is made for the editor.
    ensureWindowManagerAtoms();
    return new ox::ScaledEditor (*this, new EchoEditor (*this, buildFrameworkEditor (*this)));
}
