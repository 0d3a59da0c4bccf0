/*
 * A click goes through one test, which requires both a web scheme and a target the platform code
 * accepts, before the address is handed to the desktop.
 */
#include "ExternalHyperlinkButton.h"

#include <ui/platform/OpenExternally.h>

namespace ostrel::Vendrall
{

ExternalHyperlinkButton::ExternalHyperlinkButton() = default;

ExternalHyperlinkButton::ExternalHyperlinkButton (const juce::String& linkText, const juce::URL& linkURL)
    : juce::HyperlinkButton (linkText, linkURL)
{
}

ExternalHyperlinkButton::~ExternalHyperlinkButton() = default;

bool ExternalHyperlinkButton::opens (const juce::URL& url)
{
    const auto scheme = url.getScheme();
    return (scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https")) &&
           isOpenableTarget (url.toString (true));
}

// The base class version is not called, since it would launch the address itself.
void ExternalHyperlinkButton::clicked()
{
    if (opens (getURL()))
        openExternally (getURL().toString (true));
}

} // namespace ostrel::Vendrall
