#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace ox
{
// The file that remembers the chosen window size for every editor wrapped in a ScaledEditor,
// shared by all of the maker's plug-ins. Only the path is built; nothing is created or checked.
juce::File uiScaleFile();

// What the host receives: a fixed-size inner editor drawn at 100 %, 85 % or 75 % below a top bar
// whose one button steps through the sizes. The inner editor keeps its own size and layout;
// only its component transform changes.
class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    ScaledEditor (juce::AudioProcessor& owner, juce::AudioProcessorEditor* innerEditor);
    ~ScaledEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    // Declared before the button so that the button is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> inner;
    juce::TextButton sizeButton;
    float scale = 1.0f;
    bool applying = false;

private:
    void apply();
    void stepSize();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditor)
};
} // namespace ox
