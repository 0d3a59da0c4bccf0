/*
 * Drives the touch gestures against the real main window and checks their effect on the two
 * displayed ranges, the preview note and the pitch bubble. Some tests send mouse events through
 * the window, where the message loop has to run before the recogniser reports a hold. Others pass
 * hand-made records straight to the handlers, with gestureStarted first and gestureEnded last.
 * Time and frequency each have a preview, which moves during a gesture, and a committed value,
 * which must not change before the release, so the tests read both on each side of it.
 */
#include "PianoRollTestSupport.h"
#include "PianoRollTouchGestures.h"

#include <Vendrall/Appearance/SemitoneLanes.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using namespace testing;
namespace MT = MusicTheory;
using Gesture = TouchGestureRecognizer::Gesture;
using Reading = MainView::CommonTouchGestures::Reading;

// The width of a range on the logarithmic axis: 200 Hz to 800 Hz gives log2 (4) = 2. A pan keeps
// this number and a zoom changes it, which is how the tests tell the two apart.
double octaves (FrequencyRange r)
{
    return std::log2 (r.getEnd().getHz() / r.getStart().getHz());
}

// The recogniser reports a hold after this: long enough that a drag is recognised first even on a busy
// machine, short enough for quick tests.
constexpr int holdMs = 250;

/**
    The piano roll's gestures on the spectrogram view in the real main window, over a minute of melody with
    a beat every half second, showing 10 s to 20 s and 200 Hz to 800 Hz. Mouse input goes through the
    window's peer; touch, which this platform's window system does not deliver, as gesture records.
*/
struct GesturesTest : PianoRollTest
{
    GesturesTest()
    {
        showPianoRoll (false);
        auto& analysis = file().getAnalysis();
        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        analysis.timeSignature.set (MT::TimeSignature::fourFour());
        analysis.tempo.set (Model::Tempo (120.0));
        // A tempo of 120 puts a beat at every 0.5 s, and i % 4 is its place in the 4/4 bar: 0, 1,
        // 2, 3, then 0 again at 2 s.
        for (int i = 0; i < static_cast<int> (songLength / beatSeconds); ++i)
            analysis.beats.addBeat (beatSeconds * i, i % 4);
        loadSong();
        file().updateGrids();
        showRanges ({10.0, 20.0}, hz (200.0, 800.0));

        touch = std::make_unique<PianoRollTouchGestures> (*application, spectrogram(), 2);
        // The same hold time for each input type, so the wait does not depend on how a press is
        // reported.
        touch->getRecognizer().intervalsByInputType = {holdMs, holdMs, holdMs};
        // Placed inside its host, the bubble is a child of the window's top-level component, so
        // pictures rendered from the window include it.
        touch->getPitchTooltip().setPlacement (PitchTooltip::Placement::insideHost);
    }

    // Releases the gestures while the application and the spectrogram they were given still exist
    // in the base fixture.
    ~GesturesTest() override { touch = nullptr; }

    int previewNote() { return file().getEngineState().getPreviewNote(); }
    PitchTooltip& bubble() { return touch->getPitchTooltip(); }
    FrequencyRange previewRange() { return viewState().spectrogramRangePreview.get(); }
    FrequencyRange committedRange() { return viewState().spectrogramRange.get(); }

    /** The middle of the pitch's lane in the spectrogram, for the committed range. */
    int laneY (int midi)
    {
        // Because this uses the committed range, it gives the height a pitch had before a drag,
        // even while the preview is moving.
        return getRoundedYForFrequency (frequencyOf (midi), spectrogram().getLocalBounds(), committedRange());
    }

    /** The frequency at a height of the spectrogram for the previewed range. */
    double previewHzAt (int y)
    {
        // The inverse of laneY, but for the moving range: given a height from laneY, it tells
        // whether that pitch is still under the pointer.
        return getFrequencyForY (static_cast<float> (y), spectrogram().getLocalBounds(), previewRange())
            .getHz();
    }

    void sendWith (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        send (position, modifiers);
        uitest::pump (5);
    }

