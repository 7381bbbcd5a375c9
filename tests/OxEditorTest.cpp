/*
 * Builds an ox::Editor from lists of short control strings and checks what comes out: the widgets,
 * their places in the grid, the way they follow and drive parameters, and the painted pixels. The
 * fixture owns a small processor plus the level and readout that the editor reads through
 * callbacks, so a test changes those and then calls timerCallback or takes a snapshot itself.
 * Nothing here runs a message loop: clicks, presses and ticks are direct calls, and results are
 * read straight afterwards. Layout expectations come in two coordinate systems, cells relative to
 * the grid and component bounds relative to the editor.
 */
#include "TestSupport.h"
#include "ox/Editor.h"
#include "source/plugin/Processor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A processor with one parameter of every shape the control strings tell apart.
class TestProcessor : public BareProcessor
{
public:
    // layout() is static because it runs while state is still being constructed, so it cannot
    // depend on any member of the processor.
    TestProcessor() : state (*this, nullptr, "TEST", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        using namespace juce;
        AudioProcessorValueTreeState::ParameterLayout params;
        // The last argument is the default index, so a choice starts at its first entry. Tests
        // that expect "Off" or "Left" on a fresh editor rely on that.
        auto choice = [&params] (const char* id, const char* name, StringArray choices)
        {
            params.add (std::make_unique<AudioParameterChoice> (ParameterID { id, 1 }, name, choices, 0));
        };
        // Values run from 0 to 100 in steps of 1, which is why a knob at its default of 25 is
        // expected to read "25" with no decimals.
        auto number = [&params] (const char* id, const char* name, float defaultValue)
        {
            params.add (std::make_unique<AudioParameterFloat> (
                ParameterID { id, 1 }, name, NormalisableRange<float> (0.0f, 100.0f, 1.0f), defaultValue));
        };

        // The number of choices and the wording both matter below: two, three and five entries
        // lead to different widgets, and the tests treat a first entry called "Off" differently
        // from one that is not.
        choice ("two", "Two", { "Off", "On" });
        choice ("flip", "Flip", { "Left", "Right" });
        choice ("three", "Three", { "Off", "A", "B" });
        choice ("seq", "Seq", { "X", "Y", "Z" });
        choice ("many", "Many", { "a", "b", "c", "d", "e" });
        choice ("mode", "Mode", { "Free", "Sync" });
        // The order is reversed on purpose for the companion test: index 1, the engaged state,
        // carries the text "Off".
        choice ("mute", "Mute", { "On", "Off" });
        number ("k1", "Knob One", 25.0f);
        number ("k2", "Knob Two", 60.0f);
        number ("k3", "Knob Three", 50.0f);
        number ("k4", "Knob Four", 50.0f);
        number ("gain", "Gain", 0.0f);
        // The id begins with the character that alone means an empty cell, so a parser that looked
        // at the first character and no further would lose this knob.
        number ("_k", "Underscore", 50.0f);
        return params;
    }

    // Takes a value in the parameter's own units, a choice index for choices, and normalises it,
    // since setValueNotifyingHost expects 0 to 1. For "three", 2 becomes 1.0. Listeners are told,
    // which is how an editor that is already open hears of the change.
    void set (const juce::String& id, float realValue)
    {
        auto* p = state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    // Reads the tree's raw value, which is in the parameter's own units and not normalised, so it
    // can be compared directly with what was passed to set.
    float get (const juce::String& id) { return state.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState state;
};

// Fifteen strings give fourteen controls, because "!bypass" becomes the power button and takes no
// cell. The rest fill two rows of seven, the second starting at "freeze".
const juce::StringArray echoSpecs { "!bypass", "=style", "=route",  "sync",  "time", "=note",  "feedback", "mix",
                                    "freeze",  "lowcut", "highcut", "drive", "mod",  "spread", "duck" };

struct EditorTest : ::testing::Test
{
    TestProcessor proc;
    float level = 0.0f;
    juce::String readout = "120 ms";

    // The two lambdas capture the fixture and read level and readout when the editor calls them,
    // so a test may change either after the editor is built. The editor must therefore not outlive
    // the fixture. The 60.0f is the reading at which PixelsOfTheMeter expects a full meter.
    std::unique_ptr<ox::Editor> make (const juce::StringArray& specs, juce::String subtitle = "Sub")
    {
        return std::make_unique<ox::Editor> (
            proc, proc.state, specs, "Test", subtitle, [this] { return level; }, 60.0f, [this] { return readout; });
    }

    // Looks up by parameter id and throws when there is none, so a missing control fails the test
    // instead of giving a null reference. Reset buttons have an empty id and are reached by index;
    // the power button is not in this list at all.
    static ox::Editor::Control& control (ox::Editor& e, const juce::String& id)
    {
        for (auto* c : e.controls)
            if (c->id == id)
                return *c;
        throw std::runtime_error ("no control " + id.toStdString());
    }
};

// What a control became, in a few words, for table comparisons.
std::string describe (const ox::Editor::Control& c)
{
    // The order of the tests matters. A reset control also has a button, so the empty id is
    // checked first, and a knob with a companion has both a slider and a button, so the slider is
    // checked before the button.
    std::string kind;
    if (c.id.isEmpty())
        kind = "reset";
    else if (c.slider != nullptr)
        kind = c.slider->getSliderStyle() == juce::Slider::LinearVertical ? "fader" : "knob";
    else if (c.combo != nullptr)
        kind = "combo";
    else if (c.button != nullptr)
        kind = "button";
    if (c.dormant)
        kind += " dormant";
    if (c.hasToggle)
        kind += " +toggle";
    // The position is the cell's offset within the grid, not a place in the editor: a control
    // described as @104,0 has its cell at x 294, since the grid begins at x 190. A reset has no
    // id, which leaves two spaces in "reset  @0,0 h122".
    return kind + " " + c.id.toStdString() + " @" + std::to_string (c.x) + "," + std::to_string (c.y) + " h"
        + std::to_string (c.height) + (c.grouped ? " grouped" : "");
}

std::vector<std::string> describeAll (const ox::Editor& e)
{
    std::vector<std::string> out;
    for (auto* c : e.controls)
        out.push_back (describe (*c));
    return out;
}

// The event is handed straight to mouseDown and is never dispatched, so no hit test takes place
// and p must already be in target's coordinates. It describes a single click without modifiers or
// dragging, with the press position and time equal to the current ones.
juce::MouseEvent pressAt (juce::Component& target, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             p,
             {},
             1.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &target,
             &target,
             now,
             p,
             now,
             1,
             false };
}

// Paints the whole editor at once at a scale of 1, so a pixel in the image has the same
// coordinates as the point in the editor.
juce::Image snapshot (ox::Editor& e) { return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f); }

