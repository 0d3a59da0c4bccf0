/*
 * Combines a main button with a menu that opens by a long press, a right click or the small
 * chevron. The main button ignores the mouse; a gesture recogniser listening on the whole
 * component decides whether to click it or open the menu. showMenu sets menuShowing and hands the
 * menu to an overlay container, whose onHide leads to menuHidden, which clears the flag again.
 * While the flag is set, further gestures and requests to open are ignored.
 */
#include "ButtonWithMenu.h"

#include <Vendrall/Features/MainView/IconButtonLook.h>

#include <Vendrall/Appearance/ButtonColourIds.h>
#include <Vendrall/Appearance/HoverEffects.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
constexpr int chevronOnColourId = Appearance::Palette::textColourId;
constexpr int menuHighlightColourId = Appearance::ButtonColours::menuHighlightColourId;
// Out of 255, so about 30 percent opaque.
constexpr juce::uint8 highlightAlpha = 76;
constexpr float hoverAmount = 0.7f;

Appearance::IconButton::Style expandButtonStyle()
{
    return {ButtonWithMenu::expandButtonName,
            Appearance::Icons::ChevXSdown0_svg,
            Appearance::Icons::ChevXSup1_svg,
            false,
            chevronColourId,
            chevronOnColourId,
            juce::DropShadow (juce::Colours::transparentBlack, 0, {}),
            juce::Justification::centred};
}
} // namespace

//==============================================================================
ButtonWithMenu::Menu::Menu()
    : shadower (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8)51), 4, {0, 2}))
{
    shadower.setOwner (this);
}

ButtonWithMenu::Menu::~Menu() = default;

void ButtonWithMenu::Menu::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
}

//==============================================================================
ButtonWithMenu::ButtonWithMenu() : expandButton (expandButtonStyle())
{
    addAndMakeVisible (expandButton);
    expandButton.onClick = [this] { showMenu(); };
    Appearance::HoverAndDisableStateEffectSetter::install (*this, true, hoverAmount);
    // The true includes events of nested children, so presses on the chevron reach the recogniser
    // too.
    addMouseListener (&gestures, true);
    gestures.addListener (this);
}

ButtonWithMenu::~ButtonWithMenu()
{
    gestures.removeListener (this);
    removeMouseListener (&gestures);
    // The menu belongs to the button: it goes with it, and never calls back into it.
    masterReference.clear();
    // With the weak references cleared first, an onHide run by this closing finds self null and
    // skips menuHidden.
    menuOverlay.closeNow (true);
}

// Places the chevron in the lower right part of a square as high as the button and centred in it.
// For 96 by 64, a is 41, b is -32 and c is 12, as the casts drop the fractions. The result is x
// 48, y 41, width 32 and height 11. The clamps keep the size from going negative.
juce::Rectangle<int> ButtonWithMenu::computeExpandButtonBounds (int w, int h)
{
    const int a = static_cast<int> (0.65 * h);
    const int b = static_cast<int> (-0.5 * h);
    const int c = static_cast<int> (0.2 * h);
    return {(w - h) / 2 - b, a, juce::jmax (h + b, 0), juce::jmax (juce::jmax (h - a, 0) - c, 0)};
}

juce::Rectangle<int> ButtonWithMenu::getExpandButtonBounds()
{
    return computeExpandButtonBounds (getWidth(), getHeight());
}

// Only the size of menuSize counts, not its position. For a button at 300, 700 of 64 by 64 and a
// menu of 200 by 150, above gives 164, 550 with the right edges in line, and leftOf gives 100, 614
// with the bottom edges in line.
juce::Rectangle<int> ButtonWithMenu::computeMenuBounds (juce::Rectangle<int> s, juce::Rectangle<int> menuSize,
                                                        int placement)
{
    const int mw = menuSize.getWidth(), mh = menuSize.getHeight();
    switch (placement)
    {
    case above:
        return {s.getRight() - mw, s.getY() - mh, mw, mh};
    case leftOf:
        return {s.getX() - mw, s.getBottom() - mh, mw, mh};
    default:
        return {0, 0, mw, mh};
    }
}

