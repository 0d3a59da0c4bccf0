#include "ChordBarTouchGestures.h"

#include "ChordBar.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <cmath>
#include <string>
#include <vector>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{
namespace MT = MusicTheory;
using Input = juce::MouseInputSource::InputSourceType;

/**
    The chord lane as the chord layer lays it out: the bar across its top, 44 pixels high; while the song
    plays in a scrolling chord mode the scrolling chords take the bar's place and the lane is 52 high.
    The gestures listen to the lane, as they listen to the chord layer.
*/
struct LaneStandIn : juce::Component
{
    static constexpr int scrollingHeight = 52;

    explicit LaneStandIn (Application& app) : application (app), bar (app), gestures (app, *this, bar)
    {
        addAndMakeVisible (bar);
    }

    bool showsScrollingChords() const
    {
        auto& model = application.getModel();
        return model.file.getEngineState().isPlaying() &&
               model.settings.chordBarMode.get() != Model::ChordBarMode::normal;
    }

    int getPreferredHeight() const { return showsScrollingChords() ? scrollingHeight : ChordBar::barHeight; }

    void resized() override
    {
        bar.setVisible (!showsScrollingChords());
        bar.setBounds (0, 0, getWidth(), ChordBar::barHeight);
        bar.updateLabels();
    }

    Application& application;
    ChordBar bar;
    ChordBarTouchGestures gestures;
};

/** The loop view: the lane 18 pixels below its top, as in the normal chord-bar mode. */
struct LoopViewStandIn : juce::Component
{
    static constexpr int laneTop = 18;

    explicit LoopViewStandIn (Application& app) : lane (app) { addAndMakeVisible (lane); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    void resized() override { lane.setBounds (0, laneTop, getWidth(), lane.getPreferredHeight()); }

    LaneStandIn lane;
};

/** What the recogniser reported, so that a test waits for a gesture to be over. */
struct GestureCounter : TouchGestureRecognizer::Listener
{
    void longPressed (const TouchGestureRecognizer&) override { ++longPresses; }
    void gestureEnded (const TouchGestureRecognizer&) override { ++ends; }
    int longPresses = 0, ends = 0;
};

enum class Place
{
    label,     // the F chord's label, away from its chevron
    chevron,   // the F chord's chevron
    empty,     // right of the G chord's label, where G sounds
    beforeAll, // before the first chord
    low,       // empty, below the lane's top 32 pixels
    cutOff,    // the last shown label, cut off by the bar's right edge
    offTheBar  // the lane below the (hidden) bar
};

const char* describe (Place place)
{
    static const char* names[] = {"label", "chevron", "empty", "before all", "low", "cut off", "off the bar"};
    return names[static_cast<int> (place)];
}

/**
    The real main window with its top bar, a loop view with the lane as its content, the real chord edit
    controller (recorded through its listener), the engine (for the play position) and a song of 24 s at 60
    quarter notes a minute (its beats, eighth notes, every 0.5 s) with chords C F G Am C F at 1, 2, 4, 6, 11.5
   and 14 s in C major. The loop view shows 0 to 12 s at 100 pixels a second. Pointer input goes through the
   window's peer, with event times of the test's own, the X pointer left where it is (its own motion events
   could end a drag).
*/
struct ChordBarTouchGesturesTest : Vendrall::testing::ViewTest, ChordEditController::Listener
{
    ChordEditController& editor =
        application->addController (std::make_unique<ChordEditController> (*application));

    ChordBarTouchGesturesTest()
    {
        model().settings.chordBarMode.set (Model::ChordBarMode::normal);
        // The engine first: it takes the song up when the analysis is applied.
        application->getEngine().createImplementation (*application);
        makeSong();

        uitest::movePointer ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        window().initialise (*application, &topBar);
        topBar.initialise (*application);
        window().setBounds (60, 40, 1200, 700);
        EXPECT_TRUE (uitest::bringToFront (window()));

        loopView = std::make_unique<LoopViewStandIn> (*application);
        window().setMainContent (loopView.get(), false);
        showRange (0.0, bar().getWidth() / pixelsPerSecond);
        uitest::pump (20);

        gestures().getRecogniser().addListener (&counter);
        editor.addListener (this);
        application->getUndoManager().clearUndoHistory();
    }

    ~ChordBarTouchGesturesTest() override
    {
        editor.removeListener (this);
        gestures().getRecogniser().removeListener (&counter);
        window().closeAllOverlays();
        uitest::pump (20);
        window().setMainContent (nullptr, false);
        loopView = nullptr;
        uitest::pump (20);
        application->setMainWindow (nullptr);
        uitest::pump (20);
    }

    static constexpr double pixelsPerSecond = 100.0;
    static constexpr double beatSeconds = 0.5;

