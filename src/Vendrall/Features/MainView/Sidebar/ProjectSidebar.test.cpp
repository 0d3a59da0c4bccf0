#include <Vendrall/Features/MainView/MainViewTestSupport.h>
#include <Vendrall/Library/CoverPicture.h>
#include <Vendrall/Features/MainView/Feature.h>
#include "ProjectSidebar.h"
#include "ProjectSidebarPage.h"

#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/SectionController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <vector>

#include <cstdlib>
#include <jpeglib.h>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;
using MusicTheory::Key;
using MusicTheory::KeyType;
using MusicTheory::PitchClass;

/** The display's text with each change of font height marked, e.g. "[20]A[14] min". */
juce::String describe (const LabelAlignedToBaseline& display)
{
    juce::String text;
    float height = 0.0f;
    float right = 0.0f;
    auto glyphs = display.getGlyphs();
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        if (glyph.getBounds().getHeight() != height)
        {
            height = glyph.getBounds().getHeight();
            text << "[" << juce::roundToInt (height) << "]";
        }
        // A blank is no glyph of its own: it shows as a gap (a few pixels at these heights).
        if (i > 0 && glyph.getLeft() - right > 1.0f)
            text << " ";
        text << juce::String::charToString (glyph.getCharacter());
        right = glyph.getRight();
    }
    return text;
}

juce::MemoryBlock encodedPicture (int width, int height, juce::Colour colour, bool jpeg = false)
{
    juce::Image picture (juce::Image::ARGB, width, height, true);
    picture.clear (picture.getBounds(), colour);
    juce::MemoryOutputStream out;
    if (jpeg)
        juce::JPEGImageFormat().writeImageToStream (picture, out);
    else
        juce::PNGImageFormat().writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

/** A grey progressive JPEG whose last scan is repeated: each repeat kept the decoder going over the
    whole picture once more (2,000 of them, half a minute at 16384 x 2048). Its scans are libjpeg's
    standard ones, or one scan and one refinement for each coefficient (127 valid scans, which the
    decoder takes without a warning). */
juce::MemoryBlock progressiveJpeg (int repeatsOfTheLastScan, bool scansPerCoefficient = false)
{
    constexpr int side = 64;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* encoded = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &encoded, &size);
    info.image_width = side;
    info.image_height = side;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults (&info);
    std::vector<jpeg_scan_info> scans;
    if (scansPerCoefficient)
    {
        scans.push_back ({1, {0}, 0, 0, 0, 0});
        for (int k = 1; k < DCTSIZE2; ++k)
        {
            scans.push_back ({1, {0}, k, k, 0, 1});
            scans.push_back ({1, {0}, k, k, 1, 0});
        }
        info.scan_info = scans.data();
        info.num_scans = static_cast<int> (scans.size());
    }
    else
    {
        jpeg_simple_progression (&info);
    }
    jpeg_start_compress (&info, TRUE);
    std::vector<JSAMPLE> row (side);
    while (info.next_scanline < info.image_height)
    {
        for (int x = 0; x < side; ++x)
            row[(size_t)x] = static_cast<JSAMPLE> ((x * 4 + (int)info.next_scanline) & 0xff);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    const std::vector<unsigned char> bytes (encoded, encoded + size);
    std::free (encoded);

    // The last scan runs from the last start-of-scan marker to the end-of-image marker.
    size_t lastScan = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xff && bytes[i + 1] == 0xda)
            lastScan = i;
    const auto end = bytes.size() - 2;
    juce::MemoryBlock result (bytes.data(), end);
    for (int i = 0; i < repeatsOfTheLastScan; ++i)
        result.append (bytes.data() + lastScan, end - lastScan);
    result.append (bytes.data() + end, 2);
    return result;
}

