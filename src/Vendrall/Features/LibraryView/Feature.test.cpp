// The library view as the application builder makes it: the feature in the real main window with its
// top bar, the real library controller over a library in the test's own data folder, the real file
// controller, keys and clicks through the window's peer.

#include "Feature.h"
#include "LibraryViewTestSupport.h"

#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <Vendrall/Features/MainView/MainViewTestSupport.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Model/DataFolders.h>

#include <set>
#include <thread>

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::LibraryView;
using namespace ostrel::Vendrall::Features::LibraryView::testing;

namespace
{

using Shown = std::vector<std::pair<juce::String, std::vector<juce::String>>>;

/**
    The feature in the real main window (filling {60, 40, 1200, 700} of the screen; no window manager),
    made after a recording target for the play command; the main view is chosen. Questions are kept for
    the test to answer.
*/
struct LibraryViewFeature : ostrel::Vendrall::testing::ViewTest
{
    // The order matters: controllers come before the window and the feature that use them, and the
    // window exists before the feature is initialised, since showing the content needs it.
    LibraryViewFeature()
    {
        application->setMessagePresenter (
            [this] (Application::Message&& message)
            {
                // A message that expects no answer is not recorded as a question.
                if (!message.result.has_value())
                    return;
                questions.push_back (message.title);
                // std::function needs a copyable callable, so the moved result is held by a shared
                // pointer and copies of the lambda share it.
                answer = [result = std::make_shared<ostrel::Function<void (bool)>> (
                              std::move (*message.result))] (bool ok) { (*result) (ok); };
            });
        library = &application->addController (std::make_unique<LibraryController> (*application));
        application->addController (std::make_unique<FileController> (
            *application, makeApplicationFileControllerEnvironment (*application)));
        // The page commands switch the page through the view's controller, which installs the settings'
        // colour theme; the pictures keep the test's own.
        application->addController (std::make_unique<ViewStateController> (*application));
        Appearance::applyColourScheme (0, lookAndFeel);
        formats.registerBasicFormats();

        offerCommands (playCommand);
        bar =
            ostrel::Vendrall::Features::MainView::testing::openMainWindow (*application, {60, 40, 1200, 700});

        // The clock reads the member at each call, so the list's idea of the present is fixed by
        // clockTime and not by the system.
        application->addFeature (std::make_unique<Feature> (*application, [this] { return clockTime; }));
        feature = application->getFeature<Feature>();
        feature->initialise();
        // Each test starts outside the library view, so its first switch to that view is a real
        // change that reaches the feature's listener.
        viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
        EXPECT_TRUE (ostrel::uitest::bringToFront (window()));
    }

    // Takes things down in the reverse order of their use. The feature goes while the window still
    // exists, because its destructor asks the application for the window to remove its content;
    // the top bar goes before the window, and the controllers go last. Pumping in between lets
    // messages already queued run.
    ~LibraryViewFeature() override
    {
        application->destroyFeatures();
        ostrel::uitest::pump (20);
        bar = nullptr;
        application->setMainWindow (nullptr);
        ostrel::uitest::pump (20);
        withdrawCommands();
        application->destroyControllers();
    }

    // Valid from the constructor until the destructor resets the main window; the cast result is
    // dereferenced without a check.
    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::ViewState& viewState() { return model().file.getViewState(); }
    MainWindowContent::Impl& content() { return *feature->getContent().getImpl(); }
    GroupedItemList& list() { return content().list; }

    // Puts an item with metadata alone into the library, without audio or the document, which is
    // enough for listing, searching and deleting. The time is in milliseconds, as juce::Time takes
    // it.
    juce::String store (const juce::String& title, juce::int64 lastOpened,
                        const juce::String& artist = "Artist")
    {
        LibraryItem item;
        item.title = title;
        item.artist = artist;
        item.lastOpened = juce::Time (lastOpened);
        library->getInternalLibrary().storeItem (item, juce::Uuid());
        return item.id;
    }

    /** A song of its own length (so of its own checksum) opened, analysed and stored as the application
        does; the document is empty again afterwards. */
    LibraryItem storeSong (const juce::String& title, int length)
    {
        const auto wav = dataFolder.folder.getChildFile ("Music").getChildFile (title + ".wav");
        wav.getParentDirectory().createDirectory();
        enginetest::writeSineWav (wav, 1, length);
        auto& file = model().file;
        file.clear();
        file.setAudioFormatReaderFactory (std::shared_ptr<AudioFormatReaderFactory> (
            LocalAudioFormatReaderFactory::create (formats, juce::URL (wav), getTemporaryDirectory())));
        file.getMetadata().trackName.set (title);
        // The states are set by hand, one after the other, so the song counts as analysed without
        // an analysis being run.
        file.setState (Model::File::audioLoaded);
        file.setState (Model::File::analysed);
        library->storeCurrentSong (false);
        // The id is read before clear(), which empties it in the document.
        const auto id = file.libraryId.get();
        file.clear();
        return library->getInternalLibrary().getItemById (id);
    }