    void makeSong()
    {
        auto& file = model().file;
        auto& analysis = file.getAnalysis();
        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        analysis.timeSignature.set (MT::TimeSignature::fourFour());
        analysis.tempo.set (Model::Tempo (60.0));
        // The song's beats are eighth notes; at 60 quarter notes a minute one every half second.
        for (int i = 0; i < 48; ++i)
            analysis.beats.addBeat (beatSeconds * i, i % 8);
        file.length.set (juce::RelativeTime (24.0));
        file.updateGrids();

        const std::pair<double, MT::Chord> chordsToAdd[] = {
            {1.0, MT::Chord (MT::PitchClass::C, MT::ChordType::major)},
            {2.0, MT::Chord (MT::PitchClass::F, MT::ChordType::major)},
            {4.0, MT::Chord (MT::PitchClass::G, MT::ChordType::major)},
            {6.0, MT::Chord (MT::PitchClass::A, MT::ChordType::minor)},
            {11.5, MT::Chord (MT::PitchClass::C, MT::ChordType::major)},
            {14.0, MT::Chord (MT::PitchClass::F, MT::ChordType::major)}};
        for (const auto& [time, chord] : chordsToAdd)
            analysis.chords.addChord (time, chord);

        // Playback runs over the whole song, so that every position the gestures choose is the engine's.
        file.getEngineState().isLooping.set (false);
        file.getEngineState().loopBounds.set ({juce::RelativeTime (0.0), juce::RelativeTime (24.0)});
        file.setState (Model::File::analysed);
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    juce::Component& content() { return *window().getContentComponent(); }
    LaneStandIn& lane() { return loopView->lane; }
    ChordBar& bar() { return loopView->lane.bar; }
    ChordBarTouchGestures& gestures() { return loopView->lane.gestures; }

    Model::Chords& chords() { return model().file.getAnalysis().chords; }
    Model::Chord& chordAt (double time)
    {
        for (auto* chord : chords())
            if (chord->timestamp.get().inSeconds() == time)
                return *chord;
        throw std::runtime_error ("no chord at " + std::to_string (time));
    }
    ChordLabel& labelAt (double time) { return *bar().getLabelForChord (&chordAt (time)); }
    std::vector<double> chordTimes()
    {
        std::vector<double> times;
        for (auto* chord : chords())
            times.push_back (chord->timestamp.get().inSeconds());
        return times;
    }

    void showRange (double start, double end)
    {
        auto& view = model().file.getViewState();
        view.zoomBounds.set ({start, end});
        view.zoomBoundsPreview.set ({start, end});
    }

    /** Playing (at the position) or stopped, the lane laid out as the chord layer would then. */
    void setPlaying (bool shouldPlay, double position = 9.0)
    {
        model().file.getEngineState().setPlayPosition (position);
        model().file.getEngineState().setPlaying (shouldPlay);
        loopView->resized();
        lane().resized();
    }

    double enginePosition()
    {
        const auto& player = application->getEngine().getImpl()->engineProcessor.getFilePlayer();
        return player.getPosition()->getTimeInSeconds().orFallback (-1.0);
    }

    /** A point of the lane, in its own coordinates, for a place of the song above. */
    juce::Point<int> pointFor (Place place)
    {
        switch (place)
        {
        case Place::label:
            return {215, 8};
        case Place::chevron:
        {
            auto& label = labelAt (2.0);
            return lane().getLocalPoint (&label, label.getIconArea().getCentre().roundToInt());
        }
        case Place::empty:
            return {520, 16};
        case Place::beforeAll:
            return {60, 16};
        case Place::low:
            return {520, 38};
        case Place::cutOff:
            return {1170, 10};
        case Place::offTheBar:
            return {520, 48};
        }
        return {};
    }

    juce::Point<float> inPeer (juce::Point<int> lanePoint)
    {
        return window().getLocalPoint (&lane(), lanePoint).toFloat();
    }

    //==============================================================================
    void send (Input input, juce::Point<int> lanePoint, juce::ModifierKeys buttons)
    {
        peer().handleMouseEvent (input, inPeer (lanePoint), buttons, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTimeMs += 10);
    }

    /** Pointer down, well after the last gesture so that it never makes a double click. */
    void press (Input input, juce::Point<int> lanePoint, juce::ModifierKeys button)
    {
        eventTimeMs += 2000;
        send (input, lanePoint, {});
        send (input, lanePoint, button);
        uitest::pump (5);
    }

    /** Pointer down until the recogniser reports a long press. */
    bool longPress (Input input, juce::Point<int> lanePoint, juce::ModifierKeys button = left)
    {
        const int before = counter.longPresses;
        press (input, lanePoint, button);
        return uitest::pumpUntil ([&] { return counter.longPresses > before; });
    }

    void moveTo (Input input, juce::Point<int> lanePoint, juce::ModifierKeys button = left)
    {
        send (input, lanePoint, button);
        uitest::pump (5);
    }

    /** Pointer up, and the gesture over. */
    bool release (Input input, juce::Point<int> lanePoint)
    {
        const int before = counter.ends;
        send (input, lanePoint, {});
        return uitest::pumpUntil ([&] { return counter.ends > before; });
    }

    /** Down and up at once: no message is served in between, so a stalled machine cannot make it a long
        press. */
    bool tap (Input input, juce::Point<int> lanePoint, juce::ModifierKeys button = left)
    {
        const int before = counter.ends;
        eventTimeMs += 2000;
        send (input, lanePoint, {});
        send (input, lanePoint, button);
        send (input, lanePoint, {});
        return uitest::pumpUntil ([&] { return counter.ends > before; });
    }

    /** A drag's offset from where it started, as the lane's point. */
    juce::Point<int> from (juce::Point<int> start, int dx, int dy)
    {
        return start + juce::Point<int> (dx, dy);
    }

    //==============================================================================
    void editingStarted() override
    {
        if (auto* chord = editor.getEditedChord())
            log.push_back ("edit " + chord->chord.get().toString() + " " +
                           timeText (chord->timestamp.get().inSeconds()));
        else
            log.push_back ("new " + timeText (editor.getEditTime().value_or (-1.0)) + " " +
                           editor.getSelection()->toChord().value_or (MT::Chord()).toString());
    }
    void editingStopped() override { log.push_back ("close"); }

    static std::string timeText (double seconds) { return juce::String (seconds, 2).toStdString(); }

    std::string outcome()
    {
        std::string text;
        for (const auto& entry : log)
            text += (text.empty() ? "" : ", ") + entry;
        return text;
    }

    juce::Colour colour (int id) { return lookAndFeel.findColour (id); }

    /** The marker's box in the bar's coordinates. */
    juce::Rectangle<int> markerBoxInBar()
    {
        auto& marker = gestures().getMarker();
        return bar().getLocalArea (&marker, marker.getBoxArea());
    }

    static constexpr juce::ModifierKeys::Flags left = juce::ModifierKeys::leftButtonModifier;
    static constexpr juce::ModifierKeys::Flags right = juce::ModifierKeys::rightButtonModifier;

    Views::TopBar topBar;
    std::unique_ptr<LoopViewStandIn> loopView;
    GestureCounter counter;
    std::vector<std::string> log;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

TEST_F (ChordBarTouchGesturesTest, TheSongIsLaidOutAsTheCasesExpect)
{
    // The cases below rely on these places; a change of the bar's layout shows here first.
    ASSERT_EQ (bar().getWidth(), 1200);
    EXPECT_EQ (labelAt (2.0).getBounds(), juce::Rectangle<int> (200, 0, 64, 32));
    EXPECT_EQ (labelAt (4.0).getBounds(), juce::Rectangle<int> (400, 0, 64, 32));
    EXPECT_TRUE (labelAt (2.0).isEnabled());
    EXPECT_FALSE (labelAt (11.5).isEnabled());
    EXPECT_EQ (labelAt (11.5).getBounds(), juce::Rectangle<int> (1150, 0, 50, 32));
    EXPECT_EQ (bar().getLabelAt (pointFor (Place::empty)), nullptr);
    EXPECT_EQ (bar().getLabelAt (pointFor (Place::beforeAll)), nullptr);
    EXPECT_EQ (bar().getLabelAt (pointFor (Place::chevron)), &labelAt (2.0));

    const auto& grid =
        model().file.getGrids().getGrid (Model::Grid::Resolution::eighth, Model::Grid::Alignment::none, 0, 1,
                                         Model::Grid::TupletMode::straight);
    ASSERT_GE (grid.getNumPoints(), 48);
    for (int i = 0; i < 48; ++i)
        ASSERT_DOUBLE_EQ (grid.getPoint (i).time, beatSeconds * i) << i;
}

//==============================================================================
/** Taps, clicks and long presses that do not pick a chord up, each from a stated start. */
TEST_F (ChordBarTouchGesturesTest, GestureTable)
{
    enum class State
    {
        stopped,
        playing,
        editingF,
        playingScrolling
    };
    enum class Kind
    {
        tap,
        longPress
    };
    struct Case
    {
        Input input;
        juce::ModifierKeys::Flags button;
        Kind kind;
        State state;
        Place place;
        std::string expected; // the editor's log, then the play position when it moved
    };

    const auto mouse = Input::mouse, pen = Input::pen;
    const auto click = Kind::tap, hold = Kind::longPress;
    const auto stopped = State::stopped, playing = State::playing, editingF = State::editingF,
               scrolling = State::playingScrolling;

    const Case cases[] = {
        // Stopped, nothing open: only the chevron and the right button act.
        {mouse, left, click, stopped, Place::label, ""},
        {mouse, left, click, stopped, Place::chevron, "edit F:maj 2.00"},
        {mouse, left, click, stopped, Place::empty, ""},
        {mouse, left, click, stopped, Place::beforeAll, ""},
        {mouse, left, click, stopped, Place::cutOff, ""},
        {pen, left, click, stopped, Place::label, ""},
        {pen, left, click, stopped, Place::chevron, "edit F:maj 2.00"},
        // Right button: a label's editor, or a new chord at the nearest beat with the chord sounding there
        // (the key's tonic before the first chord), in the lane's top 32 pixels only.
        {mouse, right, click, stopped, Place::label, "edit F:maj 2.00"},
        {mouse, right, click, stopped, Place::empty, "new 5.00 G:maj"},
        {mouse, right, click, stopped, Place::beforeAll, "new 0.50 C:maj"},
        {mouse, right, click, stopped, Place::low, ""},
        {mouse, right, click, editingF, Place::label, "close"},
        {mouse, right, click, editingF, Place::cutOff, "close"},
        // Playing: any tap acts; on an empty place the sounding chord's label opens, before the first chord
        // the play position moves to the tapped time.
        {mouse, left, click, playing, Place::label, "edit F:maj 2.00"},
        {mouse, left, click, playing, Place::empty, "edit G:maj 4.00"},
        {mouse, left, click, playing, Place::beforeAll, "play 0.60"},
        {pen, left, click, playing, Place::empty, "edit G:maj 4.00"},
        // Editing: the same, and the open chord's label, chevron or a cut-off label closes it.
        {mouse, left, click, editingF, Place::label, "close"},
        {mouse, left, click, editingF, Place::chevron, "close"},
        {mouse, left, click, editingF, Place::cutOff, "close"},
        {mouse, left, click, editingF, Place::empty, "close, edit G:maj 4.00"},
        {mouse, left, click, editingF, Place::beforeAll, "play 0.60"},
        // Playing in a scrolling mode the bar is hidden: a tap moves the play position to the sounding
        // chord's start.
        {mouse, left, click, scrolling, Place::offTheBar, "play 4.00"},
        {mouse, left, click, scrolling, Place::empty, "play 4.00"},
        {mouse, right, click, scrolling, Place::empty, "new 5.00 G:maj"},
        // Long presses that pick nothing up: with touch or pen one on an empty place opens a new chord (and
        // its release does nothing more); with the mouse only the release counts, as a click.
        {pen, left, hold, stopped, Place::empty, "new 5.00 G:maj"},
        {pen, left, hold, stopped, Place::beforeAll, "new 0.50 C:maj"},
        {pen, left, hold, stopped, Place::low, ""},
        {mouse, left, hold, stopped, Place::empty, ""},
        {mouse, left, hold, stopped, Place::chevron, "edit F:maj 2.00"},
        {mouse, right, hold, stopped, Place::label, "edit F:maj 2.00"},
        {mouse, right, hold, stopped, Place::empty, "new 5.00 G:maj"},
        // While playing or editing a long press is a tap.
        {pen, left, hold, playing, Place::label, "edit F:maj 2.00"},
        {pen, left, hold, playing, Place::beforeAll, "play 0.60"},
        {mouse, left, hold, editingF, Place::label, "close"},
        {mouse, left, hold, editingF, Place::empty, "close, edit G:maj 4.00"},
    };

    const double parked = 9.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.input == mouse ? "mouse" : "pen") + (c.button == right ? " right" : "") +
                      (c.kind == click ? " tap " : " hold ") + std::to_string (static_cast<int> (c.state)) +
                      " " + describe (c.place));