TEST (CoverPicture, AProgressiveJpegIsDecodedWithinItsScans)
{
    EXPECT_EQ (decodeCoverPicture (progressiveJpeg (0).getData(), progressiveJpeg (0).getSize()).getWidth(),
               64);
    const auto endless = progressiveJpeg (2000);
    EXPECT_FALSE (decodeCoverPicture (endless.getData(), endless.getSize()).isValid());
    // Scans without a fault are bounded by their number.
    const auto manyScans = progressiveJpeg (0, true);
    EXPECT_FALSE (decodeCoverPicture (manyScans.getData(), manyScans.getSize()).isValid());
}

TEST (CoverPicture, PicturesDecodeAndDamagedOnesGiveNoImageInsteadOfACrash)
{
    const juce::Colour red (0xffd02020);
    const juce::Colour halfBlue (0x802040c0);
    const auto png = encodedPicture (50, 30, red);
    const auto jpeg = encodedPicture (40, 20, red, true);
    const auto truncate = [] (const juce::MemoryBlock& b)
    { return juce::MemoryBlock (b.getData(), b.getSize() / 2); };
    const auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    const auto bytes = [] (std::initializer_list<unsigned char> b)
    { return juce::MemoryBlock (b.begin(), b.size()); };
    // A grey JPEG whose frame header announces 30000 x 30000 pixels, with its tables and a scan: 2.7 GB
    // were asked for before a row was decoded.
    std::vector<unsigned char> jpeg30000{0xff, 0xd8, 0xff, 0xdb, 0, 67, 0};
    jpeg30000.insert (jpeg30000.end(), 64, 1);
    for (auto b : {0xff, 0xc0, 0, 11, 8, 0x75, 0x30, 0x75, 0x30, 1, 1, 0x11, 0, // the frame header
                   0xff, 0xda, 0, 8,  1, 1,    0,    0,    63,   0, 0, 0,    0, 0xff, 0xd9})
        jpeg30000.push_back (static_cast<unsigned char> (b));
    const juce::MemoryBlock hugeJpeg (jpeg30000.data(), jpeg30000.size());
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::Rectangle<int> size;
        juce::Colour colour;
        int tolerance; // JPEG is lossy: a plain colour comes back within a few steps
    };
    const Case cases[] = {
        {"png", png, {0, 0, 50, 30}, red, 0},
        // Stored premultiplied at half alpha: each channel loses a bit of its precision.
        {"png with alpha", encodedPicture (8, 8, halfBlue), {0, 0, 8, 8}, halfBlue, 4},
        {"jpeg", jpeg, {0, 0, 40, 20}, red, 6},
        {"png cut in half", truncate (png), {}, {}, 0},
        {"png signature only", text ("\x89PNG\r\n\x1a\n and then no chunks"), {}, {}, 0},
        {"ascii-mangled png", text ("\x89PNG but not a picture"), {}, {}, 0},
        {"jpeg marker only", text ("\xff\xd8 and then no segments"), {}, {}, 0},
        {"no picture", text ("plain text"), {}, {}, 0},
        {"nothing", juce::MemoryBlock(), {}, {}, 0},
        // A header that announces 30000 x 30000 pixels: 2.7 GB were asked for before a row was decoded.
        {"jpeg of 30000 x 30000", hugeJpeg, {}, {}, 0},
        // Found by the fuzzer: the framework's GIF decoder wrote past its tables on the first and never
        // ended the second (an image of no width).
        {"gif that overruns the decoder",
         bytes ({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x21, 0x09, 0x00, 0x01, 0x00,
                 0x00, 0x00, 0xff, 0xdc, 0x00, 0x00, 0xa8, 0x2c, 0xdc, 0x00, 0x2c,
                 0x02, 0xdb, 0xfb, 0xfb, 0xf7, 0x00, 0x00, 0xff, 0x00, 0x02}),
         {},
         {},
         0},
        {"gif of no width",
         bytes ({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0xb4, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                 0x2c, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x8e, 0x8e, 0x8e, 0x8e,
                 0x8e, 0x8e, 0x8e, 0x8e, 0x8e, 0x08, 0x00, 0x08, 0xdc, 0xff, 0xdc, 0xff, 0x00, 0x02}),
         {},
         {},
         0},
    };
    for (const auto& c : cases)
    {
        const auto picture = decodeCoverPicture (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (picture.isValid(), !c.size.isEmpty()) << c.name;
        EXPECT_EQ (picture.getBounds(), c.size) << c.name;
        if (picture.isValid())
        {
            EXPECT_LE (uitest::colourDistance (
                           picture.getPixelAt (c.size.getWidth() / 2, c.size.getHeight() / 2), c.colour),
                       c.tolerance)
                << c.name;
        }
    }
}

