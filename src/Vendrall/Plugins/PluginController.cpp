#include "PluginController.h"

#include <atomic>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Files/SafeFileWrite.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/PluginState.h>
#include <Vendrall/Overlays/ProgressOverlay.h>
#include <Vendrall/Plugins/KnownPlugins.h>
#include <Vendrall/Plugins/PluginScanningProgressOverlay.h>
#include <Vendrall/Plugins/ScanFinishedListener.h>
#include <model/ListenerArray.h>
#include <model/ReadingDoor.h>
#include <ui/core/MessageThreadCall.h>

#include <algorithm>
#include <exception>
#include <vector>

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

namespace
{
/** Bookkeeping of the controller, not a user's edit: an undo must not take a scan's result out of the
    setting while the list in memory keeps it. */
template <typename T> void setWithoutUndo (ModelProperty<T>& property, const T& value)
{
    if (property.tree.isValid())
        property.tree.setProperty (property.property, ModelPropertyTraits<T>::toVar (value), nullptr);
}

/** How often a scan job waiting for its scan looks whether the pool wants it to stop (at shutdown). */
constexpr int exitCheckMilliseconds = 100;

/**
    The plug-in in use, kept in a file of the data folder from just before its load ("loading") through
    the time it runs ("running", from its first preparation, which comes when the song's live input
    starts) until it is unloaded or the program quits, so that a start after a run that ended in any of
    its calls (its load, its processing, its editor, its state) knows which plug-in was in use. Such a
    plug-in is then left out, and the file says so until the user chooses to try it again. The record
    also says whether the stored song keeps the plug-in as its own. Written beside its place and renamed
    over it, so that it is always whole.
*/
namespace LoadGuard
{
constexpr const char* fileName = "PluginBeingLoaded.xml";
constexpr const char* loading = "loading";
constexpr const char* running = "running";
constexpr const char* leftOut = "leftOut";

juce::File getFile()
{
    return getApplicationDataDirectory().getChildFile (fileName);
}

using Record = Model::PluginLoadRecord;

std::optional<Record> read()
{
    juce::MemoryBlock bytes;
    const auto file = getFile();
    if (file.getSize() > static_cast<juce::int64> (ReadingDoor::maxXmlBytes) || !file.loadFileAsData (bytes))
        return std::nullopt;
    return Model::pluginLoadRecordFromBytes (bytes.getData(), bytes.getSize());
}

void write (const juce::PluginDescription& plugin, const juce::String& state, bool songKeepsIt)
{
    juce::XmlElement xml ("PLUGINBEINGLOADED");
    xml.setAttribute ("state", state);
    if (songKeepsIt)
        xml.setAttribute ("songKeepsIt", true);
    xml.addChildElement (plugin.createXml().release());

    const auto file = getFile();
    file.getParentDirectory().createDirectory();
    // On the disk, folder included: the record must be there whatever ends the program next.
    writeFileSafely (file,
                     [&xml] (juce::OutputStream& out)
                     {
                         out << xml.toString();
                         return true;
                     });
}

void clear()
{
    getFile().deleteFile();
}
} // namespace LoadGuard

/** What one scan job carries, copied into it when it is queued. */
struct ScanRequest
{
    juce::String namePattern;
    juce::String title;
    bool hideWhenDone = false;
    /** Replaces the known plug-ins instead of merging into them. */
    bool replace = false;
    /** The merging scan's completion callback, on the message thread. */
    std::function<void()> onFinished;
    /** Taken from the settings on the message thread: the job never reads them. */
    juce::FileSearchPath searchPath;
};
} // namespace

