#pragma once

// The library controller's implementation, shared by the controller's own sources: LibraryController.cpp
// (the library as a whole, its items, covers, import and export), SongStore.cpp (storing the song: its
// project and row) and AudioCopy.cpp (the copy of its original audio). Nothing else includes it.

#include "LibraryController.h"

#include <Vendrall/Controllers/AutoSaveManager.h>
#include <Vendrall/Model/DataFolders.h>
#include <ui/async/CancellationToken.h>
#include <ui/async/ClaimableJob.h>

#include <map>
#include <set>
#include <vector>

namespace ostrel::Vendrall
{

class AudioFormatReaderFactory;

/** The names and the project form the library's files share. */
namespace LibraryFiles
{
inline constexpr const char* databaseFileName = "Vendrall.library";
inline constexpr const char* dataFolderName = "data";
inline constexpr const char* projectFileName = "project.ovt";

/** The child of a project the library writes that names the song it belongs to, so that a project can be
    told apart from another song's and a library can be built again from its folders. */
inline const juce::Identifier storedItemId ("LIBRARYITEM");
inline const juce::Identifier storedIdProperty ("id");
inline const juce::Identifier storedChecksumProperty ("fileChecksum");
inline const juce::Identifier storedSourceTypeProperty ("sourceType");
inline const juce::Identifier storedUrlsProperty ("originalURLs");
inline constexpr const char* localFileSourceType = "localFile";

/** The form of the ids the library gives its items: a UUID's 32 lowercase hexadecimal digits. Only such
    an id names an item folder that may be deleted. */
bool isLibraryId (const juce::String& id);
/** Whether a path names the folder or anything inside it, letter case kept. */
bool isSameOrInside (const juce::File& path, const juce::File& folder);
/** A project file as read; a file that is missing or cannot be read gives the status notAProject. */
ProjectFileContent readProjectFile (const juce::File& project);
/** The id a project the library wrote names; empty for a project without one. */
juce::String getStoredId (const ProjectFileContent& content);
/** The song's fields the library shows and searches, from a document. */
void fillFromDocument (LibraryItem& item, Model::File& file);
/** Fills the row of a song from its project: what the project says of the song, and the identity it
    carries where the row has none. False when the project cannot be loaded. */
bool fillFromProject (LibraryItem& item, ProjectFileContent content);
/** The song's fields the library shows and searches, from its project; false when the project cannot be
    loaded. */
bool fillFromProjectDocument (LibraryItem& item, ProjectFileContent content);
/** The cover picture a project file holds, as the document keeps it; empty when there is none. */
juce::MemoryBlock readCoverPicture (const juce::File& project);
/** The song as the user knows it, for messages: its file, or its address when it is no local file. */
juce::String describeSong (const AudioFormatReaderFactory& factory);

class LibraryWait;
} // namespace LibraryFiles

//==============================================================================
class LibraryController::Impl final : private Application::Listener
{
public:
    Impl (LibraryController& owner, Application& app, WallClock clockToUse);
    ~Impl() override;

    juce::File getLibraryDirectory() const { return model.settings.libraryDirectory.get(); }
    juce::File getDatabaseFile() const
    {
        return getLibraryDirectory().getChildFile (LibraryFiles::databaseFileName);
    }

    juce::File getItemFolder (const LibraryItem& item) const
    {
        if (item.id.isEmpty())
            return {};
        return getLibraryDirectory().getChildFile (LibraryFiles::dataFolderName).getChildFile (item.id);
    }

    /** Where an automatic store writes its project: the data folder's "Temp". */
    static juce::File getAutomaticStoreFile()
    {
        return getTemporaryDirectory().getChildFile (LibraryFiles::projectFileName);
    }

    void storeCurrentSong (bool writeInBackground);
    void fillItem (LibraryItem& item, const AudioFormatReaderFactory& factory, bool isLocal);
    /** Ends the background project write of an earlier store: runs it here unless the pool has begun it,
        and else waits for it to end. */
    void finishBackgroundWrite();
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
    /** Runs the work (a copy, or a check) on the pool, the song's copy marked as under way, and its outcome
       on the message thread; once the message loop has ended both at once, here. */
    void runAudioJob (const juce::String& id, bool isCopy, std::function<Outcome()> work);
    /** A copy or check of the song ended (message thread): what waits for the copies goes on. */
    void audioCopyEnded (const juce::String& id);
    /** The copy of the song could not be made: said once a run for each song, naming the user's file. */
    void tellAudioCopyFailure (const juce::String& id, const juce::String& song,
                               const juce::String& reasonKey);
    bool isCopyingAudio() const;
    /** Runs the work once no audio copy is under way: at once when none is. */
    void whenAudioCopiesEnded (std::function<void()> work);
    /** Before the folders the copies and checks write into are deleted or moved: drops those the pool has not
        begun and waits for those it has; the outcomes of these are served later. */
    void waitForAudioCopyJobs();
    /** Whether the message loop has ended (the shutdown): nothing posted is served any more. */
    static bool hasMessageLoopEnded();
    /** At the quit request, while the message loop runs: begins the copy of the song's audio the quit's
        store needs, which the quit's drain waits for, and says that the song is being stored meanwhile. */
    void beginTheQuitsAudioCopy();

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
    /** The automatic store's last project write, handed to the pool; over once written or dropped. */
    std::unique_ptr<ClaimableJob> backgroundWrite;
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
    /** A copy or check handed to the pool, with its song and whether it copies. */
    struct AudioJob
    {
        juce::String id;
        bool isCopy = false;
        std::unique_ptr<ClaimableJob> job;
    };
    std::vector<AudioJob> audioJobs;
    /** The quit request began the copy of the song's audio its store needs: the shutdown's store leaves the
        copy alone (what the quit's drain could not finish, the next store does). */
    bool quitSawToTheAudioCopy = false;
    std::vector<std::function<void()>> afterAudioCopies;

    /** The library that could not be read, opened again until it can be; its message and what goes on. */
    std::unique_ptr<LibraryFiles::LibraryWait> libraryWait;
    int libraryBusyMessage = 0;
    std::function<void()> afterLibraryWait;
    /** Tells a wait's late answer from the current wait's. */
    int libraryWaitGeneration = 0;

private:
    void applicationAboutToQuit() override { beginTheQuitsAudioCopy(); }

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
};

} // namespace ostrel::Vendrall
