/*
 * Joins a scroll bar, a viewport and a column of rows into a list that shows whatever its source
 * reports. A rebuild deletes the rows, asks the source for each one again, lays out rows and
 * fillers, then sizes the column and brings the bar up to date. Clicks travel the other way: a
 * mouse-up on a row becomes a half-open range of indices for the source, and the selected flags
 * change only when the source passes its states back. List and source point at each other, so
 * attaching, detaching and either one's destruction must keep both pointers in agreement.
 */
#include "AlternatingList.h"

#include <Vendrall/Overlays/TooltipIds.h>

#include <cmath>

namespace ostrel::Vendrall
{

//==============================================================================
class AlternatingList::Impl : public juce::ScrollBar::Listener
{
public:
    // The viewport drives a bar it does not own, and Impl listens to that same bar: the bar moves
    // the view through scrollBarMoved, the view moves the bar through updateScrollBar.
    explicit Impl (AlternatingList& ownerToUse) : owner (ownerToUse), viewport (scrollBar)
    {
        scrollBar.setAutoHide (true);
        scrollBar.addListener (this);

        viewport.setName ({});
        // Wheel scrolling stays although the viewport shows no bars of its own.
        viewport.setScrollBarsShown (false, false, true, false);
        // The mouse, and not only touch, can drag the content, which is why List::mouseUp has to
        // tell a drag from a click.
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        // False leaves ownership with Impl, where the list is a plain member that the viewport
        // must not delete.
        viewport.setViewedComponent (&list, false);

        // The help overlay explains the list as one area; the clicks go through to the rows.
        tooltipArea.setInterceptsMouseClicks (false, false);

        // Later children lie in front: the viewport covers the tooltip area, and the bar covers
        // the viewport's right edge so that its thumb gets the mouse.
        owner.addAndMakeVisible (tooltipArea);
        owner.addAndMakeVisible (viewport);
        owner.addAndMakeVisible (scrollBar);
    }

    ~Impl() override
    {
        scrollBar.removeListener (this);
        // The list is declared after the viewport and so is destroyed before it; the viewport lets
        // go of it first.
        viewport.setViewedComponent (nullptr, false);
    }

    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override
    {
        // Without the flag the move would come back through visibleAreaChanged as a whole pixel: a
        // bar dragged to 33.4 sets the view to 33 and would then be pulled to 33 itself. The
        // setter restores the flag on leaving.
        const juce::ScopedValueSetter<bool> updating (viewport.updating, true);
        viewport.setViewPosition (viewport.getViewPositionX(),
                                  juce::jmax (0, juce::roundToInt (newRangeStart)));
    }

    void updateListBounds()
    {
        // In a viewport 100 pixels high, 2 rows need 48 and the column gets 99, which fits and
        // keeps the bar hidden; 10 rows make it 240 and it scrolls.
        list.setBounds (0, 0, viewport.getMaximumVisibleWidth(),
                        juce::jmax (viewport.getHeight() - 1, rowHeight * list.getNumRows()));
        // A list that grows or shrinks under an unmoved view changes no visible area, and the viewport
        // would not tell the bar: its thumb would keep the old proportion.
        viewport.updateScrollBar (viewport.getViewArea());
    }

    void rebuild()
    {
        // The rows come first because the column's height is computed from their number.
        list.updateContent();
        updateListBounds();
    }