    /** A one-finger record on the spectrogram, in its coordinates. */
    Reading record (Gesture::Type type, int input, juce::Point<int> start, juce::Point<int> position,
                    int direction = 0)
    {
        // The position doubles as the only pointer. Tests then change the type, direction or
        // pointers of the same record to play the later stages of one gesture. Input 0 is the
        // mouse and 1 is touch.
        Reading r;
        r.gesture.type = type;
        r.gesture.numPointers = 1;
        r.gesture.numClicks = 1;
        r.gesture.inputType = input;
        r.gesture.component = &spectrogram();
        r.gesture.startPosition = start;
        r.gesture.position = position;
        r.gesture.pointerPositions = {position};
        r.direction = direction;
        return r;
    }

    std::unique_ptr<PianoRollTouchGestures> touch;
};

TEST_F (GesturesTest, AHeldPressSoundsTheNearestPitchSpelledInTheKeyUntilItLeavesOrLetsGo)
{
    struct Case
    {
        MT::Key key;
        int midi;
        const char* name;
        bool accidentals;
    };
    // MIDI note 63 appears twice: it must read Eb in B flat major but D# in E major, so the name
    // has to come from the key and not from the note alone.
    const Case cases[] = {{MT::Key (MT::PitchClass::BFlat, MT::KeyType::major), 63, "Eb", true},
                          {MT::Key (MT::PitchClass::E, MT::KeyType::major), 63, "D#", true},
                          {MT::Key (MT::PitchClass::C, MT::KeyType::major), 64, "E", false},
                          {MT::Key (MT::PitchClass::D, MT::KeyType::minor), 70, "Bb", true}};
    const auto before = committedRange();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file().getAnalysis().key.set (c.key);
        const juce::Point<int> local (300, laneY (c.midi));
        const auto inside = at (spectrogram(), local.x, local.y);

        pressAt (inside);
        // The hold is reported only after holdMs, so this has to wait. It asserts because the
        // steps after it mean nothing without a sounding note.
        ASSERT_TRUE (uitest::pumpUntil ([&] { return previewNote() == c.midi; }));
        EXPECT_TRUE (bubble().isVisible());
        EXPECT_EQ (bubble().getText(), c.name);
        EXPECT_EQ (bubble().getHasAccidentals(), c.accidentals);
        // The mouse gets the small bubble, its tip on the pointer.
        EXPECT_EQ (bubble().getScreenBounds(),
                   PitchTooltip::getBubbleBounds (spectrogram().localPointToGlobal (local), false));

        // Out of the view and back, then let go.
        dragTo (at (spectrogram(), local.x, -20));
        // Note 0 means that nothing sounds. Above the top edge the hold falls silent but is not
        // over, as the button is still down.
        EXPECT_EQ (previewNote(), 0);
        EXPECT_FALSE (bubble().isVisible());
        dragTo (inside);
        // Back inside, the note returns without another wait for the hold.
        EXPECT_EQ (previewNote(), c.midi);
        EXPECT_TRUE (bubble().isVisible());
        releaseAt (inside);
        EXPECT_TRUE (uitest::pumpUntil ([&] { return previewNote() == 0 && !bubble().isVisible(); }));
        EXPECT_FALSE (file().getEngineState().isScrubbing());
    }
    // Pressing and scrubbing moved nothing.
    EXPECT_TRUE (sameRange (committedRange(), before));
    EXPECT_EQ (viewState().zoomBounds.get(), juce::Range<double> (10.0, 20.0));
    keepScreenshot (uitest::render (window()), "pianoroll-gestures-after-press.png");
}

// The handlers are called directly, so the hold takes effect at once and nothing has to be pumped.
// MIDI note 69 is A at 440 Hz. Input type 1 brings the large bubble, where a held mouse press gets
// the small one.
TEST_F (GesturesTest, TouchShowsTheLargeBubble)
{
    const juce::Point<int> local (400, laneY (69));
    auto r = record (Gesture::press, 1, local, local);
    touch->gestureStarted (r);
    r.gesture.isLongPress = true;
    touch->gestureHeld (r);
    EXPECT_EQ (previewNote(), 69);
    EXPECT_EQ (bubble().getText(), "A");
    EXPECT_EQ (bubble().getScreenBounds(),
               PitchTooltip::getBubbleBounds (spectrogram().localPointToGlobal (local), true));
    keepScreenshot (uitest::render (window()), "pianoroll-bubble-touch.png");

    touch->gestureEnded (r);
    EXPECT_EQ (previewNote(), 0);
    EXPECT_FALSE (bubble().isVisible());
}

