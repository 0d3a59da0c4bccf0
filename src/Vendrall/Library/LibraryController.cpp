#include "LibraryControllerImpl.h"

#include "CoverPicture.h"
#include "ProjectArchive.h"

#include <Vendrall/Application/CommandLine.h>
#include <Vendrall/Controllers/AutoSaveManager.h>
#include <Vendrall/Controllers/SettingsController.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Engine/Files/FileChecksum.h>
#include <model/WritingDoor.h>
#include <Vendrall/Model/CompressedTree.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/ValueForms.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace ostrel::Vendrall
{

using namespace LibraryFiles;

namespace
{
constexpr const char* journalFileName = "Vendrall.library-journal";
constexpr int coverSize = 150; // the library's covers are square PNGs of this many pixels
// The database files SQLite may keep beside "Vendrall.library"; a damaged one is kept with them.
constexpr const char* databaseCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// What the program writes through the door in the library's folders and in "Temp": only what a kill cut
// off of these is removed at a start. The library folder may be anywhere the user points it, and another
// program's file named as the door names its own is not ours to remove.
const juce::StringArray ownFilesInLibraryFolder{databaseFileName,
                                                juce::String (databaseFileName) + ".damaged-*"};
const juce::StringArray ownFilesInSongFolder{projectFileName, "audio", "audio.*"};
const juce::StringArray ownFilesInTemporaryFolder{projectFileName};

/** How long the wait for a library that cannot be read pauses between two attempts to open it. */
constexpr int libraryRetryMilliseconds = 1000;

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

} // namespace

namespace LibraryFiles
{
/** The form of the ids the library gives its items: a UUID's 32 lowercase hexadecimal digits. Only such
    an id names an item folder that may be deleted. Checked on the text's bytes: the framework decodes
    a stray byte of damaged UTF-8 as some other character, a digit among them. */
bool isLibraryId (const juce::String& id)
{
    constexpr size_t idLength = 32;
    const auto* bytes = id.toRawUTF8();
    if (id.getNumBytesAsUTF8() != idLength)
        return false;
    for (size_t i = 0; i < idLength; ++i)
        if (!((bytes[i] >= '0' && bytes[i] <= '9') || (bytes[i] >= 'a' && bytes[i] <= 'f')))
            return false;
    return true;
}

/** Whether a path names the folder or anything inside it, letter case kept. */
bool isSameOrInside (const juce::File& path, const juce::File& folder)
{
    return path == folder || path.isAChildOf (folder);
}

/** A project file as read; a file that is missing or cannot be read gives the status notAProject. */
ProjectFileContent readProjectFile (const juce::File& project)
{
    return Model::File::readProjectFile (project);
}

/** The id a project the library wrote names; empty for a project without one. */
juce::String getStoredId (const ProjectFileContent& content)
{
    return content.tree.getChildWithName (storedItemId).getProperty (storedIdProperty).toString();
}

/** The song's fields the library shows and searches, from a document. */
void fillFromDocument (LibraryItem& item, Model::File& file)
{
    auto& metadata = file.getMetadata();
    item.album = metadata.album.get();
    item.artist = metadata.artist.get();
    item.title = metadata.trackName.get();
    item.tempo = juce::var (file.getAnalysis().tempo.get().getBeatsPerMinute()).toString();
    item.key = Model::keyToVar (file.getAnalysis().key.get()).toString();

    item.bookmarks.clear();
    for (auto* bookmark : file.getBookmarks())
        item.bookmarks.push_back (bookmark->label.get());
    // (The cover is made in the background: LibraryController::Impl::makeCoverInBackground.)
}

/** The cover picture a project file holds, as the document keeps it; empty when there is none. */
juce::MemoryBlock readCoverPicture (const juce::File& project)
{
    const auto content = Model::File::readProjectFile (project);
    if (const auto* picture =
            content.tree.getChildWithName ("METADATA").getProperty ("coverArt").getBinaryData())
        return *picture;
    return {};
}

bool fillFromProjectDocument (LibraryItem& item, ProjectFileContent content)
{
    // What the library shows needs none of the plug-in settings, which may be megabytes in each bookmark.
    content.tree.getChildWithName ("ENGINESTATE").removeProperty ("pluginState", nullptr);
    for (auto bookmark : content.tree.getChildWithName ("BOOKMARKS"))
        bookmark.removeProperty ("pluginState", nullptr);
    Model::Model scratch (nullptr);
    if (scratch.file.loadFromTree (std::move (content)) != 0)
        return false;
    fillFromDocument (item, scratch.file);
    return true;
}

/**
    Fills the row of a song from its project: what the project says of the song, and the identity it
    carries where the row has none. False when the project cannot be loaded.
*/
bool fillFromProject (LibraryItem& item, ProjectFileContent content)
{
    const auto identity = content.tree.getChildWithName (storedItemId);
    if (!fillFromProjectDocument (item, std::move (content)))
        return false;

    if (item.fileChecksum.isEmpty())
        item.fileChecksum = identity.getProperty (storedChecksumProperty).toString();
    if (identity.getProperty (storedSourceTypeProperty).toString() == localFileSourceType)
        item.sourceType = LibraryItem::SourceType::localFile;
    juce::StringArray urls;
    urls.addTokens (identity.getProperty (storedUrlsProperty).toString(), ";", "\"");
    for (const auto& url : urls)
        if (url.isNotEmpty() && !item.originalURLs.contains (url, false))
            item.originalURLs.add (url);
    return true;
}

/** The song as the user knows it, for messages: its file, or its address when it is no local file. */
juce::String describeSong (const AudioFormatReaderFactory& factory)
{
    return factory.isLocal() ? factory.getURL().getLocalFile().getFullPathName()
                             : factory.getURL().toString (false);
}

/**
    Opens the library file again and again on a thread of its own until it can be read, so that a library
    another program holds, or a disk that does not answer, never blocks the message thread. It opens the
    file for writing, as the program uses it: SQLite then rolls back a journal a crash left, which a look
    that only reads cannot do, and would find such a library unreadable for ever.
*/
class LibraryWait final : private juce::Thread
{
public:
    using Opened = std::function<void (std::unique_ptr<LibraryDatabase>)>;

    LibraryWait (const juce::File& databaseFile, Opened onOpened)
        : juce::Thread ("Library wait"), file (databaseFile), opened (std::move (onOpened))
    {
        startThread();
    }

    ~LibraryWait() override
    {
        // Waited for without a time-out on the message thread: the thread looks at its exit flag after each
        // attempt, which is one open of the file under the connection's busy and statement limits, and the
        // notify ends its pause between two.
        signalThreadShouldExit();
        notify();
        stopThread (-1);
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            auto database = std::make_unique<LibraryDatabase> (file);
            if (database->getStatus().code != LibraryDatabase::unavailable)
                return opened (std::move (database));
            database = nullptr;
            wait (libraryRetryMilliseconds);
        }
    }

    const juce::File file;
    const Opened opened;
};
} // namespace LibraryFiles