    AlternatingList& owner;
    juce::ScrollBar scrollBar{true};
    detail::Viewport viewport;
    detail::List list;
    juce::Component tooltipArea;
    // Not owned. The column holds a second copy of this pointer, and setItemSource has to set
    // both.
    ItemSource* source = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

//==============================================================================
AlternatingList::ListItem::ListItem (bool isEvenRowToUse) : isEvenRow (isEvenRowToUse) {}

AlternatingList::ListItem::~ListItem() = default;

//==============================================================================
AlternatingList::ItemSource::~ItemSource()
{
    // The derived part of the source is already destroyed here, so its overrides must not be
    // called any more. Passing null replaces the pointers before the rebuild, which then only
    // removes the rows.
    if (list != nullptr)
        list->setItemSource (nullptr);
}

std::unique_ptr<AlternatingList::ListItem> AlternatingList::ItemSource::createListItem (juce::Value value,
                                                                                        bool isEvenRow)
{
    return std::make_unique<detail::DefaultListItem> (value, isEvenRow);
}

void AlternatingList::ItemSource::updateList()
{
    if (list != nullptr)
        list->impl->rebuild();
}

void AlternatingList::ItemSource::refreshItemStates()
{
    if (list == nullptr || list->impl->source == nullptr)
        return;

    auto& inner = list->impl->list;
    if (inner.getNumRows() != getNumItems())
        return;

    // Both counts are read again in each round, so the index stays in range even if answering a
    // question changes the source.
    for (int i = 0; i < getNumItems() && i < inner.getNumRows(); ++i)
    {
        auto* row = inner.getRow (i);
        row->setSelected (isItemSelected (i));
        row->setEditable (isItemEditable (i));
    }
}

//==============================================================================
AlternatingList::AlternatingList() : impl (std::make_unique<Impl> (*this)) {}

AlternatingList::~AlternatingList()
{
    // Clears the pointer directly; going through setItemSource would rebuild the rows of a list
    // that is about to go.
    if (impl->source != nullptr && impl->source->list == this)
        impl->source->list = nullptr;
    impl.reset();
}

void AlternatingList::resized()
{
    const int w = getWidth(), h = getHeight();
    impl->viewport.setBounds (0, 0, w, h);
    // At a width of 200 the bar starts at 190 and ends at 197. Below 10 pixels the subtraction is
    // capped at the width, so the bar starts at 0 instead of at a negative position.
    impl->scrollBar.setBounds (w - juce::jmin (w, scrollBarWidth + scrollBarInset), 0, scrollBarWidth, h);
    // Reads the viewport's width and height, so it has to follow the viewport's setBounds.
    impl->updateListBounds();
    impl->tooltipArea.setBounds (0, 0, w, h);
}

void AlternatingList::setItemSource (ItemSource* source)
{
    // Passing the current source again works too: its pointer is cleared here, set again below,
    // and the rows are built afresh.
    if (impl->source != nullptr && impl->source->list == this)
        impl->source->list = nullptr;

    // A source reads one list at a time: one that another list still holds is taken off it first, so
    // that no list is left reading a source that no longer answers to it.
    if (source != nullptr && source->list != nullptr && source->list != this)
        source->list->setItemSource (nullptr);

    impl->source = source;
    if (source != nullptr)
        source->list = this;
    // The rebuild reads the column's copy of the pointer, so this must come before it.
    impl->list.setItemSource (source);
    impl->rebuild();
}

AlternatingList::ItemSource* AlternatingList::getItemSource() const noexcept
{
    return impl->source;
}

void AlternatingList::setTooltipId (const juce::String& tooltipId)
{
    Features::HelpOverlays::setTooltipId (impl->tooltipArea, tooltipId,
                                          Features::HelpOverlays::TooltipMode::detailed);
}

juce::ScrollBar& AlternatingList::getScrollBar() noexcept
{
    return impl->scrollBar;
}

juce::Viewport& AlternatingList::getViewport() noexcept
{
    return impl->viewport;
}

juce::Component& AlternatingList::getInnerList() noexcept
{
    return impl->list;
}

juce::Component& AlternatingList::getTooltipArea() noexcept
{
    return impl->tooltipArea;
}

int AlternatingList::getNumRows() const noexcept
{
    return impl->list.getNumRows();
}

AlternatingList::ListItem* AlternatingList::getRow (int index) const noexcept
{
    return impl->list.getRow (index);
}

int AlternatingList::getNumFillers() const noexcept
{
    return impl->list.getNumFillers();
}

ColoredBox* AlternatingList::getFiller (int index) const noexcept
{
    return impl->list.getFiller (index);
}

namespace detail
{

//==============================================================================
Viewport::Viewport (juce::ScrollBar& externalScrollBar) : scrollBar (&externalScrollBar) {}

Viewport::~Viewport() = default;

void Viewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    if (!updating)
        updateScrollBar (newVisibleArea);
}

void Viewport::updateScrollBar (const juce::Rectangle<int>& visibleArea)
{
    const auto* content = getViewedComponent();
    const double contentHeight = content != nullptr ? content->getHeight() : 0.0;
    // The limits go in before the range because the bar clips its range to them: with old limits
    // of 0 to 99, a view of 140 to 240 would be forced back to 0 to 99.
    const juce::Range<double> limits (0.0, contentHeight);
    if (scrollBar->getRangeLimit() != limits)
        scrollBar->setRangeLimits (limits, juce::dontSendNotification);
    scrollBar->setCurrentRange (visibleArea.getY(), visibleArea.getHeight(), juce::dontSendNotification);
}

//==============================================================================
List::List() = default;

List::~List()
{
    // The rows go before the component that listens to them.
    for (auto& row : rows)
        row->removeMouseListener (this);
}

AlternatingList::ListItem* List::getRow (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, rows.size()) ? rows[static_cast<size_t> (index)].get() : nullptr;
}

ColoredBox* List::getFiller (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, fillers.size()) ? fillers[static_cast<size_t> (index)].get()
                                                            : nullptr;
}

