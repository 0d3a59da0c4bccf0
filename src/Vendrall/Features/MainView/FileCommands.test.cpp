/*
 * Tests the file commands from the request for a dialog to the message or file that results,
 * without showing a real chooser. The fixture installs a launcher that records requests and queues
 * prepared answers on the message loop, so a test sets its answers, runs a command and calls
 * answer() before it checks the outcome. A recording library stands behind the real export
 * controller, and messages to the user are collected as text. MIDI files are really written, into
 * a temporary folder that the fixture deletes.
 */
#include "FileCommands.h"
#include "MainViewTestSupport.h"

#include <Vendrall/Controllers/ExportController.h>
#include <Vendrall/Controllers/Localisation.h>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;

/** Records what the exports ask of the library; the song "item-1" is in it unless the test removes it. */
struct RecordingLibrary : ExportController::Environment
{
    void storeCurrentSong() override { calls.add ("store"); }
    // An unknown id gives a default item. Changing item.id is therefore enough to make the song
    // missing from the library.
    LibraryItem getItemById (const juce::String& id) override { return id == item.id ? item : LibraryItem(); }
    void exportProject (const LibraryItem& i, const juce::String& target,
                        ExportController::Completion callback) override
    {
        calls.add ("export " + i.id + " " + target);
        // Completes at once with an empty text, which means success, so no message follows.
        callback ({});
    }

    LibraryItem item;
    juce::StringArray calls;
};

/**
    The dialogs answered by the test: each request is recorded and answered with the next prepared answer (a
    file, or nothing for cancel). A song "My Song" with chords but no notes, its loop on bars 2 and 3.
*/
struct FileCommandsTest : Features::MainView::testing::MainViewTest
{
    FileCommandsTest()
    {
        // The framework takes ownership of the mappings, hence the release. The expected texts in
        // the tests are the English ones loaded here.
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        // Title and text are joined, so one string checks both, as in "MIDI export: Please draw
        // some notes in the piano roll first."
        application->setMessagePresenter ([this] (Application::Message&& m)
                                          { messages.add (m.title + ": " + m.message); });
        library->item.id = "item-1";
        // The controller owns the library from here on; the raw pointer stays valid for the tests
        // as long as the controller lives.
        application->addController (
            std::make_unique<ExportController> (*application, std::unique_ptr<RecordingLibrary> (library)));
        setFileDialogLauncher (
            [this] (const FileDialogRequest& request,
                    std::function<void (const juce::Array<juce::URL>&)> callback)
            {
                requests.push_back (request);
                juce::Array<juce::URL> result;
                // With no answer left the result stays empty, which the commands treat as
                // cancelled, so a test may leave out the last answer.
                if (!answers.empty())
                {
                    if (answers.front() != juce::File())
                        result.add (juce::URL (answers.front()));
                    answers.erase (answers.begin());
                }
                // Answered later, as the framework's asynchronous chooser does.
                juce::MessageManager::callAsync ([callback, result] { callback (result); });
            });

        folder.createDirectory();
        makeSong (120.0, MusicTheory::TimeSignature::fourFour(), 8);
        // The same id as the library's item, which is how the project export finds the song.
        file().libraryId.set ("item-1");
        file().getMetadata().trackName.set ("My Song");
        file().getAnalysis().key.set (
            MusicTheory::Key (MusicTheory::PitchClass::C, MusicTheory::KeyType::major));
        file().getAnalysis().chords.addChord (
            0.0, MusicTheory::Chord (MusicTheory::PitchClass::C, MusicTheory::ChordType::major));
        // At 120 beats per minute a 4/4 bar lasts 2 seconds, so 2.0 to 6.0 covers bars 2 and 3.
        file().getViewState().zoomBounds.set ({2.0, 6.0});
    }

    ~FileCommandsTest() override
    {
        // The launcher captures this fixture and is shared by the whole program, so it must go
        // before the fixture does.
        setFileDialogLauncher ({});
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        folder.deleteRecursively();
    }

    /** Serves the queued answers. */
    void answer() { uitest::pump (5); }

    // Created with the members, so it exists when the constructor body hands it to the export
    // controller.
    RecordingLibrary* library = new RecordingLibrary();
    juce::File folder = modeltest::createTemporaryFolder ("file-commands");
    std::vector<FileDialogRequest> requests;
    std::vector<juce::File> answers;
    juce::StringArray messages;
    Model::Settings& settings() { return model().settings; }
};