        editor.stopEditing();
        model().settings.chordBarMode.set (c.state == scrolling ? Model::ChordBarMode::scrolling
                                                                : Model::ChordBarMode::normal);
        setPlaying (c.state == playing || c.state == scrolling, parked);
        application->getEngine().setPlayPosition (parked);
        if (c.state == editingF)
            editor.startEditing (chordAt (2.0));
        log.clear();

        const auto point = pointFor (c.place);
        if (c.kind == click)
        {
            ASSERT_TRUE (tap (c.input, point, c.button));
        }
        else
        {
            ASSERT_TRUE (longPress (c.input, point, c.button));
            EXPECT_FALSE (gestures().isDragging());
            ASSERT_TRUE (release (c.input, point));
        }
        uitest::pump (5);

        auto text = outcome();
        if (const double position = enginePosition(); position != parked)
            text += (text.empty() ? "" : ", ") + std::string ("play ") + timeText (position);
        EXPECT_EQ (text, c.expected);
        EXPECT_FALSE (gestures().isDragging());
        EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 2.0, 4.0, 6.0, 11.5, 14.0}));
    }
    setPlaying (false);
}

TEST_F (ChordBarTouchGesturesTest, WhilePlayingATapWhereTheSoundingChordHasNoLabelOnTheBarDoesNothing)
{
    // From 4.7 s on, the G chord's box (4 s, 64 pixels) ends before the bar begins: G sounds at the bar's
    // left end without a label there.
    showRange (4.7, 16.7);
    ASSERT_EQ (labelAt (4.0).getParentComponent(), nullptr);
    setPlaying (true);
    application->getEngine().setPlayPosition (9.0);
    log.clear();

    ASSERT_TRUE (tap (Input::mouse, {50, 16}));
    EXPECT_EQ (log, std::vector<std::string>());
    EXPECT_EQ (enginePosition(), 9.0);
    setPlaying (false);
}