TEST_F (GesturesTest, OneFingerDragsPreviewAndCommitOnRelease)
{
    const int w = spectrogram().getWidth();
    struct Case
    {
        const char* name;
        juce::Point<int> travel;
    };
    // Left by four tenths of the view (4 s later), and down by 120 pixels (higher frequencies).
    for (const auto& c : {Case{"horizontal", {-(w * 2) / 5, 0}}, Case{"vertical", {0, 120}}})
    {
        SCOPED_TRACE (c.name);
        // Read anew for each case, because the horizontal drag leaves the loop moved: if it went
        // from 10..20 s to 14..24 s, the vertical drag must keep 14..24 s.
        const auto loopBefore = viewState().zoomBounds.get();
        const auto rangeBefore = committedRange();
        // Starting three quarters across leaves room to the left: the horizontal drag ends at 0.75
        // - 0.4 = 0.35 of the width, still inside the view.
        const juce::Point<int> start (w * 3 / 4, 300);
        pressAt (at (spectrogram(), start.x, start.y));
        for (int i = 1; i <= 8; ++i)
        {
            // Integer arithmetic, multiplied before it is divided, so the eighth step lands on the
            // full travel: -403 ends at -403, where dividing first would stop at -400. The release
            // is sent at that same point and adds no movement.
            const auto p = start + c.travel * i / 8;
            dragTo (at (spectrogram(), p.x, p.y));
        }
        ASSERT_TRUE (spectrogram().isDragging());
        EXPECT_EQ (previewNote(), 0);
        // Nothing is committed while dragging; the frequency axis previews at once.
        EXPECT_EQ (viewState().zoomBounds.get(), loopBefore);
        EXPECT_TRUE (sameRange (committedRange(), rangeBefore));
        // Kept for after the release, which must commit what was last previewed.
        const auto dragged = previewRange();
        if (c.travel.y != 0)
        {
            // A pan on a logarithmic axis multiplies both ends by the same factor: the lower end
            // rises while the width stays at 2 octaves.
            EXPECT_GT (dragged.getStart().getHz(), rangeBefore.getStart().getHz() * 1.05);
            EXPECT_NEAR (octaves (dragged), octaves (rangeBefore), 1e-6);
        }

        releaseAt (at (spectrogram(), start.x + c.travel.x, start.y + c.travel.y));
        EXPECT_FALSE (spectrogram().isDragging());
        if (c.travel.x != 0)
        {
            // Moved by the time the content was dragged, on the beats, its length kept.
            const double draggedSeconds = -spectrogram().getOffset().x * loopBefore.getLength();
            // The content may lag behind the pointer's 4 s by what went by before the drag was
            // recognised, so the check leaves room down to 3 s.
            EXPECT_GT (draggedSeconds, 3.0);
            EXPECT_LE (draggedSeconds, 4.0 + 1e-9);
            // Rounded to whole beats: 3.8 s is 7.6 beats of 0.5 s, which becomes 8 beats and moves
            // the loop by 4 s.
            const double shift = std::round (draggedSeconds / beatSeconds) * beatSeconds;
            EXPECT_EQ (viewState().zoomBounds.get(), loopBefore + shift);
            EXPECT_TRUE (sameRange (committedRange(), rangeBefore));
        }
        else
        {
            EXPECT_NEAR (committedRange().getStart().getHz(), dragged.getStart().getHz(), 1e-9);
            EXPECT_NEAR (committedRange().getEnd().getHz(), dragged.getEnd().getHz(), 1e-9);
            EXPECT_EQ (viewState().zoomBounds.get(), loopBefore);
        }
        // The previews may need some time to settle on the committed ranges; the next case starts
        // once they agree.
        EXPECT_TRUE (uitest::pumpUntil ([this] { return previewsEqualRanges(); }));
    }
}

