/*
 * Gives each chord of the document a label and keeps the labels in step with the song. A chord
 * that is added, removed or moved leads to updateLabelRanges, which sorts the labels and derives
 * their spans, then to updateLabels, which attaches and places those in view, and last to
 * updateCurrentChord, which enlarges the sounding one. A new displayed range enters at the second
 * step, a new play position at the third. The map owns the labels, while timeOrder and
 * currentLabel merely point at them, so a label has to leave timeOrder whenever it leaves the map.
 */
#include "ChordBar.h"

#include "ChordLaneText.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>
#include <ui/components/ColoredBox.h>
#include <ui/core/ChordSymbolWidths.h>

#include <algorithm>
#include <cmath>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
enum ChordLabelColourIds
{
    editedOrPointedColourId = Appearance::Palette::panelColourId,
    oddLabelColourId = Appearance::Palette::laneColourId,
    evenLabelColourId = Appearance::Palette::alternateLaneColourId,
    currentLabelColourId = Appearance::Palette::accentColourId
};

// For a chord at x = 100 the current label spans 96 to 168 and its fill 98 to 166, which is 2
// pixels beyond a label of the full 64 pixels on either side.
constexpr int currentLabelWidth = 72;
// The current label starts this far left of its chord and is inset by half of it on each side.
constexpr int currentLabelOutset = 4;
// Of the 44-pixel bar this leaves 8 pixels below the fill, as much as the shadow's radius of 6 and
// its downward offset of 2 take up.
constexpr int currentContentHeight = 36;
// The text starts at most this far from the label's left edge.
constexpr int maxTextIndent = 4;
constexpr int editMarkRightMargin = 4;
constexpr int editMarkBottomMargin = 6;
constexpr int editedShadowHeight = 7;
constexpr float disabledAlpha = 0.4f;
constexpr int editedShadowAlpha = 76;   // 0.3 of 255
constexpr int currentShadowAlpha = 153; // 0.6 of 255
constexpr int currentShadowRadius = 6;
} // namespace

/** The edit mark, made once from the current icon theme's source and again only when the theme changes;
    shared by the labels and freed with the last of them, before the framework shuts down. */
struct ChordLabel::EditMark
{
    // Compares the address of the source, not its characters, so calls within one theme cost a
    // pointer comparison. A null result is remembered like any other until the source changes,
    // hence the null checks in the callers.
    const juce::Drawable* get()
    {
        const char* source = Appearance::Icons::ChevXSdown1_svg;
        if (source != madeFrom)
        {
            madeFrom = source;
            drawable = createDrawableFromSvgText (source);
        }
        return drawable.get();
    }

    const char* madeFrom = nullptr;
    std::unique_ptr<juce::Drawable> drawable;
};

//==============================================================================
ChordLabel::ChordLabel (Application& app, Model::Chord& chordToShow)
    : chord (chordToShow), chordTree (chordToShow.getTree()), application (app)
{
    // The cast selects the overload that takes 0 to 255; the other one takes a float from 0 to 1.
    shadow.setShadowProperties (
        juce::DropShadow (juce::Colours::black.withAlpha (static_cast<juce::uint8> (currentShadowAlpha)),
                          currentShadowRadius, {0, 2}));
    // The painted image is reused until repaint is called, so every change that affects the look
    // has to call it.
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

ChordLabel::~ChordLabel()
{
    // The component holds a bare pointer to the shadow, a member that is destroyed before the base
    // class, so the link is cut first.
    setComponentEffect (nullptr);
}

// Only the shade shows in the painted image. The times are read by the bar when it lays out and
// looks for the sounding chord, so new times alone need no repaint.
void ChordLabel::setTimes (double newStart, double newEnd, bool isOddChord)
{
    start = newStart;
    end = newEnd;
    if (odd != isOddChord)
    {
        odd = isOddChord;
        repaint();
    }
}

// The flag changes the inner area without changing the component's size, so no resize callback
// would come. Calling resized by hand refits the text to the area that now applies.
void ChordLabel::setCurrent (bool shouldBeCurrent)
{
    if (current == shouldBeCurrent)
        return;

    current = shouldBeCurrent;
    setComponentEffect (current ? &shadow : nullptr);
    resized();
    repaint();
}

void ChordLabel::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    repaint();
}

