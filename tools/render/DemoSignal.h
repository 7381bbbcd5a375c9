#pragma once

#include "AudioInput.h"

#include <memory>

namespace render
{
// The built-in demo: plucked tones and a click, 3 s at 48 kHz stereo.
std::unique_ptr<AudioInput> openDemo();
} // namespace render