void ButtonWithMenu::visibilityChanged()
{
    // The main button is attached at the first visibility change; later calls find that it has a
    // parent and stop here.
    auto& main = getMainButton();
    if (main.getParentComponent() != nullptr)
        return;
    addAndMakeVisible (main);
    // Clicks pass through it to the gesture recogniser (or to the chevron below it).
    main.setInterceptsMouseClicks (false, false);
    // The size may have been set before the main button was a child, so its bounds are caught up
    // here.
    resized();
}

void ButtonWithMenu::resized()
{
    if (getMainButton().getParentComponent() == this)
        getMainButton().setBounds (getLocalBounds());
    expandButton.setBounds (getExpandButtonBounds());
}

void ButtonWithMenu::paint (juce::Graphics& g)
{
    if (!menuShowing)
        return;
    const int w = getWidth(), h = getHeight();
    g.setColour (findColour (menuHighlightColourId).withAlpha (highlightAlpha));
    // The square is centred: in a button 96 by 64 it starts at x 16 and is 64 wide.
    g.fillRect ((w - h) / 2, 0, h, h);
}

void ButtonWithMenu::longPressed (const TouchGestureRecognizer&)
{
    showMenu();
}

void ButtonWithMenu::gestureEnded (const TouchGestureRecognizer& recognizer)
{
    // A click on the chevron is also seen by the recogniser. With the menu open by then, the same
    // press must not click the main button as well.
    if (menuShowing)
        return;
    const auto gesture = recognizer.getGestureRelativeTo (this);
    // The hold opened the menu already.
    if (gesture.isLongPress)
        return;
    // The main button gets no mouse events of its own, so its click is triggered from here.
    // triggerClick posts the click, which runs after this handler has returned.
    if (gesture.mods.isRightButtonDown())
        showMenu();
    else
        getMainButton().triggerClick();
}

void ButtonWithMenu::showMenu()
{
    // A hold on the chevron opens the menu before the chevron's own click comes: one menu at a time.
    if (menuShowing || !isMenuEnabled())
        return;

    // Set before the menu is created, so a second request arriving meanwhile is turned away.
    menuShowing = true;
    expandButton.setToggleState (true, juce::dontSendNotification);
    repaint();

    auto* topLevel = getTopLevelComponent();

    // The callbacks below are stored in the options and may be called after the button is gone, so
    // they hold a weak reference instead of this.
    juce::WeakReference<ButtonWithMenu> self (this);
    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::Options::catchClicks;
    options.coordinates = [self] (const juce::Component& parent)
    {
        if (self == nullptr)
            return OverlayPlacer::Coordinates();
        const auto screen =
            computeMenuBounds (self->getScreenBounds(), self->getMenuBounds(), self->getMenuPlacement());
        // Worked out on the screen; the container wants its parent's space.
        return OverlayPlacer::Coordinates (parent.getLocalArea (nullptr, screen),
                                           OverlayPlacer::Coordinates::parent);
    };
    options.onHide = [self]
    {
        if (self != nullptr)
            self->menuHidden();
    };

    OverlayPlacer::HideToken token;
    std::unique_ptr<juce::Component> menu = createMenu();
    if (menu != nullptr)
    {
        if (auto* container = OverlayPlacer::Container::create (menu, topLevel, options))
        {
            // The position depends on the parent's space, so it can only be set once the container
            // has a parent.
            if (auto* parent = container->getParentComponent())
                container->setCoordinates (options.coordinates (*parent));
            token = OverlayPlacer::HideToken (container);
        }
        // A menu that found no place to show is deleted here.
        menu = nullptr;
    }

    // Kept so that the destructor can close the menu. The token is still empty if createMenu gave
    // nothing or no container was made, and registerMenuOverlay has to accept that.
    menuOverlay = token;
    registerMenuOverlay (token);

    // Nothing was shown, so nothing will hide: the button must not stay in its menu state, deaf to clicks.
    if (token.isEmpty())
        menuHidden();
}

// Undoes what showMenu set, both when the overlay hides and when nothing could be shown.
void ButtonWithMenu::menuHidden()
{
    expandButton.setToggleState (false, juce::dontSendNotification);
    menuShowing = false;
    repaint();
}

} // namespace ostrel::Vendrall::Features::MainView
