#include "NotesLayer.h"
#include "PianoRollTestSupport.h"

#include <Vendrall/Controllers/SynthController.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using namespace testing;
namespace MT = MusicTheory;
using NotesComponent = NotesLayer::NotesComponent;
using Gesture = TouchGestureRecognizer::Gesture;
using Reading = MainView::CommonTouchGestures::Reading;

double midiHz (double midi)
{
    return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0);
}

// The edit grid's spacing: the document counts a beat of this song as an eighth.
constexpr double cell = 0.5;
constexpr double shownStart = 10.0, shownLength = 10.0;
// The frequency axis: two octaves from half a semitone below B2 to half a semitone above B4, so that on a
// logarithmic axis a MIDI number maps linearly to a height.
constexpr double lowMidi = 46.5, highMidi = 70.5;

/** The names of the properties written to one tree, in order. */
struct WriteRecorder : juce::ValueTree::Listener
{
    explicit WriteRecorder (juce::ValueTree treeToWatch) : tree (std::move (treeToWatch))
    {
        tree.addListener (this);
    }
    ~WriteRecorder() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
    {
        if (changed == tree)
            names.add (property.toString());
    }
    juce::ValueTree tree;
    juce::StringArray names;
};

/**
    The notes layer inside the spectrogram view of the piano roll in the real main window, in note-edit mode,
    over a minute of melody with a beat every half second (the edit grid: eighths, a point every 0.5 s),
    showing 10 s to 20 s and MIDI 46.5 to 70.5. Mouse input goes through the window's peer with its own
    event times; touch, which this platform's window system cannot deliver, as gesture records.
*/
struct NotesTest : PianoRollTest
{
    NotesTest()
    {
        synth = &application->addController (std::make_unique<RecordingSynth> (*application));
        showPianoRoll (false);
        layer = std::make_unique<NotesLayer> (*application);
        spectrogram().addAndMakeVisible (*layer);
        layer->setBounds (spectrogram().getLocalBounds());

        auto& analysis = file().getAnalysis();
        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        analysis.timeSignature.set (MT::TimeSignature::fourFour());
        analysis.tempo.set (Model::Tempo (120.0));
        for (int i = 0; i < static_cast<int> (songLength / beatSeconds); ++i)
            analysis.beats.addBeat (beatSeconds * i, i % 4);
        auto& edit = file().getEditState();
        edit.isInNoteEditMode.set (true);
        edit.isSnapToGridEnabled.set (true);
        edit.noteGridResolution.set (Model::Grid::Resolution::eighth);
    }

    ~NotesTest() override
    {
        juce::ModifierKeys::currentModifiers = {};
        layer = nullptr;
    }

    /** Applies the analysis: the layer makes its notes component. */
    void analyse()
    {
        loadSong();
        file().updateGrids();
        showRanges ({shownStart, shownStart + shownLength}, hz (midiHz (lowMidi), midiHz (highMidi)));
        ASSERT_NE (layer->getNotesComponent(), nullptr);
        for (const int ms : notes().getGestures().getRecognizer().intervalsByInputType)
            EXPECT_EQ (ms, NotesComponent::gestureThresholdMs);
        // The hold that starts drawing, generous, so that a quick press never becomes one on a busy machine.
        setHoldMs (1000);
    }

    /** The grid the expectations assume. */
    void expectGrid()
    {
        const auto& grid = notes().getEditGrid();
        ASSERT_GT (grid.getNumPoints(), 40);
        ASSERT_DOUBLE_EQ (grid.getPoint (25).time - grid.getPoint (24).time, cell);
    }

    void setHoldMs (int ms) { notes().getGestures().getRecognizer().intervalsByInputType = {ms, ms, ms}; }

    NotesComponent& notes() { return *layer->getNotesComponent(); }
    Model::Notes& documentNotes() { return file().getAnalysis().notes; }
    int width() { return notes().getWidth(); }
    int height() { return notes().getHeight(); }

    // The expected places, from the view's size alone.
    int xOf (double time) { return (int)std::nearbyint ((time - shownStart) / shownLength * width()); }
    double timeAt (int x) { return shownStart + shownLength * x / width(); }
    int yOf (double midi, double range = highMidi)
    {
        return (int)std::nearbyint ((range - midi) / 24.0 * height());
    }
    /** The middle of a pitch's lane. */
    int laneY (int midi) { return (yOf (midi + 0.5) + yOf (midi - 0.5)) / 2; }