//==============================================================================
TEST_F (ChordBarTouchGesturesTest, ADraggedChordFollowsThePointerOnBeatsAndLandsOnTheNearestBeatUndoably)
{
    // Shifted by 0.3 pixels: the beats fall between pixels, so the chord lands on the beat only if it is put
    // on the beat's own time rather than on the time of the beat's rounded pixel (3.503 s).
    showRange (0.003, 12.003);
    auto& label = labelAt (2.0);
    const auto start = pointFor (Place::label);
    ASSERT_TRUE (longPress (Input::mouse, start));

    // Picked up: the label hides, the marker shows the chord with its box where the label was.
    ASSERT_TRUE (gestures().isDragging());
    EXPECT_EQ (gestures().getDraggedLabel(), &label);
    EXPECT_FALSE (label.isVisible());
    auto& marker = gestures().getMarker();
    EXPECT_EQ (marker.getParentComponent(), &content());
    EXPECT_TRUE (marker.isVisible());
    EXPECT_EQ (marker.getChord(), MT::Chord (MT::PitchClass::F, MT::ChordType::major));
    EXPECT_EQ (marker.getShownText(), "F");
    EXPECT_EQ (markerBoxInBar().getPosition(), juce::Point<int> (200, 16 - ChordDragMarker::boxWidth / 2));
    EXPECT_FALSE (gestures().getGuideLine().isVisible());
    EXPECT_EQ (marker.getBounds().getWidth(), 181);
    EXPECT_EQ (marker.getBounds().getHeight(), 181);

    struct Move
    {
        int dx, dy;
        int expectedBoxX; // in the bar; the beats lie 50 pixels apart
        bool deleteMode;
    };
    const Move moves[] = {
        {40, 0, 250, false},    // 2.4 s: the beat at 2.5 s
        {130, 10, 350, false},  // 3.3 s: 3.5 s
        {124, -20, 300, false}, // 3.24 s: 3.0 s
        {-60, 30, 150, false},  // 1.4 s: 1.5 s, past the chord before
        {130, -100, 330, true}, // far up: delete mode, the box follows the pointer
        {130, -99, 350, false}, // back within reach: on the beat again
        {130, 120, 330, true},  // far down
        {130, 30, 350, false},
    };
    for (const auto& m : moves)
    {
        SCOPED_TRACE (juce::String (m.dx) + ", " + juce::String (m.dy));
        moveTo (Input::mouse, from (start, m.dx, m.dy));
        EXPECT_EQ (markerBoxInBar().getX(), m.expectedBoxX);
        EXPECT_EQ (markerBoxInBar().getCentreY(), 16 + m.dy);
        EXPECT_EQ (marker.isInDeleteMode(), m.deleteMode);
        EXPECT_FALSE (label.isVisible());

        // The guide line runs down the whole loop view from the box's left edge, except in delete mode.
        const auto& guide = gestures().getGuideLine();
        EXPECT_EQ (guide.isVisible(), !m.deleteMode);
        if (!m.deleteMode)
        {
            EXPECT_EQ (guide.getParentComponent(), &content());
            EXPECT_EQ (guide.getBounds(),
                       content().getLocalArea (loopView.get(), juce::Rectangle<int> (m.expectedBoxX, 0, 2,
                                                                                     loopView->getHeight())));
        }
    }

    ASSERT_TRUE (release (Input::mouse, from (start, 130, 30)));
    EXPECT_FALSE (gestures().isDragging());
    EXPECT_EQ (marker.getParentComponent(), nullptr);
    EXPECT_EQ (gestures().getGuideLine().getParentComponent(), nullptr);
    // Exactly on the beat, not on the time of its pixel.
    EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 3.5, 4.0, 6.0, 11.5, 14.0}));
    EXPECT_TRUE (label.isVisible());
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (350, 0, 50, 32));
    EXPECT_EQ (log, std::vector<std::string>()) << "a mouse drag never opens the editor";

    auto& undo = application->getUndoManager();
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 2.0, 4.0, 6.0, 11.5, 14.0}));
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (200, 0, 64, 32));
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 3.5, 4.0, 6.0, 11.5, 14.0}));
}

