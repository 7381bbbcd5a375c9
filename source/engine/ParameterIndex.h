#pragma once

#include <cstddef>

// The parameters' order, which is their index for the host; ParameterTable.h declares them in it.
enum class ParameterIndex : int
{
    bypass,
    style,
    route,
    sync,
    time,
    note,
    feedback,
    mix,
    lowcut,
    highcut,
    drive,
    mod,
    spread,
    freeze,
    duck,
    count
};

inline constexpr std::size_t parameterCount = (std::size_t) ParameterIndex::count;
