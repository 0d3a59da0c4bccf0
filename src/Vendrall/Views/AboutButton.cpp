#include "AboutButton.h"

#include "VendrallLogo.h"

namespace ostrel::Vendrall::Views
{

namespace
{
Appearance::IconButton::Style logoStyle()
{
    Appearance::IconButton::Style style ("About", vendrallLogoSvg, nullptr, false, AboutButton::logoColourId,
                                         -1, juce::DropShadow (juce::Colours::transparentBlack, 1, {}));
    // The bar gives the logo a box of its own size; it is scaled into it on every resize.
    style.fitToBounds = true;
    return style;
}
} // namespace

AboutButton::AboutButton (Application& app) : IconButton (logoStyle()), application (app)
{
    // The About overlay belongs to the overlays, which this build does not have yet: until then the
    // logo opens nothing (onClick stays empty).
    juce::ignoreUnused (application);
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