void ChordLabel::setHovered (bool shouldBeHovered)
{
    if (hovered == shouldBeHovered)
        return;

    hovered = shouldBeHovered;
    repaint();
}

// At the current width of 72 the fill starts at 2 and is 68 wide. Text, fill and edit mark all
// take their position from here, so they move together when the label becomes current.
juce::Rectangle<int> ChordLabel::getInnerArea() const
{
    if (current)
        return {currentLabelOutset / 2, 0, std::max (getWidth() - currentLabelOutset, 0),
                currentContentHeight};

    return getLocalBounds();
}

juce::Rectangle<float> ChordLabel::getIconArea() const
{
    const auto inner = getInnerArea().toFloat();
    const auto* mark = editMark->get();
    const auto size = mark != nullptr ? mark->getDrawableBounds() : juce::Rectangle<float>();
    return {inner.getRight() - size.getWidth() - editMarkRightMargin,
            inner.getBottom() - size.getHeight() - editMarkBottomMargin, size.getWidth(), size.getHeight()};
}

// The label does not listen to the play state but reads it while painting;
// ChordBar::playingChanged repaints the labels so that the answer is asked for again.
bool ChordLabel::showsEditMark() const
{
    return isEnabled() && !selected && !application.getModel().file.getEngineState().isPlaying();
}

// The font is half the label's height, rounded down: 16 for a normal label of 32, 18 for a
// selected one of 36 and 22 for the current one of 44. The symbol is measured with that font from
// the longest form on, and the first form that fits is kept.
void ChordLabel::updateText()
{
    const auto inner = getInnerArea();
    font = juce::Font (std::floor (static_cast<float> (getHeight()) * 0.5f), juce::Font::plain);

    const auto shown = application.getModel().file.getTransposedChord (chord.chord.get());
    const int available = std::max (inner.getWidth(), 0);

    int level = 1;
    while (level <= shortestSymbolLevel && MusicTheory::getChordStringWidth (shown, font, level) > available)
        ++level;
    // The loop ran past the last level, so even the shortest symbol is too wide.
    if (level > shortestSymbolLevel)
        level = emptySymbolLevel;

    text = MusicTheory::chordToString (shown, level);
    const int width = MusicTheory::getChordStringWidth (shown, font, level);
    // Centres a tight text and holds a loose one near the left edge: in 64 pixels a text of 60 is
    // indented by 2, while one of 40 would get 12 and is held at 4.
    const int indent = std::clamp ((inner.getWidth() - width) / 2, 0, maxTextIndent);
    textBounds = {inner.getX() + indent, inner.getY(), std::max (width, 0), std::max (inner.getHeight(), 0)};
    repaint();
}

void ChordLabel::resized()
{
    updateText();
}

// The bar disables a label that its edge cuts off, so such a label fades to 0.4 opacity and loses
// its edit mark.
void ChordLabel::enablementChanged()
{
    const float alpha = isEnabled() ? 1.0f : disabledAlpha;
    if (getAlpha() != alpha)
        setAlpha (alpha);
}

void ChordLabel::paint (juce::Graphics& g)
{
    const auto inner = getInnerArea();

    // Selection and hover win over the current colour, which wins over the alternating shade.
    int fillId = odd ? oddLabelColourId : evenLabelColourId;
    if (selected || hovered)
        fillId = editedOrPointedColourId;
    else if (current)
        fillId = currentLabelColourId;
    g.setColour (findColour (fillId));
    g.fillRect (inner);

    if (selected)
    {
        g.setGradientFill (juce::ColourGradient (
            juce::Colours::black.withAlpha (static_cast<juce::uint8> (editedShadowAlpha)), 0.0f, 0.0f,
            juce::Colours::transparentBlack, 0.0f, static_cast<float> (editedShadowHeight), false));
        g.fillRect (0, 0, getWidth(), editedShadowHeight);
    }

    g.setFont (font);
    g.setColour (current ? juce::Colours::white : findColour (chordTextColourId));
    g.drawText (text, textBounds, juce::Justification::centredLeft, false);

    if (showsEditMark())
        if (const auto* mark = editMark->get())
            mark->drawAt (g, getIconArea().getX(), getIconArea().getY(), 1.0f);
}