    juce::Rectangle<int> expectedBounds (double start, double length, int midi, int semitonesUp = 0)
    {
        const int x0 = xOf (start), x1 = xOf (std::max (start + length, start));
        const int top = yOf (midi + semitonesUp + 0.5), bottom = yOf (midi + semitonesUp - 0.5);
        return {x0, top, std::max (x0, x1) - x0 + 1, bottom - top};
    }

    Model::Note* addNote (double start, double length, int midi)
    {
        return documentNotes().addNote (start, MT::Pitch::fromMidiNoteNumber (midi), length);
    }

    NoteComponent& componentOf (const Model::Note* note)
    {
        auto* c = notes().findNoteComponent (note);
        EXPECT_NE (c, nullptr);
        return *c;
    }

    /** Waits until the posted layout placed the note. */
    bool shows (const Model::Note* note, juce::Rectangle<int> bounds)
    {
        return uitest::pumpUntil (
            [&]
            {
                auto* c = notes().findNoteComponent (note);
                return c != nullptr && c->isVisible() && c->getBounds() == bounds;
            });
    }

    juce::Point<float> on (int x, int y) { return at (notes(), x, y); }

    /** A note written at a time and pitch, with its values read back. */
    struct Written
    {
        double start, length;
        int midi;
        bool muted;
    };
    static Written read (const Model::Note& n)
    {
        return {n.timestamp.get().inSeconds(), n.length.get().inSeconds(), n.pitch.get().getMidiNoteNumber(),
                n.isMuted.get()};
    }

    /** A one-finger record on the notes, in their coordinates. */
    Reading record (Gesture::Type type, juce::Point<int> start, juce::Point<int> position,
                    juce::Component* under = nullptr)
    {
        Reading r;
        r.gesture.type = type;
        r.gesture.numPointers = 1;
        r.gesture.numClicks = 1;
        r.gesture.inputType = 1;
        r.gesture.component = under != nullptr ? under : &notes();
        r.gesture.startPosition = start;
        r.gesture.position = position;
        r.gesture.pointerPositions = {position};
        return r;
    }

    RecordingSynth* synth = nullptr;
    std::unique_ptr<NotesLayer> layer;
};

TEST_F (NotesTest, NotesArePlacedByTimeAndTransposedPitchAndHiddenWhenMutedOrOutside)
{
    struct Case
    {
        const char* name;
        double start, length;
        int midi;
        bool muted, inTime;
    };
    const Case cases[] = {
        {"a second at C4", 11.0, 1.0, 60, false, true},
        {"negative length: one pixel", 12.3, -0.5, 64, false, true},
        {"no length: one pixel", 12.7, 0.0, 62, false, true},
        {"muted", 13.0, 0.5, 62, true, true},
        {"from before the view", 9.0, 2.5, 55, false, true},
        {"starting after the view", 20.5, 1.0, 60, false, false},
        {"above the view", 14.0, 1.0, 72, false, true},
        {"below the view", 14.0, 1.0, 45, false, true},
    };
    std::vector<Model::Note*> added;
    for (const auto& c : cases)
    {
        added.push_back (addNote (c.start, c.length, c.midi));
        added.back()->isMuted.set (c.muted);
    }
    analyse();
    ASSERT_GT (width(), 800);
    ASSERT_GT (height(), 300);

    struct Transposition
    {
        int transpose;
        bool octaveUp;
    };
    for (const auto t : {Transposition{0, false}, Transposition{-2, false}, Transposition{3, true}})
    {
        file().getEngineState().transpose.set (t.transpose);
        file().getEngineState().octaveUp.set (t.octaveUp);
        const int up = t.transpose + (t.octaveUp ? 12 : 0);
        for (size_t i = 0; i < std::size (cases); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (juce::String (c.name) + ", transposed by " + juce::String (up));
            auto* note = added[i];
            // Above or below the view as transposed.
            const bool inside = c.midi + up - 0.5 < highMidi && c.midi + up + 0.5 > lowMidi;
            if (!c.muted && c.inTime && inside)
            {
                EXPECT_TRUE (shows (note, expectedBounds (c.start, c.length, c.midi, up)));
                EXPECT_EQ (componentOf (note).layoutTranspose, t.transpose);
            }
            else
            {
                EXPECT_TRUE (uitest::pumpUntil ([&] { return !componentOf (note).isVisible(); }));
            }
        }
    }
}

