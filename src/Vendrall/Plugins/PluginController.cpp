#include "PluginController.h"

#include <atomic>
#include <Vendrall/Application/CommandLine.h>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Engine/Engine.h>
#include <model/WritingDoor.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/PluginState.h>
#include <Vendrall/Overlays/ProgressOverlay.h>
#include <Vendrall/Plugins/KnownPlugins.h>
#include <Vendrall/Plugins/PluginScanningProgressOverlay.h>
#include <Vendrall/Plugins/ScanFinishedListener.h>
#include <app/CrashReporter.h>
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
    Which plug-in is in use and which are left out, kept in a file of the data folder. The plug-in is
    recorded as being loaded from just before its load until the load returns, then as in use until it is
    unloaded or the program quits; the record also says whether the stored song keeps it as its own. A crash
    inside one of a plug-in's calls (its load, its processing, its editor, its state) leaves a record of
    its own, written by the crash path ("PluginCrash.xml"). The next start leaves out the plug-in that
    record names, or the one whose load never returned; a kill, a logout or a crash anywhere else leaves
    every plug-in in. Each left-out plug-in stays in the record until the user tries it again. Written
    beside its place and renamed over it, so that it is always whole.
*/
namespace LoadGuard
{
constexpr const char* fileName = "PluginBeingLoaded.xml";
constexpr const char* crashFileName = "PluginCrash.xml";

juce::File getFile()
{
    return getApplicationDataDirectory().getChildFile (fileName);
}

juce::File getCrashFile()
{
    return getApplicationDataDirectory().getChildFile (crashFileName);
}

using Record = Model::PluginLoadRecord;

/** The record of the last run; an empty one when there is none, or none that can be read. */
Record read()
{
    const auto bytes = ReadingDoor::readFile (getFile(), ReadingDoor::maxXmlBytes);
    if (!bytes.has_value())
        return {};
    return Model::pluginLoadRecordFromBytes (bytes->getData(), bytes->getSize()).value_or (Record());
}

std::optional<Model::PluginCrashRecord> readCrash()
{
    const auto bytes = ReadingDoor::readFile (getCrashFile(), ReadingDoor::maxXmlBytes);
    if (!bytes.has_value())
        return std::nullopt;
    return Model::pluginCrashRecordFromBytes (bytes->getData(), bytes->getSize());
}

void write (const Record& record)
{
    const auto file = getFile();
    if (record.isEmpty())
    {
        if (file.exists())
        {
            file.deleteFile();
            syncFolder (file.getParentDirectory());
        }
        return;
    }
    file.getParentDirectory().createDirectory();
    // On the disk, folder included: the record must be there whatever ends the program next.
    writeFileSafely (file,
                     [text = Model::pluginLoadRecordToText (record)] (juce::OutputStream& out)
                     {
                         out << text;
                         return true;
                     });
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
        takeRecordOfTheLastRun();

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
        releaseUseGuard();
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

    void fileAnalysed() override { syncPluginWithSong(); }

    void applicationStarted() override
    {
        if (auto* bookmarks = application.getController<BookmarkController>())
            bookmarks->addListener (this);
        // Every plug-in the user has not answered for is asked about, also one that ended the last run
        // while it was being chosen, though the song reopened now never stored that choice.
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<Impl> (this)]
            {
                if (weak != nullptr)
                    weak->askAboutLeftOutPlugins();
            });
    }

    void applicationAboutToQuit() override
    {
        if (auto* bookmarks = application.getController<BookmarkController>())
            bookmarks->removeListener (this);
    }

    // A quit that gets this far did not end in a call of the plug-in.
    void applicationQuitting() override { releaseUseGuard(); }

    //==============================================================================
    /**
        At start: the plug-in whose call the last run crashed in, or whose load never returned, is left out
        from now on, beside those left out before. Every left-out plug-in is logged once, with the call it
        ended a run in. Then this run writes where a crash inside a plug-in's call is recorded.
    */
    void takeRecordOfTheLastRun()
    {
        // What a write of these files cut off by a kill left beside them; not in a restart's process,
        // whose old process may still be writing them as it quits.
        if (!CommandLine::hasRestartFlag (juce::JUCEApplicationBase::getCommandLineParameterArray()))
        {
            removeLeftoversOfWriteTo (LoadGuard::getFile());
            removeLeftoversOfWriteTo (LoadGuard::getCrashFile());
        }

        auto record = LoadGuard::read();
        const auto crash = LoadGuard::readCrash();
        std::optional<Model::LeftOutPlugin> blamed;
        const auto songKeeps = [&record] (const juce::PluginDescription& plugin)
        { return record.inUse.has_value() && record.inUse->isDuplicateOf (plugin) && record.songKeepsIt; };
        if (crash.has_value())
            blamed = Model::LeftOutPlugin{crash->plugin, crash->call, songKeeps (crash->plugin), false};
        else if (record.inUse.has_value() && record.loading)
            blamed =
                Model::LeftOutPlugin{*record.inUse, Model::PluginCall::loading, record.songKeepsIt, false};

        leftOut = std::move (record.leftOut);
        if (blamed.has_value())
        {
            lastRunEndedInAPluginCall = true;
            // It is asked about again, with the call it ended this run in.
            leftOut.erase (std::remove_if (leftOut.begin(), leftOut.end(),
                                           [&blamed] (const auto& left)
                                           { return left.plugin.isDuplicateOf (blamed->plugin); }),
                           leftOut.end());
            leftOut.push_back (*blamed);
        }
        for (const auto& left : leftOut)
            juce::Logger::writeToLog ("Plug-in left out: " + nameOf (left.plugin) +
                                      (blamed.has_value() && left.plugin.isDuplicateOf (blamed->plugin)
                                           ? ", which ended the last run " + describeCall (left.call)
                                           : ", which ended an earlier run " + describeCall (left.call)));

        // The plug-in in use at the end of the last run is in use no more.
        if (record.inUse.has_value() || blamed.has_value())
            writeRecord();
        if (crash.has_value() || LoadGuard::getCrashFile().exists())
            LoadGuard::getCrashFile().deleteFile();

        CrashReporter::setCallRecordFile (LoadGuard::getCrashFile());
    }

    /** The call for the log: "while processing", "in its editor"; "in one of its calls" when an earlier
        version's record did not say. */
    static juce::String describeCall (const juce::String& call)
    {
        if (call == Model::PluginCall::loading)
            return "while it was being loaded";
        if (call == Model::PluginCall::processing)
            return "while processing";
        if (call == Model::PluginCall::editor)
            return "in its editor";
        if (call == Model::PluginCall::state)
            return "while its settings were read or set";
        return "in one of its calls";
    }

    /** The message that says in which call the plug-in ended the program. */
    static const char* leftOutMessageKey (const juce::String& call)
    {
        if (call == Model::PluginCall::processing)
            return "msgPluginLeftOutProcessing";
        if (call == Model::PluginCall::editor)
            return "msgPluginLeftOutEditor";
        if (call == Model::PluginCall::state)
            return "msgPluginLeftOutState";
        if (call == Model::PluginCall::loading)
            return "msgPluginLeftOut";
        return "msgPluginLeftOutInACall";
    }

    /** The record as this run has it: the plug-in in use, every left-out one. */
    void writeRecord() const
    {
        LoadGuard::Record record;
        if (useGuarded)
        {
            record.inUse = guardedPlugin;
            record.loading = guardLoading;
            record.songKeepsIt = guardedSongKeepsIt;
        }
        record.leftOut = leftOut;
        LoadGuard::write (record);
    }

    const Model::LeftOutPlugin* findLeftOut (const juce::PluginDescription& plugin) const
    {
        const auto found =
            std::find_if (leftOut.begin(), leftOut.end(),
                          [&plugin] (const auto& left) { return left.plugin.isDuplicateOf (plugin); });
        return found != leftOut.end() ? &*found : nullptr;
    }

    bool isLeftOut (const juce::PluginDescription& plugin) const { return findLeftOut (plugin) != nullptr; }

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
        {
            if (song.value().unreadable)
                return true;
            wanted = song.value().pluginDescription;
        }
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

    /** Once per stored state and run: the song's plug-in settings could not be read, so the song opens
        without its plug-in, and keeps them until another plug-in is chosen. */
    void tellUnreadable (const Model::PluginState& state)
    {
        const auto digest = Model::computeStateHash (state.storedForm);
        if (std::find (toldUnreadable.begin(), toldUnreadable.end(), digest) != toldUnreadable.end())
            return;
        toldUnreadable.push_back (digest);
        const auto song = model.file.getMetadata().trackName.get();
        juce::Logger::writeToLog ("The plug-in settings stored with " + song + " cannot be read; left out");
        const auto text = state.unreadableName.isNotEmpty()
                              ? juce::translate ("msgPluginSettingsUnreadable")
                                    .replace ("%1", state.unreadableName)
                                    .replace ("%2", song)
                              : juce::translate ("msgPluginSettingsUnreadableUnnamed").replace ("%2", song);
        application.showWarningMessage (juce::translate ("labelPluginLeftOut"), text);
    }

    /**
        Once per run: each left-out plug-in the user has not answered for, in turn, with the call it ended
        the program in and the offer to load it now. "Later" is an answer: it stays left out without being
        asked again, until the user chooses it again. A quit before the answer leaves it to the next start.
    */
    void askAboutLeftOutPlugins()
    {
        if (askedThisRun)
            return;
        askedThisRun = true;
        for (const auto& left : leftOut)
        {
            if (left.answered)
                continue;
            // What the song keeps is said only when its stored project names the plug-in: a choice that
            // ended the program was never stored.
            const auto text =
                juce::translate (leftOutMessageKey (left.call)).replace ("%", nameOf (left.plugin)) + " " +
                juce::translate (left.songKeepsIt ? "msgPluginLeftOutSongKeepsIt"
                                                  : "msgPluginLeftOutChooseAgain");
            application.showOkCancelMessage (
                juce::translate ("labelPluginLeftOut"), text,
                [weak = juce::WeakReference<Impl> (this), plugin = left.plugin] (bool tryNow)
                {
                    if (weak == nullptr)
                        return;
                    if (tryNow)
                        weak->tryLeftOutPluginAgain (plugin);
                    else
                        weak->answeredLater (plugin);
                },
                juce::translate ("labelLoadPluginNow"), juce::translate ("labelLoadPluginLater"));
        }
    }

    /** Once per plug-in and run: a song (or the default) asked for a left-out plug-in. */
    void logNotLoaded (const juce::PluginDescription& plugin)
    {
        if (std::any_of (loggedNotLoaded.begin(), loggedNotLoaded.end(),
                         [&plugin] (const auto& logged) { return logged.isDuplicateOf (plugin); }))
            return;
        loggedNotLoaded.push_back (plugin);
        juce::Logger::writeToLog ("Not loaded, left out: " + nameOf (plugin));
    }

    void answeredLater (const juce::PluginDescription& plugin)
    {
        bool changed = false;
        for (auto& left : leftOut)
            if (left.plugin.isDuplicateOf (plugin) && !left.answered)
                changed = left.answered = true;
        if (!changed)
            return;
        juce::Logger::writeToLog ("Plug-in kept out until chosen again: " + nameOf (plugin));
        writeRecord();
    }

    /** The user's choice to load a left-out plug-in again: the song's plug-in is loaded at once. */
    void tryLeftOutPluginAgain (const juce::PluginDescription& plugin)
    {
        if (!isLeftOut (plugin))
            return;
        leftOut.erase (std::remove_if (leftOut.begin(), leftOut.end(),
                                       [&plugin] (const auto& left)
                                       { return left.plugin.isDuplicateOf (plugin); }),
                       leftOut.end());
        juce::Logger::writeToLog ("Plug-in tried again: " + nameOf (plugin));
        writeRecord();
        syncPluginWithSong();
    }

    /** Recorded before the load, which may end the program, and kept while the plug-in is in use. */
    void takeUseGuard (const juce::PluginDescription& plugin, bool songKeepsIt)
    {
        guardedPlugin = plugin;
        guardedSongKeepsIt = songKeepsIt;
        guardLoading = true;
        useGuarded = true;
        writeRecord();
    }

    /** The load has returned: a run that ends from now on did not end in it. */
    void noteLoadReturned()
    {
        if (!useGuarded || !guardLoading)
            return;
        guardLoading = false;
        writeRecord();
    }

    /** The plug-in is no longer in use (unloaded, or the program quits): the record keeps only the
        left-out plug-ins. */
    void releaseUseGuard()
    {
        if (!useGuarded)
            return;
        useGuarded = false;
        guardLoading = false;
        writeRecord();
    }

    /** A store of the song is about to write the plug-in in use into its project: from now on the song
        keeps it. */
    void noteSongKeepsPlugin()
    {
        const auto loaded = getLoadedPlugin();
        if (!useGuarded || guardedSongKeepsIt || !loaded.has_value() ||
            !loaded->isDuplicateOf (guardedPlugin))
            return;
        guardedSongKeepsIt = true;
        writeRecord();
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
            if (state.unreadable)
            {
                // The song opens without its plug-in; what it stored stays as it was.
                unloadPlugin();
                tellUnreadable (state);
                return;
            }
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
        bool leftOutNow = false;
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
                    releaseUseGuard();
                    leftOutNow = true;
                    error = "Left out after it ended the program in one of its calls";
                    logNotLoaded (state.pluginDescription);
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
                    {
                        noteLoadReturned();
                        failedPlugins.erase (
                            std::remove_if (failedPlugins.begin(), failedPlugins.end(),
                                            [&state] (const auto& failed)
                                            { return failed.isDuplicateOf (state.pluginDescription); }),
                            failedPlugins.end());
                    }
                }
            }
        }

        if (error.isEmpty())
        {
            engine->setPluginState (state.state);
            presets.reloadPresets (state.pluginDescription);
            listeners.call ([] (PluginController::Listener& l) { l.presetsChanged(); });
        }
        else if (!leftOutNow)
        {
            releaseUseGuard();
            juce::Logger::writeToLog ("Fail to load plugin: " + error);
        }

        return error;
    }

    void unloadPlugin()
    {
        if (auto* engine = getEngine())
            engine->unloadPlugin();
        releaseUseGuard();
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
    /** The plug-ins that ended a run inside one of their calls: not loaded until tried again. */
    std::vector<Model::LeftOutPlugin> leftOut;
    /** The left-out plug-ins have been asked about in this run. */
    bool askedThisRun = false;
    /** The record of this start said that the last run ended inside a call of a plug-in. */
    bool lastRunEndedInAPluginCall = false;
    /** The left-out plug-ins asked for in this run, each logged once. */
    std::vector<juce::PluginDescription> loggedNotLoaded;
    /** The plug-ins that would not load in this run, each told once. */
    std::vector<juce::PluginDescription> failedPlugins;
    /** The digests of the unreadable stored states the user was told of in this run. */
    std::vector<juce::String> toldUnreadable;
    /** This run has recorded a plug-in in use, being loaded while guardLoading. */
    bool useGuarded = false;
    bool guardLoading = false;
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

std::vector<juce::PluginDescription> PluginController::getLeftOutPlugins() const
{
    std::vector<juce::PluginDescription> plugins;
    for (const auto& left : impl->leftOut)
        plugins.push_back (left.plugin);
    return plugins;
}

bool PluginController::isLeftOut (const juce::PluginDescription& plugin) const
{
    return impl->isLeftOut (plugin);
}

bool PluginController::didTheLastRunEndWithAPluginInUse() const
{
    return impl->lastRunEndedInAPluginCall;
}

void PluginController::tryLeftOutPluginAgain (const juce::PluginDescription& plugin)
{
    impl->tryLeftOutPluginAgain (plugin);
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
