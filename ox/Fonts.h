#pragma once

#include <juce_graphics/juce_graphics.h>

// JUCE 8 describes fonts with juce::FontOptions; JUCE 7 only has juce::Font.
// Everything else in the project spells fonts the JUCE 8 way; delete this file on JUCE 8.
#if JUCE_MAJOR_VERSION < 8
namespace juce
{
using FontOptions = Font;
}
#endif

namespace ox
{
// Width of a text laid out on one line, as JUCE 8's GlyphArrangement::getStringWidth measures it.
inline float stringWidth (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }
} // namespace ox
