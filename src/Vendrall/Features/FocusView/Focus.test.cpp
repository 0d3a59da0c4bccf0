// The focus view in the real main window: selections drawn, moved and resized with the mouse and read
// back from the document, the button row, the high-resolution refresh, the renderer's running condition.

#include "FocusViewTestSupport.h"
#include "FocusViewWindowTestSupport.h"

#include <Vendrall/Controllers/BookmarkController.h>

#include <cmath>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::FocusView;
namespace focustest = ostrel::Vendrall::Features::FocusView::testing;
using focustest::FocusViewWindowTest;
using MusicTheory::Frequency;
using Rect = juce::Rectangle<int>;
using Point = juce::Point<int>;

struct FocusViewWindow : FocusViewWindowTest
{
    /** The ranges as the focus controller stores them for a rectangle of display pixels. */
    juce::Range<double> azimuthsOf (Rect r)
    {
        const double w = display().getWidth();
        return {2.0 * r.getX() / w - 1.0, 2.0 * r.getRight() / w - 1.0};
    }
    juce::Range<Frequency> frequenciesOf (Rect r)
    {
        return {display().getFrequencyAtPosition (r.getBottom()),
                display().getFrequencyAtPosition (r.getY())};
    }
    /** Starts from a selection made by a drag between two points of the display. */
    void drawInDisplay (Point from, Point to) { drag (displayToFocus (from), displayToFocus (to)); }

    /** Whether the high-resolution lists were emptied since arm(), which only their refresh does here. */
    void arm()
    {
        file().getAnalysis().getHighResolutionPeaks() =
            std::make_shared<Model::Analysis::SpectrogramFrames>();
    }
    bool refreshed() { return file().getAnalysis().getHighResolutionPeaks() == nullptr; }
};

