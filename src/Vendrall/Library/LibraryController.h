#pragma once

#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Controllers/LibraryFunctions.h>
#include <Vendrall/Library/Database/InternalLibrary.h>
#include <Vendrall/Model/Model.h>
#include <ui/overlays/OverlayPlacer.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{

/**
    The song library's controller: owns the internal library over "Vendrall.library" in the library
    folder (the setting "libraryDirectory", read anew at every use), keeps one folder per song in its
    "data" folder, and stores the song open in the document into the library: its row, its project and,
    when wanted, a copy of its original audio.

    Storing happens automatically (the auto-save manager, writing the project in the background) and on
    demand from the file controller, the export, the start of a tutorial and the shutdown. Everything
    runs on the message thread but the background project write, which a later store, a removal and the
    destructor finish: they run it themselves while the pool has not begun it, so none of them waits
    behind the pool's other jobs or for a write the quit's drain dropped. Questions and warnings go
    through the application's messages.
*/
class LibraryController : public ControllerBase,
                          public LibraryFunctions,
                          private ModelPropertyListener,
                          private Model::ViewState::Listener
{
public:
    class Impl;

    /** The kind of a folder chosen as the new library location. */
    enum class NewFolderKind : juce::int32
    {
        empty = 0,
        existingLibrary = 3
    };

    /**
        What the controller shows over the main window beyond the application's messages; the overlays
        live above the library, so the application builder installs them. Without them an export shows no
        progress.
    */
    struct Overlays
    {
        /** A progress overlay without Cancel button; the token hides it. */
        std::function<OverlayPlacer::HideToken (const juce::String& title)> showProgress;
    };

    /** The wall clock names a damaged database put aside; empty for the system's. */
    using WallClock = std::function<juce::Time()>;

    explicit LibraryController (Application& application, WallClock clock = {});
    /** Finishes a background project write (runs it here unless the pool has begun it). */
    ~LibraryController() override;

    /**
        Stores the document's song into the library when the library is usable and the song analysed:
        its project, then its row (found by the document's library id, else by the audio's checksum, else
        new), the document's and the settings' library id and the copy of its original audio. Every file
        is written beside the old one and renamed over it. In the background the project goes into the
        data folder's "Temp" instead of the item folder (the song's identity inside it), and the row
        follows once it is written; the next start reads it back if no deliberate store came after it.

        The audio copy is made on the pool, never on the message thread: once the disk has room for the
        whole song, tried again at most once a run after a failure, which is said once a run for each song.
        A copy is trusted when it is as long as the original or holds the song's checksum (read on the pool,
        once for each size and time of the copy); a new copy that fails leaves the old one as it was.
    */
    void storeCurrentSong (bool writeInBackground);
    /** Whether a copy of a song's original audio, or the check of one, is under way. */
    bool isCopyingAudio() const;

    /** Runs first in every store of the song that goes ahead, before anything is read from the document:
        what the document does not hold yet (the hosted plug-in's running state) goes into it there. Its
        own changes do not ask for another automatic store. */
    void setBeforeStore (std::function<void()> beforeStore);
    /** An edit the document does not show (a change in the hosted plug-in's editor) starts the automatic
        store as an edit of the song does. */
    void countEdit();

    InternalLibrary& getInternalLibrary() noexcept;

    void setOverlays (Overlays overlays);

    //==============================================================================
    // The library as a whole.

    /**
        Checks the library once at start-up: offers the update of an older database, builds a damaged one
        again from its songs' folders (the damaged file is kept beside it, and a message says how many songs
        came back), waits for one that cannot be read now (off the message thread, its message taken back
        once it is there), reports the others. A usable library then gets back what the last automatic store
        wrote when the program ended before it stored the song again. The callback gets whether the library
        is usable; it is called at once, except while the update question is open.
    */
    void openLibrary (std::function<void (bool usable)> callback);
    /** Whether the library was created on this start with nothing in it: a new database that is not one
        built again from the songs of a damaged one. The start-up sequence brings the demo project into
        such a library. */
    bool isNewLibrary() const;
    /** The user's new library location: asks whether to move the contents there, then changes (the open
        song is closed) or moves. */
    void changeLibraryDirectory (const juce::File& newFolder);
    /** Copies the library into the new folder (the database through its open connection), switches the
        setting to it and deletes the old folder. */
    void moveLibraryDirectory (const juce::File& newFolder);

    //==============================================================================
    // Songs into and out of the library.

    using ImportCallback = std::function<void (const LibraryItem&)>;

    /**
        Imports a project archive as the item of this id: its row (only the id and the checksum) and its
        item folder with the project and the audio copy. The callback gets the item, or a default item when
        the archive could not be imported. On the message thread, before it returns.
    */
    void importProject (const juce::File& archive, const juce::Uuid& id, ImportCallback callback);
    /** importProject under a new random id; the number (who asks) is not read. */
    void importFile (const juce::File& archive, ImportCallback callback, int origin);
    /** Writes the item as a project archive to the target on the pool, behind a progress overlay; the
        callback gets the outcome on the message thread. */
    void exportProject (const LibraryItem& item, const juce::File& target,
                        std::function<void (const juce::Result&)> callback);
    /** Removes the item, after a question unless withoutAsking. */
    void deleteItem (const LibraryItem& item, bool withoutAsking);
    /** Removes the item at once: closes it when open, deletes its folder and its row, tells the view
        state's listeners. */
    void removeItem (const LibraryItem& item);

    /** The library folder: the setting, or its default. */
    juce::File getLibraryDirectory() const;
    /** The library folder's "data" / the item's id; empty for an item without id. */
    juce::File getItemFolder (const LibraryItem& item) const;
    /** The item folder's "project.ovt"; empty for an item without id. */
    juce::File getProjectFile (const LibraryItem& item) const override;

    /** The first file of the folder (not recursive) named "audio" with any extension or none, letter case
        ignored; empty when there is none. */
    static juce::File findOriginalAudioCopy (const juce::File& folder);
    juce::File getOriginalAudioCopy (const LibraryItem& item) const override;
    /** Deletes every such file of the item's folder; failures are ignored. */
    void deleteOriginalAudioCopies (const LibraryItem& item);
    /** The same for every item of the library. */
    void deleteAllOriginalAudioCopies();

    /**
        Records another location of an item's audio: true, with the location added to the stored row and
        to the given item, when the checksum's row is the item's.
    */
    bool addSourceUrl (LibraryItem& item, const juce::URL& url, const juce::String& checksum);

    // What the file and export controllers ask of the library (LibraryFunctions).
    /** storeCurrentSong without the background write. */
    void storeCurrentSongNow() override;
    /** addSourceUrl. */
    bool confirmAudioFileForItem (LibraryItem& item, const juce::URL& url,
                                  const juce::String& checksum) override;
    LibraryItem getItemByChecksum (const juce::String& checksum) override;
    LibraryItem getItemById (const juce::String& id) override;
    /** importFile: every archive the user opens becomes an item of its own. */
    void importOpenedProject (const juce::File& archive, ImportCallback callback) override;
    /** exportProject, its outcome as an error text (empty on success). */
    void exportProjectArchive (const LibraryItem& item, const juce::File& target,
                               std::function<void (const juce::String& error)> callback) override;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void selectedLibraryItemChanged() override;
    void libraryItemDeleted (const juce::String&) override {}

    std::unique_ptr<Impl> impl;
};

} // namespace ostrel::Vendrall
