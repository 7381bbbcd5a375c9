// The VST3 editor as a Windows host shows it: the host's window embeds the plug-in's view in a child
// window of its own and closes it again, and the plug-in keeps working after.
#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace hosting;

namespace
{
// A host's plug-in window: the hosted editor as its content, on the desktop.
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("OX Dede", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (editor, true);
        setVisible (true);
    }
};

void runMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool processesFiniteAudio (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.5f * (float) std::sin (0.05 * i));
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return buffer.getMagnitude (0, buffer.getNumSamples()) > 0.0f;
}
} // namespace

TEST (HostedVst3Editor, OpensInAHostWindowAndClosesTwice)
{
    PluginHost host (Format::vst3);
    juce::String error;
    auto instance = host.create (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (instance->hasEditor());

    // Hosts open and close the editor many times over a session; the second time must work as the first.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto* editor = instance->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor);
        {
            HostWindow window (editor);
            runMessages (300);
            EXPECT_TRUE (window.isOnDesktop());
            // The view reports its own size to the host's window, which starts at 10 x 10, and is
            // attached to the child window the host made for it.
            EXPECT_GT (editor->getWidth(), 400);
            EXPECT_GT (editor->getHeight(), 200);
            EXPECT_GT (editor->getNumChildComponents(), 0);
            EXPECT_TRUE (processesFiniteAudio (*instance));
        }
        delete editor;
        runMessages (50);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    auto* mix = findParameter (host, *instance, "mix");
    ASSERT_NE (mix, nullptr);
    setByText (*mix, "61");
    flushParameters (*instance);
    EXPECT_EQ (pluginParameterValues (Format::vst3, *instance)["mix"], 61.0);
    EXPECT_TRUE (processesFiniteAudio (*instance));
}
