#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ox
{
// The maker's palette, shared by every editor surface.
inline const juce::Colour kBg { 0xFF10131C };
inline const juce::Colour kPanel { 0xFF181D2A };
inline const juce::Colour kCyan { 0xFF19F0D8 };
inline const juce::Colour kCream { 0xFFF7ECD2 };
inline const juce::Colour kBlue { 0xFF3D8BFF };
} // namespace ox
