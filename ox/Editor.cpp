/*
 * Turns a list of short text specs into a grid of parameter controls and keeps them in step with a
 * JUCE parameter tree. The constructor walks the specs once, noting each control's cell and
 * creating its widget, while resized() later converts those cells into bounds. Parameter
 * attachments carry values both ways: clicks write the parameter, and the attachment callbacks
 * then update how the widget looks. A 33 ms timer applies the enable rules and animates the level
 * display. The specs must be fully processed before setSize(), because that call triggers the
 * first layout.
 */
#include "Editor.h"

#include "BinaryData.h"

#include <cstdlib>

namespace ox
{
namespace
{
// Layout literals further down depend on these: the 260 added to the window width equals
// panelWidth plus the 70 pixel level strip, and the 56 added to its height equals headerHeight
// plus 8. Change them together.
constexpr int cellWidth = 104;
constexpr int rowHeightNormal = 126;
constexpr int rowHeightTall = 210;
constexpr int panelWidth = 190;
constexpr int headerHeight = 48;

// Two-way parameters read as on above the middle of their normalised range.
bool isOn (const juce::RangedAudioParameter& p) { return p.getValue() > 0.5f; }
} // namespace

Editor::Editor (juce::AudioProcessor& processorToEdit, juce::AudioProcessorValueTreeState& parameterTree,
                juce::StringArray specs, juce::String titleText, juce::String subtitleText,
                std::function<float()> level, float fullScale, std::function<juce::String()> readout)
    : juce::AudioProcessorEditor (processorToEdit),
      state (parameterTree),
      title (std::move (titleText)),
      subtitle (std::move (subtitleText)),
      levelSource (std::move (level)),
      readoutSource (std::move (readout)),
      levelRange (fullScale)
{
    setLookAndFeel (&look);

    logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    // Headings (#) and the power button (!) take no cell; gaps, reset buttons and specs with
    // unknown names do. The count runs over all sections, so two sections of three cells give six
    // columns. The lower limit of 1 keeps the grid at least one cell wide when there are no cells.
    int cells = 0;
    for (auto& spec : specs)
        if (! spec.startsWithChar ('#') && ! spec.startsWithChar ('!'))
            ++cells;
    columns = juce::jlimit (1, 7, cells);

    int column = 0, rowTop = 0, rowHeight = rowHeightNormal;
    bool inGroup = false;

    // Wrapping adds the height of the row being left, so anything that makes a row taller must set
    // rowHeight before calling this.
    auto advance = [&]
    {
        if (++column == columns)
        {
            rowTop += rowHeight;
            column = 0;
            rowHeight = rowHeightNormal;
        }
    };

    for (auto& spec : specs)
    {
        // A heading ends a partly filled row; a full row was already added by advance(), so
        // nothing is pending at column 0. With two normal cells placed at rowTop 0, the heading
        // lands at 0 + 126 + 10 = 136 and the next controls start at 166. A heading at the very
        // top gets no gap above it.
        if (spec.startsWithChar ('#'))
        {
            const int pending = column > 0 ? rowHeight : 0;
            if (column > 0)
                rowHeight = rowHeightNormal;
            column = 0;
            rowTop += pending;
            if (rowTop > 0 || ! sections.empty())
                rowTop += 10;
            sections.push_back ({ spec.substring (1), rowTop });
            rowTop += 30;
            continue;
        }

        if (spec.startsWithChar ('!'))
        {
            addPowerButton (spec.substring (1));
            continue;
        }

        if (spec == "_")
        {
            advance();
            continue;
        }

        if (spec.startsWithChar ('*'))
        {
            addResetButton (spec.substring (1), column * cellWidth, rowTop);
            advance();
            continue;
        }

        // The brackets come off before the kind character is read, so "[~mode]" is a group of one
        // control, of kind ~, for the parameter "mode". A kind character in front of the bracket
        // would not be followed by a recognised group.
        auto text = spec;
        const bool opensGroup = text.startsWithChar ('[');
        if (opensGroup)
            text = text.substring (1);
        const bool closesGroup = text.endsWithChar (']');
        if (closesGroup)
            text = text.dropLastCharacters (1);

        // "=" forces a choice box, "~" inverts a two-way button or asks for a three-state one, "|"
        // makes a fader and "?" a dormant knob. Only one is taken: "|?gain" would look up a
        // parameter called "?gain".
        juce::juce_wchar kind = 0;
        if (text.isNotEmpty() && juce::String ("=~|?").containsChar (text[0]))
        {
            kind = text[0];
            text = text.substring (1);
        }

        auto id = text;
        juce::String toggleId;
        // "tone>flag" is a knob for "tone" with "flag" as its companion toggle. Only addSlider()
        // uses the second name, so it has no effect on choice parameters.
        if (text.containsChar ('>'))
        {
            id = text.upToFirstOccurrenceOf (">", false, false);
            toggleId = text.fromFirstOccurrenceOf (">", false, false);
        }

        auto* param = state.getParameter (id);
        if (param == nullptr)
        {
            // Every control spec must name a parameter of the tree. In release builds the cell stays empty.
            jassertfalse;
            advance();
            continue;
        }

        // A group is a pair of inclusive indices into controls. It is pushed before the control is
        // added, so the current size is that control's index. Opening with three controls present
        // gives {3, 3}, and two more members make it {3, 5}. Doing this after the parameter lookup
        // ensures that the first index belongs to a control that really gets added.
        if (opensGroup)
        {
            inGroup = true;
            groups.push_back ({ controls.size(), controls.size() });
        }

        auto& c = *controls.add (new Control());
        c.id = id;
        c.x = column * cellWidth;
        c.y = rowTop;

        if (inGroup)
        {
            c.grouped = true;
            groups.back().second = controls.size() - 1;
            if (closesGroup)
                inGroup = false;
        }

        // Must precede advance(): a fader in the last column wraps at once, and the row has to add
        // 210 rather than 126.
        if (kind == '|')
        {
            c.height = 206;
            rowHeight = rowHeightTall;
        }

        advance();

        c.label.setText (param->getName (64), juce::dontSendNotification);
        c.label.setJustificationType (juce::Justification::centred);
        c.label.setFont (juce::FontOptions (13.0f));
        addAndMakeVisible (c.label);

        // Two choices give a toggle button unless "=" is set, three give a cycling button only
        // with "~", and other choice lists get a box. Parameters of other classes, bools included,
        // become sliders.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        {
            const int count = choice->choices.size();
            if (kind != '=' && count == 2)
                addChoiceButton (c, *choice, kind == '~');
            else if (kind == '~' && count == 3)
                addThreeStateButton (c, *choice);
            else
            {
                // The items must be in place before the attachment is made, since it selects the
                // current one straight away. Item ids start at 1 because a ComboBox reserves 0 for
                // no selection.
                c.combo = std::make_unique<juce::ComboBox>();
                c.combo->addItemList (param->getAllValueStrings(), 1);
                addAndMakeVisible (*c.combo);
                c.comboAttachment =
                    std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, id, *c.combo);
            }
        }
        else
        {
            addSlider (c, kind == '|', kind == '?', toggleId);
        }
    }

    // advance() adds only full rows, so the last partial one is counted here.
    if (column > 0)
        rowTop += rowHeight;

    // Widgets style their inner parts (a slider's text box) from the look they see when created,
    // before they had a parent; let them pick up the editor's look now.
    sendLookAndFeelChange();

    if (std::getenv ("OX_NEON") != nullptr)
    {
        setNeonBackdrop (false);
        repaint();
    }

    // Comes after every control exists, because setSize() calls resized(). Three normal cells in
    // one row without a group give 3 * 104 + 260 = 572 wide, and a height of 126 + 56 = 182 raised
    // to the minimum of 220.
    setSize (columns * cellWidth + 260, juce::jmax (220, rowTop + 56 + (groups.empty() ? 0 : 7)));
    startTimer (33);
}

