/*
 * Registers the commands that bring up the piano roll and toggle note editing, and ties note
 * editing to the piano roll being the chosen content. The command actions work through the
 * view-state and edit controllers, while the state callbacks read the model. followChoice covers
 * the other direction: it ends note editing once another content is chosen, whichever way that
 * happened.
 */
#include "Feature.h"

#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/MainView/Commands.h>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
constexpr auto pianoRoll = Model::LoopViewContent::pianoRoll;
/** The key of "Toggle note edit mode": a plain P. */
constexpr int toggleNoteEditKey = 'p';

bool showsPianoRoll (Application& application)
{
    return application.getModel().file.getViewState().loopViewContent.get() == pianoRoll;
}

bool isInNoteEditMode (Application& application)
{
    return application.getModel().file.getEditState().isInNoteEditMode.get();
}

void setNoteEditing (Application& app, bool on)
{
    if (auto* edit = app.getController<EditController>())
        edit->setNoteEditing (on);
}

void showPianoRoll (Application& app)
{
    if (auto* view = app.getController<ViewStateController>())
        view->showLoopViewContent (pianoRoll);
    // Runs synchronously (the second argument is false) and after the content choice, so the piano
    // roll is already selected when the main view command executes.
    app.getCommandManager().invokeDirectly (showMainView, false);
}

void toggleNoteEditing (Application& app)
{
    // Leaving the mode keeps the piano roll as the content; only entering the mode chooses a
    // content.
    if (isInNoteEditMode (app))
    {
        setNoteEditing (app, false);
        return;
    }
    // The piano roll first: choosing another content ends note editing.
    if (auto* view = app.getController<ViewStateController>())
        view->showLoopViewContent (pianoRoll);
    setNoteEditing (app, true);
}
} // namespace

Feature::Feature (Application& app) : LoopViewFeature (app, pianoRoll)
{
    listenTo (model.file.getEditState().isInNoteEditMode);
    addCommands ({{showPianoRollInLoopView,
                   "ShowPianoRollInLoopView",
                   "cmdCategoryView",
                   {{'2', juce::ModifierKeys::ctrlModifier}},
                   &showPianoRoll,
                   &isAnalysed,
                   &showsPianoRoll},
                  {toggleNoteEditMode,
                   "ToggleNoteEditMode",
                   "cmdCategoryView",
                   {{toggleNoteEditKey, 0}},
                   &toggleNoteEditing,
                   &isAnalysed,
                   [] (Application& app) { return showsPianoRoll (app) && isInNoteEditMode (app); }}});
}

Feature::~Feature() = default;

void Feature::followChoice()
{
    if (!isChosen())
    {
        // Note editing never stays on while the piano roll is not shown.
        setNoteEditing (application, false);
        return;
    }
    // The base class's handling runs only while the piano roll is the chosen content.
    LoopViewFeature::followChoice();
}

} // namespace ostrel::Vendrall::Features::PianoRollView