    // Runs the command synchronously, so its direct effects are there on return. The result is
    // false when the command is inactive.
    bool invoke (juce::CommandID id) { return application->getCommandManager().invokeDirectly (id, false); }

    /** Until the running search has ended, its rebuild has run and every cover is final. */
    bool waitForList()
    {
        // Pumps the message loop while waiting, since the search's items reach the list through
        // it.
        return ostrel::uitest::pumpUntil (
            [this]
            {
                if (!content().isSearchFinished() || list().isRebuildPending())
                    return false;
                // Counts places in groups and not items: an item listed in two groups needs two
                // tiles.
                size_t slots = 0;
                for (const auto& group : list().getGroups())
                    slots += group.entries.size();
                for (const auto& entry : list().getItems())
                    if (!entry->isCoverLoaded())
                        return false;
                // With items but no places yet the list is not ready; with neither items nor
                // places, as for an empty library, it is.
                return list().getTiles().size() == slots && (slots > 0 || list().getItems().empty());
            });
    }

    juce::Point<float> centreInPeer (const juce::Component& c)
    {
        // The peer expects positions relative to the window, so the component's centre is
        // converted from its own coordinates.
        return window().getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }
    void clickOn (const juce::Component& c) { ostrel::uitest::click (peer(), centreInPeer (c)); }
    void press (const juce::KeyPress& key) { ostrel::uitest::pressKey (peer(), key); }
    /** As the user would: into the field, clicked first when it lost the keyboard focus (a late focus event
       of the server gives it to the window). */
    void pressInField (const juce::KeyPress& key)
    {
        const auto& editor = content().searchField.getTextEditor();
        if (!editor.hasKeyboardFocus (true))
            clickOn (editor);
        press (key);
    }
    // Sends the keys to whatever has the keyboard focus; the caller has to click the field first.
    void type (const juce::String& text)
    {
        for (auto character : text)
            press (juce::KeyPress (character, 0, character));
    }