void List::updateContent()
{
    // Pointers that getRow gave out earlier are dangling after this.
    rows.clear();

    if (source != nullptr)
    {
        // The count is asked again after every row: a source may change while it builds them.
        for (int i = 0; i < source->getNumItems(); ++i)
        {
            auto row = source->createListItem (source->getItemValue (i), i % 2 == 0);
            if (row == nullptr)
                continue;
            row->setSelected (source->isItemSelected (i));
            row->setEditable (source->isItemEditable (i));
            // True includes the row's children. A text row is almost covered by its label, so most
            // clicks land there and not on the row.
            row->addMouseListener (this, true);
            addAndMakeVisible (*row);
            rows.push_back (std::move (row));
        }
    }

    // Called directly because new rows need not change the height: going from 2 to 3 rows in a
    // viewport of 100 keeps the column at 99, yet one filler has to go.
    resized();
}

void List::mouseUp (const juce::MouseEvent& e)
{
    // The event names the component that was hit, often a child of the row, so the search goes up
    // from there. A click on the column itself finds no row and is dropped.
    auto* row = dynamic_cast<AlternatingList::ListItem*> (e.eventComponent);
    if (row == nullptr && e.eventComponent != nullptr)
        row = e.eventComponent->findParentComponentOfClass<AlternatingList::ListItem>();
    if (row == nullptr || source == nullptr)
        return;

    // The end of a drag is the end of a scroll gesture, not a click.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    int index = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == row)
            index = static_cast<int> (i);
    if (index < 0)
        return;

    // The range spans from the lowest to the highest of the clicked and selected rows and closes
    // gaps: with rows 1 and 5 selected, Shift on 3 gives 1 to 5, sent as {1, 6}.
    int first = index, last = index;
    if (source->allowsRangeSelection() && e.mods.isShiftDown())
        for (size_t j = 0; j < rows.size(); ++j)
            if (rows[j]->isSelected())
            {
                first = juce::jmin (first, static_cast<int> (j));
                last = juce::jmax (last, static_cast<int> (j));
            }

    // Keep this last: the source may rebuild the list in answer, which deletes the row found
    // above.
    source->selectRange ({first, last + 1});
}

