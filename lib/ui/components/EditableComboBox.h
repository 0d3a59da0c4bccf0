#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ostrel
{

class EditablePopupMenu;

/**
    A combo box whose list the user maintains: its drop-down list (EditablePopupMenu) lets the user
    add and delete items as well as choose one.
*/
class EditableComboBox : public juce::ComboBox
{
public:
    /** Colour of a row's text while the pointer is over it in delete mode. */
    static constexpr int deleteHighlightColourId = 0x0FEDCBA0;

    /** How a look-and-feel draws the list's buttons; the bodies here are the plain defaults. */
    class LookAndFeelMethods
    {
    public:
        virtual void drawAddButton (juce::Graphics& g, juce::Button& button);
        virtual void drawDeleteButton (juce::Graphics& g, juce::Button& button);
        virtual void drawItemDeleteButton (juce::Graphics& g, juce::Button& button);
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void popupWillShow (EditableComboBox*) {}
        virtual void itemAdded (EditableComboBox*, const juce::String&) {}
        virtual void itemDeleted (EditableComboBox*, int) {}
    };

    EditableComboBox();
    ~EditableComboBox() override;

    /** Total height of box plus list; a negative value fits the list to its rows. */
    void setPopupHeight (int height) { popupHeight = height; }
    int getPopupHeight() const noexcept { return popupHeight; }

    /** Indices of the rows that cannot be deleted (one list, whichever setter fills it). */
    void setUndeletableItems (const juce::Array<int>& indices) { undeletableItems = indices; }
    void setFixedItems (const juce::Array<int>& indices) { setUndeletableItems (indices); }
    const juce::Array<int>& getUndeletableItems() const noexcept { return undeletableItems; }

    /** A null or already registered listener is ignored. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    juce::ListenerList<Listener>& getListeners() noexcept { return listeners; }

    /** Opens the list through a posted message; nothing while a list is open. */
    void showPopup() override;
    /** The open list, or null. */
    EditablePopupMenu* getOpenPopup() const noexcept { return openList.get(); }

private:
    void openPopup();
    void popupClosed (int result);

    int popupHeight = 100;
    juce::Array<int> undeletableItems;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<EditablePopupMenu> openList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableComboBox)
};

/**
    A drawable that paints a button through the look-and-feel, so that a look-and-feel can style the
    list's buttons without subclassing them. Falls back to the default methods when the
    look-and-feel does not offer them.
*/
class ButtonDrawableAdapter : public juce::Drawable
{
public:
    using DrawFunction =
        std::function<void (EditableComboBox::LookAndFeelMethods&, juce::Graphics&, juce::Button&)>;

    ButtonDrawableAdapter (juce::Button& button, DrawFunction draw);

    /** Makes every image of the button an adapter with this drawing and clears its backgrounds. */
    static void applyTo (juce::DrawableButton& button, DrawFunction draw);

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::Drawable> createCopy() const override;
    juce::Rectangle<float> getDrawableBounds() const override;
    juce::Path getOutlineAsPath() const override { return {}; }

private:
    juce::Button& button;
    EditableComboBox::LookAndFeelMethods defaultMethods;
    DrawFunction draw;
};

} // namespace ostrel
