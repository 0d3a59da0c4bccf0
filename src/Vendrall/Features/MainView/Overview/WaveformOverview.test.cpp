#include <Vendrall/Features/MainView/LoopView/LoopLayersTestSupport.h>
#include "WaveformOverview.h"

#include <Vendrall/Appearance/LoopViewColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/SectionController.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <vector>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{

using Overview = WaveformOverview::Impl;

/** Records where playback is sent. */
struct RecordingPlayback : ViewStateController::Playback
{
    void setStartPosition (double, bool) override {}
    void setPlayPosition (double seconds) override { positions.push_back (seconds); }
    std::vector<double> positions;
};

/**
    The strip over the fixture's song (eight 2-second bars, 16 s, 64 pixels a second on 1024 pixels) with
    four sections (Intro 0 s, Verse 1 at 4 s, Chorus 12 at 8 s, Verse 2 at 12 s), the real view-state,
    bookmark and section controllers, expanded and 138 pixels high unless a test says otherwise.
*/
struct OverviewStrip : testing::LoopLayersTest
{
    OverviewStrip()
    {
        application->addController (std::make_unique<BookmarkController> (*application));
        application->addController (std::make_unique<SectionController> (*application));
        viewStateController().setPlayback (&playback);
        auto& sections = file().getAnalysis().sections;
        sections.addSection (0.0, 0, "Intro");
        sections.addSection (4.0, 1, "Verse 1");
        sections.addSection (8.0, 2, "Chorus 12");
        sections.addSection (12.0, 1, "Verse 2");
        file().updateGrids();
        viewState().isOverviewExpanded.set (true);
        setHeight (138);
    }

    ~OverviewStrip() override
    {
        overview = nullptr;
        viewStateController().setPlayback (nullptr);
    }

    void setHeight (int height)
    {
        if (overview == nullptr)
        {
            overview = std::make_unique<WaveformOverview> (*application, drawer);
            window->addAndMakeVisible (*overview);
        }
        overview->setBounds (0, 0, layerWidth, height);
        uitest::pump (10);
    }

    Overview& strip() { return overview->getImpl(); }
    bool shown (const juce::Component& c)
    {
        return c.getParentComponent() == overview.get() && c.isVisible();
    }
    int countShown (const std::vector<std::unique_ptr<ColoredBox>>& boxes)
    {
        int n = 0;
        for (const auto& b : boxes)
            n += shown (*b) ? 1 : 0;
        return n;
    }
    std::vector<Overview::BookmarkButton*> stars()
    {
        std::vector<Overview::BookmarkButton*> result;
        for (const auto& b : strip().getBookmarkButtons())
            if (shown (*b))
                result.push_back (b.get());
        return result;
    }
    juce::Image picture()
    {
        return overview->createComponentSnapshot (overview->getLocalBounds(), true, 1.0f);
    }
    juce::Colour colour (int id) { return lookAndFeel.findColour (id); }

    void doubleClickAt (int x, int y)
    {
        press (x, y);
        release (x, y);
        press (x, y, 50);
        release (x, y);
        uitest::pump (5);
    }

    WaveformDrawer drawer{*application};
    RecordingPlayback playback;
    std::unique_ptr<WaveformOverview> overview;
};

TEST_F (OverviewStrip, ExpandedAndCollapsedGeometryHoldsAndMatchesTheReferences)
{
    ASSERT_TRUE (hasDisplay);
    const juce::File testData (VENDRALL_MAINVIEW_TESTDATA);
    file().getBookmarks().addBookmark (6.0, 2.0, "Bar 4");
    viewState().zoomBounds.set ({4.0, 8.0});
    // A new loop shows its preview for a while: the pictures are taken without it.
    viewState().isZoomBoundsPreviewShowing.set (false);
    ASSERT_TRUE (uitest::pumpUntil ([this] { return !strip().getAnimator().isAnimating(); }));

    auto& s = strip();
    EXPECT_EQ (s.getLowerArea(), juce::Rectangle<int> (0, 34, layerWidth, 102));
    EXPECT_EQ (s.getSectionBoxes()[1]->getBounds(), juce::Rectangle<int> (256, 2, 256, 32));
    EXPECT_EQ (s.getSectionBoxes()[3]->getBounds(), juce::Rectangle<int> (768, 2, 256, 32));
    EXPECT_EQ (s.getWaveform().getBounds(), juce::Rectangle<int> (0, 54, layerWidth, 62));
    ASSERT_EQ (stars().size(), 1u);
    EXPECT_EQ (stars()[0]->getBounds(), juce::Rectangle<int> (384 - 5, 114, 26, 21));
    EXPECT_EQ (s.getPlayCursorLayer().getBounds(), juce::Rectangle<int> (0, 34, layerWidth, 102));
    EXPECT_TRUE (shown (s.getSectionShadow()));
    EXPECT_EQ (s.getSectionShadow().getBounds(), juce::Rectangle<int> (0, 34, layerWidth, 12));
    EXPECT_EQ (s.getLoopMarks().getBounds(), juce::Rectangle<int> (256, 0, 257, 138));
    EXPECT_EQ (s.getLoopShadow().getBounds(), juce::Rectangle<int> (259, 34, 251, 4));
    EXPECT_TRUE (shown (s.getBackground()));

    // Pixel probes: the section colours in the band, the lower area's background, the star's square,
    // the loop's frame.
    auto image = picture();
    Vendrall::testing::keepScreenshot (image, "overview-expanded.png");
    EXPECT_LE (
        uitest::colourDistance (image.getPixelAt (100, 20), colour (Appearance::Palette::laneColourId)), 2);
    EXPECT_LE (uitest::colourDistance (image.getPixelAt (900, 30),
                                       colour (Appearance::Palette::alternateLaneColourId)),
               2);
    EXPECT_LE (
        uitest::colourDistance (image.getPixelAt (100, 130), colour (Appearance::Palette::oddRowColourId)),
        2);
    EXPECT_LE (uitest::colourDistance (image.getPixelAt (384 + 8, 134),
                                       colour (Appearance::LoopViewColours::bookmarkStarColourId)),
               40);
    uitest::expectMatchesReference (image, testData.getChildFile ("overview-expanded.png"));

    viewState().isOverviewExpanded.set (false);
    setHeight (53);
    EXPECT_EQ (s.getSectionBoxes()[1]->getBounds(), juce::Rectangle<int> (256, 2, 256, 48));
    EXPECT_EQ (s.getWaveform().getBounds(), juce::Rectangle<int> (0, 14, layerWidth, 36));
    EXPECT_EQ (s.getPlayCursorLayer().getBounds(), juce::Rectangle<int> (0, 38, layerWidth, 13));
    EXPECT_EQ (countShown (s.getGridLines()), 0);
    EXPECT_TRUE (stars().empty());
    EXPECT_FALSE (shown (s.getSectionShadow()));
    EXPECT_FALSE (shown (s.getLoopShadow()));
    EXPECT_FALSE (shown (s.getBackground()));
    // Collapsed, the waveform lies over the section blocks and the names over both.
    const auto& children = overview->getChildren();
    EXPECT_LT (children.indexOf (s.getSectionBoxes()[1].get()), children.indexOf (&s.getWaveform()));
    EXPECT_GT (children.indexOf (s.getSectionLabels()[1].get()), children.indexOf (&s.getWaveform()));
    image = picture();
    Vendrall::testing::keepScreenshot (image, "overview-collapsed.png");
    uitest::expectMatchesReference (image, testData.getChildFile ("overview-collapsed.png"));
}

TEST_F (OverviewStrip, GridLinesShowOnlyWhileTheirBeatsLieFarEnoughApart)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        const char* name;
        int bars;
        int lines; // downbeats, quarters shown or not, the closing line
    };
    // 1024 pixels; a quarter line needs a beat more than 6 pixels wide: 0.5 s × 1024 / length > 6.
    const Case cases[] = {
        {"8 bars: every quarter", 8, 8 * 4 + 1},
        {"42 bars (84 s, 6.1 px a beat): every quarter", 42, 42 * 4 + 1},
        {"43 bars (86 s, 5.95 px a beat): downbeats and the end", 43, 43 + 1},
        {"100 bars (200 s): downbeats and the end", 100, 100 + 1},
    };
    for (const auto& c : cases)
    {
        file().getAnalysis().beats.removeAll();
        file().getAnalysis().sections.removeAll();
        makeSong (120.0, MusicTheory::TimeSignature::fourFour(), c.bars);
        uitest::pump (10);
        EXPECT_EQ (countShown (strip().getGridLines()), c.lines) << c.name;
    }
    // The last line closes the song, at its end; downbeats and the rest have their colours.
    const auto& lines = strip().getGridLines();
    int closing = -1;
    for (int i = 0; i < (int)lines.size(); ++i)
        if (shown (*lines[(size_t)i]))
            closing = i;
    ASSERT_GE (closing, 0);
    EXPECT_EQ (lines[(size_t)closing]->getX(), layerWidth);
    EXPECT_EQ (lines[0]->findColour (ColoredBox::backgroundColourId),
               colour (Appearance::Palette::beatLineColourId));
}

TEST_F (OverviewStrip, SectionNamesThatDoNotFitLoseTheirNumbers)
{
    ASSERT_TRUE (hasDisplay);
    const auto& labels = strip().getSectionLabels();
    EXPECT_EQ (labels[2]->getText(), "Chorus 12") << "256 pixels are enough";

    auto& sections = file().getAnalysis().sections;
    sections.addSection (8.6, 3, "12 3");
    file().updateGrids();
    uitest::pump (10);
    // Chorus 12 now has 38 pixels (8 s to 8.6 s), "12 3" 218.
    ASSERT_EQ (labels.size(), 5u);
    EXPECT_EQ (labels[2]->getFullName(), "Chorus 12");
    EXPECT_EQ (labels[2]->getText(), "Chorus");
    EXPECT_EQ (labels[3]->getText(), "12 3");
    labels[3]->setBounds (0, 0, 20, 32);
    EXPECT_EQ (labels[3]->getText(), "") << "only digits and spaces";
}

TEST_F (OverviewStrip, BookmarksGroupByTheirFirstMemberAndAStarCyclesThroughItsGroup)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        const char* name;
        std::vector<int> xs;
        std::vector<std::vector<int>> groups; // the x of each member, per star
    };
    const Case cases[] = {
        {"14 pixels apart", {128, 142}, {{128, 142}}},
        {"15 pixels apart", {128, 143}, {{128}, {143}}},
        {"0, 10 and 20", {128, 138, 148}, {{128, 138}, {148}}},
    };
    auto& bookmarks = file().getBookmarks();
    for (const auto& c : cases)
    {
        bookmarks.removeAll();
        for (auto x : c.xs)
            bookmarks.addBookmark (x / 64.0, 1.0, juce::String (x));
        uitest::pump (10);
        const auto shownStars = stars();
        ASSERT_EQ (shownStars.size(), c.groups.size()) << c.name;
        for (size_t g = 0; g < c.groups.size(); ++g)
        {
            const auto& members = shownStars[g]->getGroup();
            ASSERT_EQ (members.size(), c.groups[g].size()) << c.name;
            for (size_t m = 0; m < members.size(); ++m)
                EXPECT_DOUBLE_EQ (members[m]->timestamp.get().inSeconds(), c.groups[g][m] / 64.0) << c.name;
            EXPECT_EQ (shownStars[g]->getX(), c.groups[g].front() - 5) << c.name;
            EXPECT_EQ (shownStars[g]->getIcon().getStyle().normalIcon,
                       members.size() > 1 ? Appearance::Icons::_2Star_svg : Appearance::Icons::_1Star_svg)
                << c.name;
        }
    }

    // Clicks on the first star (bookmarks at x 128 and 138) load them in turn.
    auto* star = stars()[0];
    const auto centre = overview->getLocalPoint (star, star->getLocalBounds().getCentre());
    const double expected[] = {128 / 64.0, 138 / 64.0, 128 / 64.0};
    for (double start : expected)
    {
        press (centre.x, centre.y);
        release (centre.x, centre.y);
        uitest::pump (5);
        EXPECT_DOUBLE_EQ (viewState().zoomBounds.get().getStart(), start);
    }
}

TEST_F (OverviewStrip, PreviewMarksShowOnlyWhileThePreviewDiffersAndFadeLoopMarksOnlyWhenAnalysed)
{
    ASSERT_TRUE (hasDisplay);
    auto& s = strip();
    viewState().zoomBounds.set ({4.0, 8.0});
    viewState().zoomStepSize.set (Model::ZoomStepSize::bar);
    // No turn of the message loop until the fade: the view-state controller's countdown, started by each new
    // loop, ends the preview on a timer of its own.
    viewState().isZoomBoundsPreviewShowing.set (true);
    ASSERT_TRUE (shown (s.getPreviewMarks()));
    // One bar from the loop's start: 4 s to 6 s.
    EXPECT_EQ (s.getPreviewMarks().getBounds(), juce::Rectangle<int> (256, 0, 129, 138));
    EXPECT_EQ (overview->getChildren().getLast(), &s.getPlayCursorLayer()) << "the cursor stays on top";

    viewState().zoomBounds.set ({4.0, 6.0});
    EXPECT_FALSE (s.getPreviewMarks().isVisible()) << "the preview is the loop";

    viewState().zoomStepSize.set (Model::ZoomStepSize::beat);
    EXPECT_TRUE (s.getPreviewMarks().isVisible());
    viewState().isZoomBoundsPreviewShowing.set (false);
    EXPECT_FALSE (s.getPreviewMarks().isVisible());
    EXPECT_TRUE (s.getAnimator().isAnimating()) << "it fades out";
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !s.getAnimator().isAnimating(); }));

    // Loop marks: only once the analysis is applied.
    EXPECT_TRUE (shown (s.getLoopMarks()));
    file().setState (Model::File::empty);
    viewState().zoomBounds.set ({2.0, 4.0});
    uitest::pump (10);
    EXPECT_FALSE (shown (s.getLoopMarks()));
    file().setState (Model::File::audioLoaded);
    EXPECT_FALSE (shown (s.getLoopMarks()));
    file().setState (Model::File::analysed);
    EXPECT_TRUE (shown (s.getLoopMarks()));
}

TEST_F (OverviewStrip, EdgeZonesDecideTheDragAndNoEdgeDragEmptiesOrReversesTheLoop)
{
    ASSERT_TRUE (hasDisplay);
    using D = OverviewLoopDragging;
    struct Case
    {
        const char* name;
        double start, end;
        int x;
        int mode;
    };
    // The loop 4 s to 8 s is x 256 to 512; a narrow one 4 s to 4.125 s is x 256 to 264, whose zones
    // overlap from 254 to 265.
    const Case cases[] = {
        {"10 left of the end", 4.0, 8.0, 502, D::endEdge},
        {"11 left of the end", 4.0, 8.0, 501, D::move},
        {"9 right of the end", 4.0, 8.0, 521, D::endEdge},
        {"10 right of the end", 4.0, 8.0, 522, D::move},
        {"10 left of the start", 4.0, 8.0, 246, D::startEdge},
        {"11 left of the start", 4.0, 8.0, 245, D::move},
        {"9 right of the start", 4.0, 8.0, 265, D::startEdge},
        {"10 right of the start", 4.0, 8.0, 266, D::move},
        {"narrow: at the start pixel", 4.0, 4.125, 256, D::startEdge},
        {"narrow: left of it, both zones", 4.0, 4.125, 254, D::startEdge},
        {"narrow: right of the start pixel", 4.0, 4.125, 257, D::endEdge},
        {"narrow: the start zone's last pixel", 4.0, 4.125, 265, D::endEdge},
    };
    for (const auto& c : cases)
    {
        viewState().zoomBounds.set ({c.start, c.end});
        press (c.x, 80);
        EXPECT_EQ (strip().getLoopDragging().getMode(), c.mode) << c.name;
        release (c.x, 80);
        EXPECT_EQ (strip().getLoopDragging().getMode(), D::none) << c.name;
    }

    struct Drag
    {
        const char* name;
        int pressX, toX;
        juce::Range<double> loop;
    };
    const Drag drags[] = {
        {"the end to the next bar", 512, 640, {4.0, 10.0}},
        {"the end onto the start", 512, 256, {4.0, 8.0}},
        {"the end left of the start", 512, 100, {4.0, 8.0}},
        {"the start to the previous bar", 256, 128, {2.0, 8.0}},
        {"the start onto the end", 256, 512, {4.0, 8.0}},
        {"the start right of the end", 256, 900, {4.0, 8.0}},
    };
    for (const auto& d : drags)
    {
        viewState().zoomBounds.set ({4.0, 8.0});
        press (d.pressX, 80);
        drag (d.toX, 80);
        release (d.toX, 80);
        EXPECT_EQ (viewState().zoomBounds.get(), d.loop) << d.name;
    }
}