TEST_F (FocusViewWindow, SelectionsFromClicksDragsMovesAndEdgeDragsAsTheDocumentGetsThem)
{
    showExpanded();
    const int W = display().getWidth(), H = display().getHeight();
    const int w = focus().getWidth(), h = focus().getHeight();
    ASSERT_EQ (W, w - 60);
    ASSERT_EQ (H, h - 36);
    ASSERT_GT (W, 300);
    ASSERT_GT (H, 300);

    enum Start
    {
        empty,
        square, // a click at (200, 200): display (149, 160, 45, 45)
        dragged // a drag from (100, 100) to (250, 250): display (49, 60, 172, 172)
    };
    enum Gesture
    {
        clickAt,
        dragFromTo
    };
    struct Case
    {
        const char* name;
        Start start;
        Gesture gesture;
        Point from, to; // in the focus view component's pixels
        Rect expected;  // in the display's pixels
    };
    const Case cases[] = {
        {"a click alone: the 45 by 45 square around the press",
         empty,
         clickAt,
         {100, 100},
         {},
         {49, 60, 45, 45}},
        {"a drag down and right holds the square",
         empty,
         dragFromTo,
         {100, 100},
         {200, 200},
         {49, 60, 122, 122}},
        {"a drag up and left holds the square",
         empty,
         dragFromTo,
         {200, 200},
         {100, 100},
         {71, 82, 123, 123}},
        // The frequency labels take the display's first column; the next one is the display's.
        {"a click on the display's left edge", empty, clickAt, {30, 100}, {}, {0, 60, 24, 45}},
        {"a click on the display's right edge", empty, clickAt, {w - 32, 100}, {}, {W - 23, 60, 23, 45}},
        {"a click on the display's top edge", empty, clickAt, {100, 18}, {}, {49, 0, 45, 23}},
        {"a click on the display's bottom edge", empty, clickAt, {100, h - 19}, {}, {49, H - 23, 45, 23}},
        {"a drag from beside the display is clipped", empty, dragFromTo, {5, 5}, {60, 60}, {0, 0, 31, 42}},
        {"a move against the left edge stops there",
         square,
         dragFromTo,
         {200, 200},
         {-200, 200},
         {0, 160, 45, 45}},
        {"a move against the right edge stops there",
         square,
         dragFromTo,
         {200, 200},
         {w + 200, 200},
         {W - 45, 160, 45, 45}},
        {"a move against the top edge stops there",
         square,
         dragFromTo,
         {200, 200},
         {200, -300},
         {149, 0, 45, 45}},
        {"a move that starts beside the selection moves it",
         square,
         dragFromTo,
         {100, 300},
         {150, 330},
         {199, 190, 45, 45}},
        {"the left edge dragged past the right stops 45 short",
         dragged,
         dragFromTo,
         {29 + 52, 200},
         {w, 200},
         {176, 60, 45, 172}},
        {"the right edge dragged past the left stops 45 short",
         dragged,
         dragFromTo,
         {29 + 218, 200},
         {-50, 200},
         {49, 60, 45, 172}},
        {"the top edge dragged above the display",
         dragged,
         dragFromTo,
         {150, 18 + 63},
         {150, -100},
         {49, 0, 172, 232}},
        {"the bottom edge dragged below the display",
         dragged,
         dragFromTo,
         {150, 18 + 229},
         {150, h + 100},
         {49, 60, 172, H - 60}},
        {"the top edge dragged below the bottom stops 45 short",
         dragged,
         dragFromTo,
         {150, 18 + 63},
         {150, 500},
         {49, 187, 172, 45}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from its own selection, made as a user makes it.
        FocusController& controller = *application->getController<FocusController>();
        controller.setFocusRanges ({}, {-1.0, 1.0});
        click ({5, 5}); // on no display: only clears what this view drew
        if (c.start == square)
            click ({200, 200});
        else if (c.start == dragged)
            drag ({100, 100}, {250, 250});
        if (c.start != empty)
        {
            ASSERT_EQ (shownSelection(),
                       c.start == square ? Rect (149, 160, 45, 45) : Rect (49, 60, 172, 172));
        }

        if (c.gesture == clickAt)
            click (c.from);
        else
            drag (c.from, c.to);

        // What shows came back from the document: the same rectangle on the display and its cover.
        EXPECT_EQ (shownSelection(), c.expected);
        EXPECT_EQ (display().getSelection(), c.expected);
        EXPECT_TRUE (focus().getHasSelection());
        const auto azimuths = focusModel().azimuthRange.get();
        EXPECT_NEAR (azimuths.getStart(), azimuthsOf (c.expected).getStart(), 1e-9);
        EXPECT_NEAR (azimuths.getEnd(), azimuthsOf (c.expected).getEnd(), 1e-9);
        const auto heard = focusModel().frequencyRange.get();
        const auto expectedHeard = frequenciesOf (c.expected);
        EXPECT_NEAR (heard.getStart().getHz(), expectedHeard.getStart().getHz(), 1e-6);
        EXPECT_NEAR (heard.getEnd().getHz(), expectedHeard.getEnd().getHz(), 1e-6);
    }
}

TEST_F (FocusViewWindow, TransposedTheDocumentKeepsTheRegionForTheUntransposedSongAndTheViewShowsTheHeardOne)
{
    showExpanded();
    // A transposition moves the default region too, so the song is transposed with a region drawn, which
    // is then cleared and drawn anew.
    drawInDisplay ({100, 100}, {200, 200});
    file().getEngineState().transpose.set (3);
    click ({5, 5});
    ASSERT_TRUE (shownSelection().isEmpty());
    drawInDisplay ({100, 100}, {200, 200});
    const Rect drawn (78, 78, 122, 122);
    ASSERT_EQ (shownSelection(), drawn);
    const auto heard = focusModel().frequencyRange.get();
    EXPECT_NEAR (heard.getStart().getHz(), frequenciesOf (drawn).getStart().getHz(), 1e-6);
    EXPECT_NEAR (heard.getEnd().getHz(), frequenciesOf (drawn).getEnd().getHz(), 1e-6);
    const auto untransposed = focusModel().untransposedFrequencyRange.get();
    const double ratio = std::pow (2.0, 3.0 / 12.0);
    EXPECT_NEAR (untransposed.getStart().getHz() * ratio, heard.getStart().getHz(), 1e-6);
    EXPECT_NEAR (untransposed.getEnd().getHz() * ratio, heard.getEnd().getHz(), 1e-6);

    // Back to the song's own pitch: the region follows the music, three semitones lower on the display.
    file().getEngineState().transpose.set (0);
    const auto lowered = shownSelection();
    EXPECT_EQ (lowered.getX(), drawn.getX());
    EXPECT_EQ (lowered.getWidth(), drawn.getWidth());
    EXPECT_EQ (lowered.getY(), display().getRoundedPositionOfFrequency (untransposed.getEnd()));
    EXPECT_GT (lowered.getY(), drawn.getY());
}

TEST_F (FocusViewWindow, ARegionFromABookmarkOrUndoShowsAsOneDrawn)
{
    showExpanded();
    drag (displayToFocus ({60, 70}), displayToFocus ({200, 240}));
    const auto drawn = shownSelection();
    ASSERT_FALSE (drawn.isEmpty());
    const auto heard = focusModel().frequencyRange.get();
    const auto azimuths = focusModel().azimuthRange.get();
    auto& undo = application->getUndoManager();
    undo.beginNewTransaction();

    // Cleared, then brought back by undo: the same rectangle.
    click (displayToFocus (drawn.getCentre())); // hands the selection back unchanged
    EXPECT_EQ (shownSelection(), drawn);
    undo.beginNewTransaction();
    application->getController<FocusController>()->setFocusRanges ({}, {-1.0, 1.0});
    EXPECT_TRUE (shownSelection().isEmpty());
    EXPECT_TRUE (display().getSelection().isEmpty());
    undo.undo();
    EXPECT_EQ (shownSelection(), drawn);
    EXPECT_EQ (display().getSelection(), drawn);

    // A bookmark keeps the region and the expanded view; recalled after both changed, it brings them back
    // and the region shows as drawn.
    auto& bookmarks = application->addController (std::make_unique<BookmarkController> (*application));
    model().settings.restoreAllParametersWhenLoadingBookmark.set (true);
    bookmarks.addBookmark();
    ASSERT_EQ (file().getBookmarks().size(), 1);
    auto& bookmark = *file().getBookmarks()[0];
    // Another loop: the bookmark is no longer the selected one, so the changes below stay out of it.
    viewState().zoomBounds.set ({0.0, 4.0});
    ASSERT_EQ (bookmarks.getSelectedBookmark(), nullptr);
    application->getController<FocusController>()->setFocusRanges ({}, {-1.0, 1.0});
    viewState().isFocusExpanded.set (false);
    uitest::pump (20);
    ASSERT_TRUE (shownSelection().isEmpty());
    bookmarks.loadBookmark (bookmark);
    EXPECT_TRUE (uitest::pumpUntil ([this] { return focus().isShowing() && focus().getWidth() > 0; }));
    uitest::pump (20);
    EXPECT_EQ (shownSelection(), drawn);
    EXPECT_EQ (display().getSelection(), drawn);
    EXPECT_NEAR (focusModel().frequencyRange.get().getEnd().getHz(), heard.getEnd().getHz(), 1e-6);
    EXPECT_EQ (focusModel().azimuthRange.get(), azimuths);

    // Full azimuth and no frequencies: nothing; a narrowed azimuth alone: a selection of no height, which
    // shows no buttons and takes no clicks.
    application->getController<FocusController>()->setFocusRanges ({}, {-0.5, 0.5});
    EXPECT_EQ (shownSelection().getHeight(), 0);
    EXPECT_GT (shownSelection().getWidth(), 0);
    EXPECT_FALSE (focus().getSelectionRectangle().getDiscardButton().isVisible());
    bool takesClicks = true, childrenTakeClicks = true;
    focus().getSelectionRectangle().getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);
    EXPECT_FALSE (childrenTakeClicks);
}

