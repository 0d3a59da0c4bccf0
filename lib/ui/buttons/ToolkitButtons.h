#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** What an image button shows: SVG images tinted through colour ids, shadowed, placed. */
struct SvgButtonStyle
{
    SvgButtonStyle (const juce::String& text, const char* normalSvg, const char* onSvg,
                    bool onImageForHoverAndDown, int colourId, int onColourId, const juce::DropShadow& shadow,
                    int placement);
    SvgButtonStyle (const juce::String& text, const char* normalSvg, int colourId,
                    const juce::DropShadow& shadow);

    juce::String text;
    const char* normalSvg = nullptr;
    const char* onSvg = nullptr;
    /** −1 keeps the SVG's own colours. */
    int colourId = -1;
    int onColourId = -1;
    /** A transparent colour means no shadow. */
    juce::DropShadow shadow;
    bool onImageForHoverAndDown = false;
    /** 9, 10, 17, 18 corners; 33, 34, 36 centred left, right, middle; others: the image's own place. */
    int placement = juce::Justification::centred;
};

/** The toolkit's image button. Images are built when it gets a parent, its look-and-feel changes or
    its style is set. */
class SvgButton : public juce::DrawableButton
{
public:
    using Style = SvgButtonStyle;

    explicit SvgButton (const Style& style);
    ~SvgButton() override;

    void setStyle (const Style& style);
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    juce::Rectangle<float> getImageBounds() const override;

    /** Where an image of these own bounds is placed inside the area. */
    static juce::Rectangle<float> placeImage (juce::Rectangle<float> own, juce::Rectangle<float> area,
                                              int placement);

protected:
    void updateImages();
    const Style& getBaseStyle() const noexcept { return style; }

private:
    Style style;
};

/** The toolkit's icon button: an image button that scales its image about its centre and fades while
    hovered or disabled. Separate from the application's icon button. */
class IconButton : public SvgButton
{
public:
    struct Style : SvgButtonStyle
    {
        using SvgButtonStyle::SvgButtonStyle;
        /** This style with another image scale. */
        Style withImageScale (float scale) const;
        float imageScale = 1.0f;
    };

    explicit IconButton (const Style& style);
    void setStyle (const Style& style);
    void parentHierarchyChanged() override;
    juce::Rectangle<float> getImageBounds() const override;

private:
    float imageScale;
};

/** A component that shows one of a list of states, optionally animated between them. */
class MultiStateButton : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    class State
    {
    public:
        virtual ~State() = default;
        virtual void paint (juce::Graphics& g, juce::Rectangle<float> bounds, bool isMouseDown,
                            bool isMouseOver) = 0;
        /** Frames per second while current; 0 for a still state. */
        virtual int getFrameRate() { return 0; }
        /** 1.0 once a transition started by startTransition has finished. */
        virtual float getTransitionProgress() { return 1.0f; }
        virtual void startTransition() {}
        virtual void activated() {}
        virtual void deactivated() {}
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void buttonClicked (MultiStateButton*) {}
        virtual void stateChanged (MultiStateButton*) {}
    };

    MultiStateButton();
    ~MultiStateButton() override;

    /** The state is not owned. The first one becomes current. */
    int addState (State* state);
    void setState (int index, bool animate);
    State* getState (int index) const { return states[index]; }
    int getCurrentStateIndex() const noexcept { return current; }
    int getNumStates() const noexcept { return states.size(); }
    void setAdvanceOnClick (bool shouldAdvance) noexcept { advanceOnClick = shouldAdvance; }
    bool getAdvanceOnClick() const noexcept { return advanceOnClick; }
    juce::ModifierKeys getLastMouseModifiers() const noexcept { return lastModifiers; }
    bool isSwitchPending() const noexcept { return switchPending; }
    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent&) override { repaint(); }
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void timerCallback() override;

private:
    int current = -1;
    bool advanceOnClick = false;
    juce::Array<State*> states;
    juce::ListenerList<Listener> listeners;
    juce::ModifierKeys lastModifiers;
    bool switchPending = false;
    int pendingIndex = -1;
};

/** A text button that steps through a list of texts, one per click. */
class CyclingSelectorButton : public juce::TextButton
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectionChanged (CyclingSelectorButton*) = 0;
    };

    CyclingSelectorButton();
    ~CyclingSelectorButton() override;

    void addItem (const juce::String& text);
    void setSelectedIndex (int index);
    /** Case-sensitive; a text not in the list changes nothing. */
    void setSelectedItem (const juce::String& text);
    int getSelectedIndex() const noexcept { return selected; }
    juce::String getSelectedText() const { return items[selected]; }
    /** 16 plus the widest item in the text-button font for the button's height (or the given one). */
    int getMinimumWidth();
    int getMinimumWidth (int height);
    void addListener (Listener* l) { selectionListeners.add (l); }
    void removeListener (Listener* l) { selectionListeners.remove (l); }

private:
    struct ButtonClickedListener : juce::Button::Listener
    {
        explicit ButtonClickedListener (CyclingSelectorButton& b) : owner (b) {}
        void buttonClicked (juce::Button*) override;
        CyclingSelectorButton& owner;
    };

    void select (int index);

    juce::StringArray items;
    int selected = 0;
    ButtonClickedListener clickListener{*this};
    juce::ListenerList<Listener> selectionListeners;
};

} // namespace ostrel
