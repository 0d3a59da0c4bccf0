#include "LibraryController.h"

#include "CoverPicture.h"
#include "ProjectArchive.h"

#include <Vendrall/Controllers/AutoSaveManager.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/ValueForms.h>

#include <juce_graphics/juce_graphics.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr const char* databaseFileName = "Vendrall.library";
constexpr const char* dataFolderName = "data";
constexpr const char* journalFileName = "Vendrall.library-journal";
constexpr const char* projectFileName = "project.ovt";
constexpr int coverSize = 150; // the library's covers are square PNGs of this many pixels
constexpr int projectBufferSize = 16 * 1024;

bool isOriginalAudioCopyName (const juce::String& name)
{
    // As "audio.*" matches on a platform whose names ignore letter case: "audio" with any
    // extension, or with none.
    return name.equalsIgnoreCase ("audio") || name.startsWithIgnoreCase ("audio.");
}

juce::Array<juce::File> findOriginalAudioCopies (const juce::File& folder)
{
    juce::Array<juce::File> copies;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (isOriginalAudioCopyName (entry.getFile().getFileName()))
            copies.add (entry.getFile());
    return copies;
}

/** The document's cover as the library keeps it: 150 x 150 pixels, whatever the proportions, as PNG;
    empty when the bytes are no picture. */
juce::MemoryBlock makeCover (const juce::MemoryBlock& picture)
{
    // A song's tags are outside input: a damaged picture must not take the program down.
    const auto image = decodeCoverPicture (picture.getData(), picture.getSize());
    if (!image.isValid())
        return {};
    const auto scaled = image.rescaled (coverSize, coverSize, juce::Graphics::highResamplingQuality);
    if (!scaled.isValid())
        return {};

    juce::MemoryOutputStream stream (256);
    if (!juce::PNGImageFormat().writeImageToStream (scaled, stream))
        return {};
    return stream.getMemoryBlock();
}

/** The form of the ids the library gives its items: a UUID's 32 lowercase hexadecimal digits. Only such
    an id names an item folder that may be deleted. */
bool isLibraryId (const juce::String& id)
{
    constexpr int idLength = 32;
    return id.length() == idLength && id.containsOnly ("0123456789abcdef");
}

/** Whether a path names the folder or anything inside it, letter case kept. */
bool isSameOrInside (const juce::File& path, const juce::File& folder)
{
    return path == folder || path.isAChildOf (folder);
}

} // namespace

//==============================================================================
class LibraryController::Impl
{
public:
    Impl (LibraryController& owner, Application& app)
        : controller (owner), application (app), model (app.getModel()), library (getDatabaseFile()),
          autoSave (app, [this] { controller.storeCurrentSong (true); })
    {
        projectWriteIdle.signal();
    }

    ~Impl()
    {
        // A background write signals the event when it ends: it must not outlive it.
        projectWriteIdle.wait (-1);
        exportJobs.waitForAllTokens();
        librarySearches.cancel();
    }

    juce::File getLibraryDirectory() const { return model.settings.libraryDirectory.get(); }
    juce::File getDatabaseFile() const { return getLibraryDirectory().getChildFile (databaseFileName); }

    juce::File getItemFolder (const LibraryItem& item) const
    {
        if (item.id.isEmpty())
            return {};
        return getLibraryDirectory().getChildFile (dataFolderName).getChildFile (item.id);
    }

    void storeCurrentSong (bool writeInBackground);
    void fillItem (LibraryItem& item, const AudioFormatReaderFactory& factory, bool isLocal);
    void writeProject (const juce::File& itemFolder, bool writeInBackground);
    void keepOriginalAudioCopy (const LibraryItem& item, const AudioFormatReaderFactory& factory,
                                bool isLocal);
    void warnCouldNotStoreOriginalAudio (const juce::String& path);

    void deleteAllOriginalAudioCopies();
    void askToDeleteOriginalAudioCopies();
    void followLibraryDirectory();

