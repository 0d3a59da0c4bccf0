/*
 * Drives the engine through its handle, first with no engine behind it and then over a short
 * silent song, and checks what arrives in the engine's processor, the engine state, the device's
 * output or an exported file. Tests that need a device open it before createAndAnalyse makes the
 * engine and fills in the song. Most use the null device; the chord test needs a fake one whose
 * output level it can read, and the export needs none. The engine state belongs to the song's
 * model, so tests start and stop playback there and not through the handle.
 */
#include <Vendrall/Engine/Engine.h>

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Engine/Playback/AudioDeviceTestSupport.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <Vendrall/Engine/Playback/EngineTestListener.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <Vendrall/Processors/PluginTestSupport.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace ostrel::Vendrall
{
namespace
{
using MusicTheory::NoteValue;
using MusicTheory::TimeSignature;

// Shared by the song, its reader, the fake device and the expected lengths, so that sample counts
// follow directly from seconds: 20 s are 882000 samples.
constexpr double rate = 44100.0;

/** The application's engine handle; the engine itself made on demand, over a silent 20 s song. */
struct EngineHandleTest : testing::ControllerTest
{
    Engine& engine() { return application->getEngine(); }
    Model::EngineState& engineState() { return model().file.getEngineState(); }

    /** Opens JUCE's ALSA type on the test home's null default device. */
    bool openNullDevice()
    {
        auto& devices = engine();
        // No inputs, two outputs, no saved setup, and no falling back to another device on
        // failure.
        if (devices.initialise (0, 2, nullptr, false).isNotEmpty())
            return false;
        devices.setCurrentAudioDeviceType ("ALSA", true);
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = "default";
        setup.inputDeviceName = {};
        // An empty error text alone does not prove that a device is open, so the current device is
        // checked as well.
        return devices.setAudioDeviceSetup (setup, true).isEmpty() &&
               devices.getCurrentAudioDevice() != nullptr;
    }

    // The rate, length, tempo, samples and loop are set before the file moves on to audioLoaded
    // and then analysed, so whatever reacts to those states finds a complete song.
    void createAndAnalyse (double start = 2.0, double end = 6.0)
    {
        engine().createImplementation (*application);
        auto& file = model().file;
        file.sampleRate.set (MusicTheory::Frequency (rate));
        file.length.set (juce::RelativeTime (20.0));
        file.getAnalysis().tempo.set (Model::Tempo (120.0));
        // A new buffer's samples are undefined until cleared.
        juce::AudioBuffer<float> silence (2, static_cast<int> (20 * rate));
        silence.clear();
        file.setAudioFormatReaderFactory (std::make_shared<testing::MemoryReaderFactory> (silence, rate));
        engineState().isLooping.set (true);
        // With the metronome off and the song silent, any sound measured later comes from what the
        // test itself added.
        engineState().isMetronomeEnabled.set (false);
        engineState().loopBounds.set ({juce::RelativeTime (start), juce::RelativeTime (end)});
        file.setState (Model::File::audioLoaded);
        file.setState (Model::File::analysed);
    }

    // Only valid after createAndAnalyse, since getImpl is null until then.
    EngineProcessor& processor() { return engine().getImpl()->engineProcessor; }

    double playHead() { return *processor().getFilePlayer().getPosition()->getTimeInSeconds(); }
};

TEST_F (EngineHandleTest, BeforeTheEngineExistsEveryOperationDoesNothing)
{
    auto& e = engine();
    ASSERT_EQ (e.getImpl(), nullptr);
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new testing::FakePluginFormat());
    testing::CountingEngineListener counter;
    e.addListener (&counter);
    e.setPlayPosition (3.0);
    e.setBarClicks ({0.0, 2.0}, TimeSignature::fourFour());
    e.updateMetronomeSequence();
    e.setNoteSequence ({});
    e.setChordSequence ({});
    e.addMidiMessageToQueue (juce::MidiMessage::noteOn (1, 60, 1.0f));
    EXPECT_EQ (e.loadPlugin (testing::FakePluginFormat::describe ("Gain"), formats), "");
    // The empty text above would also mean a successful load, so the count of living instances
    // shows that no plug-in was made.
    EXPECT_EQ (testing::fakePluginLog().instancesAlive, 0);

    // The export writes nothing and lets go of its token, although the caller still holds a copy.
    CancellationTokenSource tokens;
    auto token = tokens.createToken();
    const auto target = dataFolder.folder.getChildFile ("loop.wav");
    EXPECT_EQ (e.exportLoop (target, token), "");
    EXPECT_FALSE (target.exists());
    // The wait blocks, so it runs on a thread of its own and a token that was never let go shows
    // up as a time-out. The future's destructor joins that thread, which is why the token is
    // finished by hand before the test ends.
    auto waiting = std::async (std::launch::async, [&tokens] { tokens.waitForAllTokens(); });
    const bool released = waiting.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    token.finish(); // lets a waiter that was left waiting finish
    EXPECT_TRUE (released);

    e.unloadPlugin();
    EXPECT_FALSE (e.getPluginDescription().has_value());
    juce::MemoryBlock block ("keep", 4);
    e.getPluginState (block);
    EXPECT_EQ (block, juce::MemoryBlock ("keep", 4));
    e.setPluginState (block);
    EXPECT_EQ (e.getPluginEditor().getComponent(), nullptr);
    e.closePluginEditor();
    // Three entries, to see that the vector is neither cleared nor resized when there is nothing
    // to copy.
    std::vector<FocusProcessor::DisplayEntry> entries (3);
    EXPECT_FALSE (e.copyFocusDisplayData (entries));
    EXPECT_EQ (entries.size(), 3u);
    EXPECT_EQ (e.setHoldPosition (4.0), 0.0);
    // Again 0.0 and not 4.0: the first position was not kept.
    EXPECT_EQ (e.setHoldPosition (5.0), 0.0);
    e.removeListener (&counter);
    EXPECT_EQ (counter.loaded + counter.unloaded + counter.atPlayStart, 0);
    EXPECT_EQ (model().file.getEngineState().isPlaying(), false);
}

TEST_F (EngineHandleTest, OnTheNullDeviceThePlayPositionIsClampedToThePlayRange)
{
    ASSERT_TRUE (openNullDevice());
    createAndAnalyse (2.0, 6.0);
    struct Case
    {
        double asked, result;
    };
    // The play head shows a position at the play end as the start of the next pass, so the end is
    // checked against the play head of the end itself.
    engine().setPlayPosition (6.0);
    const double atEnd = playHead();
    // One position below the range, two inside it and one above.
    const Case cases[] = {{1.0, 2.0}, {3.5, 3.5}, {5.9, 5.9}, {9.0, atEnd}};
    for (const auto& c : cases)
    {
        // Starts each case from the same place inside the range, so that none can pass on the
        // position the last one left.
        engine().setPlayPosition (3.0);
        // While stopped the play head stays where it was put.
        engine().setPlayPosition (c.asked);
        EXPECT_NEAR (playHead(), c.result, 1.0e-12) << c.asked;
        EXPECT_DOUBLE_EQ (processor().getCursorPosition(), 2.0) << c.asked; // the cursor stays
    }

    // Each call returns what the one before it set. 7.5 and 1.5 lie outside the loop of 2 to 6 s
    // and come back unchanged, so the hold position is not clamped as the play position is.
    EXPECT_EQ (engine().setHoldPosition (7.5), 0.0);
    EXPECT_EQ (engine().setHoldPosition (1.5), 7.5);
    EXPECT_EQ (engine().setHoldPosition (0.0), 1.5);
}

TEST_F (EngineHandleTest, BarClicksForFourFourThreeFourAndSixEight)
{
    ASSERT_TRUE (openNullDevice());
    createAndAnalyse();
    struct Case
    {
        TimeSignature timeSignature;
        std::vector<double> times;
        std::vector<int> kinds;
        int base;
    };
    // The bar lasts 2 s, so its clicks are 2/4, 2/3 and 2/6 s apart. The first has kind 1 and the
    // others the kind that equals the base; the range's end at 12.0 gets no click.
    const Case cases[] = {
        {TimeSignature::fourFour(), {10.0, 10.5, 11.0, 11.5}, {1, 2, 2, 2}, 2},
        {TimeSignature (3, NoteValue::quarter()), {10.0, 10.0 + 2.0 / 3.0, 10.0 + 4.0 / 3.0}, {1, 2, 2}, 2},
        {TimeSignature (6, NoteValue::eighth()),
         {10.0, 10.0 + 1.0 / 3.0, 10.0 + 2.0 / 3.0, 11.0, 10.0 + 4.0 / 3.0, 10.0 + 5.0 / 3.0},
         {1, 3, 3, 3, 3, 3},
         3},
    };
    for (const auto& c : cases)
    {
        engine().setBarClicks ({10.0, 12.0}, c.timeSignature);
        const auto& clicks = processor().getMetronomeClicks();
        // Stops the test on a wrong count, before the loop indexes past the end of the expected
        // lists.
        ASSERT_EQ (clicks.size(), c.times.size());
        for (size_t i = 0; i < clicks.size(); ++i)
        {
            EXPECT_NEAR (clicks[i].time, c.times[i], 1.0e-12);
            EXPECT_EQ (clicks[i].type, c.kinds[i]);
        }
        EXPECT_EQ (processor().getTransport().accentBase, c.base);
    }

    // Back to the song's own clicks. Without beats the grid holds only the song's start and end; two
    // bars of 4/4 sixty-fourths are put before the start.
    engine().updateMetronomeSequence();
    // 130 clicks in all, so none of the last bar's six are left.
    EXPECT_EQ (processor().getMetronomeClicks().size(), 2u * 64u + 2u);
}

TEST_F (EngineHandleTest, ANoteSequencePlaysOnTheNullDevice)
{
    ASSERT_TRUE (openNullDevice());
    createAndAnalyse (0.0, 6.0);
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 67, static_cast<juce::uint8> (100)), 0.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 67), 5.0);
    // Events added one by one are not linked; this ties the note-on to its note-off.
    notes.updateMatchedPairs();
    engine().setNoteSequence (notes);
    engineState().setPlaying (true);

    // The note player sounds the note: the engine state shows it (channel 1, note 67).
    std::uint8_t states[Model::EngineState::noteStatesSize];
    // Runs the message loop while it waits, for at most 5 s. The array is filled before it is
    // read, so it needs no initial value.
    ASSERT_TRUE (uitest::pumpUntil (
        [&]
        {
            engineState().getNoteStates (states);
            return states[67] != 0;
        },
        5000.0));
    engineState().setPlaying (false);
}

