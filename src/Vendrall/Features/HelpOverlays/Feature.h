#pragma once

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/FeatureBase.h>
#include <model/ModelProperty.h>
#include <ui/commands/Commands.h>
#include <ui/overlays/OverlayPlacer.h>

#include <memory>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/**
    Owns the help: the help command (F1: no help <-> tooltip mode), the tooltip overlay, which it shows
    and hides whenever the view state's "helpMode" changes, and the flag that a step-by-step tutorial is
    running, which makes the file controller refuse to open songs. Everything else that changes the help
    only writes "helpMode".

    Message thread only.
*/
class Feature : public FeatureBase
{
public:
    class Impl;

    static constexpr juce::CommandID helpCommand = showHelpOverlay;

    explicit Feature (Application& application);
    ~Feature() override;

    bool isTutorialRunning() const noexcept;
    void setTutorialRunning (bool running) noexcept;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Feature)
};

class Feature::Impl : public ModelPropertyListener
{
public:
    explicit Impl (Application& application);
    ~Impl() override;

    /** Hides the overlay shown last, then shows the one the new help mode asks for. */
    void propertyChanged (const ModelPropertySpec& spec) override;

    /** Short name, description, category, F1; ticked while help is shown, disabled unless the main view
        is. */
    static void fillCommandInfo (Application& application, juce::ApplicationCommandInfo& info);
    /** Toggles between no help and the tooltip mode. */
    static void toggleHelp (Application& application);

    Application& application;
    CommandTarget commandTarget;
    OverlayPlacer::HideToken overlayHandle;
    bool tutorialRunning = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

} // namespace ostrel::Vendrall::Features::HelpOverlays
