#include <Vendrall/Controllers/FileControllerTestSupport.h>
#include <Vendrall/Controllers/LibraryFunctionsTestSupport.h>
#include <Vendrall/Engine/Files/EngineTestFiles.h>
#include <ui/async/MessageThreadWait.h>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::testing;
namespace MT = ostrel::MusicTheory;
using ::testing::ElementsAre;

const juce::String openError = "Error|Could not open file";

juce::String md5Of (const juce::File& f)
{
    return juce::MD5 (f).toHexString();
}

struct FileControllerEnvironmentTest : ControllerTest
{
};

TEST_F (FileControllerEnvironmentTest, TheApplicationsOwnAsksTheLibraryControllerAndFindsNothingWithoutIt)
{
    // Made before the library, as the application builder makes it: it finds the library when it asks.
    auto own = makeApplicationFileControllerEnvironment (*application);
    LibraryItem item;
    item.id = "id";
    juce::String imported = "none";
    const auto import = [&imported] (const LibraryItem& i) { imported = i.id; };

    own->storeCurrentSong();
    EXPECT_FALSE (own->confirmAudioFileForItem (item, juce::URL (juce::File ("/music/song.wav")), "sum"));
    EXPECT_EQ (own->getProjectFile (item), juce::File());
    EXPECT_EQ (own->getLibraryAudioFile (item), juce::File());
    EXPECT_EQ (own->getItemByChecksum ("sum").id, "");
    EXPECT_EQ (own->getItemById ("id").id, "");
    own->importProjectFile (juce::File ("/music/song.Vendrall"), import);
    EXPECT_EQ (imported, "");

    std::vector<juce::String> calls;
    application->addController (std::make_unique<RecordingLibrary> (*application, calls));
    own->storeCurrentSong();
    EXPECT_TRUE (own->confirmAudioFileForItem (item, juce::URL (juce::File ("/music/song.wav")), "sum"));
    own->importProjectFile (juce::File ("/music/song.Vendrall"), import);
    EXPECT_EQ (calls,
               (std::vector<juce::String>{"store", "confirm id song.wav sum", "import song.Vendrall"}));
    EXPECT_EQ (imported, "imported");
    EXPECT_EQ (item.originalURLs.size(), 1);
    EXPECT_EQ (own->getProjectFile (item), juce::File ("/library/id/project.ovt"));
    EXPECT_EQ (own->getLibraryAudioFile (item), juce::File ("/library/id/audio"));
    EXPECT_EQ (own->getItemByChecksum ("sum").id, "by-sum");
    EXPECT_EQ (own->getItemById ("other").id, "other");
}

TEST_F (FileControllerTest, ANewSongIsAnalysedAppliedAndStoredOnce)
{
    const auto song = writeSong ("First Song.wav", 44100.0, 1.0);
    openAndWait (song);

    auto& analysis = file().getAnalysis();
    EXPECT_EQ (file().getState(), Model::File::analysed);
    EXPECT_EQ (file().getMetadata().trackName.get(), "First Song");
    EXPECT_DOUBLE_EQ (file().sampleRate.get().getHz(), 44100.0);
    EXPECT_DOUBLE_EQ (file().length.get().inSeconds(), 1.0);
    EXPECT_EQ (file().numChannels.get(), 2);
    // What the stand-in engines report: A minor at 438 Hz, 120 bpm, 16 beats a quarter second apart.
    EXPECT_EQ (analysis.key.get().getTonic(), MT::PitchClass::A);
    EXPECT_EQ (analysis.key.get().getType(), MT::KeyType::minor);
    EXPECT_DOUBLE_EQ (analysis.tempo.get().getBeatsPerMinute(), 120.0);
    EXPECT_DOUBLE_EQ (file().getEngineState().tempo.get().getBeatsPerMinute(), 120.0);
    EXPECT_EQ (analysis.beats.size(), 16);
    EXPECT_EQ (analysis.timeSignature.get(), MT::TimeSignature (4, MT::NoteValue::quarter()));
    EXPECT_NEAR (analysis.rms.get().getLinear(), 0.3 / std::sqrt (2.0), 0.01);
    EXPECT_TRUE (
        analysis.getIntermediateResults().getChildWithName ("BeatsPartsAndChordsProcessor").isValid());
    EXPECT_NE (analysis.getWaveform(), nullptr);

    // No sections: the first loop is the whole song, shown as waveform with part steps.
    auto& view = file().getViewState();
    EXPECT_EQ (view.zoomBounds.get(), juce::Range<double> (0.0, 1.0));
    EXPECT_EQ (view.loopViewContent.get(), Model::LoopViewContent::waveform);
    EXPECT_EQ (view.zoomStepSize.get(), Model::ZoomStepSize::part);
    // C2 and C5 at A4 = 438 Hz, a quarter tone outside: 65.4064 and 523.2511 Hz times 438/440.
    const double scale = 438.0 / 440.0, quarterTone = std::pow (2.0, 50.0 / 1200.0);
    EXPECT_NEAR (view.spectrogramRange.get().getStart().getHz(), 65.40639 * scale / quarterTone, 1e-3);
    EXPECT_NEAR (view.spectrogramRange.get().getEnd().getHz(), 523.25113 * scale * quarterTone, 1e-3);

    // A new document already is in state 0, so clearing it only reports the empty state.
    EXPECT_THAT (states.events, ElementsAre ("empty", "audioLoaded", "analysed"));
    ASSERT_EQ (environment->items.size(), 1u);
    const auto& item = environment->items.begin()->second;
    EXPECT_EQ (item.fileChecksum, md5Of (song));
    EXPECT_EQ (file().libraryId.get(), item.id);
    EXPECT_EQ (view.getSelectedLibraryItem().id, item.id);
    EXPECT_EQ (environment->pluginStateStores, 1);
    EXPECT_EQ (environment->loadingOverlays, 1);
    EXPECT_TRUE (errorMessages.empty());
    // Reading a song is no edit.
    EXPECT_FALSE (application->getUndoManager().canUndo());
}

struct OpenCase
{
    const char* name;
    const char* fileName;
    double sampleRate; // 0: no audio, a file of text
    bool tutorial;
    bool analysed;
    juce::String error; // empty: none
};

