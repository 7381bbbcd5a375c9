// The Standalone app started where no display can be opened: one line that says so, and status 1.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST (Standalone, WithoutADisplaySaysSoAndExitsWithOne)
{
    const struct
    {
        const char* display;
        const char* shown;
    } cases[] = { { nullptr, "DISPLAY is not set" }, { ":97", "DISPLAY is :97" } };

    for (const auto& c : cases)
    {
        juce::StringArray command { "env", "-u", "DISPLAY" };
        if (c.display != nullptr)
            command.add (juce::String ("DISPLAY=") + c.display);
        command.add (DEDE_STANDALONE);

        juce::ChildProcess app;
        ASSERT_TRUE (app.start (command));
        // Reading blocks until the app closes its output, so the text is complete before the wait
        // for the exit code.
        const auto output = app.readAllProcessOutput();
        ASSERT_TRUE (app.waitForProcessToFinish (10000));
        EXPECT_EQ (app.getExitCode(), 1u);
        // The comparison covers the whole output, error stream included, so a single extra line,
        // such as a library's warning, fails the test.
        EXPECT_EQ (output,
                   juce::String ("ox-dede: needs a graphical display and could not open one (") + c.shown + ")\n");
    }
}