TEST_F (NotesTest, PreviewsMoveTheNotesAtOnceAndDocumentChangesSoonAfter)
{
    auto* note = addNote (12.0, 1.0, 60);
    analyse();
    ASSERT_TRUE (shows (note, expectedBounds (12.0, 1.0, 60)));
    auto& c = componentOf (note);
    EXPECT_EQ (c.getClickArea().getBounds(), NoteComponent::getClickAreaBounds (c.getBounds()));

    // A pan two seconds on, and a frequency preview two semitones up: the notes follow before any message is
    // served. The click areas follow the time, but keep the committed frequencies' places.
    viewState().zoomBoundsPreview.set ({12.0, 22.0});
    EXPECT_EQ (c.getBounds(), expectedBounds (10.0, 1.0, 60));
    EXPECT_EQ (c.getClickArea().getBounds(), NoteComponent::getClickAreaBounds (c.getBounds()));
    const auto areaBefore = c.getClickArea().getBounds();
    viewState().spectrogramRangePreview.set (hz (midiHz (lowMidi + 2), midiHz (highMidi + 2)));
    EXPECT_EQ (c.getBounds(), expectedBounds (10.0, 1.0, 58));
    EXPECT_EQ (c.getClickArea().getBounds(), areaBefore);

    // Put back, as a cancelled gesture does.
    viewState().zoomBoundsPreview.set (viewState().zoomBounds.get());
    viewState().spectrogramRangePreview.set (viewState().spectrogramRange.get());
    EXPECT_EQ (c.getBounds(), expectedBounds (12.0, 1.0, 60));
    EXPECT_EQ (c.getClickArea().getBounds(), NoteComponent::getClickAreaBounds (c.getBounds()));

    // Document changes are laid out by a posted call.
    auto* added = addNote (14.0, 0.5, 64);
    auto* fresh = notes().findNoteComponent (added);
    ASSERT_NE (fresh, nullptr);
    EXPECT_FALSE (fresh->isVisible());
    EXPECT_TRUE (shows (added, expectedBounds (14.0, 0.5, 64)));
    added->pitch.set (MT::Pitch::fromMidiNoteNumber (66));
    EXPECT_TRUE (shows (added, expectedBounds (14.0, 0.5, 66)));

    // A note's tree taken out of the list directly (as an undo does) takes its component with it at once,
    // before anything could read the deleted note; put back, it is shown again.
    auto tree = added->getTree();
    documentNotes().getTree().removeChild (tree, nullptr);
    EXPECT_EQ (notes().getNoteComponents().size(), 1u);
    EXPECT_NE (notes().findNoteComponent (note), nullptr);
    documentNotes().getTree().appendChild (tree, nullptr);
    ASSERT_EQ (documentNotes().size(), 2);
    EXPECT_TRUE (shows (documentNotes()[1], expectedBounds (14.0, 0.5, 66)));
    EXPECT_EQ (notes().getNoteComponents().size(), 2u);
}

TEST_F (NotesTest, HitZonesAndCursorsAcrossNoteWidthsThroughTheWindow)
{
    analyse();
    // A press is told once the click interval is over (unless it drags first); held as long again it would
    // be a hold.
    setHoldMs (400);
    struct Case
    {
        int width;
        std::vector<std::pair<int, int>> xAndZone; // from the note's left edge
    };
    // A thin note is grabbed beside it too (its click area), as its nearest column.
    const Case cases[] = {
        {1, {{-4, 1}, {0, 1}, {5, 1}}},
        {3, {{-4, 2}, {0, 2}, {1, 1}, {2, 3}, {9, 3}}},
        {30, {{0, 2}, {5, 2}, {6, 1}, {19, 1}, {20, 3}, {29, 3}}},
        {90, {{5, 2}, {6, 1}, {65, 1}, {66, 3}, {89, 3}}},
    };
    constexpr int left = 200;
    using C = juce::MouseCursor;
    for (const auto& c : cases)
    {
        for (const auto& [dx, zone] : c.xAndZone)
        {
            SCOPED_TRACE ("width " + juce::String (c.width) + ", x " + juce::String (dx));
            documentNotes().removeAll();
            auto* note = addNote (timeAt (left), timeAt (left + c.width - 1) - timeAt (left), 60);
            ASSERT_TRUE (shows (note, {left, yOf (60.5), c.width, 32}));

            // The window finds the note or its click area there, whose cursor shows the zone.
            const auto p = on (left + dx, laneY (60));
            auto* under = window().getComponentAt (p.roundToInt());
            auto& owner = componentOf (note);
            if (under != &owner)
            {
                auto* extender = dynamic_cast<NoteComponent::ClickAreaExtender*> (under);
                ASSERT_NE (extender, nullptr);
                EXPECT_EQ (&extender->getOwner(), &owner);
            }
            EXPECT_EQ (owner.getMouseCursorAt (owner.getLocalPoint (&window(), p.roundToInt())),
                       C (zone == 1 ? C::DraggingHandCursor : C::LeftRightResizeCursor));

            pressAt (p);
            ASSERT_TRUE (uitest::pumpUntil ([this] { return notes().getEditedNote() != nullptr; }));
            ASSERT_EQ (notes().getEditedNote(), &componentOf (note));
            ASSERT_NE (notes().getDragPreview(), nullptr);
            EXPECT_EQ (notes().getDragPreview()->dragMode, zone);
            EXPECT_TRUE (note->isMuted.get());
            // Let go at once: a tap, which deletes the note.
            releaseAt (p);
            EXPECT_EQ (documentNotes().size(), 0);
            EXPECT_EQ (notes().getDragPreview(), nullptr);
        }
    }

    // A muted note shows the default cursor (until the layout hides it).
    auto* note = addNote (timeAt (left), 1.0, 60);
    ASSERT_TRUE (shows (note, expectedBounds (timeAt (left), 1.0, 60)));
    const auto p = on (left + 30, laneY (60));
    uitest::movePointer (peer().localToGlobal (p).roundToInt());
    send (p, {});
    uitest::pump (5);
    EXPECT_EQ (componentOf (note).getMouseCursor(), C (C::DraggingHandCursor));
    note->isMuted.set (true);
    EXPECT_EQ (componentOf (note).getMouseCursor(), C (C::NormalCursor));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !componentOf (note).isVisible(); }));
}

TEST_F (NotesTest, ATapOnEmptySpaceWritesANoteInItsGridCellAndSoundsIt)
{
    analyse();
    expectGrid();
    struct Case
    {
        const char* name;
        bool snapOn, altHeld;
        int x;
    };
    // x 0 lies exactly on the grid line at 10 s; 330 at about 12.62 s.
    const Case cases[] = {
        {"snapped", true, false, 330},
        {"snapped, on a grid line: the cell ending there", true, false, 0},
        {"free: from the time, a cell long", false, false, 330},
        {"free by Alt", true, true, 330},
        {"snapped by Alt", false, true, 330},
        {"free, on a grid line", false, false, 0},
    };
    int midi = 55;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        documentNotes().removeAll();
        synth->played.clear();
        file().getEditState().isSnapToGridEnabled.set (c.snapOn);
        ++midi;
        const auto p = on (c.x, laneY (midi));
        send (p, {});
        // Alt as the window system reports it: the component under the pointer hears of it.
        juce::ModifierKeys::currentModifiers = c.altHeld ? juce::ModifierKeys::altModifier : 0;
        peer().handleModifierKeysChange();
        EXPECT_EQ (file().getEditState().isSnapToGridInvertedByKeyboard.get(), c.altHeld);

        pressAt (p);
        releaseAt (p);
        ASSERT_EQ (documentNotes().size(), 1);
        const auto written = read (*documentNotes()[0]);
        const double t = timeAt (c.x);
        const bool snapping = c.snapOn != c.altHeld;
        const double cellStart = (std::ceil (t / cell) - 1.0) * cell;
        EXPECT_NEAR (written.start, snapping ? cellStart : t, 1e-9);
        EXPECT_NEAR (written.length, cell, 1e-9);
        EXPECT_EQ (written.midi, midi);
        EXPECT_FALSE (written.muted);
        EXPECT_EQ (synth->played, std::vector<int> ({midi}));

        juce::ModifierKeys::currentModifiers = {};
        peer().handleModifierKeysChange();
        EXPECT_FALSE (file().getEditState().isSnapToGridInvertedByKeyboard.get());
    }
    // Taps never move the play position.
    EXPECT_EQ (file().getEngineState().getPlayPosition(), 0.0);
}

