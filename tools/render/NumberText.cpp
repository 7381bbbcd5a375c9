/*
 * Converts command-line text to numbers strictly, giving nullopt when any part of the trimmed text
 * is left over.
 */
#include "NumberText.h"

#include <cmath>
#include <cstdlib>

namespace render
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto s = text.trim().toStdString();
    // For empty text strtod stops at the terminator, so the end check below would accept it as 0.
    if (s.empty())
        return std::nullopt;

    char* end = nullptr;
    const double v = std::strtod (s.c_str(), &end);
    if (end != s.c_str() + s.size() || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

std::optional<int> parseWholeNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Nine digits at most, so the largest value, 999999999, fits an int.
    if (trimmed.isEmpty() || trimmed.length() > 9 || ! trimmed.containsOnly ("0123456789"))
        return std::nullopt;
    return trimmed.getIntValue();
}
} // namespace render