//==============================================================================
LibraryController::Impl::Impl (LibraryController& owner, Application& app, WallClock clockToUse)
    : controller (owner), application (app), model (app.getModel()),
      clock (clockToUse ? std::move (clockToUse) : WallClock ([] { return juce::Time::getCurrentTime(); })),
      library (getDatabaseFile()), autoSave (app, [this] { controller.storeCurrentSong (true); })
{
    juce::WeakReference<Impl> self (this);
    library.setFailureHandler (
        [self] (bool damaged)
        {
            juce::MessageManager::callAsync (
                [self, damaged]
                {
                    if (self != nullptr)
                        self->libraryFailed (damaged);
                });
        });
    // Nothing of this run writes yet: what writes cut off by a kill left in the program's own folders
    // goes now. Not in a restart's process, which starts beside the old one while that may still be
    // storing as it quits; the next ordinary start clears what is left.
    if (!CommandLine::hasRestartFlag (juce::JUCEApplicationBase::getCommandLineParameterArray()))
    {
        removeLeftoversOfWrites (getTemporaryDirectory(), ownFilesInTemporaryFolder);
        removeLeftoversInLibrary();
    }
    application.addListener (this);
}

LibraryController::Impl::~Impl()
{
    application.removeListener (this);
    libraryWait = nullptr;
    // A background write reaches this object's library and messages: it ends first, run here when the pool
    // has not begun it.
    finishBackgroundWrite();
    waitForAudioCopyJobs();
    // An export job ends once it has packed its one archive (it needs nothing of the message thread), and one
    // the pool dropped unrun has given its token back.
    exportJobs.waitForAllTokens();
    librarySearches.cancel();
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
    // A wait for the old folder's library is over; what the start waited for goes on with the new one.
    auto startWaiting = stopWaitingForLibrary();

    // The database follows the folder at once, so that rows and item folders never part.
    rebuilt = false;
    library.setDatabaseFile (getDatabaseFile());

    juce::WeakReference<Impl> self (this);
    auto checkOpened = [self, startWaiting]
    {
        if (self == nullptr)
            return;
        if (startWaiting)
            return startWaiting();
        if (!self->library.isDatabaseOpen())
            self->application.showErrorMessage (
                juce::translate ("errorLibraryCouldNotBeOpened")
                    .replace ("%", self->getLibraryDirectory().getFullPathName()));
    };
    // Busy is not broken: waited for as at the start.
    if (library.getDatabaseStatus().code == LibraryDatabase::unavailable)
        return waitForLibrary (std::move (checkOpened));
    checkOpened();
}

