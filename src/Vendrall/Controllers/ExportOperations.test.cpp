/*
 * Exercises ExportController end to end: MIDI export of the loop, audio export, and project export
 * through an environment that stands in for the library. The fixture builds an analysed song in
 * memory, gives the controller a real engine and a recording environment, and collects completion
 * texts and error messages for the tests to compare. Project and MIDI results are checked as soon
 * as the call returns, while audio export and the launched MIDI program finish later, so those
 * tests run the message loop until a result shows or a limit passes. The last test leaves the
 * recording environment aside and drives the application's own one.
 */
#include <Vendrall/Controllers/ExportControllerImpl.h>
#include <model/ModelTestSupport.h>

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/ExportTestSupport.h>
#include <Vendrall/Controllers/LibraryFunctionsTestSupport.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::Vendrall
{
namespace
{
using testing::songRate;

/** Records what the controller asks of the library and answers with the item it holds. */
struct RecordingEnvironment : ExportController::Environment
{
    void storeCurrentSong() override { calls.push_back ("store"); }
    LibraryItem getItemById (const juce::String& id) override
    {
        calls.push_back ("item " + id);
        // An unknown id gives a default item, whose empty id means "not found". Until a test sets
        // item.id, a lookup of "item-1" therefore finds nothing.
        return id == item.id ? item : LibraryItem();
    }
    void exportProject (const LibraryItem& i, const juce::String& target,
                        ExportController::Completion callback) override
    {
        calls.push_back ("export " + i.id + " " + target);
        // Answers before returning, so a test can compare completions right after the call without
        // running the message loop.
        callback ("project result");
    }

    LibraryItem item;
    std::vector<juce::String> calls;
};

/** A 10 s sine at 120 bpm in 4/4 from 0 s named "My Song", its loop over bars 2 and 3 (2 s to 6 s). */
struct ExportOperationsTest : testing::ControllerTest
{
    Model::File& file = model().file;
    // Ownership passes to the controller in the next initialiser; this raw pointer stays for
    // setting the item and reading the calls. It must be declared before controller, since members
    // are initialised in declaration order, and must not be used once the controllers are
    // destroyed.
    RecordingEnvironment* environment = new RecordingEnvironment();
    ExportController& controller = application->addController (std::make_unique<ExportController> (
        *application, std::unique_ptr<RecordingEnvironment> (environment)));
    std::unique_ptr<Engine::Impl> engine;
    juce::File folder = ostrel::modeltest::createTemporaryFolder ("export-ops");
    std::vector<juce::String> completions;

    ExportOperationsTest()
    {
        folder.createDirectory();
        auto& analysis = file.getAnalysis();
        file.sampleRate.set (MusicTheory::Frequency (songRate));
        file.length.set (juce::RelativeTime (10.0));
        // The id the controller looks up for the open song, seen in the tests as the call "item
        // item-1".
        file.libraryId.set ("item-1");
        file.getMetadata().trackName.set ("My Song");
        analysis.tempo.set (Model::Tempo (120.0));
        analysis.timeSignature.set (MusicTheory::TimeSignature::fourFour());
        // Twenty beats 0.5 s apart fill the 10 s at 120 bpm. The index counts eighths within the
        // bar (0, 2, 4, 6), so beat 4, at 2.0 s, has index 0 and starts bar 2.
        for (int beat = 0; beat < 20; ++beat)
            analysis.beats.addBeat (beat * 0.5, (beat % 4) * 2);
        analysis.notes.addNote (2.5, MusicTheory::Pitch (MusicTheory::PitchClass::A, 4), 1.0);
        juce::AudioBuffer<float> song (2, static_cast<int> (10.0 * songRate));
        for (int i = 0; i < song.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                song.setSample (
                    c, i,
                    static_cast<float> (ostftest::Tone().hz (440.0).rate (songRate).gain (0.5).valueAt (i)));
        file.setAudioFormatReaderFactory (std::make_shared<testing::MemoryReaderFactory> (song, songRate));
        // Comes after the beats, tempo and time signature are set, the same order in which
        // FileController applies an analysis.
        file.updateGrids();
        file.getViewState().zoomBounds.set ({2.0, 6.0});

        engine = std::make_unique<Engine::Impl> (*application, application->getAudioDeviceManager());
        file.setState (Model::File::audioLoaded);
        file.setState (Model::File::analysed);
        file.getEngineState().tempo.set (Model::Tempo (120.0)); // played as analysed: 1 s is 44100 frames
        // Apart from the 2 s to 6 s zoom bounds: this 1 s range is what the audio test expects to
        // be rendered, while the MIDI test expects bars 2 to 3.
        file.getEngineState().loopBounds.set ({juce::RelativeTime (2.0), juce::RelativeTime (3.0)});
        // Looks the engine up at each call rather than keeping a pointer, but captures the
        // fixture, so the controller must go before the fixture's members do.
        controller.getImpl().setEngineLookup ([this] { return engine.get(); });
    }

    ~ExportOperationsTest() override
    {
        // The controllers go first, while the engine their lookup returns still exists; the folder
        // goes last, when neither can still be using files in it.
        application->destroyControllers();
        engine = nullptr;
        folder.deleteRecursively();
    }

    ExportController::Completion record()
    {
        return [this] (const juce::String& error) { completions.push_back (error); };
    }

    // Returns silently when the limit passes, so the caller has to check the outcome itself. A
    // short limit also serves to show that something does not happen.
    void pumpUntil (const std::function<bool()>& done, double limitMs = 30000.0)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (!done() && juce::Time::getMillisecondCounterHiRes() - start < limitMs)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    /** A MIDI program on a path of its own that writes its arguments into a file. */
    juce::File installMidiProgram()
    {
        const auto program = folder.getChildFile ("midi-app");
        // The arguments go to a ".part" file that is renamed when complete. A test polling for the
        // final name therefore never reads a half-written list.
        program.replaceWithText (
            "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
                folder.getChildFile ("midi-app-arguments").getFullPathName() + ".part\"\nmv \"" +
                folder.getChildFile ("midi-app-arguments").getFullPathName() + ".part\" \"" +
                folder.getChildFile ("midi-app-arguments").getFullPathName() + "\"\n",
            false, false, nullptr);
        program.setExecutePermission (true);
        return program;
    }
};

TEST_F (ExportOperationsTest, TheLoopsNotesGoToTheMidiFolderAndOpenInTheMidiProgram)
{
    model().settings.defaultMidiApp.set (installMidiProgram().getFullPathName());
    controller.exportMidi();

    const auto target =
        getApplicationDataDirectory().getChildFile ("Exported MIDI files/My Song bars 2 to 3.mid");
    // Read straight after exportMidi() with no pumping: the file has to be complete when that call
    // returns.
    juce::MidiFile midi;
    juce::FileInputStream in (target);
    ASSERT_TRUE (in.openedOk());
    ASSERT_TRUE (midi.readFrom (in));
    ASSERT_EQ (midi.getNumTracks(), 1);
    EXPECT_EQ (midi.getTimeFormat(), 960);
    // The note from 2.5 s: one quarter after the bar line at 2 s, for two quarters; A4 is note 69.
    std::vector<std::pair<int, int>> notes;
    for (const auto* holder : *midi.getTrack (0))
        if (holder->message.isNoteOnOrOff())
            notes.emplace_back (static_cast<int> (holder->message.getTimeStamp()),
                                holder->message.isNoteOn() ? holder->message.getNoteNumber() : -1);
    // At 120 bpm a quarter lasts 0.5 s, or 960 ticks. The note starts 0.5 s into the loop, at tick
    // 960, and its 1.0 s adds 1920, so it ends at 2880; -1 marks a note-off.
    EXPECT_EQ (notes, (std::vector<std::pair<int, int>>{{960, 69}, {2880, -1}}));

    const auto arguments = folder.getChildFile ("midi-app-arguments");
    // The program runs as a process of its own, so its output appears some time after the export
    // has returned.
    pumpUntil ([&] { return arguments.existsAsFile(); });
    EXPECT_EQ (arguments.loadFileAsString().trimEnd(), target.getFullPathName());
    EXPECT_TRUE (errorMessages.empty());
}

TEST_F (ExportOperationsTest, AMidiFileThatCannotBeWrittenIsReportedAndNotOpened)
{
    model().settings.defaultMidiApp.set (installMidiProgram().getFullPathName());
    const auto blocker = getApplicationDataDirectory().getChildFile ("Exported MIDI files");
    // A plain file under the folder's name makes creating the folder fail.
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));
    controller.exportMidi();

    ASSERT_EQ (errorMessages.size(), 1u);
    EXPECT_TRUE (
        errorMessages[0].second.startsWith ("Could not create directory: " + blocker.getFullPathName()))
        << errorMessages[0].second;
    // Gives a program launched by mistake time to leave its arguments file before its absence is
    // checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (folder.getChildFile ("midi-app-arguments").exists());
}

TEST_F (ExportOperationsTest, TheLoopIsExportedUnlessTheTargetIsTheSongsOriginalFile)
{
    const auto original = folder.getChildFile ("Original Song.wav");
    const auto other = folder.getChildFile ("other.wav");
    const auto fresh = folder.getChildFile ("new.wav");
    original.replaceWithText ("the song");
    other.replaceWithText ("an older export");
    environment->item.id = "item-1";
    // Spelled in other letter case than the file on disk: the refusal must still recognise the
    // target as the original.
    environment->item.originalURLs = {"file://" +
                                      folder.getChildFile ("ORIGINAL song.WAV").getFullPathName()};

    struct Case
    {
        juce::File target;
        bool refused;
    };
    for (const auto& c : {Case{original, true}, Case{other, false}, Case{fresh, false}})
    {
        completions.clear();
        errorMessages.clear();
        controller.exportAudio (c.target.getFullPathName(), record());
        // A refusal must not call the completion, so that case waits out 300 ms to show none
        // arrives; a render gets up to 30 s.
        pumpUntil ([&] { return !completions.empty(); }, c.refused ? 300.0 : 30000.0);
        if (c.refused)
        {
            EXPECT_TRUE (completions.empty());
            ASSERT_EQ (errorMessages.size(), 1u);
            EXPECT_EQ (errorMessages[0].second, juce::translate ("errorOverwriteOriginalFile"));
            // The refused target keeps its old text, so nothing was written before the check.
            EXPECT_EQ (c.target.loadFileAsString(), "the song");
            continue;
        }
        EXPECT_EQ (completions, std::vector<juce::String>{""}) << c.target.getFullPathName();
        EXPECT_TRUE (errorMessages.empty());
        juce::WavAudioFormat wav;
        // The reader takes over the released stream; passing true has the stream deleted even if
        // no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (c.target.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        // One second of loop at 44100 Hz, at unchanged tempo, gives 44100 frames.
        EXPECT_EQ (reader->lengthInSamples, 44100);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->numChannels, 2u);
    }
}

