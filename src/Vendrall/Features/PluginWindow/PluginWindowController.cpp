/*
 * Turns three model properties into a plug-in window: a change arrives in propertyChanged, which
 * creates or destroys the window, swaps its content or collapses it. The content is either the
 * engine's editor or a page owned here, and updateWindowContent alone picks between them. The page
 * reports back through a callback that only sets properties, so its closing comes back through
 * propertyChanged too.
 */
#include "PluginWindowController.h"
#include "PluginWindow.h"
#include "SelectPluginOverlay.h"

#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Plugins/PluginController.h>

namespace ostrel::Vendrall
{

class PluginWindowController::Impl : public Application::Listener, private ModelPropertyListener
{
public:
    explicit Impl (Application& app) : application (app) { application.addListener (this); }

    ~Impl() override
    {
        application.removeListener (this);
        selectPluginOverlay = nullptr;
        window = nullptr;
        unlistenAll();
    }

    void applicationStarted() override
    {
        auto& viewState = application.getModel().file.getViewState();
        listenTo (viewState.isPluginWindowShown);
        listenTo (viewState.pluginWindowShowsSettings);
        listenTo (application.getModel().settings.isPluginWindowCollapsed);
    }

    // Leaves isPluginWindowShown as it is: after quitting, the model still says shown although the
    // window is gone.
    void applicationAboutToQuit() override { destroyWindow(); }

    void propertyChanged (const ModelPropertySpec& spec) override
    {
        auto& viewState = application.getModel().file.getViewState();
        const auto is = [&spec] (const auto& property)
        { return spec.tree == property.tree && spec.property == property.property; };
        if (is (viewState.isPluginWindowShown))
            showOrHideWindow();
        else if (is (application.getModel().settings.isPluginWindowCollapsed))
            updateCollapsed();
        else if (is (viewState.pluginWindowShowsSettings))
            updateWindowContent();
    }

    /** Only the song's stored state counts, never the plug-in loaded now (it may be the default one). */
    bool songHasNoPlugin() const
    {
        const auto state = application.getModel().file.getEngineState().pluginState.get();
        return !state.hasValue() || isNoPlugin (state.value().pluginDescription);
    }

    void showOrHideWindow()
    {
        auto& viewState = application.getModel().file.getViewState();
        // Must precede createWindow, whose updateWindowContent reads the flag. A value left from
        // the last time is overwritten: true left over, with a song that names a plug-in, becomes
        // false and the editor is shown.
        viewState.pluginWindowShowsSettings.set (songHasNoPlugin());
        if (viewState.isPluginWindowShown.get())
            createWindow();
        else
            destroyWindow();
    }

    void createWindow()
    {
        window = std::make_unique<Views::PluginWindow> (application);
        window->setCollapsed (application.getModel().settings.isPluginWindowCollapsed.get());
        // The window takes its size from the content and is centred by the size it has then, so
        // this comes before placing it. At 800 by 274, over a main window at {60, 40, 1200, 700}
        // with its centre at (660, 390), it lands at (260, 253).
        updateWindowContent();
        // Placed before it is shown: shown first, it appeared at its default place and then jumped.
        if (auto* mainWindow = application.getMainWindow())
            window->setCentrePosition (mainWindow->getScreenBounds().getCentre());
        // Shown, the window attaches the plug-in's own view to it.
        const auto editorCall = application.getEngine().markPluginEditorCall();
        window->setVisible (true);
    }

    void destroyWindow()
    {
        {
            // The plug-in's own view is detached from the window as it goes.
            const auto editorCall = application.getEngine().markPluginEditorCall();
            window = nullptr;
        }
        // Closed only once the window that showed the editor is gone, and outside the mark, which
        // ends with the block above.
        application.getEngine().closePluginEditor();
        selectPluginOverlay = nullptr;
    }

    void updateCollapsed()
    {
        if (window != nullptr)
            window->setCollapsed (application.getModel().settings.isPluginWindowCollapsed.get());
    }

    void updateWindowContent()
    {
        if (window == nullptr)
            return;
        auto& model = application.getModel();
        if (model.file.getViewState().pluginWindowShowsSettings.get())
        {
            selectPluginOverlay = std::make_unique<SelectPluginOverlay> (application, [this]
                                                                         { selectPluginOverlayFinished(); });
            {
                const auto editorCall = application.getEngine().markPluginEditorCall();
                window->setContentComponent (selectPluginOverlay.get());
            }
            application.getEngine().closePluginEditor();
            // Comes back through propertyChanged to updateCollapsed, which expands the window. The
            // setting stays false when the editor returns.
            model.settings.isPluginWindowCollapsed.set (false);
            return;
        }
        auto editor = application.getEngine().getPluginEditor();
        const auto editorCall = application.getEngine().markPluginEditorCall();
        // With no plug-in loaded the pointer is null, the cast gives null as well, and the content
        // area is left without a component.
        window->setContentComponent (dynamic_cast<juce::AudioProcessorEditor*> (editor.getComponent()));
        selectPluginOverlay = nullptr;
    }

    // Ends both OK and Cancel: the song's state decides, not the button. Either change deletes the
    // page that is calling, which works because the call comes from a posted message holding its
    // own copy of the callback.
    void selectPluginOverlayFinished()
    {
        auto& viewState = application.getModel().file.getViewState();
        if (!songHasNoPlugin())
            viewState.pluginWindowShowsSettings.set (false);
        else
            viewState.isPluginWindowShown.set (false);
    }

    Application& application;
    std::unique_ptr<Views::PluginWindow> window;
    std::unique_ptr<SelectPluginOverlay> selectPluginOverlay;
};

PluginWindowController::PluginWindowController (Application& app)
    : ControllerBase (app), impl (std::make_unique<Impl> (app))
{
}

PluginWindowController::~PluginWindowController() = default;

juce::Component* PluginWindowController::getWindow() const noexcept
{
    return impl->window.get();
}

juce::Component* PluginWindowController::getSelectPluginOverlay() const noexcept
{
    return impl->selectPluginOverlay.get();
}

} // namespace ostrel::Vendrall
