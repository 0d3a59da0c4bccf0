#include <Vendrall/Plugins/PluginController.h>

#include <Vendrall/Controllers/Localisation.h>
#include <model/WritingDoor.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Plugins/PluginTestSupport.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
using testing::FakePluginFormat;
using testing::fakeState;
using testing::gainState;
using testing::noPluginState;

const juce::String clearLine = "Clear plugin states in bookmarks";

/** Counts the controller's notifications. */
struct CountingListener : PluginController::Listener
{
    void currentPresetChanged() override { ++current; }
    void presetsChanged() override { ++lists; }
    int current = 0, lists = 0;
};

struct PluginControllerTest : testing::PluginControllerTest
{
    /** Two bookmarks that remember "A" with their own gains. */
    void addBookmarksOfA()
    {
        auto& list = model().file.getBookmarks();
        list.addBookmark (1.0, 2.0, "one")->pluginState.set (fakeState ("A", 0.1f));
        list.addBookmark (4.0, 2.0, "two")->pluginState.set (fakeState ("A", 0.2f));
    }

    int bookmarksWithState()
    {
        int count = 0;
        for (auto* bookmark : model().file.getBookmarks().getObjects())
            count += bookmark->pluginState.get().hasValue() ? 1 : 0;
        return count;
    }
};

