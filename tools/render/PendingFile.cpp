#include "PendingFile.h"

#include "Errors.h"

#include <csignal>

#include <unistd.h>

namespace render
{
namespace
{
// Fixed storage, because the signal handler may only call async-signal-safe functions;
// one slot per file a run can write (audio, state, editor snapshot).
std::array<std::array<char, 4096>, 3> interruptedPaths {};

extern "C" void removePendingAndExit (int signalNumber)
{
    for (auto& path : interruptedPaths)
        if (path[0] != 0)
            ::unlink (path.data());
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

void installInterruptCleanup()
{
    std::signal (SIGINT, removePendingAndExit);
    std::signal (SIGTERM, removePendingAndExit);
}

PendingFile::PendingFile (const juce::File& target) : temp (target, juce::TemporaryFile::useHiddenFile)
{
    const auto path = temp.getFile().getFullPathName();
    for (auto& free : interruptedPaths)
        if (free[0] == 0 && path.getNumBytesAsUTF8() < free.size())
        {
            path.copyToUTF8 (free.data(), free.size());
            slot = &free;
            break;
        }
}

PendingFile::~PendingFile()
{
    if (slot != nullptr)
        (*slot)[0] = 0;
}

void PendingFile::commit()
{
    if (! temp.overwriteTargetFileWithTemporary())
        throw RunError ("could not move " + temp.getFile().getFullPathName() + " to "
                        + temp.getTargetFile().getFullPathName());
}
} // namespace render