TEST_F (EngineHandleTest, AChordSequenceSoundsThroughTheChordSynth)
{
    auto& devices = engine();
    // The type is added and chosen before initialise, so the device that opens is the fake one and
    // the cast below holds.
    devices.addAudioDeviceType (std::make_unique<testing::ThreadedFakeAudioDeviceType> (rate));
    devices.setCurrentAudioDeviceType ("Threaded fake", true);
    ASSERT_EQ (devices.initialise (0, 2, nullptr, false), "");
    createAndAnalyse (0.0, 6.0);
    model().mixer.chordEnable.set (true);
    auto& device = *dynamic_cast<testing::ThreadedFakeAudioDevice*> (devices.getCurrentAudioDevice());
    // Two callbacks pass and their peak is thrown away, so sound from before the call does not
    // count. The next ten blocks, about 116 ms, are measured.
    const auto peak = [&device]
    {
        device.waitForCallbacks (2);
        device.takeOutputPeak();
        device.waitForCallbacks (10);
        return device.takeOutputPeak();
    };

    // The song is silent and the metronome off: only the chords can sound.
    engineState().setPlaying (true);
    // The silence before the chord is what makes the later peak proof of the chord synth.
    EXPECT_LT (peak(), 1.0e-6);
    juce::MidiMessageSequence chord;
    for (int note : {60, 64, 67})
    {
        chord.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0.0);
        chord.addEvent (juce::MidiMessage::noteOff (1, note), 5.5);
    }
    chord.updateMatchedPairs();
    // Set while playback runs: the chord has to be heard within about twelve blocks, some 140 ms,
    // and not only on the next pass of the 6 s loop.
    engine().setChordSequence (chord);
    EXPECT_GT (peak(), 0.01f);
    engineState().setPlaying (false);
}