TEST_F (PluginControllerTest, TheSongsStateTheLoadedPluginAndTheDefaultDecideWhatIsLoaded)
{
    enum Song
    {
        absent,
        none,
        sameA,
        otherB,
        refused
    };
    struct Case
    {
        const char* what;
        bool aLoaded;      // L: "A" loaded before, else nothing
        const char* deflt; // D: a fake plug-in's name, "" for none, "-" for the no-plug-in description
        Song song;         // S afterwards
        const char* loaded;
        juce::StringArray logLines;
        bool bookmarksKept;
        int instancesMade;
    };
    const auto failure = "Fail to load plugin: The fake format refuses Refused";
    const Case cases[] = {
        {"nothing anywhere", false, "", absent, "none", {}, true, 0},
        {"the default, with no data", false, "B", absent, "B", {}, true, 1},
        {"a no-plug-in default", false, "-", absent, "none", {}, true, 0},
        {"the default replaces the loaded one", true, "B", absent, "B", {}, true, 1},
        {"no default unloads", true, "", absent, "none", {}, true, 0},
        {"the loaded plug-in takes the data", true, "B", sameA, "A", {}, true, 0},
        {"another plug-in clears the bookmarks", true, "", otherB, "B", {clearLine}, false, 1},
        {"the song's plug-in when none is loaded", false, "", otherB, "B", {}, true, 1},
        {"no plug-in unloads after clearing", true, "B", none, "none", {clearLine}, false, 0},
        {"no plug-in, none loaded", false, "B", none, "none", {}, true, 0},
        {"a failed load", true, "", refused, "none", {clearLine, failure}, false, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        application->getEngine().deleteImplementation();
        model().file.getBookmarks().removeAll();
        ASSERT_TRUE (createEngine());

        // The starting point: "A" (gain 0.5) or nothing, chosen through the song.
        songState().set (c.aLoaded ? fakeState ("A", 0.5f) : noPluginState());
        ASSERT_EQ (loadedName(), c.aLoaded ? "A" : "none");
        addBookmarksOfA();
        const juce::String deflt (c.deflt);
        if (deflt.isEmpty())
            model().settings.defaultPluginDescription.set ({});
        else
            model().settings.defaultPluginDescription.set (deflt == "-" ? juce::PluginDescription()
                                                                        : FakePluginFormat::describe (deflt));
        log.lines.clear();
        const int madeBefore = testing::fakePluginLog().instancesCreated;

        Optional<Model::PluginState> target;
        switch (c.song)
        {
        case absent:
            songState().writeToTree();
            break;
        case none:
            target = noPluginState();
            break;
        case sameA:
            target = fakeState ("A", 0.25f);
            break;
        case otherB:
            target = fakeState ("B", 0.75f);
            break;
        case refused:
            target = fakeState ("Refused", 0.75f);
            break;
        }
        if (target.hasValue())
            songState().set (target);

        EXPECT_EQ (loadedName(), c.loaded);
        EXPECT_EQ (log.lines.joinIntoString ("|"), c.logLines.joinIntoString ("|"));
        EXPECT_EQ (bookmarksWithState(), c.bookmarksKept ? 2 : 0);
        EXPECT_EQ (testing::fakePluginLog().instancesCreated - madeBefore, c.instancesMade);
        if (c.song == sameA || c.song == otherB)
        {
            EXPECT_EQ (loadedState(), target.value().state) << "the song's data is applied";
        }
        if (c.song == absent && juce::String (c.loaded) == "B")
        {
            EXPECT_EQ (loadedState(), gainState (0.5f)) << "an empty block leaves the plug-in as it starts";
        }
        // The song keeps what was chosen, a refused plug-in too.
        EXPECT_EQ (songState().get().hasValue(), target.hasValue());
    }
}

TEST_F (PluginControllerTest, WithoutAnEngineLoadingFailsAndTheCaptureIsNoPlugin)
{
    songState().set (fakeState ("A", 0.5f));
    EXPECT_EQ (log.lines.joinIntoString ("|"), "Fail to load plugin: Unknown Error");

    controller.storePluginStateInSong();
    ASSERT_TRUE (songState().get().hasValue());
    EXPECT_TRUE (isNoPlugin (songState().get().value().pluginDescription));
    EXPECT_TRUE (songState().get().value().state.isEmpty());
}

TEST_F (PluginControllerTest, ACaptureNeverSetsTheStateBackAndAChangeDuringTheSynchronisationIsIgnored)
{
    ASSERT_TRUE (createEngine());
    songState().set (fakeState ("A", 0.5f));
    CountingListener counter;
    controller.addListener (&counter);
    controller.addListener (&counter); // once only
    controller.addListener (nullptr);

    // Captured twice, after a change in the plug-in and without one: the song takes the running state,
    // which is never loaded back into the plug-in, and the presets stay as they are.
    engine().setPluginState (gainState (0.125f));
    const int statesSet = testing::fakePluginLog().statesSet;
    for (int capture = 0; capture < 2; ++capture)
    {
        controller.storePluginStateInSong();
        EXPECT_EQ (songState().get().value(), fakeState ("A", 0.125f));
        EXPECT_EQ (testing::fakePluginLog().statesSet, statesSet) << "capture " << capture;
        EXPECT_EQ (counter.current, 0);
        EXPECT_EQ (counter.lists, 0);
    }
    EXPECT_EQ (loadedState(), gainState (0.125f));

    // A listener that changes the song's state while the synchronisation runs: the change stays in the
    // song, but the plug-in does not follow it.
    struct Meddler : PluginController::Listener
    {
        ModelProperty<Optional<Model::PluginState>>& state;
        explicit Meddler (ModelProperty<Optional<Model::PluginState>>& s) : state (s) {}
        void presetsChanged() override { state.set (fakeState ("B", 0.5f)); }
    } meddler (songState());
    controller.addListener (&meddler);
    songState().set (fakeState ("A", 0.25f));
    EXPECT_EQ (songState().get().value(), fakeState ("B", 0.5f));
    EXPECT_EQ (loadedName(), "A");
    controller.removeListener (&meddler);
    controller.removeListener (&counter);
}

TEST_F (PluginControllerTest, AThrowDuringTheSynchronisationReleasesTheGuard)
{
    ASSERT_TRUE (createEngine());
    struct Thrower : PluginController::Listener
    {
        void presetsChanged() override { throw std::runtime_error ("listener failed"); }
    } thrower;
    controller.addListener (&thrower);
    EXPECT_THROW (songState().set (fakeState ("A", 0.5f)), std::runtime_error);
    controller.removeListener (&thrower);

    songState().set (fakeState ("B", 0.5f));
    EXPECT_EQ (loadedName(), "B");
}

TEST_F (PluginControllerTest, OpeningASongNeverClearsItsBookmarks)
{
    ASSERT_TRUE (createEngine());
    songState().set (fakeState ("A", 0.5f));
    addBookmarksOfA();
    juce::MemoryOutputStream project;
    model().file.writeProject (project);

    // Another song with plug-in "B", and "B" as the default too.
    model().file.clear();
    model().settings.defaultPluginDescription.set (FakePluginFormat::describe ("B"));
    songState().set (fakeState ("B", 0.5f));
    ASSERT_EQ (loadedName(), "B");
    log.lines.clear();

    model().file.clear();
    juce::MemoryInputStream stream (project.getData(), project.getDataSize(), false);
    ASSERT_EQ (model().file.loadFromTree (Model::File::readProject (stream)), 0);
    model().file.setState (Model::File::analysed);

    EXPECT_EQ (loadedName(), "A");
    EXPECT_EQ (loadedState(), gainState (0.5f));
    EXPECT_EQ (bookmarksWithState(), 2);
}

TEST_F (PluginControllerTest, UndoingAChoiceRestoresTheSongAndBookmarkStatesAndRedoClearsThemAgain)
{
    ASSERT_TRUE (createEngine());
    auto& undo = application->getUndoManager();
    songState().set (fakeState ("A", 0.5f));
    addBookmarksOfA();
    undo.beginNewTransaction();

    songState().set (fakeState ("B", 0.75f));
    ASSERT_EQ (loadedName(), "B");
    ASSERT_EQ (bookmarksWithState(), 0);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (songState().get().value(), fakeState ("A", 0.5f));
    EXPECT_EQ (bookmarksWithState(), 2);
    EXPECT_EQ (model().file.getBookmarks().getObjects()[1]->pluginState.get().value(), fakeState ("A", 0.2f));
    EXPECT_EQ (loadedName(), "A");
    EXPECT_EQ (loadedState(), gainState (0.5f));

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (loadedName(), "B");
    EXPECT_EQ (bookmarksWithState(), 0);
}

TEST_F (PluginControllerTest, StoringABookmarkCapturesThePluginFirst)
{
    ASSERT_TRUE (createEngine());
    model().settings.updateAllParametersOfSelectedBookmark.set (true);
    model().settings.restoreAllParametersWhenLoadingBookmark.set (false);
    songState().set (fakeState ("A", 0.5f));
    auto* bookmark = model().file.getBookmarks().addBookmark (1.0, 2.0, "one");
    engine().setPluginState (gainState (0.375f));

    bookmarks.loadBookmark (*bookmark); // selects it
    ASSERT_EQ (bookmarks.getSelectedBookmark(), bookmark);
    engine().setPluginState (gainState (0.625f));
    auto* other = model().file.getBookmarks().addBookmark (8.0, 2.0, "two");
    bookmarks.loadBookmark (*other); // stores the one left behind

    ASSERT_TRUE (bookmark->pluginState.get().hasValue());
    EXPECT_EQ (bookmark->pluginState.get().value(), fakeState ("A", 0.625f));
}

/** Starts of the plug-in controller after runs that left a load record and, when one crashed inside a call
    of a plug-in, the crash path's record; with the English texts and the messages shown kept. */
struct RestartedPluginControllerTest : PluginControllerTest
{
    const juce::File recordFile = getApplicationDataDirectory().getChildFile ("PluginBeingLoaded.xml");
    const juce::File crashFile = getApplicationDataDirectory().getChildFile ("PluginCrash.xml");
    PluginController* restarted = nullptr;
    std::vector<juce::String> messages;
    /** The answer to each question shown, in turn. */
    std::vector<std::shared_ptr<Function<void (bool)>>> answers;

    RestartedPluginControllerTest()
    {
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        application->setMessagePresenter (
            [this] (Application::Message&& message)
            {
                messages.push_back (message.title + "|" + message.message);
                answers.push_back (message.result.has_value()
                                       ? std::make_shared<Function<void (bool)>> (std::move (*message.result))
                                       : nullptr);
            });
    }

    ~RestartedPluginControllerTest() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    /** The record of a run with the fake plug-in in use, being loaded or loaded. */
    static juce::String inUse (const juce::String& plugin, bool loading, bool songKeepsIt = false)
    {
        Model::PluginLoadRecord record;
        record.inUse = FakePluginFormat::describe (plugin);
        record.loading = loading;
        record.songKeepsIt = songKeepsIt;
        return Model::pluginLoadRecordToText (record);
    }

    /** What the crash path writes when the program crashes inside that call of the fake plug-in. */
    static juce::String crashIn (const juce::String& plugin, const char* call)
    {
        return "<CRASHEDIN call=\"" + juce::String (call) + "\">" +
               Model::pluginDescriptionToElementText (FakePluginFormat::describe (plugin)) + "</CRASHEDIN>\n";
    }

    /** A record as the last release wrote it: one plug-in and its state. */
    static juce::String earlierRecord (const juce::String& plugin, const char* state,
                                       bool songKeepsIt = false)
    {
        juce::XmlElement record ("PLUGINBEINGLOADED");
        record.setAttribute ("state", state);
        if (songKeepsIt)
            record.setAttribute ("songKeepsIt", true);
        record.addChildElement (FakePluginFormat::describe (plugin).createXml().release());
        return record.toString();
    }

    /** The record on the disk, in one line, each plug-in by name; "none" without a file. */
    juce::String record() const
    {
        if (!recordFile.existsAsFile())
            return "none";
        juce::MemoryBlock bytes;
        recordFile.loadFileAsData (bytes);
        const auto read = Model::pluginLoadRecordFromBytes (bytes.getData(), bytes.getSize());
        if (!read.has_value())
            return "unreadable";
        juce::StringArray parts;
        if (read->inUse.has_value())
            parts.add ("in use " + read->inUse->name + (read->loading ? " loading" : "") +
                       (read->songKeepsIt ? " kept" : ""));
        for (const auto& left : read->leftOut)
            parts.add ("left out " + left.plugin.name + " " + left.call + (left.songKeepsIt ? " kept" : "") +
                       (left.answered ? " answered" : ""));
        return parts.joinIntoString ("; ");
    }

    juce::StringArray leftOutNames() const
    {
        juce::StringArray names;
        if (restarted != nullptr)
            for (const auto& plugin : restarted->getLeftOutPlugins())
                names.add (plugin.name);
        return names;
    }

    /** The next start after a run that left this record (kept as it is on the disk when not given) and
        the crash path's (none when empty): the controllers are made anew and find them, and the questions
        the start posts are shown. */
    void restart (std::optional<juce::String> recordText = juce::String(), const juce::String& crashText = {})
    {
        application->getEngine().deleteImplementation();
        application->destroyControllers();
        messages.clear();
        answers.clear();
        if (recordText.has_value())
        {
            recordFile.deleteFile();
            if (recordText->isNotEmpty())
            {
                ASSERT_TRUE (recordFile.replaceWithText (*recordText));
            }
        }
        crashFile.deleteFile();
        if (crashText.isNotEmpty())
        {
            ASSERT_TRUE (crashFile.replaceWithText (crashText));
        }
        application->addController (std::make_unique<BookmarkController> (*application));
        restarted = &application->addController (std::make_unique<PluginController> (*application));
        restarted->getFormatManager().addFormat (new FakePluginFormat());
        application->callListeners ([] (Application::Listener& l) { l.applicationStarted(); });
        ASSERT_TRUE (createEngine());
        modeltest::serveQueuedMessages();
    }
};

TEST_F (RestartedPluginControllerTest, APluginWhoseLoadNeverReturnedIsLeftOutUntilTheUserTriesItAgain)
{
    restart (inUse ("A", true));
    ASSERT_NE (restarted, nullptr);
    EXPECT_EQ (leftOutNames(), juce::StringArray ("A"));
    EXPECT_FALSE (crashFile.exists());

    // A song that names it opens without it, and the user is told once which plug-in and why.
    songState().set (fakeState ("A", 0.5f));
    EXPECT_EQ (loadedName(), "none");
    songState().set (fakeState ("A", 0.25f));
    EXPECT_EQ (loadedName(), "none");
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (
        messages[0].startsWith ("Plug-in left out|The plug-in A ended the program while it was being loaded"))
        << messages[0];
    // The song keeps it as its own: a store does not make it a song without a plug-in.
    restarted->storePluginStateInSong();
    EXPECT_EQ (songState().get().value(), fakeState ("A", 0.25f));
    // Another plug-in loads as usual.
    songState().set (fakeState ("B", 0.5f));
    EXPECT_EQ (loadedName(), "B");

    // "Load now": the user's explicit choice loads the song's plug-in, recorded on the disk with its
    // folder, in use once its load has returned.
    const SafeWriteRecord writes;
    songState().set (fakeState ("A", 0.75f));
    ASSERT_NE (answers[0], nullptr);
    (*answers[0]) (true);
    EXPECT_EQ (loadedName(), "A");
    EXPECT_EQ (loadedState(), gainState (0.75f));
    EXPECT_TRUE (leftOutNames().isEmpty());
    EXPECT_EQ (record(), "in use A kept");
    EXPECT_TRUE (writes.wasWrittenSafely (recordFile));
}

// A kill, a logout, a power loss or a crash anywhere else left the song's plug-in out at the next start,
// with a question about it after every logout: the record said "running" for as long as it was loaded.
TEST_F (RestartedPluginControllerTest, OnlyACrashInsideAPluginsCallOrALoadThatNeverReturnedLeavesItOut)
{
    struct Case
    {
        const char* what;
        juce::String record, crash;
        const char* leftOut; // the plug-in left out, "" for none
        const char* told;    // how the question begins, "" for no question
    };
    const Case cases[] = {
        {"a kill while A was loaded", inUse ("A", false, true), {}, "", ""},
        {"a crash outside every plug-in's call", inUse ("A", false), {}, "", ""},
        {"the last release's record of A running", earlierRecord ("A", "running", true), {}, "", ""},
        {"a crash in B's processing while A was recorded", inUse ("A", false), crashIn ("B", "processing"),
         "B", "Plug-in left out|The plug-in B ended the program while it was processing sound"},
        {"a crash in A's processing", inUse ("A", false), crashIn ("A", "processing"), "A",
         "Plug-in left out|The plug-in A ended the program while it was processing sound"},
        {"a crash in A's load", inUse ("A", true), crashIn ("A", "loading"), "A",
         "Plug-in left out|The plug-in A ended the program while it was being loaded"},
        {"the last release's record of A loading",
         earlierRecord ("A", "loading"),
         {},
         "A",
         "Plug-in left out|The plug-in A ended the program while it was being loaded"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        songState().writeToTree();
        restart (c.record, c.crash);
        const juce::String leftOut (c.leftOut), told (c.told);
        EXPECT_EQ (leftOutNames(), leftOut.isEmpty() ? juce::StringArray() : juce::StringArray (leftOut));
        EXPECT_EQ (restarted->didTheLastRunEndWithAPluginInUse(), leftOut.isNotEmpty());
        ASSERT_EQ (messages.size(), told.isEmpty() ? 0u : 1u);
        if (told.isNotEmpty())
        {
            EXPECT_TRUE (messages[0].startsWith (told)) << messages[0];
        }
        // The crash path's record is read once.
        EXPECT_FALSE (crashFile.exists());
        // A song that names A loads it unless it was left out; no more is asked.
        songState().set (fakeState ("A", 0.5f));
        EXPECT_EQ (loadedName(), leftOut == "A" ? "none" : "A");
        EXPECT_EQ (messages.size(), told.isEmpty() ? 0u : 1u);
    }
}

TEST_F (RestartedPluginControllerTest,
        ThePluginInUseIsRecordedUntilItGoesAndTheQuestionSaysTheCallAndWhatTheSongKeeps)
{
    restart();
    const auto openSongNaming = [this] (const juce::String& plugin)
    {
        model().file.clear();
        songState().set (fakeState (plugin, 0.5f));
        model().file.setState (Model::File::analysed);
    };

    // The song's own plug-in: recorded as in use, kept by the song, while it is loaded.
    openSongNaming ("A");
    EXPECT_EQ (loadedName(), "A");
    EXPECT_EQ (record(), "in use A kept");
    // A new choice: the song's project does not name it until the song's next store.
    songState().set (fakeState ("B", 0.5f));
    EXPECT_EQ (loadedName(), "B");
    EXPECT_EQ (record(), "in use B");
    restarted->storePluginStateInSong();
    EXPECT_EQ (record(), "in use B kept");
    // Unloaded, and at a quit, it is no longer in use.
    songState().set (noPluginState());
    EXPECT_EQ (loadedName(), "none");
    EXPECT_EQ (record(), "none");
    openSongNaming ("A");
    EXPECT_EQ (record(), "in use A kept");
    application->callListeners ([] (Application::Listener& l) { l.applicationQuitting(); });
    EXPECT_EQ (record(), "none");

    struct Case
    {
        const char* what;
        juce::String record, crash;
        const char* call;
        bool songKeepsIt;
        const char* firstKey;
        const char* secondKey;
    };
    const Case cases[] = {
        {"its load never returned",
         inUse ("A", true, true),
         {},
         "loading",
         true,
         "msgPluginLeftOut",
         "msgPluginLeftOutSongKeepsIt"},
        {"its processing crashed", inUse ("A", false, true), crashIn ("A", "processing"), "processing", true,
         "msgPluginLeftOutProcessing", "msgPluginLeftOutSongKeepsIt"},
        {"its editor crashed, a choice never stored", inUse ("A", false), crashIn ("A", "editor"), "editor",
         false, "msgPluginLeftOutEditor", "msgPluginLeftOutChooseAgain"},
        {"its state crashed, the default plug-in",
         {},
         crashIn ("A", "state"),
         "state",
         false,
         "msgPluginLeftOutState",
         "msgPluginLeftOutChooseAgain"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        songState().writeToTree();
        restart (c.record, c.crash);
        EXPECT_EQ (leftOutNames(), juce::StringArray ("A"));
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages[0], juce::translate ("labelPluginLeftOut") + "|" +
                                    juce::translate (c.firstKey).replace ("%", "A") + " " +
                                    juce::translate (c.secondKey));
        const auto leftOutA = juce::String ("left out A ") + c.call + (c.songKeepsIt ? " kept" : "");
        EXPECT_EQ (record(), leftOutA);

        // Another plug-in used and let go meanwhile leaves it left out for the next start.
        songState().set (fakeState ("B", 0.5f));
        EXPECT_EQ (loadedName(), "B");
        EXPECT_EQ (record(), "in use B; " + leftOutA);
        songState().set (noPluginState());
        EXPECT_EQ (record(), leftOutA);
    }
}

// A plug-in put off with "Later" crashed the program again after another plug-in had crashed: the record
// held one plug-in, and the second crash replaced the first.
TEST_F (RestartedPluginControllerTest, EveryPluginThatEndedARunStaysOutUntilTheUserAnswersAndLaterKeepsItOut)
{
    restart (inUse ("A", false, true), crashIn ("A", "processing"));
    ASSERT_EQ (messages.size(), 1u);
    // Unanswered (the program quit with the question on the screen): it is asked about again.
    restart (std::nullopt);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].contains ("The plug-in A ended the program while it was processing sound"))
        << messages[0];
    ASSERT_NE (answers[0], nullptr);
    (*answers[0]) (false);
    EXPECT_EQ (record(), "left out A processing kept answered");

    // Then another plug-in, chosen for the song, ends the program as it is loaded.
    songState().set (fakeState ("B", 0.5f));
    ASSERT_EQ (loadedName(), "B");
    restart (std::nullopt, crashIn ("B", "loading"));
    EXPECT_EQ (leftOutNames(), juce::StringArray ({"A", "B"}));
    // Only B is asked about, with the call it ended the run in.
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].contains ("The plug-in B ended the program while it was being loaded"))
        << messages[0];
    (*answers[0]) (false);
    // Neither is loaded, by a song that names it or otherwise.
    for (const auto* plugin : {"A", "B"})
    {
        songState().set (fakeState (plugin, 0.5f));
        EXPECT_EQ (loadedName(), "none") << plugin;
    }

    // Later starts ask nothing and load neither.
    restart (std::nullopt);
    EXPECT_TRUE (messages.empty());
    EXPECT_EQ (leftOutNames(), juce::StringArray ({"A", "B"}));
    songState().set (fakeState ("A", 0.5f));
    EXPECT_EQ (loadedName(), "none");

    // Until the user chooses one again: that one loads, the other stays out.
    restarted->tryLeftOutPluginAgain (FakePluginFormat::describe ("A"));
    EXPECT_EQ (loadedName(), "A");
    EXPECT_EQ (leftOutNames(), juce::StringArray ("B"));
    EXPECT_EQ (record(), "in use A kept; left out B loading answered");
    restart (std::nullopt);
    EXPECT_TRUE (messages.empty());
    EXPECT_EQ (leftOutNames(), juce::StringArray ("B"));
}

