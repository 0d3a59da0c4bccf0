#pragma once

#include <Vendrall/Model/Analysis.h>
#include <Vendrall/Model/Bookmarks.h>
#include <Vendrall/Model/EngineState.h>
#include <Vendrall/Model/FileMetadata.h>
#include <Vendrall/Model/Grid.h>
#include <Vendrall/Model/ViewState.h>

#include <ui/core/SemanticVersion.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

// The audio engine's reader factory. The document holds it through a shared pointer, which carries its
// own deleter, so the model needs only this declaration and does not depend on the engine.
class AudioFormatReaderFactory;

/** What reading a project file gives. */
struct ProjectFileContent
{
    enum Status
    {
        ok = 0,
        notAProject = 1,
        incompatibleMajorVersion = 2
    };

    Status status = notAProject;
    SemanticVersion appVersion;
    SemanticVersion fileVersion;
    /** The file's format is newer than this application's (same major version). */
    bool newerFileVersion = false;
    /** The read "FILE" tree without "app", "appVersion" and "fileVersion". */
    juce::ValueTree tree;
};

} // namespace ostrel::Vendrall

namespace ostrel::Vendrall::Model
{

/** The song document ("FILE"): everything known about the open song, cleared and refilled on every open. */
class File : public ModelObject, private ModelPropertyListener
{
public:
    /** How far opening has come. */
    enum State
    {
        resetting = 0,
        empty = 1,
        audioLoaded = 2,
        analysed = 3
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void fileResetting() {}
        virtual void fileEmpty() {}
        virtual void fileAudioLoaded() {}
        virtual void fileAnalysed() {}
        /** Every change, before the state's own operation. */
        virtual void fileStateChanged (int newState) { juce::ignoreUnused (newState); }
    };

    File (juce::ValueTree tree, juce::UndoManager* undo);
    ~File() override;

    FileMetadata& getMetadata() noexcept { return metadata; }
    Analysis& getAnalysis() noexcept { return analysis; }
    EngineState& getEngineState() noexcept { return engineState; }
    ViewState& getViewState() noexcept { return viewState; }
    EditState& getEditState() noexcept { return editState; }
    Bookmarks& getBookmarks() noexcept { return bookmarks; }
    Grids& getGrids() noexcept { return grids; }
    const FileMetadata& getMetadata() const noexcept { return metadata; }
    const Analysis& getAnalysis() const noexcept { return analysis; }
    const EngineState& getEngineState() const noexcept { return engineState; }
    const ViewState& getViewState() const noexcept { return viewState; }
    const Bookmarks& getBookmarks() const noexcept { return bookmarks; }
    const Grids& getGrids() const noexcept { return grids; }

    /** What a grid calculation reads from this document. */
    Grid::Source getGridSource() const;
    /** Recomputes the cached grids from the document and tells their listeners. */
    void updateGrids();

    /** The song's reader factory; the document holds the only long-lived reference. */
    AudioFormatReaderFactory* getAudioFormatReaderFactory() const noexcept { return readerFactory.get(); }
    void setAudioFormatReaderFactory (std::shared_ptr<AudioFormatReaderFactory> factory);

    int getState() const noexcept { return state; }
    bool isAnalysed() const noexcept { return state == analysed; }
    void setState (int newState);

    /** Empties the document (states 0 then 1) and clears the undo history, whose steps belong to the song
        that is gone. */
    void clear();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Spelled as the song's (transposed) key spells it; the undefined pitch class without a key. */
    MusicTheory::PitchClass getPitchClassInKey (const MusicTheory::PitchClass& pitchClass) const;
    MusicTheory::PitchClass getTransposedPitchClass (const MusicTheory::PitchClass& pitchClass) const;
    MusicTheory::Chord getTransposedChord (const MusicTheory::Chord& chord) const;
    MusicTheory::Key getTransposedKey() const;
    /** The pitch-class spellings of the song's (transposed) key, from a few fifths below to a few above. */
    const std::vector<MusicTheory::PitchClass>& getKeySpelling() const noexcept { return keySpelling; }

    // Project files.
    /** The tree a project stores: each distinct plug-in state once, within the reading door's bounds
        (StoredPluginStates.h); the names of the plug-ins whose settings it leaves out go into
        pluginsLeftOut when given. */
    juce::ValueTree createProjectTree (juce::StringArray* pluginsLeftOut = nullptr) const;
    /** False, with nothing written, for a project the reading door would refuse. */
    bool writeProject (juce::OutputStream& stream) const;
    static ProjectFileContent readProject (juce::InputStream& stream);
    /** The project a file holds, read whole through the reading door's bounded reader (a regular file of
        at most ReadingDoor::maxInflatedBytes); a missing or refused file gives notAProject. */
    static ProjectFileContent readProjectFile (const juce::File& file);
    /** 0 loaded, 1 not a project or format below the minimum, 2 could not upgrade, 3 incompatible major
        version. Loading clears the undo history. */
    int loadFromTree (ProjectFileContent content);
    static int upgradeProjectFormat (const ProjectFileContent& content);

    static SemanticVersion getCurrentFileVersion();

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void rebuildKeySpelling();
    void clearUndoHistory();

    juce::ValueTree transientTree;
    FileMetadata metadata;
    Analysis analysis;
    EngineState engineState;
    ViewState viewState;
    EditState editState;
    Bookmarks bookmarks;
    Grids grids;
    std::shared_ptr<AudioFormatReaderFactory> readerFactory;
    ostrel::detail::ListenerArray<Listener> listeners;
    int state = resetting;
    std::vector<MusicTheory::PitchClass> keySpelling;

public:
    // Declared after the trees they live on.
    ModelProperty<MusicTheory::Frequency> sampleRate;
    ModelProperty<int> numChannels;
    ModelProperty<juce::RelativeTime> length;
    /** The song's id in the library; on a transient tree, never saved. */
    ModelProperty<juce::String> libraryId;
};

} // namespace ostrel::Vendrall::Model
