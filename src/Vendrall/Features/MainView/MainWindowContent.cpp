#include "MainWindowContent.h"

namespace ostrel::Vendrall::Features::MainView
{

/** What initialise builds; nothing yet beyond what it was built for. */
class MainWindowContent::Impl
{
public:
    Impl (Application& app, WaveformDrawer& drawer) : application (app), waveformDrawer (drawer) {}

    Application& application;
    WaveformDrawer& waveformDrawer;
};

MainWindowContent::MainWindowContent() = default;

MainWindowContent::~MainWindowContent()
{
    // The loop view's content belongs to its feature: it only leaves this component.
    if (loopViewContent != nullptr)
        removeChildComponent (loopViewContent);
    impl = nullptr;
}

void MainWindowContent::initialise (Application& application, WaveformDrawer& waveformDrawer)
{
    jassert (impl == nullptr);
    impl = std::make_unique<Impl> (application, waveformDrawer);
}

void MainWindowContent::setLoopViewContent (juce::Component* component)
{
    if (component == loopViewContent.getComponent())
        return;
    if (loopViewContent != nullptr)
        removeChildComponent (loopViewContent);
    loopViewContent = component;
    if (component != nullptr)
    {
        addAndMakeVisible (component);
        resized();
    }
}

juce::Component* MainWindowContent::getLoopViewContent() const
{
    return loopViewContent.getComponent();
}

juce::Rectangle<int> MainWindowContent::getMetronomeButtonScreenBounds() const
{
    return {};
}

juce::Rectangle<int> MainWindowContent::getPlayButtonScreenBounds() const
{
    return {};
}

void MainWindowContent::resized()
{
    if (loopViewContent != nullptr)
        loopViewContent->setBounds (getLocalBounds());
}

} // namespace ostrel::Vendrall::Features::MainView