// Within a couple of steps per channel: the renderer's blending rounds differently from Colour's.
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    auto d = [] (int a, int b)
    {
        return std::abs (a - b);
    };
    // The tolerance is inclusive and applies to each channel separately, alpha included. With the
    // default of 2, a red of 30 accepts 28 to 32.
    if (d (actual.getRed(), expected.getRed()) <= tolerance && d (actual.getGreen(), expected.getGreen()) <= tolerance
        && d (actual.getBlue(), expected.getBlue()) <= tolerance
        && d (actual.getAlpha(), expected.getAlpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not "
                                         << expected.toDisplayString (true);
}

juce::Colour over (juce::Colour below, juce::Colour above) { return below.overlaidWith (above); }

// Components keep their alpha as a byte.
constexpr float alphaStep = 1.0f / 255.0f;

//==============================================================================
TEST_F (EditorTest, EachSpecFormMakesItsWidget)
{
    struct Row
    {
        const char* spec;
        std::string expected;
        juce::String label;
    };
    // The number of choices picks the widget: two give a button unless "=" asks for a combo, three
    // give a combo unless "~" asks for a button, and five stay a combo even with "~". On a
    // continuous parameter "=" and "~" change nothing. A "|" makes the cell 206 high even where
    // the widget remains a button.
    const Row rows[] = {
        { "k1", "knob k1 @0,0 h122", "Knob One" },
        { "=k1", "knob k1 @0,0 h122", "Knob One" },
        { "~k1", "knob k1 @0,0 h122", "Knob One" },
        { "|k1", "fader k1 @0,0 h206", "Knob One" },
        { "?k1", "knob dormant k1 @0,0 h122", "Knob One" },
        { "k1>mode", "knob +toggle k1 @0,0 h122", "Knob One" },
        { "two", "button two @0,0 h122", "Two" },
        { "?two", "button two @0,0 h122", "Two" },
        { "~two", "button two @0,0 h122", "Two" },
        { "|two", "button two @0,0 h206", "Two" },
        { "=two", "combo two @0,0 h122", "Two" },
        { "two>mode", "button two @0,0 h122", "Two" },
        { "~three", "button three @0,0 h122", "Three" },
        { "three", "combo three @0,0 h122", "Three" },
        { "?three", "combo three @0,0 h122", "Three" },
        { "many", "combo many @0,0 h122", "Many" },
        { "~many", "combo many @0,0 h122", "Many" },
        { "_k", "knob _k @0,0 h122", "Underscore" },
        { "~?k1", "", "" }, // a second prefix becomes part of the id, which the tree lacks
        { "*Reset:k1", "reset  @0,0 h122", "" },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.spec);
        auto e = make ({ row.spec });
        // The column is counted even in the row that creates no control: a string whose id is not
        // found still takes up its cell.
        EXPECT_EQ (e->columns, 1);
        if (row.expected.empty())
        {
            EXPECT_TRUE (e->controls.isEmpty());
            continue;
        }
        ASSERT_EQ (e->controls.size(), 1);
        EXPECT_EQ (describe (*e->controls[0]), row.expected);
        EXPECT_EQ (e->controls[0]->label.getText(), row.label);
        // A label is added to the editor just when it has text. The reset button shows its name on
        // itself and has none.
        EXPECT_EQ (e->controls[0]->label.getParentComponent() == e.get(), row.label.isNotEmpty());
        // A companion after ">" is taken up by a knob; on "two" it is dropped, leaving a plain
        // button.
        EXPECT_EQ (e->controls[0]->toggleParam != nullptr, juce::String (row.spec) == "k1>mode");
    }
}

TEST_F (EditorTest, CursorGroupsSectionsAndEmptyCells)
{
    // The first seven cells fill a row and "[seq" wraps to the next. "_" uses column 4 without
    // creating a control, which is why k3 sits at 520 and not 416, while "!two" uses no cell.
    auto e = make ({ "[k1", "*R:k1", "two", "k2]", "_", "k3", "[flip", "[seq", "many", "!two" });
    EXPECT_EQ (e->columns, 7);
    // The reset button lies between the ends of the first group but is not marked as grouped
    // itself. The ranges in groups are indices into controls, so they count it and do not count
    // the empty cell.
    EXPECT_EQ (describeAll (*e),
               (std::vector<std::string> { "knob k1 @0,0 h122 grouped", "reset  @104,0 h122",
                                           "button two @208,0 h122 grouped", "knob k2 @312,0 h122 grouped",
                                           "knob k3 @520,0 h122", "button flip @624,0 h122 grouped",
                                           "combo seq @0,126 h122 grouped", "combo many @104,126 h122 grouped" }));
    // A group left open ends at the last control; a "[" inside an open group starts a new one.
    EXPECT_EQ (e->groups, (std::vector<std::pair<int, int>> { { 0, 3 }, { 5, 5 }, { 6, 7 } }));
    EXPECT_NE (e->powerButton, nullptr);
    EXPECT_EQ (e->getWidth(), 988);
    // Two rows of 126 make 252, the frame adds 56, and having a group adds 7.
    EXPECT_EQ (e->getHeight(), 252 + 56 + 7);

    // Opening and closing on the same string gives a group of one, whose first and last index are
    // equal, and k3 after it stays outside.
    auto single = make ({ "k1", "[k2]", "k3" });
    EXPECT_EQ (single->groups, (std::vector<std::pair<int, int>> { { 1, 1 } }));
}