// With Shift held, a sideways drag zooms the frequency axis instead of panning in time. It follows
// the same rule as a pan: only the preview moves until the button is released.
TEST_F (GesturesTest, ADragWithTheZoomModifierZoomsAroundThePointersHeight)
{
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys shiftDown (juce::ModifierKeys::shiftModifier |
                                        juce::ModifierKeys::leftButtonModifier);
    // The lane of A at 440 Hz, so the pitch under the pointer can be measured in semitones from
    // 440. The allowed half semitone reaches from about 427.5 Hz to 452.9 Hz.
    const juce::Point<int> start (300, laneY (69));
    const auto before = committedRange();

    // The peer reads the modifiers from the global state, as while the key is held down.
    juce::ModifierKeys::currentModifiers = shift;
    eventTimeMs += 2000;
    // A move without a button puts the pointer in place, and the same point with the left button
    // is the press. Further down, dropping the button from the modifiers is the release.
    sendWith (at (spectrogram(), start.x, start.y), shift);
    sendWith (at (spectrogram(), start.x, start.y), shiftDown);
    for (int i = 1; i <= 8; ++i)
        sendWith (at (spectrogram(), start.x + 25 * i, start.y), shiftDown);

    ASSERT_TRUE (spectrogram().isDragging());
    const auto zoomed = previewRange();
    // Eight moves of 25 pixels must narrow the 2 octaves to less than 1.6.
    EXPECT_LT (octaves (zoomed), octaves (before) * 0.8);
    // The pitch under the pointer stays where it was, to within a quarter tone.
    EXPECT_NEAR (std::log2 (previewHzAt (start.y) / 440.0) * 12.0, 0.0, 0.5);
    EXPECT_TRUE (sameRange (committedRange(), before));

    sendWith (at (spectrogram(), start.x + 200, start.y), shift);
    // These modifiers are global to the process: left set, Shift would still count as held in the
    // tests that run after this one.
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_FALSE (spectrogram().isDragging());
    EXPECT_NEAR (committedRange().getStart().getHz(), zoomed.getStart().getHz(), 1e-9);
    EXPECT_NEAR (committedRange().getEnd().getHz(), zoomed.getEnd().getHz(), 1e-9);
    // The loop keeps its place although the pointer went 200 pixels sideways.
    EXPECT_EQ (viewState().zoomBounds.get(), juce::Range<double> (10.0, 20.0));
}

TEST_F (GesturesTest, TwoFingersZoomTheFrequencyAxisButNotAcross)
{
    struct Case
    {
        const char* name;
        int pinchAxis;
        bool zooms;
    };
    // Both cases use the same finger positions, one above the other, and differ only in the
    // reported pinchAxis, so that value alone has to decide whether the view zooms.
    for (const auto& c : {Case{"vertical pinch", 2, true}, Case{"horizontal pinch", 1, false}})
    {
        SCOPED_TRACE (c.name);
        const auto before = committedRange();
        auto r = record (Gesture::press, 1, {300, 300}, {300, 300});
        touch->gestureStarted (r);
        r.gesture.type = Gesture::pinch;
        r.gesture.numPointers = 2;
        r.pinchAxis = c.pinchAxis;
        // The fingers 200 pixels apart, then 300: half as much again.
        r.gesture.pointerPositions = {juce::Point<int> (300, 200), juce::Point<int> (300, 400)};
        // Two reports are needed: this one gives the spacing of 200 that the next one, 300, is
        // measured against.
        touch->gestureChanged (r);
        r.gesture.pointerPositions = {juce::Point<int> (300, 150), juce::Point<int> (300, 450)};
        touch->gestureChanged (r);

        EXPECT_EQ (spectrogram().isDragging(), c.zooms);
        const auto zoomed = previewRange();
        // The spacing grows by 300 / 200 = 1.5, so 2 octaves become 1.333; the horizontal pinch
        // leaves them at 2.
        EXPECT_NEAR (octaves (zoomed), c.zooms ? octaves (before) / 1.5 : octaves (before), 1e-4);

        touch->gestureEnded (r);
        EXPECT_FALSE (spectrogram().isDragging());
        EXPECT_NEAR (octaves (committedRange()), octaves (zoomed), 1e-9);
        EXPECT_TRUE (uitest::pumpUntil ([this] { return previewsEqualRanges(); }));
        // The vertical pinch has committed its zoom, so the starting ranges are put back for the
        // next case.
        showRanges ({10.0, 20.0}, hz (200.0, 800.0));
    }
}

