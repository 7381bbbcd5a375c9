/*
 * Fills one constant array with a row per parameter and proves while compiling that it lines up
 * with ParameterIndex, so finding a parameter is a plain array access. The two helpers in
 * ParameterSpecs build the rows, choice taking its range from the length of its string list and
 * number taking it from the caller. specOf turns an index into its row, and ParameterIds reads its
 * strings back through specOf, so each ID is spelled once.
 */
#pragma once

#include "ParameterIndex.h"

#include <cstddef>
#include <iterator>

// Every parameter declared once, in the order the host indexes them (ParameterIndex): the processor's
// layout, the engine's raw values, the renderer and the tests all read this table. A choice list's order is
// the index the saved state stores.
namespace Choices
{
// Entry 1 has to be the "on" state: Readings::switchedOn takes a raw value above 0.5 as on. Sync
// and freeze follow the same rule.
inline constexpr const char* bypass[] = { "Active", "Bypass" };
// Entry i names enumerator i of Style, so the two lists must change together.
inline constexpr const char* style[] = { "Digital", "Tape", "Analog", "Lo-Fi", "Dub", "Diffuse", "Reverse", "Space" };
inline constexpr const char* route[] = { "Stereo", "Mono", "Ping Pong" };
inline constexpr const char* sync[] = { "Free", "Sync" };
// Grouped by division, not sorted by length: "1/4." (3/8 of a whole note) follows the shorter
// "1/2T" (1/3).
inline constexpr const char* note[] = { "1/1",  "1/2.", "1/2",  "1/2T",  "1/4.", "1/4",   "1/4T",
                                        "1/8.", "1/8",  "1/8T", "1/16.", "1/16", "1/16T", "1/32" };
inline constexpr const char* freeze[] = { "Off", "Freeze" };
} // namespace Choices

// Choice indices the engine selects its loops by.
enum Style : int
{
    // The sample loop's withStyle has no case for Tape or Analog; they run Digital's
    // instantiation, as would a value out of range.
    styleDigital,
    styleTape,
    styleAnalog,
    styleLoFi,
    styleDub,
    styleDiffuse,
    styleReverse,
    styleSpace,
    styleCount
};

enum Route : int
{
    routeStereo,
    routeMono,
    // EchoEngine::render reaches this route through its default case, so an unknown route value
    // also plays as Ping Pong.
    routePingPong,
    routeCount
};

// Holds bare pointers and owns nothing, so the strings and lists given to it must live as long as
// the row; literals and the Choices arrays do.
struct ParameterSpec
{
    ParameterIndex index;
    const char* id;
    const char* name;
    const char* const* choices; // null for a number
    int choiceCount;
    float start, end, interval, skew;
    float defaultValue; // in the parameter's units; for a choice, its index
    const char* label;  // the unit

    constexpr bool isChoice() const noexcept { return choices != nullptr; }
};

namespace ParameterSpecs
{
// Taking the list by reference keeps its length, which a plain pointer would lose. The eight
// styles give choiceCount 8 and a range of 0 to 7 in steps of 1.
template <std::size_t count>
constexpr ParameterSpec choice (ParameterIndex index, const char* id, const char* name,
                                const char* const (&choices)[count], int defaultIndex)
{
    return { index, id, name, choices, (int) count, 0.0f, (float) (count - 1), 1.0f, 1.0f, (float) defaultIndex, "" };
}

constexpr ParameterSpec number (ParameterIndex index, const char* id, const char* name, float start, float end,
                                float interval, float skew, float defaultValue, const char* label)
{
    return { index, id, name, nullptr, 0, start, end, interval, skew, defaultValue, label };
}
} // namespace ParameterSpecs

// A new parameter needs an enumerator before ParameterIndex::count and a row at the same position
// here.
inline constexpr ParameterSpec parameterTable[] = {
    ParameterSpecs::choice (ParameterIndex::bypass, "bypass", "Bypass", Choices::bypass, 0),
    ParameterSpecs::choice (ParameterIndex::style, "style", "Style", Choices::style, styleTape),
    ParameterSpecs::choice (ParameterIndex::route, "route", "Mode", Choices::route, routePingPong),
    ParameterSpecs::choice (ParameterIndex::sync, "sync", "Tempo Sync", Choices::sync, 1),
    ParameterSpecs::number (ParameterIndex::time, "time", "Time", 10.0f, 2000.0f, 1.0f, 0.4f, 350.0f, "ms"),
    ParameterSpecs::choice (ParameterIndex::note, "note", "Note", Choices::note, 7),
    ParameterSpecs::number (ParameterIndex::feedback, "feedback", "Feedback", 0.0f, 100.0f, 1.0f, 1.0f, 40.0f, "%"),
    ParameterSpecs::number (ParameterIndex::mix, "mix", "Mix", 0.0f, 100.0f, 1.0f, 1.0f, 25.0f, "%"),
    ParameterSpecs::number (ParameterIndex::lowcut, "lowcut", "Low Cut", 20.0f, 1000.0f, 1.0f, 0.4f, 120.0f, "Hz"),
    ParameterSpecs::number (ParameterIndex::highcut, "highcut", "High Cut", 1000.0f, 20000.0f, 10.0f, 0.4f, 8000.0f,
                            "Hz"),
    ParameterSpecs::number (ParameterIndex::drive, "drive", "Drive", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%"),
    ParameterSpecs::number (ParameterIndex::mod, "mod", "Mod", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%"),
    ParameterSpecs::number (ParameterIndex::spread, "spread", "Spread", 0.0f, 100.0f, 1.0f, 1.0f, 35.0f, "%"),
    ParameterSpecs::choice (ParameterIndex::freeze, "freeze", "Freeze", Choices::freeze, 0),
    ParameterSpecs::number (ParameterIndex::duck, "duck", "Duck", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%"),
};

// Each row stands at its own index.
constexpr bool rowsInIndexOrder()
{
    for (std::size_t i = 0; i < std::size (parameterTable); ++i)
        if (parameterTable[i].index != (ParameterIndex) i)
            return false;
    // Catches rows missing at the end, which the loop cannot: 14 rows in order would pass it, yet
    // parameterCount is 15.
    return std::size (parameterTable) == parameterCount;
}
static_assert (rowsInIndexOrder());

// ParameterIndex::count is no valid argument, as it lies one past the last row.
constexpr const ParameterSpec& specOf (ParameterIndex index) { return parameterTable[(std::size_t) index]; }

// The IDs by name, for code that names one parameter.
namespace ParameterIds
{
inline constexpr const char* bypass = specOf (ParameterIndex::bypass).id;
inline constexpr const char* style = specOf (ParameterIndex::style).id;
inline constexpr const char* route = specOf (ParameterIndex::route).id;
inline constexpr const char* sync = specOf (ParameterIndex::sync).id;
inline constexpr const char* time = specOf (ParameterIndex::time).id;
inline constexpr const char* note = specOf (ParameterIndex::note).id;
inline constexpr const char* feedback = specOf (ParameterIndex::feedback).id;
inline constexpr const char* mix = specOf (ParameterIndex::mix).id;
inline constexpr const char* lowcut = specOf (ParameterIndex::lowcut).id;
inline constexpr const char* highcut = specOf (ParameterIndex::highcut).id;
inline constexpr const char* drive = specOf (ParameterIndex::drive).id;
inline constexpr const char* mod = specOf (ParameterIndex::mod).id;
inline constexpr const char* spread = specOf (ParameterIndex::spread).id;
inline constexpr const char* freeze = specOf (ParameterIndex::freeze).id;
inline constexpr const char* duck = specOf (ParameterIndex::duck).id;
} // namespace ParameterIds
