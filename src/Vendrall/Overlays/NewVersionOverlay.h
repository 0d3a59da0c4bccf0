#pragma once

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/OverlayColourIds.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Application/VersionChecker.h>
#include <Vendrall/Overlays/NewVersionLink.h>
#include <Vendrall/Overlays/OverlayFrame.h>

#include <memory>

namespace ostrel::Vendrall
{

/**
    Tells that a newer version can be downloaded: the product logo, the link "Vendrall <version> is
    available!" to the download page of the cached latest-version document, and Close. Close, Escape and
    quitting hide it. Registered with the main window.
*/
class NewVersionOverlay final : public OverlayFrame
{
public:
    static OverlayPlacer::HideToken show (Application& application);

    explicit NewVersionOverlay (Application& application);
    ~NewVersionOverlay() override;

    void resized() override;

    Appearance::IconButton& getLogo() noexcept { return logo; }
    ExternalHyperlinkButton& getLink() noexcept { return link; }
    Appearance::OverlayButton& getCloseButton() noexcept { return closeButton; }

private:
    VersionChecker checker;
    Appearance::IconButton logo;
    NewVersionLink link;
    Appearance::OverlayButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewVersionOverlay)
};

/**
    The new-version check of the post-launch sequence, on the message thread. Reads the cached
    latest-version document; when it announces a newer version than the running one and another one than
    the setting "lastShownLatestVersion" holds, shows the new-version overlay and then stores that
    version in the setting. Either way it then asks for a fresh document in the background, which only
    refreshes the cache for a later start. Returns the overlay's token, empty when none was shown.
*/
OverlayPlacer::HideToken checkForNewVersion (Application& application);

/** The background requests of checks that have not been answered yet: each holds its checker until its
    answer comes, or until the framework shuts down. */
int getNumPendingVersionRequests();

} // namespace ostrel::Vendrall
