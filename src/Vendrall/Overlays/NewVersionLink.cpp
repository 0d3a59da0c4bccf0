/*
 * Sets up the logo style and the link line that announce a version. The link's colour, font and
 * focus are fixed at construction; announce then supplies text and address and may be called
 * again.
 */
#include "NewVersionLink.h"

#include <Vendrall/Appearance/VendrallLogo.h>

namespace ostrel::Vendrall
{

Appearance::IconButton::Style makeAnnouncementLogoStyle()
{
    Appearance::IconButton::Style style ("Logo", Appearance::colouredVendrallLogoSvg(), nullptr, false, -1,
                                         -1, juce::DropShadow (juce::Colours::transparentBlack, 1, {}),
                                         juce::Justification::centred);
    style.fitToBounds = true;
    return style;
}

NewVersionLink::NewVersionLink (float fontHeight, juce::Justification justification)
{
    // The colour found under the hover id becomes the resting text colour, so the link looks
    // highlighted without the mouse.
    setColour (juce::HyperlinkButton::textColourId, findColour (colourId));
    setFont (juce::Font (fontHeight), false, justification);
    setWantsKeyboardFocus (false);
}

NewVersionLink::~NewVersionLink() = default;

void NewVersionLink::announce (const VersionChecker::LatestVersion& latest)
{
    setButtonText ("Vendrall " + juce::String (latest.version.toString()) + " is available!");
    setURL (latest.url);
}

} // namespace ostrel::Vendrall
