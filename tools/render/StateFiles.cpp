#include "StateFiles.h"

#include "Errors.h"

namespace render
{
void applyState (EchoProcessor& processor, const juce::MemoryBlock& block, const juce::String& source)
{
    // A processor that takes a block replaces its parameter tree; one that refuses it keeps the old tree.
    // It refuses silently, as it must in a host; here the user should hear about it.
    const auto treeBefore = processor.apvts.state;
    processor.setStateInformation (block.getData(), (int) block.getSize());
    if (processor.apvts.state == treeBefore)
        throw UsageError (source + " is not a saved " + processor.getName() + " state");
}

void loadState (EchoProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        throw UsageError ("cannot read --state file " + file.getFullPathName());
    applyState (processor, block, "--state file " + file.getFullPathName());
}

void writeState (EchoProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    if (! file.replaceWithData (block.getData(), block.getSize()))
        throw RunError ("could not write the state to " + file.getFullPathName());
}
} // namespace render