// The last record decides how a vertical pan ends. A drag commits; a swipe commits from the mouse
// but cancels from touch; falling back to a press cancels.
TEST_F (GesturesTest, ACancelledOrUnrecognisedGestureRestoresBothPreviews)
{
    struct Case
    {
        const char* name;
        Gesture::Type endType;
        int input;
        bool commits;
    };
    const Case cases[] = {{"touch swipe", Gesture::swipe, 1, false},
                          {"back to a press", Gesture::press, 0, false},
                          {"mouse swipe", Gesture::swipe, 0, true},
                          {"drag", Gesture::drag, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showRanges ({10.0, 20.0}, hz (200.0, 800.0));
        const juce::Point<int> start (300, 300);
        auto r = record (Gesture::press, c.input, start, start);
        touch->gestureStarted (r);
        r.gesture.type = Gesture::drag;
        r.direction = 2; // down: the vertical axis
        for (const int y : {330, 360, 390})
        {
            r.gesture.position = {300, y};
            touch->gestureChanged (r);
        }
        ASSERT_TRUE (spectrogram().isDragging());
        const auto dragged = previewRange();
        // The preview must differ from the committed range here, or the checks for restoring it
        // would pass with nothing restored.
        ASSERT_FALSE (sameRange (dragged, committedRange()));
        // Left over from a pan before, as the view publishes what it shows while it moves.
        if (!c.commits)
            viewState().zoomBoundsPreview.set ({11.0, 21.0});

        r.gesture.type = c.endType;
        // The last record carries no direction, so the outcome has to follow from its type and
        // input.
        r.direction = 0;
        touch->gestureEnded (r);
        EXPECT_FALSE (spectrogram().isDragging());
        EXPECT_EQ (viewState().zoomBounds.get(), juce::Range<double> (10.0, 20.0));
        if (c.commits)
        {
            EXPECT_NEAR (committedRange().getStart().getHz(), dragged.getStart().getHz(), 1e-9);
        }
        else
        {
            EXPECT_TRUE (sameRange (committedRange(), hz (200.0, 800.0)));
            // The drag was vertical, yet the time preview left at 11..21 s goes back as well:
            // cancelling restores both axes, not only the one that moved.
            EXPECT_EQ (viewState().zoomBoundsPreview.get(), juce::Range<double> (10.0, 20.0));
            EXPECT_TRUE (sameRange (previewRange(), hz (200.0, 800.0)));
        }
    }
}

TEST_F (GesturesTest, APlainPressNeverPans)
{
    // A click through the window: nothing moves.
    struct EndCounter : TouchGestureRecognizer::Listener
    {
        // Counting the ends lets the test wait until the recogniser has finished with the click.
        // Checked earlier, "nothing moved" could hold merely because nothing had been handled yet.
        void gestureEnded (const TouchGestureRecognizer&) override { ++ends; }
        int ends = 0;
    } counter;
    touch->getRecognizer().addListener (&counter);
    const auto p = at (spectrogram(), 300, 300);
    pressAt (p);
    releaseAt (p);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return counter.ends == 1; }));
    // The counter is local to this test while the recogniser belongs to the fixture, so it has to
    // be taken off the list before it goes out of scope.
    touch->getRecognizer().removeListener (&counter);
    EXPECT_FALSE (bubble().isVisible());
    EXPECT_FALSE (spectrogram().isDragging());
    EXPECT_TRUE (previewsEqualRanges());
    EXPECT_TRUE (sameRange (committedRange(), hz (200.0, 800.0)));

    // After a gesture's end, movement reported as anything but a drag or a pinch waits for one.
    auto r = record (Gesture::press, 0, {300, 300}, {300, 300});
    touch->gestureStarted (r);
    r.gesture.position = {300, 360};
    r.direction = 2;
    for (const auto type : {Gesture::press, Gesture::swipe})
    {
        r.gesture.type = type;
        touch->gestureChanged (r);
        EXPECT_FALSE (spectrogram().isDragging()) << type;
    }
    // Position and direction are the same as in the two reports that did nothing; only the type is
    // new, and that starts the pan.
    r.gesture.type = Gesture::drag;
    touch->gestureChanged (r);
    EXPECT_TRUE (spectrogram().isDragging());
    // Closes the gesture, so the view is not left in a drag when the fixture is torn down.
    touch->gestureEnded (r);
}

} // namespace
} // namespace ostrel::Vendrall::Features::PianoRollView
