/*
 * Ties one value tree to the song's lists, its five single values and a child with stored states,
 * and keeps derived display data beside the tree. Changes to the held tree go through the undo
 * manager given at construction; the derived data lies outside both tree and undo. Clearing and
 * loading rework the lists first, then the stored states, then the tree's own properties. Clearing
 * also releases the derived data, which loading does not touch.
 */
#include <Vendrall/Model/Analysis.h>
#include <Vendrall/Model/ChildTrees.h>

namespace ostrel::Vendrall::Model
{
namespace
{
const juce::Identifier partsId ("PARTS");
const juce::Identifier beatsId ("BEATS");
const juce::Identifier chordsId ("CHORDS");
const juce::Identifier notesId ("NOTES");
const juce::Identifier intermediateResultsId ("INTERMEDIATE_RESULTS");

} // namespace

void copyPropertiesFrom (juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undo)
{
    // The framework's own copy answers an invalid source with removeAllProperties, the very call
    // removeEachProperty avoids.
    if (!source.isValid())
    {
        removeEachProperty (target, undo);
        return;
    }
    target.copyPropertiesFrom (source, undo);
}

void removeEachProperty (juce::ValueTree& tree, juce::UndoManager* undo)
{
    // The framework's removeAllProperties (without an undo manager) removes until none is left, and a
    // model property on the tree writes its default back as it hears of each removal: it never ended.
    // Each property present now is removed once; a default written back stays.
    juce::Array<juce::Identifier> names;
    // Names are gathered before the first removal, because removing shifts positions and listeners
    // may add properties meanwhile.
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i));
    for (const auto& name : names)
        tree.removeProperty (name, undo);
}

// Only the time signature passes true: its default 4/4 is written into the tree at once, while the
// other four appear there once set.
Analysis::Analysis (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : ModelObject (std::move (treeToUse), undo), sections (childOf (tree, partsId), undoManager),
      beats (childOf (tree, beatsId), undoManager), chords (childOf (tree, chordsId), undoManager),
      notes (childOf (tree, notesId), undoManager),
      tempo (tree, "tempo", undoManager, Tempo (0.0), false, {}),
      tuningFrequency (tree, "tuningFrequency", undoManager, MusicTheory::Frequency (0.0), false, {}),
      key (tree, "key", undoManager, keyWithoutTonic(), false, {}),
      timeSignature (tree, "timeSignature", undoManager, MusicTheory::TimeSignature::fourFour(), true, {}),
      rms (tree, "rms", undoManager, Level (0.0), false, {})
{
}

Analysis::~Analysis()
{
    releaseDerivedData();
}

juce::ValueTree Analysis::getIntermediateResults()
{
    return tree.getOrCreateChildWithName (intermediateResultsId, undoManager);
}

void Analysis::setIntermediateResults (const juce::ValueTree& source)
{
    auto target = getIntermediateResults();
    // The children are copied, so the source keeps its own, unlike in loadFromTree, which moves
    // the node.
    target.copyPropertiesAndChildrenFrom (source, undoManager);
}

void Analysis::clear()
{
    sections.removeAll();
    beats.removeAll();
    chords.removeAll();
    notes.removeAll();

    // Looked up directly, because getIntermediateResults would create a missing child only for it
    // to be removed.
    const auto intermediate = tree.getChildWithName (intermediateResultsId);
    if (intermediate.isValid())
        tree.removeChild (intermediate, undoManager);

    tempo.writeToTree();
    tuningFrequency.writeToTree();
    key.writeToTree();
    timeSignature.writeToTree();
    rms.writeToTree();

    releaseDerivedData();
}

void Analysis::loadFromTree (juce::ValueTree readTree)
{
    // The list trees' own properties ("firstBarNumber", the sections' "wasModified") are taken over too,
    // so that a saved project gives them back.
    const auto replace = [&readTree, this] (auto& list, const juce::Identifier& type)
    {
        const auto source = readTree.getChildWithName (type);
        list.loadChildren (source);
        // A list missing from the read tree gives an invalid source, which strips the list tree's
        // own properties.
        copyPropertiesFrom (list.getTree(), source, undoManager);
    };
    replace (sections, partsId);
    replace (beats, beatsId);
    replace (chords, chordsId);
    replace (notes, notesId);

    const auto old = tree.getChildWithName (intermediateResultsId);
    if (old.isValid())
        tree.removeChild (old, undoManager);

    auto incoming = readTree.getChildWithName (intermediateResultsId);
    // Appending a tree beneath itself would close a loop, so a node that is this tree or one of
    // its ancestors stays where it is.
    if (incoming.isValid() && !tree.isAChildOf (incoming) && tree != incoming)
    {
        // A node can have only one parent, so it leaves the read tree before it is appended. This
        // removal is not recorded for undo.
        readTree.removeChild (incoming, nullptr);
        tree.appendChild (incoming, undoManager);
    }

    copyPropertiesFrom (tree, readTree, undoManager);
}

void Analysis::notifyListeners()
{
    listeners.call ([] (Listener& l) { l.analysisDataChanged(); });
}

void Analysis::setNormalizationSpectrum (std::shared_ptr<NormalizationSpectrum> spectrum)
{
    normalizationSpectrum = std::move (spectrum);
}

void Analysis::releaseDerivedData()
{
    normalizationSpectrum.reset();
    waveform.reset();
    // The gain goes back to neutral together with the waveform it belongs to.
    waveformGain = 1.0f;
    spectrogram.reset();
    highResolutionPeaks.reset();
    harmonicSums.reset();
}

} // namespace ostrel::Vendrall::Model
