#pragma once

// What the project fuzz targets and their seed maker share: the stored project the targets put a
// fuzzed part into, and what the first byte of an input says the rest is.
//
// The first byte's low two bits: 0, the project file as stored; 1, the bytes of its binary value tree
// (compressed here, so that the search reaches the tree's form and contents instead of the
// compression); 2, the bytes of the plug-in state nested in the stored project's engine state; 3, the
// bytes of the stored project's cover picture.

#include <Vendrall/Model/CompressedTree.h>
#include <Vendrall/Model/Model.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>

namespace vendrallfuzz
{
enum ProjectPart
{
    storedFile = 0,
    treeBytes = 1,
    nestedPluginState = 2,
    coverPicture = 3
};

/** The tree of a project with something in every branch: a plug-in state, a cover, bookmarks. */
inline juce::ValueTree makeProjectTree (const juce::MemoryBlock& cover)
{
    using namespace ostrel::Vendrall::Model;
    juce::UndoManager undo;
    Model model (&undo);
    auto& file = model.file;
    file.sampleRate.set (ostrel::MusicTheory::Frequency (44100.0));
    file.numChannels.set (2);
    file.length.set (juce::RelativeTime (60.0));
    file.getMetadata().trackName.set ("Title \xc3\xa4");
    file.getMetadata().artist.set ("Artist");
    file.getMetadata().album.set ("Album");
    file.getMetadata().coverArt.set (cover);
    for (int i = 0; i < 8; ++i)
        file.getAnalysis().beats.addBeat (0.5 * i, i % 4);
    file.getAnalysis().sections.addSection (0.0, 0, "Intro");
    juce::PluginDescription description;
    description.name = "Amp";
    description.pluginFormatName = "VST3";
    description.fileOrIdentifier = "/usr/lib/vst3/Amp.vst3";
    description.uniqueId = 11;
    description.manufacturerName = "Maker";
    file.getEngineState().pluginState.set (PluginState (description, juce::MemoryBlock ("state", 5)));
    file.getBookmarks().addBookmark (12.0, 2.0, "Solo");
    return file.createProjectTree();
}

inline juce::MemoryBlock compressed (const void* data, std::size_t size)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zlib (out);
        zlib.write (data, size);
    }
    return out.getMemoryBlock();
}

inline juce::MemoryBlock storedProject (const juce::ValueTree& tree)
{
    // Compressed as it is: the program's writer would refuse a tree beyond the reader's bounds, which is
    // what the reader must meet here.
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zlib (out);
        tree.writeToStream (zlib);
    }
    return out.getMemoryBlock();
}

/** The project file an input stands for. */
inline juce::MemoryBlock projectFileOf (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return {};
    const auto part = data[0] & 3;
    const auto* rest = data + 1;
    const auto restSize = size - 1;
    if (part == storedFile)
        return juce::MemoryBlock (rest, restSize);
    if (part == treeBytes)
        return compressed (rest, restSize);

    auto tree = makeProjectTree (juce::MemoryBlock ("\x89PNG", 4));
    const juce::var bytes (juce::MemoryBlock (rest, restSize));
    if (part == nestedPluginState)
        tree.getChildWithName ("ENGINESTATE").setProperty ("pluginState", bytes, nullptr);
    else
        tree.getChildWithName ("METADATA").setProperty ("coverArt", bytes, nullptr);
    return storedProject (tree);
}

inline bool isValidText (const juce::String& text)
{
    return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), 1 << 30);
}

/** Whether every text in the tree, its types, names and text values, is valid UTF-8. */
inline bool allTextValid (const juce::ValueTree& tree)
{
    if (!isValidText (tree.getType().toString()))
        return false;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        if (!isValidText (name.toString()) || (value.isString() && !isValidText (value.toString())))
            return false;
    }
    for (const auto& child : tree)
        if (!allTextValid (child))
            return false;
    return true;
}
} // namespace vendrallfuzz