TEST_F (EngineHandleTest, PluginThroughTheHandle)
{
    ASSERT_TRUE (openNullDevice());
    createAndAnalyse();
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new testing::FakePluginFormat());
    testing::CountingEngineListener counter;
    engine().addListener (&counter);
    engine().addListener (&counter); // present already: told once

    ASSERT_EQ (engine().loadPlugin (testing::FakePluginFormat::describe ("Gain"), formats), "");
    EXPECT_EQ (counter.loaded, 1);
    ASSERT_TRUE (engine().getPluginDescription().has_value());
    EXPECT_EQ (engine().getPluginDescription()->name, "Gain");

    // The fake plug-in's state is the raw bytes of one float, so the state read back can be
    // compared byte for byte.
    const float gain = 0.375f;
    engine().setPluginState (juce::MemoryBlock (&gain, sizeof (gain)));
    juce::MemoryBlock state;
    engine().getPluginState (state);
    EXPECT_EQ (state, juce::MemoryBlock (&gain, sizeof (gain)));

    auto editor = engine().getPluginEditor();
    ASSERT_NE (editor.getComponent(), nullptr);
    // Asking again returns the open editor and does not make a second one.
    EXPECT_EQ (engine().getPluginEditor().getComponent(), editor.getComponent());
    engine().closePluginEditor();
    EXPECT_EQ (editor.getComponent(), nullptr); // deleted

    // Opened again so that the plug-in is unloaded while its editor is showing; the unload has to
    // delete the editor too.
    engine().getPluginEditor();
    engine().unloadPlugin();
    EXPECT_EQ (counter.unloaded, 1);
    EXPECT_FALSE (engine().getPluginDescription().has_value());
    EXPECT_EQ (engine().getImpl()->pluginEditor, nullptr);
    // The counter is local and the engine outlives it, so it must be taken off before the test
    // returns.
    engine().removeListener (&counter);
}

