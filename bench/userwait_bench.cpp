// The user's wait in the built program: from the hand-over of a song (a second start with its path, the
// way a file manager or a drop hands it over) to the song analysed and stored, the moment the loading
// overlay goes and the main view shows the analysis. The song is the scenario tests' two-minute song
// (drums, bass and chords rendered through the sequence renderer and synth, 132 quarter notes per minute),
// written with one sample changed per run so that each run is a new song to the library and is analysed
// anew. Needs an X display (cmake/run-on-own-display). The wait is polled every 5 ms. No other program
// opens this application's songs, so there is no peer to run beside it.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Application/InstanceChannel.h>
#include <Vendrall/Application/Startup/ScenarioSong.h>

#include <benchmark/benchmark.h>

namespace
{

using namespace ostrel::Vendrall::testing;
namespace gs = ostrel::Vendrall::generatedsongs;

// A run that takes longer than this failed.
constexpr double giveUpSeconds = 120.0;

const gs::Song& song()
{
    return scenarioSong();
}

/** The song as a 16-bit WAV file, its first sample set to the run's number. */
bool writeSong (const juce::File& file, int run)
{
    const auto& s = song();
    juce::AudioBuffer<float> buffer (2, static_cast<int> (s.left.size()));
    buffer.copyFrom (0, 0, s.left.data(), buffer.getNumSamples());
    buffer.copyFrom (1, 0, s.right.data(), buffer.getNumSamples());
    buffer.setSample (0, 0, static_cast<float> (run) / 32768.0f);
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), s.spec.sampleRate, 2, 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

void handOverToAnalysedSong (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("needs an X display");
        return;
    }
    ScopedHome home;
    const auto data = home.folder.getChildFile ("home/.config/ostrel/Vendrall/Library/data");
    const auto stored = [&]
    { return data.findChildFiles (juce::File::findFiles, true, "project.ovt").size(); };
    ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                        home.folder.getChildFile ("output.txt"));
    const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
    if (!waitUntil ([&] { return ostrel::Vendrall::InstanceChannel::isServed (socket); }))
    {
        state.SkipWithError ("the program did not start");
        return;
    }

    int run = 0;
    for (auto _ : state)
    {
        const auto file = home.folder.getChildFile ("song-" + juce::String (++run) + ".wav");
        if (!writeSong (file, run))
        {
            state.SkipWithError ("the song could not be written");
            return;
        }
        const int before = stored();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ProgramRun handover (juce::File (VENDRALL_EXECUTABLE), {file.getFullPathName()}, home.folder,
                             home.folder.getChildFile ("handover.txt"));
        bool analysed = false;
        while (!(analysed = stored() > before) &&
               juce::Time::getMillisecondCounterHiRes() - start < giveUpSeconds * 1000.0)
            juce::Thread::sleep (5);
        if (!analysed)
        {
            state.SkipWithError ("the song was not analysed");
            return;
        }
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }
}

} // namespace

BENCHMARK (handOverToAnalysedSong)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