    void showMessage (Application::Message&& message);
    void askToDeleteCorruptLibrary();
    void deleteCorruptLibrary();
    bool copyLibraryFolder (const juce::File& from, const juce::File& to, bool isLibraryFolder);
    void copyImportedFiles (const juce::File& temporary, const juce::File& project, const LibraryItem& item,
                            const ImportCallback& callback);

    LibraryController& controller;
    Application& application;
    Model::Model& model;
    InternalLibrary library;
    AutoSaveManager autoSave;
    /** Signalled while no background project write runs. */
    juce::WaitableEvent projectWriteIdle{true};
    /** The library's own searches; their posted items check that the controller still exists. */
    CancellationTokenSource librarySearches;
    /** One token per export job: the destructor waits until none is out. */
    CancellationTokenSource exportJobs;
    Overlays overlays;
    std::function<void()> demoProjectLoader;
    std::function<void()> beforeStore;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
};

void LibraryController::Impl::storeCurrentSong (bool writeInBackground)
{
    auto& file = model.file;
    auto* factory = file.getAudioFormatReaderFactory();
    if (!library.isDatabaseOpen() || file.getState() != Model::File::analysed || factory == nullptr)
        return;

    if (beforeStore)
        autoSave.withoutCounting (beforeStore);

    const bool isLocal = factory->isLocal();

    LibraryItem item;
    if (const auto libraryId = file.libraryId.get(); libraryId.isNotEmpty())
    {
        item = library.getItemById (libraryId);
    }
    else if (isLocal)
    {
        const auto checksum = factory->getContentHash();
        item = library.getItemByChecksum (checksum);
        item.fileChecksum = checksum;
    }

    fillItem (item, *factory, isLocal);
    library.storeItem (item, juce::Uuid());

    file.libraryId.set (item.id);
    model.settings.lastOpenedProjectLibraryId.set (item.id);

    const auto itemFolder = getItemFolder (item);
    itemFolder.createDirectory();

    // One project write at a time: a background write of an earlier store ends first.
    projectWriteIdle.wait (-1);
    writeProject (itemFolder, writeInBackground);

    if (model.settings.storeOriginalAudioFileInLibrary.get())
        keepOriginalAudioCopy (item, *factory, isLocal);
}

void LibraryController::Impl::fillItem (LibraryItem& item, const AudioFormatReaderFactory& factory,
                                        bool isLocal)
{
    auto& file = model.file;
    auto& metadata = file.getMetadata();
    item.album = metadata.album.get();
    item.artist = metadata.artist.get();
    item.title = metadata.trackName.get();
    item.lastOpened = juce::Time::getCurrentTime();
    item.sourceType = isLocal ? LibraryItem::SourceType::localFile : LibraryItem::SourceType::none;
    item.tempo = juce::var (file.getAnalysis().tempo.get().getBeatsPerMinute()).toString();
    item.key = Model::keyToVar (file.getAnalysis().key.get()).toString();

    item.bookmarks.clear();
    for (auto* bookmark : file.getBookmarks())
        item.bookmarks.push_back (bookmark->label.get());

    const auto location = factory.getURL().toString (true);
    if (!item.originalURLs.contains (location, false))
        item.originalURLs.add (location);

    // A stored cover is kept; one that could not be made is tried again at the next store.
    if (item.cover.isEmpty())
        if (const auto picture = metadata.coverArt.get(); !picture.isEmpty())
            item.cover = makeCover (picture);
}