void LibraryController::Impl::removeLeftoversInLibrary() const
{
    const auto folder = getLibraryDirectory();
    removeLeftoversOfWrites (folder, ownFilesInLibraryFolder);
    for (const auto& entry : juce::RangedDirectoryIterator (folder.getChildFile (dataFolderName), false, "*",
                                                            juce::File::findDirectories))
        if (isLibraryId (entry.getFile().getFileName()) && !entry.getFile().isSymbolicLink())
            removeLeftoversOfWrites (entry.getFile(), ownFilesInSongFolder);
}

void LibraryController::Impl::repairDamagedLibrary()
{
    const auto databaseFile = getDatabaseFile();
    const auto folder = databaseFile.getParentDirectory();
    const auto showCouldNotRepair = [this, &folder]
    {
        application.showErrorMessage (
            juce::translate ("errorLibraryCouldNotBeOpened").replace ("%", folder.getFullPathName()));
    };

    library.setDatabaseFile ({});

    // The damaged file stays with the user, under a name that says when it was put aside; its journal
    // files go with it, so that SQLite never pairs them with the new database.
    const auto keptName =
        juce::String (databaseFileName) + ".damaged-" + clock().formatted ("%Y-%m-%d-%H%M%S");
    auto kept = folder.getChildFile (keptName);
    for (int copy = 2; kept.exists(); ++copy)
        kept = folder.getChildFile (keptName + "-" + juce::String (copy));
    if (!databaseFile.moveFileTo (kept))
        return showCouldNotRepair();
    for (const auto* suffix : databaseCompanionSuffixes)
        if (const auto companion = folder.getChildFile (juce::String (databaseFileName) + suffix);
            companion.exists())
            companion.moveFileTo (kept.getSiblingFile (kept.getFileName() + suffix));

    library.setDatabaseFile (databaseFile);
    if (!library.isDatabaseOpen())
        return application.showErrorMessage (
            juce::translate ("errorLibraryCouldNotBeCreated").replace ("%", folder.getFullPathName()));

    rebuilt = true;
    // What the damaged file still holds comes first (a song stored before projects named their song has
    // its original location only there); the projects give the rest.
    const int songs = restoreRows (LibraryDatabase::readRowsOfDamagedFile (kept)) + addSongsWithoutRows();
    juce::Logger::writeToLog ("Rebuilt the damaged library from its folders: " + juce::String (songs) +
                              " songs; the damaged database was kept as " + kept.getFullPathName());
    application.showWarningMessage (juce::translate ("labelLibraryRepairedTitle"),
                                    juce::translate ("msgLibraryRepaired")
                                        .replace ("%1", juce::String (songs))
                                        .replace ("%2", kept.getFullPathName()));
}

