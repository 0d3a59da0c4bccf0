/*
 * Holds the open song as one value tree with typed objects over its branches, and turns that tree
 * into project files and back. Saving goes through createProjectTree, which stamps a copy with the
 * application and format versions. Opening goes through readProject, which judges and normalises
 * the stored tree, and then through loadFromTree, which copies it into the live branches. A change
 * of key or transposition calls back into rebuildKeySpelling, and the pitch-class methods search
 * the list it leaves. The cached grids are recomputed at construction and at the end of a load.
 */
#include <Vendrall/Model/ApplicationVersion.h>
#include <Vendrall/Model/ChildTrees.h>
#include <Vendrall/Model/CompressedTree.h>
#include <Vendrall/Model/File.h>
#include <Vendrall/Model/StoredPluginStates.h>
#include <Vendrall/Model/ProjectTreeNames.h>
#include <model/ReadingDoor.h>

namespace ostrel::Vendrall::Model
{
namespace
{
const juce::Identifier metadataId ("METADATA");
const juce::Identifier analysisId ("ANALYSIS");
const juce::Identifier viewStateId ("VIEWSTATE");
const juce::Identifier editStateId ("EDITSTATE");
const juce::Identifier fileVersionId ("fileVersion");
const juce::Identifier selectedLoopBoundsId ("selectedLoopBounds");
const juce::Identifier zoomBoundsId ("zoomBounds");

// Twelve neighbouring fifths name each of the twelve pitch classes exactly once, so a wider range
// would bring in a second spelling.
constexpr int lowestSpellingOffset = -5; // five fifths below ...
constexpr int highestSpellingOffset = 6; // ... to six fifths above the key

SemanticVersion minimumFileVersion()
{
    return SemanticVersion (1, 0, 0);
}
} // namespace

File::File (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : ModelObject (std::move (treeToUse), undo), transientTree ("fileTransientValues"),
      metadata (childOf (tree, metadataId), undoManager), analysis (childOf (tree, analysisId), undoManager),
      engineState (childOf (tree, engineStateId), undoManager),
      viewState (childOf (tree, viewStateId), undoManager),
      editState (childOf (tree, editStateId), undoManager),
      bookmarks (childOf (tree, bookmarksId), undoManager), sampleRate (tree, "sampleRate", undoManager),
      numChannels (tree, "numChannels", undoManager), length (tree, "length", undoManager),
      libraryId (transientTree, "libraryId", undoManager)
{
    // The first calculation gives even an empty song's grids their start point.
    updateGrids();
    listenTo (analysis.key);
    listenTo (engineState.transpose);
}

File::~File()
{
    // The destructor's body runs before the members go, so the key and transpose properties still
    // exist while the listener is detached.
    unlistenAll();
}

Grid::Source File::getGridSource() const
{
    // The source points into this document for beats, sections and grids, so it must not outlive
    // the document.
    Grid::Source source;
    source.beats = &analysis.beats;
    source.sections = &analysis.sections;
    source.timeSignature = analysis.timeSignature.get();
    source.viewBounds = viewState.zoomBounds.get();
    source.length = length.get().inSeconds();
    source.grids = &grids;
    return source;
}

void File::updateGrids()
{
    grids.update (getGridSource());
}

void File::setAudioFormatReaderFactory (std::shared_ptr<AudioFormatReaderFactory> factory)
{
    readerFactory = std::move (factory);
}

void File::setState (int newState)
{
    if (newState == state)
        return;

    // Stored before anyone is told, so a listener that asks getState() already gets the new value.
    state = newState;
    listeners.call ([newState] (Listener& l) { l.fileStateChanged (newState); });

    switch (newState)
    {
    case resetting:
        listeners.call ([] (Listener& l) { l.fileResetting(); });
        break;
    case empty:
        listeners.call ([] (Listener& l) { l.fileEmpty(); });
        break;
    case audioLoaded:
        listeners.call ([] (Listener& l) { l.fileAudioLoaded(); });
        break;
    case analysed:
        listeners.call ([] (Listener& l) { l.fileAnalysed(); });
        break;
    default:
        break;
    }
}

void File::clear()
{
    // Sends nothing when the document is already resetting, as a new one is; listeners then hear
    // only of the empty state at the end.
    setState (resetting);
    grids.clear();
    metadata.reset();
    analysis.clear();
    engineState.resetTransientValues();
    viewState.reset();
    editState.reset();

    // Removing changes the list being walked, so the loop runs over a copy of the pointers.
    const auto snapshot = bookmarks.getObjects();
    for (auto* bookmark : snapshot)
        bookmarks.remove (bookmark);

    libraryId.writeToTree();
    sampleRate.writeToTree();
    numChannels.writeToTree();
    length.writeToTree();

    // Comes after the last change to the tree, so that no step recorded while clearing survives.
    // Listeners hear of the empty state only once that is done.
    clearUndoHistory();
    setState (empty);
}

void File::clearUndoHistory()
{
    if (undoManager != nullptr)
        undoManager->clearUndoHistory();
}

void File::propertyChanged (const ModelPropertySpec&)
{
    rebuildKeySpelling();
}

void File::rebuildKeySpelling()
{
    // For C major (position 0) the list runs from D flat at -5 to F sharp at 6. Transposed up two
    // semitones, D major is at position 2 and the list runs from E flat to G sharp.
    keySpelling.clear();
    const auto key = getTransposedKey();
    const int position = key.getKeySignature();
    for (int i = lowestSpellingOffset; i <= highestSpellingOffset; ++i)
        keySpelling.push_back (MusicTheory::Key (position + i, key.getType()).getTonic());
}

MusicTheory::PitchClass File::getPitchClassInKey (const MusicTheory::PitchClass& pitchClass) const
{
    if (analysis.key.get().getTonic() == MusicTheory::PitchClass::none ||
        pitchClass.getAlphabeticPitchClass() == MusicTheory::AlphabeticPitchClass::none)
        return MusicTheory::PitchClass::none;

    for (const auto& entry : keySpelling)
        if (entry.isEnharmonicTo (pitchClass))
            return entry;

    return MusicTheory::PitchClass::none;
}

MusicTheory::PitchClass File::getTransposedPitchClass (const MusicTheory::PitchClass& pitchClass) const
{
    if (pitchClass.getAlphabeticPitchClass() == MusicTheory::AlphabeticPitchClass::none)
        return MusicTheory::PitchClass::none;

    // The interval may produce a name the key does not use, so the result is spelled again. In C
    // major moved up two semitones, D flat ends as E flat and A sharp as C.
    const auto moved =
        pitchClass.transpose (MusicTheory::getIntervalForSemitones (engineState.transpose.get()));
    return getPitchClassInKey (moved);
}

MusicTheory::Chord File::getTransposedChord (const MusicTheory::Chord& chord) const
{
    return MusicTheory::Chord (getTransposedPitchClass (chord.getRoot()), chord.getType());
}

MusicTheory::Key File::getTransposedKey() const
{
    return MusicTheory::Key::transpose (analysis.key.get(), engineState.transpose.get());
}

//==============================================================================
SemanticVersion File::getCurrentFileVersion()
{
    return SemanticVersion (1, 0, 0);
}

juce::ValueTree File::createProjectTree (juce::StringArray* pluginsLeftOut) const
{
    juce::StringArray leftOut;
    // The stamps and the selection below go into this copy and without an undo manager, so saving
    // neither changes the open song nor adds an undo step.
    auto copy = copyStoringPluginStatesOnce (tree, leftOut);
    if (pluginsLeftOut != nullptr)
        *pluginsLeftOut = leftOut;
    copy.setProperty (appId, applicationName, nullptr);
    copy.setProperty (appVersionId, getApplicationVersionText(), nullptr);
    copy.setProperty (fileVersionId, juce::String (getCurrentFileVersion().toString()), nullptr);

    // No selection (a void value) is written as the range 0 to 0, which reading turns back into none.
    auto view = copy.getChildWithName (viewStateId);
    if (view.hasProperty (selectedLoopBoundsId) && !view.getProperty (selectedLoopBoundsId).isArray())
        view.setProperty (selectedLoopBoundsId, rangeToVar (juce::Range<double> (0.0, 0.0)), nullptr);

    return copy;
}

bool File::writeProject (juce::OutputStream& stream) const
{
    return writeCompressedTree (createProjectTree(), stream);
}

ProjectFileContent File::readProjectFile (const juce::File& file)
{
    const auto bytes = ReadingDoor::readFile (file, ReadingDoor::maxInflatedBytes);
    if (!bytes.has_value())
        return {};
    // The stream reads the bytes in place without copying them; they stay alive until readProject
    // returns.
    juce::MemoryInputStream stream (*bytes, false);
    return readProject (stream);
}

ProjectFileContent File::readProject (juce::InputStream& stream)
{
    ProjectFileContent content;
    auto read = readCompressedTree (stream);

    // A new content starts as notAProject, so each early return here reports that. The application
    // name is compared with its case.
    if (!read.isValid() || read.getType() != juce::Identifier ("FILE") ||
        read.getProperty (appId).toString() != applicationName)
        return content;

    const auto appVersion =
        SemanticVersion::fromString (read.getProperty (appVersionId).toString().toStdString());
    if (appVersion == SemanticVersion())
        return content;

    const auto fileVersion =
        read.hasProperty (fileVersionId)
            ? SemanticVersion::fromString (read.getProperty (fileVersionId).toString().toStdString())
            : SemanticVersion (1, 0, 0);

    // Both versions are filled in before the format is judged, so a caller can name the version of
    // a file that is refused.
    content.appVersion = appVersion;
    content.fileVersion = fileVersion;

    if (fileVersion.major != getCurrentFileVersion().major)
    {
        content.status = ProjectFileContent::incompatibleMajorVersion;
        return content;
    }

    // loadFromTree copies the root's properties into the document, and the three stamps would
    // otherwise end up there.
    read.removeProperty (appId, nullptr);
    read.removeProperty (appVersionId, nullptr);
    read.removeProperty (fileVersionId, nullptr);
    restoreNamedPluginStates (read);

    auto view = read.getChildWithName (viewStateId);
    if (view.hasProperty (selectedLoopBoundsId))
    {
        const auto selection = rangeFromVar<double> (view.getProperty (selectedLoopBoundsId));
        const auto zoom = rangeFromVar<double> (view.getProperty (zoomBoundsId));
        // An empty range at zero or below means no selection, while 5 to 5 is kept. A range equal
        // to the zoom, such as 10 to 20 in both, also becomes none.
        const bool emptyAtStart = selection.getStart() == selection.getEnd() && !(selection.getStart() > 0.0);
        const bool sameAsZoom =
            selection.getStart() == zoom.getStart() && selection.getEnd() == zoom.getEnd();
        if (emptyAtStart || sameAsZoom)
            view.setProperty (selectedLoopBoundsId, juce::var(), nullptr);
    }

    content.status = ProjectFileContent::ok;
    content.newerFileVersion = getCurrentFileVersion() < fileVersion;
    content.tree = read;
    return content;
}

int File::upgradeProjectFormat (const ProjectFileContent& content)
{
    const auto current = getCurrentFileVersion();
    // Checked first, so that 1.0.0-beta, which sorts below 1.0.0, gives 1 and not 2.
    if (content.fileVersion < minimumFileVersion())
    {
        juce::Logger::writeToLog ("Invalid project file format version: " +
                                  juce::String (content.fileVersion.toString()));
        return 1;
    }

    juce::Logger::writeToLog ("Upgrading project file format version from '" +
                              juce::String (content.fileVersion.toString()) + "' to '" +
                              juce::String (current.toString()) + "'");

    // No upgrade steps exist between the minimum and the current format.
    if (content.fileVersion < current)
    {
        juce::Logger::writeToLog ("Could not upgrade project to current project file format version!");
        return 2;
    }
    return 0;
}

int File::loadFromTree (ProjectFileContent content)
{
    // Everything that can refuse the content comes before the first write, so a refused project
    // leaves the document untouched. The state is not changed here either way.
    if (content.status == ProjectFileContent::notAProject)
        return 1;
    // The result differs from the status value 2, because 2 here means a failed upgrade.
    if (content.status == ProjectFileContent::incompatibleMajorVersion)
        return 3;

    // A newer minor version skips this and loads as it is.
    if (content.fileVersion < getCurrentFileVersion())
        if (const int result = upgradeProjectFormat (content); result != 0)
            return result;

    auto& read = content.tree;

    // A ValueTree is a handle to shared data, so copying into this local one fills the document's
    // own branch.
    auto metadataTree = metadata.getTree();
    copyPropertiesFrom (metadataTree, read.getChildWithName (metadataId), undoManager);
    analysis.loadFromTree (read.getChildWithName (analysisId));
    engineState.loadFromTree (read.getChildWithName (engineStateId));
    viewState.loadFromTree (read.getChildWithName (viewStateId));
    auto editTree = editState.getTree();
    copyPropertiesFrom (editTree, read.getChildWithName (editStateId), undoManager);
    bookmarks.replaceAllFrom (read.getChildWithName (bookmarksId));
    copyPropertiesFrom (tree, read, undoManager);

    // Opening a song is not an edit: its steps must not be undone into the previous song.
    clearUndoHistory();
    // The grids read beats, sections, time signature, zoom and length, so they come after all of
    // these are in place.
    updateGrids();
    return 0;
}

} // namespace ostrel::Vendrall::Model