TEST_F (FileCommandsTest, OpeningOffersProjectsAndAudioAndRemembersTheFolderOnlyWhenConfirmed)
{
    settings().lastOpenDirectory.set (folder);
    answers = {juce::File()};
    openFileFromDisk (*application);
    answer();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Please select the audio file you want to load...");
    EXPECT_TRUE (requests[0].filter.startsWith ("*.Vendrall;*."));
    EXPECT_TRUE (requests[0].filter.contains ("*.wav"));
    // The framework's values for openMode (1) and canSelectFiles (4).
    EXPECT_EQ (requests[0].flags, 1 + 4);
    EXPECT_EQ (requests[0].initialFileOrDirectory, folder);
    EXPECT_EQ (settings().lastOpenDirectory.get(), folder); // cancelled: kept

    const auto other = folder.getChildFile ("other");
    other.createDirectory();
    // The song itself is not created: its folder is remembered from the answer, whether or not the
    // file can be opened.
    answers = {other.getChildFile ("song.wav")};
    openFileFromDisk (*application);
    answer();
    EXPECT_EQ (settings().lastOpenDirectory.get(), other);

    // A vanished folder: the dialog starts at home.
    other.deleteRecursively();
    // No answer is prepared, so this dialog counts as cancelled; only its start folder matters.
    openFileFromDisk (*application);
    answer();
    EXPECT_EQ (requests.back().initialFileOrDirectory,
               juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

TEST_F (FileCommandsTest, NoteExportsWithoutNotesOnlyTellTheUserAndChordExportsSuggestTheirSuffix)
{
    for (const auto& run :
         std::vector<std::function<void()>>{[this] { exportMidiWithFileChooser (*application, 0, 0); },
                                            [this] { exportMidiWithFileChooser (*application, 1, 0); },
                                            [this] { exportLoopNotesAndOpen (*application); }})
    {
        messages.clear();
        run();
        // Serves the queue even though no dialog is expected, so that one opened by mistake would
        // have time to show its effects.
        answer();
        EXPECT_EQ (messages,
                   juce::StringArray ("MIDI export: Please draw some notes in the piano roll first."));
    }
    EXPECT_TRUE (requests.empty());

    // This folder is not created, so the dialog is expected to start at home.
    settings().lastExportDirectory.set (folder.getChildFile ("gone"));
    const auto target = folder.getChildFile ("chords.mid");
    answers = {target};
    exportMidiWithFileChooser (*application, 0, 1);
    answer();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Please select the file you want to save to...");
    EXPECT_EQ (requests[0].filter, "*.mid");
    // The framework's values for saveMode (2), canSelectFiles (4) and warnAboutOverwriting (128).
    EXPECT_EQ (requests[0].flags, 2 + 4 + 128);
    EXPECT_EQ (
        requests[0].initialFileOrDirectory,
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("My Song chords.mid"));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (settings().lastExportDirectory.get(), folder); // remembered after the save

    // The loop's chords: the name says which bars.
    answers = {juce::File()};
    exportMidiWithFileChooser (*application, 1, 1);
    answer();
    EXPECT_EQ (requests.back().initialFileOrDirectory.getParentDirectory(), folder);
    EXPECT_TRUE (requests.back().initialFileOrDirectory.getFileName().startsWith ("My Song chords "));
    EXPECT_EQ (settings().lastExportDirectory.get(), folder); // cancelled: kept
}

TEST_F (FileCommandsTest, FailuresAreShownAndNothingIsWritten)
{
    // A target in a folder that cannot be made: the writer's error reaches the user.
    const auto blocker = folder.getChildFile ("blocker");
    // A plain file stands where the target needs a folder, so "inside" cannot be created beneath
    // it.
    blocker.replaceWithText ("x");
    answers = {blocker.getChildFile ("inside/chords.mid")};
    exportMidiWithFileChooser (*application, 0, 1);
    answer();
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Error: Could not")) << messages[0];
    EXPECT_FALSE (blocker.getChildFile ("inside/chords.mid").exists());

    // The song's own original audio as the loop's target.
    const auto original = folder.getChildFile ("original.wav");
    original.replaceWithText ("audio");
    // Lists the target as the song's source, which makes the export refuse it.
    library->item.originalURLs.add (juce::URL (original).toString (false));
    messages.clear();
    answers = {original};
    exportLoop (*application);
    answer();
    EXPECT_EQ (messages,
               juce::StringArray ("Error: Can't overwrite the original audio file of the project."));
    // The refusal must come before anything is written: the old content is still there.
    EXPECT_EQ (original.loadFileAsString(), "audio");

    // A song the library no longer has.
    library->item.id = "another";
    messages.clear();
    answers = {folder.getChildFile ("project.Vendrall")};
    exportProject (*application);
    answer();
    EXPECT_EQ (messages, juce::StringArray ("Error: Could not export project."));
    // The store comes first, then the lookup fails, so no export call follows. The list was not
    // cleared since the start, so the refused loop export stored nothing either.
    EXPECT_EQ (library->calls, juce::StringArray ("store"));
    EXPECT_EQ (requests.back().filter, "*.Vendrall");

    // With the song in the library the library's export writes it.
    library->item.id = "item-1";
    // Drops the "store" of the failed attempt, so the list below shows this export's calls alone,
    // in order.
    library->calls.clear();
    messages.clear();
    answers = {folder.getChildFile ("project.Vendrall")};
    exportProject (*application);
    answer();
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (library->calls,
               juce::StringArray ("store", "export item-1 " +
                                               folder.getChildFile ("project.Vendrall").getFullPathName()));
}

} // namespace
