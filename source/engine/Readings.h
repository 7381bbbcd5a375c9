#pragma once

#include <algorithm>
#include <cmath>

// How the engine and the editor read the same numbers, kept in one place so that the two never drift.
namespace Readings
{
// Rounds to nearest with ties to even, as the choice parameters are read.
inline int roundEven (double v) noexcept { return (int) std::nearbyint (v); }

// A switch parameter ("bypass", "freeze", "sync") read from its raw value.
inline bool switchedOn (float rawValue) noexcept { return rawValue > 0.5f; }

// A linear gain in dB, never below the floor; silence reads as the floor.
inline float decibels (float gain, float floorDb) noexcept
{
    return gain > 0.0f ? std::max (20.0f * std::log10 (gain), floorDb) : floorDb;
}

// One slot of the input history covers this long.
constexpr double historyWindowSeconds = 0.005;

// The right channel's delay as a multiple of the left's: stretched by "spread" in the Stereo route only.
inline double spreadFactor (bool stereoRoute, float spreadValue) noexcept
{
    return stereoRoute ? 1.0 + 0.5 * (double) spreadValue / 100.0 : 1.0;
}
} // namespace Readings
