#include "ScrollingChords.h"

#include "ChordLaneText.h"

#include <Vendrall/Features/MainView/BeatMarks.h>

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Engine/Engine.h>
#include <ui/core/ChordSymbolWidths.h>

#include <algorithm>
#include <cmath>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
enum ChordBlockColourIds
{
    hoveredBlockColourId = Appearance::Palette::panelColourId,
    playedTintColourId = Appearance::Palette::mutedColourId,
    oddBlockColourId = Appearance::Palette::laneColourId,
    evenBlockColourId = Appearance::Palette::alternateLaneColourId
};

constexpr float labelFontScale = 0.9f; // of the label's height
constexpr int labelInset = 2;          // between a block's left edge and its name
constexpr int narrowestLabel = 3;      // below this a name is not worth a pixel
constexpr float playedSaturation = 0.2f;
constexpr juce::uint8 playedTintAlpha = 51;   // 0.2 of 255
constexpr juce::uint8 beforeFirstAlpha = 128; // half white over the odd block colour

/** The strip's mapping frozen for one layout: the range is read once, not once per chord. */
struct FixedMapping final : TimePositionManager
{
    FixedMapping (juce::Range<int> p, juce::Range<double> t) : pixels (p), times (t) {}
    juce::Range<int> getPixelRange() const override { return pixels; }
    juce::Range<double> getTimeRange() const override { return times; }
    juce::Range<int> pixels;
    juce::Range<double> times;
};
double startOf (const SimpleChordLabel& label)
{
    return label.getChord().timestamp.get().inSeconds();
}
} // namespace

//==============================================================================
SimpleChordLabel::SimpleChordLabel (Model::Model& modelToUse, Model::Chord& chordToShow)
    : chord (chordToShow), chordTree (chordToShow.getTree()), model (modelToUse)
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

SimpleChordLabel::~SimpleChordLabel() = default;

void SimpleChordLabel::requestTextUpdate (bool refreshFont)
{
    if (std::abs (fittedWidth - slot.getWidth()) > 1)
        fittedWidth = slot.getWidth();

    fontRefreshPending = fontRefreshPending || refreshFont;
    if (updatePending)
        return;
    // Nothing the posted call would change: the same font, the same width, the same chord.
    if (!fontRefreshPending && textFitted && textFittedWidth == fittedWidth && textFont == font)
        return;

    updatePending = true;
    juce::MessageManager::callAsync (
        [weak = juce::Component::SafePointer<SimpleChordLabel> (this)]
        {
            if (auto* label = weak.getComponent())
                label->applyTextUpdate();
        });
}

void SimpleChordLabel::applyTextUpdate()
{
    updatePending = false;
    if (std::exchange (fontRefreshPending, false))
        updateFont (font, true);

    const auto shown = model.file.getTransposedChord (chord.chord.get());
    const auto newText =
        MusicTheory::chordToStringFittingWidth (shown, font, fittedWidth, shortestSymbolLevel);
    textFitted = true;
    textFont = font;
    textFittedWidth = fittedWidth;
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void SimpleChordLabel::updateFont (const juce::Font& newFont, bool forced)
{
    if (!forced && (newFont == font || slot.getWidth() == getWidth()))
        return;

    font = newFont;
    const auto shown = model.file.getTransposedChord (chord.chord.get());
    fullWidth = MusicTheory::getChordStringWidth (shown, font, fullSymbolLevel) + 1;
    repaint();
}

void SimpleChordLabel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<int> (0, 0, std::max (fullWidth, 0), getHeight()),
                juce::Justification::centredLeft, false);
}

void SimpleChordLabel::resized()
{
    requestTextUpdate (false);
}

//==============================================================================
ScrollingChords::ScrollingChords (Application& app) : application (app), model (app.getModel())
{
    setPaintingIsUnclipped (true);
    model.file.addListener (this);
    // A strip made after the song was analysed shows it at once rather than from the next song on.
    if (model.file.isAnalysed())
        fileAnalysed();
}

ScrollingChords::~ScrollingChords()
{
    model.file.removeListener (this);
    impl = nullptr;
}

int ScrollingChords::getPreferredHeight() const
{
    if (impl == nullptr)
        return 0;
    return model.settings.chordBarMode.get() == Model::ChordBarMode::scrollingXL ? largePreferredHeight
                                                                                 : preferredHeight;
}

juce::Range<int> ScrollingChords::getPixelRange() const
{
    return {0, std::max (getWidth(), 0)};
}

juce::Range<double> ScrollingChords::getTimeRange() const
{
    const double t = model.file.getEngineState().getPlayPosition();
    const auto zoom = model.file.getViewState().zoomBounds.get();
    const double span = zoom.getLength();

    // An empty (or broken) loop-view range has no relative place to keep: the strip's range is empty
    // too, which leaves the labels where they are and keeps every mapping finite.
    if (!(span > 0.0) || !std::isfinite (span) || !std::isfinite (t))
    {
        const double at = std::isfinite (zoom.getStart()) ? zoom.getStart() : 0.0;
        return {at, at};
    }

    const double length = std::min (maxShownSeconds, span);
    const double start = t - (t - zoom.getStart()) * length / span;
    return {start, std::max (start + length, start)};
}

void ScrollingChords::mouseUp (const juce::MouseEvent& event)
{
    if (impl == nullptr)
        return;

    const double t = getTimeForX (event.getEventRelativeTo (this).x);
    if (!std::isfinite (t))
        return;

    // Only a chord that starts strictly before the click counts: a click exactly on the first chord's
    // start moves the play position there.
    if (auto* chord = model.file.getAnalysis().chords.getChordBefore (t))
    {
        if (auto* controller = application.getController<ChordEditController>())
        {
            if (controller->isEditing() && controller->getEditedChord() == chord)
                controller->getImpl().stopEditing (true);
            else
                controller->startEditing (*chord);
        }
        return;
    }

    application.getEngine().setPlayPosition (t);
}

void ScrollingChords::mouseMove (const juce::MouseEvent&)
{
    if (impl != nullptr)
        impl->updateHover();
}

void ScrollingChords::mouseExit (const juce::MouseEvent&)
{
    if (impl != nullptr)
        impl->updateHover();
}

void ScrollingChords::paint (juce::Graphics& g)
{
    if (impl != nullptr)
        impl->paint (g);
}

void ScrollingChords::parentHierarchyChanged()
{
    followShowingState();
}

void ScrollingChords::visibilityChanged()
{
    // The chord lane may show and hide the strip without moving it; it follows playback only while seen.
    followShowingState();
}

void ScrollingChords::followShowingState()
{
    if (impl != nullptr)
        impl->setShowing (isShowing());
}

void ScrollingChords::resized()
{
    if (impl != nullptr)
        impl->resized();
}

void ScrollingChords::fileResetting()
{
    impl = nullptr;
}

void ScrollingChords::fileAnalysed()
{
    impl = nullptr; // the old one goes first: it still holds the owner's children
    impl = std::make_unique<Impl> (*this, application, model);
    impl->setShowing (isShowing());
}

//==============================================================================
ScrollingChords::Impl::Impl (ScrollingChords& ownerToUse, Application& app, Model::Model& modelToUse)
    : owner (ownerToUse), application (app), model (modelToUse)
{
    BeatMarks::Options options;
    options.showBarNumbers = true;
    options.isTimeLine = false;
    options.shadeAlternateBars = true;
    beatMarks = std::make_unique<BeatMarks> (application, options);
    beatMarks->setInterceptsMouseClicks (false, false);
    beatMarks->setPaintingIsUnclipped (true);
    beatMarks->setBounds (0, 0, owner.getWidth(), beatMarksHeight);
    // Drawn by the strip, not attached to it: attached to a window on screen, every bar-number label
    // moved by a scroll costs a round trip to the X server inside the framework (a moved child asks
    // whether its window is minimised).
    beatMarks->setVisible (true);

    for (auto* chord : model.file.getAnalysis().chords)
        addLabel (*chord);
    sortLabels();

    owner.setMouseCursor (Appearance::getPointCursor());

    model.file.getAnalysis().chords.addListener (this);
    chordTreeWatcher = std::make_unique<ChildTreeWatcher> (
        model.file.getAnalysis().chords.getTree(),
        [this] (juce::ValueTree& child) { chordTreeChildAdded (child); },
        [this] (juce::ValueTree& child) { chordTreeChildRemoved (child); });
    listenTo (model.file.getViewState().zoomBounds, model.file.getEngineState().transpose,
              model.file.getAnalysis().key);
}

