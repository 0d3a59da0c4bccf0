/*
 * Lays an icon and an upper-cased label side by side in a coloured box and calls onClick as soon
 * as the mouse goes down on it. The constructor takes the children out of mouse handling, so
 * mouseDown gets the press; resized and getBoundsInOverlay do the geometry.
 */
#include "TutorialsButton.h"

#include <Vendrall/Appearance/Icons.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

namespace
{
constexpr float iconWidth = 50.0f;
constexpr float labelFontHeight = 17.0f;
} // namespace

TutorialsButton::TutorialsButton()
    : ColoredBox (backgroundColourId),
      icon (Appearance::IconButton::Style (
          "Icon", Appearance::Icons::Tuts_Vid0_svg, nullptr, false, foregroundColourId, -1,
          juce::DropShadow (juce::Colours::transparentBlack, 1, {}), juce::Justification::centred)),
      shadower (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, {0, 4}))
{
    label.setText (juce::translate ("labelShowTutorials").toUpperCase(), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, findColour (foregroundColourId));
    label.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "light", labelFontHeight));

    // Every press reaches the button itself.
    icon.setInterceptsMouseClicks (false, false);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (icon);
    addAndMakeVisible (label);
    shadower.setOwner (this);
}

TutorialsButton::~TutorialsButton() = default;

// An overlay 1200 wide gives (1196 - 200) / 2 + 2 = 500; one 100 wide gives -104 / 2 + 2 = -50, so
// the button sticks out on both sides.
juce::Rectangle<int> TutorialsButton::getBoundsInOverlay (int overlayWidth)
{
    // Integer division truncates toward zero, also for overlays narrower than the button.
    return {(juce::jmax (0, overlayWidth - 4) - width) / 2 + 2, 2, width, height};
}

void TutorialsButton::mouseDown (const juce::MouseEvent&)
{
    // An empty std::function throws when called, so a press without a handler does nothing.
    if (onClick)
        onClick();
}

void TutorialsButton::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.items.add (juce::FlexItem (icon).withWidth (iconWidth));
    box.items.add (juce::FlexItem (label).withFlex (1.0f));
    box.performLayout (getLocalBounds());
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