TEST_F (EditorTest, EditorSizes)
{
    struct Row
    {
        juce::StringArray specs;
        int columns, width, height;
    };
    // Width is 260 plus 104 for each column, so three columns give 572. Height is 56 plus 126 for
    // a normal row or 210 for a row with a fader in it, with 7 more for groups, but not less than
    // 220: one row would need 182, or 189 with a group, and both come out as 220.
    const Row rows[] = {
        { { "k1" }, 1, 364, 220 },
        { { "!two", "#Only" }, 1, 364, 220 },
        { { "#A", "k1", "k2", "#B", "k3" }, 3, 572, 378 },
        { { "k1", "k2", "k3", "k4", "_", "_", "_", "gain" }, 7, 988, 308 },
        { { "k1", "|k2", "k3", "k4", "_", "_", "_", "gain" }, 7, 988, 210 + 126 + 56 },
        { { "k1", "k2", "k3", "k4", "_", "_", "_", "|gain" }, 7, 988, 126 + 210 + 56 },
        { { "[k1", "k2]", "k3", "k4", "_", "_", "_", "gain" }, 7, 988, 308 + 7 },
        { { "[k1]" }, 1, 364, 220 },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.specs.joinIntoString (" "));
        auto e = make (row.specs);
        EXPECT_EQ (e->columns, row.columns);
        EXPECT_EQ (e->getWidth(), row.width);
        EXPECT_EQ (e->getHeight(), row.height);
    }

    // A header takes 30, so the first row starts at y 30. That row's 126 and a further gap of 10
    // put the second section at 166 and its knob at 196. Adding the last row and the frame gives
    // 196 + 126 + 56 = 378.
    auto sections = make ({ "#A", "k1", "k2", "#B", "k3" });
    ASSERT_EQ (sections->sections.size(), 2u);
    EXPECT_EQ (sections->sections[0].title, "A");
    EXPECT_EQ (sections->sections[0].y, 0);
    EXPECT_EQ (sections->sections[1].title, "B");
    EXPECT_EQ (sections->sections[1].y, 166);
    EXPECT_EQ (describeAll (*sections),
               (std::vector<std::string> { "knob k1 @0,30 h122", "knob k2 @104,30 h122", "knob k3 @0,196 h122" }));
}

TEST_F (EditorTest, PluginSpecsGiveTheEchoLayout)
{
    // Uses the plug-in's own processor and parameter tree, so an id in echoSpecs that no longer
    // matches the plug-in shows up here as a missing control.
    EchoProcessor echo;
    ox::Editor e (
        echo, echo.apvts, echoSpecs, "Dede", "Dede", [] { return 0.0f; }, 60.0f,
        [] { return juce::String ("350 ms"); });
    EXPECT_EQ (e.columns, 7);
    EXPECT_EQ (e.controls.size(), 14);
    EXPECT_EQ (e.getWidth(), 988);
    EXPECT_EQ (e.getHeight(), 308);
    // The meter is tied to the right and bottom edges: x is 988 - 46 = 942 and the height is 308 -
    // 92 = 216.
    EXPECT_EQ (e.gridArea, juce::Rectangle<int> (190, 48, 728, 252));
    EXPECT_EQ (e.levelArea, juce::Rectangle<int> (942, 66, 22, 216));
    ASSERT_NE (e.powerButton, nullptr);
    EXPECT_EQ (e.powerButton->getBounds(), juce::Rectangle<int> (812, 11, 98, 24));
    EXPECT_EQ (e.powerButton->getButtonText(), "BYPASS");
    EXPECT_TRUE (e.logo.isValid());
    EXPECT_NE (control (e, "style").combo, nullptr);
    EXPECT_NE (control (e, "sync").button, nullptr);
    EXPECT_EQ (control (e, "sync").button->getButtonText(), "Sync");
    EXPECT_EQ (control (e, "duck").x, 624);
    EXPECT_EQ (control (e, "duck").y, 126);
}

TEST_F (EditorTest, NeonBackdropFollowsTheEnvironment)
{
    const char* saved = std::getenv ("OX_NEON");
    // The text is copied before the variable is changed, because the pointer from getenv may no
    // longer be valid after that. Later on, saved serves just to tell whether the variable was
    // set.
    const std::string previous = saved != nullptr ? saved : "";

    unsetEnvironment ("OX_NEON");
    EXPECT_FALSE (make ({ "k1" })->backdrop);
    setEnvironment ("OX_NEON", "1");
    EXPECT_TRUE (make ({ "k1" })->backdrop);
    // Set, even if empty, is enough. Windows cannot hold an empty variable: setting "" removes it, so
    // there the editor keeps its plain backdrop.
    setEnvironment ("OX_NEON", "");
#if JUCE_WINDOWS
    EXPECT_FALSE (make ({ "k1" })->backdrop);
#else
    EXPECT_TRUE (make ({ "k1" })->backdrop);
#endif

    // Puts the caller's environment back for the tests that follow in this process. The checks
    // above are EXPECT and not ASSERT, so a failure among them does not return before this point.
    if (saved != nullptr)
        setEnvironment ("OX_NEON", previous.c_str());
    else
        unsetEnvironment ("OX_NEON");
}

