#include "source/engine/ParameterTable.h"
#include "source/plugin/Processor.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr int burstFrames = 480;    // 10 ms of 1 kHz at 48 kHz
constexpr int leadFrames = 2400;    // silence before the burst, once the probes are started
constexpr int echoFrames = 4800;    // the 100 ms delay the test sets
constexpr int recordFrames = 24000; // what the sink keeps from the moment it is started
constexpr int waitMs = 10000;       // bound on every wait for the server or for audio

// A JACK server of the test's own: the dummy driver (no sound card), no real-time scheduling, and a
// name no other test uses, which every client of this process reaches through JACK_DEFAULT_SERVER.
// --temporary makes it quit when its last client leaves, so a crashed test does not leave it running;
// the destructor stops it in every other case.
class PrivateJackServer
{
public:
    PrivateJackServer() : name ("dede-test-" + juce::String (getpid()))
    {
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        setenv ("JACK_NO_START_SERVER", "1", 1);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFile().getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

        const juce::StringArray args { "jackd",  "--no-realtime", "--temporary", "--name", name,
                                       "--sync", "--timeout",     "2000",        "-d",     "dummy",
                                       "-r",     "48000",         "-p",          "1024" };
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.toRawUTF8()));
        argv.push_back (nullptr);

        if (posix_spawn (&pid, DEDE_JACKD, &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~PrivateJackServer()
    {
        if (pid <= 0 || hasExited())
            return;
        kill (pid, SIGTERM);
        if (! waitForExit (5000))
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }

    bool hasExited()
    {
        if (exited)
            return true;
        exited = waitpid (pid, nullptr, WNOHANG) == pid;
        return exited;
    }

    juce::String output() const { return log.getFile().loadFileAsString(); }

private:
    bool waitForExit (int ms)
    {
        for (int waited = 0; waited < ms; waited += 20)
        {
            if (hasExited())
                return true;
            juce::Thread::sleep (20);
        }
        return false;
    }

    juce::String name;
    juce::TemporaryFile log;
    pid_t pid = 0;
    bool exited = false;
};

juce::String& lastJackError()
{
    static juce::String message;
    return message;
}

// One JACK client of the test's own with two audio ports of one direction. Once started, and while its
// ports are connected, the source plays a burst of 1 kHz into the graph and the sink records what reaches it.
// Starting them only when the processor already plays keeps a slow start-up from swallowing the burst.
class ProbeClient
{
public:
    enum class Role
    {
        source,
        sink
    };

    ProbeClient (const char* clientName, Role r) : role (r)
    {
        for (int i = 0; i < 2; ++i)
            recording[(size_t) i].resize ((size_t) recordFrames);

        // The server may still be starting: retry for a bounded time, keeping libjack's complaints about
        // the missing server for the failure message.
        jack_set_error_function ([] (const char* message) { lastJackError() = message; });
        for (int waited = 0; client == nullptr && waited < waitMs; waited += 50)
        {
            jack_status_t status {};
            client = jack_client_open (clientName, (jack_options_t) (JackNoStartServer | JackUseExactName), &status);
            if (client == nullptr)
                juce::Thread::sleep (50);
        }
        if (client == nullptr)
            return;

        const auto flags = role == Role::source ? JackPortIsOutput : JackPortIsInput;
        for (int i = 0; i < 2; ++i)
            ports[(size_t) i] = jack_port_register (
                client, (juce::String (role == Role::source ? "out_" : "in_") + juce::String (i + 1)).toRawUTF8(),
                JACK_DEFAULT_AUDIO_TYPE, (unsigned long) flags, 0);
        jack_set_process_callback (client, process, this);
        jack_activate (client);
    }

    ~ProbeClient()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    bool isOpen() const { return client != nullptr && ports[0] != nullptr && ports[1] != nullptr; }
    double sampleRate() const { return client != nullptr ? (double) jack_get_sample_rate (client) : 0.0; }
    void start() { started.store (true); }
    int framesRecorded() const { return recorded.load(); }
    const std::vector<float>& channel (int i) const { return recording[(size_t) i]; }

private:
    static int process (jack_nframes_t numFrames, void* arg)
    {
        auto& self = *static_cast<ProbeClient*> (arg);
        const bool connected =
            self.started.load() && jack_port_connected (self.ports[0]) > 0 && jack_port_connected (self.ports[1]) > 0;
        float* buffers[2] = { static_cast<float*> (jack_port_get_buffer (self.ports[0], numFrames)),
                              static_cast<float*> (jack_port_get_buffer (self.ports[1], numFrames)) };

        if (self.role == Role::source)
        {
            const double rate = (double) jack_get_sample_rate (self.client);
            for (jack_nframes_t i = 0; i < numFrames; ++i)
            {
                const int n = connected ? self.framesPlayed++ - leadFrames : -1;
                const float x = n >= 0 && n < burstFrames
                    ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / rate)
                    : 0.0f;
                buffers[0][i] = x;
                buffers[1][i] = x;
            }
            return 0;
        }

        for (jack_nframes_t i = 0; connected && i < numFrames; ++i)
        {
            const int n = self.recorded.load (std::memory_order_relaxed);
            if (n >= recordFrames)
                break;
            self.recording[0][(size_t) n] = buffers[0][i];
            self.recording[1][(size_t) n] = buffers[1][i];
            self.recorded.store (n + 1, std::memory_order_release);
        }
        return 0;
    }

    Role role;
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 2> ports {};
    std::array<std::vector<float>, 2> recording;
    std::atomic<bool> started { false };
    std::atomic<int> recorded { 0 };
    int framesPlayed = 0;
};

