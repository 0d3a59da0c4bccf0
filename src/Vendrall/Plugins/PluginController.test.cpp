#include <Vendrall/Plugins/PluginController.h>

#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Engine/Files/SafeFileWrite.h>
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

/** Starts of the plug-in controller after runs that left a load record of "A", with the English texts
    and the messages shown kept. */
struct RestartedPluginControllerTest : PluginControllerTest
{
    const juce::File recordFile = getApplicationDataDirectory().getChildFile ("PluginBeingLoaded.xml");
    PluginController* restarted = nullptr;
    std::vector<juce::String> messages;
    std::shared_ptr<Function<void (bool)>> answer;

    RestartedPluginControllerTest()
    {
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        application->setMessagePresenter (
            [this] (Application::Message&& message)
            {
                messages.push_back (message.title + "|" + message.message);
                if (message.result.has_value())
                    answer = std::make_shared<Function<void (bool)>> (std::move (*message.result));
            });
    }

    ~RestartedPluginControllerTest() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    /** The next start after a run that left the record in that state (none when empty): the controllers
        are made anew and find it. */
    void restart (const juce::String& state, bool songKeepsIt = false)
    {
        application->getEngine().deleteImplementation();
        application->destroyControllers();
        recordFile.deleteFile();
        if (state.isNotEmpty())
        {
            juce::XmlElement record ("PLUGINBEINGLOADED");
            record.setAttribute ("state", state);
            if (songKeepsIt)
                record.setAttribute ("songKeepsIt", true);
            record.addChildElement (FakePluginFormat::describe ("A").createXml().release());
            ASSERT_TRUE (recordFile.replaceWithText (record.toString()));
        }
        application->addController (std::make_unique<BookmarkController> (*application));
        restarted = &application->addController (std::make_unique<PluginController> (*application));
        restarted->getFormatManager().addFormat (new FakePluginFormat());
        application->callListeners ([] (Application::Listener& l) { l.applicationStarted(); });
        ASSERT_TRUE (createEngine());
    }
};

TEST_F (RestartedPluginControllerTest, APluginWhoseLoadEndedTheLastRunIsLeftOutUntilTheUserTriesItAgain)
{
    restart ("loading");
    ASSERT_NE (restarted, nullptr);
    ASSERT_TRUE (restarted->getLeftOutPlugin().has_value());
    EXPECT_EQ (restarted->getLeftOutPlugin()->name, "A");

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

    // "Load now": the user's explicit choice loads the song's plug-in, recorded again before the load,
    // on the disk with its folder.
    const SafeWriteRecord writes;
    songState().set (fakeState ("A", 0.75f));
    ASSERT_NE (answer, nullptr);
    (*answer) (true);
    EXPECT_EQ (loadedName(), "A");
    EXPECT_EQ (loadedState(), gainState (0.75f));
    EXPECT_FALSE (restarted->getLeftOutPlugin().has_value());
    const auto again = juce::parseXML (recordFile);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getStringAttribute ("state"), "loading");
    EXPECT_TRUE (writes.wasWrittenSafely (recordFile));
}