//==============================================================================
class PluginController::Impl final : public ModelPropertyListener,
                                     public Model::File::Listener,
                                     public Application::Listener,
                                     public BookmarkController::Listener
{
public:
    explicit Impl (Application& app) : application (app), model (app.getModel()), presets (app)
    {
        addPluginFormats (formatManager);

        loadKnownPluginList();
        takeLoadGuard();

        listenTo (model.file.getEngineState().pluginState, model.settings.defaultPluginDescription);
        model.file.addListener (this);
        application.addListener (this);

        // Only a setting that was never written gets the defaults: a user may have emptied it.
        auto& searchPath = model.settings.pluginSearchPath;
        if (searchPath.tree.isValid() && !searchPath.tree.hasProperty (searchPath.property))
            setWithoutUndo (searchPath, getDefaultPluginSearchFolders());
    }

    ~Impl() override
    {
        releaseLoadGuard();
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
        // A change while the song is open is a new choice, which its project does not name until its next
        // store; before, the change comes from the project being read.
        const juce::ScopedValueSetter<bool> choice (syncingNewChoice, model.file.isAnalysed());
        syncPluginWithSong();
        presets.clearCurrentPreset();
        listeners.call ([] (PluginController::Listener& l) { l.currentPresetChanged(); });
    }

    void fileAnalysed() override
    {
        syncPluginWithSong();
        // The live input starts with the analysed song, which prepares the plug-in: once that has been
        // done (the engine hears of the song in the same notification), the plug-in has been loaded.
        postLoadGuardRunning();
    }

    void applicationStarted() override
    {
        if (auto* bookmarks = application.getController<BookmarkController>())
            bookmarks->addListener (this);
        // A plug-in that ended the last run while it was being chosen is named too, though the song
        // reopened now never stored that choice.
        if (crashedSinceLastStart)
            juce::MessageManager::callAsync (
                [weak = juce::WeakReference<Impl> (this)]
                {
                    if (weak != nullptr)
                        weak->tellLeftOut();
                });
    }

    void applicationAboutToQuit() override
    {
        if (auto* bookmarks = application.getController<BookmarkController>())
            bookmarks->removeListener (this);
    }

    // A quit that gets this far did not end in a call of the plug-in.
    void applicationQuitting() override { releaseLoadGuard(); }

    //==============================================================================
    /** At start: a record left "loading" or "running" means the last run ended while that plug-in was in
        use. */
    void takeLoadGuard()
    {
        const auto record = LoadGuard::read();
        if (!record.has_value())
            return;
        if (record->state == LoadGuard::loading || record->state == LoadGuard::running)
        {
            juce::Logger::writeToLog (
                "The last run ended while " +
                juce::String (record->state == LoadGuard::loading ? "loading" : "running") + " the plug-in " +
                record->plugin.createIdentifierString() + ": it is left out");
            LoadGuard::write (record->plugin, LoadGuard::leftOut, record->songKeepsIt);
            crashedSinceLastStart = true;
            endedWhileRunning = record->state == LoadGuard::running;
        }
        leftOutPlugin = record->plugin;
        leftOutSongKeepsIt = record->songKeepsIt;
    }

    bool isLeftOut (const juce::PluginDescription& plugin) const
    {
        return leftOutPlugin.has_value() && leftOutPlugin->isDuplicateOf (plugin);
    }

    bool hasFailedToLoad (const juce::PluginDescription& plugin) const
    {
        return std::any_of (failedPlugins.begin(), failedPlugins.end(),
                            [&plugin] (const auto& failed) { return failed.isDuplicateOf (plugin); });
    }

    /** Whether the plug-in the song asks for, its own or else the default, is left out or could not be
        loaded in this run. */
    bool isWantedPluginHeldBack() const
    {
        std::optional<juce::PluginDescription> wanted;
        if (const auto song = model.file.getEngineState().pluginState.get(); song.hasValue())
            wanted = song.value().pluginDescription;
        else if (const auto fallback = model.settings.defaultPluginDescription.get(); fallback.hasValue())
            wanted = fallback.value();
        return wanted.has_value() && !isNoPlugin (*wanted) &&
               (isLeftOut (*wanted) || hasFailedToLoad (*wanted));
    }

    static juce::String nameOf (const juce::PluginDescription& plugin)
    {
        return plugin.descriptiveName.isNotEmpty() ? plugin.descriptiveName : plugin.name;
    }

    /** Once per plug-in and run: a plug-in that would not load (its file gone with an unplugged drive or
        a package being upgraded) is left out for now, and the song keeps it. */
    void tellNotLoaded (const juce::PluginDescription& plugin)
    {
        if (hasFailedToLoad (plugin))
            return;
        failedPlugins.push_back (plugin);
        juce::Logger::writeToLog ("Plug-in not loaded, left out for now: " + nameOf (plugin));
        application.showWarningMessage (
            juce::translate ("labelPluginLeftOut"),
            juce::translate ("msgPluginNotLoaded").replace ("%", nameOf (plugin)));
    }

    /** Once per run, and only after a crash since the last start: which plug-in was left out and why,
        with the offer to load it now. At later starts it stays left out without a word, until the user
        chooses it again. */
    void tellLeftOut()
    {
        if (leftOutTold || !leftOutPlugin.has_value())
            return;
        leftOutTold = true;
        const auto name = nameOf (*leftOutPlugin);
        juce::Logger::writeToLog ("Plug-in left out: " + name);
        if (!crashedSinceLastStart)
            return;
        // What the song keeps is said only when its stored project names the plug-in: a choice that ended
        // the program was never stored.
        const auto text = juce::translate (endedWhileRunning ? "msgPluginLeftOutRunning" : "msgPluginLeftOut")
                              .replace ("%", name) +
                          " " +
                          juce::translate (leftOutSongKeepsIt ? "msgPluginLeftOutSongKeepsIt"
                                                              : "msgPluginLeftOutChooseAgain");
        application.showOkCancelMessage (
            juce::translate ("labelPluginLeftOut"), text,
            [weak = juce::WeakReference<Impl> (this)] (bool tryNow)
            {
                if (tryNow && weak != nullptr)
                    weak->tryLeftOutPluginAgain();
            },
            juce::translate ("labelLoadPluginNow"), juce::translate ("labelLoadPluginLater"));
    }

    void tryLeftOutPluginAgain()
    {
        if (!leftOutPlugin.has_value())
            return;
        leftOutPlugin.reset();
        LoadGuard::clear();
        syncPluginWithSong();
    }

    /** Recorded before the load, which may end the program, and kept while the plug-in is in use. */
    void takeUseGuard (const juce::PluginDescription& plugin, bool songKeepsIt)
    {
        guardedPlugin = plugin;
        guardedSongKeepsIt = songKeepsIt;
        guardRunning = false;
        loadGuarded = true;
        LoadGuard::write (plugin, LoadGuard::loading, songKeepsIt);
    }

    /** The plug-in is no longer in use (unloaded, or the program quits): nothing is recorded as in use any
        more; a plug-in left out in this run stays left out at the next start. */
    void releaseLoadGuard()
    {
        if (!loadGuarded)
            return;
        loadGuarded = false;
        guardRunning = false;
        if (leftOutPlugin.has_value())
            LoadGuard::write (*leftOutPlugin, LoadGuard::leftOut, leftOutSongKeepsIt);
        else
            LoadGuard::clear();
    }

    /** The plug-in has been loaded and prepared: from now on it runs, and stays recorded until it goes. */
    void postLoadGuardRunning()
    {
        if (!loadGuarded || guardRunning)
            return;
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<Impl> (this)]
            {
                if (weak == nullptr || !weak->loadGuarded || weak->guardRunning)
                    return;
                weak->guardRunning = true;
                LoadGuard::write (weak->guardedPlugin, LoadGuard::running, weak->guardedSongKeepsIt);
            });
    }

    /** A store of the song is about to write the plug-in in use into its project: from now on the song
        keeps it. */
    void noteSongKeepsPlugin()
    {
        const auto loaded = getLoadedPlugin();
        if (!loadGuarded || guardedSongKeepsIt || !loaded.has_value() ||
            !loaded->isDuplicateOf (guardedPlugin))
            return;
        guardedSongKeepsIt = true;
        LoadGuard::write (guardedPlugin, guardRunning ? LoadGuard::running : LoadGuard::loading, true);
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
                loadPlugin (state, !syncingNewChoice);
            return;
        }

        const auto defaultPlugin = model.settings.defaultPluginDescription.get();
        if (defaultPlugin.hasValue() && !isNoPlugin (defaultPlugin.value()))
            loadPlugin (Model::PluginState (defaultPlugin.value(), {}), false);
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

    /** songKeepsIt: the stored song names the plug-in as its own (not a new choice, not the default). */
    juce::String loadPlugin (const Model::PluginState& state, bool songKeepsIt)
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
                if (isLeftOut (state.pluginDescription))
                {
                    // The song keeps its plug-in; this run goes on without it.
                    engine->unloadPlugin();
                    releaseLoadGuard();
                    error = "Left out after it ended the program while it was in use";
                    tellLeftOut();
                }
                else
                {
                    // Recorded before the load, which may end the program.
                    takeUseGuard (state.pluginDescription, songKeepsIt);
                    // The engine unloads the previous plug-in first and tells its listeners of the new one.
                    error = engine->loadPlugin (state.pluginDescription, formatManager);
                    if (error.isEmpty() && !engine->getPluginDescription().has_value())
                        error = "Unknown Error";
                    if (error.isNotEmpty())
                        tellNotLoaded (state.pluginDescription);
                    else
                        failedPlugins.erase (
                            std::remove_if (failedPlugins.begin(), failedPlugins.end(),
                                            [&state] (const auto& failed)
                                            { return failed.isDuplicateOf (state.pluginDescription); }),
                            failedPlugins.end());
                }
            }
        }

        if (error.isEmpty())
        {
            engine->setPluginState (state.state);
            presets.reloadPresets (state.pluginDescription);
            listeners.call ([] (PluginController::Listener& l) { l.presetsChanged(); });
            // With the song's live input running the plug-in has been prepared by now; otherwise that
            // comes with the analysed song.
            if (model.file.isAnalysed())
                postLoadGuardRunning();
        }
        else
        {
            if (!isLeftOut (state.pluginDescription))
                releaseLoadGuard();
            juce::Logger::writeToLog ("Fail to load plugin: " + error);
        }

        return error;
    }

    void unloadPlugin()
    {
        if (auto* engine = getEngine())
            engine->unloadPlugin();
        releaseLoadGuard();
        presets.clearCurrentPreset();
    }

    void storePluginStateInSong()
    {
        // A plug-in left out, or one that would not load, stays the song's own (or its default), with its
        // settings, to be loaded again at a later start or choice.
        if (isWantedPluginHeldBack() && !getLoadedPlugin().has_value())
            return;

        Model::PluginState state;
        if (const auto loaded = getLoadedPlugin())
        {
            juce::MemoryBlock data;
            getEngine()->getPluginState (data);
            state = Model::PluginState (*loaded, data);
        }
        else
            state = Model::PluginState (juce::PluginDescription(), {});

        // The state was just taken from the running plug-in: setting it back into it would load it again
        // (an audible glitch for some plug-ins) and drop its current preset.
        const bool wasSyncing = syncOnStateChange;
        syncOnStateChange = false;
        const auto restore = juce::ScopeGuard{[this, wasSyncing] { syncOnStateChange = wasSyncing; }};
        model.file.getEngineState().pluginState.set (state);
    }

    //==============================================================================
    void loadKnownPluginList()
    {
        const auto& stored = model.settings.knownPluginList.get().block;
        restoreKnownPluginList (knownPlugins, stored);
        blacklistReasons = readBlacklistReasons (stored);
    }

    void mergeScannedPlugins (const juce::KnownPluginList& scanned,
                              const std::map<juce::String, int>& failures)
    {
        if (scanned.getNumTypes() == 0 && scanned.getBlacklistedFiles().isEmpty())
            return;
        addScannedPlugins (knownPlugins, scanned);
        takeBlacklistReasons (failures);
        storeKnownPluginList();
    }

    void replaceKnownPlugins (const juce::KnownPluginList& scanned,
                              const std::map<juce::String, int>& failures)
    {
        knownPlugins.clear();
        knownPlugins.clearBlacklistedFiles();
        blacklistReasons.clear();
        addScannedPlugins (knownPlugins, scanned);
        takeBlacklistReasons (failures);
        storeKnownPluginList();
    }

    /** The scan's finding on each file it blacklisted, replacing an earlier one. */
    void takeBlacklistReasons (const std::map<juce::String, int>& failures)
    {
        for (const auto& [file, status] : failures)
        {
            const auto reason = Vendrall::getBlacklistReason (status);
            if (reason.isNotEmpty())
                blacklistReasons[file] = reason;
            else
                blacklistReasons.erase (file);
        }
    }

    void storeKnownPluginList()
    {
        setWithoutUndo (model.settings.knownPluginList,
                        XmlProperty{knownPluginListToBlock (knownPlugins, blacklistReasons)});
    }

    juce::FileSearchPath getPluginSearchPath() const
    {
        return makePluginSearchPath (model.settings.pluginSearchPath.get());
    }

    void queueScan (ScanRequest request)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        request.searchPath = getPluginSearchPath();
        application.getThreadPool().addJob ([&app = application, target = juce::WeakReference<Impl> (this),
                                             makeScanner = scannerFactory, request = std::move (request)]
                                            { runPluginScan (app, target, makeScanner, request); });
    }

    /**
        One scan on a thread of the pool: the progress overlay follows the scanner, the job waits for the
        scan's end and then for the merge or replacement on the message thread. Everything it does there
        is skipped once the controller has gone. A job that fails before it has the scan's result leaves
        the known plug-ins as they were (a merging one still calls its callback).
    */
    static void runPluginScan (Application& application, const juce::WeakReference<Impl>& target,
                               const PluginController::ScannerFactory& makeScanner,
                               const ScanRequest& request)
    {
        bool haveResult = false;
        try
        {
            // Declared so that the scanner goes first: its job writes into the list and its notifications
            // reach the listener until it has ended.
            juce::KnownPluginList destination;
            ScanFinishedListener finished;
            juce::AudioPluginFormatManager formats;
            addPluginFormats (formats);
            auto scanner = makeScanner != nullptr ? makeScanner() : std::make_unique<PluginScanner>();
            jassert (scanner != nullptr);
            scanner->addListener (&finished);

            OverlayPlacer::HideToken overlay;
            callOnMessageThreadAndWait (
                [&]
                {
                    if (target != nullptr)
                        overlay =
                            PluginScanningProgressOverlay::show (application, scanner.get(), request.title);
                });
            // A job that fails while the overlay still follows the scanner closes it before the scanner
            // goes: the overlay lets go of the scanner only when it hears the scan's end.
            const auto releaseOverlay =
                juce::ScopeGuard{[&]
                                 {
                                     if (!haveResult)
                                         callOnMessageThreadAndWait (
                                             [&] { OverlayFrame::hideThrough (overlay, false, true); });
                                 }};

            scanner->scanSearchPath (destination, formats, request.searchPath, request.namePattern);
            waitForScan (*scanner, finished);
            removeInstrumentPlugins (destination);
            haveResult = true;
            // A scan that could not start the scanner found out nothing: the user's list stays as it was.
            const bool scannerMissing = scanner->couldNotStartScanner();

            callOnMessageThreadAndWait (
                [&]
                {
                    if (scannerMissing)
                        application.showErrorMessage (
                            juce::translate ("errorPluginScannerMissing")
                                .replace ("%", PluginScanner::getScannerExecutable().getFullPathName()));
                    else if (auto* impl = target.get())
                    {
                        if (request.replace)
                            impl->replaceKnownPlugins (destination, scanner->getFailures());
                        else
                            impl->mergeScannedPlugins (destination, scanner->getFailures());
                    }
                    if (!request.replace && request.onFinished != nullptr)
                        request.onFinished();
                });

            if (request.hideWhenDone)
                callOnMessageThreadAndWait ([&] { overlay.hide(); });
        }
        catch (const std::exception& e)
        {
            scanFailed (request, haveResult, e.what());
        }
        catch (...)
        {
            scanFailed (request, haveResult, "unknown exception");
        }
    }

    AmplitubeScanResult searchForAmplitube()
    {
        jassert (!juce::MessageManager::getInstance()->isThisTheMessageThread());
        AmplitubeScanResult result;

        // The settings are read on the message thread only.
        juce::FileSearchPath searchPath;
        PluginController::ScannerFactory makeScanner;
        callOnMessageThreadAndWait (
            [&]
            {
                searchPath = getPluginSearchPath();
                makeScanner = scannerFactory;
            });

        // Declared so that the scanner goes first (see runPluginScan).
        juce::KnownPluginList destination;
        ScanFinishedListener finished;
        juce::AudioPluginFormatManager formats;
        addPluginFormats (formats);
        const auto files = PluginScanner::collectPluginFiles (searchPath, amplitubeNamePattern, formats);
        if (files.empty() && !isMissingAmplitubeReported())
            return result;

        auto scanner = makeScanner != nullptr ? makeScanner() : std::make_unique<PluginScanner>();
        jassert (scanner != nullptr);
        scanner->addListener (&finished);

        // The overlay's Cancel reaches the scanner only while it exists: the overlay may still be sliding
        // out when the scanner goes.
        const auto cancelTarget = std::make_shared<PluginScanner*> (scanner.get());
        // A Cancel that comes before the scan's job is queued finds nothing to cancel; the flag makes the
        // job cancelled as soon as it is queued.
        const auto cancelRequested = std::make_shared<std::atomic<bool>> (false);
        OverlayPlacer::HideToken overlay;
        callOnMessageThreadAndWait (
            [&]
            {
                overlay = ProgressOverlay::show (application, juce::translate ("labelScanningForAmplitube"),
                                                 [cancelTarget, cancelRequested]
                                                 {
                                                     *cancelRequested = true;
                                                     if (auto* target = *cancelTarget)
                                                         target->cancel();
                                                 });
            });
        const auto hideOverlay = juce::ScopeGuard{[&]
                                                  {
                                                      callOnMessageThreadAndWait (
                                                          [&]
                                                          {
                                                              *cancelTarget = nullptr;
                                                              overlay.hide();
                                                          });
                                                  }};

        scanner->scanFiles (destination, files);
        if (*cancelRequested)
            scanner->cancel();
        waitForScan (*scanner, finished);
        removeInstrumentPlugins (destination);

        if (!files.empty())
            result.outcome = destination.getNumTypes() > 0 ? AmplitubeScanResult::installed
                                                           : AmplitubeScanResult::installationDefect;
        // The framework's list keeps the description added last in front.
        if (destination.getNumTypes() > 0)
            result.description = destination.getTypes().getFirst();

        callOnMessageThreadAndWait ([&] { mergeScannedPlugins (destination, scanner->getFailures()); });
        return result;
    }

    static void scanFailed (const ScanRequest& request, bool haveResult, const juce::String& reason)
    {
        juce::Logger::writeToLog ("Plug-in scan failed: " + reason);
        // After the result the callback has been called, or was about to be and failed itself.
        if (haveResult || request.replace || request.onFinished == nullptr)
            return;
        juce::MessageManager::callAsync ([onFinished = request.onFinished] { onFinished(); });
    }

    /** Until scanFinished has come; a pool that wants its jobs to end (the application is quitting), or
        the thread of the start-up search being told to stop, cancels the scan, whose end is then delivered
        while the application waits for the pool and that thread. */
    static void waitForScan (PluginScanner& scanner, ScanFinishedListener& finished)
    {
        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        bool cancelled = false;
        while (!finished.waitFor (exitCheckMilliseconds))
        {
            const bool told =
                (job != nullptr && job->shouldExit()) || juce::Thread::currentThreadShouldExit();
            if (!cancelled && told)
            {
                scanner.cancel();
                cancelled = true;
            }
        }
    }

    static void addPluginFormats (juce::AudioPluginFormatManager& formats)
    {
        formats.addFormat (new juce::VSTPluginFormat());
        formats.addFormat (new juce::VST3PluginFormat());
    }

    Application& application;
    Model::Model& model;
    juce::KnownPluginList knownPlugins;
    juce::AudioPluginFormatManager formatManager;
    PluginPresetStore presets;
    bool syncOnStateChange = true;
    detail::ListenerArray<PluginController::Listener> listeners;
    PluginController::ScannerFactory scannerFactory;
    /** What the scans found about the blacklisted files, kept with the list in the settings. */
    BlacklistReasons blacklistReasons;
    /** The plug-in that ended an earlier run while it was in use; not loaded until tried again. */
    std::optional<juce::PluginDescription> leftOutPlugin;
    /** The stored song keeps the left-out plug-in as its own. */
    bool leftOutSongKeepsIt = false;
    bool leftOutTold = false;
    /** The record of this start said that the last run ended while a plug-in was in use. */
    bool crashedSinceLastStart = false;
    /** ... after the plug-in had been loaded, while it ran. */
    bool endedWhileRunning = false;
    /** The plug-ins that would not load in this run, each told once. */
    std::vector<juce::PluginDescription> failedPlugins;
    /** This run has recorded a plug-in in use, loading or running. */
    bool loadGuarded = false;
    bool guardRunning = false;
    juce::PluginDescription guardedPlugin;
    bool guardedSongKeepsIt = false;
    /** True while the song's state is synchronised after a new choice of plug-in. */
    bool syncingNewChoice = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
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
    // Called before every store of the song: the project written next names the plug-in in use.
    impl->noteSongKeepsPlugin();
}

