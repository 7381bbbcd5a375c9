#pragma once

#include "source/plugin/Processor.h"

namespace render
{
// Hands a saved state block to the processor, which checks it as it would in a host. A block the processor
// ignores (not its state, damaged, or one its checks refuse) throws UsageError naming `source`.
void applyState (EchoProcessor& processor, const juce::MemoryBlock& block, const juce::String& source);

// The --state file. Throws UsageError.
void loadState (EchoProcessor& processor, const juce::File& file);

// Throws RunError.
void writeState (EchoProcessor& processor, const juce::File& file);
} // namespace render
