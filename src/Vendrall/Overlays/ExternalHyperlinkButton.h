#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{

/**
    A hyperlink button whose click opens its address through the desktop's opener (openExternally), and
    only when it is an http or https address: never through the framework's browser call, which goes
    through a shell here. Without an address a click opens nothing; onClick still runs.
*/
class ExternalHyperlinkButton : public juce::HyperlinkButton
{
public:
    ExternalHyperlinkButton();
    ExternalHyperlinkButton (const juce::String& linkText, const juce::URL& linkURL);
    ~ExternalHyperlinkButton() override;

    /** Whether a click would open this address. */
    static bool opens (const juce::URL& url);

protected:
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalHyperlinkButton)
};

} // namespace ostrel::Vendrall
