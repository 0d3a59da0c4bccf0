#pragma once

#include "Commands.h"
#include "MainWindowContent.h"
#include "WaveformDrawer.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/FeatureBase.h>
#include <model/ModelProperty.h>
#include <ui/overlays/OverlayPlacer.h>

#include <memory>

namespace ostrel::Vendrall::Features::MainView
{

/**
    The song timeline screen's entry into the application, created first of the features. It owns the main
    view's window content, the one waveform drawer and the main view's command set; it puts the content into
    the main window whenever the view state asks for the main view, and opens the project sidebar.

    Message thread only.
*/
class Feature : public FeatureBase
{
public:
    class Impl;

    explicit Feature (Application& application);
    ~Feature() override;

    /** Builds the content; once, after every feature exists. */
    void initialise() override;

    /** Opens the project sidebar beside the main view, for an analysed song only and only when none is open.
     */
    void showProjectSidebar();

    void setLoopViewContent (juce::Component* component);
    juce::Component* getLoopViewContent() const;
    WaveformDrawer& getWaveformDrawer() noexcept;
    juce::Rectangle<int> getMetronomeButtonScreenBounds() const;
    juce::Rectangle<int> getPlayButtonScreenBounds() const;

    MainWindowContent& getContent() noexcept;
    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Feature)
};

class Feature::Impl : public ModelPropertyListener
{
public:
    /** The counter paces the scroll commands; empty: the framework's monotonic one. */
    explicit Impl (Application& application, ScrollThrottle::Counter scrollCounter = {});
    ~Impl() override;

    /** Shows the content when the view state asks for the main view. */
    void propertyChanged (const ModelPropertySpec& spec) override;

    void showContent();
    void showProjectSidebar();

    Application& application;
    CommandTarget commands;
    WaveformDrawer waveformDrawer;
    MainWindowContent content;
    ScrollThrottle scrollThrottle;
    /** The open sidebar, kept so that a second request opens no second one. */
    OverlayPlacer::HideToken sidebar;

private:
    /** Shared with the sidebar's callbacks, which may run after the feature is gone. */
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