int LibraryController::Impl::restoreRows (const std::vector<LibraryItem>& rows)
{
    int songs = 0;
    for (auto row : rows)
    {
        if (row.id.isEmpty() || library.getItemById (row.id).id.isNotEmpty())
            continue;

        LibraryItem fromProject;
        if (isLibraryId (row.id) &&
            fillFromProject (fromProject,
                             readProjectFile (getItemFolder (row).getChildFile (projectFileName))))
        {
            for (auto field : {&LibraryItem::fileChecksum, &LibraryItem::artist, &LibraryItem::album,
                               &LibraryItem::title, &LibraryItem::tempo, &LibraryItem::key})
                if ((row.*field).isEmpty())
                    row.*field = fromProject.*field;
            for (const auto& url : fromProject.originalURLs)
                if (!row.originalURLs.contains (url, false))
                    row.originalURLs.add (url);
            if (row.bookmarks.empty())
                row.bookmarks = fromProject.bookmarks;
            if (row.sourceType == LibraryItem::SourceType::none)
                row.sourceType = fromProject.sourceType;
        }
        library.storeItem (row, juce::Uuid());
        if (isLibraryId (row.id))
            makeCoverInBackground (row, [project = getItemFolder (row).getChildFile (projectFileName)]
                                   { return readCoverPicture (project); });
        ++songs;
    }
    return songs;
}

void LibraryController::Impl::libraryFailed (bool damaged)
{
    // Only the database that found itself damaged is repaired: a later call of the same damage finds the
    // rebuilt one.
    if (damaged && library.isDatabaseDamaged())
        return repairDamagedLibrary();
    if (damaged || failureReported)
        return;
    failureReported = true;
    application.showErrorMessage (
        juce::translate ("errorLibraryFailed").replace ("%", getDatabaseFile().getFullPathName()));
}

void LibraryController::Impl::waitForLibrary (std::function<void()> whenBack)
{
    stopWaitingForLibrary();
    libraryBusyMessage = application.showWithdrawableWarning (
        juce::translate ("labelLibraryBusyTitle"),
        juce::translate ("msgLibraryBusy").replace ("%", getDatabaseFile().getFullPathName()));
    afterLibraryWait = std::move (whenBack);

    juce::WeakReference<Impl> self (this);
    const int generation = ++libraryWaitGeneration;
    libraryWait = std::make_unique<LibraryWait> (
        getDatabaseFile(),
        [self, generation] (std::unique_ptr<LibraryDatabase> opened)
        {
            // Handed to the message thread, which uses the database from then on.
            auto database = std::make_shared<std::unique_ptr<LibraryDatabase>> (std::move (opened));
            juce::MessageManager::callAsync (
                [self, generation, database]
                {
                    if (self != nullptr)
                        self->libraryBack (generation, std::move (*database));
                });
        });
}

std::function<void()> LibraryController::Impl::stopWaitingForLibrary()
{
    ++libraryWaitGeneration;
    libraryWait = nullptr;
    application.withdrawTurn (libraryBusyMessage);
    libraryBusyMessage = 0;
    auto whenBack = std::move (afterLibraryWait);
    afterLibraryWait = nullptr;
    return whenBack;
}

void LibraryController::Impl::libraryBack (int generation, std::unique_ptr<LibraryDatabase> opened)
{
    if (generation != libraryWaitGeneration)
        return;
    // The message said the library was waited for; it goes once the library is there.
    auto whenBack = stopWaitingForLibrary();
    library.setDatabase (std::move (opened));
    juce::Logger::writeToLog ("The library could be opened again: " + getDatabaseFile().getFullPathName());
    if (whenBack)
        whenBack();
}

