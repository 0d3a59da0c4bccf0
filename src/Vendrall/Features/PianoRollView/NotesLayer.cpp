/*
 * Shows the analysed song's notes on the piano roll and turns touch gestures into edits of them.
 * The layer creates the notes component when a file has been analysed; that component keeps one
 * note component per note and maps seconds and frequencies to pixels. Document changes arrive
 * through the model listener, which adds or removes components at once and posts a single layout
 * for any number of changes, while previewed pans and zooms lay out immediately. Gestures work on
 * a preview component and write to the document when they end, so the result returns to the screen
 * through the same listener. The pair editedNote and dragPreview holds the gesture's state: both
 * set means an existing note is being edited, a preview alone means a new one is being drawn.
 */
#include "NotesLayer.h"

#include "NoteLanes.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PixelRounding.h>
#include <Vendrall/Controllers/SynthController.h>
#include <dsp/musictheory/Pitch.h>
#include <ui/components/ColoredBox.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using MusicTheory::Frequency;
using MusicTheory::FrequencyRatio;
using MusicTheory::Pitch;
using Gesture = TouchGestureRecognizer::Gesture;
using NotesComponent = NotesLayer::NotesComponent;

// The pen's tip, as parts of its drawing's width and height.
constexpr double penTipX = 0.8, penTipY = 0.2;
// Coordinates are held within this, so that no width or edge of a note far outside the view overflows.
constexpr int coordinateLimit = 1 << 28;

// A second finger or a double click fails this test, and so neither picks, drags nor writes a
// note.
bool isOneFinger (const Gesture& g)
{
    return g.numPointers == 1 && g.numClicks == 1;
}

bool isMoving (const Gesture& g)
{
    return g.type == Gesture::drag || g.type == Gesture::swipe;
}

// With both ends held within 2^28, the difference of two coordinates is at most 2^29, and adding a
// pixel still fits an int.
int clampCoordinate (int value)
{
    return juce::jlimit (-coordinateLimit, coordinateLimit, value);
}

/** An icon drawn at the size its SVG document gives; an invalid image when it has none. */
juce::Image renderIcon (const char* svg)
{
    if (svg == nullptr)
        return {};
    const auto xml = juce::parseXML (juce::String::fromUTF8 (svg));
    auto drawable = createDrawableFromSvgText (svg);
    if (xml == nullptr || drawable == nullptr)
        return {};
    // A missing attribute reads as 0 and so ends in the invalid image, which the cursor makers
    // replace with the normal cursor.
    const int width = xml->getIntAttribute ("width"), height = xml->getIntAttribute ("height");
    if (width <= 0 || height <= 0)
        return {};

    // Cleared to transparent first, so that what the drawing leaves open does not show in the
    // cursor.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawable->drawWithin (
        g, juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)),
        juce::RectanglePlacement::centred, 1.0f);
    return image;
}

juce::MouseCursor makePenCursor()
{
    // The same drawing in both themes.
    const auto image = renderIcon (Appearance::Icons::Stift_Cursor_svg);
    if (!image.isValid())
        return juce::MouseCursor::NormalCursor;
    // The hot spot sits on the pen's tip: for a 40 by 40 image that is (32, 8).
    return {image, juce::roundToInt (image.getWidth() * penTipX),
            juce::roundToInt (image.getHeight() * penTipY)};
}

juce::MouseCursor makeIconSizedZoomCursor()
{
    const auto image = renderIcon (Appearance::Icons::Zoom_Cursor_svg);
    if (!image.isValid())
        return juce::MouseCursor::NormalCursor;
    // The hot spot is the middle of the image, rounded down for odd sizes.
    return {image, image.getWidth() / 2, image.getHeight() / 2};
}
} // namespace

//==============================================================================
NotesLayer::NotesLayer (Application& app) : application (app), model (app.getModel())
{
    model.file.addListener (this);
}

NotesLayer::~NotesLayer()
{
    // Unregistered before the notes component goes, so that no file callback can reach the layer
    // half torn down.
    model.file.removeListener (this);
    notesComponent = nullptr;
}

void NotesLayer::resized()
{
    // There is no notes component until the first file has been analysed.
    if (notesComponent != nullptr)
        notesComponent->setBounds (getLocalBounds());
}

void NotesLayer::enablementChanged()
{
    applyClickRule();
}

