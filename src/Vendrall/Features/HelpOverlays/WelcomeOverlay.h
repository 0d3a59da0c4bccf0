#pragma once

#include "TutorialVideos.h"

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/OverlayColourIds.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Application/VersionChecker.h>
#include <Vendrall/Overlays/HyperlinkList.h>
#include <Vendrall/Overlays/NewVersionLink.h>
#include <Vendrall/Overlays/OverlayFrame.h>
#include <Vendrall/Overlays/ShowOnStartupButton.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

/**
    The start screen: "Welcome to" over the product logo, a line announcing a newer version when there is
    one, the tutorial list as one column of links per section, the buttons Close, First steps (closes the
    registered overlays, this one too, and starts the step-by-step tutorial; while one runs it only closes
    this overlay) and What's new (hides this
    overlay while the what's-new overlay is open), and the option "Show tutorial screen on startup", bound
    to the setting "showWelcomeScreenOnStartup" (each click writes it).

    Until the tutorial list arrives a status line says it is being updated. Close, Escape and quitting
    hide it. Registered with the main window.
*/
class WelcomeOverlay final : public OverlayFrame
{
public:
    struct Impl;

    static OverlayPlacer::HideToken show (Application& application);

    explicit WelcomeOverlay (Application& application);
    ~WelcomeOverlay() override;

    /** Takes the keyboard focus again when it comes back after the what's-new overlay. */
    void visibilityChanged() override;
    void resized() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomeOverlay)
};

struct WelcomeOverlay::Impl
{
    static constexpr int headingColourId = Appearance::OverlayColours::headingColourId;
    static constexpr int textColourId = Appearance::OverlayColours::optionColourId;
    static constexpr int listMargin = 10;
    static constexpr int newVersionLinkWidth = 500;
    static constexpr int rowHeight = 35;

    Impl (WelcomeOverlay& owner, Application& application);
    ~Impl();

    /** Rebuilds the link lists from the tutorial list's sections. */
    void refreshTutorialLists();
    /** Shows the new-version line when the record is newer than the running version. */
    void showLatestVersion (const VersionChecker::LatestVersion& latest);
    void updateLayout();

    /**
        Where the tutorial row puts lists of these preferred widths: side by side with a margin of 10 on
        either side of each, the whole centred in the row. Without lists, the one place of the status line.
    */
    static std::vector<juce::Rectangle<int>> layoutTutorialRow (juce::Rectangle<float> row,
                                                                const std::vector<int>& listWidths);

    /** The lists that hold at least one link, in order. */
    std::vector<HyperlinkList*> getShownLists() const;

    WelcomeOverlay& owner;
    Application& application;
    VersionChecker versionChecker;
    std::unique_ptr<TutorialVideos> tutorialVideos;
    juce::Label titleLabel;
    Appearance::IconButton logo;
    NewVersionLink newVersionLink;
    juce::Label tutorialsLabel;
    std::vector<std::unique_ptr<HyperlinkList>> tutorialLists;
    juce::Label statusLabel;
    juce::Label showOnStartupLabel;
    ShowOnStartupButton showOnStartupButton;
    Appearance::OverlayButton whatsNewButton, firstStepsButton, closeButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall
