/*
 * Drives the recogniser through a real window with simulated pointers and compares what its
 * listener is told. The fixture connects a fresh recogniser to the window and to a recorder, which
 * writes each notification as a short string and copies the values readable at that moment.
 * Movements carry time stamps chosen by the test, so speeds are exact without waiting; only the
 * click and long-press intervals run in real time, which is why some tests pump the message loop.
 * A recogniser has to be taken off the window before the next one replaces it.
 */
#include "TouchGestureRecognizer.h"

#include "GestureTestWindow.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel;
using namespace ostrel::gesturetest;
using Type = juce::MouseInputSource::InputSourceType;
using Gesture = TouchGestureRecognizer::Gesture;

const char* typeName (int type)
{
    // Indexed by Gesture::Type, so the order must match that enum and a new type needs a name
    // here.
    static const char* names[] = {"none", "press", "drag", "swipe", "pinch"};
    return names[type];
}

// Values are copied inside the callbacks because the recogniser clears its state right after
// gestureEnded.
struct GestureRecorder : TouchGestureRecognizer::Listener
{
    void pointerPressed (const TouchGestureRecognizer&) override { log.push_back ("pressed"); }
    void longPressed (const TouchGestureRecognizer&) override
    {
        log.push_back ("long");
        longPressAt = juce::Time::getMillisecondCounterHiRes();
    }
    void gestureChanged (const TouchGestureRecognizer& r) override
    {
        const auto g = r.getGestureRelativeTo (nullptr);
        log.push_back (std::string ("changed ") + typeName (g.type) + " " + std::to_string (g.numClicks) +
                       " " + std::to_string (g.numPointers));
        last = g;
        lastInChild = r.getGestureRelativeTo (child);
        direction = r.getDirection();
        pinchAxis = r.getPinchAxis();
        zoom = r.getZoomFactor();
        // Only the first change is stamped, which is the moment the press was decided; the hold
        // test compares the long press with it.
        if (changedAt == 0.0)
            changedAt = juce::Time::getMillisecondCounterHiRes();
    }
    void gestureEnded (const TouchGestureRecognizer& r) override
    {
        log.push_back ("ended");
        endedType = r.getGestureRelativeTo (nullptr).type;
    }

    /** The log without repeated neighbours, for movements that report every step. */
    std::vector<std::string> distinct() const
    {
        // Only neighbours are merged, so drag, swipe, drag keeps its three entries and a return to
        // an earlier type stays visible.
        std::vector<std::string> out;
        for (const auto& s : log)
            if (out.empty() || out.back() != s)
                out.push_back (s);
        return out;
    }

    juce::Component* child = nullptr;
    std::vector<std::string> log;
    Gesture last, lastInChild;
    Gesture::Type endedType = Gesture::none;
    // No pinch axis is -1, so a test cannot pass on a value that was never reported.
    int direction = -1, pinchAxis = -1;
    double zoom = 0.0, changedAt = 0.0, longPressAt = 0.0;
};

// Short enough for quick tests; the time stamps of moves are chosen freely, only the waits are real.
constexpr int gestureInterval = 80;

struct Recognizer : GestureWindowTest
{
    void SetUp() override
    {
        // A failed assertion here makes GoogleTest skip the test body, so the tests can use the
        // window without checking it.
        ASSERT_TRUE (hasDisplay);
        window = std::make_unique<TestWindow>();
        recorder.child = &window->child;
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there is no window; the recogniser is null
        // as well then, so the window is not touched.
        if (recognizer != nullptr)
            window->removeMouseListener (recognizer.get());
    }

    TouchGestureRecognizer& make (int maxClicks)
    {
        // Assigning destroys the previous recogniser, so a test that calls this twice must first
        // remove the old one from the window, which holds a plain pointer to it.
        recognizer = std::make_unique<TouchGestureRecognizer> (maxClicks);
        recognizer->intervalsByInputType = {gestureInterval, gestureInterval, gestureInterval};
        recognizer->addListener (&recorder);
        // The flag includes the events of child components, so a pointer over the child reaches
        // the recogniser too.
        window->addMouseListener (recognizer.get(), true);
        return *recognizer;
    }

    /** One pointer moving from a start by equal steps, time stamps dt ms apart. */
    static juce::int64 walk (Pointer& p, juce::Point<int> from, juce::Point<int> step, int steps, int dt,
                             juce::int64 t)
    {
        // Each position is computed from the start and the time advances before each move, so the
        // first step comes dt after t. The returned time is that of the last move and lets walks
        // be chained.
        for (int i = 1; i <= steps; ++i)
            p.move (from + step * i, t += dt);
        return t;
    }