void NotesLayer::applyClickRule()
{
    // isEnabled is false when the parent is disabled too.
    const bool takesClicks = isEnabled();
    // Applied to the layer and its children alike: while disabled, clicks pass through to whatever
    // lies behind.
    setInterceptsMouseClicks (takesClicks, takesClicks);
}

void NotesLayer::fileAnalysed()
{
    // The old component leaves the layer first, but it is destroyed only by the assignment below,
    // after the new one has been built. For that moment both exist and listen to the model.
    if (notesComponent != nullptr)
        removeChildComponent (notesComponent.get());
    notesComponent = std::make_unique<NotesComponent> (application);
    applyClickRule();
    addAndMakeVisible (*notesComponent);
    // The constructor laid the notes out without a size, which hides them all; getting its bounds
    // triggers the first layout that shows any.
    notesComponent->setBounds (getLocalBounds());
}

void NotesLayer::fileResetting()
{
    // Kept until the next song replaces it: a gesture or a posted layout may still refer to it.
    if (notesComponent != nullptr)
        removeChildComponent (notesComponent.get());
}

//==============================================================================
/** Turns changes of the document's notes and of the ranges and modes the layout reads into layouts. */
class NotesComponent::ModelListener : private Model::Notes::Listener,
                                      private ModelPropertyListener,
                                      private juce::ValueTree::Listener
{
public:
    ModelListener (NotesComponent& owner, Model::Model& modelToUse)
        : notesComponent (&owner), model (modelToUse), notesTree (notes().getTree())
    {
        auto& file = model.file;
        // These are the committed ranges. The notes component listens to the previewed ones itself
        // and lays out at once; here a posted layout is enough, needed because click areas depend
        // on the committed range and the drawn pitch on transposition and octave.
        listenTo (file.getViewState().zoomBounds, file.getViewState().spectrogramRange,
                  file.getEngineState().transpose, file.getEngineState().octaveUp,
                  file.getEditState().isInNoteEditMode);
        notes().addListener (this);
        // Listens to the tree as well as to the list, since some changes reach only one of them.
        // Hearing of a change twice does no harm, as adding and removing both ignore repeats.
        notesTree.addListener (this);
    }

    ~ModelListener() override
    {
        notesTree.removeListener (this);
        notes().removeListener (this);
    }

private:
    Model::Notes& notes() { return model.file.getAnalysis().notes; }

    void requestLayout()
    {
        // The pointer turns null once the component is gone, and the request is then dropped.
        if (auto* owner = notesComponent.getComponent())
            owner->requestLayout();
    }

    // Covers muting too, which is how a note disappears from view while its preview is dragged.
    void noteChanged (Model::Note*, const ModelPropertySpec&) override { requestLayout(); }

    void noteAdded (Model::Note* note) override
    {
        // The component is made now but stays hidden until the posted layout gives it bounds.
        if (auto* owner = notesComponent.getComponent())
            owner->addNoteComponent (note);
        requestLayout();
    }

    void noteRemoving (Model::Note* note) override
    {
        // Removed at once and not with the posted layout: the component holds a plain pointer to
        // the note, which must not be followed after the note is gone.
        if (auto* owner = notesComponent.getComponent())
            owner->removeNoteComponent (note);
        requestLayout();
    }

    void propertyChanged (const ModelPropertySpec&) override { requestLayout(); }

    // Children come and go without the notes' listeners hearing of it too (undo, a project loaded).
    // Whether the list has made or deleted its object yet depends on the order in which the tree
    // calls its listeners, which it does not fix; the sync copes with both.
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override
    {
        // A tree listener also hears of changes deeper down. Only direct children of the notes
        // tree are notes.
        if (parent != notesTree)
            return;
        if (auto* owner = notesComponent.getComponent())
            owner->syncWithDocument ({});
        requestLayout();
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override
    {
        if (parent != notesTree)
            return;
        // The removed child is passed along because the list may still hold its object; without it
        // the sync would take the note for a present one.
        if (auto* owner = notesComponent.getComponent())
            owner->syncWithDocument (child);
        requestLayout();
    }

    juce::Component::SafePointer<NotesComponent> notesComponent;
    Model::Model& model;
    // Declared after the model, because its initialiser reads the notes through it. Kept as a
    // member because JUCE attaches listeners to one particular ValueTree object, so adding and
    // removing must go through the same one.
    juce::ValueTree notesTree;

    JUCE_DECLARE_NON_COPYABLE (ModelListener)
};

//==============================================================================
NotesComponent::NotesComponent (Application& app) : application (app), model (app.getModel())
{
    modelListener = std::make_unique<ModelListener> (*this, model);
    gestures = std::make_unique<TouchGestures> (application, *this);
    // The same threshold for each of the three input types, so that gestures are timed alike for
    // all of them.
    gestures->getRecognizer().intervalsByInputType = {gestureThresholdMs, gestureThresholdMs,
                                                      gestureThresholdMs};
    // Notes that were there before the listener was registered are not announced, so they are
    // collected here.
    for (auto* note : model.file.getAnalysis().notes)
        addNoteComponent (note);
    layOutNotes();

    auto& view = model.file.getViewState();
    // Changes of these two arrive in propertyChanged, which lays out without waiting for a posted
    // message.
    listenTo (view.zoomBoundsPreview, view.spectrogramRangePreview);
    penCursor = makePenCursor();
    zoomCursor = makeIconSizedZoomCursor();
    setMouseCursor (penCursor);
}

// The order matters. The gestures go first because they refer to the preview and the edited note,
// then those two, then the model listener so that no late change adds a component, and the note
// components last.
NotesComponent::~NotesComponent()
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    penCursor = zoomCursor = juce::MouseCursor();
    gestures = nullptr;
    dragPreview = nullptr;
    editedNote = nullptr;
    modelListener = nullptr;
    noteComponents.clear();
    unlistenAll();
}