ScrollingChords::Impl::~Impl()
{
    unlistenAll();
    chordTreeWatcher = nullptr;
    model.file.getAnalysis().chords.removeListener (this);
    if (followingPlayback)
        model.file.getEngineState().removeListener (this);

    owner.setMouseCursor (juce::MouseCursor::NormalCursor);
    owner.removeAllChildren();
    owner.repaint();
    labels.clear();
    beatMarks = nullptr;
}

SimpleChordLabel* ScrollingChords::Impl::getLabelForChord (const Model::Chord* chord) const
{
    for (const auto& label : labels)
        if (&label->getChord() == chord)
            return label.get();
    return nullptr;
}

void ScrollingChords::Impl::setShowing (bool isShowing)
{
    auto& engineState = model.file.getEngineState();
    if (!isShowing)
    {
        if (std::exchange (followingPlayback, false))
            engineState.removeListener (this);
        return;
    }

    if (!std::exchange (followingPlayback, true))
        engineState.addListener (this);
    positionChanged (engineState.loopBounds.get().getStart().inSeconds());
}

void ScrollingChords::Impl::positionChanged (double position)
{
    const auto range = owner.getTimeRange();

    // A forward step within the same range only greys blocks and moves the playing chord's name; when
    // the range itself moved, every block moved with it and all of it is drawn again.
    const bool incremental = !model.file.getEngineState().isScrubbing() && position > lastPosition &&
                             position - lastPosition > incrementalStepSeconds && range == lastRange;

    layoutLabels (range, position, incremental);

    // An unchanged range leaves the marks as they are; a changed one is never incremental, and the
    // strip's repaint below draws the marks with everything else.
    if (!range.isEmpty())
        beatMarks->setTimeRange ({juce::RelativeTime (range.getStart()), juce::RelativeTime (range.getEnd())},
                                 incremental);

    if (!incremental)
        owner.repaint();

    lastPosition = position;
    lastRange = range;
}

void ScrollingChords::Impl::layoutLabels (juce::Range<double> range, double position, bool incremental)
{
    const double t0 = range.getStart(), t1 = range.getEnd();
    if (t0 == t1 || labels.empty() || !(t0 <= position && position < t1))
        return;

    const bool large = model.settings.chordBarMode.get() == Model::ChordBarMode::scrollingXL;
    const int h = large ? largeLabelHeight : labelHeight;
    const juce::Font font (labelFontScale * static_cast<float> (h), juce::Font::plain);

    const FixedMapping mapping (owner.getPixelRange(), range);
    int rightEdge = owner.getWidth();
    double nextStart = t1;
    for (auto it = labels.rbegin(); it != labels.rend(); ++it)
    {
        auto& label = **it;
        const double f = startOf (label);
        const int x = mapping.getRoundedXForTime (f);

        if (f < t1 && rightEdge > 0)
        {
            const int left = std::max (x, 0);
            label.setSlot ({left, beatMarksHeight, rightEdge - left, h});
            const bool wasPlayed = label.isPlayed();
            label.setPlayed (nextStart < position);

            // The playing chord's name stays at the left edge after its start has scrolled out.
            const bool isPlaying = f <= position && position < std::max (nextStart, f);
            const int labelLeft = isPlaying ? left : x;

            label.updateFont (font, false);
            const int shown = std::min (label.getSlot().getWidth(), label.getFullWidth());
            const int width = shown < narrowestLabel ? 0 : shown - labelInset;
            label.setBounds (labelLeft + labelInset, beatMarksHeight, width, h);

            if (label.getRight() <= 0)
                owner.removeChildComponent (&label);
            else if (label.getParentComponent() == nullptr)
                owner.addAndMakeVisible (label);
            else if (incremental && label.isPlayed() && !wasPlayed)
                owner.repaint (label.getSlot());

            rightEdge = x;
        }
        else
        {
            // Kept at its place with no width, so the area before the first chord is measured from a
            // block that scrolled away as from one that never came.
            label.setSlot ({std::max (x, 0), beatMarksHeight, 0, h});
            if (label.getParentComponent() == &owner && label.isVisible())
                owner.repaint (label.getBounds());
            owner.removeChildComponent (&label);
        }

        nextStart = f;
    }
}

juce::Point<int> ScrollingChords::Impl::getMousePosition() const
{
    return owner.getLocalPoint (nullptr, juce::Desktop::getMousePosition());
}

int ScrollingChords::Impl::findSlotAt (juce::Point<int> point) const
{
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const auto slot = labels[i]->getSlot();
        if (slot.getX() <= point.x && point.x < slot.getRight() && 0 <= point.y &&
            point.y < std::max (slot.getBottom(), 0))
            return static_cast<int> (i);
    }
    return -1;
}

void ScrollingChords::Impl::updateHover()
{
    const int slot = findSlotAt (getMousePosition());
    if (slot == hoveredSlot)
        return;

    for (const int index : {hoveredSlot, slot})
        if (index >= 0 && static_cast<size_t> (index) < labels.size())
            owner.repaint (labels[static_cast<size_t> (index)]->getSlot());
    hoveredSlot = slot;
}

void ScrollingChords::Impl::paint (juce::Graphics& g)
{
    // The strip paints unclipped: blocks taller than the strip (the large mode before the lane gives it
    // its height) must not spill over its neighbours.
    const auto clip = g.getClipBounds().getIntersection (owner.getLocalBounds());

    // Before the first chord.
    auto beforeFirst = owner.getLocalBounds();
    if (!labels.empty())
        beforeFirst = beforeFirst.withWidth (std::max (labels.front()->getSlot().getX(), 0));
    if (const auto area = beforeFirst.getIntersection (clip); !area.isEmpty())
    {
        g.setColour (owner.findColour (oddBlockColourId)
                         .overlaidWith (juce::Colours::white.withAlpha (beforeFirstAlpha)));
        g.fillRect (area);
    }

    const auto mouse = getMousePosition();
    hoveredSlot = -1;
    bool odd = false;
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const auto& label = *labels[i];
        const auto slot = label.getSlot();
        const bool thisOdd = std::exchange (odd, !odd);

        const bool hovered = slot.getX() <= mouse.x && mouse.x < slot.getRight() && 0 <= mouse.y &&
                             mouse.y < std::max (slot.getBottom(), 0);
        if (hovered)
            hoveredSlot = static_cast<int> (i);

        const auto area = slot.getIntersection (clip);
        if (area.isEmpty())
            continue;

        auto colour = owner.findColour (thisOdd ? oddBlockColourId : evenBlockColourId);
        if (label.isPlayed())
            colour = colour.withMultipliedSaturation (playedSaturation)
                         .overlaidWith (owner.findColour (playedTintColourId).withAlpha (playedTintAlpha));
        if (hovered)
            colour = owner.findColour (hoveredBlockColourId);

        g.setColour (colour);
        g.fillRect (area);
    }

    // The bar numbers and beat marks over the blocks' top edge; the labels lie below them.
    if (clip.intersects (beatMarks->getBounds()))
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (beatMarks->getBounds());
        g.setOrigin (beatMarks->getPosition());
        beatMarks->paintEntireComponent (g, false);
    }
}

void ScrollingChords::Impl::resized()
{
    beatMarks->setBounds (0, 0, owner.getWidth(), beatMarksHeight);

    // Blocks laid out for another width (or for none, when the strip was shown before it was sized)
    // would stay so until the play position next moves.
    if (followingPlayback)
    {
        lastPosition = noPosition;
        positionChanged (model.file.getEngineState().getPlayPosition());
    }
}

