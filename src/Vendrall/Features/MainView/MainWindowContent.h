#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{
class WaveformDrawer;

/**
    The main view's part of the main window: the component the main-view feature puts into the window when
    the view state asks for the main view. It holds the loop view's content, which the detail-view features
    hand in; overview, loop view and bars are laid out here once they exist.

    Message thread only.
*/
class MainWindowContent : public juce::Component
{
public:
    class Impl;

    MainWindowContent();
    ~MainWindowContent() override;

    /** Once, after every feature exists. */
    void initialise (Application& application, WaveformDrawer& waveformDrawer);

    /** Shows the component (not owned) as the loop view's content; null empties the loop view. */
    void setLoopViewContent (juce::Component* component);
    juce::Component* getLoopViewContent() const;

    /** Screen bounds of the bottom bar's buttons; empty while there is no bottom bar. */
    juce::Rectangle<int> getMetronomeButtonScreenBounds() const;
    juce::Rectangle<int> getPlayButtonScreenBounds() const;

    void resized() override;

private:
    juce::Component::SafePointer<juce::Component> loopViewContent;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowContent)
};

} // namespace ostrel::Vendrall::Features::MainView