/**
    The main view as the builder makes it, in the real main window with its top bar (the window fills
    {60, 40, 1200, 700} of the screen; no window manager), over an analysed 60-second song in 4/4 at 120
    bpm, key A minor, titled "Sidebar Song" by "The Band", with two sections and two bookmarks. The
    sidebar is opened with Ctrl+B through the window's peer.
*/
struct ProjectSidebarTest : Vendrall::testing::ViewTest, ViewStateController::MainViewHooks
{
    ProjectSidebarTest()
    {
        application->addController (std::make_unique<EngineStateController> (*application));
        application->addController (std::make_unique<ViewStateController> (*application))
            .setMainViewHooks (this);
        application->addController (std::make_unique<BookmarkController> (*application));
        application->addController (std::make_unique<SectionController> (*application));

        auto& analysis = file().getAnalysis();
        analysis.tempo.set (Model::Tempo (120.0));
        analysis.key.set (Key (PitchClass::A, KeyType::minor));
        for (int i = 0; i < 120; ++i)
            analysis.beats.addBeat (0.5 * i, i % 4);
        file().length.set (juce::RelativeTime (60.0));
        analysis.sections.addSection (0.0, 0, "Intro");
        analysis.sections.addSection (30.0, 1, "Verse");
        file().updateGrids();
        file().getBookmarks().addBookmark (4.0, 4.0, "First");
        file().getBookmarks().addBookmark (24.0, 4.0, "Second");
        metadata().trackName.set ("Sidebar Song");
        metadata().artist.set ("The Band");
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);

        bar =
            ostrel::Vendrall::Features::MainView::testing::openMainWindow (*application, {60, 40, 1200, 700});
        application->addFeature (std::make_unique<Feature> (*application));
        feature = application->getFeature<Feature>();
        feature->initialise();
        viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
        ostrel::Vendrall::Features::MainView::testing::bringMainWindowToFront (*application);
    }

    ~ProjectSidebarTest() override
    {
        application->getController<ViewStateController>()->setMainViewHooks (nullptr);
        ostrel::Vendrall::Features::MainView::testing::closeMainWindow (*application, bar);
    }

    void showMainMenu() override {}
    void showProjectSidebar() override { feature->showProjectSidebar(); }
    void setLoopViewContent (juce::Component* c) override { feature->setLoopViewContent (c); }

    std::vector<ProjectSidebar*> sidebars()
    {
        std::vector<ProjectSidebar*> found;
        std::function<void (juce::Component&)> search = [&] (juce::Component& c)
        {
            if (auto* s = dynamic_cast<ProjectSidebar*> (&c))
                found.push_back (s);
            for (auto* child : c.getChildren())
                search (*child);
        };
        search (window());
        return found;
    }

    /** Opens the sidebar with its key and returns it; null when not exactly one opened. */
    ProjectSidebar* open()
    {
        uitest::pressKey (peer(), juce::KeyPress ('b', juce::ModifierKeys::ctrlModifier, 0));
        uitest::pump (20);
        const auto found = sidebars();
        return found.size() == 1 ? found.front() : nullptr;
    }

    void close()
    {
        viewState().isProjectSidebarShowing.set (false);
        uitest::pumpUntil ([this] { return sidebars().empty(); });
    }

    /** A click in the middle of the component, through the window's peer. */
    void clickOn (juce::Component& c)
    {
        uitest::click (peer(), window().getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat());
        uitest::pump (20);
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::File& file() { return model().file; }
    Model::ViewState& viewState() { return file().getViewState(); }
    Model::FileMetadata& metadata() { return file().getMetadata(); }

    std::unique_ptr<Views::TopBar> bar;
    Feature* feature = nullptr;
};