std::optional<juce::PluginDescription> PluginController::getLeftOutPlugin() const
{
    return impl->leftOutPlugin;
}

bool PluginController::didTheLastRunEndWithAPluginInUse() const
{
    return impl->crashedSinceLastStart;
}

void PluginController::tryLeftOutPluginAgain()
{
    impl->tryLeftOutPluginAgain();
}

juce::KnownPluginList& PluginController::getKnownPluginList()
{
    return impl->knownPlugins;
}
juce::AudioPluginFormatManager& PluginController::getFormatManager()
{
    return impl->formatManager;
}

void PluginController::loadKnownPluginList()
{
    impl->loadKnownPluginList();
}

void PluginController::mergeScannedPlugins (const juce::KnownPluginList& scanned)
{
    impl->mergeScannedPlugins (scanned, {});
}

void PluginController::replaceKnownPlugins (const juce::KnownPluginList& scanned)
{
    impl->replaceKnownPlugins (scanned, {});
}

juce::String PluginController::getBlacklistReason (const juce::String& file) const
{
    const auto found = impl->blacklistReasons.find (file);
    return found != impl->blacklistReasons.end() ? found->second : juce::String();
}

juce::FileSearchPath PluginController::getPluginSearchPath() const
{
    return impl->getPluginSearchPath();
}

void PluginController::scanForPlugins()
{
    ScanRequest request;
    request.replace = true;
    impl->queueScan (std::move (request));
}

void PluginController::scanForPlugins (const juce::String& namePattern, const juce::String& title,
                                       std::function<void()> onFinished)
{
    ScanRequest request;
    request.namePattern = namePattern;
    request.title = title;
    request.hideWhenDone = true;
    request.onFinished = std::move (onFinished);
    impl->queueScan (std::move (request));
}

AmplitubeScanResult PluginController::searchForAmplitube()
{
    return impl->searchForAmplitube();
}

void PluginController::setScannerFactory (ScannerFactory factory)
{
    impl->scannerFactory = std::move (factory);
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
