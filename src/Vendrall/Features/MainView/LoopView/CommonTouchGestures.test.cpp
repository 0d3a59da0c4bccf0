#include "CommonTouchGestures.h"
#include "LoopLayersTestSupport.h"

#include <Vendrall/Appearance/TimePositionManager.h>

#include <vector>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{

using Gesture = TouchGestureRecognizer::Gesture;
using Reading = CommonTouchGestures::Reading;

/** A timeline view over the whole song: 64 pixels a second. */
struct TimelineStandIn : juce::Component, TimePositionManager
{
    juce::Range<int> getPixelRange() const override { return {0, getWidth()}; }
    juce::Range<double> getTimeRange() const override { return {0.0, getWidth() / 64.0}; }
};

/** Records what the gestures ask of the engine; the held spot becomes the play position, as the
    engine's play-head poll reports it. */
struct RecordingEngine : CommonTouchGestures::Playback
{
    explicit RecordingEngine (Model::EngineState& s) : state (s) {}
    void setPlayPosition (double seconds) override { playPositions.push_back (seconds); }
    double getScrubPeriod() const override { return scrubPeriod; }
    void setScrubPosition (double seconds) override
    {
        scrubPositions.push_back (seconds);
        state.setPlayPosition (seconds);
    }

    Model::EngineState& state;
    double scrubPeriod = 0.0;
    std::vector<double> playPositions, scrubPositions;
};

/** A view's behaviour: counts the ends of gestures, may forbid taps and map their time. */
struct CountingBehaviour : CommonTouchGestures::CustomBehaviour
{
    bool allowsTapToSetPlayPosition() override { return tapsAllowed; }
    void beforeGestureEnded (const Reading&) override { ++before; }
    void afterGestureEnded (const Reading&) override { ++ended; }
    double mapTapTime (double time) override { return time + tapOffset; }

    bool tapsAllowed = true;
    double tapOffset = 0.0;
    int before = 0, ended = 0;
};

// Short enough for quick tests: the recogniser decides a press and reports a hold after this each.
constexpr int clickInterval = 80;

struct Gestures : testing::LoopLayersTest
{
    Gestures()
    {
        show (timeline);
        gestures.getRecognizer().intervalsByInputType = {clickInterval, clickInterval, clickInterval};
        gestures.setCustomBehaviour (&behaviour);
    }

    ~Gestures() override { gestures.setCustomBehaviour (nullptr); }

    void setLoop (double start, double end, Model::ZoomStepSize step)
    {
        viewState().zoomStepSize.set (step);
        viewState().zoomBounds.set ({start, end});
    }
    juce::Range<double> loop() { return viewState().zoomBounds.get(); }
    int step() { return static_cast<int> (viewState().zoomStepSize.get()); }

    /** A press and release at x, and the wait until the recogniser has decided it. */
    void tap (int x)
    {
        const int before = behaviour.ended;
        press (x);
        release (x);
        ASSERT_TRUE (uitest::pumpUntil ([&] { return behaviour.ended > before; }));
    }

    /** Two clicks within the click interval: reported at the second release. */
    void doubleTap (int x, juce::ModifierKeys keys = {})
    {
        juce::ModifierKeys::currentModifiers = keys;
        press (x);
        release (x, 120, 10);
        press (x + 2, 120, 10);
        release (x + 2, 120, 10);
        juce::ModifierKeys::currentModifiers = {};
        uitest::pump (5);
    }

    void wheel (float dx, float dy, bool inertial = false)
    {
        juce::MouseWheelDetails w;
        w.deltaX = dx;
        w.deltaY = dy;
        w.isReversed = false;
        w.isSmooth = false;
        w.isInertial = inertial;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, {320.0f, 120.0f},
                                 eventTimeMs += 30, w);
    }

    /** A touch record on the timeline at x 384 (6 s). */
    Reading touch (Gesture::Type type, int fingers, int direction, int pinchAxis = 0, double scale = 1.0)
    {
        Reading r;
        r.gesture.type = type;
        r.gesture.numPointers = fingers;
        r.gesture.numClicks = 1;
        r.gesture.inputType = 1;
        r.gesture.component = &timeline;
        r.gesture.startPosition = {384, 120};
        r.gesture.position = {384, 120};
        r.direction = direction;
        r.pinchAxis = pinchAxis;
        r.pinchScale = scale;
        return r;
    }

    TimelineStandIn timeline;
    RecordingEngine engine{engineState()};
    double clockMs = 1000.0;
    CommonTouchGestures gestures{*application, timeline, 2,
                                 CommonTouchGestures::Environment{&engine, [this] { return clockMs; }}};
    CountingBehaviour behaviour;
};