// JUCE requires that no component still refers to a look-and-feel when it is destroyed, and look
// is a member of this editor.
Editor::~Editor() { setLookAndFeel (nullptr); }

void Editor::addPowerButton (const juce::String& id)
{
    auto* param = state.getParameter (id);
    if (param == nullptr)
    {
        // The power spec must name a parameter of the tree; release builds leave the button out.
        jassertfalse;
        return;
    }

    // The old attachment drives the old button, so it goes first.
    powerAttachment.reset();
    powerButton = std::make_unique<juce::TextButton> ("BYPASS");
    auto* b = powerButton.get();
    b->getProperties().set ("oxFlat", true);
    b->getProperties().set ("oxPower", true);
    b->setColour (juce::TextButton::buttonOnColourId, kBlue);
    b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible (*b);

    // The callback receives the plain value, not the normalised one. Setting the toggle state
    // without notification keeps a parameter change from being treated as a click.
    powerAttachment = std::make_unique<juce::ParameterAttachment> (
        *param, [b] (float v) { b->setToggleState (v > 0.5f, juce::dontSendNotification); }, nullptr);
    // The click writes only the parameter; the button lights up through the attachment callback,
    // so it shows the same state whether the change came from here or from the host.
    b->onClick = [this, param]
    {
        powerAttachment->setValueAsCompleteGesture (isOn (*param) ? 0.0f : 1.0f);
    };
    // A ParameterAttachment does not call back on construction, so without this the button would
    // ignore the current value until the first change.
    powerAttachment->sendInitialUpdate();
}