juce::Range<int> NotesComponent::getPixelRange() const
{
    return {0, juce::jmax (getWidth(), 0)};
}

juce::Range<double> NotesComponent::getTimeRange() const
{
    // Reads the previewed bounds, so the notes follow a pan or zoom while it is still under way.
    return model.file.getViewState().zoomBoundsPreview.get();
}

juce::Range<int> NotesComponent::getPositionRange() const
{
    return {0, juce::jmax (getHeight(), 0)};
}

juce::Range<Frequency> NotesComponent::getFrequencyRange() const
{
    // Drawn transposed, as the playback sounds them.
    const auto& engine = model.file.getEngineState();
    const auto ratio =
        FrequencyRatio::fromSemitones (engine.transpose.get() + (engine.octaveUp.get() ? 12 : 0));
    const auto range = model.file.getViewState().spectrogramRangePreview.get();
    // Dividing the range moves the notes up: with a transposition of 2, a note at MIDI 60 is drawn
    // where 62 would be without it. Going from y back to a frequency uses the same range, so a
    // press on that note yields 60 again.
    return {range.getStart() / ratio, range.getEnd() / ratio};
}

Frequency NotesComponent::getTuningFrequency() const
{
    return model.file.getAnalysis().tuningFrequency.get();
}

void NotesComponent::resized()
{
    layOutNotes();
}

void NotesComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Holding Alt flips snapping for as long as the key is down; see isSnapping for how it
    // combines with the setting.
    model.file.getEditState().isSnapToGridInvertedByKeyboard.set (modifiers.isAltDown());
    setMouseCursor (modifiers.isCtrlDown() ? zoomCursor : penCursor);
    // The piano roll around the notes reacts to Ctrl as well (its zoom cursor, the chord labels).
    juce::Component::modifierKeysChanged (modifiers);
}

void NotesComponent::propertyChanged (const ModelPropertySpec&)
{
    // A pan or zoom moves every note at once: hidden meanwhile, so that the moves repaint once.
    const bool wasVisible = isVisible();
    // The earlier visibility is put back afterwards, so a component that was already hidden stays
    // hidden.
    setVisible (false);
    layOutNotes();
    setVisible (wasVisible);
}

// Merges requests: if 200 notes change within one message, the first posts the layout and the
// other 199 find it pending. Code that needs current bounds straight after a change cannot rely on
// this.
void NotesComponent::requestLayout()
{
    if (layoutPending)
        return;
    layoutPending = true;
    // The weak pointer covers a component deleted before the message arrives.
    juce::MessageManager::callAsync (
        [weak = juce::Component::SafePointer<NotesComponent> (this)]
        {
            if (auto* owner = weak.getComponent())
            {
                // Cleared before laying out, so that a change made during the layout posts another
                // one and is not lost.
                owner->layoutPending = false;
                owner->layOutNotes();
            }
        });
}

juce::Rectangle<int> NotesComponent::getNoteBounds (double start, double length, const Pitch& pitch) const
{
    // A negative length counts as zero.
    const double right = juce::jmax (start + length, start);
    const int x0 = clampCoordinate (getRoundedXForTime (start));
    const int x1 = clampCoordinate (getRoundedXForTime (right));

    const auto f = pitch.getFrequency (getTuningFrequency());
    const auto ratio = FrequencyRatio::fromCents (halfSemitoneCents);
    // Higher frequencies lie further up, so the pitch raised by 50 cents gives the top edge and
    // the pitch lowered by 50 cents the bottom one.
    const int y0 = clampCoordinate (getRoundedPositionOfFrequency (f * ratio));
    const int y1 = clampCoordinate (getRoundedPositionOfFrequency (f / ratio));
    // The extra pixel in width keeps a very short note visible: at 100 pixels a second, 2 s to 3 s
    // runs from 200 to 300 and is 101 wide. The height gets none, so neighbouring lanes meet
    // without overlapping.
    return {x0, y0, juce::jmax (x0, x1) - x0 + 1, juce::jmax (y0, y1) - y0};
}

// The way back from drawing to pitch. Callers with a rectangle pass its vertical centre, since its
// edges are the borders with the neighbouring lanes.
Pitch NotesComponent::getPitchAt (double y) const
{
    return Pitch::fromFrequency (getFrequencyAtPosition (y), getTuningFrequency());
}

void NotesComponent::layOutNotes()
{
    // Must come first: the loop below follows each component's note pointer, and the sync drops
    // components whose note the list no longer holds.
    syncWithDocument ({});

    const auto& file = model.file;
    const bool editMode = model.file.getEditState().isInNoteEditMode.get();
    // The fill shows the mode, and a note's picture is kept until it is repainted.
    const bool modeChanged = std::exchange (laidOutInEditMode, editMode) != editMode;
    const int transpose = file.getEngineState().transpose.get();
    const int width = getWidth(), height = getHeight();

    for (auto& component : noteComponents)
    {
        const auto& note = *component->getNote();
        const auto bounds =
            getNoteBounds (note.timestamp.get().inSeconds(), note.length.get().inSeconds(), note.pitch.get());
        // Muted notes are hidden like those out of view, and without a size everything is.
        const bool hidden = note.isMuted.get() || bounds.getX() >= width || bounds.getY() >= height ||
                            bounds.getBottom() <= 0 || bounds.getHeight() <= 0 || width <= 0 || height <= 0;
        if (hidden)
        {
            // The old bounds are kept. A note hidden during its drag therefore still has the row
            // it started from, which the gesture compares with the preview's row.
            component->setVisible (false);
            continue;
        }

        component->layoutTranspose = transpose;
        component->setBounds (bounds);
        // Also when the bounds stayed: the committed range may have changed under them.
        component->updateClickArea();
        component->setVisible (true);
        // Needed for notes whose bounds did not change, as nothing else would redraw them in the
        // new fill.
        if (modeChanged)
            component->repaint();
    }
}

const Model::Grid& NotesComponent::getEditGrid() const
{
    auto& edit = model.file.getEditState();
    return model.file.getGrids().getGrid (edit.noteGridResolution.get(), Model::Grid::Alignment::none, 0, 1,
                                          edit.noteGridTupletMode.get());
}

bool NotesComponent::isSnapping() const
{
    auto& edit = model.file.getEditState();
    // Either one alone turns snapping on, both together turn it off: with snapping enabled Alt
    // suspends it, with snapping disabled Alt switches it on.
    return edit.isSnapToGridEnabled.get() != edit.isSnapToGridInvertedByKeyboard.get();
}

// Null tells the drag code to follow the pointer freely. Gestures ask again at each step, so
// pressing Alt in the middle of a drag takes effect with the next movement.
const Model::Grid* NotesComponent::getSnapGrid() const
{
    // Fewer than two points make no cell: nothing to snap to.
    const auto& grid = getEditGrid();
    return isSnapping() && grid.getNumPoints() >= 2 ? &grid : nullptr;
}