    ScopedDisplayDensity density{96.0, 1.0}; // 5 mm = 18.9 px, 30 mm = 113.4 px
    std::unique_ptr<TestWindow> window;
    GestureRecorder recorder;
    // Declared last and so destroyed first, while the recorder it was given is still there.
    std::unique_ptr<TouchGestureRecognizer> recognizer;
};

// Brackets the minimum of 5 mm by one pixel: at 18 px the movement is tracked but not notified, at
// 19 px the type changes.
TEST_F (Recognizer, PressBecomesADragOnlyAtTheMinimumMove)
{
    make (2);
    Pointer mouse (window->peer(), Type::mouse);
    mouse.down ({300, 300}, 0);
    mouse.move ({306, 300}, 100); // starts the track: a drag decides the press at once
    mouse.move ({318, 300}, 200); // 18 px = 4.76 mm
    EXPECT_EQ (recorder.log, (std::vector<std::string>{"pressed", "changed press 1 1"}));
    mouse.move ({319, 300}, 300); // 19 px = 5.03 mm
    EXPECT_EQ (recorder.log, (std::vector<std::string>{"pressed", "changed press 1 1", "changed drag 1 1"}));
    EXPECT_EQ (recorder.direction, MouseTracker::right);
    EXPECT_TRUE (recognizer->isSingleDrag());
    // The start is where the pointer went down, although the track only began with the first move.
    EXPECT_EQ (recorder.last.startPosition, juce::Point<int> (300, 300));
    EXPECT_EQ (recorder.last.position, juce::Point<int> (319, 300));
    // From the press to the latest movement, by the events' times.
    EXPECT_EQ (recorder.last.durationMs, 300);
    mouse.up ({319, 300}, 310);
    EXPECT_EQ (recorder.log.back(), "ended");
    EXPECT_EQ (recorder.endedType, Gesture::drag);
}

// All four paths are long enough for a full distance score, so speed decides. To the right, 106
// mm/s scores 0.06 against a reference of 200, about 0.3 in all and below 0.66; upwards the
// reference is 100, the score is 1 and the sum is 1.
TEST_F (Recognizer, SwipeNeedsSpeedAndDistanceAndHalfTheSpeedVertically)
{
    struct Case
    {
        const char* name;
        juce::Point<int> step;
        int dt;
        Gesture::Type type;
        int direction;
    };
    // 16 steps of 10 px = 42.3 mm. 10 px in 25 ms = 106 mm/s, in 6 ms = 441 mm/s.
    const Case cases[] = {
        {"fast right", {10, 0}, 6, Gesture::swipe, MouseTracker::right},
        {"moderate right", {10, 0}, 25, Gesture::drag, MouseTracker::right},
        {"moderate up", {0, -10}, 25, Gesture::swipe, MouseTracker::up},
        {"slow left", {-10, 0}, 200, Gesture::drag, MouseTracker::left},
    };
    // Time runs on from case to case, so no press is stamped earlier than the one before it.
    juce::int64 t = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh recorder has lost its child, which must be set again before the first
        // notification.
        recorder = {};
        recorder.child = &window->child;
        make (2);
        Pointer finger (window->peer(), Type::pen);
        const juce::Point<int> start{500, 400};
        finger.down (start, t += 1000);
        t = walk (finger, start, c.step, 16, c.dt, t);
        EXPECT_EQ (recorder.last.type, c.type);
        EXPECT_EQ (recorder.direction, c.direction);
        finger.up (start + c.step * 16, t += 1);
        EXPECT_EQ (recorder.log.back(), "ended");
        window->removeMouseListener (recognizer.get());
        recognizer.reset();
    }
}

TEST_F (Recognizer, FlickAfterADragBecomesASwipeAndSlowingDownADragAgain)
{
    make (2);
    Pointer finger (window->peer(), Type::pen);
    juce::int64 t = 0;
    finger.down ({300, 300}, t);
    t = walk (finger, {300, 300}, {10, 0}, 4, 100, t); // 40 px slowly: drag
    // Even at full speed score the distance score must exceed about 0.55, a path of some 88 px, so
    // the swipe can begin with the third of these steps (100 px) at the earliest.
    t = walk (finger, {340, 300}, {20, 0}, 6, 10, t);  // 120 px fast, 160 px = 42 mm in all: swipe
    // 2 px in 100 ms are about 5 mm/s, a speed score of 0. The first drag step takes over all the
    // time swipe had gathered, so the type changes back at once.
    t = walk (finger, {460, 300}, {2, 0}, 3, 100, t);  // slow again: drag
    finger.up ({466, 300}, t + 10);
    EXPECT_EQ (recorder.distinct(),
               (std::vector<std::string>{"pressed", "changed press 1 1", "changed drag 1 1",
                                         "changed swipe 1 1", "changed drag 1 1", "ended"}));
}