TEST_F (EngineHandleTest, ExportLoopWritesOnePassOfTheCurrentLoop)
{
    createAndAnalyse (2.0, 6.0);
    // Changed after the setup, so the file must have 2.5 s, or 110250 frames, and not the 4 s of
    // the first loop.
    engineState().loopBounds.set ({juce::RelativeTime (1.0), juce::RelativeTime (3.5)});
    const auto target = dataFolder.folder.getChildFile ("loop.wav");
    CancellationTokenSource tokens;
    ASSERT_EQ (engine().exportLoop (target, tokens.createToken()), "");

    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the last argument has the stream deleted even
    // when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, rate);
    EXPECT_EQ (reader->lengthInSamples, static_cast<juce::int64> (2.5 * rate)); // the loop as set now
    // Closes the exported file.
    reader = nullptr;

    // The engine's own refusal comes back as the text.
    engineState().setPlaying (true);
    EXPECT_NE (engine().exportLoop (dataFolder.folder.getChildFile ("playing.wav"), tokens.createToken()),
               "");
    engineState().setPlaying (false);
}

TEST_F (EngineHandleTest, DefaultPluginFoldersListVst3First)
{
    const auto paths = Engine::getDefaultPluginSearchPaths();
    const auto vst3 = juce::VST3PluginFormat().getDefaultLocationsToSearch();
    const auto vst = juce::VSTPluginFormat().getDefaultLocationsToSearch();
    ASSERT_EQ (paths.getNumPaths(), vst3.getNumPaths() + vst.getNumPaths());
    // This fixed path is the Linux default; the loops below compare with whatever JUCE reports.
    EXPECT_EQ (paths[0], juce::File ("~/.vst3"));
    for (int i = 0; i < vst3.getNumPaths(); ++i)
        EXPECT_EQ (paths[i], vst3[i]);
    // The VST folders start right after the VST3 ones: with two of those, the first VST folder is
    // at index 2.
    for (int i = 0; i < vst.getNumPaths(); ++i)
        EXPECT_EQ (paths[vst3.getNumPaths() + i], vst[i]);
}

} // namespace
} // namespace ostrel::Vendrall
