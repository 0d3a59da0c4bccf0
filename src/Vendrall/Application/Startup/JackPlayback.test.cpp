// The built program playing through JACK, heard: a JACK server with its dummy driver (which keeps time
// as a sound card does) started by the test, the program's device set to it, and what the program plays
// recorded by a JACK client of the test's own from the program's output ports. The same song played
// through ALSA's default device, read at a card's pace as the scenario tests do, is the measure: the
// JACK recording holds the song, at its level, in the same samples.

#include <Vendrall/Appearance/XmlHelpers.h>
#include <Vendrall/Application/InstanceChannel.h>
#include <Vendrall/Application/Startup/EndToEndTestSupport.h>
#include <Vendrall/Application/Startup/ScenarioSong.h>
#include <Vendrall/Features/MainView/MainWindowContent.h>

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iostream>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace ostrel::Vendrall::testing;
using ostrel::Vendrall::Features::MainView::BottomBar;

constexpr double sampleRate = 44100.0;

/** The jackd program, or an empty file when it is not installed. */
juce::File findJackServer()
{
    for (const auto* path : {"/usr/bin/jackd", "/usr/local/bin/jackd"})
        if (juce::File (path).existsAsFile())
            return juce::File (path);
    return {};
}

/**
    A JACK client of the test's own that records two input ports into memory from the moment it is
    connected: its process callback copies each period into buffers allocated beforehand, so that it
    never waits. It also counts the server's xruns (a period the graph did not finish in time).
*/
class JackRecorder
{
public:
    explicit JackRecorder (double maxSeconds)
        : capacity (static_cast<size_t> (maxSeconds * sampleRate)), left (capacity), right (capacity)
    {
        jack_status_t status{};
        client = jack_client_open ("vendrall-test-recorder", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        inputs[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        inputs[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &JackRecorder::process, this);
        jack_set_xrun_callback (client, &JackRecorder::xrun, this);
        active = inputs[0] != nullptr && inputs[1] != nullptr && jack_activate (client) == 0;
    }

    ~JackRecorder()
    {
        if (client != nullptr)
        {
            if (active)
                jack_deactivate (client);
            jack_client_close (client);
        }
    }

    JackRecorder (const JackRecorder&) = delete;
    JackRecorder& operator= (const JackRecorder&) = delete;

    bool isActive() const { return active; }

    jack_nframes_t getSampleRate() const { return client != nullptr ? jack_get_sample_rate (client) : 0; }

    /** The output ports of other clients that play into the server's first two playback ports, in
        order: the program's left and right. */
    juce::StringArray findPlayingPorts() const
    {
        juce::StringArray found;
        for (const auto* playback : {"system:playback_1", "system:playback_2"})
        {
            auto* port = jack_port_by_name (client, playback);
            if (port == nullptr)
                return {};
            const char** connections = jack_port_get_all_connections (client, port);
            if (connections == nullptr)
                return {};
            if (connections[0] != nullptr)
                found.add (connections[0]);
            jack_free (connections);
        }
        return found.size() == 2 ? found : juce::StringArray();
    }

    /** Connects the two output ports to the recorder's inputs; false when the server refused. */
    bool connect (const juce::StringArray& ports)
    {
        for (int i = 0; i < 2; ++i)
        {
            const auto error =
                jack_connect (client, ports[i].toRawUTF8(), jack_port_name (inputs[static_cast<size_t> (i)]));
            if (error != 0 && error != EEXIST)
                return false;
        }
        return true;
    }

    /** What was recorded so far, as mono samples. */
    std::vector<float> getRecorded() const
    {
        const auto frames = written.load (std::memory_order_acquire);
        std::vector<float> mono (frames);
        for (size_t i = 0; i < frames; ++i)
            mono[i] = 0.5f * (left[i] + right[i]);
        return mono;
    }

    /** What was recorded on each side. */
    std::pair<std::vector<float>, std::vector<float>> getChannels() const
    {
        const auto frames = static_cast<long> (written.load (std::memory_order_acquire));
        return {{left.begin(), left.begin() + frames}, {right.begin(), right.begin() + frames}};
    }

    int getXruns() const { return xruns.load(); }

private:
    static int process (jack_nframes_t frames, void* argument)
    {
        auto& self = *static_cast<JackRecorder*> (argument);
        const auto at = self.written.load (std::memory_order_relaxed);
        const auto count = std::min (static_cast<size_t> (frames), self.capacity - at);
        const auto* l = static_cast<const float*> (jack_port_get_buffer (self.inputs[0], frames));
        const auto* r = static_cast<const float*> (jack_port_get_buffer (self.inputs[1], frames));
        std::copy (l, l + count, self.left.begin() + static_cast<long> (at));
        std::copy (r, r + count, self.right.begin() + static_cast<long> (at));
        self.written.store (at + count, std::memory_order_release);
        return 0;
    }

    static int xrun (void* argument)
    {
        ++static_cast<JackRecorder*> (argument)->xruns;
        return 0;
    }

    const size_t capacity;
    std::vector<float> left, right;
    std::atomic<size_t> written{0};
    std::atomic<int> xruns{0};
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 2> inputs{};
    bool active = false;
};

/** The index of the first sample louder than the threshold, or the size. */
size_t firstSound (const std::vector<float>& x, float threshold = 0.01f)
{
    return static_cast<size_t> (
        std::find_if (x.begin(), x.end(), [threshold] (float v) { return std::abs (v) > threshold; }) -
        x.begin());
}

/** How a recording holds a reference signal: the windows of the recording found in the reference by
    normalised correlation near where the first sounds of the two place them, and their level. */
struct Match
{
    int windows = 0, found = 0; // windows, and those whose best correlation exceeds 0.9
    double medianCorrelation = 0.0;
    double levelDecibels = 0.0; // the found windows against the reference's, in decibels
    int fullScaleSamples = 0;   // samples at or beyond full scale, or not finite, in the compared stretch
    double silentShare = 0.0;   // share of samples that are exactly zero in the compared stretch

    juce::String describe() const
    {
        return juce::String (found) + " of " + juce::String (windows) +
               " windows found, median correlation " + juce::String (medianCorrelation, 4) + ", level " +
               juce::String (levelDecibels, 2) + " dB, " + juce::String (fullScaleSamples) +
               " samples at full scale or not finite, " + juce::String (100.0 * silentShare, 1) +
               " % exact zeros";
    }
};

/**
    Compares the seconds of the recording after its first sound with the reference after its own, in
    windows of a tenth of a second, each looked for within a tenth of a second of where the first sounds
    place it: a period lost or repeated (an xrun) shifts the windows after it by a period, which the
    search follows, and spoils only the windows it falls in.
*/
Match findIn (const std::vector<float>& recording, const std::vector<float>& reference, double seconds)
{
    Match match;
    const auto recordingFirst = firstSound (recording), referenceFirst = firstSound (reference);
    const auto length = static_cast<size_t> (seconds * sampleRate);
    if (recordingFirst + length > recording.size() || referenceFirst >= reference.size())
        return match;
    for (size_t i = recordingFirst; i < recordingFirst + length; ++i)
    {
        // A sample that is not a number counts as one at full scale: a converter to integers makes it one.
        match.fullScaleSamples += !std::isfinite (recording[i]) || std::abs (recording[i]) >= 0.999f ? 1 : 0;
        match.silentShare += recording[i] == 0.0f ? 1.0 : 0.0;
    }
    match.silentShare /= static_cast<double> (length);

    constexpr size_t window = 4410;
    constexpr long maxLag = 4410;
    std::vector<double> correlations;
    double foundEnergy = 0.0, referenceEnergy = 0.0;
    for (size_t start = 0; start + window <= length; start += window)
    {
        ++match.windows;
        const auto at = recordingFirst + start;
        const auto expected = static_cast<long> (referenceFirst + start);
        // Every other sample: the song's sound lies well below half the sample rate.
        double best = -1.0, bestReferenceEnergy = 0.0, recordedEnergy = 1.0e-20;
        for (size_t i = 0; i < window; i += 2)
            recordedEnergy += static_cast<double> (recording[at + i]) * recording[at + i];
        for (long lag = -maxLag; lag <= maxLag; ++lag)
        {
            const long from = expected + lag;
            if (from < 0 || static_cast<size_t> (from) + window > reference.size())
                continue;
            double product = 0.0, energy = 1.0e-20;
            for (size_t i = 0; i < window; i += 2)
            {
                const double r = reference[static_cast<size_t> (from) + i];
                product += recording[at + i] * r;
                energy += r * r;
            }
            const double correlation = product / std::sqrt (energy * recordedEnergy);
            if (correlation > best)
            {
                best = correlation;
                bestReferenceEnergy = energy;
            }
        }
        correlations.push_back (best);
        if (best > 0.9)
        {
            ++match.found;
            foundEnergy += recordedEnergy;
            referenceEnergy += bestReferenceEnergy;
        }
    }
    if (!correlations.empty())
    {
        std::nth_element (correlations.begin(),
                          correlations.begin() + static_cast<long> (correlations.size() / 2),
                          correlations.end());
        match.medianCorrelation = correlations[correlations.size() / 2];
    }
    if (referenceEnergy > 0.0)
        match.levelDecibels = 10.0 * std::log10 (foundEnergy / referenceEnergy);
    return match;
}

/** The song of the scenario tests as a 16-bit WAV file. */
bool writeSong (const juce::File& file)
{
    const auto& song = scenarioSong();
    juce::AudioBuffer<float> buffer (2, static_cast<int> (song.left.size()));
    buffer.copyFrom (0, 0, song.left.data(), buffer.getNumSamples());
    buffer.copyFrom (1, 0, song.right.data(), buffer.getNumSamples());
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), song.spec.sampleRate, 2, 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

struct JackPlayback : ::testing::Test
{
    DisplayHeartbeat heartbeat;
    ScopedHome home;
    const juce::File recording = home.folder.getChildFile ("played");
    const bool alsa = writeAlsaConfiguration (home.folder.getChildFile ("home"), recording);
    PacedSoundCard card{recording};
    const juce::File settings = home.folder.getChildFile ("home/.config/ostrel/Vendrall/Vendrall.settings");
    const juce::File library = home.folder.getChildFile ("home/.config/ostrel/Vendrall/Library");
    const juce::File song = home.folder.getChildFile ("songs/slow me down.wav");
    // A server of the test's own, which the program and the recorder find by its name; the server asks
    // no desktop service for the sound card (the dummy driver has none).
    ostrel::testing::ScopedEnvironment serverName{"JACK_DEFAULT_SERVER",
                                                  "vendrall-test-" + juce::String (::getpid())};
    ostrel::testing::ScopedEnvironment noReservation{"JACK_NO_AUDIO_RESERVATION", "1"};
    std::unique_ptr<ProgramRun> server;
    int runs = 0;

    /** Starts jackd with the dummy driver at the song's rate; the reason when it does not come up. */
    juce::String startServer()
    {
        const auto jackd = findJackServer();
        if (jackd == juce::File())
            return "jackd is not installed (Debian's jackd2)";
        // Synchronous mode: the driver waits for the graph each period, so a program that is late on a
        // loaded machine delays the period instead of losing it, as a card read at its pace does.
        server = std::make_unique<ProgramRun> (
            jackd,
            juce::StringArray{"--sync", "--name",
                              juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}),
                              "--timeout", "10000", "-d", "dummy", "-r", "44100", "-p", "1024"},
            home.folder, home.folder.getChildFile ("jackd.txt"));
        const bool up = waitUntil (
            [&]
            {
                if (!server->isRunning())
                    return true;
                jack_status_t status{};
                auto* probe = jack_client_open ("vendrall-test-probe", JackNoStartServer, &status);
                if (probe == nullptr)
                    return false;
                jack_client_close (probe);
                return true;
            });
        if (!up || !server->isRunning())
            return "jackd did not start: " + server->getOutput();
        return {};
    }

