#include "Feature.h"

#include <Vendrall/Application/CommandUtils.h>
#include <Vendrall/Features/MainView/Commands.h>
#include <Vendrall/Features/MainView/Feature.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Features::WaveformView
{
namespace
{
void fillInfo (Application& application, juce::ApplicationCommandInfo& info)
{
    auto& file = application.getModel().file;
    info.setInfo (juce::translate ("cmdShowWaveformInLoopViewName"),
                  juce::translate ("cmdShowWaveformInLoopViewDescription"),
                  juce::translate ("cmdCategoryView"), 0);
    info.addDefaultKeypress ('1', juce::ModifierKeys::ctrlModifier);
    info.setTicked (file.getViewState().loopViewContent.get() == Model::LoopViewContent::waveform);
    info.setActive (file.isAnalysed());
}

void showWaveform (Application& application)
{
    application.getModel().file.getViewState().loopViewContent.set (Model::LoopViewContent::waveform);
    application.getCommandManager().invokeDirectly (showMainView, false);
}
} // namespace

Feature::Feature (Application& application) : impl (std::make_unique<Impl> (application))
{
    commandTarget = &impl->commandTarget;
}

Feature::~Feature() = default;

void Feature::initialise()
{
    impl->installContent();
}

LoopViewContent& Feature::getContent() noexcept
{
    return impl->content;
}

//==============================================================================
Feature::Impl::Impl (Application& app) : application (app), model (app.getModel()), content (app)
{
    model.file.addListener (this);
    listenTo (model.file.getViewState().loopViewContent);
    commandTarget.addCommand (std::make_unique<CommandUtils::AppCommand> (showWaveformInLoopView, application,
                                                                          &fillInfo, &showWaveform));
}

Feature::Impl::~Impl()
{
    model.file.removeListener (this);
    // The main view keeps a safe pointer to its loop view's content: it empties itself when this goes.
    if (auto* mainView = application.getFeature<MainView::Feature>())
        if (mainView->getContent().getImpl() != nullptr && mainView->getLoopViewContent() == &content)
            mainView->setLoopViewContent (nullptr);
    unlistenAll();
}

void Feature::Impl::installContent()
{
    auto& file = model.file;
    if (!file.isAnalysed() || file.getViewState().loopViewContent.get() != Model::LoopViewContent::waveform)
        return;
    // Found when needed: the main view is built in its own initialise, after this feature exists.
    auto* mainView = application.getFeature<MainView::Feature>();
    if (mainView == nullptr || mainView->getContent().getImpl() == nullptr ||
        mainView->getLoopViewContent() == &content)
        return;
    mainView->setLoopViewContent (&content);
}

void Feature::Impl::propertyChanged (const ModelPropertySpec&)
{
    installContent();
}

void Feature::Impl::fileAnalysed()
{
    installContent();
}

} // namespace ostrel::Vendrall::Features::WaveformView