// The spec is a caption, optionally followed by a colon and comma-separated parameter names:
// "Reset:gain, tone" resets two. The control's id stays empty, which marks it as belonging to no
// single parameter.
void Editor::addResetButton (const juce::String& spec, int x, int y)
{
    auto& c = *controls.add (new Control());
    c.x = x;
    c.y = y;

    juce::StringArray names;
    auto caption = spec;
    if (spec.containsChar (':'))
    {
        caption = spec.upToFirstOccurrenceOf (":", false, false);
        names.addTokens (spec.fromFirstOccurrenceOf (":", false, false), ",", "");
    }

    c.button = std::make_unique<juce::TextButton> (caption);
    addAndMakeVisible (*c.button);
    c.button->onClick = [this, names]
    {
        // Names are looked up at click time and unknown ones are skipped. Each parameter gets its
        // own gesture, so the host sees separate complete edits. getDefaultValue() is normalised,
        // as setValueNotifyingHost() expects.
        for (auto& name : names)
        {
            if (auto* p = state.getParameter (name.trim()))
            {
                p->beginChangeGesture();
                p->setValueNotifyingHost (p->getDefaultValue());
                p->endChangeGesture();
            }
        }
    };
}

// The button shows the current choice's name and is lit on the second choice, or on the first when
// invert is set: for "Active"/"Bypass", inverting lights it on "Active".
void Editor::addChoiceButton (Control& c, juce::AudioParameterChoice& param, bool invert)
{
    c.button = std::make_unique<juce::TextButton>();
    auto* b = c.button.get();
    addAndMakeVisible (*b);

    const auto choices = param.choices;
    c.buttonAttachment = std::make_unique<juce::ParameterAttachment> (
        param,
        [b, choices, invert] (float v)
        {
            const int index = v > 0.5f ? 1 : 0;
            const auto text = choices[index];
            if (b->getButtonText() != text)
                b->setButtonText (text);
            b->setToggleState ((index == 1) != invert, juce::dontSendNotification);
        },
        nullptr);

    auto* attachment = c.buttonAttachment.get();
    juce::RangedAudioParameter* p = &param;
    b->onClick = [attachment, p]
    {
        attachment->setValueAsCompleteGesture (isOn (*p) ? 0.0f : 1.0f);
    };
    attachment->sendInitialUpdate();
}

void Editor::addThreeStateButton (Control& c, juce::AudioParameterChoice& param)
{
    c.button = std::make_unique<juce::TextButton>();
    auto* b = c.button.get();
    addAndMakeVisible (*b);

    const auto choices = param.choices;
    const bool hasOff = choices.contains ("Off");
    c.buttonAttachment = std::make_unique<juce::ParameterAttachment> (
        param,
        [b, choices, hasOff] (float v)
        {
            // The button is lit for every choice except one named exactly "Off", so a list without
            // that name is always lit. The separate colour for the last choice is used only when
            // the list has an "Off".
            const int r = juce::roundToInt (v);
            const auto text = choices[juce::jlimit (0, 2, r)];
            b->setColour (juce::TextButton::buttonOnColourId, r == 2 && hasOff ? juce::Colour (0xFFFF9F43) : kCyan);
            if (b->getButtonText() != text)
                b->setButtonText (text);
            b->setToggleState (text != "Off", juce::dontSendNotification);
            b->repaint();
        },
        nullptr);

    auto* attachment = c.buttonAttachment.get();
    juce::RangedAudioParameter* p = &param;
    b->onClick = [attachment, p, hasOff]
    {
        // With an "Off" choice a click goes from off to the last choice first.
        static constexpr int nextOff[] = { 2, 0, 1 };
        // Indexed by the current choice: "Off", "Slow", "Fast" runs 0, 2, 1, 0, while "A", "B",
        // "C" runs 0, 1, 2, 0.
        static constexpr int nextSeq[] = { 1, 2, 0 };
        // getValue() is normalised, so with three choices 0.5 converts back to index 1.
        const int i = juce::jlimit (0, 2, juce::roundToInt (p->convertFrom0to1 (p->getValue())));
        attachment->setValueAsCompleteGesture ((float) (hasOff ? nextOff[i] : nextSeq[i]));
    };
    attachment->sendInitialUpdate();
}

