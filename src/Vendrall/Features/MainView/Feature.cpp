/*
 * Connects the main view to the application, with the public class forwarding to an Impl that
 * holds the state. Building the Impl fills the command set and starts listening to the view state;
 * initialise() then builds the content and shows it if the main view was already chosen. From then
 * on a change of the view state brings the content into the window. The sidebar is an overlay
 * above that content, tied to it by a token and a shared flag.
 */
#include "Feature.h"

#include <Vendrall/Features/MainView/Sidebar/ProjectSidebar.h>

#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>

namespace ostrel::Vendrall::Features::MainView
{

Feature::Feature (Application& application) : impl (std::make_unique<Impl> (application))
{
    commandTarget = &impl->commands;
}

Feature::~Feature() = default;

void Feature::initialise()
{
    // The content is built before it can be handed to the window below.
    impl->content.initialise (impl->application, impl->waveformDrawer);
    // The view state may ask for the main view before this feature listens.
    if (impl->application.getModel().file.getViewState().mainWindowContent.get() ==
        Model::MainWindowContent::mainView)
        impl->showContent();
}

void Feature::showProjectSidebar()
{
    impl->showProjectSidebar();
}

void Feature::setLoopViewContent (juce::Component* component)
{
    impl->content.setLoopViewContent (component);
}

juce::Component* Feature::getLoopViewContent() const
{
    return impl->content.getLoopViewContent();
}

WaveformDrawer& Feature::getWaveformDrawer() noexcept
{
    return impl->waveformDrawer;
}

juce::Rectangle<int> Feature::getMetronomeButtonScreenBounds() const
{
    return impl->content.getMetronomeButtonScreenBounds();
}

juce::Rectangle<int> Feature::getPlayButtonScreenBounds() const
{
    return impl->content.getPlayButtonScreenBounds();
}

MainWindowContent& Feature::getContent() noexcept
{
    return impl->content;
}

Feature::Impl::Impl (Application& app, ScrollThrottle::Counter scrollCounter)
    : application (app), waveformDrawer (app), scrollThrottle (std::move (scrollCounter))
{
    // Done in the body, when the throttle the scroll commands refer to has been constructed.
    addMainViewCommands (commands, application, scrollThrottle);
    listenTo (application.getModel().file.getViewState().mainWindowContent);
}

Feature::Impl::~Impl()
{
    *alive = false;
    // The sidebar lives over the content; it goes first, without touching the song's view state.
    sidebar.closeNow (false);
    // The window keeps a plain pointer to its central view: it must not outlive the content there.
    if (content.getParentComponent() != nullptr)
        if (auto* window = dynamic_cast<Views::MainWindow*> (application.getMainWindow()))
            window->setMainContent (nullptr, false);
    unlistenAll();
}

// Only a switch to the main view acts. On leaving it nothing is removed here; the next view's
// content takes the place.
void Feature::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& mainWindowContent = application.getModel().file.getViewState().mainWindowContent;
    if (spec.tree == mainWindowContent.tree && spec.property == mainWindowContent.property &&
        mainWindowContent.get() == Model::MainWindowContent::mainView)
        showContent();
}

// Without a main window of this type the cast gives null and nothing happens.
void Feature::Impl::showContent()
{
    if (auto* window = dynamic_cast<Views::MainWindow*> (application.getMainWindow()))
        window->setMainContent (&content, false);
}

void Feature::Impl::showProjectSidebar()
{
    if (!application.getModel().file.isAnalysed())
        return;
    // A sidebar that is already closing does not count as open, so a new one may be shown
    // meanwhile.
    if (auto* open = sidebar.getContainer(); open != nullptr && !open->isClosing())
        return;

    OverlayPlacer::Options options;
    // Beside the main view, which stays usable: clicks next to the sidebar reach it.
    options.mode = OverlayPlacer::Options::passThrough;
    // The flag is captured by value, so it outlives the Impl; the destructor clears it before
    // closing the sidebar, and this callback then does nothing.
    options.onHide = [&app = application, alive = alive]
    {
        if (*alive)
            ProjectSidebar::sidebarHidden (app);
    };
    // Refers to the content directly, so the sidebar must be closed before the content is
    // destroyed.
    options.coordinates = [&app = application, &shownOver = content] (const juce::Component&)
    { return ProjectSidebar::getCoordinates (app, shownOver); };

    std::unique_ptr<juce::Component> overlay = std::make_unique<ProjectSidebar> (application);
    sidebar = OverlayPlacer::show (overlay, &content, options);
}

} // namespace ostrel::Vendrall::Features::MainView