TEST_F (FileControllerTest, OpeningFilesOfEveryKind)
{
    // The message names the file and says what is wrong with it.
    const auto cannotOpen = [] (const juce::String& name, const char* reason)
    {
        return "Error|" + juce::translate ("errorCouldNotOpenNamedFile").replace ("%", name) + "\n" +
               juce::translate (reason);
    };
    const auto in = [this] (const char* name)
    { return dataFolder.folder.getChildFile (name).getFullPathName(); };
    const OpenCase cases[] = {
        {"the project extension in capitals is audio", "song.VENDRALL", 44100.0, false, true, {}},
        {"the lowest accepted rate", "min.wav", 11025.0, false, true, {}},
        {"a rate below it", "low.wav", 8000.0, false, false,
         "Error|Could not open file. Its sample rate is less than 11025 Hz."},
        {"the highest accepted rate", "max.wav", 384000.0, false, true, {}},
        {"a rate above it", "high.wav", 768000.0, false, false,
         "Error|Could not open file. Its sample rate of 768000 Hz is more than 384000 Hz, the most the "
         "player "
         "takes."},
        {"a file no format reads", "text.wav", 0.0, false, false,
         cannotOpen (in ("text.wav"), "reasonNotAudio")},
        {"a missing file", "", 0.0, false, false, cannotOpen (in ("not there.wav"), "reasonNotFound")},
        {"an empty file", "empty.wav", 0.0, false, false, cannotOpen (in ("empty.wav"), "reasonEmpty")},
        {"a folder", "folder.wav", 0.0, false, false, cannotOpen (in ("folder.wav"), "reasonIsFolder")},
        {"a remote address", "https", 0.0, false, false,
         cannotOpen ("https://example.com/song.wav", "reasonNotLocal")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        errorMessages.clear();
        const auto itemsBefore = environment->items.size();
        juce::URL url;
        if (juce::String (c.fileName) == "https")
            url = juce::URL ("https://example.com/song.wav");
        else if (juce::String (c.fileName).isEmpty())
            url = juce::URL (dataFolder.folder.getChildFile ("not there.wav"));
        else if (juce::String (c.fileName) == "empty.wav")
        {
            const auto f = dataFolder.folder.getChildFile (c.fileName);
            f.create();
            url = juce::URL (f);
        }
        else if (juce::String (c.fileName) == "folder.wav")
        {
            const auto f = dataFolder.folder.getChildFile (c.fileName);
            f.createDirectory();
            url = juce::URL (f);
        }
        else if (c.sampleRate > 0.0)
            url = juce::URL (writeSong (c.fileName, c.sampleRate, 0.5));
        else
        {
            const auto f = dataFolder.folder.getChildFile (c.fileName);
            f.replaceWithText ("no audio in here");
            url = juce::URL (f);
        }

        controller->openFile (url);
        if (c.analysed)
        {
            ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
        }
        settle();

        if (c.analysed)
        {
            EXPECT_EQ (file().getState(), Model::File::analysed);
            EXPECT_TRUE (errorMessages.empty());
        }
        else
        {
            EXPECT_EQ (file().getState(), Model::File::empty);
            EXPECT_THAT (errorTexts(), ElementsAre (c.error));
            // The song open before was stored on the way, but the failed one got no item.
            EXPECT_EQ (environment->items.size(), itemsBefore);
        }
    }
    // Neither the unreadable nor the missing file was looked up under an empty hash.
    EXPECT_FALSE (environment->lookedUpChecksums.contains (""));
}

// The decoded copy of a compressed song (about 10 MB a minute) stayed in the data folder after the
// quit, although every open decodes its song again.
TEST_F (FileControllerTest, TheWorkingCopyGoesWithTheFileControllerAtTheQuit)
{
    const auto copy = dataFolder.folder.getChildFile ("Temp/audio.wav");
    // The extension in capitals is decoded rather than read in place.
    openAndWait (writeSong ("Decoded.WAV", 44100.0, 1.0));
    ASSERT_TRUE (copy.existsAsFile());

    application->destroyControllers();
    controller = nullptr;
    EXPECT_FALSE (copy.existsAsFile());
}

// After a long song the quit did not end the program within a minute: the engines' steps after the
// last block ran to their end first, and the quit waited for the analysis's job on the message thread, so
// the window froze and a second quit key did nothing. The quit now cancels the analysis and returns at
// once; the job stops at the engine's next look at the cancel, and nothing of it is applied.
TEST_F (FileControllerTest, TheQuitCancelsTheAnalysisWithoutWaitingForItsStep)
{
    juce::WaitableEvent reached, letGo;
    std::atomic<bool> stepEnded{false};
    controller->setAnalysisProcessorFactory (
        [&] (double, int, long long, InitialAnalyzer::AnalysisResult& result, juce::WaitableEvent& keyReady,
             const ostrel::CancellationToken& token)
        {
            auto processors = makeProcessors (result, keyReady, token);
            allEngines.back()->tracker->onAnalyse = [&]
            {
                reached.signal();
                // A step that looks at the cancel only after its work: it ends when the test lets it, or
                // after a time that only a quit waiting for it reaches.
                letGo.wait (static_cast<int> (ostrel::modeltest::waitLimitMs));
                stepEnded = true;
            };
            return processors;
        });
    controller->openFile (juce::URL (writeSong ("quit.wav", 44100.0, 1.0)));
    ASSERT_TRUE (waitFor ([&] { return reached.wait (0); }));

    controller->getImpl().applicationAboutToQuit();
    EXPECT_FALSE (stepEnded.load()) << "the quit waited for the analysis's step";
    letGo.signal();

    // The job lets go of its token without tracking the beats of the song, and nothing is applied.
    controller->waitForLoadingToFinish();
    EXPECT_TRUE (stepEnded.load());
    EXPECT_EQ (allEngines.back()->tracker->beatsTracked.load(), 0);
    settle();
    EXPECT_NE (file().getState(), Model::File::analysed);
}

TEST_F (FileControllerTest, AKnownRecordingOpensItsStoredProjectWithoutAnalysis)
{
    const auto song = writeSong ("a.wav", 44100.0, 1.0);
    openAndWait (song);
    const auto id = file().libraryId.get();
    file().getAnalysis().tempo.set (Model::Tempo (97.0)); // an edit, stored when the next song opens

    const auto copy = dataFolder.folder.getChildFile ("copy of a.wav");
    ASSERT_TRUE (song.copyFileTo (copy));
    states.events.clear();
    const int analyses = analysesRun;
    controller->openFile (juce::URL (copy));
    ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
    settle();

    EXPECT_EQ (analysesRun, analyses);
    EXPECT_EQ (file().libraryId.get(), id);
    EXPECT_DOUBLE_EQ (file().getAnalysis().tempo.get().getBeatsPerMinute(), 97.0);
    EXPECT_EQ (file().getAnalysis().beats.size(), 16);
    EXPECT_NE (file().getAnalysis().getWaveform(), nullptr); // display data computed again
    EXPECT_TRUE (environment->items[id].originalURLs.contains (juce::URL (copy).toString (false)));
    EXPECT_THAT (states.events, ElementsAre ("resetting", "empty", "audioLoaded", "analysed"));
    EXPECT_FALSE (application->getUndoManager().canUndo());
    EXPECT_TRUE (errorMessages.empty());
}

TEST_F (FileControllerTest, ARecordingWhoseProjectWasLostOrDamagedIsAnalysedAgainUnderItsOwnItem)
{
    const auto song = writeSong ("lost.wav", 44100.0, 1.0);
    openAndWait (song);
    const auto id = file().libraryId.get();
    const auto project = environment->getProjectFile (environment->items[id]);
    ASSERT_TRUE (project.existsAsFile());
    // The row still names the bookmarks the lost project held.
    environment->items[id].bookmarks = {"Verse", "Chorus"};

    // A row left without its project (a kill while the song was first stored), and one whose project is
    // damaged: either way the song opens, analysed afresh, and its project is written again. A damaged
    // one is kept beside it first, never written over.
    const struct
    {
        const char* name;
        std::function<void()> damage;
        const char* kept; // the bytes kept beside the song; none for a project that was not there
    } cases[] = {
        {"missing", [&] { project.deleteFile(); }, nullptr},
        {"damaged", [&] { project.replaceWithText ("not a project"); }, "not a project"},
        {"empty", [&] { project.replaceWithText (""); }, ""},
    };
    const auto keptFiles = [&project] {
        return project.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                            "project (damaged *");
    };
    for (const auto& [name, damage, keptBytes] : cases)
    {
        SCOPED_TRACE (name);
        file().clear();
        damage();
        for (const auto& earlier : keptFiles())
            earlier.deleteFile();
        environment->messages.clear();
        const int analyses = analysesRun;
        controller->openSongOrProject (environment->items[id], false);
        ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
        settle();

        EXPECT_EQ (analysesRun, analyses + 1);
        EXPECT_EQ (file().libraryId.get(), id);
        EXPECT_EQ (environment->items.size(), 1u) << "no second item";
        EXPECT_TRUE (errorMessages.empty());
        // Said, with the song, the bookmarks that do not come back and where the damaged project is.
        const auto kept = keptFiles();
        ASSERT_EQ (kept.size(), keptBytes != nullptr ? 1 : 0);
        juce::String told =
            juce::translate ("labelProjectLostTitle") + "|" +
            juce::translate ("msgProjectLostAnalysedAgain").replace ("%", song.getFullPathName()) + "\n" +
            juce::translate ("msgProjectLostBookmarks").replace ("%", "Verse, Chorus");
        if (keptBytes != nullptr)
        {
            EXPECT_EQ (kept[0].loadFileAsString(), keptBytes);
            told << "\n" << juce::translate ("msgProjectKept").replace ("%", kept[0].getFullPathName());
        }
        EXPECT_EQ (environment->messages, std::vector<juce::String> ({told}));
        juce::FileInputStream stream (project);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_EQ (Model::File::readProject (stream).status, ProjectFileContent::ok);
    }
}

