/*
 * Connects the library view to the application's commands, its model and its main window. A
 * command sets the view state's content property; the resulting property change, not the command
 * itself, puts the content into the window. The Impl owns that content while the window merely
 * points to it, so the destructor has to take it out again.
 */
#include "Feature.h"

#include <Vendrall/Application/CommandUtils.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>

namespace ostrel::Vendrall::Features::LibraryView
{

namespace
{
void fillDeleteInfo (Application& application, juce::ApplicationCommandInfo& info)
{
    info.setInfo (juce::translate ("cmdDeleteSelectedLibraryItemName"),
                  juce::translate ("cmdDeleteSelectedLibraryItemDescription"),
                  juce::translate ("cmdCategoryView"), 0);
    // Without a selected item the id is empty and the command is inactive, so invoking it never
    // reaches deleteSelected.
    info.setActive (application.getModel().file.getViewState().getSelectedLibraryItem().id.isNotEmpty());
}

void deleteSelected (Application& application)
{
    // Asked first: the item's folder with its project goes for good.
    const auto selected = application.getModel().file.getViewState().getSelectedLibraryItem();
    if (auto* library = application.getController<LibraryController>())
        library->deleteItem (selected, false);
}
} // namespace

Feature::Feature (Application& application, GroupedItemList::Clock clock)
    : impl (std::make_unique<Impl> (application, std::move (clock)))
{
    // The base class gets a pointer into the Impl, so the command target lives exactly as long as
    // the Impl does.
    commandTarget = &impl->commands;
}

Feature::~Feature() = default;

void Feature::initialise()
{
    // The view state may ask for the library view before this feature listens (a restored view).
    auto& shown = impl->application.getModel().file.getViewState().mainWindowContent;
    // No property change follows for a value that was set before listening began, so
    // propertyChanged would not show the content in that case.
    if (shown.get() == Model::MainWindowContent::libraryView)
    {
        impl->showContent();
        if (auto* contentImpl = impl->content.getImpl())
            contentImpl->refresh();
    }
}

MainWindowContent& Feature::getContent() noexcept
{
    return impl->content;
}

Feature::Impl::Impl (Application& app, GroupedItemList::Clock clock) : application (app)
{
    auto& viewState = application.getModel().file.getViewState();
    commands.addCommand (StdFunctionCommand::create (
        showProjectHistory, "cmdShowProjectHistoryName", "cmdShowProjectHistoryDescription",
        "cmdCategoryApplication", {},
        [&app]
        {
            if (auto* view = app.getController<ViewStateController>())
                view->showMainWindowContent (Model::MainWindowContent::libraryView);
        }));
    commands.addCommand (std::make_unique<CommandUtils::AppCommand> (deleteSelectedLibraryItem, application,
                                                                     &fillDeleteInfo, &deleteSelected));

    // The content gets its implementation before listening starts, because a property change may
    // put it into the window.
    content.setImpl (std::make_unique<MainWindowContent::Impl> (content, application, std::move (clock)));
    listenTo (viewState.mainWindowContent);
}

// Listening ends first, so no property change can show the content again during destruction. The
// window is cleared just when the content has a parent; otherwise another view may be in the
// window and must stay.
Feature::Impl::~Impl()
{
    unlistenAll();
    // The window keeps a plain pointer to its central view: it must not outlive the content there.
    if (content.getParentComponent() != nullptr)
        if (auto* window = dynamic_cast<Views::MainWindow*> (application.getMainWindow()))
            window->setMainContent (nullptr, false);
}

void Feature::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    // Tree and property are both compared, so a change of another property does not put the
    // content into the window again.
    const auto& shown = application.getModel().file.getViewState().mainWindowContent;
    if (spec.tree == shown.tree && spec.property == shown.property &&
        shown.get() == Model::MainWindowContent::libraryView)
        showContent();
}

void Feature::Impl::showContent()
{
    // Without a main window of this type nothing happens.
    if (auto* window = dynamic_cast<Views::MainWindow*> (application.getMainWindow()))
        window->setMainContent (&content, false);
}

} // namespace ostrel::Vendrall::Features::LibraryView
