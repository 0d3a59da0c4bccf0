/*
 * Registers the command that brings the waveform into the loop view. Its handlers read and change
 * the view state kept in the model, so the tick follows the chosen content however it was chosen.
 */
#include "Feature.h"

#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/MainView/Commands.h>

namespace ostrel::Vendrall::Features::WaveformView
{
namespace
{
constexpr auto waveform = Model::LoopViewContent::waveform;

bool showsWaveform (Application& application)
{
    return application.getModel().file.getViewState().loopViewContent.get() == waveform;
}

void showWaveform (Application& application)
{
    // The content is chosen before the main view is shown. Without a controller the choice is
    // skipped, but the main view still comes up, synchronously.
    if (auto* view = application.getController<ViewStateController>())
        view->showLoopViewContent (waveform);
    application.getCommandManager().invokeDirectly (showMainView, false);
}
} // namespace

Feature::Feature (Application& app) : LoopViewFeature (app, waveform)
{
    addCommands ({{showWaveformInLoopView,
                   "ShowWaveformInLoopView",
                   "cmdCategoryView",
                   {{'1', juce::ModifierKeys::ctrlModifier}},
                   &showWaveform,
                   &isAnalysed,
                   &showsWaveform}});
}

Feature::~Feature() = default;

} // namespace ostrel::Vendrall::Features::WaveformView
