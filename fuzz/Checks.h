#pragma once

// What the fuzz targets feed their input to and which properties must hold afterwards. Shared by the
// libFuzzer entry points in this folder and by the test that replays stored inputs in the normal suite.
// Every check returns an empty string when all properties hold, otherwise a description of the failure.

#include "ox/Editor.h"
#include "ox/ScaledEditor.h"
#include "source/plugin/Processor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace dede::fuzz
{
//==============================================================================
// Saved state

// Every parameter's raw value, as the engine reads it, must be a finite number inside the declared range.
inline std::string checkParameterValues (EchoProcessor& p, const char* when)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            return std::string ("parameter without a range ") + when;
        const float raw = p.apvts.getRawParameterValue (ranged->paramID)->load();
        const auto range = ranged->getNormalisableRange();
        if (! std::isfinite (raw) || raw < range.start || raw > range.end)
            return (ranged->paramID + " = " + juce::String (raw) + " " + when).toStdString();
    }
    return {};
}

// Restores a state block into a prepared processor. The values it leaves must be usable by the engine,
// the block it then saves must hold a value for every parameter and bring a fresh processor to the same
// values, and the next audio block must come out finite.
inline std::string checkState (const std::uint8_t* data, std::size_t size)
{
    // A low rate keeps the delay lines small: sizing them would otherwise cost most of each run.
    EchoProcessor restored;
    restored.prepareToPlay (1000.0, 64);
    restored.setStateInformation (data, (int) size);

    if (auto failure = checkParameterValues (restored, "after restoring"); ! failure.empty())
        return failure;

    juce::MemoryBlock saved;
    restored.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || ! xml->hasTagName ("OXEcho"))
        return "the block saved after restoring does not read back";
    for (auto* param : restored.getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*param).paramID;
        const auto* element = xml->getChildByAttribute ("id", id);
        if (element == nullptr || ! element->hasAttribute ("value"))
            return (id + " has no value in the block saved after restoring").toStdString();
    }

    EchoProcessor copy;
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    for (auto* param : restored.getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*param).paramID;
        const float a = restored.apvts.getRawParameterValue (id)->load();
        const float b = copy.apvts.getRawParameterValue (id)->load();
        if (a != b)
            return (id + " restores as " + juce::String (a) + " but its saved copy as " + juce::String (b))
                .toStdString();
    }

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, -1.0f);
    juce::MidiBuffer midi;
    restored.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return "a non-finite output sample after restoring";

    return checkParameterValues (restored, "after processing");
}