TEST_F (NotesTest, AHoldAndDragDrawsANoteOverTheDraggedExtentWithoutSound)
{
    analyse();
    expectGrid();
    setHoldMs (NotesComponent::gestureThresholdMs);
    struct Case
    {
        const char* name;
        bool snapOn, altHeld;
    };
    for (const auto& c :
         {Case{"snapped", true, false}, Case{"free", false, false}, Case{"free by Alt", true, true}})
    {
        SCOPED_TRACE (c.name);
        documentNotes().removeAll();
        synth->played.clear();
        file().getEditState().isSnapToGridEnabled.set (c.snapOn);
        const bool snapOn = c.snapOn != c.altHeld;

        // From about 12.6 s to about 13.4 s at E4: snapped, 12.5 s to 13.5 s.
        const int from = xOf (12.6), to = xOf (13.4);
        send (on (from, laneY (64)), {});
        juce::ModifierKeys::currentModifiers = c.altHeld ? juce::ModifierKeys::altModifier : 0;
        peer().handleModifierKeysChange();
        pressAt (on (from, laneY (64)));
        ASSERT_TRUE (uitest::pumpUntil ([this] { return notes().getDragPreview() != nullptr; }));
        // The preview starts as the note a tap would write.
        EXPECT_EQ (notes().getDragPreview()->dragMode, NoteComponent::newNote);
        const double startTime = timeAt (from);
        const double startCell = (std::ceil (startTime / cell) - 1.0) * cell;
        EXPECT_EQ (notes().getDragPreview()->getBounds(),
                   snapOn ? expectedBounds (startCell, cell, 64) : expectedBounds (startTime, cell, 64));

        for (int i = 1; i <= 8; ++i)
            dragTo (on (from + (to - from) * i / 8, laneY (64)));
        if (!c.altHeld)
            keepScreenshot (uitest::render (window()),
                            snapOn ? "pianoroll-notes-drawing-snapped.png" : "pianoroll-notes-drawing.png");
        releaseAt (on (to, laneY (64)));

        ASSERT_EQ (documentNotes().size(), 1);
        const auto written = read (*documentNotes()[0]);
        EXPECT_EQ (written.midi, 64);
        if (snapOn)
        {
            EXPECT_NEAR (written.start, 12.5, 1e-9);
            EXPECT_NEAR (written.start + written.length, 13.5, 1e-9);
        }
        else
        {
            EXPECT_NEAR (written.start, startTime, 1e-9);
            EXPECT_NEAR (written.start + written.length, timeAt (to), 1e-9);
        }
        EXPECT_TRUE (synth->played.empty());
        EXPECT_EQ (notes().getDragPreview(), nullptr);
        EXPECT_TRUE (uitest::pumpUntil ([this] { return file().getEngineState().getPreviewNote() == 0; }));
        EXPECT_FALSE (file().getEngineState().isScrubbing());
        juce::ModifierKeys::currentModifiers = {};
        peer().handleModifierKeysChange();
    }
}

