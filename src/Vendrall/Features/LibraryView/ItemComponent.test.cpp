// The tile and the group header in the real main window: texts, the selected cover, double clicks
// that open a song through a file controller that records what it was asked, the collapse button.

#include "LibraryViewTestSupport.h"

#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Controllers/ViewStateController.h>

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::LibraryView;
using namespace ostrel::Vendrall::Features::LibraryView::testing;

namespace
{

/** The file controller's questions answered by nothing: it records which items it was asked to open. */
struct OpeningLog final : FileController::Environment
{
    bool isTutorialRunning() override { return false; }
    void showMessage (const juce::String&, const juce::String&, const juce::String&) override {}
    void showOkCancelMessage (const juce::String&, const juce::String&, std::function<void (bool)>) override
    {
    }
    // Counted, so that a test can tell whether an opening got as far as the overlay.
    void showLoadingOverlay() override { ++loadingOverlays; }
    void chooseMissingFile (const juce::String&, const juce::String&,
                            std::function<void (const juce::URL&)>) override
    {
    }
    void storePluginStateInDocument() override {}
    void storeCurrentSong() override {}
    void importProjectFile (const juce::File&, std::function<void (const LibraryItem&)>) override {}
    // Refusing here and returning empty files and items elsewhere keeps real songs and files out
    // of these tests.
    bool confirmAudioFileForItem (LibraryItem&, const juce::URL&, const juce::String&) override
    {
        return false;
    }
    juce::File getProjectFile (const LibraryItem&) override { return {}; }
    // The controller asks for the audio file of the item it is opening, so the id noted here shows
    // which song was requested.
    juce::File getLibraryAudioFile (const LibraryItem& item) override
    {
        opened->push_back (item.id);
        return {};
    }
    LibraryItem getItemByChecksum (const juce::String&) override { return {}; }
    LibraryItem getItemById (const juce::String&) override { return {}; }
    juce::AudioFormatManager& getAudioFormatManager() override { return formats; }
    juce::File getTemporaryFolder() override { return {}; }

    std::shared_ptr<std::vector<juce::String>> opened = std::make_shared<std::vector<juce::String>>();
    int loadingOverlays = 0;
    // A member because the getter hands out a reference. No format is registered with it.
    juce::AudioFormatManager formats;
};

using Tiles = LibraryViewTest;

// Binds a tile to entries with each mix of artist and album, then unbinds it and checks that texts
// and picture are gone.
TEST_F (Tiles, TheSubtitleIsTheArtistAndTheAlbumAfterADashOnlyWhenThereIsAnAlbum)
{
    struct Case
    {
        const char* artist;
        const char* album;
        const char* subtitle;
    };
    // The third row pins down that the dash stays when only the artist is missing.
    const Case cases[]{
        {"Artist", "Album", "Artist - Album"},
        {"Artist", "", "Artist"},
        {"", "Album", " - Album"},
        {"", "", ""},
    };
    for (const auto& c : cases)
    {
        LibraryItem item;
        item.title = "Title";
        item.artist = c.artist;
        item.album = c.album;
        // Has no cover bytes, so it is loaded from the start and needs no pool job. Declared
        // before the tile, it also outlives it.
        GroupedItemList::Item entry (*application, item, list.getDefaultCover());
        GroupedItemList::ItemComponent tile (*application, list.getDefaultCover());
        tile.setItem (&entry, {});
        EXPECT_EQ (tile.getSubtitleLabel().getText(), c.subtitle) << c.artist << "|" << c.album;
        EXPECT_EQ (tile.getTitleLabel().getText(), "Title");
        tile.setItem (nullptr, {});
        EXPECT_EQ (tile.getSubtitleLabel().getText(), "");
        // The tile showed the default picture while bound, so an invalid image proves that
        // unbinding cleared it.
        EXPECT_FALSE (tile.getCoverImage().getImage().isValid());
    }
}

// Follows one tile through selection and back. The numbers depend on the fixture's tile width of
// 186, which is asserted first.
TEST_F (Tiles, TheSelectedCoverGrowsAroundItsCentreWithTheShadowAndShrinksBackWithout)
{
    store (makeItem ("One", now - minute));
    store (makeItem ("Two", now - 2 * minute));
    search ({});
    // This reference and the one to the cover are kept across the clicks, so the checks read the
    // same live tile each time.
    const auto& tile = *tilesOf ("One")[0];
    ASSERT_EQ (tile.getBounds().getWidth(), 186);
    const auto& cover = tile.getCoverImage();
    // Across: 186 / 2 - 75 = 18. Down: half the container's height is 91, and 91 - 75 - 5 = 11.
    EXPECT_EQ (cover.getBounds(), juce::Rectangle<int> (18, 11, 150, 150));
    EXPECT_EQ (tile.getCoverContainer().getComponentEffect(), nullptr);
    // Title on the line above the subtitle, both reaching beyond their 15-pixel slots.
    EXPECT_EQ (tile.getTitleLabel().getBounds(), juce::Rectangle<int> (8, 170, 170, 30));
    EXPECT_EQ (tile.getSubtitleLabel().getBounds(), juce::Rectangle<int> (8, 200, 170, 30));

    clickOn (tile);
    EXPECT_TRUE (tile.isSelected());
    // With side 170 the same sums give 93 - 85 = 8 and 91 - 85 - 5 = 1.
    EXPECT_EQ (cover.getBounds(), juce::Rectangle<int> (8, 1, 170, 170));
    // The cover grows by ten pixels on every side, so its centre must not move.
    EXPECT_EQ (cover.getBounds().getCentre(), juce::Rectangle<int> (18, 11, 150, 150).getCentre());
    EXPECT_NE (tile.getCoverContainer().getComponentEffect(), nullptr);
    // The shadow darkens the container below the cover.
    const auto shot = ostrel::uitest::render (const_cast<juce::Component&> (tile.getCoverContainer()));
    // The selected cover ends at 1 + 170 = 171, so this samples row 174, below the cover but still
    // inside the container. Alpha above zero there is the shadow.
    const auto plain = shot.getPixelAt (cover.getBounds().getCentreX(), cover.getBottom() + 3);
    EXPECT_GT (plain.getAlpha(), 0);

    // Selecting another tile must take the selection from the first, along with its size and
    // shadow.
    clickOn (*tilesOf ("Two")[0]);
    EXPECT_FALSE (tile.isSelected());
    EXPECT_EQ (cover.getBounds(), juce::Rectangle<int> (18, 11, 150, 150));
    EXPECT_EQ (tile.getCoverContainer().getComponentEffect(), nullptr);
}

// Adds the two controllers a double click looks up. Without them the tile finds no controller and
// does nothing.
struct TilesWithFileController : Tiles
{
    TilesWithFileController()
    {
        auto environment = std::make_unique<OpeningLog>();
        // The plain pointer is taken before the environment moves into the controller, which owns
        // it from then on, so log is valid only as long as that controller lives.
        log = environment.get();
        application->addController (std::make_unique<FileController> (*application, std::move (environment)));
        // The open song's tile shows the main view through the view's controller.
        application->addController (std::make_unique<ViewStateController> (*application));
    }