//==============================================================================
TEST_F (ProjectSidebarTest, TheSummaryLineShowsKeyAndTempoInTwoFontsOnOneBaseline)
{
    ASSERT_TRUE (hasDisplay);
    auto* sidebar = open();
    ASSERT_NE (sidebar, nullptr);
    auto& page = sidebar->getImpl().page.getImpl();
    EXPECT_EQ (describe (page.keyDisplay), "[20]A[14] min");
    EXPECT_EQ (describe (page.tempoDisplay), "[20]120[14] BPM");
    EXPECT_EQ (page.timeSignatureLabel.getText(), "4/4");

    struct Case
    {
        Key key;
        double tempo;
        const char* keyText;
        const char* tempoText;
    };
    // Tempos round to the nearest integer, halves to even.
    const Case cases[] = {
        {Key (PitchClass::G, KeyType::major), 119.5, "[20]G[14] maj", "[20]120[14] BPM"},
        {Key (PitchClass::FSharp, KeyType::minor), 120.5, "[20]F#[14] min", "[20]120[14] BPM"},
        {Key (PitchClass::BFlat, KeyType::major), 120.51, "[20]Bb[14] maj", "[20]121[14] BPM"},
        {Key (PitchClass::none, KeyType::major), 59.49, "", "[20]59[14] BPM"},
    };
    for (const auto& c : cases)
    {
        file().getAnalysis().key.set (c.key);
        file().getAnalysis().tempo.set (Model::Tempo (c.tempo));
        EXPECT_EQ (describe (page.keyDisplay), c.keyText) << c.keyText;
        EXPECT_EQ (describe (page.tempoDisplay), c.tempoText) << c.tempo;
    }

    file().getAnalysis().timeSignature.set ({6, MusicTheory::NoteValue::eighth()});
    EXPECT_EQ (page.timeSignatureLabel.getText(), "6/8");
}

TEST_F (ProjectSidebarTest, TheTimeSignatureShowsOnlyOnceTheSongIsAnalysed)
{
    file().setState (Model::File::audioLoaded);
    file().getAnalysis().timeSignature.set ({3, MusicTheory::NoteValue::quarter()});
    ProjectSidebarPage page (*application);
    EXPECT_EQ (page.getImpl().timeSignatureLabel.getText(), "");
    file().setState (Model::File::analysed);
    EXPECT_EQ (page.getImpl().timeSignatureLabel.getText(), "3/4");
    file().setState (Model::File::audioLoaded);
    EXPECT_EQ (page.getImpl().timeSignatureLabel.getText(), "");
}

TEST_F (ProjectSidebarTest, TheTabsSwitchTheListsAndTheirToggles)
{
    ASSERT_TRUE (hasDisplay);
    auto* sidebar = open();
    ASSERT_NE (sidebar, nullptr);
    auto& page = sidebar->getImpl().page.getImpl();

    const auto expectTab = [&] (bool bookmarks, const char* screenshot)
    {
        EXPECT_EQ (page.bookmarksList.isVisible(), bookmarks);
        EXPECT_EQ (page.sectionsList.isVisible(), !bookmarks);
        EXPECT_EQ (page.bookmarksTab.getToggleState(), bookmarks);
        EXPECT_EQ (page.sectionsTab.getToggleState(), !bookmarks);
        juce::Component& list = bookmarks ? static_cast<juce::Component&> (page.bookmarksList)
                                          : static_cast<juce::Component&> (page.sectionsList);
        // The list fills the page below the tabs; the shade lies over its top edge, above the rows.
        EXPECT_EQ (list.getBounds(), page.owner.getLocalBounds().withTop (47 + 3 + 48 + 3 + 48));
        EXPECT_EQ (page.listShade.getBounds(), list.getBounds().withHeight (6));
        // Both lists lie directly behind the shade.
        const int shade = page.owner.getIndexOfChildComponent (&page.listShade);
        EXPECT_EQ (juce::jmin (page.owner.getIndexOfChildComponent (&page.bookmarksList),
                               page.owner.getIndexOfChildComponent (&page.sectionsList)),
                   shade - 2);
        EXPECT_EQ (juce::jmax (page.owner.getIndexOfChildComponent (&page.bookmarksList),
                               page.owner.getIndexOfChildComponent (&page.sectionsList)),
                   shade - 1);
        Vendrall::testing::keepScreenshot (uitest::render (*sidebar), screenshot);
    };

    // A new page opens on the bookmarks; its rows are the song's.
    expectTab (true, "project-sidebar-bookmarks-tab.png");
    EXPECT_EQ (page.bookmarksList.getList().getNumRows(), 2);
    clickOn (page.sectionsTab);
    expectTab (false, "project-sidebar-sections-tab.png");
    clickOn (page.sectionsTab);
    expectTab (false, "project-sidebar-sections-tab-again.png");
    clickOn (page.bookmarksTab);
    expectTab (true, "project-sidebar-bookmarks-tab-again.png");
}