TEST_F (NotesTest, DragsMoveAndResizeANoteAndWriteItsPropertiesInOrder)
{
    analyse();
    expectGrid();
    // The note: 11.1 s to 11.7 s at C4, off the grid.
    constexpr double start = 11.1, length = 0.6;
    const double px = shownLength / width(); // a pixel's time
    struct Case
    {
        const char* name;
        int grabX;  // from the note's left edge
        int dx, dy; // pixels
        bool snapOn, altHeld;
        double start, end; // expected; NaN: unchanged
        int midi;
        juce::StringArray writes;
    };
    const double same = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"move, snapped, two up",
         30,
         xOf (12.1) - xOf (11.1),
         -64,
         true,
         false,
         12.0,
         12.5,
         62,
         {"isMuted", "timestamp", "length", "pitch", "isMuted"}},
        {"move, free, one down",
         30,
         50,
         32,
         false,
         false,
         start + 50 * px,
         same,
         59,
         {"isMuted", "timestamp", "pitch", "isMuted"}},
        {"move, free by Alt",
         30,
         50,
         0,
         true,
         true,
         start + 50 * px,
         same,
         60,
         {"isMuted", "timestamp", "isMuted"}},
        {"right edge, snapped",
         -3,
         xOf (12.4) - xOf (11.7),
         0,
         true,
         false,
         start,
         12.5,
         60,
         {"isMuted", "timestamp", "length", "isMuted"}},
        {"right edge past the left edge",
         -3,
         -200,
         0,
         false,
         false,
         start,
         start + px,
         60,
         {"isMuted", "timestamp", "length", "isMuted"}},
        {"left edge, snapped",
         2,
         xOf (10.6) - xOf (11.1),
         0,
         true,
         false,
         10.5,
         11.7,
         60,
         {"isMuted", "timestamp", "length", "isMuted"}},
        {"left edge past the right edge",
         2,
         200,
         0,
         false,
         false,
         11.7,
         11.7,
         60,
         {"isMuted", "timestamp", "length", "isMuted"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        documentNotes().removeAll();
        auto* note = addNote (start, length, 60);
        const auto bounds = expectedBounds (start, length, 60);
        ASSERT_TRUE (shows (note, bounds));
        file().getEditState().isSnapToGridEnabled.set (c.snapOn);
        juce::ModifierKeys::currentModifiers = c.altHeld ? juce::ModifierKeys::altModifier : 0;
        const auto grab = juce::Point<int> (
            c.grabX < 0 ? bounds.getRight() + c.grabX : bounds.getX() + c.grabX, laneY (60));
        send (on (grab.x, grab.y), {});
        peer().handleModifierKeysChange();

        WriteRecorder writes (note->getTree());
        pressAt (on (grab.x, grab.y));
        // Past the moment from which a dragged note follows the pointer.
        eventTimeMs += 300;
        for (int i = 1; i <= 8; ++i)
            dragTo (on (grab.x + c.dx * i / 8, grab.y + c.dy * i / 8));
        EXPECT_TRUE (note->isMuted.get());
        ASSERT_NE (notes().getDragPreview(), nullptr);
        EXPECT_NE (notes().getDragPreview()->getBounds(), bounds);
        releaseAt (on (grab.x + c.dx, grab.y + c.dy));

        const auto written = read (*note);
        const double end = std::isnan (c.end) ? written.start + length : c.end;
        // Times read back from a pixel are within half a pixel of the intended one.
        EXPECT_NEAR (written.start, c.start, px / 2 + 1e-9);
        EXPECT_NEAR (written.start + written.length, end, px / 2 + 1e-9);
        if (std::isnan (c.end))
        {
            EXPECT_DOUBLE_EQ (written.length, length);
        }
        if (juce::String (c.name).startsWith ("left"))
        {
            EXPECT_DOUBLE_EQ (written.start + written.length, 11.7);
        }
        EXPECT_GE (written.length, 0.0);
        EXPECT_EQ (written.midi, c.midi);
        EXPECT_FALSE (written.muted);
        EXPECT_EQ (writes.names, c.writes);
        EXPECT_EQ (notes().getDragPreview(), nullptr);
        EXPECT_EQ (notes().getEditedNote(), nullptr);
        juce::ModifierKeys::currentModifiers = {};
        peer().handleModifierKeysChange();
    }
}

TEST_F (NotesTest, ADraggedNoteFollowsOnlyAfterAMomentAndAHeldPressLeavesItAsItWas)
{
    auto* note = addNote (11.0, 1.0, 60);
    analyse();
    file().getEditState().isSnapToGridEnabled.set (false);
    const auto bounds = expectedBounds (11.0, 1.0, 60);
    ASSERT_TRUE (shows (note, bounds));

    // Touch records: the first 200 ms of a drag leave the preview where the note is.
    const juce::Point<int> grab (bounds.getX() + 40, laneY (60));
    auto r = record (Gesture::press, grab, grab, &componentOf (note));
    auto& touch = notes().getGestures();
    touch.gestureStarted (r);
    touch.gestureChanged (r);
    ASSERT_NE (notes().getDragPreview(), nullptr);
    EXPECT_EQ (notes().getDragPreview()->getBounds(), bounds);
    r.gesture.type = Gesture::drag;
    r.gesture.position = grab + juce::Point<int> (60, 0);
    r.gesture.durationMs = 200;
    touch.gestureChanged (r);
    EXPECT_EQ (notes().getDragPreview()->getBounds(), bounds);
    r.gesture.durationMs = 201;
    touch.gestureChanged (r);
    EXPECT_EQ (notes().getDragPreview()->getBounds().getX(), bounds.getX() + 60);
    touch.gestureEnded (r);
    EXPECT_NEAR (note->timestamp.get().inSeconds(), timeAt (bounds.getX() + 60), 1e-9);

    // A press held until the hold is recognised, then let go: nothing changes.
    ASSERT_TRUE (shows (note, expectedBounds (note->timestamp.get().inSeconds(), 1.0, 60)));
    const auto before = read (*note);
    setHoldMs (NotesComponent::gestureThresholdMs);
    const auto p = on (componentOf (note).getX() + 40, laneY (60));
    pressAt (p);
    ASSERT_TRUE (uitest::pumpUntil ([this] { return file().getEngineState().getPreviewNote() == 60; }));
    releaseAt (p);
    ASSERT_EQ (documentNotes().size(), 1);
    const auto after = read (*note);
    EXPECT_EQ (after.start, before.start);
    EXPECT_EQ (after.length, before.length);
    EXPECT_EQ (after.midi, before.midi);
    EXPECT_FALSE (after.muted);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return componentOf (note).isVisible(); }));
}

