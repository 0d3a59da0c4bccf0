#pragma once

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Features/HelpOverlays/TooltipContent.h>
#include <ui/gestures/TouchGestureRecognizer.h>
#include <ui/overlays/OverlayPlacer.h>

#include <memory>

namespace ostrel::Vendrall::Features::MainView
{

/**
    A button with a drop-down menu: the derived class's main button fills the component and a small
    chevron in its lower right opens the menu. A left click anywhere else runs the main button; a right
    click, holding the pointer down, or a click on the chevron opens the menu instead. The menu is made
    on demand, shown over the window next to the button, and closes on an outside click or Escape (or
    when it hides itself); it is deleted then.

    The main button takes no clicks itself: all input reaches the gesture recogniser (or the chevron).
    For the help texts the component is its main button. Message thread only.
*/
class ButtonWithMenu : public juce::Component,
                       public TouchGestureRecognizer::Listener,
                       public HelpOverlays::ExplainedByMainButton
{
public:
    /** The base of every menu: a plain panel with a soft shadow below it. */
    class Menu : public juce::Component
    {
    public:
        static constexpr int backgroundColourId = Appearance::Palette::panelColourId;

        Menu();
        ~Menu() override;

        void paint (juce::Graphics& g) override;

    private:
        juce::DropShadower shadower;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Menu)
    };

    enum MenuPlacement
    {
        /** Above the button, right edges aligned. */
        above = 0,
        /** Left of the button, bottom edges aligned. */
        leftOf = 1
    };

    static constexpr const char* expandButtonName = HelpOverlays::ExplainedByMainButton::menuButtonName;

    ButtonWithMenu();
    ~ButtonWithMenu() override;

    /** Opens the menu when the derived class allows it now. */
    void showMenu();
    bool isMenuShowing() const noexcept { return menuShowing; }
    /** The handle of the menu shown last (empty once it is gone). */
    const OverlayPlacer::HideToken& getMenuOverlay() const noexcept { return menuOverlay; }

    Appearance::IconButton& getExpandButton() noexcept { return expandButton; }
    TouchGestureRecognizer& getGestureRecognizer() noexcept { return gestures; }

    /** The default place of the chevron: the lower right quarter of the square of side h centred in
        the component, from 0.65 h down, less 0.2 h at the bottom. */
    static juce::Rectangle<int> computeExpandButtonBounds (int width, int height);
    /** Where a menu of that size goes on the screen for a button at those screen bounds. */
    static juce::Rectangle<int> computeMenuBounds (juce::Rectangle<int> buttonScreenBounds,
                                                   juce::Rectangle<int> menuSize, int placement);

    void visibilityChanged() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    void longPressed (const TouchGestureRecognizer& recognizer) override;
    void gestureEnded (const TouchGestureRecognizer& recognizer) override;

protected:
    virtual juce::Button& getMainButton() = 0;
    /** A new menu, or null for none. */
    virtual std::unique_ptr<Menu> createMenu() = 0;
    virtual bool isMenuEnabled() = 0;
    /** The menu's size, at the origin. */
    virtual juce::Rectangle<int> getMenuBounds() = 0;
    virtual int getMenuPlacement() = 0;
    /** Hears of the menu just shown (an empty handle when none could be shown). */
    virtual void registerMenuOverlay (const OverlayPlacer::HideToken&) {}
    virtual juce::Rectangle<int> getExpandButtonBounds();

private:
    void menuHidden();

    Appearance::IconButton expandButton;
    bool menuShowing = false;
    TouchGestureRecognizer gestures{1};
    OverlayPlacer::HideToken menuOverlay;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ButtonWithMenu)
    JUCE_DECLARE_NON_COPYABLE (ButtonWithMenu)
};

} // namespace ostrel::Vendrall::Features::MainView
