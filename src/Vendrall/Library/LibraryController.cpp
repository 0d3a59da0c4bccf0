#include "LibraryController.h"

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

namespace
{
constexpr const char* databaseFileName = "Vendrall.library";
constexpr const char* dataFolderName = "data";
constexpr const char* journalFileName = "Vendrall.library-journal";
constexpr const char* projectFileName = "project.ovt";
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

/** A copy of an original audio is begun at most this often per song and run: once, and once more after a
    failure (a disk that had no room may have some now). */
constexpr int maxAudioCopyAttempts = 2;
/** The room a copy needs beyond the song's own bytes: the folder's entry and the file system's blocks that
    keep track of a file of that size. */
constexpr juce::int64 roomBesideAudioCopy = 1 << 20;
/** How long the wait for a library that cannot be read pauses between two attempts to open it. */
constexpr int libraryRetryMilliseconds = 1000;

/** The child of a project the library writes that names the song it belongs to, so that a project can be
    told apart from another song's and a library can be built again from its folders. */
const juce::Identifier storedItemId ("LIBRARYITEM");
const juce::Identifier storedIdProperty ("id");
const juce::Identifier storedChecksumProperty ("fileChecksum");
const juce::Identifier storedSourceTypeProperty ("sourceType");
const juce::Identifier storedUrlsProperty ("originalURLs");
/** In the project of an automatic store only: the library folder the song belongs to, so that the next
    start reads it back into that library and no other. */
const juce::Identifier storedLibraryProperty ("library");
constexpr const char* localFileSourceType = "localFile";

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

/** The document's project as the library writes it: with the song's identity. The plug-ins whose settings
    it leaves out (beyond what a project keeps) go into pluginsLeftOut when given. */
juce::ValueTree makeStoredProject (const Model::File& file, const LibraryItem& item,
                                   juce::StringArray* pluginsLeftOut = nullptr)
{
    auto tree = file.createProjectTree (pluginsLeftOut);
    juce::ValueTree identity (storedItemId);
    identity.setProperty (storedIdProperty, item.id, nullptr);
    identity.setProperty (storedChecksumProperty, item.fileChecksum, nullptr);
    identity.setProperty (storedSourceTypeProperty,
                          item.sourceType == LibraryItem::SourceType::localFile ? localFileSourceType : "",
                          nullptr);
    identity.setProperty (storedUrlsProperty, item.originalURLs.joinIntoString (";"), nullptr);
    tree.appendChild (identity, nullptr);
    return tree;
}

bool writeStoredProject (const juce::ValueTree& tree, const juce::File& target, const char* testMoment)
{
    return writeFileSafely (
        target, [&tree] (juce::OutputStream& stream) { return Model::writeCompressedTree (tree, stream); },
        testMoment);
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

/** The song's fields the library shows and searches, from its project; false when the project cannot be
    loaded. */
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
    Copies the original audio into the song's folder, on a thread of the pool: the reason key when it could
    not be made, empty when it was. The room for the whole song is looked at first: a copy that fills the
    disk fails late and takes the last room from everything else.
*/
juce::String copyOriginalAudio (const juce::File& source, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto roomNeeded = source.getSize() + roomBesideAudioCopy;
    if (folder.getBytesFreeOnVolume() < roomNeeded)
        return "reasonNoSpace";
    if (copyFileSafely (source, target, "audio copy"))
        return {};

    // Why, as the folder and the song say it now that the half copy is gone.
    if (folder.getBytesFreeOnVolume() < roomNeeded)
        return "reasonNoSpace";
    if (const auto problem = findWriteProblem (folder); problem.isNotEmpty())
        return problem;
    if (const auto problem = findReadProblem (source); problem.isNotEmpty())
        return problem;
    return "reasonWriteFailed";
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

} // namespace

//==============================================================================
class LibraryController::Impl
{
public:
    Impl (LibraryController& owner, Application& app, WallClock clockToUse)
        : controller (owner), application (app), model (app.getModel()),
          clock (clockToUse ? std::move (clockToUse)
                            : WallClock ([] { return juce::Time::getCurrentTime(); })),
          library (getDatabaseFile()), autoSave (app, [this] { controller.storeCurrentSong (true); })
    {
        projectWriteIdle.signal();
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
    }

    ~Impl()
    {
        libraryWait = nullptr;
        // A background write signals the event when it ends: it must not outlive it.
        projectWriteIdle.wait (-1);
        audioCopyJobs.waitForAllTokens();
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

    /** Where an automatic store writes its project: the data folder's "Temp". */
    static juce::File getAutomaticStoreFile()
    {
        return getTemporaryDirectory().getChildFile (projectFileName);
    }

    void storeCurrentSong (bool writeInBackground);
    void fillItem (LibraryItem& item, const AudioFormatReaderFactory& factory, bool isLocal);
    /** False when the project could not be written here and now (a background write reports itself). */
    bool writeProjectAndRow (const LibraryItem& item, const juce::File& itemFolder, bool writeInBackground);
    void recoverAutomaticStore();

    /** One song's audio copy as a store asks for it: plain values, which the pool's jobs and what they
        post back carry. */
    struct AudioCopyRequest
    {
        juce::String id, checksum;
        juce::File source, target;
    };
    void keepOriginalAudioCopy (const LibraryItem& item, const AudioFormatReaderFactory& factory,
                                bool isLocal);
    /** Decides on the message thread, from what is known, whether the copy is there, must be checked or
        must be made; the last two go to the pool and come back here. */
    void continueAudioCopy (const AudioCopyRequest& request);
    void checkAudioCopy (const AudioCopyRequest& request);
    void makeAudioCopy (const AudioCopyRequest& request);
    /** What a job on the pool brings back to the message thread. */
    using Outcome = std::function<void (Impl&)>;
    /** Runs the work on the pool, the song's copy marked as under way, and its outcome on the message
        thread; at the quit both at once, here. */
    void runAudioJob (const juce::String& id, std::function<Outcome()> work);
    /** A copy or check of the song ended (message thread): what waits for the copies goes on. */
    void audioCopyEnded (const juce::String& id);
    /** The copy of the song could not be made: said once a run for each song, naming the user's file. */
    void tellAudioCopyFailure (const juce::String& id, const juce::String& song,
                               const juce::String& reasonKey);
    bool isCopyingAudio() const;
    /** Runs the work once no audio copy is under way: at once when none is. */
    void whenAudioCopiesEnded (std::function<void()> work);
    /** Waits on the message thread until the pool runs no copy or check (before the folders they write
        into are deleted or moved); their outcomes are served later. */
    void waitForAudioCopyJobs() { audioCopyJobs.waitForAllTokens(); }

    /** The plug-in settings a store left out of the song's project (beyond what a project keeps): said once
        a run for each song, naming the song and the plug-ins; the rest of the song is stored. */
    void tellPluginSettingsLeftOut (const juce::String& id, const juce::String& song,
                                    const juce::StringArray& plugins);

    /** A store that could not write the project into the folder tells the user why and which song's
        changes were not kept, once a run for each reason and place (the library folder, or the data
        folder for its "Temp"). */
    void reportStoreFailure (const juce::File& folder, const juce::ValueTree& project,
                             const juce::String& song);
    juce::File findPlaceToTell (const juce::File& folder) const;

    void deleteAllOriginalAudioCopies();
    void askToDeleteOriginalAudioCopies();
    void followLibraryDirectory();

    /** Removes what writes cut off by a kill left in the library folder and in its songs' folders. */
    void removeLeftoversInLibrary() const;

    void repairDamagedLibrary();
    /** A statement of the database failed: a damaged file is repaired, any other failure is said once a
        run. */
    void libraryFailed (bool damaged);
    /** The library file is intact but cannot be read now: says so, then opens it again every so often off
        the message thread until it can be read, takes the database opened there, takes the message back
        and only then goes on with whenBack. A wait under way is given up for the new one. */
    void waitForLibrary (std::function<void()> whenBack);
    /** Gives up a wait under way, with its message; what it would have gone on with is handed back. */
    std::function<void()> stopWaitingForLibrary();
    void libraryBack (int generation, std::unique_ptr<LibraryDatabase> opened);
    /** Puts the rows read from a damaged file back, each completed from its song's project. */
    int restoreRows (const std::vector<LibraryItem>& rows);
    /** Adds a row for every song folder whose project can be read and that has none (a store ended by a
        crash between the two, or a damaged database built again); how many were added. A row without a
        title is named from its project. */
    int addSongsWithoutRows();
    /** Makes the cover of a row that has none on the pool, from the picture the source gives there, and
        puts it into the row once made (a song's picture is outside input: a hostile one keeps its decoder
        busy for a while even within the door's limits). One that cannot be made is tried again at the
        next store. */
    void makeCoverInBackground (const LibraryItem& row, std::function<juce::MemoryBlock()> picture);
    void takeCover (const juce::String& id, const juce::MemoryBlock& cover);
    bool copyLibraryFolder (const juce::File& from, const juce::File& to, bool isLibraryFolder);
    void copyImportedFiles (const juce::File& temporary, const juce::File& project, const LibraryItem& item,
                            const ImportCallback& callback);

    LibraryController& controller;
    Application& application;
    Model::Model& model;
    const WallClock clock;
    InternalLibrary library;
    AutoSaveManager autoSave;
    /** Signalled while no background project write runs. */
    juce::WaitableEvent projectWriteIdle{true};
    /** Counts the stores: the row of a background write is written only while no later store began. */
    int storeNumber = 0;
    /** Songs removed in this run: an automatic store's row that arrives later is not written. */
    juce::StringArray removedIds;
    /** The database was built again from the songs' folders on this start. */
    bool rebuilt = false;
    /** The library's own searches; their posted items check that the controller still exists. */
    CancellationTokenSource librarySearches;
    /** One token per export job: the destructor waits until none is out. */
    CancellationTokenSource exportJobs;
    Overlays overlays;
    std::function<void()> beforeStore;
    /** A failure of the database other than damage has been said on this run. */
    bool failureReported = false;
    /** The ids whose cover is being made, and the cover made last: a row written meanwhile (an automatic
        store's) lacks it, and the next store takes it from here. */
    std::set<juce::String> coversBeingMade;
    std::pair<juce::String, juce::MemoryBlock> madeCover;

    /** One song's audio copy in this run, by item id. */
    struct AudioCopy
    {
        int attempts = 0;
        /** A copy or a check of it is under way on the pool. */
        bool running = false;
        bool failureTold = false;
    };
    std::map<juce::String, AudioCopy> audioCopies;
    /** The songs whose left-out plug-in settings have been said in this run. */
    std::set<juce::String> pluginSettingsTold;
    /** What reading a copy's checksum found, by the copy's path, for the size and time it then had: a copy
        is read whole once, not at every store. */
    struct CheckedCopy
    {
        juce::int64 size = -1;
        juce::Time modified;
        bool holdsTheSong = false;
    };
    std::map<juce::String, CheckedCopy> checkedCopies;
    /** One token per copy or check on the pool: the destructor waits until none is out. */
    CancellationTokenSource audioCopyJobs;
    std::vector<std::function<void()>> afterAudioCopies;

    /** The library that could not be read, opened again until it can be; its message and what goes on. */
    std::unique_ptr<LibraryWait> libraryWait;
    int libraryBusyMessage = 0;
    std::function<void()> afterLibraryWait;
    /** Tells a wait's late answer from the current wait's. */
    int libraryWaitGeneration = 0;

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
        // A song whose earlier store failed has no row yet: it keeps the id it was given, so that every
        // try writes into the same folder and a failure is told once.
        if (item.id.isEmpty() && isLibraryId (libraryId))
        {
            item.id = libraryId;
            if (isLocal)
                item.fileChecksum = factory->getContentHash();
        }
    }
    else if (isLocal)
    {
        const auto checksum = factory->getContentHash();
        item = library.getItemByChecksum (checksum);
        item.fileChecksum = checksum;
    }

    fillItem (item, *factory, isLocal);
    // The id is known before anything is written, so that the project can go first and name its song.
    if (item.id.isEmpty())
        item.id = juce::Uuid().toString();

    file.libraryId.set (item.id);

    const auto itemFolder = getItemFolder (item);
    const bool folderIsNew = !itemFolder.isDirectory();
    // The song's folder on the disk before anything points to it: a power cut must not keep a row whose
    // folder it lost.
    if (!createFolderOnDisk (itemFolder))
    {
        reportStoreFailure (itemFolder, makeStoredProject (file, item), describeSong (*factory));
        if (folderIsNew)
            itemFolder.deleteFile();
        return;
    }

    // One project write at a time: a background write of an earlier store ends first, and the row it
    // would write afterwards is this store's to write now.
    projectWriteIdle.wait (-1);
    ++storeNumber;
    if (!writeProjectAndRow (item, itemFolder, writeInBackground))
    {
        // A store that failed leaves no empty folder behind (an emptied one only: never a file).
        if (folderIsNew)
            itemFolder.deleteFile();
        return;
    }
    // Only a song that is stored is the one the next start reopens: a store that failed, or one a kill
    // cut short, leaves the song stored before it named.
    model.settings.lastOpenedProjectLibraryId.set (item.id);

    if (item.cover.isEmpty() && !model.file.getMetadata().coverArt.get().isEmpty())
        makeCoverInBackground (item, [picture = model.file.getMetadata().coverArt.get()] { return picture; });

    if (model.settings.storeOriginalAudioFileInLibrary.get())
        keepOriginalAudioCopy (item, *factory, isLocal);
}

void LibraryController::Impl::fillItem (LibraryItem& item, const AudioFormatReaderFactory& factory,
                                        bool isLocal)
{
    fillFromDocument (item, model.file);
    // A stored cover is kept.
    if (item.cover.isEmpty() && item.id.isNotEmpty() && madeCover.first == item.id)
        item.cover = madeCover.second;
    item.lastOpened = juce::Time::getCurrentTime();
    item.sourceType = isLocal ? LibraryItem::SourceType::localFile : LibraryItem::SourceType::none;

    const auto location = factory.getURL().toString (true);
    if (!item.originalURLs.contains (location, false))
        item.originalURLs.add (location);
}

bool LibraryController::Impl::writeProjectAndRow (const LibraryItem& item, const juce::File& itemFolder,
                                                  bool writeInBackground)
{
    juce::StringArray pluginsLeftOut;
    const auto project = makeStoredProject (model.file, item, &pluginsLeftOut);
    const auto* factory = model.file.getAudioFormatReaderFactory();
    const auto song = factory != nullptr ? describeSong (*factory) : item.title;
    tellPluginSettingsLeftOut (item.id, song, pluginsLeftOut);
    const auto itemProject = itemFolder.getChildFile (projectFileName);

    // An automatic store writes beside the library, so that the item's own project keeps what the last
    // deliberate store wrote; a song that has no project of its own yet gets it written now.
    if (writeInBackground && itemProject.existsAsFile())
    {
        auto automaticProject = project.createCopy();
        automaticProject.getChildWithName (storedItemId)
            .setProperty (storedLibraryProperty, getLibraryDirectory().getFullPathName(), nullptr);
        projectWriteIdle.reset();
        const auto temporary = getTemporaryDirectory();
        temporary.createDirectory();
        juce::WeakReference<Impl> self (this);
        application.getThreadPool().addJob (
            [self, project = automaticProject, item, number = storeNumber, song,
             target = temporary.getChildFile (projectFileName), idle = &projectWriteIdle]
            {
                // The row follows its project: a kill in between leaves the project, which the next start
                // reads back (recoverAutomaticStore), and never a row ahead of every project.
                if (writeStoredProject (project, target, "automatic store write"))
                    juce::MessageManager::callAsync (
                        [self, item, number]
                        {
                            // A song removed meanwhile does not come back through its late row.
                            if (self == nullptr || number != self->storeNumber ||
                                self->removedIds.contains (item.id))
                                return;
                            auto row = item;
                            self->library.storeItem (row, juce::Uuid());
                            holdIfTestAsks ("automatic store done");
                        });
                else
                    juce::MessageManager::callAsync (
                        [self, folder = target.getParentDirectory(), project, song]
                        {
                            if (self != nullptr)
                                self->reportStoreFailure (folder, project, song);
                        });
                idle->signal();
            });
        return true;
    }

    // The project before the row that points to it: a kill in between leaves a project without a row,
    // which the next store finds again, never a row without its project. A project that could not be
    // written leaves the row as it was too, so that the two never tell different stories.
    if (!writeStoredProject (project, itemProject, "store write"))
    {
        reportStoreFailure (itemProject.getParentDirectory(), project, song);
        return false;
    }
    // What an automatic store left is older than the project just written.
    getAutomaticStoreFile().deleteFile();
    auto stored = item;
    library.storeItem (stored, juce::Uuid());
    return true;
}

void LibraryController::Impl::reportStoreFailure (const juce::File& folder, const juce::ValueTree& project,
                                                  const juce::String& song)
{
    // The probe is as large as the project, so that a disk with some room left but not enough is said to
    // be full rather than failing.
    juce::MemoryOutputStream bytes;
    const auto problem = Model::writeCompressedTree (project, bytes)
                             ? findWriteProblem (folder, bytes.getDataSize())
                             : juce::String ("reasonProjectTooLarge");
    application.reportWriteProblem (findPlaceToTell (folder),
                                    problem.isNotEmpty() ? problem : juce::String ("reasonWriteFailed"),
                                    juce::translate ("errorSongNotStored").replace ("%", song));
}

void LibraryController::Impl::tellPluginSettingsLeftOut (const juce::String& id, const juce::String& song,
                                                         const juce::StringArray& plugins)
{
    // Every store leaves them out again: said once, not every ten seconds.
    if (plugins.isEmpty() || !pluginSettingsTold.insert (id).second)
        return;
    juce::Logger::writeToLog ("Stored " + song + " without plug-in settings larger than a project keeps: " +
                              plugins.joinIntoString (", "));
    juce::StringArray named (plugins);
    named.removeEmptyStrings();
    application.showWarningMessage (
        juce::translate ("labelPluginSettingsNotStored"),
        juce::translate (named.isEmpty() ? "msgPluginSettingsNotStoredUnnamed" : "msgPluginSettingsNotStored")
            .replace ("%1", named.joinIntoString (", "))
            .replace ("%2", song));
}

juce::File LibraryController::Impl::findPlaceToTell (const juce::File& folder) const
{
    // The folders the user knows: each song's folder in the library, and "Temp", are the program's own, and
    // every song stored there fails for the same cause.
    if (isSameOrInside (folder, getLibraryDirectory()))
        return getLibraryDirectory();
    if (isSameOrInside (folder, getApplicationDataDirectory()))
        return getApplicationDataDirectory();
    return folder;
}

void LibraryController::Impl::keepOriginalAudioCopy (const LibraryItem& item,
                                                     const AudioFormatReaderFactory& factory, bool isLocal)
{
    if (!isLocal)
        return tellAudioCopyFailure (item.id, describeSong (factory), "reasonNotLocal");

    AudioCopyRequest request;
    request.id = item.id;
    request.checksum = item.fileChecksum;
    request.source = factory.getURL().getLocalFile();
    request.target = getItemFolder (item).getChildFile ("audio" + request.source.getFileExtension());
    continueAudioCopy (request);
}

void LibraryController::Impl::continueAudioCopy (const AudioCopyRequest& request)
{
    const auto& source = request.source;
    const auto& target = request.target;
    if (application.isQuitRequested())
    {
        // The quit's store goes on from what the pool has done: a job it dropped unrun never ended.
        waitForAudioCopyJobs();
        for (auto& entry : audioCopies)
            entry.second.running = false;
    }
    auto& copy = audioCopies[request.id];
    // One copy per item: a later change of the original is not followed. A song removed or a library moved
    // meanwhile has no folder for it any more.
    if (copy.running || source.getFullPathName() == target.getFullPathName() ||
        !target.getParentDirectory().isDirectory())
        return;

    // The copy is trusted when it is as long as the original, or else when it still holds the song the
    // library knows (its checksum, read once on the pool for each size and time of the copy): a half copy
    // that a crash left before copies went through the one door is made again.
    const bool sourceThere = source.getFullPathName().isNotEmpty() && source.existsAsFile();
    if (target.existsAsFile())
    {
        if (!sourceThere || target.getSize() == source.getSize())
            return;
        const auto checked = checkedCopies.find (target.getFullPathName());
        if (checked == checkedCopies.end() || checked->second.size != target.getSize() ||
            checked->second.modified != target.getLastModificationTime())
            return checkAudioCopy (request);
        if (checked->second.holdsTheSong)
            return;
    }

    if (!sourceThere)
    {
        const auto problem = findReadProblem (source);
        return tellAudioCopyFailure (request.id, source.getFullPathName(),
                                     problem.isNotEmpty() ? problem : juce::String ("reasonNotFound"));
    }
    if (copy.attempts >= maxAudioCopyAttempts)
        return;
    ++copy.attempts;
    makeAudioCopy (request);
}

void LibraryController::Impl::checkAudioCopy (const AudioCopyRequest& request)
{
    runAudioJob (
        request.id,
        [request, size = request.target.getSize(), modified = request.target.getLastModificationTime()]
        {
            // A whole song is read here: seconds for a large one, which the window must not wait
            // for.
            const bool holdsTheSong =
                request.checksum.isNotEmpty() && computeFileChecksum (request.target) == request.checksum;
            return [request, checked = CheckedCopy{size, modified, holdsTheSong}] (Impl& impl)
            {
                impl.checkedCopies[request.target.getFullPathName()] = checked;
                impl.continueAudioCopy (request);
            };
        });
}

void LibraryController::Impl::makeAudioCopy (const AudioCopyRequest& request)
{
    runAudioJob (request.id,
                 [request]
                 {
                     const auto problem = copyOriginalAudio (request.source, request.target);
                     return [request, problem] (Impl& impl)
                     {
                         if (problem.isNotEmpty())
                             impl.tellAudioCopyFailure (request.id, request.source.getFullPathName(),
                                                        problem);
                     };
                 });
}

void LibraryController::Impl::runAudioJob (const juce::String& id, std::function<Outcome()> work)
{
    // At the quit the pool is drained, which would drop the job, and what it posts is never served: the
    // work is done here, the window waiting for nothing any more.
    if (application.isQuitRequested())
        return work() (*this);

    audioCopies[id].running = true;
    juce::WeakReference<Impl> self (this);
    application.getThreadPool().addJob (
        [self, id, work, token = audioCopyJobs.createToken()]() mutable
        {
            auto outcome = work();
            juce::MessageManager::callAsync (
                [self, id, outcome]
                {
                    if (self == nullptr)
                        return;
                    self->audioCopies[id].running = false;
                    outcome (*self);
                    self->audioCopyEnded (id);
                });
            token.finish();
        });
}

void LibraryController::Impl::audioCopyEnded (const juce::String&)
{
    if (isCopyingAudio())
        return;
    auto waiting = std::move (afterAudioCopies);
    afterAudioCopies.clear();
    for (auto& work : waiting)
        work();
}

bool LibraryController::Impl::isCopyingAudio() const
{
    return std::any_of (audioCopies.begin(), audioCopies.end(),
                        [] (const auto& entry) { return entry.second.running; });
}

void LibraryController::Impl::whenAudioCopiesEnded (std::function<void()> work)
{
    if (!isCopyingAudio())
        return work();
    afterAudioCopies.push_back (std::move (work));
}

void LibraryController::Impl::tellAudioCopyFailure (const juce::String& id, const juce::String& song,
                                                    const juce::String& reasonKey)
{
    // Said once a run for each song: a store every ten seconds must not say it again each time.
    auto& copy = audioCopies[id];
    juce::Logger::writeToLog ("Could not copy the original audio of " + song + " (" + reasonKey + ")");
    if (copy.failureTold)
        return;
    copy.failureTold = true;
    application.showWarningMessage (
        juce::translate ("errorCouldNotStoreOriginalAudioFileInLibraryTitle"),
        juce::translate ("errorCouldNotStoreOriginalAudioFileInLibrary").replace ("%", song) + "\n" +
            juce::translate (reasonKey));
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

void LibraryController::Impl::recoverAutomaticStore()
{
    // What the last automatic store wrote is still there only when no deliberate store followed it: the
    // program ended before it could store the song again (a crash, a kill, a power cut).
    const auto stored = getAutomaticStoreFile();
    if (!stored.existsAsFile() || !library.isDatabaseOpen())
        return;

    auto content = readProjectFile (stored);
    const auto id = getStoredId (content);
    if (content.status != ProjectFileContent::ok || !isLibraryId (id))
        return;
    // The song of another library (the folder changed since) stays where it is, for that library's next
    // start; one written before the project named its library is taken as this one's.
    if (const auto from = content.tree.getChildWithName (storedItemId).getProperty (storedLibraryProperty);
        !from.isVoid() && (!juce::File::isAbsolutePath (from.toString()) ||
                           juce::File (from.toString()) != getLibraryDirectory()))
        return;

    LibraryItem item = library.getItemById (id);
    item.id = id;
    const auto itemProject = getItemFolder (item).getChildFile (projectFileName);
    const bool itemProjectReadable = readProjectFile (itemProject).status == ProjectFileContent::ok;
    if (itemProjectReadable && itemProject.getLastModificationTime() > stored.getLastModificationTime())
    {
        stored.deleteFile();
        return;
    }

    // The project first, then the row that points to it, as every store does.
    if (!createFolderOnDisk (getItemFolder (item)) || !copyFileSafely (stored, itemProject) ||
        !fillFromProject (item, std::move (content)))
        return;
    if (item.lastOpened == juce::Time())
        item.lastOpened = stored.getLastModificationTime();
    library.storeItem (item, juce::Uuid());
    makeCoverInBackground (item, [itemProject] { return readCoverPicture (itemProject); });
    stored.deleteFile();
    juce::Logger::writeToLog ("Recovered the automatically stored project of library item " + id);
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
    // included: it ends first, and its row is not written after the removal.
    impl->projectWriteIdle.wait (-1);
    if (item.id.isNotEmpty())
        impl->removedIds.addIfNotAlreadyThere (item.id);
    if (const auto automatic = Impl::getAutomaticStoreFile();
        item.id.isNotEmpty() && getStoredId (readProjectFile (automatic)) == item.id)
        automatic.deleteFile();

    impl->library.deleteItem (item.id);
    file.getViewState().notifyLibraryItemDeleted (item.id);
}

} // namespace ostrel::Vendrall
