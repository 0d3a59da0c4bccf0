// What a tree costs the framework's reader once the reading door has let it in. Two trees: the largest
// project the program writes itself (a 45-minute song with every lane filled: 22,500 beats and as many
// chords, 45,000 notes, 500 sections, 500 bookmarks each with a plug-in state, a 16 MB cover) and the
// worst tree the door accepts, at every one of its limits at once (nodes, properties, properties of one
// node, children of one node, array elements, distinct names, the bytes of names in all spent on as
// many names of the longest length as they allow, which all share a long prefix, and the bytes beside
// them, in one binary value or in one text). Each is timed through the door (its checks and the
// reader) and through the framework's reader alone; the counters give the tree's counts, which the
// door's limits are set from, and the resident growth of one read in a forked child. Target: the worst
// tree read by the framework in under a second on one core and under 256 MB (run it pinned to one
// core: taskset -c <core>). No Debian library reads the framework's format, so there is no peer in
// this run.

#include "ResidentGrowth.h"

#include <Vendrall/Model/Model.h>
#include <model/ReadingDoor.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace ostrel::Vendrall::Model;
namespace ReadingDoor = ostrel::ReadingDoor;
namespace MT = ostrel::MusicTheory;

constexpr double songSeconds = 45.0 * 60.0;
constexpr int beats = 22500; // 250 beats a minute, in eighths
constexpr int notes = 45000;
constexpr int sections = 500;
constexpr int bookmarks = 500;
constexpr size_t coverBytes = 16 * 1024 * 1024;
constexpr size_t pluginStateBytes = 4096;

juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

const juce::MemoryBlock& largestProject()
{
    static const juce::MemoryBlock bytes = []
    {
        juce::UndoManager undo;
        Model model (&undo);
        auto& file = model.file;
        file.length.set (juce::RelativeTime (songSeconds));
        auto& analysis = file.getAnalysis();
        for (int i = 0; i < beats; ++i)
            analysis.beats.addBeat (i * songSeconds / beats, i % 8);
        for (int i = 0; i < beats; ++i)
            analysis.chords.addChord (i * songSeconds / beats,
                                      MT::Chord (MT::PitchClass::A, MT::ChordType::minor));
        for (int i = 0; i < notes; ++i)
            analysis.notes.addNote (i * songSeconds / notes, MT::Pitch (MT::PitchClass::C, 4), 0.05);
        for (int i = 0; i < sections; ++i)
            analysis.sections.addSection (i * songSeconds / sections, i, "Verse " + juce::String (i));
        juce::PluginDescription plugin;
        plugin.name = "Amp";
        plugin.pluginFormatName = "VST3";
        plugin.fileOrIdentifier = "/usr/lib/vst3/Amp.vst3";
        const PluginState state (plugin, juce::MemoryBlock (pluginStateBytes, true));
        for (int i = 0; i < bookmarks; ++i)
        {
            auto* bookmark = file.getBookmarks().addBookmark (i * songSeconds / bookmarks, 4.0,
                                                              "Bookmark " + juce::String (i));
            bookmark->pluginState.set (state);
        }
        file.getEngineState().pluginState.set (state);
        file.getMetadata().coverArt.set (juce::MemoryBlock (coverBytes, true));
        return treeBytes (file.createProjectTree());
    }();
    return bytes;
}

/** Writes a tree in the framework's binary form by hand, without building it first. */
struct WorstTree
{
    static constexpr int longBytes = static_cast<int> (ReadingDoor::maxNameBytes);
    // Distinct names: short ones of two bytes (a node's properties each have their own), long ones
    // of the longest length; the outermost node's type is one more.
    static constexpr int shortNames = ReadingDoor::maxPropertiesPerNode;
    static constexpr int longNames = ReadingDoor::maxDistinctNames - shortNames - 1;
    static_assert (longNames > 0);

    /** The k-th name read: a long one while the budget of name bytes lasts, then short ones. */
    juce::String nameOf (int k, int shortIndex)
    {
        if (longLeft > 0)
        {
            --longLeft;
            // One long prefix for all: every look-up in the framework's pool of names compares it whole.
            return juce::String::repeatedString ("n", longBytes - 4) +
                   juce::String::toHexString (0x1000 + k % longNames);
        }
        return juce::String::toHexString (0x100 + shortIndex % shortNames).substring (1, 3);
    }