TEST_F (RestartedPluginControllerTest, APluginThatWouldNotLoadStaysTheSongsWithItsStateAndComesBackWithIt)
{
    restart();
    model().settings.defaultPluginDescription.set (FakePluginFormat::describe ("B"));
    // A song whose project names "A" with its own state, opened while the file of "A" is missing (an
    // unplugged drive, a package being upgraded).
    songState().set (fakeState ("A", 0.25f));
    juce::MemoryOutputStream project;
    model().file.writeProject (project);
    const auto open = [&]
    {
        model().file.clear();
        juce::MemoryInputStream stream (project.getData(), project.getDataSize(), false);
        ASSERT_EQ (model().file.loadFromTree (Model::File::readProject (stream)), 0);
        model().file.setState (Model::File::analysed);
    };
    testing::fakePluginLog().missing.add ("A");
    const auto restoreFile = juce::ScopeGuard{[] { testing::fakePluginLog().missing.clear(); }};
    messages.clear();
    open();

    // Left out for now, named once, and the song's stores keep its choice and state.
    EXPECT_EQ (loadedName(), "none");
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].startsWith ("Plug-in left out|The plug-in A could not be loaded"))
        << messages[0];
    for (int store = 0; store < 2; ++store)
    {
        restarted->storePluginStateInSong();
        ASSERT_TRUE (songState().get().hasValue());
        EXPECT_EQ (songState().get().value(), fakeState ("A", 0.25f));
    }
    messages.clear();
    project.reset();
    model().file.writeProject (project);

    // The file is back: the song opened again loads it with its state.
    testing::fakePluginLog().missing.clear();
    open();
    EXPECT_EQ (loadedName(), "A");
    EXPECT_EQ (loadedState(), gainState (0.25f));
    EXPECT_TRUE (messages.empty());
    restarted->storePluginStateInSong();
    EXPECT_EQ (songState().get().value(), fakeState ("A", 0.25f));
}