void LibraryController::Impl::writeProject (const juce::File& itemFolder, bool writeInBackground)
{
    auto& file = model.file;
    if (writeInBackground)
    {
        // Automatic stores write beside the library, so that the item's own project keeps what the last
        // deliberate store wrote.
        projectWriteIdle.reset();
        const auto temporary = getTemporaryDirectory();
        temporary.createDirectory();
        file.writeProjectAsync (temporary.getChildFile (projectFileName), application.getThreadPool(),
                                [idle = &projectWriteIdle] (bool) { idle->signal(); });
        return;
    }

    // Written beside the old project and put in its place only when complete: a failed write (a full
    // disk, a crash) leaves the old project as it was.
    const auto target = itemFolder.getChildFile (projectFileName);
    juce::TemporaryFile replacement (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    juce::int64 size = 0;
    {
        juce::FileOutputStream stream (replacement.getFile(), projectBufferSize);
        if (stream.openedOk())
        {
            file.writeProject (stream);
            stream.flush();
            size = stream.getPosition();
            written = !stream.getStatus().failed();
        }
    }
    // The stream's flush does not report a short write (a full disk), the file's size does.
    if (written && size > 0 && replacement.getFile().getSize() == size)
        replacement.overwriteTargetFileWithTemporary();
}

void LibraryController::Impl::keepOriginalAudioCopy (const LibraryItem& item,
                                                     const AudioFormatReaderFactory& factory, bool isLocal)
{
    if (!isLocal)
        return warnCouldNotStoreOriginalAudio (factory.getURL().toString (false));

    const auto source = factory.getURL().getLocalFile();
    const auto target = getItemFolder (item).getChildFile ("audio" + source.getFileExtension());

    // One copy per item: a later change of the original is not followed.
    if (target.existsAsFile() || source.getFullPathName() == target.getFullPathName())
        return;

    if (source.getFullPathName().isNotEmpty() && source.existsAsFile() && target.deleteFile() &&
        source.copyFileTo (target))
        return;

    warnCouldNotStoreOriginalAudio (source.getFullPathName());
}

void LibraryController::Impl::warnCouldNotStoreOriginalAudio (const juce::String& path)
{
    application.showWarningMessage (
        juce::translate ("errorCouldNotStoreOriginalAudioFileInLibraryTitle"),
        juce::translate ("errorCouldNotStoreOriginalAudioFileInLibrary").replace ("%", path));
}

void LibraryController::Impl::deleteAllOriginalAudioCopies()
{
    juce::WeakReference<Impl> self (this);
    library.search (
        {}, librarySearches.createToken(),
        [self] (LibraryItem item)
        {
            if (self != nullptr)
                self->controller.deleteOriginalAudioCopies (item);
        },
        [] {});
}

void LibraryController::Impl::askToDeleteOriginalAudioCopies()
{
    juce::WeakReference<Impl> self (this);
    application.showOkCancelMessage (
        juce::translate ("labelDisableStoreOriginalAudioFileInLibrary"),
        juce::translate ("labelConfirmDeleteOriginalAudioFileInLibrary"),
        [self] (bool deleteCopies)
        {
            if (deleteCopies && self != nullptr)
                self->deleteAllOriginalAudioCopies();
        },
        juce::translate ("labelConfirmDeleteOriginalAudioFileInLibraryOk"),
        juce::translate ("labelConfirmDeleteOriginalAudioFileInLibraryCancel"));
}

void LibraryController::Impl::followLibraryDirectory()
{
    // The database follows the folder at once, so that rows and item folders never part.
    library.setDatabaseFile (getDatabaseFile());
    if (!library.isDatabaseOpen())
        application.showErrorMessage (juce::translate ("errorLibraryCouldNotBeOpened")
                                          .replace ("%", getLibraryDirectory().getFullPathName()));
}

void LibraryController::Impl::showMessage (Application::Message&& message)
{
    if (overlays.showMessage)
        return overlays.showMessage (std::move (message));

    auto result = std::move (*message.result);
    application.showOkCancelMessage (message.title, message.message, std::move (result), message.okText,
                                     message.cancelText);
}

void LibraryController::Impl::askToDeleteCorruptLibrary()
{
    const auto folder = getDatabaseFile().getParentDirectory();

    Application::Message message;
    message.type = Application::Message::error;
    message.title = juce::translate ("errorLibraryIsCorruptTitle");
    message.message =
        juce::translate ("errorLibraryIsCorruptMessage").replace ("%", folder.getFullPathName());
    message.buttons = Application::Message::okAndCancel;
    message.okText = juce::translate ("labelDeleteLibrary");
    message.cancelText = juce::translate ("labelCancel");
    juce::WeakReference<Impl> self (this);
    message.result = Function<void (bool)> (
        [self] (bool deleteLibrary)
        {
            // Cancel leaves the library unusable until the next start.
            if (deleteLibrary && self != nullptr)
                self->deleteCorruptLibrary();
        });
    showMessage (std::move (message));
}

void LibraryController::Impl::deleteCorruptLibrary()
{
    const auto databaseFile = getDatabaseFile();
    const auto folder = databaseFile.getParentDirectory();

    library.setDatabaseFile ({});
    // Lets a virus scanner or indexer that woke on the closed file let go of it.
    constexpr int settleMs = 500;
    juce::Thread::sleep (settleMs);

    // Only what the library owns goes: the folder may be one the user keeps other things in.
    const auto journal = folder.getChildFile (journalFileName);
    const auto data = folder.getChildFile (dataFolderName);
    databaseFile.deleteFile();
    journal.deleteFile();
    data.deleteRecursively (false);
    if (databaseFile.exists() || journal.exists() || data.exists())
        return application.showErrorMessage (juce::translate ("errorLibraryCouldNotBeDeleted"));
    if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        folder.deleteFile();

    model.settings.lastOpenedProjectLibraryId.set ({});
    library.setDatabaseFile (databaseFile);
    if (!library.isDatabaseOpen())
        return application.showErrorMessage (
            juce::translate ("errorLibraryCouldNotBeCreated").replace ("%", folder.getFullPathName()));

    application.showMessage (juce::translate ("labelDeleteLibrary"),
                             juce::translate ("msgLibraryWasDeleted"));
    if (demoProjectLoader)
        application.getThreadPool().addJob ([loader = demoProjectLoader] { loader(); });
}

bool LibraryController::Impl::copyLibraryFolder (const juce::File& from, const juce::File& to,
                                                 bool isLibraryFolder)
{
    if (!from.isDirectory() || to.createDirectory().failed())
        return false;

    // The open database is copied from its own connection: a consistent copy, whatever its journal holds.
    const bool backUpDatabase = isLibraryFolder && library.hasConnection();
    for (const auto& entry : juce::RangedDirectoryIterator (from, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto target = to.getChildFile (file.getFileName());
        if (backUpDatabase && file.getFileName() == databaseFileName)
        {
            if (!library.backupDatabaseTo (target))
                return false;
        }
        else if (!(backUpDatabase && file.getFileName() == journalFileName) && !file.copyFileTo (target))
        {
            return false;
        }
    }

    for (const auto& entry : juce::RangedDirectoryIterator (from, false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();
        if (folder.isSymbolicLink())
            continue;
        if (!copyLibraryFolder (folder, to.getChildFile (folder.getFileName()), false))
            return false;
    }
    return true;
}

void LibraryController::Impl::copyImportedFiles (const juce::File& temporary, const juce::File& project,
                                                 const LibraryItem& item, const ImportCallback& callback)
{
    // The extracted files go whatever happens here.
    const juce::ScopeGuard removeTemporary{[&temporary] { temporary.deleteRecursively (false); }};

    const auto copyInto = [] (const juce::File& source, const juce::File& folder)
    {
        const auto target = folder.getChildFile (source.getFileName());
        if (source == target || !source.existsAsFile())
            return;
        if (target.deleteFile())
            source.copyFileTo (target);
    };

    if (item.id.isNotEmpty())
    {
        const auto itemFolder = getItemFolder (item);
        itemFolder.createDirectory();
        copyInto (project, itemFolder);
        if (const auto audio = findOriginalAudioCopy (temporary); audio.existsAsFile())
            copyInto (audio, itemFolder);
    }

    if (callback)
        callback (LibraryItem (item));
}

//==============================================================================
LibraryController::LibraryController (Application& app)
    : ControllerBase (app), impl (std::make_unique<Impl> (*this, app))
{
    listenTo (model->file.getViewState().mainWindowContent, model->settings.libraryDirectory,
              model->settings.storeOriginalAudioFileInLibrary);
    model->file.getViewState().addListener (this);
}

LibraryController::~LibraryController()
{
    model->file.getViewState().removeListener (this);
    impl = nullptr;
    unlistenAll();
}

void LibraryController::storeCurrentSong (bool writeInBackground)
{
    impl->storeCurrentSong (writeInBackground);
}

void LibraryController::setBeforeStore (std::function<void()> beforeStore)
{
    impl->beforeStore = std::move (beforeStore);
}

void LibraryController::countEdit()
{
    impl->autoSave.startIfNeeded();
}

InternalLibrary& LibraryController::getInternalLibrary() noexcept
{
    return impl->library;
}

juce::File LibraryController::getLibraryDirectory() const
{
    return impl->getLibraryDirectory();
}

juce::File LibraryController::getItemFolder (const LibraryItem& item) const
{
    return impl->getItemFolder (item);
}

juce::File LibraryController::getProjectFile (const LibraryItem& item) const
{
    const auto folder = getItemFolder (item);
    return folder == juce::File() ? juce::File() : folder.getChildFile (projectFileName);
}

juce::File LibraryController::findOriginalAudioCopy (const juce::File& folder)
{
    const auto copies = findOriginalAudioCopies (folder);
    return copies.isEmpty() ? juce::File() : copies.getFirst();
}

juce::File LibraryController::getOriginalAudioCopy (const LibraryItem& item) const
{
    const auto folder = getItemFolder (item);
    return folder == juce::File() ? juce::File() : findOriginalAudioCopy (folder);
}

void LibraryController::deleteOriginalAudioCopies (const LibraryItem& item)
{
    const auto folder = getItemFolder (item);
    if (folder == juce::File())
        return;
    for (const auto& copy : findOriginalAudioCopies (folder))
        copy.deleteFile();
}

void LibraryController::deleteAllOriginalAudioCopies()
{
    impl->deleteAllOriginalAudioCopies();
}

bool LibraryController::addSourceUrl (LibraryItem& item, const juce::URL& url, const juce::String& checksum)
{
    if (item.id.isEmpty())
        return false;

    auto found = impl->library.getItemByChecksum (checksum);
    if (found.id != item.id || found.fileChecksum != checksum)
        return false;

    const auto location = url.toString (true);
    if (!found.originalURLs.contains (location, false))
        found.originalURLs.add (location);
    if (!item.originalURLs.contains (location, false))
        item.originalURLs.add (location);

    impl->library.storeItem (found, juce::Uuid());
    return true;
}

void LibraryController::propertyChanged (const ModelPropertySpec& spec)
{
    const auto is = [&spec] (const ModelPropertySpec& property)
    { return spec.property == property.property && spec.tree == property.tree; };

    auto& settings = model->settings;
    if (is (model->file.getViewState().mainWindowContent))
    {
        if (model->file.getViewState().mainWindowContent.get() == Model::MainWindowContent::libraryView)
            model->file.getEngineState().setPlaying (false);
    }
    else if (is (settings.storeOriginalAudioFileInLibrary))
    {
        // Turning copies on does nothing now: the next stores make them.
        if (!settings.storeOriginalAudioFileInLibrary.get())
            impl->askToDeleteOriginalAudioCopies();
    }
    else if (is (settings.libraryDirectory))
    {
        impl->followLibraryDirectory();
    }
}

void LibraryController::selectedLibraryItemChanged()
{
    model->file.getEngineState().setPlaying (false);
}

//==============================================================================
void LibraryController::setOverlays (Overlays overlaysToUse)
{
    impl->overlays = std::move (overlaysToUse);
}

void LibraryController::setDemoProjectLoader (std::function<void()> loader)
{
    impl->demoProjectLoader = std::move (loader);
}

void LibraryController::openLibrary (std::function<void (bool)> callback)
{
    auto& library = impl->library;
    const auto folder = getLibraryDirectory().getFullPathName();
    const auto usable = [&library] { return library.isDatabaseOpen(); };

    switch (library.getDatabaseStatus().code)
    {
    case LibraryDatabase::mustUpdate:
    {
        juce::WeakReference<Impl> self (impl.get());
        application->showOkCancelMessage (
            juce::translate ("labelUpdateLibrary"), juce::translate ("msgLibraryMustBeUpdated"),
            [self, folder, callback] (bool update)
            {
                if (self == nullptr)
                    return;
                if (update && !self->library.updateDatabase())
                    self->application.showErrorMessage (
                        juce::translate ("errorLibraryCouldNotBeOpened").replace ("%", folder));
                if (callback)
                    callback (self->library.isDatabaseOpen());
            },
            "Update", juce::translate ("labelCancel"));
        return;
    }
    case LibraryDatabase::missingVersion:
        impl->askToDeleteCorruptLibrary();
        break;
    case LibraryDatabase::openFailed:
    case LibraryDatabase::internalError:
        application->showErrorMessage (
            juce::translate ("errorLibraryCouldNotBeOpened").replace ("%", folder));
        break;
    case LibraryDatabase::newerVersion:
        application->showErrorMessage (juce::translate ("errorLibraryTooNew"));
        break;
    default:
        break;
    }

    if (callback)
        callback (usable());
}

void LibraryController::changeLibraryDirectory (const juce::File& newFolder)
{
    const auto current = getLibraryDirectory();
    if (newFolder == current)
        return;

    const auto cannotChange = [this, &newFolder] (const char* key)
    { application->showErrorMessage (juce::translate (key).replace ("%", newFolder.getFullPathName())); };

    // Moving into a folder of the library itself would copy the library into itself and then delete
    // the copy with the old folder.
    if (newFolder.getFullPathName().isEmpty() || newFolder.existsAsFile() || newFolder.isAChildOf (current))
        return cannotChange ("errorCannotChangeLibraryDirectoryTo");

    auto kind = NewFolderKind::empty;
    if (newFolder.isDirectory() && newFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
    {
        if (!newFolder.getChildFile (databaseFileName).existsAsFile())
            return cannotChange ("errorNewLibraryDirectoryNotEmpty");
        kind = NewFolderKind::existingLibrary;
    }

    juce::WeakReference<Impl> self (impl.get());
    application->showOkCancelMessage (
        juce::translate ("labelChangeLibraryDirectoryTitle"),
        juce::translate ("labelChangeLibraryDirectoryDescription").replace ("%", newFolder.getFullPathName()),
        [self, newFolder, kind] (bool move)
        {
            if (self == nullptr)
                return;
            auto& controller = self->controller;
            if (!move)
            {
                // The open song's item belongs to the old library.
                self->model.file.clear();
                self->model.settings.libraryDirectory.set (newFolder);
                return;
            }
            if (kind == NewFolderKind::empty)
                return controller.moveLibraryDirectory (newFolder);

            self->application.showWarningOkCancelMessage (
                juce::translate ("labelOverwriteExistingLibraryTitle"),
                juce::translate ("labelOverwriteExistingLibraryDescription")
                    .replace ("%", newFolder.getFullPathName()),
                [self, newFolder] (bool overwrite)
                {
                    if (overwrite && self != nullptr)
                        self->controller.moveLibraryDirectory (newFolder);
                });
        },
        juce::translate ("labelChangeAndMoveLibraryDirectoryButton"),
        juce::translate ("labelChangeLibraryDirectoryButton"));
}

void LibraryController::moveLibraryDirectory (const juce::File& newFolder)
{
    const auto oldFolder = getLibraryDirectory();
    if (isSameOrInside (newFolder, oldFolder) || !impl->copyLibraryFolder (oldFolder, newFolder, true))
        return application->showErrorMessage (juce::translate ("errorCouldNotMoveLibraryContents"));

    // The change reaction opens the copy; the open song's id is valid there.
    model->settings.libraryDirectory.set (newFolder);

    if (!oldFolder.deleteRecursively (false))
        application->showWarningMessage (juce::translate ("labelChangeLibraryDirectoryTitle"),
                                         juce::translate ("errorCouldNotDeleteOldLibraryContents")
                                             .replace ("%", oldFolder.getFullPathName()));
}

void LibraryController::importProject (const juce::File& archive, const juce::Uuid& id,
                                       ImportCallback callback)
{
    const auto report = [&callback] (const LibraryItem& item)
    {
        if (callback)
            callback (item);
    };

    const auto temporary = getTemporaryDirectory().getChildFile ("ImportedProject");
    if (!temporary.deleteRecursively (false) || temporary.createDirectory().failed())
        return report ({});

    // A damaged entry ends the extraction; what matters is whether both files came out.
    ProjectArchive::extract (archive, temporary);
    const auto project = temporary.getChildFile (ProjectArchive::projectEntryName);
    const auto checksumFile = temporary.getChildFile (ProjectArchive::checksumEntryName);
    if (!project.existsAsFile() || !checksumFile.existsAsFile())
        return report ({});

    LibraryItem item;
    item.fileChecksum = ProjectArchive::readChecksum (checksumFile);
    impl->library.storeItem (item, id);
    impl->copyImportedFiles (temporary, project, item, callback);
}

void LibraryController::importFile (const juce::File& archive, ImportCallback callback, int)
{
    importProject (archive, juce::Uuid(), std::move (callback));
}

void LibraryController::exportProject (const LibraryItem& item, const juce::File& target,
                                       std::function<void (const juce::Result&)> callback)
{
    const auto progress = impl->overlays.showProgress
                              ? impl->overlays.showProgress (juce::translate ("labelExportingProject"))
                              : OverlayPlacer::HideToken();

    // The job gets everything it reads: it must not touch the model off the message thread.
    const auto projectFile = getProjectFile (item);
    const auto itemFolder = getItemFolder (item);
    const bool withAudio = model->settings.exportOriginalAudioFile.get();
    const auto checksum = item.fileChecksum;
    auto token = impl->exportJobs.createToken();
    juce::WeakReference<Impl> self (impl.get());

    application->getThreadPool().addJob (
        [self, token, projectFile, itemFolder, withAudio, checksum, target, callback, progress]() mutable
        {
            // Wanted but missing, the audio copy fails the export: the archive would not be what was asked.
            const auto audio = withAudio ? findOriginalAudioCopy (itemFolder) : juce::File();
            const bool written = projectFile != juce::File() && target != juce::File() &&
                                 (!withAudio || audio != juce::File()) &&
                                 ProjectArchive::write (projectFile, checksum, audio, target);
            juce::MessageManager::callAsync (
                [self, written, callback, progress]
                {
                    if (self != nullptr && callback)
                        callback (written
                                      ? juce::Result::ok()
                                      : juce::Result::fail (juce::translate ("errorCouldNotExportProject")));
                    progress.hide();
                });
            token.finish();
        });
}

void LibraryController::deleteItem (const LibraryItem& item, bool withoutAsking)
{
    if (item.id.isEmpty())
        return;
    if (withoutAsking)
        return removeItem (item);

    juce::WeakReference<Impl> self (impl.get());
    application->showOkCancelMessage (
        juce::translate ("labelDeleteLibraryItemTitle"),
        juce::translate ("labelDeleteLibraryItemDescription").replace ("%", item.title),
        [self, item] (bool remove)
        {
            if (remove && self != nullptr)
                self->controller.removeItem (item);
        });
}

void LibraryController::removeItem (const LibraryItem& item)
{
    auto& file = model->file;
    if (item.id.isNotEmpty() && file.libraryId.get() == item.id)
        file.clear();

    // Only an id the library gave names an item folder: any other could name a folder outside "data".
    if (isLibraryId (item.id))
    {
        const auto folder = getItemFolder (item);
        if (!folder.deleteRecursively (false))
            juce::Logger::writeToLog ("Could not delete data directory for library item " + item.id + ".");
    }

    impl->library.deleteItem (item.id);
    file.getViewState().notifyLibraryItemDeleted (item.id);
}

} // namespace ostrel::Vendrall
