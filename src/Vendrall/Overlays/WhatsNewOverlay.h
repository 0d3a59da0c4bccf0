#pragma once

#include <Vendrall/Appearance/OverlayColourIds.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Overlays/ExternalHyperlinkButton.h>
#include <Vendrall/Overlays/OverlayFrame.h>
#include <Vendrall/Overlays/ShowOnStartupButton.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{

/**
    What is new in the 1.3 release line: the release notes with a link to the steps of installing ChordPro,
    which replace the notes inside the overlay, and under them the option "Show this screen on startup",
    bound to the setting "showWhatsNewScreenOnStartup" (each click writes it). On the notes Close hides the
    overlay; on the sub-page it leads back to the notes, with the option row hidden meanwhile. Escape and
    quitting hide from either page. The on-hide function given to show runs once, when it hides.
    Registered with the main window.
*/
class WhatsNewOverlay final : public OverlayFrame
{
public:
    static constexpr int optionColourId = Appearance::OverlayColours::optionColourId;

    static OverlayPlacer::HideToken show (Application& application, std::function<void()> onHidden);

    explicit WhatsNewOverlay (Application& application);
    ~WhatsNewOverlay() override;

    /** Makes a new release-notes page the current page, with the option row shown and Close hiding. */
    void showWhatsNewPage();
    /** Makes the given page the current one, hides the option row and lets Close lead back. */
    void showSubPage (std::unique_ptr<juce::Component> page);

    void resized() override;

    juce::Component* getPage() const noexcept { return page.get(); }
    bool isShowingSubPage() const noexcept { return subPageShown; }
    juce::Label& getOptionLabel() noexcept { return optionLabel; }
    ShowOnStartupButton& getOptionToggle() noexcept { return optionToggle; }
    Appearance::OverlayButton& getCloseButton() noexcept { return closeButton; }

private:
    void replacePage (std::unique_ptr<juce::Component> newPage);
    void closeClicked();

    std::unique_ptr<juce::Component> page, retiredPage;
    bool subPageShown = false;
    juce::Label optionLabel;
    ShowOnStartupButton optionToggle;
    Appearance::OverlayButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhatsNewOverlay)
};

/** The release notes of version 1.3, with the "Get ChordPro" link that hands the installation steps to
    the sub-page function (nothing happens without one). */
class WhatsNew_1_3_0 : public juce::Component
{
public:
    using SubPageFunction = std::function<void (std::unique_ptr<juce::Component>&&)>;

    static constexpr int textColourId = Appearance::OverlayColours::headingColourId;

    explicit WhatsNew_1_3_0 (SubPageFunction showSubPage);
    ~WhatsNew_1_3_0() override;

    void resized() override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getIntroductionLabel() noexcept { return introductionLabel; }
    juce::Label& getLeadSheetLabel() noexcept { return leadSheetLabel; }
    ExternalHyperlinkButton& getChordProLink() noexcept { return chordProLink; }

private:
    juce::Label titleLabel, introductionLabel, leadSheetLabel;
    ExternalHyperlinkButton chordProLink;
    juce::Label closingLabel;
    SubPageFunction showSubPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhatsNew_1_3_0)
};

/** The steps of installing ChordPro on macOS, a page of the what's-new overlay. */
class InstallChordProOnMacOSOverlay : public juce::Component
{
public:
    static constexpr const char* websiteAddress =
        "https://www.chordpro.org/chordpro/chordpro-install-on-macos/";

    InstallChordProOnMacOSOverlay();
    ~InstallChordProOnMacOSOverlay() override;

    void resized() override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getStepsLabel() noexcept { return stepsLabel; }
    ExternalHyperlinkButton& getWebsiteLink() noexcept { return websiteLink; }

private:
    juce::Label titleLabel, stepsLabel;
    ExternalHyperlinkButton websiteLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallChordProOnMacOSOverlay)
};

} // namespace ostrel::Vendrall