TEST_F (FileControllerTest, AMovedFileIsAskedForAndOnlyTheSameRecordingIsAccepted)
{
    const auto song = writeSong ("moving.wav", 44100.0, 1.0);
    openAndWait (song);
    const auto item = environment->items.begin()->second;
    const auto moved = dataFolder.folder.getChildFile ("moved.wav");
    ASSERT_TRUE (song.moveFileTo (moved));
    const auto other = writeSong ("other.wav", 44100.0, 1.0, 330.0);

    struct Answer
    {
        const char* name;
        juce::URL chosen;
        juce::String error;
    };
    const Answer answers[] = {
        {"cancelled", juce::URL(), openError},
        {"another recording", juce::URL (other),
         "Error|Could not load the audio file because it has not the same contents as the original file."},
        {"the moved file", juce::URL (moved), {}},
    };

    for (const auto& answer : answers)
    {
        SCOPED_TRACE (answer.name);
        errorMessages.clear();
        environment->pendingChooser = nullptr;
        controller->openSongOrProject (environment->items[item.id], false);
        ASSERT_TRUE (environment->pendingChooser != nullptr);
        EXPECT_EQ (
            environment->chooserTitle,
            "The file \"moving.wav\" is missing. If you have moved or renamed it, please select the new "
            "location of the file...");
        EXPECT_TRUE (environment->chooserPattern.contains ("*.wav"));

        // While the question is open, another request is refused, with a word.
        const auto waiting = std::move (environment->pendingChooser);
        environment->messages.clear();
        controller->openFile (juce::URL (other));
        EXPECT_EQ (environment->pendingChooser, nullptr);
        EXPECT_EQ (file().getState(), Model::File::empty);
        EXPECT_EQ (
            environment->messages,
            std::vector<juce::String> (
                {juce::translate ("labelOpeningSong") + "|" +
                 juce::translate ("msgSongNotOpenedWhileAsking").replace ("%", other.getFullPathName())}));

        waiting (answer.chosen);
        if (answer.error.isEmpty())
        {
            ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
        }
        settle();

        if (answer.error.isEmpty())
        {
            EXPECT_TRUE (errorMessages.empty());
            EXPECT_EQ (file().libraryId.get(), item.id);
            EXPECT_TRUE (
                environment->items[item.id].originalURLs.contains (juce::URL (moved).toString (false)));
        }
        else
        {
            EXPECT_EQ (file().getState(), Model::File::empty);
            EXPECT_THAT (errorTexts(), ElementsAre (answer.error));
        }
    }
}

TEST_F (FileControllerTest, ProjectFormatVersions)
{
    openAndWait (writeSong ("versions.wav", 44100.0, 1.0));
    const auto item = environment->items.begin()->second;
    const auto project = environment->getProjectFile (item);
    setProjectFileVersion (project, "1.2.0");
    const juce::String question =
        "Project from a newer version|This project was written by a newer version of "
        "Vendrall.\nSome of its contents may be lost when you open it.";

    // Nothing analysed is open, so nothing is stored over the rewritten project.
    file().clear();

    // Cancel: the document was cleared before the question and stays empty.
    controller->openSongOrProject (item, false);
    ASSERT_TRUE (environment->pendingQuestion != nullptr);
    EXPECT_EQ (environment->messages.back(), question);
    EXPECT_EQ (file().getState(), Model::File::empty);
    std::exchange (environment->pendingQuestion, nullptr) (false);
    settle();
    EXPECT_EQ (file().getState(), Model::File::empty);
    EXPECT_TRUE (errorMessages.empty());

    // OK: the project opens.
    controller->openSongOrProject (item, false);
    ASSERT_TRUE (environment->pendingQuestion != nullptr);
    const int overlays = environment->loadingOverlays;
    std::exchange (environment->pendingQuestion, nullptr) (true);
    EXPECT_EQ (environment->loadingOverlays, overlays + 1);
    ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
    settle();
    EXPECT_EQ (file().libraryId.get(), item.id);
    EXPECT_TRUE (errorMessages.empty());

    // Another major format version is refused with its own text.
    file().clear();
    const int writes = environment->itemWrites;
    setProjectFileVersion (project, "2.0.0");
    controller->openSongOrProject (item, false);
    settle();
    EXPECT_EQ (file().getState(), Model::File::empty);
    EXPECT_THAT (errorTexts(),
                 ElementsAre ("Error|Could not open project because it was written by a\ndifferent "
                              "version of Vendrall with an incompatible project file format."));
    EXPECT_EQ (environment->itemWrites, writes);
}