TEST_F (FocusViewWindow, TheButtonRowSitsAboveOrInsideTheSelectionAndItsButtonsReachTheCommands)
{
    showExpanded (Model::FocusState::enabledInverted);
    auto& rectangle = focus().getSelectionRectangle();
    const int W = display().getWidth();

    struct Case
    {
        const char* name;
        Point from, to; // display pixels
        Rect row;
    };
    const Case cases[] = {
        // Far enough below the top: above the selection, from 2 left of it to a row's height right of it.
        {"above", {100, 100}, {200, 200}, {78 - 2, 78 - 25, 122 + 25 + 2, 25}},
        // Too near the top: inside, along its top edge.
        {"inside", {100, 20}, {200, 120}, {78, 0, 122 + 25, 25}},
        // Touching the right edge: the row ends with the selection.
        {"at the right edge", {W - 120, 100}, {W + 40, 200}, {W - 142 - 2, 78 - 25, 142 + 2, 25}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        drawInDisplay (c.from, c.to);
        EXPECT_EQ (rectangle.getButtonRowBounds (25), c.row);
        EXPECT_EQ (rectangle.getOnButton().getBounds(), c.row.withWidth (25));
        EXPECT_EQ (rectangle.getInvertButton().getBounds(), c.row.withX (c.row.getX() + 30).withWidth (25));
        EXPECT_EQ (rectangle.getDiscardButton().getBounds(), c.row.withTrimmedLeft (c.row.getWidth() - 25));
        for (juce::Component* button : {static_cast<juce::Component*> (&rectangle.getOnButton()),
                                        static_cast<juce::Component*> (&rectangle.getInvertButton()),
                                        static_cast<juce::Component*> (&rectangle.getDiscardButton())})
            EXPECT_TRUE (button->isShowing());
        click ({5, 5});
    }

    // "Invert" shows the inverted icon for state 2, the plain one for 1; state 0 leaves it.
    EXPECT_EQ (rectangle.getInvertButton().getStyle().normalIcon, Appearance::Icons::Focus2_svg);
    focusModel().state.set (Model::FocusState::enabled);
    EXPECT_EQ (rectangle.getInvertButton().getStyle().normalIcon, Appearance::Icons::Focus1_svg);
    focusModel().state.set (Model::FocusState::disabled);
    EXPECT_EQ (rectangle.getInvertButton().getStyle().normalIcon, Appearance::Icons::Focus1_svg);
    focusModel().state.set (Model::FocusState::enabledInverted);
    drawInDisplay ({100, 100}, {200, 200});
    uitest::pump (20);

    // A click on "Invert" inverts back; on "ON" bypasses, which lights the button off and disables "Invert".
    const auto buttonCentre = [&] (juce::Component& button)
    { return focus().getLocalPoint (&button, button.getLocalBounds().getCentre()); };
    ASSERT_TRUE (rectangle.getOnButton().getToggleState());
    click (buttonCentre (rectangle.getInvertButton()));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return focusModel().state.get() == Model::FocusState::enabled; }));
    click (buttonCentre (rectangle.getOnButton()));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !focusModel().isNotBypassed.get(); }));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !rectangle.getOnButton().getToggleState(); }));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !rectangle.getInvertButton().isEnabled(); }));
    focusModel().isNotBypassed.set (true);
    EXPECT_TRUE (uitest::pumpUntil (
        [&] { return rectangle.getOnButton().getToggleState() && rectangle.getInvertButton().isEnabled(); }));

    // "Discard": the region goes with the click, the focus becomes enabled on a later turn.
    focusModel().state.set (Model::FocusState::enabledInverted);
    uitest::pump (20);
    const auto discard = buttonCentre (rectangle.getDiscardButton());
    press (discard);
    release (discard);
    EXPECT_EQ (focusModel().frequencyRange.get().getStart().getHz(), 0.0);
    EXPECT_EQ (focusModel().frequencyRange.get().getEnd().getHz(), 0.0);
    EXPECT_EQ (focusModel().azimuthRange.get(), juce::Range<double> (-1.0, 1.0));
    EXPECT_TRUE (shownSelection().isEmpty());
    EXPECT_FALSE (rectangle.getDiscardButton().isVisible());
    EXPECT_EQ (focusModel().state.get(), Model::FocusState::enabledInverted);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return focusModel().state.get() == Model::FocusState::enabled; }));
    EXPECT_FALSE (focus().getHasSelection());
}