TEST_F (RestartedPluginControllerTest, AStoredStateThatCannotBeReadIsLeftOutNamedOnceAndKeptAsItWasStored)
{
    restart();
    model().settings.defaultPluginDescription.set (FakePluginFormat::describe ("B"));
    model().file.getMetadata().trackName.set ("Song");
    // The song's plug-in state as stored, with a description the reading door refuses (a processing
    // instruction before text hung the framework's parser), and one whose tree it refuses.
    const auto storedWith = [] (const juce::String& description, bool cutOff)
    {
        juce::ValueTree state ("PluginState");
        state.setProperty ("pluginDescription", description, nullptr);
        state.setProperty ("state", juce::var (juce::MemoryBlock ("settings", 8)), nullptr);
        juce::MemoryOutputStream bytes;
        state.writeToStream (bytes);
        auto block = bytes.getMemoryBlock();
        if (cutOff)
            block.setSize (block.getSize() - 3);
        return block;
    };
    const struct
    {
        juce::MemoryBlock stored;
        const char* told;
    } cases[] = {
        {storedWith ("<PLUGIN name=\"Amp\" format=\"VST3\"><?p?>b</PLUGIN>", false),
         "Plug-in left out|The settings of the plug-in Amp stored with \"Song\" could not be read"},
        {storedWith ("<PLUGIN name=\"Amp\"/>", true),
         "Plug-in left out|The settings of the plug-in Amp stored with \"Song\" could not be read"},
        {storedWith ("<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", false),
         "Plug-in left out|The plug-in settings stored with \"Song\" could not be read"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.told);
        songState().set (fakeState ("A", 0.25f));
        model().file.setState (Model::File::analysed);
        ASSERT_EQ (loadedName(), "A");
        messages.clear();

        // Opened: the song has no plug-in now, and says so once.
        auto engineTree = model().file.getEngineState().getTree();
        engineTree.setProperty ("pluginState", juce::var (c.stored), nullptr);
        model().file.setState (Model::File::analysed);
        EXPECT_EQ (loadedName(), "none");
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_TRUE (messages[0].startsWith (c.told)) << messages[0];

        // Stored, again and again: the bytes stay as they were, and nothing more is said.
        for (int store = 0; store < 2; ++store)
        {
            restarted->storePluginStateInSong();
            const auto* kept = engineTree.getProperty ("pluginState").getBinaryData();
            ASSERT_NE (kept, nullptr);
            EXPECT_EQ (*kept, c.stored);
            model().file.setState (Model::File::audioLoaded);
            model().file.setState (Model::File::analysed);
        }
        EXPECT_EQ (messages.size(), 1u);
        juce::MemoryOutputStream project;
        model().file.writeProject (project);
        juce::MemoryInputStream stream (project.getData(), project.getDataSize(), false);
        const auto written = Model::File::readProject (stream).tree.getChildWithName ("ENGINESTATE");
        ASSERT_NE (written.getProperty ("pluginState").getBinaryData(), nullptr);
        EXPECT_EQ (*written.getProperty ("pluginState").getBinaryData(), c.stored);

        // Until the user chooses another plug-in.
        songState().set (fakeState ("B", 0.5f));
        EXPECT_EQ (loadedName(), "B");
        restarted->storePluginStateInSong();
        EXPECT_EQ (songState().get().value().pluginDescription.name, "B");
    }
}

