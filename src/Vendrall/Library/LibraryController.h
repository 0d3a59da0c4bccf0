#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Library/InternalLibrary.h>
#include <Vendrall/Model/Model.h>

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
    runs on the message thread but the background project write, which a later store and the destructor
    wait for. Questions and warnings go through the application's messages.
*/
class LibraryController : public ControllerBase,
                          private ModelPropertyListener,
                          private Model::ViewState::Listener
{
public:
    class Impl;

    explicit LibraryController (Application& application);
    /** Waits for a background project write that is still running. */
    ~LibraryController() override;

    /**
        Stores the document's song into the library when the library is usable and the song analysed:
        its row (found by the document's library id, else by the audio's checksum, else new), the
        document's and the settings' library id, its project (in the background: into the data folder's
        "Temp" instead of the item folder) and the copy of its original audio.
    */
    void storeCurrentSong (bool writeInBackground);

    InternalLibrary& getInternalLibrary() noexcept;

    /** The library folder: the setting, or its default. */
    juce::File getLibraryDirectory() const;
    /** The library folder's "data" / the item's id; empty for an item without id. */
    juce::File getItemFolder (const LibraryItem& item) const;
    /** The item folder's "project.ovt"; empty for an item without id. */
    juce::File getProjectFile (const LibraryItem& item) const;

    /** The first file of the folder (not recursive) named "audio" with any extension or none, letter case
        ignored; empty when there is none. */
    static juce::File findOriginalAudioCopy (const juce::File& folder);
    juce::File getOriginalAudioCopy (const LibraryItem& item) const;
    /** Deletes every such file of the item's folder; failures are ignored. */
    void deleteOriginalAudioCopies (const LibraryItem& item);
    /** The same for every item of the library. */
    void deleteAllOriginalAudioCopies();

    /**
        Records another location of an item's audio: true, with the location added to the stored row and
        to the given item, when the checksum's row is the item's.
    */
    bool addSourceUrl (LibraryItem& item, const juce::URL& url, const juce::String& checksum);

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void selectedLibraryItemChanged() override;
    void libraryItemDeleted (const juce::String&) override {}

    std::unique_ptr<Impl> impl;
};

} // namespace ostrel::Vendrall
