#include "ScaledEditor.h"

#include "Palette.h"

namespace ox
{
namespace
{
constexpr int topBarHeight = 26;

float scaleFromPercent (int percent)
{
    if (percent == 85)
        return 0.85f;
    if (percent == 75)
        return 0.75f;
    return 1.0f;
}

// The text's leading integer: an optional sign, then digits up to the first other character. Unlike
// atoi it never wraps around, so a long run of digits cannot read as 85 or 75.
int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    int value = 0;
    for (; p.isDigit(); ++p)
        value = juce::jmin (1000000, value * 10 + (int) (*p - '0'));
    return negative ? -value : value;
}

int percentOf (float scale) { return juce::roundToInt (scale * 100.0f); }
} // namespace

juce::File uiScaleFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Pellwick Audio")
        .getChildFile ("window-size.txt");
}

ScaledEditor::ScaledEditor (juce::AudioProcessor& owner, juce::AudioProcessorEditor* innerEditor)
    : juce::AudioProcessorEditor (owner),
      inner (innerEditor)
{
    addAndMakeVisible (*inner);

    sizeButton.setColour (juce::TextButton::buttonColourId, kPanel);
    sizeButton.setColour (juce::TextButton::textColourOffId, kCream.withAlpha ((juce::uint8) 0xB2));
    sizeButton.setTooltip ("Window size");
    sizeButton.onClick = [this]
    {
        stepSize();
    };
    addAndMakeVisible (sizeButton);

    // Missing, unreadable or foreign content leaves the window at full size.
    scale = scaleFromPercent (leadingInteger (uiScaleFile().loadFileAsString().trim()));
    apply();
}

ScaledEditor::~ScaledEditor() = default;

void ScaledEditor::apply()
{
    applying = true;

    inner->setBounds (0, 0, inner->getWidth(), inner->getHeight());
    inner->setTransform (juce::AffineTransform::scale (scale).translated (0.0f, (float) topBarHeight));
    sizeButton.setButtonText (juce::String (percentOf (scale)) + "%");
    setSize (juce::roundToInt ((float) inner->getWidth() * scale),
             juce::roundToInt ((float) inner->getHeight() * scale) + topBarHeight);
    sizeButton.toFront (false);

    applying = false;
}

void ScaledEditor::stepSize()
{
    scale = scale > 0.9f ? 0.85f : scale > 0.8f ? 0.75f : 1.0f;

    // A folder or file that cannot be written only costs the memory of the choice;
    // the open window still changes size.
    auto file = uiScaleFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText (juce::String (percentOf (scale)));

    apply();
}

void ScaledEditor::resized() { sizeButton.setBounds (getWidth() - 50, 4, 44, 18); }

void ScaledEditor::paint (juce::Graphics& g)
{
    g.fillAll (kBg);
    g.setColour (kCream.withAlpha ((juce::uint8) 0x0F));
    g.fillRect (0, topBarHeight - 1, getWidth(), 1);
}

void ScaledEditor::childBoundsChanged (juce::Component* child)
{
    // apply() itself moves the inner editor; only the inner editor's own changes call for a rescale.
    if (child == inner.get() && ! applying)
        apply();
}
} // namespace ox