// The two neighbouring grid points around a time, which relies on the points being sorted. With
// points every 0.5 s, 0.7 finds index 2 as the first not before it and gives the cell 0.5 to 1.0.
// A time exactly on a point gets the cell ending there; times before the first or after the last
// point get the first or last cell.
std::optional<juce::Range<double>> NotesComponent::getGridCell (double time) const
{
    const auto& points = getEditGrid().getPoints();
    const int count = static_cast<int> (points.size());
    if (count < 2)
        return std::nullopt;

    const auto firstNotBefore =
        std::lower_bound (points.begin(), points.end(), time,
                          [] (const Model::Grid::Point& p, double t) { return p.time < t; });
    const int i = static_cast<int> (firstNotBefore - points.begin());
    const int first = juce::jlimit (0, count - 2, i - 1);
    return juce::Range<double> (points[static_cast<size_t> (first)].time,
                                points[static_cast<size_t> (first + 1)].time);
}

std::optional<juce::Range<double>> NotesComponent::getNoteInterval (double time) const
{
    const auto cell = getGridCell (time);
    if (!cell.has_value() || isSnapping())
        return cell;
    return juce::Range<double> (time, time + cell->getLength());
}

NoteComponent* NotesComponent::findNoteComponent (const Model::Note* note) const
{
    for (const auto& component : noteComponents)
        if (component->getNote() == note)
            return component.get();
    return nullptr;
}

void NotesComponent::addNoteComponent (Model::Note* note)
{
    // One note can be announced by the list, by the tree and by a sync, so a note that already has
    // a component is ignored.
    if (note == nullptr || findNoteComponent (note) != nullptr)
        return;
    auto component = std::make_unique<NoteComponent> (application, note, *this, *this);
    // Shown by the next layout.
    addChildComponent (*component);
    noteComponents.push_back (std::move (component));
}

void NotesComponent::removeNoteComponent (const Model::Note* note)
{
    const auto found = std::find_if (noteComponents.begin(), noteComponents.end(),
                                     [note] (const auto& c) { return c->getNote() == note; });
    // Normal when both the list and the tree report the same removal.
    if (found == noteComponents.end())
        return;
    if (editedNote == found->get())
    {
        // Its preview stands for a note that is gone; the gesture's end finds nothing to write.
        editedNote = nullptr;
        dragPreview = nullptr;
    }
    // Destroys the component, which is why the pointer to it in editedNote had to be cleared
    // above.
    noteComponents.erase (found);
}

void NotesComponent::syncWithDocument (const juce::ValueTree& removedChild)
{
    const auto& notes = model.file.getAnalysis().notes.getObjects();
    // A set, so that each component's lookup does not walk the whole list.
    const std::unordered_set<const Model::Note*> held (notes.begin(), notes.end());

    // Pointers of notes the list no longer holds are only compared, never followed.
    std::vector<const Model::Note*> gone;
    for (const auto& component : noteComponents)
    {
        const auto* note = component->getNote();
        // The order of the test matters: the note's tree is read only once the pointer is known to
        // be held.
        if (held.count (note) == 0 || (removedChild.isValid() && note->getTree() == removedChild))
            gone.push_back (note);
    }
    // Done after the search, since removing erases from the vector the loop above runs through.
    for (const auto* note : gone)
        removeNoteComponent (note);

    // Each remaining component has its own held note, so equal counts mean that none is lacking.
    if (noteComponents.size() == static_cast<size_t> (notes.size()) && gone.empty())
        return;
    for (auto* note : notes)
        if (!removedChild.isValid() || note->getTree() != removedChild)
            addNoteComponent (note);
}

//==============================================================================
NotesComponent::TouchGestures::TouchGestures (Application& app, NotesComponent& notesToUse)
    : PianoRollTouchGestures (app, notesToUse, 1), application (app), notes (notesToUse)
{
}

void NotesComponent::TouchGestures::afterGestureHeld (const Reading& reading)
{
    // The shared piano-roll behaviour runs first here and in the two handlers below; editing notes
    // comes on top of it.
    PianoRollTouchGestures::afterGestureHeld (reading);
    // A press on a note has already made its preview, so holding there edits that note and draws
    // no new one.
    if (notes.dragPreview != nullptr)
        return;

    // A hold on empty space starts drawing a note where a tap would write one.
    const auto& g = reading.gesture;
    const auto pitch = notes.getPitchAt (g.position.y);
    const double time = notes.getTimeForX (g.position.x);
    // Without a grid cell the drawing starts with no length at the pointer.
    const auto interval = notes.getNoteInterval (time).value_or (juce::Range<double> (time, time));

    auto preview = std::make_unique<NoteComponent> (application, nullptr, notes, notes);
    preview->setBounds (notes.getNoteBounds (interval.getStart(), interval.getLength(), pitch));
    // With the mode already set, the drag keeps it and does not derive one from the press
    // position. The start bounds are saved here for the same reason and must be taken after the
    // bounds are set.
    preview->dragMode = NoteComponent::newNote;
    preview->dragStartBounds = preview->getBounds();
    // Added before the pointer is moved away, as the local one is null afterwards.
    notes.addAndMakeVisible (*preview);
    notes.dragPreview = std::move (preview);
}

