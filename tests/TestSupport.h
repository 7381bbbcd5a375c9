#pragma once

#include "Environment.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Gives the window-size file an editor reads and writes a folder of its own for the life of the object,
// so that the file starts out missing and the user's is never touched.
struct TemporaryHome
{
    juce::TemporaryFile folder;

#if JUCE_WINDOWS
    // Windows reads the application data folder (%APPDATA%) from the user's profile, not from the
    // environment, so it cannot be pointed elsewhere: the program's folder in it is moved aside instead,
    // and back afterwards. Test programs that use this take turns (tests/CMakeLists.txt).
    TemporaryHome()
    {
        folder.getFile().createDirectory();
        if (ours().exists())
            ours().moveFileTo (setAside());
    }

    ~TemporaryHome()
    {
        ours().deleteRecursively();
        if (setAside().exists())
            setAside().moveFileTo (ours());
        folder.getFile().deleteRecursively();
    }

    // Where userApplicationDataDirectory must be: %APPDATA%, as Windows names it.
    juce::File applicationData() const { return juce::SystemStats::getEnvironmentVariable ("APPDATA", {}); }
    juce::File ours() const { return applicationData().getChildFile ("Application Support/Pellwick Audio"); }
    juce::File setAside() const { return folder.getFile().getChildFile ("set aside"); }
#else
    juce::String previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    // JUCE's userApplicationDataDirectory is ~/.config on Linux, with ~ read from HOME.
    TemporaryHome()
    {
        folder.getFile().createDirectory();
        setEnvironment ("HOME", folder.getFile().getFullPathName().toRawUTF8());
    }

    ~TemporaryHome()
    {
        setEnvironment ("HOME", previous.toRawUTF8());
        folder.getFile().deleteRecursively();
    }

    juce::File applicationData() const { return folder.getFile().getChildFile (".config"); }
#endif

    juce::File path() const { return folder.getFile(); }
};

// A processor that answers every host question and does nothing: a base for editor tests that need
// a processor and, in a subclass, a parameter tree.
struct BareProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