TEST_F (NotesTest, ClosingTheSongRemovesTheNotesAndTheNextSongShowsItsOwn)
{
    addNote (11.0, 1.0, 60);
    addNote (13.0, 1.0, 64);
    analyse();
    auto* first = layer->getNotesComponent();
    ASSERT_EQ (first->getNoteComponents().size(), 2u);
    EXPECT_EQ (first->getParentComponent(), layer.get());

    file().clear();
    EXPECT_EQ (layer->getNumChildComponents(), 0);
    EXPECT_TRUE (first->getNoteComponents().empty());
    uitest::pump (20);

    auto* next = addNote (12.0, 0.5, 67);
    analyse();
    ASSERT_NE (layer->getNotesComponent(), nullptr);
    EXPECT_EQ (layer->getNumChildComponents(), 1);
    ASSERT_EQ (notes().getNoteComponents().size(), 1u);
    EXPECT_TRUE (shows (next, expectedBounds (12.0, 0.5, 67)));
}

TEST_F (NotesTest, WithFewerThanTwoGridPointsTapsWriteNothingAndEditsDoNotSnap)
{
    analyse();
    // The cache's grids always hold the song's end; emptied, they hold nothing.
    file().getGrids().clear();
    ASSERT_LT (notes().getEditGrid().getNumPoints(), 2);
    EXPECT_FALSE (notes().getGridCell (12.0).has_value());

    // A tap: no cell, no note, no sound.
    const auto p = on (330, laneY (60));
    pressAt (p);
    releaseAt (p);
    EXPECT_EQ (documentNotes().size(), 0);
    EXPECT_TRUE (synth->played.empty());

    // Drawing takes the dragged extent as it is.
    setHoldMs (NotesComponent::gestureThresholdMs);
    pressAt (p);
    ASSERT_TRUE (uitest::pumpUntil ([this] { return notes().getDragPreview() != nullptr; }));
    EXPECT_EQ (notes().getDragPreview()->getWidth(), 1);
    for (int i = 1; i <= 4; ++i)
        dragTo (on (330 + 25 * i, laneY (60)));
    releaseAt (on (430, laneY (60)));
    ASSERT_EQ (documentNotes().size(), 1);
    auto* note = documentNotes()[0];
    EXPECT_NEAR (note->timestamp.get().inSeconds(), timeAt (330), 1e-9);
    EXPECT_NEAR (note->length.get().inSeconds(), timeAt (430) - timeAt (330), 1e-9);

    // Moving it lands where it was dragged, unsnapped.
    setHoldMs (1000);
    ASSERT_TRUE (shows (note, expectedBounds (timeAt (330), timeAt (430) - timeAt (330), 60)));
    pressAt (on (380, laneY (60)));
    eventTimeMs += 300;
    for (int i = 1; i <= 4; ++i)
        dragTo (on (380 + 10 * i, laneY (60)));
    releaseAt (on (420, laneY (60)));
    EXPECT_NEAR (note->timestamp.get().inSeconds(), timeAt (370), 1e-9);
}