void NotesComponent::TouchGestures::afterGestureChanged (const Reading& reading)
{
    PianoRollTouchGestures::afterGestureChanged (reading);

    const auto& g = reading.gesture;
    if (!isOneFinger (g))
        return;
    const auto offset = g.position - g.startPosition;

    // The press chooses the note for the whole gesture; the moves below only adjust the preview.
    if (g.type == Gesture::press && notes.editedNote == nullptr)
    {
        auto* under = g.component.getComponent();
        // A press beside a thin note lands on its click area, which is traded for the note it
        // stands for.
        if (auto* extender = dynamic_cast<NoteComponent::ClickAreaExtender*> (under))
            under = &extender->getOwner();
        NoteComponent* picked = nullptr;
        // Compares with the laid-out notes instead of casting, so that a preview, a hidden note or
        // any other component is not picked.
        for (const auto& component : notes.noteComponents)
            if (component.get() == under && component->isVisible())
                picked = component.get();
        // Empty space: a tap or a hold will deal with it.
        if (picked == nullptr)
            return;

        auto* note = picked->getNote();
        notes.editedNote = picked;
        auto preview = std::make_unique<NoteComponent> (application, note, notes, notes);
        notes.addAndMakeVisible (*preview);
        preview->setBounds (picked->getBounds());
        // This first update fixes the drag mode from where the press began and saves the preview's
        // bounds, so the bounds must be set before it.
        preview->updateDrag (offset, g.startPosition, notes.getSnapGrid());
        notes.dragPreview = std::move (preview);
        // Only the preview is seen while the note is dragged.
        note->isMuted.set (true);
        // The bubble names the pitch where the edge was taken, not where it is dragged to.
        if (notes.dragPreview->dragMode == NoteComponent::rightEdge)
            getBehaviour().tooltipFollowsPointer = false;
    }
    else if (isMoving (g) && notes.editedNote != nullptr && notes.dragPreview != nullptr)
    {
        // Early movement is not shown, so a slightly unsteady tap does not make the note jump. The
        // end of a drag still applies the full offset.
        if (g.durationMs <= moveDelayMs)
            return;
        notes.dragPreview->updateDrag (offset, g.startPosition, notes.getSnapGrid());
        // Moved to another pitch: the song is heard there while the note is held.
        if (notes.dragPreview->getY() != notes.editedNote->getY())
            startScrubbing (reading);
    }
    else if (isMoving (g) && notes.editedNote == nullptr && notes.dragPreview != nullptr)
    {
        // No edited note but a preview: a new note is being drawn out, without the delay, since
        // the hold has already passed.
        notes.dragPreview->updateDrag (offset, g.startPosition, notes.getSnapGrid());
    }
}

void NotesComponent::TouchGestures::afterGestureEnded (const Reading& reading)
{
    PianoRollTouchGestures::afterGestureEnded (reading);
    // Undoes what taking a right edge changed, whichever way the gesture ends.
    getBehaviour().tooltipFollowsPointer = true;

    const auto& g = reading.gesture;
    const bool oneFinger = isOneFinger (g);
    if (g.type == Gesture::press && oneFinger && notes.editedNote == nullptr)
    {
        // There is no check for a long press: a hold on empty space released without moving writes
        // its note here, like a tap.
        addTappedNote (reading);
    }
    else if (isMoving (g) && oneFinger && g.isLongPress && notes.editedNote == nullptr &&
             notes.dragPreview != nullptr)
    {
        addDrawnNote();
    }
    else if (isMoving (g) && oneFinger && notes.editedNote != nullptr && notes.dragPreview != nullptr)
    {
        commitMovedNote (reading);
    }
    else if (notes.editedNote != nullptr)
    {
        auto* note = notes.editedNote->getNote();
        // A short tap on a note deletes it. Other ends that reach this branch, such as a long
        // press released in place or a second finger, leave the note as it was and only unmute it.
        const bool plainTap = g.type == Gesture::press && oneFinger && !g.isLongPress;
        // Cleared before the removal, which destroys the note's component; the note pointer was
        // fetched beforehand for that reason.
        notes.dragPreview = nullptr;
        notes.editedNote = nullptr;
        if (plainTap)
            notes.model.file.getAnalysis().notes.remove (note);
        else
            note->isMuted.set (false);
    }

    // Drops a drawn note's preview, and one left by a gesture that matched no case above.
    notes.dragPreview = nullptr;
    notes.editedNote = nullptr;
}