TEST_F (OverviewStrip, MovesKeepTheLengthAClickJumpsPlaybackAndADoubleClickInTheBandSelectsASection)
{
    ASSERT_TRUE (hasDisplay);
    engineState().isLooping.set (true);

    // A press outside the loop moves it there, keeping its two bars.
    viewState().zoomBounds.set ({4.0, 8.0});
    press (720, 80);
    release (720, 80);
    auto loop = viewState().zoomBounds.get();
    EXPECT_DOUBLE_EQ (loop.getLength(), 4.0);
    EXPECT_TRUE (loop.contains (720 / 64.0)) << loop.getStart();

    // Dragging from inside the loop takes it along: its start goes where the pointer went (5 s on), and the
    // loop, two bars long still, comes to contain that time.
    viewState().zoomBounds.set ({4.0, 8.0});
    press (300, 80);
    drag (460, 80);
    drag (620, 80);
    release (620, 80);
    loop = viewState().zoomBounds.get();
    EXPECT_DOUBLE_EQ (loop.getLength(), 4.0);
    EXPECT_TRUE (loop.contains (9.0)) << loop.getStart();
    EXPECT_GT (loop.getStart(), 4.0);

    // While looping, a click inside the loop moves playback there.
    viewState().zoomBounds.set ({4.0, 8.0});
    playback.positions.clear();
    press (448, 80);
    release (448, 80);
    EXPECT_EQ (playback.positions, std::vector<double> ({7.0}));

    // Without looping: only while playing does a click jump playback (and the loop to its bar).
    engineState().isLooping.set (false);
    playback.positions.clear();
    press (900, 80);
    release (900, 80);
    EXPECT_TRUE (playback.positions.empty());
    engineState().setPlaying (true);
    viewState().zoomBounds.set ({4.0, 8.0});
    press (900, 80);
    release (900, 80);
    EXPECT_EQ (playback.positions, std::vector<double> ({900 / 64.0}));
    EXPECT_TRUE (viewState().zoomBounds.get().contains (900 / 64.0));
    engineState().setPlaying (false);
    engineState().isLooping.set (true);

    // A double click in the band selects the section under it; below the band it does nothing. The loop
    // spans the song, so that the clicks themselves move nothing.
    const juce::Range<double> song (0.0, 16.0);
    viewState().zoomBounds.set (song);
    doubleClickAt (600, 60);
    EXPECT_EQ (viewState().zoomBounds.get(), song) << "below the band";
    doubleClickAt (600, 20);
    EXPECT_EQ (viewState().zoomBounds.get(), juce::Range<double> (8.0, 12.0));
    viewState().zoomBounds.set (song);
    doubleClickAt (1000, 10);
    EXPECT_EQ (viewState().zoomBounds.get(), juce::Range<double> (12.0, 16.0)) << "the last, to the song end";
}

TEST_F (OverviewStrip, RemovingABookmarkOrASectionWhileShownAlsoByUndoIsClean)
{
    ASSERT_TRUE (hasDisplay);
    auto& undo = application->getUndoManager();
    auto& bookmarks = file().getBookmarks();
    auto& sections = file().getAnalysis().sections;
    bookmarks.addBookmark (2.0, 2.0, "A");
    bookmarks.addBookmark (2.1, 2.0, "B");
    undo.beginNewTransaction();
    bookmarks.addBookmark (10.0, 2.0, "C");
    sections.addSection (14.0, 3, "Outro");
    file().updateGrids();
    uitest::pump (10);
    ASSERT_EQ (stars().size(), 2u);
    ASSERT_EQ (strip().getSectionLabels().size(), 5u);

    // Undo takes C and Outro away without telling the lists' listeners.
    undo.undo();
    uitest::pump (10);
    bookmarks.remove (bookmarks[1]);
    uitest::pump (10);
    ASSERT_EQ (stars().size(), 1u);
    EXPECT_EQ (stars()[0]->getGroup().size(), 1u);
    EXPECT_EQ (strip().getSectionLabels().size(), 4u);

    // Every star, shown or not, still works: a click loads A or nothing.
    for (const auto& b : strip().getBookmarkButtons())
        b->triggerClick();
    uitest::pump (10);
    EXPECT_EQ (viewState().zoomBounds.get(), juce::Range<double> (2.0, 4.0));

    sections.remove (sections[1]);
    uitest::pump (10);
    EXPECT_EQ (strip().getSectionLabels().size(), 3u);
    EXPECT_EQ (strip().getSectionLabels()[1]->getText(), "Chorus 12");
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