    // JUCE joins two clicks into a double click when they follow quickly at nearly the same spot.
    // The first one also acts as an ordinary click on the tile.
    void doubleClick (const juce::Component& c)
    {
        clickOn (c);
        clickOn (c);
    }

    OpeningLog* log = nullptr;
};

TEST_F (TilesWithFileController, ADoubleClickOpensAnotherSongButOnlyShowsTheMainViewForTheOpenOne)
{
    const auto openId = store (makeItem ("Open song", now - minute));
    const auto otherId = store (makeItem ("Other song", now - 2 * minute));
    search ({});
    // Makes the first song the open one; the tile compares this id with its entry's.
    model().file.libraryId.set (openId);
    // Starts in the library view, so that the switch to the main view can be seen.
    viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);

    doubleClick (*tilesOf ("Open song")[0]);
    EXPECT_EQ (viewState().mainWindowContent.get(), Model::MainWindowContent::mainView);
    // No file was asked for and no overlay shown, so the open song was not loaded a second time.
    EXPECT_TRUE (log->opened->empty());
    EXPECT_EQ (log->loadingOverlays, 0);
    EXPECT_EQ (model().file.libraryId.get(), openId);

    // The first double click left the library view, so it is set again before the next one.
    viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);
    doubleClick (*tilesOf ("Other song")[0]);
    // Exactly one id: the pair of clicks opens the song once, not once per click.
    EXPECT_EQ (*log->opened, (std::vector<juce::String>{otherId}));
    EXPECT_EQ (log->loadingOverlays, 1);
}

TEST_F (Tiles, TheCollapseButtonReportsItsNewStateAndAHeaderWithoutCallbackIgnoresClicks)
{
    GroupedItemList::GroupHeaderComponent header (true);
    shell->content().addAndMakeVisible (header);
    header.setBounds (100, 200, 400, 30);
    ostrel::uitest::pump (20);
    // The row above the two-pixel line; the button at its right end.
    EXPECT_EQ (header.collapseButton.getBounds(), juce::Rectangle<int> (370, 0, 30, 28));
    EXPECT_EQ (header.separator.getBounds(), juce::Rectangle<int> (0, 28, 400, 2));

    clickOn (header.collapseButton);
    // The button toggles even with no callback set, so the header is collapsed when the recording
    // below begins.
    EXPECT_FALSE (header.collapseButton.getToggleState());

    std::vector<bool> reported;
    header.onExpandedChanged = [&reported] (bool state) { reported.push_back (state); };
    clickOn (header.collapseButton);
    clickOn (header.collapseButton);
    // Starting from off, the first click reports true and the second false.
    EXPECT_EQ (reported, (std::vector<bool>{true, false}));

    // Never shown or clicked: its state comes from the constructor argument alone.
    GroupedItemList::GroupHeaderComponent collapsed (false);
    EXPECT_FALSE (collapsed.collapseButton.getToggleState());
    shell->content().removeChildComponent (&header);
}

} // namespace