    /** Settings past the first start with the audio device of the system (ALSA), or JACK's ports of the
        dummy driver. */
    void writeSettings (bool jack)
    {
        seedPastFirstStart (settings, library.getChildFile ("Vendrall.library"),
                            [jack] (ostrel::Vendrall::Model::Model& model)
                            {
                                model.settings.useSystemAudioDevices.set (!jack);
                                if (!jack)
                                    return;
                                juce::XmlElement state ("DEVICESETUP");
                                state.setAttribute ("deviceType", "JACK");
                                state.setAttribute ("audioOutputDeviceName", "system");
                                state.setAttribute ("audioInputDeviceName", "system");
                                state.setAttribute ("audioDeviceRate", sampleRate);
                                model.settings.audioDeviceManagerState.set (
                                    ostrel::XmlProperty{ostrel::Vendrall::xmlToMemoryBlock (state)});
                            });
    }

    /**
        Starts the program, hands the song over and, once the bottom bar shows its key, plays it with
        Space until the source of sound has the seconds after its first sound, stops it and quits. The
        source is read while the program runs.
    */
    void playTheSong (const std::function<std::vector<float>()>& played, double seconds,
                      const juce::String& name)
    {
        const auto number = juce::String (++runs);
        ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                            home.folder.getChildFile ("output-" + number + ".txt"));
        const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
        ASSERT_TRUE (waitUntil ([&] { return ostrel::Vendrall::InstanceChannel::isServed (socket); }))
            << program.getOutput();
        unsigned long window = 0;
        ASSERT_TRUE (waitUntil (
            [&]
            {
                window = findVisibleWindow (program.pid);
                return window != 0 && !getViewableBounds (window).isEmpty();
            }))
            << program.getOutput();
        ASSERT_TRUE (waitUntil ([&] { return program.getOutput().contains ("Post-launch sequence ended"); }))
            << program.getOutput();
        juce::Image started, opened;
        ASSERT_TRUE (waitForSettledPicture (window, name + "-started", started, [] { return true; }));