TEST_F (FileControllerTest, ATutorialRefusesRequestsButItsOwn)
{
    openAndWait (writeSong ("tutorial.wav", 44100.0, 1.0));
    const auto item = environment->items.begin()->second;
    environment->tutorialRunning = true;
    states.events.clear();
    const int overlays = environment->loadingOverlays;

    controller->openFile (juce::URL (writeSong ("next.wav", 44100.0, 1.0)));
    controller->openSongOrProject (item, false);
    settle();
    EXPECT_THAT (environment->messages,
                 ElementsAre ("Tutorial is running|Close the Tutorial first to load a new song",
                              "Tutorial is running|Close the Tutorial first to load a new song"));
    EXPECT_TRUE (states.events.empty());
    EXPECT_EQ (environment->loadingOverlays, overlays);
    EXPECT_EQ (file().getState(), Model::File::analysed);

    controller->openSongOrProject (item, true);
    ASSERT_TRUE (
        waitFor ([&] { return file().getState() == Model::File::analysed && !states.events.empty(); }));
    settle();
    EXPECT_EQ (environment->messages.size(), 2);
    EXPECT_EQ (file().libraryId.get(), item.id);
}

TEST_F (FileControllerTest, CancellingALoadGoesBackWithoutAnError)
{
    // Nothing open before: the document ends empty.
    controller->openFile (juce::URL (writeSong ("b.wav", 44100.0, 1.0)));
    controller->cancelLoading();
    settle();
    EXPECT_EQ (file().getState(), Model::File::empty);
    EXPECT_TRUE (errorMessages.empty());
    EXPECT_EQ (analysesRun, 0);

    // A song open before: it comes back from the library.
    openAndWait (writeSong ("a.wav", 44100.0, 1.0));
    const auto id = file().libraryId.get();
    const int analyses = analysesRun;
    controller->openFile (juce::URL (writeSong ("c.wav", 44100.0, 1.0, 550.0)));
    controller->cancelLoading();
    ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
    settle();
    EXPECT_EQ (file().libraryId.get(), id);
    EXPECT_EQ (file().getMetadata().trackName.get(), "a");
    EXPECT_EQ (analysesRun, analyses);
    EXPECT_EQ (environment->items.size(), 1u);
    EXPECT_TRUE (errorMessages.empty());
}

