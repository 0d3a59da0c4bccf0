#include "Feature.h"

#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/MainView/Feature.h>
#include <Vendrall/Features/MainView/MainViewTestSupport.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>
#include <dsp/coloredwaveform/WaveformContainer.h>
#include <ui/testing/UiTestSupport.h>
#include <ui/testing/WindowPicture.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall::Features::WaveformView
{
namespace
{
namespace MT = MusicTheory;
using Gesture = TouchGestureRecognizer::Gesture;
using Reading = MainView::CommonTouchGestures::Reading;

constexpr juce::CommandID showWaveform = showWaveformInLoopView;

/**
    The main view's feature and this one as the builder makes them, in the real main window with its top
    bar (the window fills {60, 40, 1200, 700} of the screen; no window manager), the main view shown. The
    song: eight 4/4 bars at 120 bpm (16 s) of full-level waveform, chords C F G Am, not yet analysed; the
    loop 4 s to 8 s. Keys and the mouse go through the window's peer; touch, which this platform's window
    system does not deliver, as gesture records.
*/
struct WaveformViewTest : MainView::testing::MainViewTest, ViewStateController::MainViewHooks
{
    static constexpr double songSeconds = 16.0;

    WaveformViewTest()
    {
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        application->addController (std::make_unique<EngineStateController> (*application));
        application->addController (std::make_unique<ViewStateController> (*application))
            .setMainViewHooks (this);
        makeSong (120.0, MT::TimeSignature::fourFour(), 8);
        setFullLevelWaveform();
        auto& chords = file().getAnalysis().chords;
        chords.addChord (0.0, MT::Chord (MT::PitchClass::C, MT::ChordType::major));
        chords.addChord (2.0, MT::Chord (MT::PitchClass::F, MT::ChordType::major));
        chords.addChord (4.0, MT::Chord (MT::PitchClass::G, MT::ChordType::major));
        chords.addChord (6.0, MT::Chord (MT::PitchClass::A, MT::ChordType::minor));
        viewState().loopViewContent.set (Model::LoopViewContent::waveform);
        showLoop ({4.0, 8.0});

        bar = MainView::testing::openMainWindow (*application, {60, 40, 1200, 700});

        application->addFeature (std::make_unique<MainView::Feature> (*application));
        application->addFeature (std::make_unique<Feature> (*application));
        mainView = application->getFeature<MainView::Feature>();
        feature = application->getFeature<Feature>();
        mainView->initialise();
        feature->initialise();
        viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
        MainView::testing::bringMainWindowToFront (*application);
    }

    ~WaveformViewTest() override
    {
        application->getController<ViewStateController>()->setMainViewHooks (nullptr);
        MainView::testing::closeMainWindow (*application, bar);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    void showMainMenu() override {}
    void showProjectSidebar() override {}
    void setLoopViewContent (juce::Component* c) override { mainView->setLoopViewContent (c); }

    /** 30 full-level values a second over the whole song. */
    void setFullLevelWaveform()
    {
        setWaveform ([] (double) { return 1.0f; });
    }

    /** 30 values a second over the whole song, each at the level for its time. */
    template <typename Level> void setWaveform (Level level)
    {
        constexpr float rate = 48000.0f;
        constexpr int valuesPerSecond = 30;
        auto container = std::make_unique<ostColoredWaveform::WaveformContainer> (
            rate, 1, juce::roundToInt (rate / valuesPerSecond),
            static_cast<int> (ostColoredWaveform::kAbsMaxAmplitude));
        for (int i = 0; i < juce::roundToInt (songSeconds * valuesPerSecond); ++i)
        {
            ostColoredWaveform::WaveformSample sample;
            const float a = level (static_cast<double> (i) / valuesPerSecond);
            sample.amplitude = {-a, a};
            container->append ({sample});
        }
        file().getAnalysis().getWaveform() = std::move (container);
    }

    void analyse()
    {
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);
        uitest::pump (20);
    }

    void showLoop (juce::Range<double> range)
    {
        viewState().zoomBounds.set (range);
        viewState().zoomBoundsPreview.set (range);
    }

    void setPlaying (bool shouldPlay)
    {
        engineState().setPlaying (shouldPlay);
        uitest::pump (10);
    }

    juce::ApplicationCommandInfo commandInfo()
    {
        juce::ApplicationCommandInfo info (showWaveform);
        application->getCommandManager().getTargetForCommand (showWaveform, info);
        return info;
    }

    static std::vector<juce::Component*> childrenOf (const juce::Component& c)
    {
        std::vector<juce::Component*> children;
        for (auto* child : c.getChildren())
            children.push_back (child);
        return children;
    }

    /** The stacking the content must have after a complete stacking, bottom to top. */
    std::vector<juce::Component*> expectedStack()
    {
        auto& i = impl();
        return {&i.getBeatGridMarks(),
                &i.getBarNumberMarks(),
                i.getTemporaryLoopMarkers(),
                &view(),
                &i.getChordLayer(),
                &i.getNavigationButtons(),
                &i.getBarNumbersTooltipArea(),
                &i.getChordBarTooltipArea(),
                &i.getPlayCursorLayer()};
    }

    // Pointer events through the peer; the X pointer stays where it is, so that the server sends no
    // motion events of its own in the middle of a drag.
    juce::Point<float> inWindow (juce::Point<int> viewPoint)
    {
        return window().getLocalPoint (&view(), viewPoint).toFloat();
    }
    void send (juce::Point<int> viewPoint, juce::ModifierKeys modifiers)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow (viewPoint),
                                 modifiers, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTimeMs += 10);
        uitest::pump (5);
    }
    void pressAt (juce::Point<int> p)
    {
        eventTimeMs += 2000; // a new gesture, never a double click
        send (p, {});
        send (p, juce::ModifierKeys::leftButtonModifier);
    }
    /** Presses, then moves in eight steps by the travel, keeping the button down. */
    void dragBy (juce::Point<int> start, int travel)
    {
        pressAt (start);
        for (int i = 1; i <= 8; ++i)
            send (start + juce::Point<int> (travel * i / 8, 0), juce::ModifierKeys::leftButtonModifier);
    }
    void releaseAt (juce::Point<int> p) { send (p, {}); }

    /** Waits until the preview is the range, to the tolerance. */
    bool previewIs (juce::Range<double> expected, double tolerance = 1e-9)
    {
        return uitest::pumpUntil (
            [&]
            {
                const auto preview = viewState().zoomBoundsPreview.get();
                return std::abs (preview.getStart() - expected.getStart()) <= tolerance &&
                       std::abs (preview.getEnd() - expected.getEnd()) <= tolerance;
            });
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::ViewState& viewState() { return file().getViewState(); }
    Model::EngineState& engineState() { return file().getEngineState(); }
    LoopViewContent& content() { return feature->getContent(); }
    LoopViewContent::Impl& impl() { return content().getImpl(); }
    ZoomBoundsWaveformView& view() { return impl().getView(); }

    std::unique_ptr<Views::TopBar> bar;
    MainView::Feature* mainView = nullptr;
    Feature* feature = nullptr;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

//==============================================================================
TEST_F (WaveformViewTest, TheCommandIsDisabledWithoutASongAndOtherwiseShowsTheWaveformInTheMainView)
{
    const juce::KeyPress ctrl1 ('1', juce::ModifierKeys::ctrlModifier, 0);
    viewState().loopViewContent.set (Model::LoopViewContent::pianoRoll);

    auto info = commandInfo();
    EXPECT_EQ (info.shortName, "Show waveform");
    EXPECT_EQ (info.categoryName, juce::translate ("cmdCategoryView"));
    ASSERT_EQ (info.defaultKeypresses.size(), 1);
    EXPECT_EQ (info.defaultKeypresses[0], ctrl1);
    EXPECT_NE (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
    EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isTicked, 0);

    // Without an analysed song the key changes nothing and the loop view stays empty.
    uitest::pressKey (peer(), ctrl1);
    EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::pianoRoll);
    EXPECT_EQ (mainView->getLoopViewContent(), nullptr);

    analyse();
    EXPECT_EQ (commandInfo().flags & juce::ApplicationCommandInfo::isDisabled, 0);
    // Another view shown: the command brings the main view back with the waveform in its loop view.
    viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);
    uitest::pressKey (peer(), ctrl1);
    EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::waveform);
    EXPECT_EQ (viewState().mainWindowContent.get(), Model::MainWindowContent::mainView);
    EXPECT_NE (commandInfo().flags & juce::ApplicationCommandInfo::isTicked, 0);
    EXPECT_EQ (mainView->getLoopViewContent(), &content());
    EXPECT_TRUE (content().isShowing());
    EXPECT_EQ (childrenOf (content()), expectedStack());
}

TEST_F (WaveformViewTest, TheContentIsInstalledOnceAnalysedAndStacksItsLayersAroundTheView)
{
    // Nothing stacked before the analysis, and the loop view still empty.
    EXPECT_EQ (content().getNumChildComponents(), 0);
    EXPECT_EQ (mainView->getLoopViewContent(), nullptr);
    EXPECT_EQ (Features::HelpOverlays::getTooltipId (content()), "tooltipWaveformView");

    analyse();
    EXPECT_EQ (mainView->getLoopViewContent(), &content());
    EXPECT_EQ (childrenOf (content()), expectedStack());
    for (auto* c : childrenOf (content()))
        EXPECT_TRUE (c->isVisible());

    // The view below the markers' strip, over the rest of the content.
    const int w = content().getWidth(), h = content().getHeight();
    ASSERT_GT (h, 100);
    EXPECT_EQ (view().getBounds(), juce::Rectangle<int> (0, 18, w, h - 18));

    // Switched away, the content is emptied; switched back, the same order again.
    viewState().loopViewContent.set (Model::LoopViewContent::pianoRoll);
    uitest::pump (10);
    EXPECT_EQ (content().getNumChildComponents(), 0);
    viewState().loopViewContent.set (Model::LoopViewContent::waveform);
    uitest::pump (10);
    EXPECT_EQ (childrenOf (content()), expectedStack());
    EXPECT_EQ (mainView->getLoopViewContent(), &content());
}

TEST_F (WaveformViewTest, ChoosingTheWaveformPutsItBackInPlaceOfAnotherContentAndAfterTheLoopViewWasEmptied)
{
    analyse();
    ASSERT_EQ (mainView->getLoopViewContent(), &content());

    // Another content (as the piano roll's) takes the loop view; the waveform's comes back when chosen.
    juce::Component other;
    viewState().loopViewContent.set (Model::LoopViewContent::pianoRoll);
    mainView->setLoopViewContent (&other);
    EXPECT_EQ (content().getNumChildComponents(), 0);
    viewState().loopViewContent.set (Model::LoopViewContent::waveform);
    EXPECT_EQ (mainView->getLoopViewContent(), &content());
    EXPECT_TRUE (content().isShowing());
    EXPECT_EQ (childrenOf (content()), expectedStack());

    // The main view chosen without a song empties the loop view; the next analysis fills it again.
    file().clear();
    viewState().loopViewContent.set (Model::LoopViewContent::waveform);
    viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);
    viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
    EXPECT_EQ (mainView->getLoopViewContent(), nullptr);
    makeSong (120.0, MT::TimeSignature::fourFour(), 8);
    setFullLevelWaveform();
    analyse();
    EXPECT_EQ (mainView->getLoopViewContent(), &content());
    EXPECT_EQ (childrenOf (content()), expectedStack());
}

