#pragma once

#include <ui/components/DropShadowFX.h>
#include <ui/lookandfeel/OstLookAndFeel.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace ostrel
{

/**
    The toolkit's floating panel: rounded and shadowed, shown centred over an owner, the active
    window or the screen; it can be dragged, can run modally, and closes on Escape, an outside
    click, a double click or when the window it watches goes, as configured.

    A panel shown modally by show() belongs to the framework, which deletes it when it is
    dismissed. A panel that a caller runs with runModally() belongs to the caller and never deletes
    itself: whatever would have deleted it ends its modal state with 0 instead.
*/
class Panel : public juce::Component, public juce::ComponentListener
{
public:
    Panel (juce::Rectangle<int> bounds, juce::ModalComponentManager::Callback* modalCallback,
           bool closeOnOutsideClick, bool modal, juce::Component* owner);
    ~Panel() override;

    /** Places and shows the panel; an empty area (width or height below 1) means the default place. */
    void show (juce::Rectangle<int> area = {});
    /** show() with the default place, run on the message thread; waits for it. */
    void showOnMessageThread();
    /** Shows the panel at the area, runs a modal loop on it and returns its result. */
    int runModally (juce::Rectangle<int> area = {});
    /** Ends the modal state with 0. */
    void close();
    virtual int getResult() { return result; }
    virtual juce::Component* findParentPeer();

    void setCloseOnDoubleClick (bool shouldClose) noexcept { closeOnDoubleClick = shouldClose; }
    bool isRunningModally() const noexcept { return runningModally; }
    juce::Component* getWatchedComponent() const { return watched.get(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void broughtToFront() override;
    bool canModalEventBeSentToComponent (const juce::Component*) override { return false; }
    void inputAttemptWhenModal() override;

    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

protected:
    int result = 0;

private:
    void stopWatching();
    /** Deletes a free panel, or ends a caller's modal loop with 0. */
    void closeBecauseOfOutsideEvent();

    juce::WeakReference<juce::Component> owner;
    DropShadowFX shadow;
    juce::ModalComponentManager::Callback* modalCallback;
    bool closeOnOutsideClick;
    bool modal;
    bool runningModally = false;
    bool closeOnDoubleClick = false;
    juce::Point<int> dragStart;
    juce::Rectangle<int> initialBounds;
    juce::WeakReference<juce::Component> watched;
    std::atomic<int> closing{0};
    bool tookOwnersLookAndFeel = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

/** A new panel on the heap. */
Panel* createPanel (juce::Rectangle<int> bounds, juce::ModalComponentManager::Callback* modalCallback,
                    bool closeOnOutsideClick, bool modal, juce::Component* owner);

/**
    A panel with a title beside a status icon, a message and a row of buttons, each with an integer
    value; a click ends the dialog with that value.
*/
class Dialog : public Panel, public juce::Button::Listener
{
public:
    Dialog (const juce::String& title, const juce::String& message, int iconKind, juce::Component* owner);
    ~Dialog() override;

    juce::TextButton* addButton (const juce::String& label, int value);
    void setContentComponent (std::unique_ptr<juce::Component> content);
    juce::TextButton* getButton (int value) const;
    /** −1 without buttons. */
    int getLowestButtonValue() const;
    void exitWithValue (int value);

    /** A modal dialog that deletes itself when dismissed; kinds 0 and 2 get an "OK" button (1). */
    static Dialog* showMessage (const juce::String& title, const juce::String& message, int iconKind,
                                juce::Component* owner);

    virtual juce::TextLayout& getMessageLayout() { return messageLayout; }
    const juce::AttributedString& getTitle() const noexcept { return title; }
    const juce::AttributedString& getMessage() const noexcept { return message; }
    int getIconKind() const noexcept { return iconKind; }
    juce::Rectangle<int> getContentArea() const noexcept { return contentArea; }
    int getNumButtons() const noexcept { return buttons.size(); }
    juce::TextButton* getButtonAt (int index) const { return buttons[index]; }

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** The dialog's size for its texts and content, grown by the margins: (−20, −10, w + 40, h + 20). */
    juce::Rectangle<int> computeBounds() const;

private:
    /** The toolkit's look-and-feel serving the dialog, or a shared one when it has another. */
    ostLookAndFeel& toolkitLook();

    juce::AttributedString title, message;
    juce::TextLayout messageLayout;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::Rectangle<int> contentArea;
    int iconKind;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::SharedResourcePointer<ostLookAndFeel>> sharedLook;
};

} // namespace ostrel