TEST_F (ProjectSidebarTest, TheChordsSwitchAndTheChordsPropertyFollowEachOther)
{
    ASSERT_TRUE (hasDisplay);
    auto* sidebar = open();
    ASSERT_NE (sidebar, nullptr);
    auto& chordsSwitch = sidebar->getImpl().page.getImpl().chordsSwitch;
    auto& visible = viewState().areChordsVisible;
    ASSERT_TRUE (visible.get());
    EXPECT_TRUE (chordsSwitch.getToggleState());
    EXPECT_EQ (chordsSwitch.getWidth(), 64);
    EXPECT_EQ (chordsSwitch.getHeight(), 28);

    clickOn (chordsSwitch);
    EXPECT_FALSE (visible.get());
    EXPECT_FALSE (chordsSwitch.getToggleState());
    // A change of the property is an undoable model change; undo moves the switch back.
    application->getUndoManager().undo();
    EXPECT_TRUE (visible.get());
    EXPECT_TRUE (chordsSwitch.getToggleState());
    visible.set (false);
    EXPECT_FALSE (chordsSwitch.getToggleState());
    clickOn (chordsSwitch);
    EXPECT_TRUE (visible.get());
}

TEST_F (ProjectSidebarTest, TheSidebarStacksCoverMetadataPageAndButtonAndTheTitleTakesAnEmptyArtistsLine)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        const char* artist;
        const char* album;
        const char* artistLine;
        int titleHeight, artistHeight;
    };
    const Case cases[] = {
        {"The Band", "", "The Band", 14, 14},
        {"The Band", "The Album", "The Band - The Album", 14, 14},
        {"", "", "", 28, 0},
    };
    for (const auto& c : cases)
    {
        metadata().artist.set (c.artist);
        metadata().album.set (c.album);
        auto* sidebar = open();
        ASSERT_NE (sidebar, nullptr) << c.artistLine;
        auto& impl = sidebar->getImpl();
        const int w = sidebar->getWidth(), h = sidebar->getHeight();
        ASSERT_EQ (w, 238);

        EXPECT_EQ (impl.title.getText(), "Sidebar Song");
        EXPECT_EQ (impl.artist.getText(), c.artistLine);
        EXPECT_EQ (impl.cover.getBounds(), juce::Rectangle<int> (0, 0, w, 238));
        EXPECT_EQ (impl.title.getBounds(), juce::Rectangle<int> (0, 248, w, c.titleHeight));
        EXPECT_EQ (impl.artist.getBounds(), juce::Rectangle<int> (0, 248 + c.titleHeight, w, c.artistHeight));
        const int separatorTop = 248 + c.titleHeight + c.artistHeight + 10;
        EXPECT_EQ (impl.separator.getBounds(), juce::Rectangle<int> (4, separatorTop, w - 8, 3));
        EXPECT_EQ (impl.page.getBounds(),
                   juce::Rectangle<int> (0, separatorTop + 3, w, h - separatorTop - 3 - 64));
        EXPECT_EQ (impl.buttonBackground.getBounds(), juce::Rectangle<int> (0, h - 64, w, 64));
        EXPECT_EQ (impl.editButton.getBounds(), juce::Rectangle<int> (16, h - 54, w - 31, 44));
        EXPECT_EQ (impl.buttonRowShade.getBounds(), juce::Rectangle<int> (w - 15, h - 64, 15, 64));
        EXPECT_EQ (impl.rightEdgeShade.getBounds(), juce::Rectangle<int> (w - 6, 0, 6, h));
        // The metadata region covers cover, title and artist line; the regions take no clicks.
        EXPECT_EQ (impl.metadataTooltipRegion.getBounds(), juce::Rectangle<int> (0, 0, w, separatorTop));
        EXPECT_EQ (impl.editTooltipRegion.getBounds(), impl.editButton.getBounds());
        EXPECT_EQ (Features::HelpOverlays::getTooltipId (impl.metadataTooltipRegion), "tooltipMetadata");
        EXPECT_EQ (Features::HelpOverlays::getTooltipId (impl.editTooltipRegion), "tooltipEditKeyAndTime");
        EXPECT_EQ (Features::HelpOverlays::getTooltipId (*sidebar), "tooltipProjectSidebar");
        EXPECT_TRUE (Features::HelpOverlays::getTooltipMode (*sidebar) == Optional<int> (1));
        // A click on the button goes to the button, not to the region over it.
        EXPECT_EQ (sidebar->getComponentAt (impl.editButton.getBounds().getCentre()), &impl.editButton);

        // The page's blocks, and its regions over them.
        auto& page = impl.page.getImpl();
        EXPECT_EQ (page.keyAndTempoTooltipRegion.getBounds(), juce::Rectangle<int> (0, 0, w, 47));
        EXPECT_EQ (page.chordsTooltipRegion.getBounds(), juce::Rectangle<int> (0, 50, w, 48));
        EXPECT_EQ (page.tabsTooltipRegion.getBounds(), juce::Rectangle<int> (0, 101, w, 48));
        EXPECT_EQ (page.bookmarksTab.getBounds(), juce::Rectangle<int> (12, 111, (w - 24 - 5) / 2, 28));

        if (c.artistHeight != 0 && uitest::pumpUntil ([&] { return impl.cover.getImage().isValid(); }))
            Vendrall::testing::keepScreenshot (uitest::render (window()),
                                               "project-sidebar-over-main-view.png");
        close();
    }
}