TEST_F (EditorTest, ControlBounds)
{
    // Seven strings fill the first row and "*Go:k1" starts the second. The fader makes the first
    // row 210 high, which is why the last button is expected 210 further down.
    auto e = make ({ "k1", "two", "many", "|k2", "k3>mode", "[k4", "flip]", "*Go:k1" });
    EXPECT_EQ (e->columns, 7);
    const int y = 48;
    auto x = [] (int column)
    {
        return 190 + column * 104;
    };

    // A knob cell is 18 of label plus 104 of slider. With a companion the same 122 is shared out
    // as 18 + 84 + 20, and in a fader's cell the slider grows to 188, giving 206.
    EXPECT_EQ (control (*e, "k1").slider->getBounds(), juce::Rectangle<int> (x (0), y + 18, 104, 104));
    EXPECT_EQ (control (*e, "k1").label.getBounds(), juce::Rectangle<int> (x (0), y, 104, 18));
    EXPECT_EQ (control (*e, "two").button->getBounds(), juce::Rectangle<int> (x (1) + 6, y + 56, 92, 28));
    EXPECT_EQ (control (*e, "two").label.getBounds(), juce::Rectangle<int> (x (1), y + 34, 104, 18));
    EXPECT_EQ (control (*e, "many").combo->getBounds(), juce::Rectangle<int> (x (2) + 6, y + 57, 92, 26));
    EXPECT_EQ (control (*e, "many").label.getBounds(), juce::Rectangle<int> (x (2), y + 34, 104, 18));
    EXPECT_EQ (control (*e, "k2").slider->getBounds(), juce::Rectangle<int> (x (3), y + 18, 104, 188));
    EXPECT_EQ (control (*e, "k3").slider->getBounds(), juce::Rectangle<int> (x (4), y + 18, 104, 84));
    EXPECT_EQ (control (*e, "k3").button->getBounds(), juce::Rectangle<int> (x (4) + 14, y + 102, 76, 20));
    // The companion button shows the value in place of the text box, so the slider must not have
    // one of its own.
    EXPECT_EQ (control (*e, "k3").slider->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (control (*e, "k1").slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    // Inside a group the side margin is 10 and not 6, which narrows the button from 92 to 84.
    EXPECT_EQ (control (*e, "flip").button->getBounds(), juce::Rectangle<int> (x (6) + 10, y + 56, 84, 28));
    EXPECT_EQ (control (*e, "flip").label.getBounds(), juce::Rectangle<int> (x (6), y + 34, 104, 18));
    EXPECT_EQ (e->controls[7]->button->getBounds(), juce::Rectangle<int> (x (0) + 6, y + 210 + 56, 92, 28));
    EXPECT_EQ (e->controls[7]->button->getButtonText(), "Go");

    // A tiny editor still lays out; the meter collapses.
    e->setSize (100, 30);
    // The meter's width and height stop at zero and do not go negative. The label below keeps its
    // full 104 by 18 even though its position is the editor's bottom right corner.
    EXPECT_EQ (e->levelArea, juce::Rectangle<int> (124, 48, 0, 0));
    EXPECT_EQ (control (*e, "k1").label.getBounds(), juce::Rectangle<int> (100, 30, 104, 18));
}

TEST_F (EditorTest, UnknownParameterIdsAreSkipped)
{
    // A caller error: debug builds assert; release builds leave the cell empty and build the rest.
#if ! JUCE_DEBUG
    auto e = make ({ "nope", "k1>nope", "!nope", "[k2" });
    // "nope" still uses cell 0, so k1 lands at 104. "!nope" never takes a cell, so k2 follows
    // directly at 208. An unknown companion leaves an ordinary knob with its text box.
    EXPECT_EQ (describeAll (*e), (std::vector<std::string> { "knob k1 @104,0 h122", "knob k2 @208,0 h122 grouped" }));
    EXPECT_EQ (e->controls[0]->toggleParam, nullptr);
    EXPECT_EQ (e->controls[0]->slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (e->powerButton, nullptr);
#else
    GTEST_SKIP() << "asserts in debug builds";
#endif
}

//==============================================================================
TEST_F (EditorTest, ChoiceButtonsFollowAndDriveTheirParameters)
{
    auto e = make ({ "two", "~flip" });
    auto& two = *control (*e, "two").button;
    auto& flip = *control (*e, "flip").button;

    EXPECT_EQ (two.getButtonText(), "Off");
    EXPECT_FALSE (two.getToggleState());
    EXPECT_EQ (flip.getButtonText(), "Left");
    EXPECT_TRUE (flip.getToggleState()); // "~" lights the first choice

    // Calling onClick runs the handler without a mouse event, so the text and the lit state seen
    // below come from the parameter's new value and not from the button toggling itself.
    two.onClick();
    flip.onClick();
    EXPECT_EQ (proc.get ("two"), 1.0f);
    EXPECT_EQ (two.getButtonText(), "On");
    EXPECT_TRUE (two.getToggleState());
    EXPECT_EQ (flip.getButtonText(), "Right");
    EXPECT_FALSE (flip.getToggleState());

    // The opposite direction: a change made outside the editor has to reach the button, and do so
    // by the time set returns.
    proc.set ("two", 0.0f);
    EXPECT_EQ (two.getButtonText(), "Off");
    EXPECT_FALSE (two.getToggleState());
}

TEST_F (EditorTest, ThreeStateButtonCycles)
{
    struct Step
    {
        float value;
        const char* text;
        bool lit;
        juce::Colour onColour;
    };
    const juce::Colour orange (0xFFFF9F43);
    struct Row
    {
        const char* id;
        std::vector<Step> steps;
    };
    // "three", which has an "Off", steps backwards through 0, 2, 1, 0, goes dark at "Off" and
    // turns orange at the last choice. "seq" has no "Off": it steps forwards through 0, 1, 2, 0
    // and stays lit in cyan. Both lists end at index 0, which leaves the parameter as it was
    // found.
    const Row rows[] = {
        { "three",
          { { 0, "Off", false, ox::kCyan },
            { 2, "B", true, orange },
            { 1, "A", true, ox::kCyan },
            { 0, "Off", false, ox::kCyan } } },
        { "seq",
          { { 0, "X", true, ox::kCyan },
            { 1, "Y", true, ox::kCyan },
            { 2, "Z", true, ox::kCyan },
            { 0, "X", true, ox::kCyan } } },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto e = make ({ juce::String ("~") + row.id });
        auto& b = *e->controls[0]->button;
        for (size_t i = 0; i < row.steps.size(); ++i)
        {
            // Step 0 checks the state before a click, so four steps take three clicks.
            SCOPED_TRACE (i);
            if (i > 0)
                b.onClick();
            auto& s = row.steps[i];
            EXPECT_EQ (proc.get (row.id), s.value);
            EXPECT_EQ (b.getButtonText(), s.text);
            EXPECT_EQ (b.getToggleState(), s.lit);
            EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId), s.onColour);
        }
    }
}

TEST_F (EditorTest, PowerButton)
{
    auto e = make ({ "!two", "k1", "!flip" });
    ASSERT_NE (e->powerButton, nullptr);
    auto& b = *e->powerButton;
    EXPECT_EQ (b.getButtonText(), "BYPASS");
    EXPECT_TRUE (b.getProperties().contains ("oxFlat"));
    EXPECT_TRUE (b.getProperties().contains ("oxPower"));
    EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId), ox::kBlue);

    int powerButtons = 0;
    // Counts the editor's actual children, because powerButton alone would not reveal a first
    // button left behind when the second "!" string replaced it.
    for (auto* child : e->getChildren())
        powerButtons += child->getProperties().contains ("oxPower") ? 1 : 0;
    EXPECT_EQ (powerButtons, 1);

    // The second "!" spec wins: the button drives "flip", not "two".
    proc.set ("flip", 1.0f);
    EXPECT_TRUE (b.getToggleState());
    b.onClick();
    EXPECT_EQ (proc.get ("flip"), 0.0f);
    EXPECT_EQ (proc.get ("two"), 0.0f);
    EXPECT_FALSE (b.getToggleState());
}

