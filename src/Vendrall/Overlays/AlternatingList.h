#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <ui/components/ColoredBox.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

/**
    The application's scrolling list: rows of 24 pixels on backgrounds that alternate between two
    colours, continued by empty rows down to the bottom of the visible area, a thin auto-hiding scroll
    bar over the right edge, scrolling by wheel and by dragging the content, click and Shift-click
    selection, and in-place editing of the selected row.

    The list holds no data. Its owner implements an ItemSource (the number of items, each item's value
    and state, the row components) and hears which rows the user clicked; the source decides what a
    click means and calls refreshItemStates.

    Message thread only.
*/
class AlternatingList : public juce::Component
{
public:
    static constexpr int rowHeight = 24;
    static constexpr int evenRowColourId = Appearance::Palette::evenRowColourId;
    static constexpr int oddRowColourId = Appearance::Palette::oddRowColourId;
    static constexpr int textColourId = Appearance::Palette::textColourId;
    static constexpr int textHighlightColourId = Appearance::Palette::selectionColourId;
    static constexpr int caretColourId = Appearance::Palette::alternateLaneColourId;
    /** The scroll bar's width, and how far its right edge stays inside the list. */
    static constexpr int scrollBarWidth = 7;
    static constexpr int scrollBarInset = 3;

    /** The base of every row. The list reads `selected` of every row when Shift extends a click. */
    class ListItem : public juce::Component
    {
    public:
        explicit ListItem (bool isEvenRow);
        ~ListItem() override;

        /** Each stores its flag and updates the row's look. */
        virtual void setSelected (bool shouldBeSelected) = 0;
        virtual void setEditable (bool shouldBeEditable) = 0;

        bool isEven() const noexcept { return isEvenRow; }
        bool isSelected() const noexcept { return selected; }
        bool isEditable() const noexcept { return editable; }

    protected:
        const bool isEvenRow;
        bool selected = false;
        bool editable = true;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListItem)
    };

    /** What a list shows. A source is attached to at most one list, which never owns it. */
    class ItemSource
    {
    public:
        virtual int getNumItems() = 0;
        /** The row's value: the text a row shows and edits. */
        virtual juce::Value getItemValue (int index) = 0;
        virtual bool isItemSelected (int index) = 0;
        virtual bool isItemEditable (int index) = 0;
        /** Whether Shift-clicks extend the clicked row over the selected rows. */
        virtual bool allowsRangeSelection() = 0;
        /** The rows the user clicked: start inclusive, end exclusive. */
        virtual void selectRange (juce::Range<int> rows) = 0;
        /** By default a text row. */
        virtual std::unique_ptr<ListItem> createListItem (juce::Value value, bool isEvenRow);

        /** Rebuilds the rows after items were added, removed or reordered; nothing when detached. */
        void updateList();
        /** Passes every item's selected and editable states to its row; nothing when detached or when
            the number of items no longer matches the rows (then updateList is due). */
        void refreshItemStates();

        AlternatingList* getList() const noexcept { return list; }

    protected:
        ItemSource() = default;
        /** Not virtual: nobody deletes a source through this interface. A source that goes while still
            attached takes itself off its list, so the list never reads a dead source. */
        ~ItemSource();

    private:
        friend class AlternatingList;
        AlternatingList* list = nullptr;
    };

    AlternatingList();
    /** Takes the source off the list: a source that outlives its list then finds itself detached. */
    ~AlternatingList() override;

    void resized() override;

    /** Detaches the previous source, attaches this one (or none) and rebuilds the rows. */
    void setItemSource (ItemSource* source);
    ItemSource* getItemSource() const noexcept;

    /** The list is explained as one area at the detailed help level; clicks still reach the rows. */
    void setTooltipId (const juce::String& tooltipId);

    // What the tests look at.
    juce::ScrollBar& getScrollBar() noexcept;
    juce::Viewport& getViewport() noexcept;
    juce::Component& getInnerList() noexcept;
    juce::Component& getTooltipArea() noexcept;
    int getNumRows() const noexcept;
    ListItem* getRow (int index) const noexcept;
    int getNumFillers() const noexcept;
    ColoredBox* getFiller (int index) const noexcept;

    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlternatingList)
};

namespace detail
{

/** The list's own viewport: no scroll bars of its own, the list's scroll bar kept in step instead. */
class Viewport : public juce::Viewport
{
public:
    explicit Viewport (juce::ScrollBar& externalScrollBar);
    ~Viewport() override;

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    /** Gives the scroll bar the content's height as its limits and the visible area as its range,
        without telling its listeners. */
    void updateScrollBar (const juce::Rectangle<int>& visibleArea);

    /** Set while the scroll bar moves the view, so that the move does not come back to the bar. */
    bool updating = false;

private:
    juce::ScrollBar* scrollBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Viewport)
};

/** The rows and the fillers below them, inside the viewport. */
class List : public juce::Component
{
public:
    List();
    ~List() override;

    void setItemSource (AlternatingList::ItemSource* newSource) noexcept { source = newSource; }

    /** Deletes the rows and builds them afresh from the source, then lays them out. */
    void updateContent();

    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;

    int getNumRows() const noexcept { return static_cast<int> (rows.size()); }
    AlternatingList::ListItem* getRow (int index) const noexcept;
    int getNumFillers() const noexcept { return static_cast<int> (fillers.size()); }
    ColoredBox* getFiller (int index) const noexcept;

private:
    AlternatingList::ItemSource* source = nullptr;
    std::vector<std::unique_ptr<AlternatingList::ListItem>> rows;
    std::vector<std::unique_ptr<ColoredBox>> fillers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (List)
};

/** The text row: the item's value in a label that edits it in place while the row is selected and
    editable. */
class DefaultListItem : public AlternatingList::ListItem
{
public:
    static constexpr float fontHeight = 18.0f;
    static constexpr float selectedFontHeight = 22.0f;
    /** The text's indent from the row's left edge. */
    static constexpr int textIndent = 20;

    DefaultListItem (juce::Value value, bool isEvenRow);
    ~DefaultListItem() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void setSelected (bool shouldBeSelected) override;
    void setEditable (bool shouldBeEditable) override;

    juce::Label& getLabel() noexcept { return label; }

private:
    void updateLabelEditing();

    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultListItem)
};

} // namespace detail

} // namespace ostrel::Vendrall
