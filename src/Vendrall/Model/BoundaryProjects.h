#pragma once

// Projects at the reading door's bounds, as a hostile or damaged file may hold them, for the tests, the
// benchmark and the fuzz targets' seeds of the opening path: lists with as many children as one node may
// have, none with a property (each object then writes its defaults), and texts of bytes that are not
// UTF-8 at the end of the deepest chains of nodes or arrays (each byte repaired into three).

#include <Vendrall/Model/ApplicationVersion.h>
#include <Vendrall/Model/CompressedTree.h>
#include <model/ReadingDoor.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace ostrel::Vendrall::Model::boundary
{

/** A project's root as the program writes it. */
inline juce::ValueTree projectRoot()
{
    juce::ValueTree root ("FILE");
    root.setProperty (appId, applicationName, nullptr);
    root.setProperty (appVersionId, getApplicationVersionText(), nullptr);
    root.setProperty ("fileVersion", "1.0.0", nullptr);
    return root;
}

inline juce::MemoryBlock compressedProject (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    writeCompressedTree (tree, out);
    return out.getMemoryBlock();
}

/** A tree's bytes in the project file's framing. */
inline juce::MemoryBlock compressedProject (const juce::MemoryBlock& treeBytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zlib (out);
        zlib.write (treeBytes.getData(), treeBytes.getSize());
    }
    return out.getMemoryBlock();
}

/** One of the document's lists: its node (under "ANALYSIS", but for the bookmarks) and its children. */
struct ListKind
{
    const char* name;
    const char* node;
    const char* childType;
};

inline constexpr ListKind listKinds[] = {{"beats", "BEATS", "BEAT"},
                                         {"chords", "CHORDS", "CHORD"},
                                         {"notes", "NOTES", "NOTE"},
                                         {"sections", "PARTS", "PART"},
                                         {"bookmarks", "BOOKMARKS", "BOOKMARK"}};
inline constexpr const ListKind& beatList = listKinds[0];
inline constexpr const ListKind& chordList = listKinds[1];

/** The children two lists may have at once: the nodes but the root, the analysis and the two lists. */
inline constexpr int childrenOfTwoListsAtTheNodeBound = (ReadingDoor::maxTreeNodes - 4) / 2;

inline void addList (juce::ValueTree& root, const ListKind& list, int children)
{
    juce::ValueTree node (list.node);
    for (int i = 0; i < children; ++i)
        node.appendChild (juce::ValueTree (list.childType), nullptr);
    if (juce::String (list.node) == "BOOKMARKS")
        root.appendChild (node, nullptr);
    else
        root.getOrCreateChildWithName ("ANALYSIS", nullptr).appendChild (node, nullptr);
}

/** A project whose one list has the given number of children, none with a property. */
inline juce::MemoryBlock listWithoutProperties (const ListKind& list, int children)
{
    auto root = projectRoot();
    addList (root, list, children);
    return compressedProject (root);
}

/** Beats and chords without properties, as many of each as the bound on nodes leaves for two lists. */
inline juce::MemoryBlock beatsAndChordsAtTheNodeBound()
{
    auto root = projectRoot();
    addList (root, beatList, childrenOfTwoListsAtTheNodeBound);
    addList (root, chordList, childrenOfTwoListsAtTheNodeBound);
    return compressedProject (root);
}

/** Where the text to repair lies: in a property of a node below the intermediate results, alone, at the
    end of the deepest chain of nodes the door reads, or in the deepest nesting of arrays. */
enum class Nesting
{
    flat,
    nodes,
    arrays
};

inline constexpr int deepestNesting = 250;

/** The project with a text of that many bytes that are not UTF-8 (0xff), written by hand: the framework
    would not write such a text. */
inline juce::MemoryBlock textToRepair (Nesting nesting, size_t textBytes)
{
    juce::MemoryOutputStream out;
    const auto node = [&out] (const char* type, int numProperties)
    {
        out.writeString (type);
        out.writeCompressedInt (numProperties);
    };
    const auto root = projectRoot();
    node ("FILE", root.getNumProperties());
    for (int i = 0; i < root.getNumProperties(); ++i)
    {
        out.writeString (root.getPropertyName (i).toString());
        root.getProperty (root.getPropertyName (i)).writeToStream (out);
    }
    out.writeCompressedInt (1);
    node ("ANALYSIS", 0);
    out.writeCompressedInt (1);
    node ("INTERMEDIATE_RESULTS", 0);
    const int chain = nesting == Nesting::nodes ? deepestNesting : 0;
    for (int i = 0; i < chain; ++i)
    {
        out.writeCompressedInt (1);
        node ("n", 0);
    }
    out.writeCompressedInt (1);
    node ("t", 1);
    out.writeString ("x");
    for (int i = 0; nesting == Nesting::arrays && i < deepestNesting; ++i)
    {
        out.writeCompressedInt (1); // the array's size, which the reader does not use
        out.writeByte (7);          // an array ...
        out.writeCompressedInt (1); // ... of one element
    }
    out.writeCompressedInt (static_cast<int> (textBytes + 2));
    out.writeByte (5); // a text, with its terminating zero
    out.writeRepeatedByte (0xff, textBytes);
    out.writeByte (0);
    out.writeCompressedInt (0); // the last node's children; the nodes above it have no more
    return compressedProject (out.getMemoryBlock());
}

/** The longest such text the door takes: its repair, three bytes for each, within the inflated bound
    (the repaired form's counts take a few kilobytes more than the file's). */
inline constexpr size_t longestTextToRepair = (ReadingDoor::maxInflatedBytes - 64 * 1024) / 3;
/** A text as long as the inflated bound leaves room for, whose repair would be three times that. */
inline constexpr size_t textToRepairAtTheInflatedBound = ReadingDoor::maxInflatedBytes - 64 * 1024;

} // namespace ostrel::Vendrall::Model::boundary
