#pragma once

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/TextButtons.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::FocusView
{

/**
    Covers the focus display and shows the focus region as a rectangle with its row of buttons ("ON",
    "Invert", "Discard"). The rectangle shown is never the source of truth: moves and edge drags only hand
    new rectangles to the selection callback (the focus view, which writes the document), and what shows
    comes back through showSelection from the document. So a region from a project, a bookmark or undo
    looks like one drawn by hand.

    While no selection shows, neither this component nor its children take clicks, so drawing starts
    anywhere on the display. Message thread only.
*/
class SelectionRectangle : public juce::Component
{
public:
    /** (rectangle in this component's pixels, notify): notify asks for the high-resolution refresh. */
    using SelectionCallback = std::function<void (juce::Rectangle<int>, bool)>;

    /** The smallest selection a drag leaves, either way. */
    static constexpr int minimumSize = 45;
    static constexpr int borderThickness = 10;
    static constexpr int buttonRowHeight = 25;
    static constexpr int buttonWidth = 25;
    static constexpr int buttonGap = 5;

    /** Turns drags of the selection's 10-pixel edge band into new selections; never resizes anything. */
    class DraggableBorder : public juce::ResizableBorderComponent
    {
    public:
        DraggableBorder (SelectionRectangle& owner, juce::ComponentBoundsConstrainer& constrainer);

        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        SelectionRectangle& owner;
    };

    SelectionRectangle (SelectionCallback callback, Application& application);
    ~SelectionRectangle() override;

    /** Clamps the rectangle into this component (moving it rather than shrinking it) and hands it to the
        callback; the shown selection stays until showSelection. */
    void setSelection (juce::Rectangle<int> requested, bool notify);
    /** Shows a selection that came from the document: clicks, buttons, border. */
    void showSelection (juce::Rectangle<int> rect);
    juce::Rectangle<int> getSelection() const noexcept { return selection; }

    /** Above the selection when there is room, else inside along its top; ending right of the selection
        unless the selection touches this component's right edge. */
    juce::Rectangle<int> getButtonRowBounds (int rowHeight) const;

    /** Both of the "Invert" button's icons: the inverted-focus icon when inverted, else the focus icon. */
    void updateInvertButton (bool inverted);

    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    juce::Button& getOnButton() noexcept { return onButton; }
    Appearance::IconButton& getInvertButton() noexcept { return invertButton; }
    Appearance::IconButton& getDiscardButton() noexcept { return discardButton; }
    DraggableBorder& getBorder() noexcept { return border; }

    /** The "Invert" button's style once the focus state was 1 (false) or 2 (true). */
    static Appearance::IconButton::Style invertStyle (bool inverted);

private:
    juce::ComponentBoundsConstrainer constrainer;
    DraggableBorder border;
    juce::Rectangle<int> dragStartSelection;
    SelectionCallback selectionCallback;
    juce::Rectangle<int> selection;
    Appearance::FocusOnButton onButton;
    Appearance::IconButton invertButton;
    Appearance::IconButton discardButton;
    Application& application;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectionRectangle)
};

} // namespace ostrel::Vendrall::Features::FocusView