//==============================================================================
ChordBar::ChordBar (Application& app) : application (app)
{
    setInterceptsMouseClicks (false, false);

    // The labels exist before any listener is registered, so the callbacks find a complete set.
    // They get no text here: it is fitted when a layout first gives a label its size.
    auto& file = application.getModel().file;
    for (auto* chord : file.getAnalysis().chords)
        addLabel (*chord);
    updateLabelRanges();

    file.addListener (this);
    file.getAnalysis().chords.addListener (this);
    file.getEngineState().addListener (this);
    chordTreeWatcher = std::make_unique<ChildTreeWatcher> (
        file.getAnalysis().chords.getTree(), [this] (juce::ValueTree& child) { chordTreeChildAdded (child); },
        [this] (juce::ValueTree& child) { chordTreeChildRemoved (child); });
    listenTo (file.getViewState().zoomBoundsPreview, file.getEngineState().transpose, file.getAnalysis().key);
}

ChordBar::~ChordBar()
{
    auto& file = application.getModel().file;
    // All notifications stop before anything is taken down, so no callback can meet a partly
    // emptied bar.
    unlistenAll();
    chordTreeWatcher = nullptr;
    file.getEngineState().removeListener (this);
    file.getAnalysis().chords.removeListener (this);
    file.removeListener (this);
    removeAllChildren();
    timeOrder.clear();
    labels.clear();
}

juce::Range<int> ChordBar::getPixelRange() const
{
    return {0, std::max (getWidth(), 0)};
}

juce::Range<double> ChordBar::getTimeRange() const
{
    return application.getModel().file.getViewState().zoomBoundsPreview.get();
}

void ChordBar::resized()
{
    updateLabels();
}

bool ChordBar::isInNormalMode() const
{
    return application.getModel().settings.chordBarMode.get() == Model::ChordBarMode::normal;
}

void ChordBar::sortLabels()
{
    // Rebuilt from the map each time, so whatever order or additions came before do not matter.
    auto& sorted = timeOrder;
    sorted.clear();
    sorted.reserve (labels.size());
    for (const auto& entry : labels)
        sorted.push_back (entry.second.get());

    // Equal times keep the chord list's order, so a layout does not depend on the map's iteration order;
    // the child index is a linear search, so it is looked up only for such ties.
    std::sort (sorted.begin(), sorted.end(),
               [] (const ChordLabel* a, const ChordLabel* b)
               {
                   const double ta = a->getChord().timestamp.get().inSeconds();
                   const double tb = b->getChord().timestamp.get().inSeconds();
                   if (ta != tb)
                       return ta < tb;
                   const auto& treeA = a->getChord().getTree();
                   const auto& treeB = b->getChord().getTree();
                   return treeA.getParent().indexOf (treeA) < treeB.getParent().indexOf (treeB);
               });
}

void ChordBar::addLabel (Model::Chord& chord)
{
    // One new chord can be reported by the list and by the tree watcher, so a second report must
    // change nothing.
    if (labels.find (&chord) != labels.end())
        return;

    auto label = std::make_unique<ChordLabel> (application, chord);
    label->setTransposition (application.getModel().file.getEngineState().transpose.get());
    timeOrder.push_back (label.get()); // sorted by the updateLabelRanges that follows every addition
    labels.emplace (&chord, std::move (label));
}

void ChordBar::addLabelsForAllChords()
{
    for (auto* chord : application.getModel().file.getAnalysis().chords)
        addLabel (*chord);
}

