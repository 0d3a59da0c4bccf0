/*
 * Puts a feature's content into the main view's loop view while the view state chooses it and the
 * song is analysed. The derived template calls startListening() once its content is built and
 * leave() before that content is destroyed. In between, a new choice or a finished analysis leads
 * to followChoice(), and the other changes heard ask for the commands' states again.
 */
#include "LoopViewFeature.h"

#include <Vendrall/Features/MainView/Feature.h>

namespace ostrel::Vendrall::Features::MainView
{

LoopViewFeatureBase::LoopViewFeatureBase (Application& app,
                                          std::optional<Model::LoopViewContent> choiceToFollow)
    : application (app), model (app.getModel()), choice (choiceToFollow)
{
    commandTarget = &commands;
}

LoopViewFeatureBase::~LoopViewFeatureBase()
{
    // After LoopViewFeature's destructor, leave() has already done both. The content is gone by
    // now, so nothing here may call getContentComponent().
    model.file.removeListener (this);
    unlistenAll();
}

void LoopViewFeatureBase::startListening()
{
    model.file.addListener (this);
    if (choice.has_value())
        listenTo (model.file.getViewState().loopViewContent);
}

void LoopViewFeatureBase::initialise()
{
    followChoice();
}

bool LoopViewFeatureBase::isAnalysed (Application& app)
{
    return app.getModel().file.isAnalysed();
}

bool LoopViewFeatureBase::isChosen() const
{
    // Without a choice this is false, so followChoice() then does nothing.
    return choice.has_value() && model.file.getViewState().loopViewContent.get() == *choice;
}

Feature* LoopViewFeatureBase::findMainView() const
{
    auto* mainView = application.getFeature<Feature>();
    // Before the main view has built its content this gives null, and followChoice() leaves the
    // loop view alone.
    return mainView != nullptr && mainView->getContent().getImpl() != nullptr ? mainView : nullptr;
}

void LoopViewFeatureBase::followChoice()
{
    if (!isChosen() || !model.file.isAnalysed())
        return;
    auto& content = getContentComponent();
    // Content that is already shown is not set again, so repeated calls change nothing.
    if (auto* mainView = findMainView(); mainView != nullptr && mainView->getLoopViewContent() != &content)
        mainView->setLoopViewContent (&content);
}

void LoopViewFeatureBase::addCommands (std::initializer_list<CommandTable::Row> rows)
{
    for (const auto& row : rows)
        commands.addCommand (CommandTable::makeCommand (application, row));
}

void LoopViewFeatureBase::refreshCommandStates()
{
    application.getCommandManager().commandStatusChanged();
}

void LoopViewFeatureBase::leave()
{
    model.file.removeListener (this);
    unlistenAll();
    // The main view keeps a safe pointer to its loop view's content, which empties itself when the content
    // goes; taken out here, the loop view is laid out without it at once.
    auto& content = getContentComponent();
    // Only this feature's own content is taken out; one that another feature has put there since
    // stays.
    if (auto* mainView = findMainView(); mainView != nullptr && mainView->getLoopViewContent() == &content)
        mainView->setLoopViewContent (nullptr);
}

void LoopViewFeatureBase::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& loopViewContent = model.file.getViewState().loopViewContent;
    if (choice.has_value() && spec.tree == loopViewContent.tree && spec.property == loopViewContent.property)
        followChoice();
    else
        refreshCommandStates();
}

void LoopViewFeatureBase::fileAnalysed()
{
    followChoice();
}

void LoopViewFeatureBase::fileStateChanged (int)
{
    // The commands are enabled for an analysed song only.
    refreshCommandStates();
}

} // namespace ostrel::Vendrall::Features::MainView