TEST_F (WaveformViewTest, NoteEditModeAndDragsHideTheLayersTheyCover)
{
    analyse();
    auto& i = impl();
    file().getEditState().isInNoteEditMode.set (true);
    EXPECT_FALSE (i.getChordLayer().isVisible());
    EXPECT_FALSE (i.getChordBarTooltipArea().isVisible());
    EXPECT_FALSE (i.getNavigationButtons().isVisible());
    EXPECT_TRUE (i.getPlayCursorLayer().isVisible());
    EXPECT_TRUE (view().isVisible());
    file().getEditState().isInNoteEditMode.set (false);
    EXPECT_TRUE (i.getChordLayer().isVisible());
    EXPECT_TRUE (i.getNavigationButtons().isVisible());

    // A drag on the view hides the play cursor and the buttons until it is over.
    const juce::Point<int> start (view().getWidth() / 2, view().getHeight() / 2);
    dragBy (start, -100);
    ASSERT_TRUE (view().isDragging());
    EXPECT_EQ (view().getPreviewInterval(), ZoomBoundsWaveformView::previewIntervalMs);
    EXPECT_FALSE (i.getPlayCursorLayer().isVisible());
    EXPECT_FALSE (i.getNavigationButtons().isVisible());
    releaseAt (start + juce::Point<int> (-100, 0));
    EXPECT_FALSE (view().isDragging());
    EXPECT_EQ (view().getPreviewInterval(), 0);
    EXPECT_TRUE (i.getPlayCursorLayer().isVisible());
    EXPECT_TRUE (i.getNavigationButtons().isVisible());
}