void ChordBar::removeAllLabels()
{
    // Needs the current label alive to reset it, so it comes before the labels are destroyed.
    clearCurrentChord();
    removeAllChildren();
    timeOrder.clear();
    labels.clear();
}

void ChordBar::updateLabelRanges()
{
    sortLabels();
    const auto& sorted = timeOrder;
    // Goes backwards, since a chord ends where the next begins and the last one ends with the
    // song. Starts of 0, 2 and 5 in a song of length 8 give 5 to 8, 2 to 5 and 0 to 2. A chord at
    // 9 would end at 9, not at 8, so no span is negative.
    double keptStart = application.getModel().file.length.get().inSeconds();
    // The shade of the last chord follows from the count: with three chords the last is not odd,
    // so the second is and the first is not, as when counted from the front.
    bool odd = sorted.size() % 2 == 0;

    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
    {
        const double start = (*it)->getChord().timestamp.get().inSeconds();
        (*it)->setTimes (start, std::max (keptStart, start), odd);
        keptStart = start;
        odd = !odd;
    }

    updateLabels();
}

juce::Rectangle<int> ChordBar::getLabelArea (const ChordLabel& label) const
{
    // Both edges are rounded, not the width, so neighbours share an edge without a gap or overlap.
    // Edges at 100 and 130 give a width of 30, edges at 100 and 300 the limit of 64, and a chord
    // without duration gets 0.
    const int x0 = getRoundedXForTime (label.getStart());
    const int x1 = getRoundedXForTime (label.getEnd());
    return {x0, 0, std::min (std::max (x1, x0) - x0, maxLabelWidth), labelHeight};
}

void ChordBar::updateLabels()
{
    // While playing in another chord-bar mode the bar stays empty; the layout made when playback
    // stops brings the labels back.
    if (!isShowing() || (application.getModel().file.getEngineState().isPlaying() && !isInNormalMode()))
    {
        removeAllChildren();
        return;
    }

    // Without this the loop below would shrink the current label to its normal box, and
    // updateCurrentChord would then see no change of chord and leave it so.
    clearCurrentChord();

    struct Placement
    {
        ChordLabel* label;
        juce::Rectangle<int> area, clipped;
    };
    std::vector<Placement> kept;
    std::unordered_map<juce::Component*, size_t> keptIndex;
    const auto local = getLocalBounds();
    for (auto* label : getLabelsInTimeOrder())
    {
        auto area = getLabelArea (*label);
        if (label->isSelected())
            area = area.withHeight (selectedLabelHeight);

        const auto clipped = area.getIntersection (local);
        // Drops labels outside the bar and those without width.
        if (clipped.getWidth() > 0 && clipped.getHeight() > 0)
        {
            keptIndex.emplace (label, kept.size());
            kept.push_back ({label, area, clipped});
        }
    }

    // The children end up as the kept labels in time order, later chords above earlier ones. Labels that
    // stay keep their place, so a scroll only moves them; detaching and re-attaching every label on each
    // frame of an animation cost tens of milliseconds with a thousand chords in view.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (keptIndex.count (getChildComponent (i)) == 0)
            removeChildComponent (i);

    // By now the remaining children are all in keptIndex, so the lookup cannot fail. Positions 0,
    // 2, 5 are in order, gaps included; 0, 5, 2 are not.
    size_t previous = 0;
    for (auto* child : getChildren())
    {
        const size_t index = keptIndex.at (child);
        if (index < previous)
        {
            // Out of time order (the current label came to the front): attach them afresh.
            removeAllChildren();
            // The child list being iterated has just been emptied, so the loop must not go on.
            break;
        }
        previous = index;
    }

    // Fills the gaps: with children 0 and 2 attached and 0, 1, 2 wanted, label 1 is inserted at
    // index 1 and label 2 moves up to its place without being detached.
    int childIndex = 0;
    for (const auto& placement : kept)
    {
        if (getChildComponent (childIndex) != placement.label)
            addChildComponent (placement.label, childIndex);
        ++childIndex;

        // Attaching with addChildComponent does not make a component visible.
        placement.label->setVisible (true);
        placement.label->setBounds (placement.clipped);
        // A box from -20 to 30 is clipped to 0 to 30; its left edge and width differ, so it counts
        // as cut off. The height is not compared.
        placement.label->setEnabled (placement.clipped.getX() == placement.area.getX() &&
                                     placement.clipped.getY() == placement.area.getY() &&
                                     placement.clipped.getWidth() == placement.area.getWidth());
    }

    // Comes last because it changes the bounds and the front-to-back order set above.
    updateCurrentChord();
}

