#include "NewVersionOverlay.h"

#include <Vendrall/Overlays/OverlayLayout.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr float linkFontHeight = 25.0f;
constexpr float logoHeight = 35.0f;
constexpr float gapAroundLink = 70.0f;
constexpr float linkWidth = 500.0f;
constexpr float linkHeight = 35.0f;
constexpr float newVersionButtonRowHeight = 44.0f;
constexpr float newVersionButtonWidth = 140.0f;

/**
    One background request of a check: it owns the check's checker until the answer has come. One that is
    still waiting when the framework shuts down goes then, with its checker, and its answer is dropped.
*/
class PendingVersionRequest final : private juce::DeletedAtShutdown
{
public:
    explicit PendingVersionRequest (std::unique_ptr<VersionChecker> checkerToOwn)
        : checker (std::move (checkerToOwn))
    {
        ++count;
    }

    ~PendingVersionRequest() override { --count; }

    /** Starts the request; its answer deletes this object. */
    void start()
    {
        // The answer comes from a message the checker's client posted and no longer needs the client once
        // it has called back, so the request may go inside its own callback.
        checker->requestLatestVersion ([this] (VersionChecker::LatestVersion) { delete this; });
    }

    static int count;

private:
    std::unique_ptr<VersionChecker> checker;
};

int PendingVersionRequest::count = 0;
} // namespace

//==============================================================================
OverlayPlacer::HideToken NewVersionOverlay::show (Application& application)
{
    return OverlayFrame::show<NewVersionOverlay> (application, {false, true, {}});
}

NewVersionOverlay::NewVersionOverlay (Application& app)
    : OverlayFrame (app), checker (&app.getThreadPool()), logo (makeAnnouncementLogoStyle()),
      link (linkFontHeight, juce::Justification::centred)
{
    setBackdropColour (findBackdropColour (backdropAlpha));

    closeButton.setButtonText (juce::translate ("labelClose"));
    closeButton.setWantsKeyboardFocus (false);
    closeButton.onClick = [this] { hideThrough (getHideToken(), false, false); };

    addAndMakeAllVisible (*this, {&logo, &link, &closeButton});

    // The same cached document the check read.
    link.announce (checker.getLatestVersion());
}

NewVersionOverlay::~NewVersionOverlay() = default;

void NewVersionOverlay::resized()
{
    juce::FlexBox buttons;
    buttons.items.add (spring());
    buttons.items.add (juce::FlexItem (closeButton).withWidth (newVersionButtonWidth));
    buttons.items.add (spring());

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (spring());
    column.items.add (juce::FlexItem (logo).withHeight (logoHeight));
    column.items.add (juce::FlexItem().withHeight (gapAroundLink));
    column.items.add (juce::FlexItem (link)
                          .withWidth (linkWidth)
                          .withHeight (linkHeight)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withHeight (gapAroundLink));
    column.items.add (juce::FlexItem (buttons).withHeight (newVersionButtonRowHeight));
    column.items.add (spring());
    column.performLayout (getLocalBounds().toFloat());
}

//==============================================================================
OverlayPlacer::HideToken checkForNewVersion (Application& application)
{
    auto checker = std::make_unique<VersionChecker> (&application.getThreadPool());
    const auto latest = checker->getLatestVersion();

    OverlayPlacer::HideToken token;
    if (latest.isNewer)
    {
        auto& lastShown = application.getModel().settings.lastShownLatestVersion;
        // Each version is announced once, on one start: build parts count in the comparison.
        if (SemanticVersion::fromString (lastShown.get().toStdString()) != latest.version)
        {
            token = NewVersionOverlay::show (application);
            lastShown.set (latest.version.toString());
        }
    }

    (new PendingVersionRequest (std::move (checker)))->start();
    return token;
}

int getNumPendingVersionRequests()
{
    return PendingVersionRequest::count;
}

} // namespace ostrel::Vendrall