TEST_F (Recognizer, FingersMovingApartOrTogetherPinchAlongTheirAxis)
{
    struct Case
    {
        const char* name;
        juce::Point<int> startA, startB, stepA, stepB;
        Gesture::Type type;
        bool zoomIn;
        int axis;
    };
    const Case cases[] = {
        {"apart horizontally", {300, 300}, {500, 340}, {-6, 0}, {6, 0}, Gesture::pinch, true, 1},
        {"together horizontally", {300, 300}, {500, 340}, {6, 0}, {-6, 0}, Gesture::pinch, false, 1},
        {"apart vertically", {400, 200}, {420, 400}, {0, -6}, {0, 6}, Gesture::pinch, true, 2},
        {"apart on both axes", {300, 300}, {500, 340}, {-6, 0}, {0, 6}, Gesture::pinch, true, 0},
    };
    juce::int64 t = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recorder = {};
        make (2);
        // Two input types serve as two fingers, since each is a source of its own and both can be
        // down together.
        Pointer a (window->peer(), Type::mouse), b (window->peer(), Type::pen);
        const auto startA = c.startA, startB = c.startB;
        a.down (startA, t += 1000);
        b.down (startB, t += 5);
        // Each finger ends 48 px from its start, or 12.7 mm, which leaves room above the 5 mm a
        // pinch needs.
        for (int i = 1; i <= 8; ++i)
        {
            a.move (startA + c.stepA * i, t += 20);
            b.move (startB + c.stepB * i, t += 20);
        }
        EXPECT_EQ (recorder.last.type, c.type);
        EXPECT_EQ (recorder.last.numPointers, 2);
        EXPECT_EQ (recorder.pinchAxis, c.axis);
        // Spread of the two fingers relative to where they started, plus one pixel each, as measured.
        const double startSpread = 1.0 + startA.getDistanceFrom (startB);
        const double endSpread =
            1.0 + static_cast<int> ((startA + c.stepA * 8).getDistanceFrom (startB + c.stepB * 8));
        // The recogniser cuts each distance to whole pixels, and the cast does the same for the
        // start: 203.96 + 1 becomes 204. For the first case the end spread is 299, so the zoom is
        // 1.466.
        EXPECT_NEAR (recorder.zoom, endSpread / static_cast<int> (startSpread), 1e-9);
        EXPECT_EQ (recorder.zoom > 1.0, c.zoomIn);
        a.up (startA + c.stepA * 8, t += 5);
        b.up (startB + c.stepB * 8, t += 5);
        window->removeMouseListener (recognizer.get());
        recognizer.reset();
    }
}

TEST_F (Recognizer, ParallelFingersAreATwoPointerDragNotAPinch)
{
    make (2);
    Pointer a (window->peer(), Type::mouse), b (window->peer(), Type::pen);
    a.down ({300, 300}, 0);
    b.down ({300, 400}, 5);
    juce::int64 t = 5;
    // 6 px every 100 ms are 16 mm/s, far below the 100 mm/s where the horizontal speed score
    // begins, so this stays a drag.
    for (int i = 1; i <= 8; ++i)
    {
        a.move ({300 + 6 * i, 300}, t += 50);
        b.move ({300 + 6 * i, 400}, t += 50);
    }
    EXPECT_EQ (recorder.last.type, Gesture::drag);
    EXPECT_EQ (recorder.last.numPointers, 2);
    EXPECT_EQ (recorder.direction, MouseTracker::right);
    EXPECT_EQ (recorder.last.position, juce::Point<int> (348, 350)); // centre of the two
    // The child's origin lies at (500, 100) in the coordinates the pointers use, hence the
    // negative x.
    EXPECT_EQ (recorder.lastInChild.position, juce::Point<int> (348 - 500, 350 - 100));
    // Each finger where it is, in the coordinates asked for.
    using P = juce::Point<int>;
    using Points = juce::Array<P>;
    EXPECT_EQ (recorder.last.pointerPositions, Points (P (348, 300), P (348, 400)));
    EXPECT_EQ (recorder.lastInChild.pointerPositions, Points (P (348 - 500, 200), P (348 - 500, 300)));

    // A finger let go is no longer among them.
    a.up ({348, 300}, t += 5);
    b.move ({360, 400}, t += 50);
    EXPECT_EQ (recorder.last.pointerPositions, Points (P (360, 400)));
    b.up ({360, 400}, t += 5);
}