TEST_F (EditorTest, ResetButtonsSkipUnknownNames)
{
    // The list has spaces around a name, an unknown id and a trailing comma, and none of them may
    // stop k1 and k2 from being reset. "*Nothing" has no list, so its click must change nothing.
    auto e = make ({ "*Reset:k1, k2 ,nope,", "*Nothing" });
    // These values differ from the defaults of 25, 60 and 50, so a reset is visible. k3 is not in
    // the list and must keep its 70.
    proc.set ("k1", 90.0f);
    proc.set ("k2", 10.0f);
    proc.set ("k3", 70.0f);

    e->controls[1]->button->onClick();
    EXPECT_EQ (e->controls[1]->button->getButtonText(), "Nothing");
    EXPECT_EQ (proc.get ("k1"), 90.0f);

    e->controls[0]->button->onClick();
    EXPECT_EQ (e->controls[0]->button->getButtonText(), "Reset");
    EXPECT_EQ (proc.get ("k1"), 25.0f);
    EXPECT_EQ (proc.get ("k2"), 60.0f);
    EXPECT_EQ (proc.get ("k3"), 70.0f);
}

TEST_F (EditorTest, CompanionToggles)
{
    struct Row
    {
        const char* companion;
        float onValue; // a click sends 1 in the parameter's own range, which turns only two-way choices on
        const char* onLabel;
        juce::Colour onColour;
        juce::Colour onText;
    };
    // For a choice the lit label is the current choice in capitals; "gain" has no choices and
    // shows "BYPASS". For "mute" the engaged state is called "Off", and the button gets a dull
    // grey and dimmed text in place of blue.
    const Row rows[] = {
        { "mode", 1.0f, "SYNC", ox::kBlue, juce::Colours::white },
        { "two", 1.0f, "ON", ox::kBlue, juce::Colours::white },
        { "gain", 100.0f, "BYPASS", ox::kBlue, juce::Colours::white },
        { "mute", 1.0f, "OFF", juce::Colour (0xFF3A4050), ox::kCream.withAlpha ((juce::uint8) 0xCC) },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.companion);
        // The processor is shared by the rows, so the companion is switched off before the editor
        // is built and each row starts with a working knob.
        proc.set (row.companion, 0.0f);
        auto e = make ({ juce::String ("k1>") + row.companion });
        auto& c = *e->controls[0];
        auto& s = *c.slider;
        auto& b = *c.button;
        EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId), row.onColour);
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOnId), row.onText);

        // Off: the knob works and the button shows its value.
        EXPECT_EQ (b.getButtonText(), s.getTextFromValue (s.getValue()));
        EXPECT_EQ (b.getButtonText(), "25");
        EXPECT_FALSE (b.getToggleState());
        EXPECT_EQ (s.getAlpha(), 1.0f);
        proc.set ("k1", 70.0f);
        EXPECT_EQ (b.getButtonText(), "70");

        // On: the knob is dimmed and deaf, the lit button shows the on-label.
        if (row.onValue == 1.0f)
            b.onClick();
        else
            proc.set (row.companion, row.onValue);
        EXPECT_EQ (proc.get (row.companion), row.onValue);
        EXPECT_EQ (b.getButtonText(), row.onLabel);
        EXPECT_TRUE (b.getToggleState());
        EXPECT_NEAR (s.getAlpha(), 0.35f, alphaStep);
        // Both flags start out true, so the false results can come only from the call. With clicks
        // no longer intercepted, JUCE passes a press on the knob to the editor beneath, and that
        // is why the press below goes to the editor's mouseDown.
        bool selfClicks = true, childClicks = true;
        s.getInterceptsMouseClicks (selfClicks, childClicks);
        EXPECT_FALSE (selfClicks);
        EXPECT_FALSE (childClicks);

        // A press on the deaf knob releases the companion.
        e->mouseDown (pressAt (*e, s.getBounds().getCentre().toFloat()));
        EXPECT_EQ (proc.get (row.companion), 0.0f);
        EXPECT_EQ (b.getButtonText(), "70");
        EXPECT_FALSE (b.getToggleState());
        EXPECT_EQ (s.getAlpha(), 1.0f);
        s.getInterceptsMouseClicks (selfClicks, childClicks);
        EXPECT_TRUE (selfClicks);
        // Restores the default, because the next row expects its button to read "25" at first.
        proc.set ("k1", 25.0f);
    }
}