TEST_F (WaveformViewTest, TheWaveformFillsTheMiddleOfTheBandBetweenTheMargins)
{
    analyse();
    ZoomBoundsWaveformView standalone (*application);
    struct Case
    {
        int height;
        juce::Rectangle<int> area; // where the full-level waveform must lie
    };
    // Band = height - 26 - 44; the waveform leaves an eighth of it free above and below.
    const Case cases[] = {{60, {}}, {70, {}}, {300, {0, 72, 400, 174}}, {231, {0, 64, 400, 121}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        const auto area = ZoomBoundsWaveformView::getWaveformArea (400, c.height);
        if (c.area.isEmpty())
            EXPECT_TRUE (area.isEmpty());
        else
            EXPECT_EQ (area, c.area);
        standalone.setSize (400, c.height);
        const auto image = uitest::render (standalone);
        int paintedOutside = 0, paintedInside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++(c.area.contains (x, y) ? paintedInside : paintedOutside);
        EXPECT_EQ (paintedOutside, 0);
        if (c.area.isEmpty())
            continue;
        // Full level reaches the area's top and bottom rows all along.
        EXPECT_GT (paintedInside, c.area.getWidth() * c.area.getHeight() * 9 / 10);
        EXPECT_GT (image.getPixelAt (200, c.area.getY()).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (200, c.area.getBottom() - 1).getAlpha(), 0);
        EXPECT_TRUE (standalone.isPreviewPending());
    }

    // What the window shows: the waveform under the chord lane, between the bar numbers and the buttons.
    uitest::pump (200);
    Vendrall::testing::keepScreenshot (uitest::grabWindow (peer()), "waveform-view.png");
}

TEST_F (WaveformViewTest, ADragPreviewsTheRangeStopsAtTheSongsEndsAndReleaseShiftsTheLoopOnTheBeats)
{
    analyse();
    const int w = view().getWidth();
    // The song's beats are eighth notes: the view-state controller moves the loop onto them.
    constexpr double beatSeconds = 0.25;
    // The loop is 4 s over the view's width.
    const auto pixelsFor = [w] (double seconds) { return juce::roundToInt (seconds * w / 4.0); };
    struct Case
    {
        const char* name;
        juce::Range<double> loop;
        double travelSeconds; // negative: to the left, later in the song
        bool clamped;
    };
    const Case cases[] = {
        {"left", {4.0, 8.0}, -2.3, false},
        {"right", {8.0, 12.0}, 2.3, false},
        // Stopped where the song's start reaches the left edge, or its end the right edge.
        {"past the start", {1.0, 5.0}, 2.5, true},
        {"past the end", {11.0, 15.0}, -2.5, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showLoop (c.loop);
        uitest::pump (10);
        const int travel = pixelsFor (c.travelSeconds);
        const juce::Point<int> start (w / 2, view().getHeight() / 2);
        dragBy (start, travel);
        ASSERT_TRUE (view().isDragging());
        EXPECT_EQ (viewState().zoomBounds.get(), c.loop);

        // The drag begins where the recogniser saw one, a little after the press: the offset tells how
        // far the content moved, and the preview follows it by the time of the whole pixels it moved.
        const int draggedPixels = juce::roundToInt (view().getOffset().x * static_cast<float> (w));
        const double dragged = -draggedPixels * 4.0 / w;
        const double songEnd = songSeconds - c.loop.getEnd();
        if (c.clamped)
        {
            const double edge = c.travelSeconds > 0 ? -c.loop.getStart() : songEnd;
            EXPECT_NEAR (dragged, edge, 0.5 * 4.0 / w); // the edge's pixel, rounded
        }
        else
        {
            EXPECT_GT (std::abs (dragged), 1.5);
            EXPECT_LE (std::abs (dragged), std::abs (c.travelSeconds) + 1e-9);
        }
        EXPECT_TRUE (previewIs (c.loop + dragged)) << viewState().zoomBoundsPreview.get().getStart();

        releaseAt (start + juce::Point<int> (travel, 0));
        EXPECT_FALSE (view().isDragging());
        const double shift =
            juce::jlimit (-c.loop.getStart(), songEnd, std::round (dragged / beatSeconds) * beatSeconds);
        EXPECT_EQ (viewState().zoomBounds.get(), c.loop + shift);
        EXPECT_TRUE (previewIs (c.loop + shift));
    }
}

TEST_F (WaveformViewTest, OnlyACompletedDragShiftsTheLoopAndAnyOtherEndingRestoresThePreview)
{
    analyse();
    auto& gestures = impl().getGestures();
    const int w = view().getWidth();
    struct Case
    {
        const char* name;
        Gesture::Type type;
        int inputType; // 0 mouse, 1 touch
        bool shifts;
    };
    const Case cases[] = {{"mouse drag", Gesture::drag, 0, true},
                          {"mouse swipe", Gesture::swipe, 0, true},
                          {"touch swipe", Gesture::swipe, 1, false},
                          {"pinch", Gesture::pinch, 1, false},
                          {"press", Gesture::press, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showLoop ({4.0, 8.0});
        // Two seconds to the left, through the drag offset the gestures move.
        const auto origin = view().localPointToGlobal (juce::Point<int> (w / 2, 100));
        view().setDragOffset ({origin});
        view().setDragOffset ({origin - juce::Point<int> (w / 2, 0)});
        ASSERT_TRUE (previewIs ({6.0, 10.0}, 4.0 / w));

        Reading reading;
        reading.gesture.type = c.type;
        reading.gesture.inputType = c.inputType;
        reading.gesture.numPointers = c.type == Gesture::pinch ? 2 : 1;
        gestures.gestureEnded (reading);
        EXPECT_FALSE (view().isDragging());
        const juce::Range<double> expected =
            c.shifts ? juce::Range<double> (6.0, 10.0) : juce::Range<double> (4.0, 8.0);
        EXPECT_EQ (viewState().zoomBounds.get(), expected);
        EXPECT_TRUE (previewIs (expected));
    }

    // An ending without a drag running changes nothing.
    showLoop ({4.0, 8.0});
    viewState().zoomBoundsPreview.set ({5.0, 9.0});
    Reading reading;
    reading.gesture.type = Gesture::drag;
    gestures.gestureEnded (reading);
    EXPECT_EQ (viewState().zoomBounds.get(), juce::Range<double> (4.0, 8.0));
    EXPECT_EQ (viewState().zoomBoundsPreview.get(), juce::Range<double> (5.0, 9.0));
}

TEST_F (WaveformViewTest, DragsFollowOnlyOneHorizontalFingerOnTheViewWhileNotScrubbing)
{
    analyse();
    auto& gestures = impl().getGestures();
    const auto moved = [&] (int numPointers, bool scrubbing, juce::Component* under, int direction)
    {
        engineState().setScrubbing (scrubbing);
        Reading first;
        first.gesture.type = Gesture::press;
        first.gesture.component = under;
        gestures.gestureChanged (first); // a new gesture: the axis is latched afresh
        Reading reading;
        reading.gesture.type = Gesture::drag;
        reading.gesture.numPointers = numPointers;
        reading.gesture.component = under;
        reading.gesture.startPosition = {300, 100};
        reading.gesture.position = {200, 100};
        reading.direction = direction;
        gestures.gestureChanged (reading);
        const bool dragging = view().isDragging();
        view().resetDragOffset();
        engineState().setScrubbing (false);
        return dragging;
    };
    constexpr int up = 1, left = 3;
    EXPECT_TRUE (moved (1, false, &view(), left));
    EXPECT_FALSE (moved (2, false, &view(), left));
    EXPECT_FALSE (moved (1, true, &view(), left));
    EXPECT_FALSE (moved (1, false, &view(), up));
    EXPECT_FALSE (moved (1, false, &impl().getChordLayer(), left));
}

TEST_F (WaveformViewTest, WhilePlayingInAScrollingChordModePressesOnTheStripMissTheView)
{
    analyse();
    using M = Model::ChordBarMode;
    struct Case
    {
        M mode;
        bool playing;
        int lowestHitY; // the first row the view answers
    };
    const Case cases[] = {{M::normal, false, 1},    {M::normal, true, 1},       {M::scrolling, false, 1},
                          {M::scrolling, true, 33}, {M::scrollingXL, false, 1}, {M::scrollingXL, true, 49}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << static_cast<int> (c.mode) << (c.playing ? " playing" : ""));
        model().settings.chordBarMode.set (c.mode);
        setPlaying (c.playing);
        EXPECT_FALSE (view().hitTest (10, c.lowestHitY - 1));
        EXPECT_TRUE (view().hitTest (10, c.lowestHitY));
        EXPECT_TRUE (view().hitTest (10, view().getHeight() - 1));
    }
    setPlaying (false);
}

TEST_F (WaveformViewTest, AnAnalysedSongsFirstPictureShowsItsLoop)
{
    // Quiet in the first bar, louder bar by bar after it, so that every range draws its own picture.
    setWaveform ([] (double t) { return t < 2.0 ? 0.1f : static_cast<float> (0.3 + 0.04 * t); });
    const juce::Range<double> firstBar (0.0, 2.0), wholeSong (0.0, songSeconds);
    analyse();
    viewState().zoomBounds.set (wholeSong);
    ASSERT_TRUE (previewIs (wholeSong));
    ASSERT_TRUE (uitest::pumpUntil ([&] { return view().getWidth() > 0 && view().getHeight() > 0; }));
    const auto picture = [&] { return view().createComponentSnapshot (view().getLocalBounds()); };
    const auto samePicture = [] (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                    return false;
        return true;
    };
    const auto whole = picture();

    // The song is read again: its analysis ends and sets the first section as the region in one message,
    // and the view paints before the message loop turns again.
    file().setState (Model::File::audioLoaded);
    file().setState (Model::File::analysed);
    viewState().zoomBounds.set (firstBar);
    const auto first = picture();

    viewState().zoomBounds.set ({4.0, 8.0});
    ASSERT_TRUE (previewIs ({4.0, 8.0}));
    viewState().zoomBounds.set (firstBar);
    ASSERT_TRUE (previewIs (firstBar));
    const auto later = picture();

    EXPECT_FALSE (samePicture (whole, later)) << "the two ranges must draw differently";
    EXPECT_TRUE (samePicture (first, later));
}

} // namespace
} // namespace ostrel::Vendrall::Features::WaveformView