TEST_F (PluginControllerTest, AHostileLoadRecordIsNotReadAndTheProgramStarts)
{
    // The record is read at every start: each of these hung the parser or overflowed its stack there.
    const auto recordFile = getApplicationDataDirectory().getChildFile ("PluginBeingLoaded.xml");
    for (const juce::String text :
         {"<PLUGINBEINGLOADED state=\"loading\"><PLUGIN name=\"A\"><?p?>b</PLUGIN></PLUGINBEINGLOADED>",
          "<!DOCTYPE P [<!ENTITY e \"&e;\">]><PLUGINBEINGLOADED state=\"&e;\"><PLUGIN name=\"A\"/>"
          "</PLUGINBEINGLOADED>"})
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (recordFile.replaceWithText (text));
        application->destroyControllers();
        application->addController (std::make_unique<BookmarkController> (*application));
        auto& restarted = application->addController (std::make_unique<PluginController> (*application));
        restarted.getFormatManager().addFormat (new FakePluginFormat());
        application->callListeners ([] (Application::Listener& l) { l.applicationStarted(); });
        EXPECT_TRUE (restarted.getLeftOutPlugins().empty());
    }
}

TEST (IsSamePlugin, NamesTheSamePluginByFileAndId)
{
    const auto a = FakePluginFormat::describe ("A");
    auto renamed = a;
    renamed.name = "Other name";
    auto byDeprecatedId = a;
    byDeprecatedId.uniqueId = 0;
    auto otherFile = a;
    otherFile.fileOrIdentifier = "fake:elsewhere";

    EXPECT_TRUE (isSamePlugin (a, renamed));
    EXPECT_TRUE (isSamePlugin (a, byDeprecatedId));
    EXPECT_FALSE (isSamePlugin (a, otherFile));
    EXPECT_FALSE (isSamePlugin (a, FakePluginFormat::describe ("B")));

    EXPECT_TRUE (isNoPlugin (juce::PluginDescription()));
    EXPECT_FALSE (isNoPlugin (a));
    auto nameOnly = juce::PluginDescription();
    nameOnly.name = "named but nowhere";
    EXPECT_TRUE (isNoPlugin (nameOnly));
}

} // namespace
} // namespace ostrel::Vendrall
