#include "Feature.h"

#include <Vendrall/Application/CommandUtils.h>
#include <Vendrall/Features/MainView/Commands.h>
#include <Vendrall/Features/MainView/Feature.h>
#include <Vendrall/Model/Model.h>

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

void fillInfo (Application& application, juce::ApplicationCommandInfo& info, const char* nameKey,
               const char* descriptionKey, juce::KeyPress key, bool ticked)
{
    info.setInfo (juce::translate (nameKey), juce::translate (descriptionKey),
                  juce::translate ("cmdCategoryView"), 0);
    info.addDefaultKeypress (key.getKeyCode(), key.getModifiers());
    info.setTicked (ticked);
    info.setActive (application.getModel().file.isAnalysed());
}

std::unique_ptr<CommandBase> makeShowCommand (Application& application)
{
    return std::make_unique<CommandUtils::AppCommand> (
        showPianoRollInLoopView, application,
        [] (Application& app, juce::ApplicationCommandInfo& info)
        {
            fillInfo (app, info, "cmdShowPianoRollInLoopViewName", "cmdShowPianoRollInLoopViewDescription",
                      juce::KeyPress ('2', juce::ModifierKeys::ctrlModifier, 0), showsPianoRoll (app));
        },
        [] (Application& app)
        {
            app.getModel().file.getViewState().loopViewContent.set (pianoRoll);
            app.getCommandManager().invokeDirectly (showMainView, false);
        });
}

std::unique_ptr<CommandBase> makeToggleNoteEditCommand (Application& application)
{
    return std::make_unique<CommandUtils::AppCommand> (
        toggleNoteEditMode, application,
        [] (Application& app, juce::ApplicationCommandInfo& info)
        {
            fillInfo (app, info, "cmdToggleNoteEditModeName", "cmdToggleNoteEditModeDescription",
                      juce::KeyPress (toggleNoteEditKey), showsPianoRoll (app) && isInNoteEditMode (app));
        },
        [] (Application& app)
        {
            auto& file = app.getModel().file;
            if (file.getEditState().isInNoteEditMode.get())
            {
                file.getEditState().isInNoteEditMode.set (false);
                return;
            }
            // The piano roll first: choosing another content ends note editing.
            file.getViewState().loopViewContent.set (pianoRoll);
            file.getEditState().isInNoteEditMode.set (true);
        });
}
} // namespace

Feature::Feature (Application& application) : impl (std::make_unique<Impl> (application))
{
    commandTarget = &impl->commandTarget;
}

Feature::~Feature() = default;

void Feature::initialise()
{
    impl->followLoopViewContent();
}

LoopViewContent& Feature::getContent() noexcept
{
    return impl->content;
}

//==============================================================================
Feature::Impl::Impl (Application& app) : application (app), model (app.getModel()), content (app)
{
    model.file.addListener (this);
    listenTo (model.file.getViewState().loopViewContent, model.file.getEditState().isInNoteEditMode);
    commandTarget.setCommandAvailable (
        showPianoRollInLoopView, [&app] { return makeShowCommand (app); }, true);
    commandTarget.setCommandAvailable (
        toggleNoteEditMode, [&app] { return makeToggleNoteEditCommand (app); }, true);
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

void Feature::Impl::followLoopViewContent()
{
    auto& file = model.file;
    if (file.getViewState().loopViewContent.get() != pianoRoll)
    {
        // Note editing never stays on while the piano roll is not shown.
        file.getEditState().isInNoteEditMode.set (false);
        return;
    }
    if (!file.isAnalysed())
        return;
    // Found when needed: the main view is built in its own initialise, after this feature exists.
    auto* mainView = application.getFeature<MainView::Feature>();
    if (mainView == nullptr || mainView->getContent().getImpl() == nullptr ||
        mainView->getLoopViewContent() == &content)
        return;
    mainView->setLoopViewContent (&content);
}

void Feature::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    auto& loopViewContent = model.file.getViewState().loopViewContent;
    if (spec.tree == loopViewContent.tree && spec.property == loopViewContent.property)
        followLoopViewContent();
    else // note editing: the toggle command's tick follows it
        application.getCommandManager().commandStatusChanged();
}

void Feature::Impl::fileAnalysed()
{
    followLoopViewContent();
}

void Feature::Impl::fileStateChanged (int)
{
    // Both commands are enabled only for an analysed song.
    application.getCommandManager().commandStatusChanged();
}

} // namespace ostrel::Vendrall::Features::PianoRollView