TEST_F (RestartedPluginControllerTest,
        TheQuestionComesOnlyAfterACrashSinceTheLastStartAndNamesAPluginNoSongNames)
{
    struct Case
    {
        const char* what;
        const char* record;
        bool songNamesIt;
        bool asked;
    };
    const Case cases[] = {
        // The choice that ended the run was never stored: the song reopened names another plug-in.
        {"a crash while it was being chosen", "loading", false, true},
        {"a crash while the song's plug-in was loaded", "loading", true, true},
        // "Later" at the start before: it stays left out, without the question at every start.
        {"a start after Later", "leftOut", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        songState().writeToTree();
        messages.clear();
        restart (c.record);
        songState().set (c.songNamesIt ? fakeState ("A", 0.5f) : fakeState ("B", 0.5f));
        modeltest::serveQueuedMessages();
        EXPECT_EQ (loadedName(), c.songNamesIt ? "none" : "B");
        ASSERT_EQ (messages.size(), c.asked ? 1u : 0u);
        if (c.asked)
        {
            EXPECT_TRUE (messages[0].startsWith ("Plug-in left out|The plug-in A ended the program"))
                << messages[0];
        }
        ASSERT_TRUE (restarted->getLeftOutPlugin().has_value());
    }
}

// A plug-in that crashed the program in its processing was loaded again at the next start and crashed it
// once more: the record went once the load was through. The question also said that the song kept a
// plug-in its project never named.
TEST_F (RestartedPluginControllerTest, ThePluginInUseIsRecordedUntilItGoesAndTheQuestionSaysWhatTheSongKeeps)
{
    restart ({});
    const auto record = [this]() -> juce::String
    {
        const auto xml = juce::parseXML (recordFile);
        if (xml == nullptr)
            return "none";
        return xml->getStringAttribute ("state") + (xml->getBoolAttribute ("songKeepsIt") ? " kept" : "");
    };
    const auto openSongNaming = [this] (const juce::String& plugin)
    {
        model().file.clear();
        songState().set (fakeState (plugin, 0.5f));
        model().file.setState (Model::File::analysed);
    };

    // The song's own plug-in: recorded before its load, running once it has been prepared, and kept while
    // it is in use.
    openSongNaming ("A");
    EXPECT_EQ (loadedName(), "A");
    EXPECT_EQ (record(), "loading kept");
    modeltest::serveQueuedMessages();
    EXPECT_EQ (record(), "running kept");
    // A new choice: the song's project does not name it until the song's next store.
    songState().set (fakeState ("B", 0.5f));
    EXPECT_EQ (loadedName(), "B");
    modeltest::serveQueuedMessages();
    EXPECT_EQ (record(), "running");
    restarted->storePluginStateInSong();
    EXPECT_EQ (record(), "running kept");
    // Unloaded, and at a quit, it is no longer in use.
    songState().set (noPluginState());
    EXPECT_EQ (loadedName(), "none");
    EXPECT_EQ (record(), "none");
    openSongNaming ("A");
    EXPECT_EQ (record(), "loading kept");
    application->callListeners ([] (Application::Listener& l) { l.applicationQuitting(); });
    EXPECT_EQ (record(), "none");

    struct Case
    {
        const char* what;
        const char* state;
        bool songKeepsIt;
        const char* firstKey;
        const char* secondKey;
    };
    const Case cases[] = {
        {"its load ended the run", "loading", true, "msgPluginLeftOut", "msgPluginLeftOutSongKeepsIt"},
        {"its processing ended the run", "running", true, "msgPluginLeftOutRunning",
         "msgPluginLeftOutSongKeepsIt"},
        {"a choice never stored ended the run", "loading", false, "msgPluginLeftOut",
         "msgPluginLeftOutChooseAgain"},
        {"the default plug-in ended the run as it ran", "running", false, "msgPluginLeftOutRunning",
         "msgPluginLeftOutChooseAgain"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        songState().writeToTree();
        messages.clear();
        restart (c.state, c.songKeepsIt);
        ASSERT_TRUE (restarted->getLeftOutPlugin().has_value());
        modeltest::serveQueuedMessages();
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages[0], juce::translate ("labelPluginLeftOut") + "|" +
                                    juce::translate (c.firstKey).replace ("%", "A") + " " +
                                    juce::translate (c.secondKey));
        EXPECT_EQ (record(), juce::String ("leftOut") + (c.songKeepsIt ? " kept" : ""));

        // Another plug-in used and let go meanwhile leaves it left out for the next start.
        songState().set (fakeState ("B", 0.5f));
        EXPECT_EQ (loadedName(), "B");
        songState().set (noPluginState());
        EXPECT_EQ (record(), juce::String ("leftOut") + (c.songKeepsIt ? " kept" : ""));
    }
}

TEST_F (RestartedPluginControllerTest, APluginThatWouldNotLoadStaysTheSongsWithItsStateAndComesBackWithIt)
{
    restart ({});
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
        EXPECT_FALSE (restarted.getLeftOutPlugin().has_value());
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