TEST_F (ExportOperationsTest, AProjectIsExportedThroughTheLibraryOnlyWithALibraryItem)
{
    controller.exportProject ("/somewhere/song.Vendrall", record());
    // The song is stored before the lookup, and with no item found the export is never asked for;
    // the completion carries the error instead.
    EXPECT_EQ (environment->calls, (std::vector<juce::String>{"store", "item item-1"}));
    EXPECT_EQ (completions, std::vector<juce::String>{juce::translate ("errorCouldNotExportProject")});

    environment->calls.clear();
    completions.clear();
    environment->item.id = "item-1";
    controller.exportProject ("/somewhere/song.Vendrall", record());
    EXPECT_EQ (environment->calls,
               (std::vector<juce::String>{"store", "item item-1", "export item-1 /somewhere/song.Vendrall"}));
    EXPECT_EQ (completions, std::vector<juce::String>{"project result"});
}

TEST_F (ExportOperationsTest, TheApplicationsOwnEnvironmentAsksTheLibraryControllerAndHasNothingWithoutIt)
{
    // Made before the library, as the application builder makes it: it finds the library when it asks.
    auto own = makeApplicationExportControllerEnvironment (*application);
    own->storeCurrentSong();
    EXPECT_TRUE (own->getItemById ("item-1").id.isEmpty());
    juce::String error;
    // The lambda writes to a local by reference, which works because the environment answers
    // before returning.
    own->exportProject (LibraryItem(), "/x.Vendrall", [&error] (const juce::String& e) { error = e; });
    EXPECT_EQ (error, juce::translate ("errorCouldNotExportProject"));

    std::vector<juce::String> calls;
    application->addController (std::make_unique<testing::RecordingLibrary> (*application, calls));
    own->storeCurrentSong();
    EXPECT_EQ (own->getItemById ("item-1").id, "item-1");
    LibraryItem item;
    item.id = "item-1";
    own->exportProject (item, "/x.Vendrall", [&error] (const juce::String& e) { error = e; });
    EXPECT_EQ (error, "project result");
    // Only a full path names a target.
    own->exportProject (item, "x.Vendrall", [&error] (const juce::String& e) { error = e; });
    EXPECT_EQ (error, juce::translate ("errorCouldNotExportProject"));
    // The relative path left no entry: it was turned down before reaching the library, so only the
    // export to "/x.Vendrall" is recorded.
    EXPECT_EQ (calls, (std::vector<juce::String>{"store", "export item-1 /x.Vendrall"}));
}

} // namespace
} // namespace ostrel::Vendrall