int LibraryController::Impl::addSongsWithoutRows()
{
    int songs = 0;
    const auto data = getLibraryDirectory().getChildFile (dataFolderName);
    for (const auto& entry : juce::RangedDirectoryIterator (data, false, "*", juce::File::findDirectories))
    {
        const auto itemFolder = entry.getFile();
        LibraryItem item;
        item.id = itemFolder.getFileName();
        // Only folders of the library's own naming are songs; what cannot be read is left out.
        if (!isLibraryId (item.id) || itemFolder.isSymbolicLink())
            continue;
        const auto project = itemFolder.getChildFile (projectFileName);
        if (auto row = library.getItemById (item.id); row.id.isNotEmpty())
        {
            // A row without a title (an import the program ended in while it opened, before its row was
            // named) shows a tile without a name: it takes what its project says of the song.
            if (row.title.isEmpty() && fillFromProjectDocument (row, readProjectFile (project)))
                library.storeItem (row, juce::Uuid());
            continue;
        }
        if (!fillFromProject (item, readProjectFile (project)))
            continue;

        // A project written before it carried its song's identity: the audio copy still tells the song.
        if (const auto audio = findOriginalAudioCopy (itemFolder); audio != juce::File())
        {
            if (item.fileChecksum.isEmpty())
                item.fileChecksum = computeFileChecksum (audio);
            item.sourceType = LibraryItem::SourceType::localFile;
        }
        item.lastOpened = project.getLastModificationTime();
        library.storeItem (item, juce::Uuid());
        makeCoverInBackground (item, [project] { return readCoverPicture (project); });
        ++songs;
    }
    return songs;
}

void LibraryController::Impl::makeCoverInBackground (const LibraryItem& row,
                                                     std::function<juce::MemoryBlock()> picture)
{
    if (!row.cover.isEmpty() || row.id.isEmpty() || !coversBeingMade.insert (row.id).second)
        return;
    juce::WeakReference<Impl> self (this);
    application.getThreadPool().addJob (
        [self, id = row.id, picture = std::move (picture)]
        {
            const auto bytes = picture();
            const auto cover = bytes.isEmpty() ? juce::MemoryBlock() : makeCover (bytes);
            juce::MessageManager::callAsync (
                [self, id, cover]
                {
                    if (self != nullptr)
                        self->takeCover (id, cover);
                });
        });
}

void LibraryController::Impl::takeCover (const juce::String& id, const juce::MemoryBlock& cover)
{
    coversBeingMade.erase (id);
    if (cover.isEmpty())
        return;
    madeCover = {id, cover};
    auto row = library.getItemById (id);
    if (row.id != id || !row.cover.isEmpty())
        return;
    row.cover = cover;
    library.storeItem (row, juce::Uuid());
}

