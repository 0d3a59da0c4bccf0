#include "EditController.h"

namespace ostrel::Vendrall
{

EditController::EditController (Application& app) : ControllerBase (app)
{
    application->addListener (this);
    auto& file = model->file;
    listenTo (file.getEditState().isInCorrectionMode, file.getViewState().mainWindowContent,
              file.getAnalysis().key);
}

EditController::~EditController()
{
    application->removeListener (this);
    unlistenAll();
}

void EditController::applicationAboutToQuit()
{
    model->file.getEditState().isInCorrectionMode.set (false);
}

void EditController::propertyChanged (const ModelPropertySpec& spec)
{
    auto& file = model->file;
    auto& edit = file.getEditState();
    auto& view = file.getViewState();

    // Correcting the beat grid works on a looped bar, never together with note editing.
    if (spec.property == edit.isInCorrectionMode.property && spec.tree == edit.isInCorrectionMode.tree)
    {
        edit.isInNoteEditMode.set (false);
        file.getEngineState().isLooping.set (true);
    }
    // Any page switch leaves the correction mode.
    else if (spec.property == view.mainWindowContent.property && spec.tree == view.mainWindowContent.tree)
    {
        edit.isInCorrectionMode.set (false);
    }
}

} // namespace ostrel::Vendrall
