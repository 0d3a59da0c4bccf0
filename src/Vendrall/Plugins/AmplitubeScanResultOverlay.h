#pragma once

#include <Vendrall/Appearance/OverlayColourIds.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Overlays/ExternalHyperlinkButton.h>
#include <Vendrall/Overlays/OverlayFrame.h>
#include <Vendrall/Overlays/ShowOnStartupButton.h>
#include <Vendrall/Plugins/AmplitubeSearch.h>

#include <functional>

namespace ostrel::Vendrall
{

/**
    The outcome of the start-up search for AmpliTube over the whole main window: not installed (with a
    link to the vendor's page), found (with the offer to make it the default input plug-in: Yes stores it
    and closes, No only closes) or defective (with the advice to re-install it). Where no plug-in was
    found, the switch "Search for Amplitube on startup" edits that setting directly. Close, No, Yes,
    Escape and quitting all close it; the on-hide function runs once, whatever closed it. Registered with
    the main window. Message thread only.
*/
class AmplitubeScanResultOverlay final : public OverlayFrame
{
public:
    static constexpr int textColourId = Appearance::OverlayColours::headingColourId;
    static constexpr int optionColourId = Appearance::OverlayColours::optionColourId;
    /** The vendor's page of the free edition. */
    static constexpr const char* amplitubeAddress = "https://www.ikmultimedia.com/products/amplitubecs/";

    /**
        Shows the outcome over the main window and returns its token. Nothing is placed for an outcome
        that is not reported here (see isMissingAmplitubeReported), nor when there is no window to place
        it over: the token is then empty and onHidden has run at once, so a waiting start-up goes on.
    */
    static OverlayPlacer::HideToken show (Application& application, AmplitubeScanResult result,
                                          std::function<void()> onHidden);

    AmplitubeScanResultOverlay (Application& application, AmplitubeScanResult result);
    ~AmplitubeScanResultOverlay() override;

    void resized() override;

    const AmplitubeScanResult& getResult() const noexcept { return result; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    ExternalHyperlinkButton& getAmplitubeLink() noexcept { return getAmplitubeLinkButton; }
    juce::Label& getShowOnStartupLabel() noexcept { return showOnStartupLabel; }
    ShowOnStartupButton& getShowOnStartupButton() noexcept { return showOnStartupButton; }
    Appearance::OverlayButton& getYesButton() noexcept { return yesButton; }
    Appearance::OverlayButton& getCloseButton() noexcept { return closeButton; }

private:
    void hideOverlay();
    void storeDefault();

    AmplitubeScanResult result;
    juce::Label titleLabel, messageLabel;
    ExternalHyperlinkButton getAmplitubeLinkButton;
    juce::Label showOnStartupLabel;
    ShowOnStartupButton showOnStartupButton;
    Appearance::OverlayButton yesButton, closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmplitubeScanResultOverlay)
};

} // namespace ostrel::Vendrall
