#pragma once

#include "HelpButtonMarker.h"
#include "TooltipClientMarker.h"
#include "TutorialsButton.h"

#include <Vendrall/Appearance/HelpColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Overlays/TooltipPopup.h>
#include <model/ModelProperty.h>
#include <ui/overlays/OverlayPlacer.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/**
    The full-window overlay through which the application explains itself, in one of two modes chosen
    when it is made:

    - help mode: the main window is dimmed except for its explained components, each framed by a
      marker; pointing at or clicking a marker shows its texts in a popup. The overview level marks the
      large regions, the detailed level the single controls; a double-click or the level button switches
      between them, following the view state's "isInDetailedHelpMode".
    - tooltip mode: nothing is dimmed and clicks reach the window; wherever the pointer rests over an
      explained control, the popup shows its texts beside it.

    In both, a panel beside the top bar's help button names the mode. The help mode also has the tutorials
    button at the top, which ends the help and shows the welcome overlay. The markers are collected once,
    when the overlay is made. Escape and the help command's keys leave the help (by setting the view
    state's "helpMode" to none); every other key is swallowed while the overlay has the focus. The help
    feature shows and hides it as "helpMode" changes; it hides itself when the application is about to
    quit.

    Message thread only.
*/
class TooltipOverlay : public juce::Component, public OverlayPlacer::Overlay
{
public:
    class Impl;

    static constexpr int dimmingColourId = Appearance::HelpColours::dimmingColourId;

    /**
        Closes the overlays registered with the main window, then shows a new overlay over the whole
        main window. The token is empty, and nothing is shown, when there is no main window or no
        content to show it over.
    */
    static OverlayPlacer::HideToken show (Application& application, bool tooltipMode);

    TooltipOverlay (Application& application, juce::Component& mainWindow, bool tooltipMode);
    ~TooltipOverlay() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipOverlay)
};

/**
    What the overlay does: it collects the markers, lays out its children, follows the level, and in the
    tooltip mode hears the pointer moving anywhere over the main window.
*/
class TooltipOverlay::Impl : public ModelPropertyListener,
                             public Application::Listener,
                             public juce::MouseListener
{
public:
    Impl (TooltipOverlay& owner, Application& application, juce::Component& mainWindow, bool tooltipMode);
    ~Impl() override;

    void propertyChanged (const ModelPropertySpec& spec) override;
    /** Hides through the overlay's token, synchronously. */
    void applicationAboutToQuit() override;
    /** Tooltip mode: shows the texts of whatever lies under the pointer. */
    void mouseMove (const juce::MouseEvent& event) override;

    void rebuildMarkers();
    void collectMarkers (juce::Component& c);
    void applyHelpLevel();
    void updateLayout();
    void placeHelpButtonMarker();
    void placeMarkers();
    void placePopup();
    /** Highlights the component if it is a marker and shows its texts; anything else hides the popup. */
    void setHighlightedMarker (juce::Component* c);
    void paint (juce::Graphics& g);

    void mouseEnterOrUp (const juce::MouseEvent& event);
    void doubleClicked (const juce::MouseEvent& event);
    bool keyPressed (const juce::KeyPress& key);
    void grabFocusLater();

    bool isTooltipMode() const noexcept { return tooltipMode; }
    /** The level shown: always the detailed one in the tooltip mode. */
    bool isDetailedLevel() const;
    const std::vector<std::unique_ptr<TooltipClientMarker>>& getOverviewMarkers() const noexcept
    {
        return overviewMarkers;
    }
    const std::vector<std::unique_ptr<TooltipClientMarker>>& getDetailedMarkers() const noexcept
    {
        return detailedMarkers;
    }
    HelpButtonMarker& getHelpButtonMarker() noexcept { return helpButtonMarker; }
    TutorialsButton& getTutorialsButton() noexcept { return tutorialsButton; }
    TooltipPopup& getPopup() noexcept { return popup; }
    juce::Component* getPopupSource() const noexcept { return popupSource.get(); }
    juce::Component* getHighlighted() const noexcept { return highlighted.get(); }

private:
    const std::vector<std::unique_ptr<TooltipClientMarker>>& getShownMarkers() const;
    void setHelpMode (Model::HelpMode mode);
    void toggleDetailedHelp();

    TooltipOverlay& owner;
    Application& application;
    juce::WeakReference<juce::Component> mainWindow;
    const bool tooltipMode;
    juce::WeakReference<juce::Component> helpButton;
    std::vector<std::unique_ptr<TooltipClientMarker>> overviewMarkers, detailedMarkers;
    juce::WeakReference<juce::Component> highlighted;
    juce::WeakReference<juce::Component> popupSource;
    TutorialsButton tutorialsButton;
    HelpButtonMarker helpButtonMarker;
    TooltipPopup popup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

} // namespace ostrel::Vendrall::Features::HelpOverlays
