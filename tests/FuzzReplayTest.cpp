// Replays the fuzz targets' seed inputs (fuzz/corpus/<target>) and the inputs that once broke them
// (tests/data/fuzz/<target>) through the same checks, so every finding stays fixed in the normal build.

#include "TestSupport.h"
#include "fuzz/Checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{
juce::File sourceDir() { return juce::File (DEDE_SOURCE_DIR); }

using Check = std::function<std::string (const std::uint8_t*, std::size_t)>;

// Runs every stored input of one target; returns how many there were.
int replay (const juce::String& target, const Check& check)
{
    int inputs = 0;
    for (const auto& dir :
         { sourceDir().getChildFile ("fuzz/corpus/" + target), sourceDir().getChildFile ("tests/data/fuzz/" + target) })
    {
        for (const auto& file : dir.findChildFiles (juce::File::findFiles, false))
        {
            SCOPED_TRACE (file.getFullPathName().toStdString());
            juce::MemoryBlock data;
            EXPECT_TRUE (file.loadFileAsData (data));
            EXPECT_EQ (check ((const std::uint8_t*) data.getData(), data.getSize()), "");
            ++inputs;
        }
    }
    return inputs;
}

// Some saved blocks once sent the state reader into an endless loop. A check that does not finish in time
// ends the program with a failure instead of stalling the whole suite; the thread it runs on cannot be
// stopped, so nothing after it could run safely.
std::string checkStateWithDeadline (const std::uint8_t* data, std::size_t size)
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>> (data, data + size);
    std::packaged_task<std::string()> task ([bytes] { return dede::fuzz::checkState (bytes->data(), bytes->size()); });
    auto result = task.get_future();
    std::thread worker (std::move (task));

    if (result.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "restoring a saved block did not finish within 60 s";
        std::fflush (stdout);
        std::_Exit (1);
    }
    worker.join();
    return result.get();
}

TEST (FuzzReplay, SavedStates) { EXPECT_GT (replay ("state", checkStateWithDeadline), 0); }

TEST (FuzzReplay, WindowSizeFiles)
{
    TemporaryHome home;
    EXPECT_GT (replay ("window-size", dede::fuzz::checkWindowSize), 0);
}

TEST (FuzzReplay, ControlSpecLists) { EXPECT_GT (replay ("control-spec", dede::fuzz::checkControlSpecs), 0); }

// The model of the window-size text the window-size check holds the editor to.
TEST (FuzzReplay, WindowSizeTextModel)
{
    const struct
    {
        std::string text;
        int percent;
    } cases[] = { { "85", 85 },
                  { " 75\n", 75 },
                  { "+085%", 85 },
                  { "-85", 100 },
                  { "abc", 100 },
                  { "", 100 },
                  { "4294967381", 100 },
                  { "8 5", 100 },
                  { std::string ("75\0"
                                 "85",
                                 5),
                    75 },
                  { "\xEF\xBB\xBF"
                    "85",
                    -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (dede::fuzz::expectedPercent ((const std::uint8_t*) c.text.data(), c.text.size()), c.percent)
            << c.text;
}
} // namespace