        ProgramRun handover (juce::File (VENDRALL_EXECUTABLE), {song.getFullPathName()}, home.folder,
                             home.folder.getChildFile ("handover-" + number + ".txt"));
        ASSERT_EQ (handover.waitForExit(), std::optional<int> (0)) << handover.getOutput();
        const juce::Rectangle<int> keyLabel (0, started.getHeight() - BottomBar::height,
                                             BottomBar::Impl::editorWidth - 40, BottomBar::height);
        // The loading overlay covers the bar too, and its dots can stay still longer than a settled
        // picture's wait on a loaded machine: the song is open once the top bar shows again.
        ASSERT_TRUE (waitForSettledPicture (
            window, name + "-opened", opened,
            [&] { return showsTopBar (opened) && countDifferentPixels (started, opened, keyLabel) > 0; }))
            << program.getOutput();

        ASSERT_TRUE (pressKey (window, "space"));
        const bool heard = waitUntil (
            [&]
            {
                const auto sound = played();
                const auto first = firstSound (sound);
                return first < sound.size() &&
                       static_cast<double> (sound.size() - first) / sampleRate > seconds;
            });
        ASSERT_TRUE (pressKey (window, "space"));
        quitWithKey (window, program);
        ASSERT_TRUE (heard) << "heard " << played().size() << " frames\n"
                            << program.getOutput() << "\nThe server "
                            << (server->isRunning() ? "runs" : "has ended") << ":\n"
                            << server->getOutput();
    }
};

} // namespace