TEST_F (ProjectSidebarTest, ANarrowSidebarGetsShadesNoWiderThanItself)
{
    ProjectSidebar sidebar (*application);
    sidebar.setSize (10, 500);
    EXPECT_EQ (sidebar.getImpl().rightEdgeShade.getBounds(), juce::Rectangle<int> (4, 0, 6, 500));
    EXPECT_EQ (sidebar.getImpl().buttonRowShade.getBounds(), juce::Rectangle<int> (0, 436, 10, 64));
}

TEST_F (ProjectSidebarTest, TheCoverIsScaledToItsHeightAndAMissingOrCorruptOneShowsTheDefault)
{
    ASSERT_TRUE (hasDisplay);
    const auto red = juce::Colour (0xffd02020);
    metadata().coverArt.set (encodedPicture (500, 250, red));
    auto* sidebar = open();
    ASSERT_NE (sidebar, nullptr);
    auto& cover = sidebar->getImpl().cover;
    // Each picture is decoded off the message thread (a hostile one kept its decoder busy for half a
    // minute there) and shown once it is ready.
    const auto nextPicture = [&cover]
    {
        const auto shown = cover.getImage();
        return uitest::pumpUntil ([&] { return cover.getImage() != shown; });
    };
    ASSERT_TRUE (uitest::pumpUntil ([&] { return cover.getImage().isValid(); }));
    EXPECT_EQ (cover.getImage().getBounds(), juce::Rectangle<int> (0, 0, 476, 238));
    EXPECT_EQ (cover.getImage().getPixelAt (238, 119), red);

    // While shown the cover follows the property; the picture shown stays until the next is ready.
    metadata().coverArt.set (encodedPicture (100, 300, red));
    EXPECT_EQ (cover.getImage().getBounds(), juce::Rectangle<int> (0, 0, 476, 238));
    ASSERT_TRUE (nextPicture());
    EXPECT_EQ (cover.getImage().getBounds(), juce::Rectangle<int> (0, 0, 79, 238));

    metadata().coverArt.set (juce::MemoryBlock());
    ASSERT_TRUE (nextPicture());
    const auto missing = cover.getImage().createCopy();
    const char corrupt[] = "\x89PNG but not a picture";
    metadata().coverArt.set (juce::MemoryBlock (corrupt, sizeof (corrupt)));
    ASSERT_TRUE (nextPicture());
    const auto broken = cover.getImage();
    ASSERT_EQ (missing.getBounds(), juce::Rectangle<int> (0, 0, 238, 238));
    ASSERT_EQ (broken.getBounds(), missing.getBounds());
    // Both are the default picture; the resampling may round a few pixels a step apart.
    EXPECT_EQ (uitest::compareImages (broken, missing, 2).shareOfPixelsOff, 0.0);
    // The default is a picture, not a plain fill.
    EXPECT_NE (missing.getPixelAt (20, 20), missing.getPixelAt (119, 119));
}

