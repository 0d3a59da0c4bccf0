#include "PluginController.h"

#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Engine/Engine.h>
#include <model/ListenerArray.h>

namespace ostrel::Vendrall
{

bool isSamePlugin (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    return Model::denoteSamePluginByIdentifier (a, b);
}

bool isNoPlugin (const juce::PluginDescription& description)
{
    return isSamePlugin (description, juce::PluginDescription());
}

//==============================================================================
class PluginController::Impl final : public ModelPropertyListener,
                                     public Model::File::Listener,
                                     public Application::Listener,
                                     public BookmarkController::Listener
{
public:
    explicit Impl (Application& app) : application (app), model (app.getModel()), presets (app)
    {
        formatManager.addFormat (new juce::VSTPluginFormat());
        formatManager.addFormat (new juce::VST3PluginFormat());

        listenTo (model.file.getEngineState().pluginState, model.settings.defaultPluginDescription);
        model.file.addListener (this);
        application.addListener (this);
    }

    ~Impl() override
    {
        if (auto* bookmarks = application.getController<BookmarkController>())
            bookmarks->removeListener (this);
        model.file.removeListener (this);
        application.removeListener (this);
        listeners.clear();
    }

    //==============================================================================
    void propertyChanged (const ModelPropertySpec& spec) override
    {
        const ModelPropertySpec& songState = model.file.getEngineState().pluginState;
        if (spec.property != songState.property || spec.tree != songState.tree)
            return;

        // A change made by the synchronisation itself (a bookmark's or the song's state) is not a new
        // choice of plug-in.
        if (!syncOnStateChange)
            return;

        syncOnStateChange = false;
        const auto restore = juce::ScopeGuard{[this] { syncOnStateChange = true; }};
        syncPluginWithSong();
        presets.clearCurrentPreset();
        listeners.call ([] (PluginController::Listener& l) { l.currentPresetChanged(); });
    }

    void fileAnalysed() override { syncPluginWithSong(); }

    void applicationStarted() override
    {
        if (auto* bookmarks = application.getController<BookmarkController>())
            bookmarks->addListener (this);
    }

    void applicationAboutToQuit() override
    {
        if (auto* bookmarks = application.getController<BookmarkController>())
            bookmarks->removeListener (this);
    }

    void aboutToStoreBookmark (Model::Bookmark&) override { storePluginStateInSong(); }

    //==============================================================================
    Engine* getEngine() const
    {
        auto& engine = application.getEngine();
        return engine.getImpl() != nullptr ? &engine : nullptr;
    }

    std::optional<juce::PluginDescription> getLoadedPlugin() const
    {
        if (auto* engine = getEngine())
            return engine->getPluginDescription();
        return std::nullopt;
    }

    void syncPluginWithSong()
    {
        const auto songState = model.file.getEngineState().pluginState.get();
        const auto loaded = getLoadedPlugin();

        if (songState.hasValue())
        {
            const auto& state = songState.value();
            if (loaded.has_value() && !state.pluginDescription.isDuplicateOf (*loaded))
                clearBookmarkPluginStates();

            if (isNoPlugin (state.pluginDescription))
                unloadPlugin();
            else
                loadPlugin (state);
            return;
        }

        const auto defaultPlugin = model.settings.defaultPluginDescription.get();
        if (defaultPlugin.hasValue() && !isNoPlugin (defaultPlugin.value()))
            loadPlugin (Model::PluginState (defaultPlugin.value(), {}));
        else
            unloadPlugin();
    }

    void clearBookmarkPluginStates()
    {
        juce::Logger::writeToLog ("Clear plugin states in bookmarks");

        // An undo or redo restores the bookmarks' states itself, in the same transaction; the framework
        // would refuse a new action in the middle of it.
        if (application.getUndoManager().isPerformingUndoRedo())
            return;

        for (auto* bookmark : model.file.getBookmarks().getObjects())
            bookmark->pluginState.writeToTree();
    }

    juce::String loadPlugin (const Model::PluginState& state)
    {
        juce::String error;
        auto* engine = getEngine();
        if (engine == nullptr)
            error = "Unknown Error";
        else
        {
            const auto loaded = engine->getPluginDescription();
            if (!loaded.has_value() || !loaded->isDuplicateOf (state.pluginDescription))
            {
                // The engine unloads the previous plug-in first and tells its listeners of the new one.
                error = engine->loadPlugin (state.pluginDescription, formatManager);
                if (error.isEmpty() && !engine->getPluginDescription().has_value())
                    error = "Unknown Error";
            }
        }

        if (error.isEmpty())
        {
            engine->setPluginState (state.state);
            presets.reloadPresets (state.pluginDescription);
            listeners.call ([] (PluginController::Listener& l) { l.presetsChanged(); });
        }
        else
            juce::Logger::writeToLog ("Fail to load plugin: " + error);

        return error;
    }

    void unloadPlugin()
    {
        if (auto* engine = getEngine())
            engine->unloadPlugin();
        presets.clearCurrentPreset();
    }

    void storePluginStateInSong()
    {
        Model::PluginState state;
        if (const auto loaded = getLoadedPlugin())
        {
            juce::MemoryBlock data;
            getEngine()->getPluginState (data);
            state = Model::PluginState (*loaded, data);
        }
        else
            state = Model::PluginState (juce::PluginDescription(), {});

        model.file.getEngineState().pluginState.set (state);
    }

    Application& application;
    Model::Model& model;
    juce::KnownPluginList knownPlugins;
    juce::AudioPluginFormatManager formatManager;
    PluginPresetStore presets;
    bool syncOnStateChange = true;
    detail::ListenerArray<PluginController::Listener> listeners;
};

//==============================================================================
PluginController::PluginController (Application& app)
    : ControllerBase (app), impl (std::make_unique<Impl> (app))
{
}

PluginController::~PluginController() = default;

void PluginController::addListener (Listener* listener)
{
    impl->listeners.add (listener);
}
void PluginController::removeListener (Listener* listener)
{
    impl->listeners.remove (listener);
}

void PluginController::storePluginStateInSong()
{
    impl->storePluginStateInSong();
}

juce::KnownPluginList& PluginController::getKnownPluginList()
{
    return impl->knownPlugins;
}
juce::AudioPluginFormatManager& PluginController::getFormatManager()
{
    return impl->formatManager;
}

void PluginController::loadPreset (const juce::String& identifier)
{
    impl->presets.applyPreset (identifier);
    impl->listeners.call ([] (PluginController::Listener& l) { l.currentPresetChanged(); });
}

std::optional<juce::String> PluginController::savePreset (const juce::String& name)
{
    const auto preset = impl->presets.createPreset (name);
    impl->listeners.call ([] (PluginController::Listener& l) { l.presetsChanged(); });
    if (!preset.has_value())
        return std::nullopt;
    return preset->identifier;
}

bool PluginController::renamePreset (const juce::String& identifier, const juce::String& newName)
{
    const bool renamed = impl->presets.renamePreset (identifier, newName);
    if (renamed)
        impl->listeners.call ([] (PluginController::Listener& l) { l.currentPresetChanged(); });
    return renamed;
}

void PluginController::deletePreset (const juce::String& identifier)
{
    impl->presets.removePreset (identifier);
    impl->listeners.call ([] (PluginController::Listener& l) { l.presetsChanged(); });
}

juce::Identifier PluginController::getCurrentPreset() const
{
    return impl->presets.getCurrentPreset();
}

std::vector<PluginPresetStore::PresetInfo> PluginController::getUserPresets() const
{
    return impl->presets.getUserPresetInfos();
}

std::vector<PluginPresetStore::PresetInfo> PluginController::getFactoryPresets() const
{
    return impl->presets.getFactoryPresetInfos();
}

PluginPresetStore::PresetInfo PluginController::getPresetInfo (const juce::String& identifier) const
{
    return impl->presets.getPresetInfo (identifier);
}

void PluginController::fillPresetMenu (juce::PopupMenu& menu) const
{
    impl->presets.fillPresetMenu (menu);
}

} // namespace ostrel::Vendrall
