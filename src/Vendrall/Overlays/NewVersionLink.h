#pragma once

#include "ExternalHyperlinkButton.h"
#include "HyperlinkList.h"

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Application/VersionChecker.h>

namespace ostrel::Vendrall
{

/** The product logo of the overlays that announce a version: the picture in its own colours, fitted to its
    row. */
Appearance::IconButton::Style makeAnnouncementLogoStyle();

/**
    The line that announces a newer version, on the start screen and on the new-version overlay: the link
    "Vendrall <version> is available!" to the version's download page, in the hover colour of the
    application's links. It leaves the keys to its overlay.
*/
class NewVersionLink final : public ExternalHyperlinkButton
{
public:
    static constexpr int colourId = HyperlinkComponent::hoverColourId;

    NewVersionLink (float fontHeight, juce::Justification justification);
    ~NewVersionLink() override;

    /** Names the version and links to its download page. */
    void announce (const VersionChecker::LatestVersion& latest);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewVersionLink)
};

} // namespace ostrel::Vendrall