TEST_F (FocusViewWindow, MovesAndEdgeDragsRefreshTheHighResolutionJobAFreshDrawingDoesNot)
{
    showExpanded();
    struct Case
    {
        const char* name;
        Point from, to; // display pixels
        bool refreshes;
    };
    // The selection after the first row: display (49, 60, 172, 172).
    const Case cases[] = {
        {"a fresh drawing", {71, 82}, {221, 232}, false},
        {"a move of the selection", {130, 140}, {150, 150}, true},
        {"a drag of its right edge", {69 + 172 - 3, 160}, {300, 160}, true},
        {"a click on it without movement", {150, 150}, {150, 150}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        arm();
        if (c.from == c.to)
            click (displayToFocus (c.from));
        else
            drawInDisplay (c.from, c.to);
        EXPECT_EQ (refreshed(), c.refreshes);
    }

    // The region emptied elsewhere: the first click only clears (and refreshes), the next one selects.
    application->getController<FocusController>()->setFocusRanges ({}, {-1.0, 1.0});
    arm();
    click (displayToFocus ({150, 150}));
    EXPECT_TRUE (shownSelection().isEmpty());
    EXPECT_FALSE (focus().getHasSelection());
    EXPECT_TRUE (refreshed());
    click (displayToFocus ({150, 150}));
    EXPECT_EQ (shownSelection(), Rect (128, 128, 45, 45));

    // Emptied again: a click that is dragged selects as usual.
    application->getController<FocusController>()->setFocusRanges ({}, {-1.0, 1.0});
    drawInDisplay ({150, 150}, {250, 250});
    EXPECT_EQ (shownSelection(), Rect (128, 128, 122, 122));
}

TEST_F (FocusViewWindow,
        TheRendererRunsExactlyWhileTheFocusIsOnExpandedAndPlayingAndANewSongClearsTheSelection)
{
    showExpanded();
    auto& engineState = file().getEngineState();
    for (const auto state :
         {Model::FocusState::disabled, Model::FocusState::enabled, Model::FocusState::enabledInverted})
        for (const bool expanded : {false, true})
            for (const bool playing : {false, true})
            {
                SCOPED_TRACE (juce::String ((int)state) + (expanded ? " expanded" : " collapsed") +
                              (playing ? " playing" : " stopped"));
                focusModel().state.set (state);
                viewState().isFocusExpanded.set (expanded);
                engineState.setPlaying (playing);
                EXPECT_EQ (rendererRuns(), state != Model::FocusState::disabled && expanded && playing);
            }
    engineState.setPlaying (false);
    focusModel().state.set (Model::FocusState::enabled);
    viewState().isFocusExpanded.set (true);
    uitest::pump (20);

    // A new song: no selection on the display or its cover, even before anything else is shown.
    click (displayToFocus ({100, 100}));
    ASSERT_FALSE (shownSelection().isEmpty());
    file().clear();
    EXPECT_TRUE (shownSelection().isEmpty());
    EXPECT_TRUE (display().getSelection().isEmpty());
    analyse();
    EXPECT_TRUE (shownSelection().isEmpty());

    // A project brings its region: it shows once the song is there.
    file().clear();
    file().setState (Model::File::audioLoaded);
    application->getController<FocusController>()->setFocusRanges ({Frequency (200.0), Frequency (2000.0)},
                                                                   {-0.5, 0.5});
    file().setState (Model::File::analysed);
    const int W = display().getWidth();
    EXPECT_EQ (shownSelection().getX(), juce::roundToInt (W * 0.25));
    EXPECT_EQ (shownSelection().getY(), display().getRoundedPositionOfFrequency (Frequency (2000.0)));
}

TEST_F (FocusViewWindow, SmallSizesGiveTheDisplayNoSizeButTheLabelsTheirPlaces)
{
    showExpanded();
    struct Case
    {
        int w, h;
        Rect display;
    };
    const Case cases[] = {{60, 36, {29, 18, 0, 0}}, {61, 37, {29, 18, 1, 1}}, {300, 200, {29, 18, 240, 164}}};
    Focus& f = focus();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        f.setSize (c.w, c.h);
        EXPECT_EQ (f.getDisplay().getBounds(), c.display);
        EXPECT_EQ (f.getTopAzimuthLabels().getBounds(), Rect (29, 0, c.display.getWidth(), 18));
        EXPECT_EQ (f.getBottomAzimuthLabels().getBounds(),
                   Rect (29, c.display.getBottom(), c.display.getWidth(), c.h - c.display.getHeight() - 18));
        EXPECT_EQ (f.getLeftFrequencyLabels().getBounds(), Rect (0, 18, 30, c.display.getHeight()));
        EXPECT_EQ (f.getRightFrequencyLabels().getBounds(),
                   Rect (c.display.getRight(), 18, c.w - c.display.getRight(), c.display.getHeight()));
        // "L" at the left, "C" in the middle, "R" at the right, each 20 wide unless there is less room.
        auto& top = f.getTopAzimuthLabels();
        const int a = c.display.getWidth();
        EXPECT_EQ (top.getLabel (0).getX(), 0);
        EXPECT_EQ (top.getLabel (1).getX(),
                   juce::jlimit (0, juce::jmax (0, a - 20), juce::roundToInt (a * 0.5) - 10));
        EXPECT_EQ (top.getLabel (2).getX(), juce::jmax (0, a - 20));
        // Each frequency label centred on its grid line.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (f.getLeftFrequencyLabels().getLabel (i).getBounds().getCentreY(),
                       f.getDisplay().getRoundedPositionOfFrequency (
                           Frequency (FrequencyGridLabels::frequenciesHz[i])));
    }
    EXPECT_EQ (f.getLeftFrequencyLabels().getLabel (1).getText(), "1 k");
    EXPECT_EQ (f.getTopAzimuthLabels().getLabel (2).getText(), "R");
}