// A second song handed over while the first was analysed cancelled that analysis: the first never reached
// the library. It waits now, and both are stored, one after the other.
TEST_F (FileControllerTest, ASongOpenedWhileANewSongIsAnalysedIsOpenedOnceThatOneIsStored)
{
    juce::WaitableEvent reached, release;
    holdTheNextAnalysis (reached, release);
    const auto second = writeSong ("second.wav", 44100.0, 1.0, 550.0);

    struct Case
    {
        const char* name;
        juce::File analysed;
        std::function<void()> request;
        const char* opensAfterwards;
        size_t newItems;
    };
    const std::vector<Case> cases{
        {"a file", writeSong ("first.wav", 44100.0, 1.0), [&] { controller->openFile (juce::URL (second)); },
         "second", 2},
        {"a library item", writeSong ("third.wav", 44100.0, 1.0, 660.0),
         [&]
         {
             for (const auto& [id, item] : environment->items)
                 if (item.originalURLs.contains (juce::URL (second).toString (false)))
                     controller->openSongOrProject (item, false);
         },
         "second", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reached.reset();
        release.reset();
        holdTheNextAnalysis (reached, release);
        const auto itemsBefore = environment->items.size();
        controller->openFile (juce::URL (c.analysed));
        ASSERT_TRUE (waitFor ([&] { return reached.wait (0); }));

        c.request();
        // Whatever the request posted is served (the held job keeps the pool busy meanwhile).
        ostrel::modeltest::serveQueuedMessages();
        // The analysis goes on; nothing else has started.
        EXPECT_EQ (file().getMetadata().trackName.get(), c.analysed.getFileNameWithoutExtension());
        EXPECT_NE (file().getState(), Model::File::empty);

        release.signal();
        ASSERT_TRUE (waitFor (
            [&]
            { return isAnalysedAndStored() && file().getMetadata().trackName.get() == c.opensAfterwards; }));
        settle();
        // The held song was stored on the way, and the other one too unless the library held it already.
        bool heldStored = false;
        for (const auto& [id, item] : environment->items)
            heldStored = heldStored || item.originalURLs.contains (juce::URL (c.analysed).toString (false));
        EXPECT_TRUE (heldStored);
        EXPECT_EQ (environment->items.size(), itemsBefore + c.newItems);
        EXPECT_TRUE (errorMessages.empty());
    }
}

/** Fills the library with songs opened one after the other; their items by file name. */
std::map<juce::String, LibraryItem> openIntoLibrary (FileControllerTest& test, const juce::StringArray& names)
{
    std::map<juce::String, LibraryItem> items;
    double frequency = 300.0;
    for (const auto& name : names)
    {
        test.openAndWait (test.writeSong (name + ".wav", 44100.0, 1.0, frequency += 50.0));
        items[name] = test.environment->items[test.file().libraryId.get()];
    }
    return items;
}

// The waiting songs were held silently, each as often as it was asked for, and a library song deleted
// while it waited was opened from the stale copy the request held: analysed again, it came back into the
// library.
TEST_F (FileControllerTest, WaitingSongsAreToldOpenOnceEachAndAsTheLibraryHasThemNow)
{
    auto items = openIntoLibrary (*this, {"deleted", "kept"});
    juce::WaitableEvent reached, release;
    holdTheNextAnalysis (reached, release);
    const auto held = writeSong ("held.wav", 44100.0, 1.0, 800.0);
    const auto second = writeSong ("second.wav", 44100.0, 1.0, 900.0);
    controller->openFile (juce::URL (held));
    ASSERT_TRUE (waitFor ([&] { return reached.wait (0); }));
    const int analyses = analysesRun;

    environment->messages.clear();
    controller->openFile (juce::URL (second));
    controller->openSongOrProject (items["deleted"], false);
    controller->openFile (juce::URL (second));
    controller->openSongOrProject (items["kept"], false);
    ostrel::modeltest::serveQueuedMessages();
    // Each request is told, naming its song.
    const auto word = [] (const juce::String& name) {
        return juce::translate ("labelOpeningSong") + "|" +
               juce::translate ("msgSongWaits").replace ("%", name);
    };
    EXPECT_EQ (environment->messages,
               std::vector<juce::String> ({word (second.getFullPathName()), word ("deleted.wav"),
                                           word (second.getFullPathName()), word ("kept.wav")}));

    // Deleted from the library while it waits.
    environment->items.erase (items["deleted"].id);
    environment->getItemFolder (items["deleted"].id).deleteRecursively();

    release.signal();
    ASSERT_TRUE (
        waitFor ([&] { return isAnalysedAndStored() && file().libraryId.get() == items["kept"].id; }));
    settle();
    // The held song and the second one were analysed, the second once; the deleted song did not come back.
    EXPECT_EQ (analysesRun, analyses + 1);
    EXPECT_EQ (environment->items.count (items["deleted"].id), 0u);
    EXPECT_EQ (environment->items.size(), 3u); // held, second and kept
    EXPECT_TRUE (errorMessages.empty());
}

// The song to reopen was the one being opened from its opening on: a kill during a new song's opening
// reopened nothing, and a song whose opening ended the program was reopened, and ended it, at every start.
TEST_F (FileControllerTest, TheSongToReopenIsTheLastReadyOneAndTheSongBeingOpenedIsMarkedUntilItsLoadEnds)
{
    auto& toReopen = model().settings.lastOpenedProjectLibraryId;
    auto& beingOpened = model().settings.songBeingOpened;
    openAndWait (writeSong ("kept.wav", 44100.0, 1.0));
    const auto item = environment->items.begin()->second;
    // As the library's store names it.
    toReopen.set (item.id);
    EXPECT_EQ (beingOpened.get(), "");

    struct Case
    {
        const char* name;
        std::function<void()> open;
        juce::String marked; // while it opens
        bool ready;
    };
    const auto newSong = writeSong ("new.wav", 44100.0, 1.0, 550.0);
    const auto notAudio = dataFolder.folder.getChildFile ("not audio.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("no audio in here"));
    const std::vector<Case> cases{
        {"a new song", [&] { controller->openFile (juce::URL (newSong)); },
         juce::URL (newSong).toString (false), true},
        {"a library song", [&] { controller->openSongOrProject (item, false); }, item.id, true},
        {"a cancelled new song",
         [&]
         {
             controller->openFile (juce::URL (writeSong ("cancelled.wav", 44100.0, 1.0, 660.0)));
             controller->cancelLoading();
         },
         item.id, true},
        {"a file that is no song", [&] { controller->openFile (juce::URL (notAudio)); }, {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        errorMessages.clear();
        c.open();
        // Neither the clear that begins the load nor its failure names another song to reopen.
        EXPECT_EQ (toReopen.get(), item.id);
        if (c.marked.isNotEmpty())
        {
            EXPECT_EQ (beingOpened.get(), c.marked);
        }
        if (c.ready)
        {
            ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
        }
        settle();
        EXPECT_EQ (beingOpened.get(), "") << "the load has ended";
        EXPECT_EQ (toReopen.get(), item.id);
        EXPECT_EQ (errorMessages.empty(), c.ready);
    }

    // The ready song closed outside any load (deleted from the library): none.
    controller->openSongOrProject (item, false);
    ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
    settle();
    file().clear();
    EXPECT_EQ (toReopen.get(), "");

    // A quit while a song is being opened is no end in its opening.
    controller->openFile (juce::URL (newSong));
    EXPECT_NE (beingOpened.get(), "");
    controller->getImpl().applicationAboutToQuit();
    EXPECT_EQ (beingOpened.get(), "");
}

// A start after a run that ended while a song was being opened: the song is neither reopened by itself nor
// left the one to reopen, and the user is asked whether to open it now; unless a plug-in in use then is
// left out instead.
TEST_F (FileControllerTest, AStartAfterARunThatEndedInASongsOpeningAsksInsteadOfOpeningIt)
{
    auto items = openIntoLibrary (*this, {"ready", "crashing"});
    const auto newSong = writeSong ("new song.wav", 44100.0, 1.0, 700.0);
    struct Case
    {
        const char* name;
        juce::String lastReady, beingOpened;
        bool pluginWasInUse;
        juce::String reopenAfterwards; // the song to reopen once the mark is taken
        juce::String asked;            // the song named; empty: no question
        juce::String opensOnOk;        // the track name of what "Open now" opens; empty: nothing opens
        bool removedBeforeTheAnswer = false;
    };
    const auto ready = items["ready"].id;
    const auto crashing = items["crashing"].id;
    const std::vector<Case> cases{
        {"a new song's opening ended the run", ready, juce::URL (newSong).toString (false), false, ready,
         newSong.getFullPathName(), "new song"},
        {"the ready song's reopening ended the run",
         crashing,
         crashing,
         false,
         {},
         "crashing.wav",
         "crashing"},
        {"another library song's opening ended the run", ready, crashing, false, ready, "crashing.wav",
         "crashing"},
        {"a song the library lost meanwhile",
         ready,
         "0123456789abcdef0123456789abcdef",
         false,
         ready,
         {},
         {}},
        {"a run that ended otherwise", ready, {}, false, ready, {}, {}},
        {"a plug-in in use then is left out instead", crashing, crashing, true, crashing, {}, {}},
        // "Open now" opened the song as it was when asked: one removed meanwhile came back, analysed again.
        {"a song the library lost before the answer",
         ready,
         crashing,
         false,
         ready,
         "crashing.wav",
         {},
         true},
    };
    std::vector<std::pair<juce::String, std::optional<ostrel::Function<void (bool)>>>> shown;
    application->setMessagePresenter ([&shown] (Application::Message&& message)
                                      { shown.emplace_back (message.message, std::move (message.result)); });
    const auto unhook = juce::ScopeGuard{[this] { application->setMessagePresenter ({}); }};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file().clear();
        settle();
        auto& settings = model().settings;
        settings.lastOpenedProjectLibraryId.set (c.lastReady);
        settings.songBeingOpened.set (c.beingOpened);

        // The next start: the file controller is made anew, with the library as it was.
        shown.clear();
        auto library = environment->items;
        application->destroyControllers();
        auto owned = std::make_unique<RecordingFileEnvironment> (model().file, dataFolder.folder);
        environment = owned.get();
        environment->items = library;
        controller =
            &application->addController (std::make_unique<FileController> (*application, std::move (owned)));
        controller->setAnalysisProcessorFactory (
            [this] (double, int, long long, InitialAnalyzer::AnalysisResult& result,
                    juce::WaitableEvent& keyReady, const ostrel::CancellationToken& token)
            { return makeProcessors (result, keyReady, token); });

        // Nothing changes until the start settles it, before it opens its song.
        EXPECT_EQ (settings.songBeingOpened.get(), c.beingOpened);
        controller->getImpl().takeSongLeftOpening (c.pluginWasInUse);
        EXPECT_EQ (settings.songBeingOpened.get(), "") << "the start after this one is a normal one";
        EXPECT_EQ (settings.lastOpenedProjectLibraryId.get(), c.reopenAfterwards);
        EXPECT_EQ (file().getState(), Model::File::empty);

        controller->getImpl().askAboutSongLeftOpening();
        if (c.asked.isEmpty())
        {
            EXPECT_TRUE (shown.empty());
            continue;
        }
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown[0].first, juce::translate ("msgSongNotReopened").replace ("%", c.asked));
        ASSERT_TRUE (shown[0].second.has_value());
        // Asked once.
        controller->getImpl().askAboutSongLeftOpening();
        EXPECT_EQ (shown.size(), 1u);

        if (c.removedBeforeTheAnswer)
        {
            const auto removed = environment->items[crashing];
            environment->items.erase (crashing);
            const int analyses = analysesRun;
            (*shown[0].second) (true);
            settle();
            EXPECT_EQ (file().getState(), Model::File::empty);
            EXPECT_EQ (analysesRun, analyses);
            EXPECT_EQ (environment->items.count (crashing), 0u) << "the removed song came back";
            environment->items[crashing] = removed;
            continue;
        }
        (*shown[0].second) (true);
        ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
        settle();
        EXPECT_EQ (file().getMetadata().trackName.get(), c.opensOnOk);
    }
}

// A song too long to analyse was hashed whole (3.5 s of CPU for a 2 GB WAV) before its header refused
// it, with nothing on the screen, and every song handed over meanwhile waited behind it.
TEST_F (FileControllerTest, ASongTooLongByItsHeaderIsRefusedBeforeItsAudioIsReadAndTheNextSongOpens)
{
    // 46 minutes at the lowest accepted rate, sparse: the header and nothing else written.
    const auto tooLong = dataFolder.folder.getChildFile ("too long.wav");
    ASSERT_TRUE (enginetest::writeSparseWav (tooLong, 1, 11025.0, 11025LL * 60 * 46));
    const auto next = writeSong ("next.wav", 44100.0, 1.0);

    // The next song is handed over while the long one's load begins, as a second hand-over right after.
    juce::MessageManager::callAsync ([&] { controller->openFile (juce::URL (next)); });
    controller->openFile (juce::URL (tooLong));
    EXPECT_THAT (errorTexts(),
                 ElementsAre ("Error|" +
                              juce::translate ("errorCouldNotOpenFileTooLong").replace ("%", "45") + ": '" +
                              tooLong.getFullPathName() + "'"));
    // Never hashed: its audio was not read.
    EXPECT_EQ (environment->checksumLookups, 0);
    // The opening screen was up before anything was read.
    EXPECT_EQ (environment->loadingOverlays, 1);

    ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
    settle();
    EXPECT_EQ (file().getMetadata().trackName.get(), "next");
    EXPECT_EQ (model().settings.songBeingOpened.get(), "");
}

TEST_F (FileControllerTest, ImportingTheOpenProjectClearsItFirst)
{
    openAndWait (writeSong ("open.wav", 44100.0, 1.0));
    const auto item = environment->items.begin()->second;

    // The project to import is the open song with another tempo.
    const auto exported = dataFolder.folder.getChildFile ("exported.Vendrall");
    file().getAnalysis().tempo.set (Model::Tempo (77.0));
    {
        juce::FileOutputStream out (exported);
        file().writeProject (out);
    }
    file().getAnalysis().tempo.set (Model::Tempo (120.0));

    // Were the open song stored before the import is opened, it would overwrite the imported project.
    environment->importAs = item;
    controller->openFile (juce::URL (exported));
    ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
    settle();
    EXPECT_DOUBLE_EQ (file().getAnalysis().tempo.get().getBeatsPerMinute(), 77.0);
    EXPECT_TRUE (errorMessages.empty());

    // An imported project that cannot be read: the song is analysed again, the project kept beside it,
    // and what is said names the archive the user chose, not the song's copy in the library.
    const auto damaged = dataFolder.folder.getChildFile ("damaged.Vendrall");
    ASSERT_TRUE (damaged.replaceWithText ("not a project"));
    environment->messages.clear();
    controller->openFile (juce::URL (damaged));
    ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
    settle();
    ASSERT_FALSE (environment->messages.empty());
    EXPECT_TRUE (environment->messages[0].contains (
        juce::translate ("msgProjectLostAnalysedAgain").replace ("%", damaged.getFullPathName())))
        << environment->messages[0];
    const auto kept = environment->getItemFolder (item.id).findChildFiles (juce::File::findFiles, false,
                                                                           "project (damaged *");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].loadFileAsString(), "not a project");

    // An import without an item is a failure like any other.
    environment->importAs = LibraryItem();
    const int writes = environment->itemWrites;
    controller->openFile (juce::URL (exported));
    settle();
    EXPECT_EQ (file().getState(), Model::File::empty);
    EXPECT_THAT (errorTexts(), ElementsAre ("Error|Could not import project."));
    EXPECT_EQ (environment->itemWrites, writes);
}