TEST_F (Gestures, ATapMovesPlaybackOnlyWhilePlayingThroughTheViewsBehaviour)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        const char* name;
        bool playing, allowed;
        double offset;
        std::vector<double> positions;
    };
    const Case cases[] = {
        {"stopped", false, true, 0.0, {}},
        {"playing", true, true, 0.0, {8.0}},
        {"playing, the view maps the time", true, true, 0.25, {8.25}},
        {"playing, the view forbids it", true, false, 0.0, {}},
    };
    for (const auto& c : cases)
    {
        engine.playPositions.clear();
        engineState().setPlaying (c.playing);
        behaviour.tapsAllowed = c.allowed;
        behaviour.tapOffset = c.offset;
        const int before = behaviour.before;
        tap (512);
        EXPECT_EQ (engine.playPositions, c.positions) << c.name;
        EXPECT_EQ (behaviour.before, before + 1) << c.name;
        EXPECT_EQ (engineState().isPlaying(), c.playing) << c.name;
    }
}

TEST_F (Gestures, AHoldScrubsAtTheEnginesPaceAndRestoresThePlayingState)
{
    ASSERT_TRUE (hasDisplay);
    engine.scrubPeriod = 0.05; // a step at most every 100 ms
    for (const bool wasPlaying : {false, true})
    {
        SCOPED_TRACE (wasPlaying ? "playing" : "stopped");
        engine.scrubPositions.clear();
        engineState().setPlaying (wasPlaying);
        engineState().setPlayPosition (0.0);

        press (256);
        ASSERT_TRUE (uitest::pumpUntil ([&] { return engineState().isScrubbing(); }));
        EXPECT_TRUE (engineState().isPlaying());
        // The first step at once, at the press.
        EXPECT_EQ (engine.scrubPositions, std::vector<double> ({4.0}));

        struct Step
        {
            int x;
            double advanceMs;
            bool sent;
            double time;
        };
        const Step steps[] = {
            {300, 0.0, false, 0.0},           // too soon after the first step
            {302, 99.0, false, 0.0},          // still too soon
            {301, 1.0, true, 301 / 64.0},     // two scrub periods after it
            {304, 100.0, false, 0.0},         // 3 pixels from the play position
            {305, 0.0, true, 305 / 64.0},     // 4 pixels
            {5000, 100.0, true, 16.0 - 0.01}, // never the last 0.01 s of the range
            {-300, 100.0, true, 0.0},
        };
        for (const auto& s : steps)
        {
            clockMs += s.advanceMs;
            const auto count = engine.scrubPositions.size();
            drag (s.x);
            ASSERT_EQ (engine.scrubPositions.size(), count + (s.sent ? 1 : 0)) << s.x;
            if (s.sent)
            {
                EXPECT_DOUBLE_EQ (engine.scrubPositions.back(), s.time) << s.x;
            }
        }

        release (-300);
        EXPECT_FALSE (engineState().isScrubbing());
        EXPECT_EQ (engineState().isPlaying(), wasPlaying);
        EXPECT_TRUE (engine.playPositions.empty()) << "a scrub is no tap";
    }
}

TEST_F (Gestures, ADoubleTapZoomsToABarAndBackAltRestoresAndAZoomThatDoesNotShortenSavesNothing)
{
    ASSERT_TRUE (hasDisplay);
    using S = Model::ZoomStepSize;
    const juce::Range<double> fourBars (0.0, 8.0), bar (4.0, 6.0);

    setLoop (0.0, 8.0, S::fourBar);
    doubleTap (320); // 5 s, in the third bar
    EXPECT_EQ (loop(), bar);
    EXPECT_EQ (step(), 3);
    doubleTap (320);
    EXPECT_EQ (loop(), fourBars) << "the second double tap restores";
    EXPECT_EQ (step(), 2);

    doubleTap (320);
    EXPECT_EQ (loop(), bar);
    doubleTap (320, juce::ModifierKeys::altModifier);
    EXPECT_EQ (loop(), fourBars) << "Alt restores";
    EXPECT_EQ (step(), 2);

    // Already one bar long: nothing is saved, so the next double tap zooms again instead of restoring.
    setLoop (4.0, 6.0, S::fourBar);
    doubleTap (320);
    EXPECT_EQ (loop(), bar);
    EXPECT_EQ (step(), 3);
    viewState().zoomStepSize.set (S::fourBar);
    doubleTap (320);
    EXPECT_EQ (loop(), bar);
    EXPECT_EQ (step(), 3);
    doubleTap (320, juce::ModifierKeys::altModifier);
    EXPECT_EQ (step(), 3) << "nothing to restore";
    EXPECT_TRUE (engine.playPositions.empty());
}

TEST_F (Gestures, MouseSwipesChangeNothing)
{
    ASSERT_TRUE (hasDisplay);
    setLoop (4.0, 8.0, Model::ZoomStepSize::bar);
    for (const auto& move : {juce::Point<int> (10, 0), juce::Point<int> (-10, 0), juce::Point<int> (0, 6)})
    {
        const int before = behaviour.ended;
        press (500, 60);
        for (int i = 1; i <= 16; ++i)
            drag (500 + move.x * i, 60 + move.y * i, 6);
        release (500 + move.x * 16, 60 + move.y * 16, 6);
        ASSERT_TRUE (uitest::pumpUntil ([&] { return behaviour.ended > before; }));
        EXPECT_EQ (loop(), juce::Range<double> (4.0, 8.0));
        EXPECT_EQ (step(), 3);
    }
}