/** How many pixels of the area are within blending's rounding of the colour. */
int countNear (const juce::Image& image, Rect area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += uitest::colourDistance (image.getPixelAt (x, y).withAlpha (1.0f),
                                             colour.withAlpha (1.0f)) <= 3;
    return count;
}

TEST_F (FocusViewWindow, ScreenshotsOfTheExpandedViewWithASelectionInBothModes)
{
    showExpanded();
    drawInDisplay ({100, 100}, {260, 260});
    const auto selection = shownSelection();
    ASSERT_EQ (selection, Rect (78, 78, 182, 182));
    const auto background = display().findColour (AnimatedFocusDisplay::backgroundColourId);
    const auto shaded = [&] (int alpha)
    { return background.interpolatedWith (juce::Colours::black, alpha / 255.0f); };

    for (const auto state : {Model::FocusState::enabled, Model::FocusState::enabledInverted})
    {
        const bool inverted = state == Model::FocusState::enabledInverted;
        SCOPED_TRACE (inverted ? "inverted" : "enabled");
        focusModel().state.set (state);
        uitest::pump (50);
        juce::Image picture;
        const auto area = window().getLocalArea (&focus(), focus().getLocalBounds());
        ASSERT_TRUE (uitest::pumpUntil (
            [&]
            {
                picture = uitest::grabWindow (peer());
                return picture.isValid();
            }));
        const auto shot = picture.getClippedImage (area);
        focustest::keepScreenshot (shot, inverted ? "focus-view-inverted.png" : "focus-view-enabled.png");

        // Inside the selection (clear of its outline) and a strip of the display left of it: the one kept
        // shows the plain background, the one removed is shaded; grid lines take only a few pixels.
        const auto origin = focus().getDisplayBounds().getPosition();
        const auto inside = (selection.reduced (4) + origin);
        const auto outside =
            Rect (2, selection.getY() + 4, selection.getX() - 6, selection.getHeight() - 8) + origin;
        const auto keptColour = background, removedColour = shaded (inverted ? 230 : 153);
        const auto& kept = inverted ? outside : inside;
        const auto& removed = inverted ? inside : outside;
        EXPECT_GT (countNear (shot, kept, keptColour), kept.getWidth() * kept.getHeight() * 3 / 4);
        EXPECT_GT (countNear (shot, removed, removedColour),
                   removed.getWidth() * removed.getHeight() * 3 / 4);
        EXPECT_TRUE (focus().getSelectionRectangle().getDiscardButton().isShowing());
    }
}

} // namespace