TEST_F (ChordBarTouchGesturesTest, ADragReleasedOverAnotherChordsChevronStillEnds)
{
    const auto start = pointFor (Place::label);
    auto& other = labelAt (4.0);
    const auto chevron = lane().getLocalPoint (&other, other.getIconArea().getCentre().roundToInt());
    ASSERT_TRUE (longPress (Input::mouse, start));
    moveTo (Input::mouse, chevron);
    ASSERT_TRUE (gestures().isDragging());
    ASSERT_TRUE (release (Input::mouse, chevron));

    // Let go anywhere, the drag is over: no marker left on screen, the label back, the chord on its beat.
    EXPECT_FALSE (gestures().isDragging());
    EXPECT_EQ (gestures().getMarker().getParentComponent(), nullptr);
    EXPECT_EQ (gestures().getGuideLine().getParentComponent(), nullptr);
    const double expected =
        std::round ((200 + chevron.x - start.x) / pixelsPerSecond / beatSeconds) * beatSeconds;
    ASSERT_GT (expected, 4.0);
    EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 4.0, expected, 6.0, 11.5, 14.0}));
    EXPECT_TRUE (labelAt (expected).isVisible());
    EXPECT_EQ (log, std::vector<std::string>());
}

TEST_F (ChordBarTouchGesturesTest, TheDraggedLabelStaysHiddenWhileTheBarLaysItsLabelsOutAgain)
{
    const auto start = pointFor (Place::label);
    ASSERT_TRUE (longPress (Input::mouse, start));
    moveTo (Input::mouse, from (start, 130, 0));

    // Another chord arriving, and the song starting to play, both lay the bar's labels out anew.
    chords().addChord (9.0, MT::Chord (MT::PitchClass::D, MT::ChordType::minor));
    setPlaying (true, 3.0);
    EXPECT_TRUE (gestures().isDragging());
    EXPECT_FALSE (labelAt (2.0).isVisible());
    EXPECT_EQ (bar().getLabelAt (juce::Point<int> (215, 8)), nullptr);
    EXPECT_TRUE (labelAt (9.0).isVisible());

    ASSERT_TRUE (release (Input::mouse, from (start, 130, 0)));
    setPlaying (false);
    EXPECT_TRUE (labelAt (3.5).isVisible());
    EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 3.5, 4.0, 6.0, 9.0, 11.5, 14.0}));
}

