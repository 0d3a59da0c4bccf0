/*
 * Hosts two sidebar pages of equal size in one overlay and shows exactly one of them, chosen by a
 * flag in the file's view state. The sidebar's Impl reads that flag once while it is built, then
 * listens to it and to the flag that says whether the sidebar is showing: a change of the first
 * swaps the pages, and the second turning false hides the sidebar. The static functions work
 * without an instance: they compute where the sidebar goes and write the showing flag back to
 * false.
 */
#include "ProjectSidebar.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Features/HelpOverlays/TooltipIds.h>
#include <Vendrall/Model/Model.h>

#include <cstdlib>

namespace ostrel::Vendrall::Features::MainView
{

/** The song page's content comes with the sidebar's song page; until then it lays out nothing. */
class ProjectSidebarPage::Impl
{
public:
    Impl (ProjectSidebarPage& ownerToUse, Application& app) : owner (ownerToUse), application (app) {}
    void layout() {}

    ProjectSidebarPage& owner;
    Application& application;
};

/** The correction controls come with the edit page; until then it lays out nothing. */
class ProjectSidebarEditPage::Impl
{
public:
    Impl (ProjectSidebarEditPage& ownerToUse, Application& app) : owner (ownerToUse), application (app) {}
    void layout() {}

    ProjectSidebarEditPage& owner;
    Application& application;
};

ProjectSidebarPage::ProjectSidebarPage (Application& application)
    : impl (std::make_unique<Impl> (*this, application))
{
}

ProjectSidebarPage::~ProjectSidebarPage()
{
    impl = nullptr;
}

void ProjectSidebarPage::resized()
{
    impl->layout();
}

ProjectSidebarEditPage::ProjectSidebarEditPage (Application& application)
    : impl (std::make_unique<Impl> (*this, application))
{
}

ProjectSidebarEditPage::~ProjectSidebarEditPage()
{
    impl = nullptr;
}

void ProjectSidebarEditPage::resized()
{
    impl->layout();
}

// Runs while the owner's own impl pointer is still unset, so nothing here may resize the owner:
// its resized() goes through that pointer.
ProjectSidebar::Impl::Impl (ProjectSidebar& ownerToUse, Application& app)
    : owner (ownerToUse), application (app), page (app), editPage (app)
{
    // Both pages are added invisible, so neither appears before the flag has been read.
    owner.addChildComponent (page);
    owner.addChildComponent (editPage);
    showChosenPage();
    auto& viewState = application.getModel().file.getViewState();
    listenTo (viewState.isProjectSidebarShowing, viewState.isProjectSidebarEditPageShowing);
}

ProjectSidebar::Impl::~Impl()
{
    // Listening ends before the pages are destroyed, so no property change can reach them half
    // gone.
    unlistenAll();
}

void ProjectSidebar::Impl::layout()
{
    // Both pages get the full area, the hidden one too, so that swapping them needs no new layout.
    page.setBounds (owner.getLocalBounds());
    editPage.setBounds (owner.getLocalBounds());
}

void ProjectSidebar::Impl::showChosenPage()
{
    const bool edit = application.getModel().file.getViewState().isProjectSidebarEditPageShowing.get();
    page.setVisible (!edit);
    editPage.setVisible (edit);
}

void ProjectSidebar::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    auto& viewState = application.getModel().file.getViewState();
    // Tree and property are both compared, as a property's name identifies it only within its
    // tree.
    if (spec.tree == viewState.isProjectSidebarShowing.tree &&
        spec.property == viewState.isProjectSidebarShowing.property)
    {
        // Only the change to false acts here; a change to true does nothing in this class.
        if (!viewState.isProjectSidebarShowing.get())
            owner.hide();
    }
    else
    {
        showChosenPage();
    }
}

ProjectSidebar::ProjectSidebar (Application& application)
    : ColoredBox (backgroundColourId), impl (std::make_unique<Impl> (*this, application))
{
    HelpOverlays::setTooltipId (*this, "tooltipProjectSidebar", 1);
}

ProjectSidebar::~ProjectSidebar()
{
    // The pages go while the sidebar is still a whole component, since a juce::Component takes
    // itself out of its parent when destroyed.
    impl = nullptr;
}

void ProjectSidebar::resized()
{
    impl->layout();
}

OverlayPlacer::Coordinates ProjectSidebar::getCoordinates (Application& application,
                                                           const juce::Component& shownOver)
{
    // The bar and the component may have different parents, so both are converted to the top-level
    // component's space before they are compared.
    const auto inWindow = [] (const juce::Component& c)
    {
        const auto* top = c.getTopLevelComponent();
        return top == &c ? c.getLocalBounds() : top->getLocalArea (&c, c.getLocalBounds());
    };

    const auto content = inWindow (shownOver);
    const auto* topBar = application.getTopBar();
    // Without a top bar the sidebar spans the component's own height.
    const auto bar = topBar != nullptr ? inWindow (*topBar) : content.withHeight (0);

    return OverlayPlacer::Coordinates (getRectangle (bar, content), OverlayPlacer::Coordinates::topLevel);
}

// Spans from the bar's bottom edge to the component's. A bar ending at 40 and a component ending
// at 640 give top 40 and height 600. The minimum and the absolute difference keep the height from
// going negative when the bar ends lower: 700 against 640 gives top 640 and height 60.
juce::Rectangle<int> ProjectSidebar::getRectangle (juce::Rectangle<int> topBar,
                                                   juce::Rectangle<int> shownOver)
{
    const int top = std::min (topBar.getBottom(), shownOver.getBottom());
    const int height = std::abs (shownOver.getBottom() - topBar.getBottom());
    return {topBar.getX(), top, width, height};
}

void ProjectSidebar::sidebarHidden (Application& application)
{
    application.getModel().file.getViewState().isProjectSidebarShowing.set (false);
}

} // namespace ostrel::Vendrall::Features::MainView