void ChordBar::updateCurrentChord()
{
    const auto& engineState = application.getModel().file.getEngineState();
    ChordLabel* found = nullptr;

    if (engineState.isPlaying())
    {
        const double position = engineState.getPlayPosition();
        // Spans include their start but not their end: between 0 to 2 and 2 to 5, position 2
        // belongs to the second. As they do not overlap, the map's order does not matter, and a
        // span without length is not found.
        for (const auto& entry : labels)
            if (entry.second->getStart() <= position && position < entry.second->getEnd())
            {
                found = entry.second.get();
                break;
            }
    }

    // Position updates within the same chord end here, without layout or repaint.
    if (found == currentLabel.getComponent())
        return;

    clearCurrentChord();

    if (found == nullptr)
        return;

    const auto area = getLabelArea (*found);
    // The size is set before the flag, because setCurrent refits the text to the size it finds.
    // The width is fixed, so a short chord's label covers its neighbours.
    found->setBounds (area.getX() - currentLabelOutset, area.getY(), currentLabelWidth, barHeight);
    found->toFront (false);
    found->setCurrent (true);
    currentLabel = found;
}

void ChordBar::clearCurrentChord()
{
    // The pointer turns null when its label is destroyed, so this also works after the current
    // label has been removed.
    if (auto* label = currentLabel.getComponent())
    {
        label->setBounds (getLabelArea (*label));
        label->setCurrent (false);
    }
    currentLabel = nullptr;
}

// The selection is stored only as the label's own flag, so removing a selected label leaves
// nothing to reset.
ChordLabel* ChordBar::getSelectedLabel() const
{
    for (const auto& entry : labels)
        if (entry.second->isSelected())
            return entry.second.get();
    return nullptr;
}

void ChordBar::setSelectedLabel (ChordLabel* label)
{
    auto* previous = getSelectedLabel();
    if (previous != nullptr)
    {
        previous->setSelected (false);
        previous->setBounds (getLabelArea (*previous).getIntersection (getLocalBounds()));
    }

    // A label passed in while already selected was unmarked just above, so a repeated call acts as
    // a toggle.
    if (label == nullptr || label == previous)
        return;

    label->setSelected (true);
    label->setBounds (
        getLabelArea (*label).withHeight (selectedLabelHeight).getIntersection (getLocalBounds()));
}

ChordLabel* ChordBar::getLabelAt (juce::Point<int> point) const
{
    auto contains = [this, point] (const ChordLabel* label)
    {
        // A detached label keeps its last bounds, so the parent has to be checked or a label
        // scrolled out of view could still be found.
        return label != nullptr && label->isVisible() && label->getParentComponent() == this &&
               label->getBounds().contains (point);
    };

    // The current label lies in front of the neighbours it overlaps.
    if (auto* current = currentLabel.getComponent(); contains (current))
        return current;

    for (const auto& entry : labels)
        if (contains (entry.second.get()))
            return entry.second.get();

    return nullptr;
}

ChordLabel* ChordBar::getLabelForChord (const Model::Chord* chord) const
{
    const auto found = labels.find (chord);
    return found != labels.end() ? found->second.get() : nullptr;
}

void ChordBar::fileResetting()
{
    removeAllLabels();
    updateLabelRanges();
}

void ChordBar::fileAnalysed()
{
    addLabelsForAllChords();
    updateLabelRanges();
}