TEST_F (NotesTest, CursorsModifiersAndTheLayersEnablement)
{
    auto* note = addNote (12.0, 1.0, 60);
    analyse();
    ASSERT_TRUE (shows (note, expectedBounds (12.0, 1.0, 60)));
    EXPECT_EQ (notes().getMouseCursor(), notes().getPenCursor());
    EXPECT_NE (notes().getPenCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    const auto empty = on (700, laneY (64));
    send (empty, {});
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::ctrlModifier;
    peer().handleModifierKeysChange();
    EXPECT_EQ (notes().getMouseCursor(), notes().getZoomCursor());
    juce::ModifierKeys::currentModifiers = {};
    peer().handleModifierKeysChange();
    EXPECT_EQ (notes().getMouseCursor(), notes().getPenCursor());

    // Clicks reach the notes only while the layer and its parent are enabled.
    const auto onNote = window().getLocalPoint (&notes(), componentOf (note).getBounds().getCentre());
    EXPECT_EQ (window().getComponentAt (onNote), &componentOf (note));
    layer->setEnabled (false);
    EXPECT_EQ (window().getComponentAt (onNote), &spectrogram());
    layer->setEnabled (true);
    EXPECT_EQ (window().getComponentAt (onNote), &componentOf (note));
    spectrogram().setEnabled (false);
    EXPECT_EQ (window().getComponentAt (onNote), &spectrogram());
    spectrogram().setEnabled (true);
    EXPECT_EQ (window().getComponentAt (onNote), &componentOf (note));
}

TEST_F (NotesTest, NotesOverTheSpectrogramWithOneBeingDragged)
{
    // The melody of the song's frames, a note a second, one of them a little off.
    static constexpr int melody[] = {57, 60, 64, 62, 65, 64, 60, 59};
    for (int second = 10; second < 20; ++second)
        addNote (second + 0.05, 0.9, melody[second % 8]);
    analyse();
    auto* dragged = documentNotes()[3];
    const auto bounds = expectedBounds (13.05, 0.9, melody[13 % 8]);
    ASSERT_TRUE (shows (dragged, bounds));

    const auto grab = juce::Point<int> (bounds.getX() + 40, bounds.getCentreY());
    pressAt (on (grab.x, grab.y));
    eventTimeMs += 300;
    for (int i = 1; i <= 6; ++i)
        dragTo (on (grab.x + 10 * i, grab.y - 16 * i));
    ASSERT_NE (notes().getDragPreview(), nullptr);
    EXPECT_FALSE (componentOf (dragged).isVisible());
    keepScreenshot (uitest::render (window()), "pianoroll-notes-drag.png");
    releaseAt (on (grab.x + 60, grab.y - 96));
    EXPECT_EQ (dragged->pitch.get().getMidiNoteNumber(), melody[13 % 8] + 3);
}

TEST_F (NotesTest, AQuickDragOnEmptySpacePansAndWritesNothing)
{
    analyse();
    const int w = width();
    const juce::Point<int> start (w * 3 / 4, laneY (60));
    pressAt (on (start.x, start.y));
    // Left by four tenths of the view: the loop 4 s later, on the beats.
    for (int i = 1; i <= 8; ++i)
        dragTo (on (start.x - (w * 2 / 5) * i / 8, start.y));
    EXPECT_TRUE (spectrogram().isDragging());
    EXPECT_EQ (notes().getDragPreview(), nullptr);
    releaseAt (on (start.x - w * 2 / 5, start.y));
    EXPECT_FALSE (spectrogram().isDragging());
    EXPECT_EQ (documentNotes().size(), 0);
    const auto loop = viewState().zoomBounds.get();
    EXPECT_GT (loop.getStart(), shownStart + 3.0);
    EXPECT_LE (loop.getStart(), shownStart + 4.0 + 1e-9);
    EXPECT_NEAR (loop.getLength(), shownLength, 1e-9);
    EXPECT_TRUE (synth->played.empty());
}

TEST_F (NotesTest, TheBubbleStaysWhereARightEdgeWasTakenUntilTheGestureEnds)
{
    auto* note = addNote (11.0, 1.0, 60);
    analyse();
    file().getEditState().isSnapToGridEnabled.set (false);
    const auto bounds = expectedBounds (11.0, 1.0, 60);
    ASSERT_TRUE (shows (note, bounds));
    auto& touch = notes().getGestures();

    struct Case
    {
        const char* name;
        int grabX;
        bool follows;
    };
    for (const auto& c : {Case{"right edge", bounds.getRight() - 3, false},
                          Case{"body", bounds.getX() + 40, true}, Case{"left edge", bounds.getX() + 1, true}})
    {
        SCOPED_TRACE (c.name);
        const juce::Point<int> grab (c.grabX, laneY (60));
        auto r = record (Gesture::press, grab, grab, &componentOf (note));
        touch.gestureStarted (r);
        touch.gestureChanged (r);
        EXPECT_EQ (touch.getBehaviour().tooltipFollowsPointer, c.follows);
        // Two fingers end it: nothing is written, the note comes back.
        r.gesture.numPointers = 2;
        touch.gestureEnded (r);
        EXPECT_TRUE (touch.getBehaviour().tooltipFollowsPointer);
        EXPECT_FALSE (note->isMuted.get());
        EXPECT_EQ (documentNotes().size(), 1);
        EXPECT_NEAR (note->timestamp.get().inSeconds(), 11.0, 1e-12);
    }
}

} // namespace
} // namespace ostrel::Vendrall::Features::PianoRollView
