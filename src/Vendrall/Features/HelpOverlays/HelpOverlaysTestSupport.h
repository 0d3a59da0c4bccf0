#pragma once

// What the help tests share: the overlay test's application and window, the help feature added to the
// application as the builder adds it, and a window content with marked components in the places the
// views put them: a top bar with the help button, a large region (overview level) holding a control
// (detailed level) and a button with a plain tooltip, a region of both levels, and a hidden control.

#include "Feature.h"
#include "HelpButton.h"
#include "TooltipOverlay.h"

#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Overlays/OverlaysTestSupport.h>

#include <memory>

namespace ostrel::Vendrall::testing
{

struct HelpTest : OverlayTest
{
    HelpTest()
    {
        application->addFeature (std::make_unique<Features::HelpOverlays::Feature> (*application));
        feature = application->getFeature<Features::HelpOverlays::Feature>();
        // The overlay's buttons switch the help through the view's controller, which installs the
        // settings' colour theme; the pictures keep the test's own.
        application->addController (std::make_unique<ViewStateController> (*application));
        Appearance::applyColourScheme (0, lookAndFeel);
        viewState().mainWindowContent.set (Model::MainWindowContent::mainView);

        openWindow();
        auto& content = *window().getContent();
        topBar.setBounds (0, 0, 1200, 40);
        helpButton.setBounds (1100, 4, 32, 32);
        topBar.addAndMakeVisible (helpButton);

        bottomBar.setBounds (0, 560, 1200, 140);
        tempoEditor.setBounds (400, 40, 200, 60);
        plainButton.setBounds (700, 40, 100, 40);
        plainButton.setTooltip ("Plain tip");
        bottomBar.addAndMakeVisible (tempoEditor);
        bottomBar.addAndMakeVisible (plainButton);
        Features::HelpOverlays::setTooltipId (bottomBar, "tooltipBottomBar",
                                              Features::HelpOverlays::TooltipMode::overview);
        Features::HelpOverlays::setTooltipId (tempoEditor, "tooltipTempoEditor",
                                              Features::HelpOverlays::TooltipMode::detailed);

        // Both bits: explained once, at the overview level.
        rightBar.setBounds (1000, 100, 150, 400);
        Features::HelpOverlays::setTooltipId (rightBar, "tooltipRightBar",
                                              Features::HelpOverlays::TooltipMode::overview |
                                                  Features::HelpOverlays::TooltipMode::detailed);

        hiddenToggle.setBounds (100, 100, 50, 50);
        Features::HelpOverlays::setTooltipId (hiddenToggle, "tooltipMixerToggle",
                                              Features::HelpOverlays::TooltipMode::detailed);

        for (auto* c : {&topBar, &bottomBar, &rightBar})
            content.addAndMakeVisible (c);
        content.addChildComponent (hiddenToggle);
    }

    ~HelpTest() override
    {
        // The components go before the window; an overlay must not outlive them with the window.
        for (auto* overlay : findOverlays<Features::HelpOverlays::TooltipOverlay>())
            if (auto* container = overlay->getHideToken().getContainer())
                container->closeNow (false);
    }

    Model::ViewState& viewState() { return model().file.getViewState(); }

    /** Serves what is queued (the old overlay's deletion among it) and returns the one help overlay. */
    Features::HelpOverlays::TooltipOverlay* shownOverlay()
    {
        uitest::pump (5);
        const auto overlays = findOverlays<Features::HelpOverlays::TooltipOverlay>();
        return overlays.size() == 1 ? overlays.front() : nullptr;
    }

    /** Shows help in the mode and waits until it has the keyboard focus. */
    Features::HelpOverlays::TooltipOverlay* showHelp (Model::HelpMode mode)
    {
        viewState().helpMode.set (mode);
        auto* overlay = shownOverlay();
        if (overlay != nullptr)
            uitest::pumpUntil ([overlay] { return overlay->hasKeyboardFocus (false); });
        return overlay;
    }

    /** A point of a component in the peer's coordinates. */
    juce::Point<float> pointIn (juce::Component& c, juce::Point<int> local)
    {
        return window().getLocalPoint (&c, local).toFloat();
    }

    Features::HelpOverlays::Feature* feature = nullptr;
    juce::Component topBar;
    Features::HelpOverlays::HelpButton helpButton{*application};
    juce::Component bottomBar, tempoEditor, rightBar, hiddenToggle;
    juce::TextButton plainButton{"plain"};
};

} // namespace ostrel::Vendrall::testing