void ScrollingChords::Impl::addLabel (Model::Chord& chord)
{
    if (getLabelForChord (&chord) != nullptr)
        return;

    labels.push_back (std::make_unique<SimpleChordLabel> (model, chord));
    labels.back()->requestTextUpdate (true);
}

void ScrollingChords::Impl::addLabelsForAllChords()
{
    for (auto* chord : model.file.getAnalysis().chords)
        addLabel (*chord);
    sortLabels();
}

void ScrollingChords::Impl::sortLabels()
{
    // Equal times keep the chord list's order, so the layout does not depend on the order of additions.
    std::stable_sort (
        labels.begin(), labels.end(),
        [] (const std::unique_ptr<SimpleChordLabel>& a, const std::unique_ptr<SimpleChordLabel>& b)
        {
            const double ta = startOf (*a), tb = startOf (*b);
            if (ta != tb)
                return ta < tb;
            const auto& treeA = a->getChordTree();
            const auto& treeB = b->getChordTree();
            return treeA.getParent().indexOf (treeA) < treeB.getParent().indexOf (treeB);
        });
}

void ScrollingChords::Impl::removeLabel (std::vector<std::unique_ptr<SimpleChordLabel>>::iterator entry)
{
    // Out of the list before it is destroyed, so nothing reached from here finds it half gone.
    auto label = std::move (*entry);
    labels.erase (entry);
    if (label->getParentComponent() == &owner)
        owner.repaint (label->getBounds());
    owner.removeChildComponent (label.get());
}

void ScrollingChords::Impl::structureChanged()
{
    // The blocks around a changed chord moved: lay out and draw everything again at once.
    hoveredSlot = -1;
    lastPosition = noPosition;
    if (followingPlayback)
        positionChanged (model.file.getEngineState().getPlayPosition());
}

void ScrollingChords::Impl::chordChanged (Model::Chord* chord, const ModelPropertySpec& spec)
{
    if (spec.property == TimestampedModelObject::timestampId)
    {
        sortLabels();
        structureChanged();
    }
    else if (refersTo (spec, chord->chord))
    {
        if (auto* label = getLabelForChord (chord))
            label->requestTextUpdate (true);
    }
}

void ScrollingChords::Impl::chordAdded (Model::Chord* chord)
{
    addLabel (*chord);
    sortLabels();
    structureChanged();
}

void ScrollingChords::Impl::chordRemoving (Model::Chord* chord)
{
    const auto found = std::find_if (labels.begin(), labels.end(),
                                     [chord] (const auto& label) { return &label->getChord() == chord; });
    if (found == labels.end())
        return;

    removeLabel (found);
    structureChanged();
}

void ScrollingChords::Impl::chordTreeChildRemoved (const juce::ValueTree& child)
{
    // Found by the tree, not the chord: the list may have destroyed the chord object already.
    const auto found = std::find_if (labels.begin(), labels.end(),
                                     [&child] (const auto& label) { return label->getChordTree() == child; });
    if (found == labels.end())
        return;

    removeLabel (found);
    structureChanged();
}

void ScrollingChords::Impl::chordTreeChildAdded (const juce::ValueTree& child)
{
    if (auto* chord = model.file.getAnalysis().chords.findObjectFor (child))
    {
        chordAdded (chord);
        return;
    }

    // The list has not made its object yet (its own tree listener comes after this one): pick it up
    // once this notification is over.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<Impl> (this)]
        {
            if (auto* impl = weak.get())
            {
                impl->addLabelsForAllChords();
                impl->structureChanged();
            }
        });
}

void ScrollingChords::Impl::playingChanged (bool)
{
    lastPosition = noPosition;
}

void ScrollingChords::Impl::playPositionChanged (double seconds)
{
    positionChanged (seconds);
}

void ScrollingChords::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    if (refersTo (spec, model.file.getViewState().zoomBounds))
    {
        lastPosition = noPosition;
    }
    else if (refersTo (spec, model.file.getEngineState().transpose) ||
             refersTo (spec, model.file.getAnalysis().key))
    {
        for (auto& label : labels)
            label->requestTextUpdate (true);
    }
}

} // namespace ostrel::Vendrall::Features::MainView