void Editor::addSlider (Control& c, bool fader, bool dormant, const juce::String& toggleId)
{
    // Null both without a companion and with an unknown name; the control is then a plain slider.
    auto* toggleParam = toggleId.isNotEmpty() ? state.getParameter (toggleId) : nullptr;
    // A companion must name a parameter of the tree; release builds make the control without one.
    jassert (toggleId.isEmpty() || toggleParam != nullptr);

    c.slider = std::make_unique<juce::Slider> (
        fader ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    auto* s = c.slider.get();
    if (fader)
    {
        s->setColour (juce::Slider::trackColourId, kCyan);
        s->setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF3A3F4D));
        s->setColour (juce::Slider::thumbColourId, kCream);
    }
    // With a companion, the button below the knob displays the value, so the text box would be
    // redundant.
    s->setTextBoxStyle (toggleParam != nullptr ? juce::Slider::NoTextBox : juce::Slider::TextBoxBelow, false, 76, 18);
    addAndMakeVisible (*s);
    c.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, c.id, *s);

    // With mouse clicks switched off, presses fall through to the editor, whose mouseDown() wakes
    // the knob.
    if (dormant)
    {
        c.dormant = true;
        s->setAlpha (0.38f);
        c.label.setAlpha (0.55f);
        s->setInterceptsMouseClicks (false, false);
    }

    if (toggleParam == nullptr)
        return;

    c.button = std::make_unique<juce::TextButton>();
    auto* b = c.button.get();
    b->setColour (juce::TextButton::buttonOnColourId, kBlue);
    b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    c.hasToggle = true;
    addAndMakeVisible (*b);
    c.toggleParam = toggleParam;

    // The lit text is the companion's second choice in capitals, or "BYPASS" when it is not a
    // choice parameter. A second choice of "Off" gets a muted colour instead of the blue one.
    juce::String onLabel ("BYPASS");
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (toggleParam);
        choice != nullptr && choice->choices.size() >= 2)
        onLabel = choice->choices[1].toUpperCase();
    if (onLabel == "OFF")
    {
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF3A4050));
        b->setColour (juce::TextButton::textColourOnId, kCream.withAlpha ((juce::uint8) 0xCC));
    }

    // While the companion is on, the knob is dimmed and deaf and the lit button shows the on-label;
    // while it is off, the button shows the knob's value.
    auto refresh = [s, b, toggleParam, onLabel]
    {
        const bool on = isOn (*toggleParam);
        s->setInterceptsMouseClicks (! on, ! on);
        const auto text = on ? onLabel : s->getTextFromValue (s->getValue());
        if (b->getButtonText() != text)
            b->setButtonText (text);
        b->setToggleState (on, juce::dontSendNotification);
        s->setAlpha (on ? 0.35f : 1.0f);
    };

    c.buttonAttachment = std::make_unique<juce::ParameterAttachment> (
        *toggleParam, [refresh] (float) { refresh(); }, nullptr);
    auto* attachment = c.buttonAttachment.get();
    b->onClick = [attachment, toggleParam]
    {
        attachment->setValueAsCompleteGesture (isOn (*toggleParam) ? 0.0f : 1.0f);
    };
    // Turning the knob must also refresh the button, which shows its value. The direct call below
    // sets the initial state, after the slider attachment has supplied the value and its text
    // conversion.
    s->onValueChange = refresh;
    refresh();
}

// The initial state of -1 matches neither true nor false, so the rule is applied on the next timer
// tick whatever the predicate returns.
void Editor::setEnabledWhen (const juce::String& id, std::function<bool()> when)
{
    enableRules.push_back ({ id, std::move (when), -1 });
}