bool LibraryController::Impl::copyLibraryFolder (const juce::File& from, const juce::File& to,
                                                 bool isLibraryFolder)
{
    // Each folder's name on the disk, and each file through the door: the old library goes only once the
    // whole copy is known to be on the disk.
    if (!from.isDirectory() || !createFolderOnDisk (to))
        return false;

    // The open database is copied from its own connection: a consistent copy, whatever its journal holds.
    const bool backUpDatabase = isLibraryFolder && library.hasConnection();
    for (const auto& entry : juce::RangedDirectoryIterator (from, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto target = to.getChildFile (file.getFileName());
        if (backUpDatabase && file.getFileName() == databaseFileName)
        {
            // (SQLite puts the copy on the disk when its last page is written; its name is the folder's.)
            if (!library.backupDatabaseTo (target) || !syncFolder (to))
                return false;
        }
        else if (!(backUpDatabase && file.getFileName() == journalFileName) && !isLeftoverOfAWrite (file) &&
                 !copyFileSafely (file, target, "library move copy"))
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

    // Each file replaces its namesake only once it has arrived whole.
    const auto copyInto = [] (const juce::File& source, const juce::File& folder)
    {
        const auto target = folder.getChildFile (source.getFileName());
        if (source != target && source.existsAsFile())
            copyFileSafely (source, target);
    };

    auto stored = item;
    if (stored.id.isNotEmpty())
    {
        // The song's folder on the disk before the row that points to it; without it nothing is imported.
        const auto itemFolder = getItemFolder (stored);
        if (createFolderOnDisk (itemFolder))
        {
            copyInto (project, itemFolder);
            if (const auto audio = findOriginalAudioCopy (temporary); audio.existsAsFile())
                copyInto (audio, itemFolder);
            // The row after the files it points to, as every store writes them.
            library.storeItem (stored, juce::Uuid());
        }
        else
        {
            juce::Logger::writeToLog ("Could not import into " + itemFolder.getFullPathName());
            stored = {};
        }
    }

    if (callback)
        callback (stored);
}

//==============================================================================
LibraryController::LibraryController (Application& app, WallClock clock)
    : ControllerBase (app), impl (std::make_unique<Impl> (*this, app, std::move (clock)))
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

bool LibraryController::isCopyingAudio() const
{
    return impl->isCopyingAudio();
}

void LibraryController::setBeforeStore (std::function<void()> beforeStore)
{
    impl->beforeStore = std::move (beforeStore);
}

void LibraryController::countEdit()
{
    impl->autoSave.startIfNeeded();
}

void LibraryController::storeCurrentSongNow()
{
    storeCurrentSong (false);
}

bool LibraryController::confirmAudioFileForItem (LibraryItem& item, const juce::URL& url,
                                                 const juce::String& checksum)
{
    return addSourceUrl (item, url, checksum);
}

LibraryItem LibraryController::getItemByChecksum (const juce::String& checksum)
{
    return getInternalLibrary().getItemByChecksum (checksum);
}

LibraryItem LibraryController::getItemById (const juce::String& id)
{
    return getInternalLibrary().getItemById (id);
}

void LibraryController::importOpenedProject (const juce::File& archive, ImportCallback callback)
{
    // The number says who asks; importFile does not read it.
    constexpr int openedByUser = 2;
    importFile (archive, std::move (callback), openedByUser);
}

void LibraryController::exportProjectArchive (const LibraryItem& item, const juce::File& target,
                                              std::function<void (const juce::String& error)> callback)
{
    exportProject (item, target,
                   [callback = std::move (callback)] (const juce::Result& result)
                   {
                       if (callback)
                           callback (result.wasOk() ? juce::String() : result.getErrorMessage());
                   });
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
    impl->waitForAudioCopyJobs();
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
                self->recoverAutomaticStore();
                if (self->library.isDatabaseOpen())
                    self->addSongsWithoutRows();
                if (callback)
                    callback (self->library.isDatabaseOpen());
            },
            "Update", juce::translate ("labelCancel"));
        return;
    }
    case LibraryDatabase::missingVersion:
        // A damaged library is built again from its songs' folders, never deleted with them.
        impl->repairDamagedLibrary();
        break;
    case LibraryDatabase::unavailable:
    {
        // Busy or slow is not damaged: the file is left as it is and opened again once it can be read.
        juce::WeakReference<Impl> self (impl.get());
        return impl->waitForLibrary (
            [self, callback]
            {
                if (self != nullptr)
                    self->controller.openLibrary (callback);
            });
    }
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

    impl->recoverAutomaticStore();
    if (usable())
        impl->addSongsWithoutRows();
    if (callback)
        callback (usable());
}