TEST_F (EditorTest, DormantKnobWakesOnFirstPress)
{
    auto e = make ({ "k2", "?k1" });
    auto& c = *e->controls[1];
    auto& s = *c.slider;
    EXPECT_TRUE (c.dormant);
    EXPECT_NEAR (s.getAlpha(), 0.38f, alphaStep);
    EXPECT_NEAR (c.label.getAlpha(), 0.55f, alphaStep);

    // The bounds are half open. The slider spans x 294 up to but not including 398, so presses at
    // 398 and 293 leave it asleep and one at exactly 294 wakes it.
    const auto r = s.getBounds().toFloat();
    e->mouseDown (pressAt (*e, { r.getRight(), r.getCentreY() })); // right edge lies outside
    e->mouseDown (pressAt (*e, { r.getX() - 1.0f, r.getCentreY() }));
    EXPECT_TRUE (c.dormant);

    e->mouseDown (pressAt (*e, r.getTopLeft()));
    EXPECT_FALSE (c.dormant);
    EXPECT_EQ (s.getAlpha(), 1.0f);
    EXPECT_EQ (c.label.getAlpha(), 1.0f);
    bool selfClicks = false, childClicks = false;
    s.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_TRUE (selfClicks);
    EXPECT_TRUE (childClicks);
    EXPECT_EQ (proc.get ("k1"), 25.0f); // waking does not move it
}

TEST_F (EditorTest, EnableRulesApplyOnChangesOnly)
{
    auto e = make ({ "k1", "many", "two", "k2" });
    bool k1On = false;
    int calls = 0;
    // Setting a rule stores it without running it, so calls stays at 0 until the first tick. A
    // rule for an id that has no control is accepted and has no effect.
    e->setEnabledWhen ("k1",
                       [&]
                       {
                           ++calls;
                           return k1On;
                       });
    e->setEnabledWhen ("many", [] { return false; });
    e->setEnabledWhen ("k2", [] { return true; });
    e->setEnabledWhen ("absent", [] { return false; });
    EXPECT_EQ (calls, 0);

    auto& k1 = control (*e, "k1");
    auto& many = control (*e, "many");
    auto& k2 = control (*e, "k2");
    auto& two = control (*e, "two");
    // Disabled by hand before the first tick, so that the true rule has something to change;
    // otherwise an ignored rule would look the same as an applied one.
    k2.slider->setEnabled (false);
    k2.slider->setAlpha (0.5f);

    e->timerCallback();
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (k1.slider->isEnabled());
    EXPECT_NEAR (k1.slider->getAlpha(), 0.3f, alphaStep);
    EXPECT_NEAR (k1.label.getAlpha(), 0.45f, alphaStep);
    EXPECT_FALSE (many.combo->isEnabled());
    EXPECT_NEAR (many.combo->getAlpha(), 0.3f, alphaStep);
    EXPECT_NEAR (many.label.getAlpha(), 0.45f, alphaStep);
    EXPECT_TRUE (k2.slider->isEnabled()); // a true rule enables on the first tick
    EXPECT_EQ (k2.slider->getAlpha(), 1.0f);
    EXPECT_TRUE (two.button->isEnabled());
    EXPECT_EQ (two.label.getAlpha(), 1.0f);

    // Between changes the rule leaves the widgets to other writers.
    k1.slider->setAlpha (0.8f);
    k2.slider->setAlpha (0.6f);
    e->timerCallback();
    // The rule is evaluated on each tick, but its answer is applied just when it differs from the
    // last one, so the alphas set by hand above survive this tick.
    EXPECT_EQ (calls, 2);
    EXPECT_NEAR (k1.slider->getAlpha(), 0.8f, alphaStep);
    EXPECT_NEAR (k2.slider->getAlpha(), 0.6f, alphaStep);

    k1On = true;
    e->timerCallback();
    EXPECT_TRUE (k1.slider->isEnabled());
    EXPECT_EQ (k1.slider->getAlpha(), 1.0f);
    EXPECT_EQ (k1.label.getAlpha(), 1.0f);
}

TEST_F (EditorTest, LevelBallistics)
{
    struct Row
    {
        float start, level;
        std::vector<float> shown;
    };
    // A rise is shown at once, while a fall covers a fifth of the remaining distance per tick:
    // from 48 towards 40 gives 40 + 0.8 * 8 = 46.4. Levels below zero count as zero, so 10 with a
    // level of -5 falls to 8 and not to 7.
    const Row rows[] = {
        { 0.0f, 48.0f, { 48.0f, 48.0f } }, { 48.0f, 0.0f, { 38.4f, 30.72f, 24.576f } },
        { 48.0f, 40.0f, { 46.4f } },       { 0.0f, -5.0f, { 0.0f } },
        { 10.0f, -5.0f, { 8.0f } },        { 20.0f, 30.0f, { 30.0f } },
    };
    auto e = make ({ "k1" });
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.start);
        e->levelShown = row.start;
        level = row.level;
        for (auto expected : row.shown)
        {
            e->timerCallback();
            EXPECT_FLOAT_EQ (e->levelShown, expected);
        }
    }

    auto ticksBelow = [&] (float from)
    {
        e->levelShown = from;
        level = 0.0f;
        int ticks = 0;
        while (e->levelShown >= 0.1f)
        {
            e->timerCallback();
            ++ticks;
        }
        return ticks;
    };
    // With the level at zero, n ticks leave 0.8 to the power n of the start. From 48 this drops
    // below 0.1 at n = 28, and from 60 one tick later.
    EXPECT_EQ (ticksBelow (48.0f), 28);
    EXPECT_EQ (ticksBelow (60.0f), 29);
}

TEST (EditorLatency, CaptionText)
{
    struct Row
    {
        int samples;
        double rate;
        const char* text;
    };
    // No latency, or a negative one, is decided before the rate is looked at, so a rate of 0 does
    // not matter there. With latency present, a rate of zero or less gives 0.0 ms instead of a
    // division. Below 10 ms there is one decimal, as 128 / 48000 = 2.67 ms becomes 2.7; from 10 ms
    // up there is none.
    const Row rows[] = {
        { 0, 48000.0, "ZERO LATENCY" },
        { 0, 0.0, "ZERO LATENCY" },
        { -3, 48000.0, "ZERO LATENCY" },
        { 128, 48000.0, "LATENCY 2.7 ms" },
        { 960, 48000.0, "LATENCY 20 ms" },
        { 249, 25000.0, "LATENCY 10.0 ms" }, // 9.96 ms: one decimal, judged before rounding
        { 480, 48000.0, "LATENCY 10 ms" },
        { 1176, 48000.0, "LATENCY 24 ms" }, // 24.5 ms, halves go to the even neighbour
        { 1224, 48000.0, "LATENCY 26 ms" }, // 25.5 ms
        { 100, 0.0, "LATENCY 0.0 ms" },
        { 100, -1.0, "LATENCY 0.0 ms" },
    };
    for (auto& row : rows)
        EXPECT_EQ (ox::Editor::latencyText (row.samples, row.rate), row.text) << row.samples << " @ " << row.rate;
}

