#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace render
{
// Removes the temporary files of every live PendingFile when the process gets SIGINT or SIGTERM.
void installInterruptCleanup();

// A file written under a hidden temporary name next to its target and moved into place only by commit(),
// so a failed or interrupted run never leaves a partial file under the target's name.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    const juce::File& file() const { return temp.getFile(); }

    // Throws RunError if the move fails.
    void commit();

private:
    juce::TemporaryFile temp;
    std::array<char, 4096>* slot = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};
} // namespace render