    juce::int64 clockTime = now;
    LibraryController* library = nullptr;
    juce::AudioFormatManager formats;
    ostrel::Vendrall::testing::RecordingCommandTarget playCommand{{BottomBar::playPauseCommand}};
    // Made by openMainWindow and owned here, so the destructor can release it before the window.
    std::unique_ptr<Views::TopBar> bar;
    Feature* feature = nullptr;
    std::vector<juce::String> questions;
    // Each new question replaces it, so it answers the latest one. It is empty until the first
    // question, and calling it then would throw.
    std::function<void (bool)> answer;
};

TEST_F (LibraryViewFeature, ProjectHistoryShowsEverySongGroupedByLastOpeningAndLeavingEmptiesTheList)
{
    store ("one", now - minute);
    store ("two", now - 2 * minute);
    store ("old", now - 60 * day);
    EXPECT_FALSE (feature->getContent().isShowing());

    ASSERT_TRUE (invoke (showProjectHistory));
    EXPECT_EQ (viewState().mainWindowContent.get(), Model::MainWindowContent::libraryView);
    EXPECT_TRUE (feature->getContent().isShowing());
    ASSERT_TRUE (waitForList());
    EXPECT_EQ (list().getGroupingMode(), GroupedItemList::byLastOpened);
    // With just these three songs a single group is expected, newest first, even though the last
    // was opened 60 days ago.
    const Shown expected{{juce::translate ("labelRecent"), {"one", "two", "old"}}};
    EXPECT_EQ (shownGroupsIn (list()), expected);

    // Another view empties the list; showing the view again reads the library again.
    viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
    // Checked without pumping: the list has to be empty as soon as the property is set, not some
    // time later.
    EXPECT_TRUE (list().getItems().empty());
    EXPECT_EQ (list().getHeight(), 0);
    store ("new", now);
    ASSERT_TRUE (invoke (showProjectHistory));
    ASSERT_TRUE (waitForList());
    // The three songs from before and the new one.
    EXPECT_EQ (list().getItems().size(), 4u);
}

TEST_F (LibraryViewFeature, AWordAndReturnClearsTheSelectionAndGroupsByMatchAndEscapeListsAllAgain)
{
    store ("River song", now - minute);
    store ("Blue", now - 2 * minute, "River Band");
    store ("Quiet", now - 3 * minute);
    invoke (showProjectHistory);
    ASSERT_TRUE (waitForList());
    ASSERT_EQ (tilesIn (list(), "Quiet").size(), 1u);
    // Selects a song that the search below will not find, so the test can tell whether the
    // selection was really cleared.
    clickOn (*tilesIn (list(), "Quiet")[0]);
    ASSERT_EQ (viewState().getSelectedLibraryItem().title, "Quiet");

    for (auto character : juce::String ("river"))
        pressInField (juce::KeyPress (character, 0, character));
    ASSERT_EQ (content().searchField.getText(), "river");

    // Typing alone searches nothing (the editor tells its listeners of changes through the message loop).
    EXPECT_EQ (list().getGroupingMode(), GroupedItemList::byLastOpened);
    EXPECT_EQ (viewState().getSelectedLibraryItem().title, "Quiet");

    // The editor tells its listeners through the message loop.
    pressInField (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (
        ostrel::uitest::pumpUntil ([this] { return viewState().getSelectedLibraryItem().id.isEmpty(); }));
    ASSERT_TRUE (waitForList());
    EXPECT_EQ (list().getGroupingMode(), GroupedItemList::bySearchMatch);
    // "River song" matches by its title and "Blue" by its artist, "River Band", each in the group
    // of its match; "Quiet" matches nowhere. The typed word is in lower case, so case must not
    // matter.
    const Shown matched{{juce::translate ("labelSongs"), {"River song"}},
                        {juce::translate ("labelArtists"), {"Blue"}}};
    EXPECT_EQ (shownGroupsIn (list()), matched);

    pressInField (juce::KeyPress (juce::KeyPress::escapeKey));
    // Escape takes effect through the message loop as well, so the empty field is awaited before
    // the list is.
    EXPECT_TRUE (ostrel::uitest::pumpUntil ([this] { return content().searchField.getText().isEmpty(); }));
    ASSERT_TRUE (waitForList());
    EXPECT_EQ (list().getGroupingMode(), GroupedItemList::byLastOpened);
    EXPECT_EQ (list().getItems().size(), 3u);
}

TEST_F (LibraryViewFeature, DeletingIsDisabledWithoutSelectionAndWithOneAsksFirst)
{
    const auto keptId = store ("kept", now - minute);
    const auto goneId = store ("gone", now - 2 * minute);
    invoke (showProjectHistory);
    ASSERT_TRUE (waitForList());

    // Nothing is selected yet, so the command is inactive: the invocation fails and no question
    // may appear.
    ASSERT_FALSE (invoke (deleteSelectedLibraryItem));
    EXPECT_TRUE (questions.empty());

    clickOn (*tilesIn (list(), "gone")[0]);
    // Success means that the question was asked; nothing is deleted until the answer comes.
    ASSERT_TRUE (invoke (deleteSelectedLibraryItem));
    ASSERT_EQ (questions, (std::vector<juce::String>{juce::translate ("labelDeleteLibraryItemTitle")}));
    // Cancel keeps it; OK deletes it and the list lets its entry go.
    answer (false);
    EXPECT_EQ (library->getInternalLibrary().getItemById (goneId).id, goneId);
    EXPECT_EQ (list().getItems().size(), 2u);

    // The selection has to survive the cancelled question, or the command would be inactive here.
    ASSERT_TRUE (invoke (deleteSelectedLibraryItem));
    answer (true);
    // Gives the list time to hear of the deletion and drop its entry.
    ostrel::uitest::pump (150);
    EXPECT_TRUE (library->getInternalLibrary().getItemById (goneId).id.isEmpty());
    EXPECT_EQ (library->getInternalLibrary().getItemById (keptId).id, keptId);
    ASSERT_EQ (list().getItems().size(), 1u);
    EXPECT_EQ (list().getItems()[0]->getLibraryItem().id, keptId);
}

TEST_F (LibraryViewFeature, ItemsOfASearchThatWasLeftOrReplacedNeverJoinALaterList)
{
    // Many songs make it likelier that the search is still at work when the view is left right
    // after it was shown.
    constexpr int songs = 300;
    for (int i = 0; i < songs; ++i)
        store ("song " + juce::String (i), now - (i + 1) * minute);
    const auto waitUntilPosted = [this]
    {
        // Without serving the message loop: everything the search found is queued, none of it delivered.
        while (content().isSearchPosting())
            std::this_thread::yield();
    };

    // Left while searching: leaving returns once the search has stopped posting; the list stays empty.
    viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);
    viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
    EXPECT_FALSE (content().isSearchPosting());
    // Leaves time for anything still queued to arrive, so an empty list afterwards shows that late
    // items were dropped and not merely delayed.
    ostrel::uitest::pump (250);
    EXPECT_TRUE (list().getItems().empty());

    // Left after the search had posted all its items, before the message loop delivered any of them.
    viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);
    waitUntilPosted();
    viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
    ostrel::uitest::pump (250);
    EXPECT_TRUE (list().getItems().empty());
    EXPECT_EQ (list().getHeight(), 0);