// An imported project that could not be read was analysed again titled "audio", the name of the song's copy
// in the archive, though the message named the archive.
TEST_F (FileControllerTest, ASongWhoseImportedProjectCannotBeReadKeepsItsOwnTitle)
{
    const auto archive = dataFolder.folder.getChildFile ("Shared Song.Vendrall");
    ASSERT_TRUE (archive.replaceWithText ("not a project"));
    const struct
    {
        const char* name;
        juce::String tagged;   // the title in the audio's tags
        juce::String original; // where the song came from, a file no longer there
        juce::String title;
    } cases[] = {
        {"the title in its tags", "Tagged Title", "/elsewhere/Their Song.wav", "Tagged Title"},
        {"the name of its own file", {}, "/elsewhere/Their Song.wav", "Their Song"},
        {"the name of the archive", {}, {}, "Shared Song"},
    };
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file().clear();
        LibraryItem item;
        item.id = "imported" + juce::String (++number);
        if (c.original.isNotEmpty())
            item.originalURLs.add (juce::URL (juce::File (c.original)).toString (false));
        // The song as an archive brings it: the library's copy, named "audio".
        const auto folder = environment->getItemFolder (item.id);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto song = writeSong ("song.wav", 44100.0, 1.0);
        {
            juce::StringPairArray tags;
            if (c.tagged.isNotEmpty())
                tags.set ("INAM", c.tagged);
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (song));
            ASSERT_NE (reader, nullptr);
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
                new juce::FileOutputStream (folder.getChildFile ("audio.wav")), reader->sampleRate, 2, 16,
                tags, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples));
        }
        environment->importAs = item;
        controller->openFile (juce::URL (archive));
        ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
        settle();
        EXPECT_EQ (file().libraryId.get(), item.id);
        EXPECT_EQ (file().getMetadata().trackName.get(), c.title);
    }
}