TEST_F (ProjectSidebarTest, TheEditButtonAndThePageChoiceFollowEachOtherBothWays)
{
    ASSERT_TRUE (hasDisplay);
    auto* sidebar = open();
    ASSERT_NE (sidebar, nullptr);
    auto& impl = sidebar->getImpl();
    auto& editShowing = viewState().isProjectSidebarEditPageShowing;
    const auto expectPage = [&] (bool edit)
    {
        EXPECT_EQ (editShowing.get(), edit);
        EXPECT_EQ (impl.editButton.getToggleState(), edit);
        EXPECT_EQ (impl.editPage.isVisible(), edit);
        EXPECT_EQ (impl.page.isVisible(), !edit);
        juce::Component& shown =
            edit ? static_cast<juce::Component&> (impl.editPage) : static_cast<juce::Component&> (impl.page);
        EXPECT_EQ (shown.getBounds(),
                   juce::Rectangle<int>::leftTopRightBottom (0, impl.separator.getBottom(),
                                                             sidebar->getWidth(), sidebar->getHeight() - 64));
        // The right edge's shade lies over whichever page shows.
        EXPECT_EQ (sidebar->getChildren().getLast(), &impl.rightEdgeShade);
    };
    expectPage (false);
    clickOn (impl.editButton);
    expectPage (true);
    Vendrall::testing::keepScreenshot (uitest::render (*sidebar), "project-sidebar-edit-page.png");
    editShowing.set (false);
    expectPage (false);
    editShowing.set (true);
    expectPage (true);
    clickOn (impl.editButton);
    expectPage (false);
}

TEST_F (ProjectSidebarTest, ItHidesWhenItsShowingFlagChangesButIsNotDeletedInsideTheCallback)
{
    ASSERT_TRUE (hasDisplay);
    ASSERT_NE (open(), nullptr);
    viewState().isProjectSidebarShowing.set (false);
    // Still there right after the callback: it goes on a later turn of the message loop.
    EXPECT_EQ (sidebars().size(), 1u);
    EXPECT_TRUE (uitest::pumpUntil ([this] { return sidebars().empty(); }));

    // Quitting closes it at once.
    ASSERT_NE (open(), nullptr);
    application->callListeners ([] (Application::Listener& l) { l.applicationQuitting(); });
    EXPECT_TRUE (sidebars().empty());
    EXPECT_FALSE (viewState().isProjectSidebarShowing.get());
}

} // namespace