TEST_F (ChordBarTouchGesturesTest, ReleasedInDeleteModeTheChordIsRemovedUndoably)
{
    const auto start = juce::Point<int> (415, 8); // the G chord's label
    for (auto input : {Input::mouse, Input::pen})
    {
        SCOPED_TRACE (input == Input::mouse ? "mouse" : "pen");
        ASSERT_TRUE (longPress (input, start));
        ASSERT_TRUE (gestures().isDragging());
        moveTo (input, from (start, 5, 140));
        EXPECT_TRUE (gestures().getMarker().isInDeleteMode());
        ASSERT_TRUE (release (input, from (start, 5, 140)));

        EXPECT_FALSE (gestures().isDragging());
        EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 2.0, 6.0, 11.5, 14.0}));
        EXPECT_EQ (gestures().getMarker().getParentComponent(), nullptr);
        EXPECT_EQ (bar().getLabelsInTimeOrder().size(), 5u);
        EXPECT_EQ (log, std::vector<std::string>());

        ASSERT_TRUE (application->getUndoManager().undo());
        EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 2.0, 4.0, 6.0, 11.5, 14.0}));
        // The bar takes the returning chord up once the list has made its object.
        ASSERT_TRUE (uitest::pumpUntil ([this] { return bar().getLabelsInTimeOrder().size() == 6u; }));
        EXPECT_TRUE (labelAt (4.0).isVisible());
        EXPECT_EQ (labelAt (4.0).getBounds(), juce::Rectangle<int> (400, 0, 64, 32));
    }
}

TEST_F (ChordBarTouchGesturesTest, WithoutBeatsTheChordFollowsThePointerExactly)
{
    auto& file = model().file;
    file.getAnalysis().beats.removeAll();
    file.updateGrids();
    const auto& grid = file.getGrids().getGrid (Model::Grid::Resolution::eighth, Model::Grid::Alignment::none,
                                                0, 1, Model::Grid::TupletMode::straight);
    // Without beats the grid keeps only the song's start and end, which are no beats to snap to.
    ASSERT_EQ (grid.getNumPoints(), 2);
    ASSERT_EQ (grid.getPoint (1).time, 24.0);

    const auto start = pointFor (Place::label);
    ASSERT_TRUE (longPress (Input::mouse, start));
    moveTo (Input::mouse, from (start, 37, 5));
    EXPECT_EQ (markerBoxInBar().getX(), 237);
    EXPECT_TRUE (gestures().getGuideLine().isVisible());
    moveTo (Input::mouse, from (start, 163, 5));
    EXPECT_EQ (markerBoxInBar().getX(), 363);
    ASSERT_TRUE (release (Input::mouse, from (start, 163, 5)));
    EXPECT_EQ (chordTimes().size(), 6u);
    EXPECT_NEAR (chordTimes()[1], 3.63, 1.0e-9);

    // Dragged before the song's start, it stops at the start.
    const auto again = juce::Point<int> (115, 8); // the C chord's label at 1 s
    ASSERT_TRUE (longPress (Input::mouse, again));
    moveTo (Input::mouse, from (again, -300, 0));
    ASSERT_TRUE (release (Input::mouse, from (again, -300, 0)));
    EXPECT_EQ (chordTimes().front(), 0.0);
}