TEST_F (FileControllerTest, TheProjectExtensionIsReadFromTheFileNameWithCase)
{
    const struct
    {
        const char* path;
        bool project;
    } cases[] = {
        {"/songs/a.Vendrall", true},  {"/songs/a.VENDRALL", false},     {"/songs/a.vendrall", false},
        {"/songs.Vendrall/a", false}, {"/songs/a.Vendrall.wav", false}, {"/songs/.Vendrall", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileController::Impl::isProjectFileURL (juce::URL (juce::File (c.path))), c.project)
            << c.path;
    EXPECT_FALSE (FileController::Impl::isProjectFileURL (juce::URL ("https://example.com/a.Vendrall")));
}

} // namespace

namespace
{
//==============================================================================
struct ApplyingResultsTest : FileControllerTest
{
    /** A cleared document of 30 s and a result with the given changes, applied. */
    void apply (const std::function<void (InitialAnalyzer::AnalysisResult&)>& change)
    {
        file().clear();
        file().length.set (juce::RelativeTime (30.0));
        InitialAnalyzer::AnalysisResult result;
        result.tuningFrequency = MT::Frequency (440.0);
        result.analysis.tempo = 100.0;
        change (result);
        controller->getImpl().applyAnalysisResult (std::move (result));
    }
};

TEST_F (ApplyingResultsTest, BarLengthsBecomeTimeSignatures)
{
    const struct
    {
        int eighths, numerator;
        MT::NoteValue noteValue;
    } cases[] = {
        {8, 4, MT::NoteValue::quarter()}, {6, 3, MT::NoteValue::quarter()}, {12, 6, MT::NoteValue::quarter()},
        {3, 3, MT::NoteValue::eighth()},  {7, 7, MT::NoteValue::eighth()},
    };
    for (const auto& c : cases)
    {
        apply ([&] (auto& r) { r.analysis.numEighthNotesPerBar = c.eighths; });
        EXPECT_EQ (file().getAnalysis().timeSignature.get(), MT::TimeSignature (c.numerator, c.noteValue))
            << c.eighths;
    }
}

TEST_F (ApplyingResultsTest, TheFirstLoopIsTheFirstSection)
{
    using Sections = std::map<double, BeatsSectionsAndChordsProcessor::SectionLabel>;
    const struct
    {
        Sections sections;
        double loopEnd;
    } cases[] = {
        {{}, 30.0},
        {{{0.0, {0, "A"}}}, 30.0},
        {{{0.0, {0, "A"}}, {12.5, {1, "B"}}, {20.0, {0, "A"}}}, 12.5},
    };
    for (const auto& c : cases)
    {
        apply ([&] (auto& r) { r.analysis.sections = c.sections; });
        EXPECT_EQ (file().getViewState().zoomBounds.get(), juce::Range<double> (0.0, c.loopEnd));
        EXPECT_EQ (file().getAnalysis().sections.size(), static_cast<int> (c.sections.size()));
    }
}

TEST_F (ApplyingResultsTest, TheSpectrogramRangeFollowsTheTuning)
{
    // C2 and C5 at A4 = 440 Hz (65.40639 and 523.25113 Hz), each a quarter tone further out.
    const double quarterTone = std::pow (2.0, 50.0 / 1200.0);
    for (const double tuning : {440.0, 430.0})
    {
        apply ([&] (auto& r) { r.tuningFrequency = MT::Frequency (tuning); });
        const auto range = file().getViewState().spectrogramRange.get();
        EXPECT_NEAR (range.getStart().getHz(), 65.40639 * tuning / 440.0 / quarterTone, 1e-3) << tuning;
        EXPECT_NEAR (range.getEnd().getHz(), 523.25113 * tuning / 440.0 * quarterTone, 1e-3) << tuning;
    }
    EXPECT_NEAR (file().getViewState().spectrogramRange.get().getStart().getHz(), 63.544 * 430.0 / 440.0,
                 1e-3);
}

TEST_F (ApplyingResultsTest, AnErrorResultIsShownOnceAndStoresNothing)
{
    apply ([] (auto& r) { r.errorMessage = "Could not analyze file"; });
    settle();
    EXPECT_EQ (file().getState(), Model::File::empty);
    EXPECT_THAT (errorTexts(), ElementsAre ("Error|Could not analyze file"));
    EXPECT_TRUE (environment->items.empty());
    EXPECT_EQ (environment->storeRequests, 0);
}

/** A song whose prepared reader is held back until the test lets it go. */
class HeldReaderFactory : public AudioFormatReaderFactory
{
public:
    explicit HeldReaderFactory (juce::File songFile) : song (std::move (songFile))
    {
        formats.registerBasicFormats();
    }

    juce::URL getURL() const override { return juce::URL (song); }
    juce::String getContentHash() override { return {}; }
    bool isLocal() const override { return true; }
    void readMetadataAsync (juce::ThreadPool&, ostrel::CancellationToken,
                            std::function<void (const FileMetadata&)>) override
    {
    }
    void prepareAsync (juce::ThreadPool&, ostrel::CancellationToken,
                       std::function<void (const juce::Result&)>) override
    {
    }
    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override
    {
        reached = true;
        release.wait (-1);
        return createReader();
    }
    std::unique_ptr<juce::AudioFormatReader> createReader() override
    {
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (song));
    }

    /** Lets the reader go after a moment, from a thread of its own, so that the caller can wait meanwhile. */
    std::thread releaseSoon()
    {
        return std::thread (
            [this]
            {
                juce::Thread::sleep (50);
                release.signal();
            });
    }

    juce::WaitableEvent release{true};
    std::atomic<bool> reached{false};

private:
    juce::File song;
    juce::AudioFormatManager formats;
};

