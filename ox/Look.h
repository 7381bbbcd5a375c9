#pragma once

#include "Fonts.h"
#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ox
{
// Dark panels with soft shadows and cyan accents for buttons, choice boxes and knobs.
// Buttons opt into two variants through component properties: "oxFlat" (flat body) and
// "oxPower" (a power symbol before the text). Only the presence of a property counts.
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                           float endAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};
} // namespace ox