TEST_F (ChordBarTouchGesturesTest, ReleasedWithoutMovementOnlyTheLabelReturnsAndATouchTogglesItsEditor)
{
    struct Case
    {
        Input input;
        std::string expected;
    };
    // (With the editor open a long press is a tap and picks nothing up: see the gesture table.)
    const Case cases[] = {{Input::mouse, ""}, {Input::pen, "edit F:maj 2.00"}};
    const auto start = pointFor (Place::label);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        log.clear();
        ASSERT_TRUE (longPress (c.input, start));
        ASSERT_TRUE (gestures().isDragging());
        ASSERT_TRUE (release (c.input, start));
        EXPECT_FALSE (gestures().isDragging());
        EXPECT_TRUE (labelAt (2.0).isVisible());
        EXPECT_EQ (gestures().getMarker().getParentComponent(), nullptr);
        EXPECT_EQ (outcome(), c.expected);
        EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 2.0, 4.0, 6.0, 11.5, 14.0}));
    }
    EXPECT_FALSE (application->getUndoManager().canUndo());
}

TEST_F (ChordBarTouchGesturesTest, AChangeOfTheDisplayedRangeEndsTheDrag)
{
    struct Case
    {
        int dy;
        std::vector<double> expectedTimes;
    };
    // Ended as a release in place: the chord stays, unless the marker was in delete mode.
    const Case cases[] = {{20, {1.0, 2.0, 4.0, 6.0, 11.5, 14.0}}, {-130, {1.0, 4.0, 6.0, 11.5, 14.0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dy);
        showRange (0.0, 12.0);
        const auto start = pointFor (Place::label);
        ASSERT_TRUE (longPress (Input::mouse, start));
        moveTo (Input::mouse, from (start, 130, c.dy));
        ASSERT_TRUE (gestures().isDragging());

        showRange (1.0, 13.0);
        EXPECT_FALSE (gestures().isDragging());
        EXPECT_EQ (gestures().getMarker().getParentComponent(), nullptr);
        EXPECT_EQ (gestures().getGuideLine().getParentComponent(), nullptr);
        EXPECT_EQ (chordTimes(), c.expectedTimes);

        // The rest of the gesture does nothing more.
        moveTo (Input::mouse, from (start, 200, c.dy));
        ASSERT_TRUE (release (Input::mouse, from (start, 200, c.dy)));
        EXPECT_EQ (chordTimes(), c.expectedTimes);
        EXPECT_EQ (log, std::vector<std::string>());
        if (c.dy == 20)
        {
            EXPECT_TRUE (labelAt (2.0).isVisible());
        }
    }
}

TEST_F (ChordBarTouchGesturesTest, NoDragStartsWhilePlayingOrOnACutOffLabel)
{
    // Playing in a scrolling mode the bar holds no labels at all; the long press is a tap that moves the
    // play position to the chord's start.
    model().settings.chordBarMode.set (Model::ChordBarMode::scrolling);
    setPlaying (true);
    EXPECT_EQ (bar().getNumChildComponents(), 0);
    for (auto input : {Input::mouse, Input::pen})
    {
        application->getEngine().setPlayPosition (9.0);
        ASSERT_TRUE (longPress (input, pointFor (Place::label)));
        EXPECT_FALSE (gestures().isDragging());
        ASSERT_TRUE (release (input, pointFor (Place::label)));
        EXPECT_NEAR (enginePosition(), 2.0, 1.0e-9);
    }
    setPlaying (false);

    // Stopped, a label cut off by the bar's edge cannot be picked up either.
    ASSERT_TRUE (longPress (Input::pen, pointFor (Place::cutOff)));
    EXPECT_FALSE (gestures().isDragging());
    ASSERT_TRUE (release (Input::pen, pointFor (Place::cutOff)));
    EXPECT_EQ (gestures().getMarker().getParentComponent(), nullptr);
    EXPECT_EQ (log, std::vector<std::string>());
    EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 2.0, 4.0, 6.0, 11.5, 14.0}));
}