/** The song played through JACK, recorded from the program's output ports, holds the song at its level in
    the same samples as the song played through ALSA, with no sample at full scale. */
TEST_F (JackPlayback, TheSongPlayedThroughJackIsTheSongPlayedThroughAlsa)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_TRUE (alsa);
    ASSERT_TRUE (card.isReady());
    const auto reason = startServer();
    if (reason.isNotEmpty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE (writeSong (song));
    constexpr double seconds = 6.0;

    // Through ALSA first, where the song is analysed.
    writeSettings (false);
    playTheSong ([this] { return card.getPlayed(); }, seconds, "jack-alsa");
    ASSERT_FALSE (HasFatalFailure());
    const auto throughAlsa = card.getPlayed();

    // Through JACK: the recorder listens to what the program plays into the server's playback ports.
    writeSettings (true);
    JackRecorder recorder (120.0);
    ASSERT_TRUE (recorder.isActive());
    ASSERT_EQ (recorder.getSampleRate(), static_cast<jack_nframes_t> (sampleRate));
    bool connected = false;
    playTheSong (
        [&]
        {
            if (!connected)
            {
                const auto ports = recorder.findPlayingPorts();
                connected = ports.size() == 2 && recorder.connect (ports);
            }
            return recorder.getRecorded();
        },
        seconds, "jack-jack");
    ASSERT_FALSE (HasFatalFailure());
    const auto throughJack = recorder.getRecorded();
    const auto& songSamples = scenarioSong();
    std::vector<float> mono (songSamples.left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (songSamples.left[i] + songSamples.right[i]);

    const auto alsaAgainstSong = findIn (throughAlsa, mono, seconds);
    const auto jackAgainstSong = findIn (throughJack, mono, seconds);
    const auto jackAgainstAlsa = findIn (throughJack, throughAlsa, seconds);
    // Each output port plays the song (whose sides are alike): neither is silent, garbled or the other half
    // of an interleaved buffer.
    const auto [left, right] = recorder.getChannels();
    const auto leftAgainstSong = findIn (left, songSamples.left, seconds);
    const auto rightAgainstSong = findIn (right, songSamples.right, seconds);
    const auto figures = "ALSA against the song: " + alsaAgainstSong.describe() +
                         "\nJACK's left against the song's: " + leftAgainstSong.describe() +
                         "\nJACK's right against the song's: " + rightAgainstSong.describe() +
                         "\nJACK against the song: " + jackAgainstSong.describe() +
                         "\nJACK against ALSA: " + jackAgainstAlsa.describe() +
                         "\nxruns seen by the recorder: " + juce::String (recorder.getXruns());
    std::cout << figures << std::endl;
    ASSERT_GT (alsaAgainstSong.windows, 0) << figures;
    EXPECT_GE (alsaAgainstSong.found * 10, alsaAgainstSong.windows * 9) << figures;
    // Nine windows in ten: a lost period spoils at most the window it falls in.
    EXPECT_GE (jackAgainstAlsa.found * 10, jackAgainstAlsa.windows * 9) << figures;
    EXPECT_GT (jackAgainstAlsa.medianCorrelation, 0.99) << figures;
    EXPECT_NEAR (jackAgainstAlsa.levelDecibels, 0.0, 0.5) << figures;
    EXPECT_GE (leftAgainstSong.found * 10, leftAgainstSong.windows * 9) << figures;
    EXPECT_GE (rightAgainstSong.found * 10, rightAgainstSong.windows * 9) << figures;
    EXPECT_EQ (jackAgainstSong.fullScaleSamples, 0) << figures;
    EXPECT_LT (jackAgainstSong.silentShare, alsaAgainstSong.silentShare + 0.01) << figures;
}