void ChordBar::chordChanged (Model::Chord* chord, const ModelPropertySpec& spec)
{
    // A moved chord also changes the end of the one before it and perhaps the order, so all spans
    // are recomputed. Other properties affect at most this label's text.
    if (spec.property == TimestampedModelObject::timestampId)
        updateLabelRanges();
    else if (auto* label = getLabelForChord (chord))
        label->updateText();
}

void ChordBar::chordAdded (Model::Chord* chord)
{
    addLabel (*chord);
    updateLabelRanges();
}

void ChordBar::chordRemoving (Model::Chord* chord)
{
    // The removal may already have come through the tree watcher; whichever report is first
    // removes the label and the other finds nothing.
    const auto found = labels.find (chord);
    if (found == labels.end())
        return;

    removeLabel (found);
    updateLabelRanges();
}

void ChordBar::removeLabel (
    std::unordered_map<const Model::Chord*, std::unique_ptr<ChordLabel>>::iterator entry)
{
    // Taken out of the map and the time order before it is destroyed, so nothing reached from here finds
    // it half gone.
    auto label = std::move (entry->second);
    labels.erase (entry);
    // Relies on addLabel having entered the label in both containers; the search has to succeed,
    // as the end iterator must not be erased.
    timeOrder.erase (std::find (timeOrder.begin(), timeOrder.end(), label.get()));
    removeChildComponent (label.get());
}

void ChordBar::chordTreeChildRemoved (const juce::ValueTree& child)
{
    // Found by the tree, not the chord: the list may have destroyed the chord object already.
    for (auto it = labels.begin(); it != labels.end(); ++it)
        if (it->second->getChordTree() == child)
        {
            // The iterator is invalid after this call, so the loop has to be left at once.
            removeLabel (it);
            updateLabelRanges();
            return;
        }
}

void ChordBar::chordTreeChildAdded (const juce::ValueTree& child)
{
    if (auto* chord = application.getModel().file.getAnalysis().chords.findObjectFor (child))
    {
        chordAdded (chord);
        return;
    }

    // The list has not made its object yet (its own tree listener comes after this one): pick it up
    // once this notification is over.
    juce::MessageManager::callAsync (
        [weak = juce::Component::SafePointer<ChordBar> (this)]
        {
            // The bar may be gone when the message runs. All chords are gone through again instead
            // of the one reported, which may have been removed meanwhile; those with labels are
            // skipped.
            if (auto* bar = weak.getComponent())
            {
                bar->addLabelsForAllChords();
                bar->updateLabelRanges();
            }
        });
}

void ChordBar::playingChanged (bool)
{
    // The edit marks show only while stopped; a label that keeps its place would keep its cached image.
    for (auto* label : timeOrder)
        label->repaint();
    updateLabels();
}

void ChordBar::playPositionChanged (double)
{
    // Only the current mark is updated, not the whole layout, since this runs for every reported
    // position.
    if (isInNormalMode())
        updateCurrentChord();
}

void ChordBar::propertyChanged (const ModelPropertySpec& spec)
{
    auto& file = application.getModel().file;
    if (refersTo (spec, file.getViewState().zoomBoundsPreview))
        updateLabels();
    else if (refersTo (spec, file.getEngineState().transpose) || refersTo (spec, file.getAnalysis().key))
        transpositionChanged();
}

void ChordBar::transpositionChanged()
{
    const int transpose = application.getModel().file.getEngineState().transpose.get();
    for (auto& entry : labels)
    {
        // The number is stored at once but the text follows in a later message, so until then
        // getText still returns the old symbol. Each message holds a weak pointer because its
        // label may be removed first.
        entry.second->setTransposition (transpose);
        juce::MessageManager::callAsync (
            [weak = juce::Component::SafePointer<ChordLabel> (entry.second.get())]
            {
                if (auto* label = weak.getComponent())
                    label->updateText();
            });
    }
}

} // namespace ostrel::Vendrall::Features::MainView