void set (EchoProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float peakIn (const std::vector<float>& samples, int from, int to)
{
    float peak = 0.0f;
    for (int i = std::max (0, from); i < std::min ((int) samples.size(), to); ++i)
        peak = std::max (peak, std::abs (samples[(size_t) i]));
    return peak;
}
} // namespace

// The Standalone app's audio path on a JACK graph: JUCE's JACK device type feeds the processor through
// an AudioProcessorPlayer, as the app does. The device is the test's own pair of clients, so the burst
// enters the graph from one and what the processor made of it is recorded by the other.
TEST (JackAudio, AudioFlowsThroughTheProcessorOnAJackServer)
{
    PrivateJackServer server;
    ASSERT_TRUE (server.started()) << "cannot start jackd (Debian's jackd2)";

    ProbeClient source ("dede-source", ProbeClient::Role::source);
    ProbeClient sink ("dede-sink", ProbeClient::Role::sink);
    ASSERT_TRUE (source.isOpen() && sink.isOpen()) << "no JACK server came up (" << lastJackError() << "):\n"
                                                   << server.output();
    ASSERT_EQ (source.sampleRate(), 48000.0);

    EchoProcessor processor;
    set (processor, ParameterIds::sync, 0.0f);
    set (processor, ParameterIds::time, 100.0f);
    set (processor, ParameterIds::feedback, 0.0f);
    set (processor, ParameterIds::mix, 50.0f);
    set (processor, ParameterIds::style, (float) styleDigital);
    set (processor, ParameterIds::route, (float) routeStereo);
    set (processor, ParameterIds::spread, 0.0f);
    set (processor, ParameterIds::lowcut, 20.0f);
    set (processor, ParameterIds::highcut, 20000.0f);

    juce::AudioProcessorPlayer player;
    player.setProcessor (&processor);

    juce::AudioDeviceManager devices;
    devices.addAudioCallback (&player);
    juce::StringArray typeNames;
    for (auto* type : devices.getAvailableDeviceTypes())
        typeNames.add (type->getTypeName());
    ASSERT_TRUE (typeNames.contains ("JACK")) << "JUCE offers: " << typeNames.joinIntoString (", ");

    devices.setCurrentAudioDeviceType ("JACK", true);

    // JUCE lists the JACK clients through a client of its own, whose opening can fail for a moment while
    // other JACK servers start on the machine: look again, for a bounded time.
    auto* jack = devices.getCurrentDeviceTypeObject();
    for (int waited = 0; ! jack->getDeviceNames (false).contains ("dede-sink") && waited < waitMs; waited += 100)
    {
        juce::Thread::sleep (100);
        jack->scanForDevices();
    }

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = "dede-source";
    setup.outputDeviceName = "dede-sink";
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, 2, true);
    setup.outputChannels.setRange (0, 2, true);
    const auto error = devices.setAudioDeviceSetup (setup, true);
    ASSERT_TRUE (error.isEmpty()) << error
                                  << "; JACK clients with ports: " << jack->getDeviceNames (true).joinIntoString (", ")
                                  << " / " << jack->getDeviceNames (false).joinIntoString (", ");
    auto* device = devices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");

    source.start();
    sink.start();
    for (int waited = 0; sink.framesRecorded() < recordFrames && waited < waitMs && ! server.hasExited(); waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    devices.closeAudioDevice();
    ASSERT_EQ (sink.framesRecorded(), recordFrames) << "audio stopped flowing; jackd said:\n" << server.output();

    // The dry burst, silence, the one echo 100 ms later (no feedback), silence again.
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE ("channel " + std::to_string (c));
        const auto& out = sink.channel (c);
        int onset = 0;
        while (onset < recordFrames && std::abs (out[(size_t) onset]) < 0.05f)
            ++onset;
        ASSERT_LT (onset, recordFrames - echoFrames - burstFrames - 400) << "the burst never came back";

        EXPECT_NEAR (peakIn (out, onset, onset + burstFrames), 0.5f, 0.05f);
        EXPECT_LT (peakIn (out, onset + burstFrames + 100, onset + echoFrames - 100), 1.0e-3f);
        EXPECT_NEAR (peakIn (out, onset + echoFrames - 100, onset + echoFrames + burstFrames + 100), 0.5f, 0.1f);
        EXPECT_LT (peakIn (out, onset + echoFrames + burstFrames + 200, recordFrames), 0.02f);
    }
}
