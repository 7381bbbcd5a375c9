#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Plug-in formats create and talk to their instances on the message thread; the tests run on it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