void List::resized()
{
    const int numRows = getNumRows();
    // The division must not be an integer one: 99 / 24 is 4.125 and rounds up to 5 places, while 4
    // would leave the lowest 3 pixels bare.
    const auto positions =
        static_cast<int> (std::ceil (getHeight() / static_cast<double> (AlternatingList::rowHeight)));
    const auto numFillers = static_cast<size_t> (juce::jmax (0, positions - numRows));
    while (fillers.size() > numFillers)
        fillers.pop_back();
    while (fillers.size() < numFillers)
        fillers.push_back (std::make_unique<ColoredBox>());

    // Every row keeps its 24 pixels: the last filler may reach below the list rather than squeeze them.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    const auto place = [&column] (juce::Component& c)
    {
        juce::FlexItem item (c);
        item.height = AlternatingList::rowHeight;
        item.flexShrink = 0.0f;
        column.items.add (item);
    };
    for (auto& row : rows)
        place (*row);

    for (size_t k = 0; k < fillers.size(); ++k)
    {
        auto& filler = *fillers[k];
        // The place counts on from the rows: after 3 rows the first filler is place 3 and odd.
        // Fillers are reused, so the colour is set on each layout, as another number of rows can
        // flip it.
        const bool even = (numRows + static_cast<int> (k)) % 2 == 0;
        filler.setColour (
            ColoredBox::backgroundColourId,
            findColour (even ? AlternatingList::evenRowColourId : AlternatingList::oddRowColourId));
        addAndMakeVisible (filler);
        place (filler);
    }

    column.performLayout (getLocalBounds());
}

//==============================================================================
DefaultListItem::DefaultListItem (juce::Value value, bool isEvenRowToUse) : ListItem (isEvenRowToUse)
{
    // The label now shares the item's value, so an edit reaches the source's data and a change
    // there reaches the label, with no copying in between.
    label.getTextValue().referTo (value);

    // Looked up once, before the row has a parent, and stored in the label; paint looks its colour
    // up each time.
    const auto background =
        findColour (isEvenRow ? AlternatingList::evenRowColourId : AlternatingList::oddRowColourId);
    const auto text = findColour (AlternatingList::textColourId);
    label.setColour (juce::Label::backgroundColourId, background);
    label.setColour (juce::Label::backgroundWhenEditingColourId, background);
    label.setColour (juce::Label::textColourId, text);
    label.setColour (juce::Label::textWhenEditingColourId, text);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    // The label hands its explicit colours on to its editor.
    label.setColour (juce::TextEditor::highlightedTextColourId, text);
    label.setColour (juce::TextEditor::highlightColourId,
                     findColour (AlternatingList::textHighlightColourId));
    label.setColour (juce::CaretComponent::caretColourId, findColour (AlternatingList::caretColourId));
    // A text too long for the row is cut short instead of being squeezed.
    label.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (label);

    selected = false;
    updateLabelEditing();
    label.setFont (juce::Font (fontHeight));
}

DefaultListItem::~DefaultListItem() = default;

void DefaultListItem::paint (juce::Graphics& g)
{
    // Covers the indent to the left of the label, which paints only its own area.
    g.fillAll (findColour (isEvenRow ? AlternatingList::evenRowColourId : AlternatingList::oddRowColourId));
}

void DefaultListItem::resized()
{
    label.setBounds (textIndent, 0, juce::jmax (getWidth() - textIndent, 0), getHeight());
}

void DefaultListItem::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    updateLabelEditing();
    label.setFont (juce::Font (selected ? selectedFontHeight : fontHeight));
    repaint();
}

void DefaultListItem::setEditable (bool shouldBeEditable)
{
    editable = shouldBeEditable;
    updateLabelEditing();
}

// Both setters end here, so their order does not matter. A component's own mouseUp runs before its
// listeners', so the click that selects a row finds the label not yet editable, and only the next
// one opens the editor.
void DefaultListItem::updateLabelEditing()
{
    // One click edits a selected row; leaving the editor keeps what was typed.
    label.setEditable (selected && editable, false, false);
}

} // namespace detail

} // namespace ostrel::Vendrall