//==============================================================================
TEST_F (EditorTest, PaintStoresTheLatencyItShows)
{
    proc.setRateAndBufferSizeDetails (48000.0, 512);
    auto e = make ({ "k1" });
    // -1 stands for nothing painted yet, which keeps it distinct from a painted latency of 0.
    EXPECT_EQ (e->paintedLatency, -1);
    snapshot (*e);
    EXPECT_EQ (e->paintedLatency, 0);
    proc.setLatencySamples (256);
    snapshot (*e);
    EXPECT_EQ (e->paintedLatency, 256);
}

TEST_F (EditorTest, PixelsOfTheFrame)
{
    proc.setRateAndBufferSizeDetails (48000.0, 512);
    proc.setLatencySamples (128);
    auto e = make ({ "#Tone", "[k1", "two", "flip]" });
    const auto img = snapshot (*e);
    const int w = e->getWidth();
    const int h = e->getHeight();
    ASSERT_EQ (w, 572);

    EXPECT_EQ (img.getPixelAt (2, 2), ox::kBg);
    EXPECT_EQ (img.getPixelAt (w - 3, h - 3), ox::kBg);
    EXPECT_EQ (img.getPixelAt (95, h / 2), ox::kCream); // the logo's centre dot, centred in the left column

    // Title in solid cyan, starting right of the left column.
    int cyan = 0, cyanLeftOfTitle = 0;
    // Looks for exact matches, so the blended pixels at the edges of the letters do not count. The
    // conditional picks which counter to increment: left of x 198 there must be no cyan at all.
    for (int y = 0; y < 44; ++y)
        for (int x = 12; x < 260; ++x)
            if (img.getPixelAt (x, y) == ox::kCyan)
                (x < 198 ? cyanLeftOfTitle : cyan)++;
    EXPECT_GT (cyan, 10);
    EXPECT_EQ (cyanLeftOfTitle, 0);

    // Latency caption: cream at alpha 0x73 over the background, 14 px after the title's measured width.
    const int captionX = 190
        + juce::roundToInt (ox::stringWidth (juce::Font (juce::FontOptions (22.0f, juce::Font::bold)), "Test")) + 22;
    const auto dimCream = over (ox::kBg, ox::kCream.withAlpha ((juce::uint8) 0x73));
    // Thin letters are mostly blended edge pixels, so the test takes the brightest red in the
    // area: that should reach the caption's full colour but not exceed it. The 8 columns before
    // the caption must be pure background, which pins down where it starts.
    int brightest = 0, beforeCaption = 0;
    for (int y = 15; y < 29; ++y)
    {
        for (int x = captionX - 8; x < captionX; ++x)
            beforeCaption += img.getPixelAt (x, y) != ox::kBg ? 1 : 0;
        for (int x = captionX; x < captionX + 100; ++x)
            brightest = std::max (brightest, (int) img.getPixelAt (x, y).getRed());
    }
    EXPECT_EQ (beforeCaption, 0);
    EXPECT_NEAR (brightest, dimCream.getRed(), 3);

    // Section rule: one pixel row of cyan at alpha 0x59 under the header text.
    EXPECT_TRUE (near (img.getPixelAt (480, 71), over (ox::kBg, ox::kCyan.withAlpha ((juce::uint8) 0x59))));
    // Background directly above and below shows that the rule is a single pixel thick.
    EXPECT_EQ (img.getPixelAt (480, 70), ox::kBg);
    EXPECT_EQ (img.getPixelAt (480, 72), ox::kBg);

    // Knob followed by buttons: a tab panel, full height around the knob, a band around the buttons.
    const auto panelFill = over (ox::kBg, ox::kCyan.withAlpha ((juce::uint8) 0x08));
    // x 450 lies in the cell of "flip". At y 90 it is above the button band and stays background,
    // while y 168, just below the button, is inside it. x 200 is in the knob's cell, where the
    // panel already covers y 90.
    EXPECT_EQ (img.getPixelAt (450, 90), ox::kBg);
    EXPECT_TRUE (near (img.getPixelAt (450, 168), panelFill));
    EXPECT_TRUE (near (img.getPixelAt (200, 90), panelFill));

    // Any other group: a plain rounded rectangle over the whole box.
    auto plain = make ({ "#Tone", "[k1", "k2", "flip]" });
    const auto plainImg = snapshot (*plain);
    EXPECT_TRUE (near (plainImg.getPixelAt (450, 90), panelFill));
    EXPECT_TRUE (near (plainImg.getPixelAt (450, 168), panelFill));
}

TEST_F (EditorTest, PixelsOfTheMeter)
{
    struct Row
    {
        bool vertical;
        float shown;
        bool topLit, bottomLit;
    };
    // Full scale is 60. A vertical meter at 30 lights the lower sample point and not the upper;
    // with levelVertical false it is the other way round. A reading of 90 looks full, like 60.
    const Row rows[] = {
        { true, 30.0f, false, true }, { false, 30.0f, true, false }, { true, 0.0f, false, false },
        { true, 90.0f, true, true },  { false, 60.0f, true, true },
    };
    auto e = make ({ "k1" });
    const auto m = e->levelArea;
    ASSERT_EQ (m, juce::Rectangle<int> (364 - 46, 66, 22, 220 - 92));
    for (auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.shown) + (row.vertical ? " vertical" : " horizontal"));
        // Set directly on the editor without a tick, because timerCallback would move levelShown
        // towards the fixture's level.
        e->levelVertical = row.vertical;
        e->levelShown = row.shown;
        const auto img = snapshot (*e);
        EXPECT_EQ (img.getPixelAt (m.getCentreX(), m.getY() + 10), row.topLit ? ox::kCyan : ox::kPanel);
        EXPECT_EQ (img.getPixelAt (m.getCentreX(), m.getBottom() - 10), row.bottomLit ? ox::kCyan : ox::kPanel);
    }
}

