#pragma once

#include "Look.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ox
{
// A plug-in editor built from a list of short control specs:
//   "#Title"            section header
//   "!id"               power button bound to a two-way parameter
//   "_"                 empty grid cell
//   "*Text:id1,id2"     button that resets the listed parameters to their defaults
//   "[" kind id ">" companionId "]"   a parameter control; every part but the id is optional.
//      kind: "=" choice box / plain knob, "~" inverted or three-state button, "|" vertical fader
//      (tall cell), "?" knob that sleeps until first clicked. "[" and "]" bracket a group of controls.
// The records below are the editor's whole data model; they are public so that the creator and
// the tests can read them. They are filled once by the constructor.
class Editor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    struct Control
    {
        int x = 0;
        int y = 0;
        int height = 122;
        juce::String id;
        bool dormant = false;
        bool grouped = false;
        juce::RangedAudioParameter* toggleParam = nullptr;
        juce::Label label;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::ComboBox> combo;
        std::unique_ptr<juce::TextButton> button;
        std::unique_ptr<juce::ParameterAttachment> buttonAttachment;
        bool hasToggle = false;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachment;
    };

    struct Section
    {
        juce::String title;
        int y = 0;
    };

    struct EnableWhen
    {
        juce::String id;
        std::function<bool()> when;
        int lastState = -1;
    };

    Editor (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state, juce::StringArray specs,
            juce::String title, juce::String subtitle, std::function<float()> levelSource, float levelRange,
            std::function<juce::String()> readoutSource);
    ~Editor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Controls whose parameter is `id` are enabled while `when` holds; checked on every timer tick.
    void setEnabledWhen (const juce::String& id, std::function<bool()> when);

    // Installs the neon painter in `backdrop`: true for the opaque variant, false for the overlay.
    void setNeonBackdrop (bool opaque);

    // The header's latency note for a latency in samples at a sample rate.
    static juce::String latencyText (int latencySamples, double sampleRate);

    std::function<void (juce::Graphics&, juce::Rectangle<int>)> backdrop;
    juce::Image backdropImage;
    Look look;
    juce::AudioProcessorValueTreeState& state;
    juce::OwnedArray<Control> controls;
    std::unique_ptr<juce::TextButton> powerButton;
    std::unique_ptr<juce::ParameterAttachment> powerAttachment;
    juce::Rectangle<int> gridArea;
    juce::Image logo;
    int paintedLatency = -1;
    juce::String title;
    juce::String subtitle;
    std::function<float()> levelSource;
    std::function<juce::String()> readoutSource;
    float levelRange = 1.0f;
    float levelShown = 0.0f;
    juce::Rectangle<int> levelArea;
    std::vector<EnableWhen> enableRules;
    bool levelVertical = false;
    int columns = 1;
    std::vector<Section> sections;
    std::vector<std::pair<int, int>> groups;

private:
    void addPowerButton (const juce::String& id);
    void addResetButton (const juce::String& spec, int x, int y);
    void addChoiceButton (Control&, juce::AudioParameterChoice&, bool invert);
    void addThreeStateButton (Control&, juce::AudioParameterChoice&);
    void addSlider (Control&, bool fader, bool dormant, const juce::String& toggleId);
    void applyEnableRules();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace ox