/** The display-data pass of a stored song, held inside the pass until the test lets it go. */
struct HeldPassTest : FileControllerTest
{
    std::shared_ptr<HeldReaderFactory> startHeldPass()
    {
        auto factory = std::make_shared<HeldReaderFactory> (writeSong ("held.wav", 44100.0, 1.0));
        file().setAudioFormatReaderFactory (factory);
        file().clear();
        controller->getImpl().startDisplayDataAnalysis();
        while (!factory->reached)
            juce::Thread::sleep (1);
        return factory;
    }

    bool displayDataApplied()
    {
        return file().getState() == Model::File::analysed && file().getAnalysis().getWaveform() != nullptr;
    }
};

TEST_F (HeldPassTest, ACancelledDisplayDataPassAppliesNothing)
{
    auto factory = startHeldPass();

    // The cancel waits for the job, which goes on once the reader is let go.
    auto releaser = factory->releaseSoon();
    controller->getImpl().cancelJobs();
    releaser.join();
    settle();

    EXPECT_EQ (file().getState(), Model::File::empty);
    EXPECT_EQ (file().getAnalysis().getWaveform(), nullptr);
    EXPECT_EQ (environment->storeRequests, 0);
}
} // namespace

namespace
{
//==============================================================================
/**
    Turns a wait that would hang into a failure: past a generous limit it stops the load's jobs from its
    own thread (their hand-overs to the message thread give up on cancellation), so the wait comes back
    and `fired` tells the test.
*/
class Watchdog
{
public:
    explicit Watchdog (FileController::Impl& impl)
        : thread (
              [this, &impl]
              {
                  std::unique_lock<std::mutex> lock (mutex);
                  if (stopped.wait_for (lock, std::chrono::seconds (60), [this] { return done; }))
                      return;
                  fired = true;
                  lock.unlock();
                  impl.cancelJobs();
              })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        stopped.notify_all();
        thread.join();
    }

    std::atomic<bool> fired{false};

private:
    std::mutex mutex;
    std::condition_variable stopped;
    bool done = false;
    std::thread thread;
};

struct WaitingForLoadsTest : HeldPassTest
{
};

TEST_F (WaitingForLoadsTest, WithoutALoadTheWaitReturnsAtOnceOnEveryThread)
{
    Watchdog watchdog (controller->getImpl());
    controller->waitForLoadingToFinish();
    std::thread ([this] { controller->waitForLoadingToFinish(); }).join();

    // After a load that has come to its end as well.
    openAndWait (writeSong ("done.wav", 44100.0, 1.0));
    controller->waitForLoadingToFinish();
    std::thread ([this] { controller->waitForLoadingToFinish(); }).join();
    EXPECT_FALSE (watchdog.fired);
}

TEST_F (WaitingForLoadsTest, OnTheMessageThreadAJobHandingOverItsResultIsServed)
{
    // The job keeps its token until the message thread has taken its result: a wait that only blocked
    // this thread would wait for it for ever.
    auto factory = startHeldPass();
    auto releaser = factory->releaseSoon();
    {
        Watchdog watchdog (controller->getImpl());
        controller->waitForLoadingToFinish();
        EXPECT_FALSE (watchdog.fired) << "the wait hung";
    }
    releaser.join();

    // The result was taken during the wait, before the job let its token go.
    EXPECT_TRUE (displayDataApplied());
    EXPECT_EQ (environment->storeRequests, 1);
}

TEST_F (WaitingForLoadsTest, ElsewhereTheWaitBlocksUntilTheLastJobHasLetGo)
{
    auto factory = startHeldPass();
    std::atomic<bool> returned{false};
    std::atomic<int> storesWhenReturned{-1};
    std::thread waiter (
        [&]
        {
            controller->waitForLoadingToFinish();
            storesWhenReturned = environment->storeRequests;
            returned = true;
        });

    ostrel::uitest::pump (50);
    EXPECT_FALSE (returned) << "returned while the job was still in its pass";
    factory->release.signal();
    // This thread serves the job's hand-over; the waiter comes back after it.
    EXPECT_TRUE (waitFor ([&] { return returned.load(); }));
    waiter.join();
    EXPECT_EQ (storesWhenReturned, 1);
    EXPECT_TRUE (displayDataApplied());
}

TEST_F (WaitingForLoadsTest, OnceTheMessageLoopHasStoppedTheWaitStillReturns)
{
    auto factory = startHeldPass();
    auto* manager = juce::MessageManager::getInstance();
    manager->stopDispatchLoop();
    ostrel::uitest::pump (5); // takes the stop
    ASSERT_FALSE (manager->runDispatchLoopUntil (1));

    // The job's hand-over is refused, so it lets its token go with nothing applied.
    auto releaser = factory->releaseSoon();
    {
        Watchdog watchdog (controller->getImpl());
        controller->waitForLoadingToFinish();
        EXPECT_FALSE (watchdog.fired) << "the wait hung";
    }
    releaser.join();
    EXPECT_FALSE (displayDataApplied());
    EXPECT_EQ (environment->storeRequests, 0);
}
} // namespace

namespace
{
using namespace ostrel::Vendrall;

struct ApplicationEnvironmentTest : ostrel::Vendrall::testing::ControllerTest
{
};

TEST_F (ApplicationEnvironmentTest, ShowsItsMessagesThroughTheApplicationsMessageOperations)
{
    std::vector<Application::Message> shown;
    application->setMessagePresenter ([&shown] (Application::Message&& message)
                                      { shown.push_back (std::move (message)); });
    const auto environment = makeApplicationFileControllerEnvironment (*application);

    environment->showMessage ("Tutorial is running", "Close the Tutorial first to load a new song", {});
    std::vector<bool> answers;
    environment->showOkCancelMessage ("Older version", "Open it anyway?",
                                      [&answers] (bool ok) { answers.push_back (ok); });

    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[0].type, Application::Message::information);
    EXPECT_EQ (shown[0].title, "Tutorial is running");
    EXPECT_EQ (shown[0].message, "Close the Tutorial first to load a new song");
    EXPECT_EQ (shown[0].buttons, Application::Message::ok);
    EXPECT_TRUE (shown[0].okText.isEmpty());
    EXPECT_FALSE (shown[0].result.has_value());

    EXPECT_EQ (shown[1].type, Application::Message::question);
    EXPECT_EQ (shown[1].buttons, Application::Message::okAndCancel);
    ASSERT_TRUE (shown[1].result.has_value());
    (*shown[1].result) (false);
    (*shown[1].result) (true);
    EXPECT_EQ (answers, (std::vector<bool>{false, true}));
}
} // namespace