bool LibraryController::isNewLibrary() const
{
    return impl->library.isNewDatabase() && !impl->rebuilt;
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
                // The open song's item belongs to the old library: its last edits are stored there first.
                self->storeCurrentSong (false);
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
    // A copy of a song's audio under way would land in the old folder after it was copied.
    impl->waitForAudioCopyJobs();
    if (isSameOrInside (newFolder, oldFolder) || !impl->copyLibraryFolder (oldFolder, newFolder, true))
        return application->showErrorMessage (juce::translate ("errorCouldNotMoveLibraryContents"));

    // The change reaction opens the copy; the open song's id is valid there.
    model->settings.libraryDirectory.set (newFolder);

    // The old folder goes only once the new one is complete on the disk (each file and folder synced as
    // it was copied) and the settings on the disk name it: a kill at any moment leaves a complete library
    // where the next start looks. Settings that cannot be written keep the old folder.
    if (auto* settings = application->getController<SettingsController>();
        settings != nullptr && !settings->save())
        return;
    holdIfTestAsks ("library move delete");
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

    // An archive that is refused, or lacks one of the two files, leaves nothing behind; the log says why.
    const auto refuse = [&] (const juce::String& why)
    {
        juce::Logger::writeToLog ("Could not import " + archive.getFullPathName() + ": " + why);
        temporary.deleteRecursively (false);
        report ({});
    };
    if (const auto extracted = ProjectArchive::extract (archive, temporary); extracted.failed())
        return refuse (extracted.getErrorMessage());
    const auto project = temporary.getChildFile (ProjectArchive::projectEntryName);
    const auto checksumFile = temporary.getChildFile (ProjectArchive::checksumEntryName);
    if (!project.existsAsFile() || !checksumFile.existsAsFile())
        return refuse ("it holds no project or no checksum");

    LibraryItem item;
    item.fileChecksum = ProjectArchive::readChecksum (checksumFile);
    // The row names the song before it opens: an opening the program ends in leaves a question, and a
    // tile, that name it. A project that cannot be read is named after the archive the user chose.
    if (!fillFromProjectDocument (item, readProjectFile (project)) || item.title.isEmpty())
        item.title = archive.getFileNameWithoutExtension();
    // Without a usable library no row can point to the files: nothing is copied, no item reported.
    if (impl->library.isDatabaseOpen())
        item.id = id.toString();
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
    juce::WeakReference<Impl> self (impl.get());

    // The song's audio copy may still be on its way (the store before an export starts it): the archive is
    // packed once it is there.
    impl->whenAudioCopiesEnded (
        [self, projectFile, itemFolder, withAudio, checksum, target, callback, progress]
        {
            if (self == nullptr)
                return;
            self->application.getThreadPool().addJob (
                [self, token = self->exportJobs.createToken(), projectFile, itemFolder, withAudio, checksum,
                 target, callback, progress]() mutable
                {
                    holdIfTestAsks ("project export");
                    // Wanted but missing, the audio copy fails the export: the archive would not be what was
                    // asked.
                    const auto audio = withAudio ? findOriginalAudioCopy (itemFolder) : juce::File();
                    const bool written = projectFile != juce::File() && target != juce::File() &&
                                         (!withAudio || audio != juce::File()) &&
                                         ProjectArchive::write (projectFile, checksum, audio, target);
                    juce::MessageManager::callAsync (
                        [self, written, callback, progress]
                        {
                            if (self != nullptr && callback)
                                callback (written ? juce::Result::ok()
                                                  : juce::Result::fail (
                                                        juce::translate ("errorCouldNotExportProject")));
                            progress.hide();
                        });
                    token.finish();
                });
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
        // The project goes first: a folder that could not be deleted whole must not bring the song back
        // at the next start. A copy of its audio under way ends first: it would write into the folder.
        impl->waitForAudioCopyJobs();
        const auto folder = getItemFolder (item);
        getProjectFile (item).deleteFile();
        if (!folder.deleteRecursively (false))
            juce::Logger::writeToLog ("Could not delete data directory for library item " + item.id + ".");
    }

    // A removed song does not come back from what an automatic store left of it, one being written
    // included: it ends first (run here when the pool has not begun it, so that the removal never waits
    // behind the pool's other jobs), and its row is not written after the removal.
    impl->finishBackgroundWrite();
    if (item.id.isNotEmpty())
        impl->removedIds.addIfNotAlreadyThere (item.id);
    if (const auto automatic = Impl::getAutomaticStoreFile();
        item.id.isNotEmpty() && getStoredId (readProjectFile (automatic)) == item.id)
        automatic.deleteFile();

    impl->library.deleteItem (item.id);
    file.getViewState().notifyLibraryItemDeleted (item.id);
}

} // namespace ostrel::Vendrall