    // Replaced: a second search starts while the first one's items are still queued; the list holds
    // each song once.
    viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);
    waitUntilPosted();
    // Clearing the field starts the second search while the first one's items are all still
    // waiting in the message queue.
    content().searchField.clear();
    ASSERT_TRUE (waitForList());
    // Pumps on after the list has settled, so that a late item of the first search would still
    // show up in the counts.
    ostrel::uitest::pump (150);
    std::set<juce::String> ids;
    for (const auto& entry : list().getItems())
        ids.insert (entry->getLibraryItem().id);
    // Both counts are needed: 301 entries with 300 ids would mean a song listed twice, while 300
    // entries with 299 ids would mean one listed twice and another lost.
    EXPECT_EQ (list().getItems().size(), static_cast<size_t> (songs));
    EXPECT_EQ (ids.size(), static_cast<size_t> (songs));
}

TEST_F (LibraryViewFeature, ADoubleClickOnATileOpensItsSongInTheMainViewThroughTheFileController)
{
    // The lengths differ so that the two songs get different checksums and are stored as separate
    // items.
    const auto first = storeSong ("First Song", 44100);
    const auto second = storeSong ("Second Song", 22050);
    ASSERT_TRUE (first.id.isNotEmpty());
    ASSERT_TRUE (second.id.isNotEmpty());
    ASSERT_TRUE (model().file.libraryId.get().isEmpty());

    invoke (showProjectHistory);
    ASSERT_TRUE (waitForList());
    ASSERT_EQ (tilesIn (list(), "First Song").size(), 1u);
    const auto& tile = *tilesIn (list(), "First Song")[0];
    // Two clicks at the same spot, with no pumping between them, make the double click. The tile
    // is held by reference, so the first click must not rebuild the list.
    clickOn (tile);
    clickOn (tile);

    // The view changes at once, whereas loading the song takes the message loop and is awaited
    // next.
    EXPECT_EQ (viewState().mainWindowContent.get(), Model::MainWindowContent::mainView);
    // Compares with >= because the state may already have moved past audioLoaded when it is looked
    // at.
    ASSERT_TRUE (
        ostrel::uitest::pumpUntil ([this] { return model().file.getState() >= Model::File::audioLoaded; }))
        << model().file.getState();
    EXPECT_EQ (model().file.libraryId.get(), first.id);
    EXPECT_EQ (model().file.getMetadata().trackName.get(), "First Song");
    EXPECT_TRUE (list().getItems().empty());
    EXPECT_TRUE (errorMessages.empty());
}

TEST_F (LibraryViewFeature, TheFieldStaysCentredAndTheBarKeepsItsHeightAtEveryWidth)
{
    invoke (showProjectHistory);
    ostrel::uitest::pump (50);
    auto& view = feature->getContent();
    const auto& field = content().searchField;
    auto& bottom = content().bottomBar;
    // At the narrowest width, 380, the field of 300 still fits and starts at (380 - 300) / 2 = 40.
    for (int width : {1200, 900, 640, 380})
    {
        SCOPED_TRACE (width);
        window().setSize (width, 700);
        ostrel::uitest::pump (20);
        const int w = view.getWidth(), h = view.getHeight();
        // The content fills the window's width, so the sums below can use the view's own size.
        ASSERT_EQ (w, width);
        EXPECT_EQ (field.getWidth(), 300);
        EXPECT_LE (std::abs (field.getX() - (w - 300) / 2), 1);
        EXPECT_EQ (field.getY(), 20);
        EXPECT_EQ (field.getHeight(), 28);
        // The field ends at 20 + 28 = 48 and the viewport starts 20 below it, at 68; the bottom
        // bar takes the last 64, and the viewport gets the height between them.
        EXPECT_EQ (content().viewport.getBounds(), juce::Rectangle<int> (0, 68, w, h - 68 - 64));
        EXPECT_EQ (bottom.getBounds(), juce::Rectangle<int> (0, h - 64, w, 64));
        const auto button = bottom.getPlayButton().getBounds();
        EXPECT_EQ (button.getWidth(), 64);
        EXPECT_EQ (button.getHeight(), 64);
        EXPECT_LE (std::abs (button.getCentreX() - w / 2), 1);
        // The list stays narrower than the visible width by a scroll bar's thickness, here even
        // with an empty library.
        EXPECT_EQ (list().getWidth(),
                   content().viewport.getMaximumVisibleWidth() - content().viewport.getScrollBarThickness());
    }
}