void Editor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int header = juce::jmin (h, headerHeight);
    const int panel = juce::jmin (w, panelWidth);

    gridArea = { panelWidth, headerHeight, columns * cellWidth, h - 56 };

    if (powerButton != nullptr)
        powerButton->setBounds (columns * cellWidth + 84, 11, 98, 24);

    // The clamps keep the level area from getting a negative size in a tiny window. At 572 x 220
    // the strip is 70 wide, and the area inside it starts at x = 526, y = 66 and measures 22 x
    // 128.
    const int restWidth = w - panel;
    const int restHeight = h - header;
    const int m = juce::jmin (restWidth, 70);
    levelArea = { panel + restWidth - m + 24, header + 18, juce::jmax (m - 48, 0), juce::jmax (restHeight - 44, 0) };

    for (auto* c : controls)
    {
        const int x = panel + c->x;
        const int y = header + c->y;
        const int captionHeight = juce::jmin (c->height, 18);
        const int top = y + captionHeight;
        const int rest = c->height - captionHeight;

        c->label.setBounds (x, y, cellWidth, captionHeight);

        // The button takes the bottom 20 pixels and the knob the rest: a 206 high fader has 188
        // below its caption, split into 168 and 20. The continue skips the centred button
        // placement below.
        if (c->hasToggle)
        {
            const int t = juce::jmin (rest, 20);
            c->button->setBounds (x + 14, top + (rest - t) - (20 - t) / 2, 76, 20);
            c->slider->setBounds (x, top, cellWidth, rest - t);
            continue;
        }

        if (c->slider != nullptr)
            c->slider->setBounds (x, top, cellWidth, rest);

        if (c->button != nullptr)
        {
            const int buttonTop = top + (rest - 28) / 2;
            c->button->setBounds (x + 6, buttonTop, 92, 28);
            // A lone button has its caption moved down to sit about 4 pixels above it. The choice
            // box branch uses an equivalent offset, so captions of both kinds line up along a row.
            if (c->slider == nullptr)
                c->label.setBounds (x, top + (rest - 18) / 2 - 27, cellWidth, 18);
            if (c->grouped)
                c->button->setBounds (x + 10, buttonTop, 84, 28);
        }

        if (c->combo != nullptr)
        {
            c->combo->setBounds (x + 6, top + (rest - 26) / 2, 92, 26);
            c->label.setBounds (x, top + rest / 2 - 36, cellWidth, 18);
        }
    }
}

void Editor::mouseDown (const juce::MouseEvent& e)
{
    // Presses reach the editor only through knobs that do not take clicks: dormant ones and
    // ones whose companion is on.
    const auto pos = e.getEventRelativeTo (this).position;
    for (auto* c : controls)
    {
        if (c->slider == nullptr || ! c->slider->getBounds().toFloat().contains (pos))
            continue;

        // The first press only wakes the knob and leaves its value alone; it takes a new press to
        // turn it.
        if (c->dormant)
        {
            c->dormant = false;
            c->slider->setAlpha (1.0f);
            c->label.setAlpha (1.0f);
            c->slider->setInterceptsMouseClicks (true, true);
            return;
        }

        if (c->toggleParam != nullptr && isOn (*c->toggleParam))
        {
            // Switching the companion off is enough, as its attachment callback restores the
            // knob's opacity and mouse handling.
            c->buttonAttachment->setValueAsCompleteGesture (0.0f);
            return;
        }
    }
}

void Editor::mouseMove (const juce::MouseEvent&) { setMouseCursor (juce::MouseCursor::NormalCursor); }

void Editor::mouseDrag (const juce::MouseEvent&) {}
void Editor::mouseUp (const juce::MouseEvent&) {}
void Editor::paintOverChildren (juce::Graphics&) {}

void Editor::applyEnableRules()
{
    // Widgets are touched only when a predicate's result flips. Writing the alpha on every tick
    // would keep overwriting the dimming set for dormant knobs and active companions.
    for (auto& rule : enableRules)
    {
        const int s = rule.when() ? 1 : 0;
        if (s == rule.lastState)
            continue;
        rule.lastState = s;

        const bool enabled = s == 1;
        for (auto* c : controls)
        {
            if (c->id != rule.id)
                continue;

            // The casts give three different pointer types the common type a braced list needs;
            // absent widgets are null and skipped.
            for (juce::Component* widget : { (juce::Component*) c->slider.get(), (juce::Component*) c->combo.get(),
                                             (juce::Component*) c->button.get() })
            {
                if (widget != nullptr)
                {
                    widget->setEnabled (enabled);
                    widget->setAlpha (enabled ? 1.0f : 0.3f);
                }
            }
            c->label.setAlpha (enabled ? 1.0f : 0.45f);
        }
    }
}

void Editor::timerCallback()
{
    if (processor.getLatencySamples() != paintedLatency)
        repaint (0, 0, getWidth(), headerHeight);

    applyEnableRules();

    // The level rises at once and falls by a fifth of the remaining distance per tick: from 30
    // towards 0 it shows 24, then 19.2, then 15.36. Negative readings count as 0.
    const float target = juce::jmax (0.0f, levelSource());
    if (levelShown < target)
        levelShown = target;
    else
        levelShown = 0.8f * levelShown + 0.2f * target;

    repaint (levelArea.expanded (30, 22).getIntersection (getLocalBounds()));
}
} // namespace ox
