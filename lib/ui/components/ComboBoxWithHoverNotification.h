#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    A combo box whose items, added with addItem(), tell listeners which of them the pointer enters
    and leaves while the pop-up list is open. Items added through juce::ComboBox::addItem stay silent.
*/
class ComboBoxWithHoverNotification : public juce::ComboBox
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void itemHoverChanged (ComboBoxWithHoverNotification* comboBox, int itemId, bool hovered) = 0;
    };

    /**
        The item component of a reporting item: draws and measures itself exactly as the
        look-and-feel draws a standard item, so the list looks the same.
    */
    class CustomPopupMenuComponent : public juce::PopupMenu::CustomComponent
    {
    public:
        CustomPopupMenuComponent() = default;

        void paint (juce::Graphics&) override;
        void getIdealSize (int& idealWidth, int& idealHeight) override;
    };

    explicit ComboBoxWithHoverNotification (const juce::String& componentName = {});

    void addItem (const juce::String& text, int itemId);

    /** Null and listeners already registered are ignored. */
    void addListener (Listener* listener);
    /** Allowed while listeners are being told. */
    void removeListener (Listener* listener);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    using juce::ComboBox::addListener;
    using juce::ComboBox::removeListener;

private:
    void tellHover (const juce::MouseEvent&, bool hovered);

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxWithHoverNotification)
};

} // namespace ostrel