void NotesComponent::TouchGestures::addTappedNote (const Reading& reading)
{
    const auto& g = reading.gesture;
    const double time = notes.getTimeForX (g.position.x);
    const auto interval = notes.getNoteInterval (time);
    // No grid cell, no note: a tap has no length to give it.
    if (!interval.has_value())
        return;

    const auto pitch = notes.getPitchAt (g.position.y);
    // When no note was added there is nothing to play.
    if (notes.model.file.getAnalysis().notes.addNote (interval->getStart(), pitch, interval->getLength()) ==
        nullptr)
        return;
    if (auto* synth = application.getController<SynthController>())
        synth->playNote (pitch.getMidiNoteNumber());
}

void NotesComponent::TouchGestures::addDrawnNote()
{
    const auto bounds = notes.dragPreview->getBounds();
    const auto range = notes.getTimeRangeForBounds (bounds);
    // The centre lies well inside the lane, whereas the top or bottom edge could round to the
    // neighbouring pitch.
    const auto pitch = notes.getPitchAt (bounds.toDouble().getCentreY());
    auto& list = notes.model.file.getAnalysis().notes;

    if (const auto* grid = notes.getSnapGrid())
    {
        const int count = grid->getNumPoints();
        // The start is held to the last point but one and the end to at least one point further,
        // so the note spans a full cell and both indices stay valid. With points every 0.5 s, 0.9
        // to 1.1 finds point 2 twice and becomes 1.0 to 1.5.
        const int first = juce::jmin (count - 2, grid->getIndexOfNearestPoint (range.getStart()));
        const int last =
            juce::jmax (juce::jmin (count - 1, grid->getIndexOfNearestPoint (range.getEnd())), first + 1);
        const double start = grid->getPoint (first).time;
        list.addNote (start, pitch, grid->getPoint (last).time - start);
    }
    else
    {
        list.addNote (range.getStart(), pitch, range.getLength());
    }
}

void NotesComponent::TouchGestures::commitMovedNote (const Reading& reading)
{
    const auto& g = reading.gesture;
    auto& preview = *notes.dragPreview;
    auto* note = notes.editedNote->getNote();

    // Applies the final position, which the last change handler may not have shown, with the
    // snapping in force at release.
    preview.updateDrag (g.position - g.startPosition, g.startPosition, notes.getSnapGrid());
    const auto bounds = preview.getBounds();
    const auto range = notes.getTimeRangeForBounds (bounds);
    double start = range.getStart(), length = range.getLength();
    if (preview.dragMode == NoteComponent::move && notes.getSnapGrid() == nullptr)
    {
        // A note is drawn a pixel wider than its length; its extent would add that pixel at every move.
        length = note->length.get().inSeconds();
    }
    else if (preview.dragMode == NoteComponent::leftEdge)
    {
        // The end stays exactly where it was; the start cannot pass it.
        const double end = note->timestamp.get().inSeconds() + note->length.get().inSeconds();
        // With the end at 3.0 s, a start read as 3.2 becomes 3.0 and the length 0, never negative.
        start = juce::jmin (start, end);
        length = end - start;
    }
    const auto pitch = notes.getPitchAt (bounds.toDouble().getCentreY());

    preview.dragMode = NoteComponent::notDragging;
    preview.dragStartBounds = {};
    // The preview reference is dead from here on, so bounds, mode and note were all read before.
    // The note itself belongs to the document and outlives it.
    notes.dragPreview = nullptr;
    notes.editedNote = nullptr;

    note->timestamp.set (juce::RelativeTime (start));
    note->length.set (juce::RelativeTime (length));
    note->pitch.set (pitch);
    // Unmuted last, when time, length and pitch are final. The four changes share one posted
    // layout, which brings the note back at its new place.
    note->isMuted.set (false);
}

} // namespace ostrel::Vendrall::Features::PianoRollView
