#include "TestSupport.h"
#include "ox/Editor.h"
#include "ox/ScaledEditor.h"
#include "source/plugin/Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

// The editor's whole life (creation, painting, timers, attachments, the size button, destruction) on
// the message thread, while another thread plays the host's audio thread: blocks of audio with
// parameter automation. Meant to be run under ThreadSanitizer as well as normally.
namespace
{
// A host tempo that drifts from block to block, so the editor reads a tempo the audio thread keeps writing.
struct DriftingTempo : juce::AudioPlayHead
{
    mutable int calls = 0; // audio thread only

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (60.0 + (double) (++calls % 120));
        return info;
    }
};

// Plays the host's audio thread: a block of audio at a time with automation of every parameter, and
// route, freeze, bypass and sync switched regularly. Everything it needs is allocated before it starts.
class AudioThread
{
public:
    explicit AudioThread (EchoProcessor& p) : processor (p), buffer (2, blockSize)
    {
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                params.push_back (ranged);
        for (const char* id : { "route", "freeze", "bypass", "sync" })
            switches.push_back (p.apvts.getParameter (id));

        processor.setPlayHead (&tempo);
        processor.prepareToPlay (48000.0, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<bool> outputBad { false };

private:
    static constexpr int blockSize = 256;

    void run()
    {
        juce::MidiBuffer midi;
        juce::Random rng (7);
        double phase = 0.0;

        while (running)
        {
            const int n = blocks.load();

            // A host sends automation as plain value changes from its audio thread.
            auto* p = params[(size_t) rng.nextInt ((int) params.size())];
            p->setValueNotifyingHost (rng.nextFloat());
            if (n % 16 == 0)
            {
                auto* s = switches[(size_t) ((n / 16) % (int) switches.size())];
                s->setValueNotifyingHost (s->getValue() > 0.5f ? 0.0f : 1.0f);
            }

            // A tone with short bursts, loud enough to drive the echoes, the ducking and the meters.
            for (int i = 0; i < blockSize; ++i)
            {
                const float burst = (n % 8) < 2 ? 0.8f : 0.1f;
                const float x = burst * (float) std::sin (phase);
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x * 0.7f);
            }

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > 64.0f)
                        outputBad = true;

            blocks = n + 1;
            // Roughly real time at 48 kHz, so the message thread gets its share of the two cores.
            std::this_thread::sleep_for (std::chrono::microseconds (1000));
        }
    }

    EchoProcessor& processor;
    juce::AudioBuffer<float> buffer;
    std::vector<juce::RangedAudioParameter*> params;
    std::vector<juce::RangedAudioParameter*> switches;
    DriftingTempo tempo;
    std::atomic<bool> running { true };
    std::thread thread;
};

ox::Editor* frameworkOf (juce::Component& c)
{
    if (auto* e = dynamic_cast<ox::Editor*> (&c))
        return e;
    for (auto* child : c.getChildren())
        if (auto* e = frameworkOf (*child))
            return e;
    return nullptr;
}

void runMessageLoop (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

TEST (Concurrency, EditorLivesAndDiesWhileAudioAndAutomationRun)
{
    TemporaryHome home;
    EchoProcessor processor;
    AudioThread audio (processor);

    constexpr int editors = 60;
    juce::MemoryBlock saved;
    float loudestMeter = 0.0f;
    float expectedScale = 1.0f;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    for (int round = 0; round < editors; ++round)
    {
        editor.reset (processor.createEditor());
        auto& scaled = dynamic_cast<ox::ScaledEditor&> (*editor);
        // The size chosen in the previous round comes back through the window-size file.
        EXPECT_EQ (scaled.scale, expectedScale) << "round " << round;

        auto* framework = frameworkOf (*editor);
        ASSERT_NE (framework, nullptr);

        const auto before = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (before.getWidth(), editor->getWidth());

        // Timers tick, attachments deliver the audio thread's automation, the parameter tree syncs.
        // At least 80 ms, and on a busy machine until the editor's timer has ticked.
        runMessageLoop (80);
        for (int wait = 0; wait < 100 && framework->enableRules.front().lastState == -1; ++wait)
            runMessageLoop (20);
        loudestMeter = std::max (loudestMeter, framework->levelShown);
        for (const auto& rule : framework->enableRules)
            EXPECT_NE (rule.lastState, -1) << rule.id << ", round " << round;

        const auto after = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (after.getHeight(), editor->getHeight());

        // The host saves and restores state from the message thread while the audio runs on.
        if (round % 5 == 4 && saved.getSize() > 0)
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
        saved.reset();
        processor.getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 9u);

        if (round % 10 == 9)
        {
            scaled.sizeButton.onClick();
            expectedScale = scaled.scale;
        }

        if (round < editors - 1)
            editor.reset();
    }

    const int blocksWhileEditing = audio.blocks.load();
    audio.stop();

    EXPECT_FALSE (audio.outputBad.load());
    // The audio thread kept going throughout, and its echoes reached the meter.
    EXPECT_GT (blocksWhileEditing, editors * 10);
    EXPECT_GT (loudestMeter, 0.0f);

    // With the audio stopped, the last editor's controls settle on the values the automation left behind.
    runMessageLoop (100);
    auto* framework = frameworkOf (*editor);
    ASSERT_NE (framework, nullptr);
    for (auto* control : framework->controls)
    {
        auto* param = processor.apvts.getParameter (control->id);
        ASSERT_NE (param, nullptr) << control->id;
        if (control->slider != nullptr)
        {
            EXPECT_NEAR (control->slider->getValue(), param->convertFrom0to1 (param->getValue()), 1.0e-3)
                << control->id;
        }
        if (control->combo != nullptr)
        {
            EXPECT_EQ (control->combo->getSelectedItemIndex(),
                       juce::roundToInt (param->convertFrom0to1 (param->getValue())))
                << control->id;
        }
    }
    editor.reset();

    for (auto* param : processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*param);
        const float raw = processor.apvts.getRawParameterValue (ranged.paramID)->load();
        const auto range = ranged.getNormalisableRange();
        EXPECT_TRUE (std::isfinite (raw)) << ranged.paramID;
        EXPECT_GE (raw, range.start) << ranged.paramID;
        EXPECT_LE (raw, range.end) << ranged.paramID;
    }
}
} // namespace
