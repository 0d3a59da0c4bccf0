#include "ChordBarTouchGestures.h"

#include "ChordBar.h"
#include "MainViewTestSupport.h"

#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Views/ViewsTestSupport.h>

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
        bar.layoutLabels();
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
    beats per minute (a beat every 0.5 s) with chords C F G Am C F at 1, 2, 4, 6, 11.5 and 14 s in C major.
    The loop view shows 0 to 12 s at 100 pixels a second. Pointer input goes through the window's peer, with
    event times of the test's own, the X pointer left where it is (its own motion events could end a drag).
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

        juce::Desktop::setMousePosition ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        window().initialise (*application, &topBar);
        topBar.initialise (*application);
        window().setBounds (60, 40, 1200, 700);
        window().toFront (true);
        uitest::pump (300);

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
    ChordLabel& labelAt (double time) { return *bar().findLabel (&chordAt (time)); }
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
            return lane().getLocalPoint (&label, label.getChevronArea().getCentre().roundToInt());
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

    bool tap (Input input, juce::Point<int> lanePoint, juce::ModifierKeys button = left)
    {
        const int before = counter.ends;
        press (input, lanePoint, button);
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
    EXPECT_EQ (bar().findLabelAt (pointFor (Place::empty)), nullptr);
    EXPECT_EQ (bar().findLabelAt (pointFor (Place::beforeAll)), nullptr);
    EXPECT_EQ (bar().findLabelAt (pointFor (Place::chevron)), &labelAt (2.0));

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

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