TEST_F (ChordBarTouchGesturesTest, TheDraggedChordRemovedDuringTheDragEndsItCleanly)
{
    enum class Removal
    {
        fromTheList,
        byUndo,
        byClearingTheSong
    };
    for (auto removal : {Removal::fromTheList, Removal::byUndo, Removal::byClearingTheSong})
    {
        SCOPED_TRACE (static_cast<int> (removal));
        // A chord of its own at 9 s, added as one undoable step.
        auto& undo = application->getUndoManager();
        undo.beginNewTransaction();
        auto* added = chords().addChord (9.0, MT::Chord (MT::PitchClass::D, MT::ChordType::minor));
        undo.beginNewTransaction();
        ASSERT_TRUE (uitest::pumpUntil ([&] { return bar().getLabelForChord (added) != nullptr; }));

        const auto start = juce::Point<int> (915, 8);
        ASSERT_TRUE (longPress (Input::mouse, start));
        moveTo (Input::mouse, from (start, 60, 140)); // in delete mode: nothing left to delete afterwards
        ASSERT_TRUE (gestures().isDragging());

        switch (removal)
        {
        case Removal::fromTheList:
            chords().remove (added);
            break;
        case Removal::byUndo:
            ASSERT_TRUE (undo.undo());
            break;
        case Removal::byClearingTheSong:
            model().file.clear();
            break;
        }

        EXPECT_FALSE (gestures().isDragging());
        EXPECT_EQ (gestures().getMarker().getParentComponent(), nullptr);
        EXPECT_EQ (gestures().getGuideLine().getParentComponent(), nullptr);
        moveTo (Input::mouse, from (start, 10, 10));
        ASSERT_TRUE (release (Input::mouse, from (start, 10, 10)));
        EXPECT_FALSE (gestures().isDragging());

        if (removal == Removal::byClearingTheSong)
        {
            EXPECT_EQ (chords().size(), 0);
            EXPECT_TRUE (bar().getLabelsInTimeOrder().empty());
            break;
        }
        EXPECT_EQ (chordTimes(), (std::vector<double>{1.0, 2.0, 4.0, 6.0, 11.5, 14.0}));
        EXPECT_EQ (bar().getLabelsInTimeOrder().size(), 6u);
    }
}

TEST_F (ChordBarTouchGesturesTest, TheMarkerShowsTheChordWithItsArrowsOrTheLargeCross)
{
    const auto start = pointFor (Place::label);
    ASSERT_TRUE (longPress (Input::mouse, start));
    moveTo (Input::mouse, from (start, 130, 10));
    auto& marker = gestures().getMarker();
    uitest::pump (50);

    // What the user sees: the lane with the marker and the guide line over the window's content.
    // The marker reaches above the loop view, over the top bar.
    const auto area = content().getLocalArea (loopView.get(), juce::Rectangle<int> (150, -100, 420, 400));
    auto snapshot = [&] { return content().createComponentSnapshot (area, true, 1.0f); };
    Vendrall::testing::keepScreenshot (snapshot(), "chordbar-drag-marker.png");

    // Its own drawing, without the shadow under it: the box in the marker colour, the icon squares in the
    // edit colour.
    auto paintMarker = [&marker]
    {
        juce::Image image (juce::Image::ARGB, marker.getWidth(), marker.getHeight(), true);
        juce::Graphics g (image);
        marker.paint (g);
        return image;
    };
    auto picture = paintMarker();
    const auto box = marker.getBoxArea();
    // Off the text and, in delete mode, between the ends of the cross, which spans the whole box.
    const auto boxPixel = juce::Point<int> (box.getCentreX(), box.getBottom() - 3);
    const auto iconPixel = marker.getLeftIconArea().getTopLeft() + juce::Point<int> (1, 1);
    EXPECT_LE (uitest::colourDistance (picture.getPixelAt (boxPixel.x, boxPixel.y),
                                       colour (Appearance::Palette::accentColourId)),
               1);
    EXPECT_LE (uitest::colourDistance (
                   picture.getPixelAt (iconPixel.x, iconPixel.y),
                   colour (Appearance::Palette::panelColourId).withAlpha (static_cast<juce::uint8> (0xcc))),
               2);
    const auto centre = picture.getPixelAt (box.getCentreX(), box.getCentreY());
    EXPECT_LE (uitest::colourDistance (centre, colour (Appearance::Palette::accentColourId)), 1)
        << "no cross over the box";

    moveTo (Input::mouse, from (start, 130, 130));
    ASSERT_TRUE (marker.isInDeleteMode());
    uitest::pump (50);
    Vendrall::testing::keepScreenshot (snapshot(), "chordbar-drag-marker-delete.png");

    // Half transparent, without the icon squares, and the large cross over the box's centre.
    picture = paintMarker();
    const auto halfBox =
        colour (Appearance::Palette::accentColourId).withAlpha (static_cast<juce::uint8> (128));
    EXPECT_LE (uitest::colourDistance (picture.getPixelAt (boxPixel.x, boxPixel.y), halfBox), 2);
    EXPECT_EQ (picture.getPixelAt (iconPixel.x, iconPixel.y).getAlpha(), 0);
    // Both strokes of the cross cover the centre, one over the other.
    const auto stroke =
        colour (Appearance::Palette::strongAlertColourId).withAlpha (static_cast<juce::uint8> (0x99));
    const auto crossed = halfBox.overlaidWith (stroke).overlaidWith (stroke);
    EXPECT_LE (uitest::colourDistance (picture.getPixelAt (box.getCentreX(), box.getCentreY()), crossed), 3);

    // The symbol follows the playback transposition.
    model().file.getEngineState().transpose.set (2);
    EXPECT_EQ (marker.getShownText(), "G");

    ASSERT_TRUE (release (Input::mouse, from (start, 130, 10)));
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