    juce::MemoryBlock make()
    {
        // Every name costs its bytes from one budget: as many long ones as it leaves room for.
        const int nodes = ReadingDoor::maxTreeNodes;
        const int properties = ReadingDoor::maxProperties;
        // (The outermost node's type is long too.)
        const auto shortBytes = static_cast<juce::int64> (nodes + properties) * 2;
        longLeft = static_cast<int> (
            (static_cast<juce::int64> (ReadingDoor::maxNameBytesInAll) - shortBytes) / (longBytes - 2) - 1);

        juce::MemoryOutputStream out;
        int k = 0;
        // The outermost node holds the array and the rest of the bytes; its children are the rest, every
        // one with as many properties as one node may have until they are all used.
        out.writeString (juce::String::repeatedString ("r", longBytes));
        out.writeCompressedInt (2);
        out.writeString (nameOf (k++, 0));
        juce::Array<juce::var> elements;
        elements.insertMultiple (0, "x", ReadingDoor::maxArrayElements);
        juce::var (elements).writeToStream (out);
        out.writeString (nameOf (k++, 1));
        if (fillerIsText)
            juce::var (juce::String::repeatedString ("x", static_cast<int> (fillerBytes)))
                .writeToStream (out);
        else
            juce::var (juce::MemoryBlock (fillerBytes, true)).writeToStream (out);

        // Children in groups under the largest count one node may have.
        const int children = nodes - 1;
        const int groups =
            (children + ReadingDoor::maxChildrenPerNode) / (ReadingDoor::maxChildrenPerNode + 1);
        int propertiesLeft = properties - 2;
        out.writeCompressedInt (groups);
        int made = 0;
        for (int g = 0; g < groups; ++g)
        {
            const int inGroup = std::min (ReadingDoor::maxChildrenPerNode, children - groups - made);
            out.writeString (nameOf (k++, g));
            out.writeCompressedInt (0);
            out.writeCompressedInt (inGroup);
            for (int c = 0; c < inGroup; ++c, ++made)
            {
                out.writeString (nameOf (k++, c));
                const int own = std::min (propertiesLeft, ReadingDoor::maxPropertiesPerNode);
                propertiesLeft -= own;
                out.writeCompressedInt (own);
                for (int p = 0; p < own; ++p)
                {
                    out.writeString (nameOf (k++, p));
                    juce::var ("v").writeToStream (out);
                }
                out.writeCompressedInt (0);
            }
        }
        return out.getMemoryBlock();
    }

    size_t fillerBytes = 0;
    bool fillerIsText = false;
    int longLeft = 0;
};

/** The worst tree, its bytes beside the structure in one binary value or in one text. */
juce::MemoryBlock makeWorstTree (bool fillerIsText)
{
    WorstTree worst;
    worst.fillerIsText = fillerIsText;
    const auto structure = worst.make().getSize();
    worst.fillerBytes = ReadingDoor::maxValueBytes - structure - 16;
    return worst.make();
}

const juce::MemoryBlock& worstTree()
{
    static const auto bytes = makeWorstTree (false);
    return bytes;
}

const juce::MemoryBlock& worstTreeOfText()
{
    static const auto bytes = makeWorstTree (true);
    return bytes;
}

struct Counts
{
    int nodes = 0, properties = 0, mostProperties = 0, mostChildren = 0, arrayElements = 0;
    size_t nameBytes = 0;
    std::set<juce::String> names;

    void add (const juce::var& value)
    {
        if (const auto* array = value.getArray())
            for (const auto& element : *array)
            {
                ++arrayElements;
                add (element);
            }
    }

    void add (const juce::ValueTree& tree)
    {
        ++nodes;
        nameBytes += tree.getType().toString().getNumBytesAsUTF8();
        names.insert (tree.getType().toString());
        properties += tree.getNumProperties();
        mostProperties = std::max (mostProperties, tree.getNumProperties());
        mostChildren = std::max (mostChildren, tree.getNumChildren());
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            nameBytes += tree.getPropertyName (i).toString().getNumBytesAsUTF8();
            names.insert (tree.getPropertyName (i).toString());
            add (tree.getProperty (tree.getPropertyName (i)));
        }
        for (const auto& child : tree)
            add (child);
    }
};

void report (benchmark::State& state, const juce::MemoryBlock& bytes, bool throughTheDoor)
{
    const auto read = [&bytes, throughTheDoor]
    {
        if (throughTheDoor)
            return ReadingDoor::readValueTree (bytes);
        juce::MemoryInputStream in (bytes, false);
        return juce::ValueTree::readFromStream (in);
    };
    const auto tree = read();
    if (!tree.isValid())
    {
        state.SkipWithError ("the tree was not read");
        return;
    }
    Counts counts;
    counts.add (tree);
    state.counters["nodes"] = counts.nodes;
    state.counters["properties"] = counts.properties;
    state.counters["mostProperties"] = counts.mostProperties;
    state.counters["mostChildren"] = counts.mostChildren;
    state.counters["arrayElements"] = counts.arrayElements;
    state.counters["names"] = static_cast<double> (counts.names.size());
    state.counters["nameBytes"] = static_cast<double> (counts.nameBytes);
    state.counters["MB"] = static_cast<double> (bytes.getSize()) / (1024.0 * 1024.0);
    malloc_trim (0); // what earlier runs freed would otherwise hide the growth
    state.counters["grownMB"] = ostrel::bench::peakMegabytes ([&read] { benchmark::DoNotOptimize (read()); });
}

void read (benchmark::State& state, const juce::MemoryBlock& bytes, bool throughTheDoor)
{
    for (auto _ : state)
    {
        if (throughTheDoor)
            benchmark::DoNotOptimize (ReadingDoor::readValueTree (bytes));
        else
        {
            juce::MemoryInputStream in (bytes, false);
            benchmark::DoNotOptimize (juce::ValueTree::readFromStream (in));
        }
    }
    report (state, bytes, throughTheDoor);
}