TEST_F (EditorTest, MeterCaptionsSplitTheReadout)
{
    auto captions = [this] (const juce::String& text, const juce::String& subtitle)
    {
        readout = text;
        auto e = make ({ "k1" }, subtitle);
        const auto m = e->levelArea;
        const auto img = snapshot (*e);
        // Cuts out the strips just above and just below the meter, 24 pixels wider on both sides
        // so that text broader than the meter is included.
        return std::make_pair (img.getClippedImage ({ m.getX() - 24, m.getY() - 18, m.getWidth() + 48, 16 }),
                               img.getClippedImage ({ m.getX() - 24, m.getBottom() + 2, m.getWidth() + 48, 16 }));
    };
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    auto blank = [] (const juce::Image& a)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != ox::kBg)
                    return false;
        return true;
    };

    // A second line in the readout takes the place of the subtitle under the meter. The first two
    // calls both put "Dede" there, once from each source, and must match; the third has "Dede" as
    // its subtitle but "Other" in the readout, so its lower strip must differ.
    const auto oneLine = captions ("120 ms", "Dede");
    const auto twoLines = captions ("120 ms\nDede", "Other");
    const auto otherLower = captions ("120 ms\nOther", "Dede");
    EXPECT_FALSE (blank (oneLine.first));
    EXPECT_FALSE (blank (oneLine.second));
    EXPECT_TRUE (same (oneLine.first, twoLines.first));
    EXPECT_TRUE (same (oneLine.second, twoLines.second));
    EXPECT_TRUE (same (oneLine.first, otherLower.first));
    EXPECT_FALSE (same (oneLine.second, otherLower.second));
}

TEST_F (EditorTest, PixelsOfControls)
{
    proc.set ("k1", 100.0f);
    proc.set ("k2", 0.0f);
    auto e = make ({ "k1", "k2", "two", "~flip" });
    const auto img = snapshot (*e);

    // The value arc at the top of the track: cyan on a full knob, the track colour on an empty one.
    auto arcTop = [&] (const juce::String& id)
    {
        auto& s = *control (*e, id).slider;
        // Asks the look and feel for the slider's own layout, so the part taken by the text box is
        // left out. That rectangle is relative to the slider, and adding its position turns it
        // into editor coordinates for the image.
        const auto area =
            s.getLookAndFeel().getSliderLayout (s).sliderBounds.reduced (6).toFloat() + s.getPosition().toFloat();
        const float rt = std::min (area.getWidth(), area.getHeight()) / 2.0f - 3.0f;
        return img.getPixelAt ((int) area.getCentreX(), (int) (area.getCentreY() - rt));
    };
    EXPECT_EQ (arcTop ("k1"), ox::kCyan);
    EXPECT_EQ (arcTop ("k2"), ox::kPanel.brighter (0.25f));

    // Lit buttons glow cyan, unlit ones are dark panels.
    auto body = [&] (const juce::String& id)
    {
        const auto r = control (*e, id).button->getBounds();
        // Samples near the left edge at mid height, away from the centred text, whose colour would
        // otherwise be read as the button's.
        return img.getPixelAt (r.getX() + 8, r.getCentreY());
    };
    EXPECT_FALSE (control (*e, "two").button->getToggleState());
    EXPECT_LT (body ("two").getGreen(), 60);
    EXPECT_TRUE (control (*e, "flip").button->getToggleState());
    EXPECT_GT (body ("flip").getGreen(), 180);
    EXPECT_GT (body ("flip").getBlue(), 150);
}

// Writes sample renders when DEDE_SNAPSHOT_DIR names a folder; nothing to check otherwise.
TEST_F (EditorTest, SampleRenders)
{
    const char* dir = std::getenv ("DEDE_SNAPSHOT_DIR");
    if (dir == nullptr)
        GTEST_SKIP() << "set DEDE_SNAPSHOT_DIR to write sample renders";

    auto write = [dir] (ox::Editor& e, const char* name)
    {
        juce::File f (juce::File (juce::String (dir)).getChildFile (name));
        // FileOutputStream adds to the end of an existing file, so without this a second run would
        // leave the old picture at the start.
        f.deleteFile();
        juce::FileOutputStream out (f);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot (e), out));
    };

    EchoProcessor echo;
    ox::Editor plugin (
        echo, echo.apvts, echoSpecs, "Dede", "Dede", [] { return 38.0f; }, 60.0f,
        [] { return juce::String ("350 ms"); });
    plugin.levelVertical = true;
    // One tick is needed before painting, since it is the tick that fetches the level; because
    // rises are immediate, the meter then shows the full 38.
    plugin.timerCallback();
    write (plugin, "ox-editor-plugin.png");

    proc.setRateAndBufferSizeDetails (48000.0, 512);
    proc.setLatencySamples (128);
    // Puts the demo into its less common looks: k4 dimmed by its engaged companion, and the
    // three-way button on its orange last choice.
    proc.set ("mode", 1.0f);
    proc.set ("three", 2.0f);
    level = 42.0f;
    readout = "350 ms\nPre";
    // Brings nearly all the string forms together in one picture: power button, sections, two
    // groups, a dormant knob, a fader, a companion, a forced combo, a cycling button and a reset.
    auto demo = make ({ "!two", "#Tone", "[k1", "two", "~flip]", "?k2", "|k3", "#Motion", "k4>mode", "[gain", "=many]",
                        "~three", "*Reset:k1,k2" },
                      "Demo");
    demo->levelVertical = true;
    demo->timerCallback();
    write (*demo, "ox-editor-demo.png");
}
} // namespace