TEST_F (Recognizer, TapDoubleTapAndHoldNotifyInOrder)
{
    {
        SCOPED_TRACE ("tap");
        make (2);
        Pointer finger (window->peer(), Type::pen);
        finger.down ({300, 300}, 0);
        finger.up ({300, 300}, 30);
        EXPECT_EQ (recorder.log, std::vector<std::string>{"pressed"});
        // With two clicks allowed, a single tap is decided only when the interval has passed
        // without a second press, so the message loop has to run.
        pumpUntil ([&] { return recorder.log.size() >= 3; });
        // Waits a little longer so that a surplus notification would show up in the log.
        pump (gestureInterval / 2);
        // The recogniser's own sequence (which starts the gesture) is decided before the tap
        // aggregator's one (which ends it), though both timers ran out together.
        EXPECT_EQ (recorder.log, (std::vector<std::string>{"pressed", "changed press 1 1", "ended"}));
        window->removeMouseListener (recognizer.get());
    }
    {
        SCOPED_TRACE ("double tap");
        recorder = {};
        make (2);
        Pointer finger (window->peer(), Type::pen);
        finger.down ({300, 300}, 1000);
        finger.up ({300, 300}, 1030);
        finger.down ({302, 301}, 1060);
        finger.up ({302, 301}, 1090);
        // The second click reaches the maximum, so everything is decided within the release and no
        // waiting is needed.
        EXPECT_EQ (recorder.log, (std::vector<std::string>{"pressed", "changed press 2 1", "ended"}));
        window->removeMouseListener (recognizer.get());
    }
    {
        SCOPED_TRACE ("single click with at most one");
        recorder = {};
        make (1);
        Pointer mouse (window->peer(), Type::mouse);
        mouse.down ({300, 300}, 2000);
        mouse.up ({300, 300}, 2030);
        EXPECT_EQ (recorder.log, (std::vector<std::string>{"pressed", "changed press 1 1", "ended"}));
    }
}

TEST_F (Recognizer, HoldIsALongPressOneIntervalAfterItIsDecidedAndADragIsNot)
{
    {
        SCOPED_TRACE ("hold");
        make (2);
        Pointer finger (window->peer(), Type::pen);
        finger.down ({300, 300}, 0);
        // One interval until the press is decided; the long-press timer then needs another one.
        // JUCE's timers may fire early by a part of their thread's wait, so only the order is checked.
        pumpUntil ([&] { return recorder.longPressAt != 0.0; });
        EXPECT_EQ (recorder.log, (std::vector<std::string>{"pressed", "changed press 1 1", "long"}));
        EXPECT_GT (recorder.longPressAt, recorder.changedAt);
        EXPECT_TRUE (recorder.last.type == Gesture::press);
        finger.up ({300, 300}, 500);
        EXPECT_EQ (recorder.log.back(), "ended");
        // The release adds just the end; a hold does not report another change.
        EXPECT_EQ (recorder.log.size(), 4u);
        window->removeMouseListener (recognizer.get());
    }
    {
        SCOPED_TRACE ("drag");
        recorder = {};
        make (2);
        Pointer finger (window->peer(), Type::pen);
        finger.down ({300, 300}, 1000);
        walk (finger, {300, 300}, {0, 10}, 3, 30, 1000);
        // Longer than the two intervals a long press takes. The timer does run out, but finds a
        // drag and stays silent.
        pump (gestureInterval * 3);
        EXPECT_EQ (recorder.distinct(),
                   (std::vector<std::string>{"pressed", "changed press 1 1", "changed drag 1 1"}));
        finger.up ({300, 330}, 1200);
    }
}

TEST_F (Recognizer, DisabledRecogniserTellsNothing)
{
    auto& r = make (2);
    r.setEnabled (false);
    Pointer finger (window->peer(), Type::pen);
    finger.down ({300, 300}, 0);
    walk (finger, {300, 300}, {10, 0}, 5, 10, 0);
    finger.up ({350, 300}, 100);
    // Waiting shows that the ignored press left no timer behind that could still report something.
    pump (gestureInterval * 3);
    EXPECT_TRUE (recorder.log.empty());
}

} // namespace