void BM_LargestProjectThroughTheDoor (benchmark::State& state)
{
    read (state, largestProject(), true);
}
void BM_LargestProjectByTheFramework (benchmark::State& state)
{
    read (state, largestProject(), false);
}
void BM_WorstAcceptedTreeThroughTheDoor (benchmark::State& state)
{
    read (state, worstTree(), true);
}
void BM_WorstAcceptedTreeByTheFramework (benchmark::State& state)
{
    read (state, worstTree(), false);
}

void BM_WorstAcceptedTreeOfTextThroughTheDoor (benchmark::State& state)
{
    read (state, worstTreeOfText(), true);
}
void BM_WorstAcceptedTreeOfTextByTheFramework (benchmark::State& state)
{
    read (state, worstTreeOfText(), false);
}

/**
    The largest project a user can make, as the store writes it and the opening path opens it: the
    45-minute song with every lane filled, a 16 MB cover and plug-in settings at both of the store's bounds:
    four distinct states of 8 MB (the song's and three more, 32 MB stored), and 500 bookmarks of which the
    first 30 hold a copy (each of the song's, the other three in turn), which with the song's reach the
    256 MB the store lets a project open into (it would leave out any later bookmark's and say so).
*/
const juce::MemoryBlock& largestStoredProject()
{
    static const juce::MemoryBlock bytes = []
    {
        // (A little less than 8 MB each: the stored form adds the plug-in's description.)
        constexpr size_t settingsBytes = 8 * 1024 * 1024 - 4096;
        constexpr int distinctSettings = 4;
        constexpr int bookmarksWithSettings = 30;
        Model model (nullptr);
        auto& file = model.file;
        file.length.set (juce::RelativeTime (songSeconds));
        auto& analysis = file.getAnalysis();
        for (int i = 0; i < beats; ++i)
            analysis.beats.addBeat (i * songSeconds / beats, i % 8);
        for (int i = 0; i < beats; ++i)
            analysis.chords.addChord (i * songSeconds / beats,
                                      MT::Chord (MT::PitchClass::A, MT::ChordType::minor));
        for (int i = 0; i < notes; ++i)
            analysis.notes.addNote (i * songSeconds / notes, MT::Pitch (MT::PitchClass::C, 4), 0.05);
        for (int i = 0; i < sections; ++i)
            analysis.sections.addSection (i * songSeconds / sections, i, "Verse " + juce::String (i));
        juce::PluginDescription plugin;
        plugin.name = "Amp";
        plugin.pluginFormatName = "VST3";
        plugin.fileOrIdentifier = "/usr/lib/vst3/Amp.vst3";
        std::vector<PluginState> settings;
        for (int s = 0; s < distinctSettings; ++s)
        {
            juce::MemoryBlock data (settingsBytes);
            juce::Random random (s + 1);
            random.fillBitsRandomly (data.getData(), data.getSize());
            settings.emplace_back (plugin, data);
        }
        file.getEngineState().pluginState.set (settings[0]);
        for (int i = 0; i < bookmarks; ++i)
        {
            auto* bookmark = file.getBookmarks().addBookmark (i * songSeconds / bookmarks, 4.0,
                                                              "Bookmark " + juce::String (i));
            if (i < bookmarksWithSettings)
                bookmark->pluginState.set (settings[static_cast<size_t> (i % distinctSettings)]);
        }
        file.getMetadata().coverArt.set (juce::MemoryBlock (coverBytes, true));
        juce::MemoryOutputStream out;
        if (!file.writeProject (out))
            return juce::MemoryBlock();
        return out.getMemoryBlock();
    }();
    return bytes;
}

void BM_LargestStoredProjectThroughTheOpeningPath (benchmark::State& state)
{
    const auto& bytes = largestStoredProject();
    const auto open = [&bytes]
    {
        juce::MemoryInputStream in (bytes, false);
        Model model (nullptr);
        return model.file.loadFromTree (File::readProject (in)) == 0 &&
               model.file.getBookmarks()[0]->pluginState.get().hasValue();
    };
    if (bytes.isEmpty() || !open())
    {
        state.SkipWithError ("the project was not written or not opened");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (open());
    state.counters["MB"] = static_cast<double> (bytes.getSize()) / (1024.0 * 1024.0);
    malloc_trim (0);
    state.counters["grownMB"] = ostrel::bench::peakMegabytes ([&open] { benchmark::DoNotOptimize (open()); });
}

BENCHMARK (BM_LargestProjectThroughTheDoor)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_LargestProjectByTheFramework)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_WorstAcceptedTreeThroughTheDoor)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_WorstAcceptedTreeByTheFramework)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_WorstAcceptedTreeOfTextThroughTheDoor)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_WorstAcceptedTreeOfTextByTheFramework)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_LargestStoredProjectThroughTheOpeningPath)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