TEST_F (LibraryViewFeature, ThePlayButtonInvokesThePlayCommandAndShowsItsDescription)
{
    invoke (showProjectHistory);
    ostrel::uitest::pump (50);
    auto& button = content().bottomBar.getPlayButton();
    // The recording target describes each command as "description " and its id, so this text shows
    // that the tooltip comes from the command.
    EXPECT_EQ (button.getTooltip(), "description " + juce::String (BottomBar::playPauseCommand));
    clickOn (button);
    // Comparing the whole vector also shows that one click performs the command just once.
    EXPECT_EQ (playCommand.performed, (std::vector<juce::CommandID>{BottomBar::playPauseCommand}));
}

// For a look after the run: the view with a search typed, light and dark.
TEST_F (LibraryViewFeature, ScreenshotsOfTheLibraryViewLightAndDark)
{
    const juce::Colour colours[]{juce::Colours::steelblue, juce::Colours::darkorange,
                                 juce::Colours::seagreen};
    for (int i = 0; i < 6; ++i)
    {
        LibraryItem item;
        item.title = "Song number " + juce::String (i + 1);
        item.artist = "The Artist";
        item.album = "The Album";
        // The first four songs are 1 to 4 minutes old, the last two 5 * 9 = 45 and 6 * 9 = 54
        // days, so the picture has both new and old songs.
        item.lastOpened = juce::Time (now - (i + 1) * (i < 4 ? minute : 9 * day));
        // Songs 0, 2 and 4 get covers, in colours 0, 2 and 1, so each colour appears once; the
        // others show how a tile looks without a cover.
        if (i % 2 == 0)
            item.cover = makeJpegCover (300, 300, colours[i % 3]);
        library->getInternalLibrary().storeItem (item, juce::Uuid());
    }
    invoke (showProjectHistory);
    for (int theme : {0, 1})
    {
        Appearance::applyColourScheme (theme, lookAndFeel);
        Appearance::applyIconTheme (theme);
        // Components may keep colours they looked up earlier, so they are told to fetch them again
        // before the picture is taken.
        window().sendLookAndFeelChange();
        // Removes the text left by the previous theme's pass, which would otherwise be followed by
        // the new text.
        content().searchField.clear();
        ASSERT_TRUE (waitForList());
        clickOn (content().searchField.getTextEditor());
        // Return is not pressed, so the word stands in the field while the list still holds all
        // the songs.
        type ("Song");
        ostrel::uitest::pump (50);
        const auto shot = window().createComponentSnapshot (window().getLocalBounds(), true, 1.0f);
        ostrel::Vendrall::testing::keepScreenshot (shot, theme == 0 ? "library-view-light.png"
                                                                    : "library-view-dark.png");
        // The typed text and the bar in the scheme's colours.
        const auto& field = content().searchField;
        EXPECT_EQ (field.getTextEditor().findColour (juce::TextEditor::textColourId),
                   lookAndFeel.findColour (SearchField::textColourId));
        auto& bottom = content().bottomBar;
        // The picture covers the whole window at scale 1, so window coordinates are also its pixel
        // coordinates.
        const auto barInWindow = window().getLocalArea (&bottom, bottom.getLocalBounds());
        // The sample lies 5 pixels from the bar's left edge, well away from the centred button, so
        // it shows the bar's fill alone.
        EXPECT_LE (ostrel::uitest::colourDistance (
                       shot.getPixelAt (barInWindow.getX() + 5, barInWindow.getCentreY()),
                       lookAndFeel.findColour (BottomBar::fillColourId)),
                   1);
    }
    // Returns to theme 0, the colour scheme the fixture's constructor sets.
    Appearance::applyColourScheme (0, lookAndFeel);
    Appearance::applyIconTheme (0);
}

} // namespace