//==============================================================================
// A small processor with one parameter of every kind the editor distinguishes, for the editor targets.
class SmallProcessor : public juce::AudioProcessor
{
public:
    SmallProcessor()
        : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo())),
          state (*this, nullptr, "Small", layout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        using namespace juce;
        AudioProcessorValueTreeState::ParameterLayout params;
        params.add (std::make_unique<AudioParameterFloat> (ParameterID { "gain", 1 }, "Gain",
                                                           NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        params.add (std::make_unique<AudioParameterFloat> (
            ParameterID { "tone", 1 }, "Tone", NormalisableRange<float> (20.0f, 20000.0f, 1.0f, 0.3f), 1000.0f));
        params.add (std::make_unique<AudioParameterInt> (ParameterID { "steps", 1 }, "Steps", 1, 8, 4));
        params.add (std::make_unique<AudioParameterBool> (ParameterID { "flag", 1 }, "Flag", false));
        params.add (std::make_unique<AudioParameterChoice> (ParameterID { "power", 1 }, "Power",
                                                            StringArray { "Active", "Bypass" }, 0));
        params.add (
            std::make_unique<AudioParameterChoice> (ParameterID { "on", 1 }, "On", StringArray { "Off", "On" }, 1));
        params.add (std::make_unique<AudioParameterChoice> (ParameterID { "mode", 1 }, "Mode",
                                                            StringArray { "Off", "Slow", "Fast" }, 0));
        params.add (std::make_unique<AudioParameterChoice> (ParameterID { "cycle", 1 }, "Cycle",
                                                            StringArray { "A", "B", "C" }, 1));
        params.add (std::make_unique<AudioParameterChoice> (
            ParameterID { "shape", 1 }, "Shape", StringArray { "Sine", "Tri", "Saw", "Square", "Noise" }, 2));
        return params;
    }

    const juce::String getName() const override { return "Small"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

// One for the whole process, never destroyed: it must not outlive JUCE's shutdown in a destructor.
inline SmallProcessor& smallProcessor()
{
    static auto* p = new SmallProcessor();
    return *p;
}

//==============================================================================
// Window-size file. The caller points HOME at a scratch folder: the file is written there.

// What the file's text selects, for text of plain ASCII: trimmed, an optional sign, the digits up to
// the first other character, taken as a number of any size. -1 for text this does not model.
inline int expectedPercent (const std::uint8_t* data, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size && data[i] != 0; ++i)
    {
        if (data[i] >= 0x80)
            return -1;
        text += (char) data[i];
    }

    auto isSpace = [] (char c)
    {
        return c == ' ' || (c >= 9 && c <= 13);
    };
    std::size_t i = 0;
    while (i < text.size() && isSpace (text[i]))
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    std::string digits;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        digits += text[i++];
    const auto first = digits.find_first_not_of ('0');
    digits = first == std::string::npos ? "" : digits.substr (first);

    if (! negative && (digits == "85" || digits == "75"))
        return std::stoi (digits);
    return 100;
}

// Writes the data as the window-size file and opens a scaled editor: the scale must be one of the three,
// the one the text names, and the wrapper must be sized by it; a size click must leave the next size in the file.
inline std::string checkWindowSize (const std::uint8_t* data, std::size_t size)
{
    struct Inner : juce::AudioProcessorEditor
    {
        explicit Inner (juce::AudioProcessor& p) : AudioProcessorEditor (p) { setSize (400, 300); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    const auto file = ox::uiScaleFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    ox::ScaledEditor scaled (smallProcessor(), new Inner (smallProcessor()));
    const float scale = scaled.scale;
    if (scale != 1.0f && scale != 0.85f && scale != 0.75f)
        return "scale " + std::to_string (scale);

    const int percent = juce::roundToInt (scale * 100.0f);
    if (const int expected = expectedPercent (data, size); expected >= 0 && expected != percent)
        return "the file selects " + std::to_string (percent) + " %, its text names " + std::to_string (expected)
            + " %";

    if (scaled.getWidth() != juce::roundToInt (400.0f * scale)
        || scaled.getHeight() != juce::roundToInt (300.0f * scale) + 26)
        return "wrapper of " + std::to_string (scaled.getWidth()) + " x " + std::to_string (scaled.getHeight()) + " at "
            + std::to_string (percent) + " %";
    if (scaled.sizeButton.getButtonText() != juce::String (percent) + "%")
        return "size button reads " + scaled.sizeButton.getButtonText().toStdString();

    scaled.sizeButton.onClick();
    const auto written = file.loadFileAsString();
    const auto next = percent == 100 ? "85" : percent == 85 ? "75" : "100";
    if (written != next)
        return "after a click at " + std::to_string (percent) + " % the file holds " + written.toStdString();
    return {};
}

//==============================================================================
// Control specs

// One spec per line, at most 40 of them, so that the editor stays a sensible size. The bytes are decoded
// as JUCE decodes a text file, which always gives a valid string (juce::String must never hold bad UTF-8).
inline juce::StringArray specsFrom (const std::uint8_t* data, std::size_t size)
{
    auto lines = juce::StringArray::fromLines (juce::String::createStringFromData (data, (int) size));
    lines.removeRange (40, lines.size());
    return lines;
}

// Builds an editor from the specs the data spells against the small processor, then lays it out, paints it,
// clicks every button and runs a timer tick. Names that are not parameters are skipped; the editor's records
// must keep their invariants.
inline std::string checkControlSpecs (const std::uint8_t* data, std::size_t size)
{
    auto& p = smallProcessor();
    const auto specs = specsFrom (data, size);

    ox::Editor editor (
        p, p.state, specs, "Title", "Subtitle", [] { return 30.0f; }, 60.0f, [] { return juce::String ("350 ms"); });
    editor.setEnabledWhen ("gain", [&p] { return p.state.getRawParameterValue ("on")->load() > 0.5f; });

    if (editor.columns < 1 || editor.columns > 7)
        return "columns " + std::to_string (editor.columns);
    if (editor.getWidth() != editor.columns * 104 + 260 || editor.getHeight() < 220)
        return "size " + std::to_string (editor.getWidth()) + " x " + std::to_string (editor.getHeight());
    if (editor.controls.size() > specs.size())
        return "more controls than specs";

    for (int i = 0; i < editor.controls.size(); ++i)
    {
        const auto& c = *editor.controls[i];
        const auto where = " at control " + std::to_string (i);
        if (c.slider != nullptr && c.combo != nullptr)
            return "slider and choice box" + where;
        if (c.id.isEmpty() && (c.button == nullptr || c.slider != nullptr || c.combo != nullptr))
            return "reset control that is not a lone button" + where;
        if (c.id.isNotEmpty() && p.state.getParameter (c.id) == nullptr)
            return "control for a missing parameter" + where;
        if (c.hasToggle && (c.slider == nullptr || c.button == nullptr || c.toggleParam == nullptr))
            return "companion toggle without its knob or button" + where;
    }

    int previousEnd = -1;
    for (auto [a, b] : editor.groups)
    {
        if (a > b || a <= previousEnd || b >= editor.controls.size())
            return "group {" + std::to_string (a) + ", " + std::to_string (b) + "}";
        for (int i = a; i <= b; ++i)
            if (editor.controls[i]->id.isNotEmpty() && ! editor.controls[i]->grouped)
                return "ungrouped control " + std::to_string (i) + " inside a group";
        previousEnd = b;
    }
    for (int i = 0; i < editor.controls.size(); ++i)
    {
        bool inside = false;
        for (auto [a, b] : editor.groups)
            inside = inside || (i >= a && i <= b);
        if (editor.controls[i]->grouped && ! inside)
            return "control " + std::to_string (i) + " marked grouped outside every group";
    }

    for (auto* c : editor.controls)
        if (c->button != nullptr && c->button->onClick)
            c->button->onClick();
    if (editor.powerButton != nullptr && editor.powerButton->onClick)
        editor.powerButton->onClick();
    editor.timerCallback();

    // Painting at a quarter of the size still runs every drawing path at a fraction of the pixel work.
    if (! editor.createComponentSnapshot (editor.getLocalBounds(), true, 0.25f).isValid())
        return "no snapshot";

    // Every click set parameters; put them back, so that inputs do not depend on each other.
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue());
    return {};
}
} // namespace dede::fuzz