TEST_F (Gestures, TouchSwipesAndPinchesChangeStepAndLengthUnlessLatchedVertically)
{
    using G = Gesture;
    struct Case
    {
        const char* name;
        std::vector<Reading> changes; // then it ends with the last one
        juce::Range<double> loop;
        int step;
    };
    // Before each: the loop 4 s to 8 s in bar steps (beats are eighths, 0.25 s); the records lie at 6 s.
    // Each gesture opens with a press, as the recogniser reports it, which resets the axis latch.
    const Case cases[] = {
        {"up: a finer step, applied", {touch (G::swipe, 1, 1)}, {4.0, 4.25}, 4},
        {"down: a coarser step, applied", {touch (G::swipe, 1, 2)}, {4.0, 12.0}, 2},
        {"left: one step later", {touch (G::swipe, 1, 3)}, {6.0, 10.0}, 3},
        {"right: one step earlier", {touch (G::swipe, 1, 4)}, {2.0, 6.0}, 3},
        {"left after a vertical start", {touch (G::drag, 1, 1), touch (G::swipe, 1, 3)}, {4.0, 8.0}, 3},
        {"two fingers left: longer at the end", {touch (G::swipe, 2, 3)}, {4.0, 10.0}, 3},
        {"two fingers right: shorter at the end", {touch (G::swipe, 2, 4)}, {4.0, 6.0}, 3},
        {"pinch apart: a beat around the fingers", {touch (G::pinch, 2, 0, 1, 1.5)}, {5.875, 6.125}, 4},
        {"pinch together: four bars around them", {touch (G::pinch, 2, 0, 1, 0.5)}, {2.0, 10.0}, 2},
        {"vertical pinch", {touch (G::pinch, 2, 0, 2, 1.5)}, {4.0, 8.0}, 3},
    };
    for (const auto& c : cases)
    {
        setLoop (4.0, 8.0, Model::ZoomStepSize::bar);
        const auto opening = touch (G::press, c.changes.front().gesture.numPointers, 0);
        gestures.gestureStarted (opening);
        gestures.gestureChanged (opening);
        for (const auto& r : c.changes)
            gestures.gestureChanged (r);
        gestures.gestureEnded (c.changes.back());
        EXPECT_EQ (loop(), c.loop) << c.name;
        EXPECT_EQ (step(), c.step) << c.name;
    }

    // The same swipe from a mouse or a pen, or on a child of the view, changes nothing.
    juce::Component child;
    timeline.addChildComponent (child);
    struct Variant
    {
        const char* name;
        int inputType;
        juce::Component* component;
    };
    const Variant variants[] = {{"mouse", 0, &timeline}, {"pen", 2, &timeline}, {"on a child", 1, &child}};
    for (const auto& v : variants)
    {
        auto r = touch (G::swipe, 1, 3);
        r.gesture.inputType = v.inputType;
        r.gesture.component = v.component;
        setLoop (4.0, 8.0, Model::ZoomStepSize::bar);
        gestures.gestureStarted (r);
        gestures.gestureChanged (r);
        gestures.gestureEnded (r);
        EXPECT_EQ (loop(), juce::Range<double> (4.0, 8.0)) << v.name;
    }
}

TEST_F (Gestures, WheelNotchesWithinTheWindowActOnceOnTheirSumAndAnInertialEventFlushes)
{
    ASSERT_TRUE (hasDisplay);
    setLoop (4.0, 8.0, Model::ZoomStepSize::bar);

    // Each notch alone is below the dead zone; their sum moves the loop one step earlier, once.
    for (int i = 0; i < 3; ++i)
        wheel (0.004f, 0.001f);
    EXPECT_EQ (loop(), juce::Range<double> (4.0, 8.0)) << "not before the window ends";
    ASSERT_TRUE (uitest::pumpUntil ([&] { return loop() != juce::Range<double> (4.0, 8.0); }));
    EXPECT_EQ (loop(), juce::Range<double> (2.0, 6.0));

    // Three big notches down: one coarser step, not three.
    for (int i = 0; i < 3; ++i)
        wheel (0.0f, 0.3f);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return step() != 3; }));
    uitest::pump (300);
    EXPECT_EQ (step(), 2);

    // An inertial event with nothing summed does nothing; after a notch it acts at once.
    wheel (0.0f, -0.3f, true);
    EXPECT_EQ (step(), 2);
    wheel (0.0f, -0.3f);
    wheel (0.0f, -0.3f, true);
    EXPECT_EQ (step(), 3) << "at once, without waiting for the window";
    EXPECT_FALSE (gestures.isTimerRunning());
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
