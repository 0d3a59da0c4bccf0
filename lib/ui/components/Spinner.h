#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    A drum-style chooser: the selected item sits in the middle row with its neighbours above and
    below. Clicking the upper or lower row, dragging or turning the wheel steps through the items,
    and every change slides the rows to their new place. Subclasses draw the rows and hear of a new
    selection through the two virtual operations.

    A spinner with fewer than two items has nowhere to scroll: its wheel position stays 0, and with
    no items at all clicks, drags and the wheel do nothing.
*/
class Spinner : public juce::Component
{
public:
    struct Item
    {
        int id = -1;
        juce::String text;
    };

    /** All rows, one blank row above the first item and one below the last; moved as a whole. */
    class LabelsComponent : public juce::Component
    {
    public:
        explicit LabelsComponent (Spinner& owner);
        void paint (juce::Graphics& g) override;

    private:
        Spinner& spinner;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelsComponent)
    };

    Spinner();
    ~Spinner() override;

    /** Appends an item and places the rows at once; the selection stays. */
    void addItem (const Item& item);

    /** The item at an index, or id -1 with empty text outside the list. */
    Item getItem (int index) const;
    Item getSelectedItem() const { return getItem (selectedIndex); }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getNumItems() const noexcept { return items.size(); }

    /** Selects the first item with this id (animated); an unknown id is ignored. */
    void setSelectedItemId (int id);

    /** Selects an index, clamped to the list; animated and told only when it changes. */
    void setSelectedIndex (int index);

    /** Draws one row; index runs from -1 (blank row above) to the item count (blank row below). */
    virtual void paintItem (juce::Graphics& g, juce::Rectangle<int> area, int index);

    /** Called with the new index whenever the selection changes. */
    virtual void selectedIndexChanged (int newIndex);

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    int getRowHeight() const noexcept { return getHeight() / visibleRows; }
    juce::Rectangle<int> getLabelsBounds() const;
    int clampIndex (int index) const noexcept;
    /** Stores, tells and animates when the index differs from the selection. */
    void changeSelection (int index);
    void placeLabelsAtOnce();
    void updatePositionFromSelection();

    LabelsComponent labels{*this};
    juce::Array<Item> items;
    int selectedIndex = 0;
    int dragBaseIndex = 0;
    juce::Time lastWheelEventTime;
    double position = 0.0;
    juce::ComponentAnimator animator;
    int visibleRows = 3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spinner)
};

} // namespace ostrel
