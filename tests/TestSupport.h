#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

// Points HOME at an empty folder for the life of the object, so that the window-size file an editor
// reads and writes is never the user's.
struct TemporaryHome
{
    juce::TemporaryFile folder;
    juce::String previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    TemporaryHome()
    {
        folder.getFile().createDirectory();
        setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.getFile().deleteRecursively();
    }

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
