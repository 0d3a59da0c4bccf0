#include "AboutButton.h"

#include <Vendrall/Appearance/VendrallLogo.h>
#include <Vendrall/Overlays/AboutOverlay.h>

namespace ostrel::Vendrall::Views
{

namespace
{
Appearance::IconButton::Style logoStyle()
{
    Appearance::IconButton::Style style ("About", Appearance::vendrallLogoSvg, nullptr, false,
                                         AboutButton::logoColourId, -1,
                                         juce::DropShadow (juce::Colours::transparentBlack, 1, {}));
    // The bar gives the logo a box of its own size; it is scaled into it on every resize.
    style.fitToBounds = true;
    return style;
}
} // namespace

AboutButton::AboutButton (Application& app) : IconButton (logoStyle()), application (app)
{
    // Not registered among the open overlays: closing them all leaves it open.
    onClick = [this] { AboutOverlay::show (application); };
}

AboutButton::~AboutButton() = default;

void AboutButton::mouseEnter (const juce::MouseEvent&)
{
    setAlpha (hoveredAlpha);
}

void AboutButton::mouseExit (const juce::MouseEvent&)
{
    setAlpha (1.0f);
}

} // namespace ostrel::Vendrall::Views
