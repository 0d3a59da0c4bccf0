// What a tree costs the framework's reader once the reading door has let it in. Two trees: the largest
// project the program writes itself (a 45-minute song with every lane filled: 22,500 beats and as many
// chords, 45,000 notes, 500 sections, 500 bookmarks each with a plug-in state, a 16 MB cover, the
// analysis engines' states at the bound on them) and the
// worst tree the door accepts, at every one of its limits at once (nodes, properties, properties of one
// node, children of one node, array elements, distinct names, the bytes of names in all spent on as
// many names of the longest length as they allow, which all share a long prefix, and the bytes beside
// them, in one binary value or in one text). Each is timed through the door (its checks and the
// reader) and through the framework's reader alone; the counters give the tree's counts, which the
// door's limits are set from, and the resident growth of one read in a forked child. Target: the worst
// tree read by the framework in under a second on one core and under 256 MB (run it pinned to one
// core: taskset -c <core>).
//
// Then the whole opening path, as the program opens a project (BM_Open*): through the door, the
// reader and the repair, the document cleared of the same project and loaded, the input plug-in's
// state read and the cover decoded. The inputs: each list at the bound of one node's children without
// properties (every object writes its defaults), beats and chords at the bound of nodes, the longest
// text to repair the door takes (alone, at the end of the deepest chain of nodes, in the deepest
// nesting of arrays), covers at the bounds on pixels and scans, and the largest project the program
// writes, also with the song's plug-in settings at the store's bound (a project at the door's inflated
// bound); and the known plug-ins the settings hold, as large as the door reads XML, read at every
// start. Target: the worst of them in at most 2 s on one core of an idle machine, in at most 256 MB or,
// for a project that inflates to more, a few times what it inflates to. No Debian library reads the
// framework's format, so there is no peer in this run.

#include "ResidentGrowth.h"

#include <Vendrall/Library/CoverPicture.h>
#include <Vendrall/Model/BoundaryProjects.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Plugins/KnownPlugins.h>
#include <model/ReadingDoor.h>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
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

/** A stored engine state of that many bytes: random values of four bits, which the inflater decodes
    slowest (a code for every byte, no repeats to copy). */
juce::MemoryBlock engineState (size_t size, int seed)
{
    juce::MemoryBlock block (size);
    juce::Random random (seed);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<juce::uint8> (random.nextInt (16));
    return block;
}

/** The largest project the program writes: a 45-minute song with every lane filled, a 16 MB cover, the
    analysis engines' states at the bound on them (the chord recogniser's series the most of it), 500
    bookmarks with plug-in settings, and the song's own settings of the given size (at most the store's
    bound on all of them: the project then inflates to the door's bound). */
juce::MemoryBlock makeLargestProject (size_t songPluginStateBytes)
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
    juce::ValueTree states ("INTERMEDIATE_RESULTS");
    constexpr size_t trackersBytes = 8 * 1024 * 1024;
    states.setProperty ("stavixDataChunk", engineState (trackersBytes, 1), nullptr);
    states.setProperty ("harvikDataChunk",
                        engineState (ReadingDoor::maxAnalysisStateBytes - trackersBytes, 2), nullptr);
    analysis.setIntermediateResults (states);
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
    file.getEngineState().pluginState.set (PluginState (plugin, engineState (songPluginStateBytes, 3)));
    file.getMetadata().coverArt.set (juce::MemoryBlock (coverBytes, true));
    return treeBytes (file.createProjectTree());
}

const juce::MemoryBlock& largestProject()
{
    static const juce::MemoryBlock bytes = makeLargestProject (pluginStateBytes);
    return bytes;
}

/** The largest project with the song's plug-in settings at the store's bound on all of them (less what
    the bookmarks' take): as much as the door lets a project inflate to. */
const juce::MemoryBlock& largestProjectAtTheInflatedBound()
{
    static const juce::MemoryBlock bytes =
        makeLargestProject (ReadingDoor::maxStoredPluginStateBytes - (bookmarks + 1) * pluginStateBytes);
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

//==============================================================================
// The whole opening path, as the program opens a project's bytes: through the door and the reader, the
// document cleared (of the same project, opened before) and loaded, the input plug-in's state read and
// the cover decoded.

namespace boundary = ostrel::Vendrall::Model::boundary;

bool openProject (Model& model, const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    auto content = File::readProject (in);
    if (content.status != ostrel::Vendrall::ProjectFileContent::ok)
        return false;
    model.file.clear();
    if (model.file.loadFromTree (std::move (content)) != 0)
        return false;
    benchmark::DoNotOptimize (model.file.getEngineState().pluginState.get());
    const auto cover = model.file.getMetadata().coverArt.get();
    benchmark::DoNotOptimize (ostrel::Vendrall::decodeCoverPicture (cover.getData(), cover.getSize()));
    return true;
}

void open (benchmark::State& state, const juce::MemoryBlock& bytes)
{
    juce::UndoManager undo;
    Model model (&undo);
    // The song opened before is the same project: clearing it is part of the path.
    if (!openProject (model, bytes))
    {
        state.SkipWithError ("the project was not opened");
        return;
    }
    for (auto _ : state)
        openProject (model, bytes);
    state.counters["fileKB"] = static_cast<double> (bytes.getSize()) / 1024.0;
    malloc_trim (0);
    state.counters["grownMB"] = ostrel::bench::peakMegabytes (
        [&bytes]
        {
            juce::UndoManager scratchUndo;
            Model scratch (&scratchUndo);
            openProject (scratch, bytes);
        });
}

void BM_OpenListAtItsBound (benchmark::State& state)
{
    const auto& list = boundary::listKinds[state.range (0)];
    state.SetLabel (list.name);
    open (state, boundary::listWithoutProperties (list, ReadingDoor::maxChildrenPerNode));
}

void BM_OpenBeatsAndChordsAtTheNodeBound (benchmark::State& state)
{
    open (state, boundary::beatsAndChordsAtTheNodeBound());
}

void BM_OpenTextToRepair (benchmark::State& state)
{
    static constexpr const char* names[] = {"flat", "at the end of the deepest chain of nodes",
                                            "in the deepest nesting of arrays"};
    state.SetLabel (names[state.range (0)]);
    open (state, boundary::textToRepair (static_cast<boundary::Nesting> (state.range (0)),
                                         boundary::longestTextToRepair));
}

void BM_OpenLargestProject (benchmark::State& state)
{
    static constexpr const char* names[] = {"as the program writes it",
                                            "with the song's plug-in settings at the store's bound"};
    state.SetLabel (names[state.range (0)]);
    const auto& tree = state.range (0) == 0 ? largestProject() : largestProjectAtTheInflatedBound();
    state.counters["inflatedMB"] = static_cast<double> (tree.getSize()) / (1024.0 * 1024.0);
    open (state, boundary::compressedProject (tree));
}

/** The side of a square picture at the door's bound on pixels. */
const int sideAtThePixelBound =
    static_cast<int> (std::sqrt (static_cast<double> (ReadingDoor::maxPicturePixels)));

/** A colour JPEG of the given side, a gradient with some noise in it (so that coefficients are coded
    in every block, within the bound on a cover's bytes), baseline (no scans given) or progressive of
    that many scans. */
juce::MemoryBlock jpegCover (int side, int progressiveScans = 0)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* encoded = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &encoded, &size);
    info.image_width = static_cast<JDIMENSION> (side);
    info.image_height = static_cast<JDIMENSION> (side);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults (&info);
    // The DC coefficients of all components, then one AC coefficient of one component a scan.
    std::vector<jpeg_scan_info> scans{{3, {0, 1, 2}, 0, 0, 0, 0}};
    for (int i = 0; static_cast<int> (scans.size()) < progressiveScans; ++i)
        scans.push_back ({1, {i % 3}, i / 3 + 1, i / 3 + 1, 0, 0});
    if (progressiveScans > 0)
    {
        info.scan_info = scans.data();
        info.num_scans = static_cast<int> (scans.size());
    }
    jpeg_start_compress (&info, TRUE);
    std::vector<JSAMPLE> row (static_cast<size_t> (side) * 3);
    juce::Random random (1);
    while (info.next_scanline < info.image_height)
    {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<JSAMPLE> (
                (i + info.next_scanline * 2 + static_cast<size_t> (random.nextInt (24))) & 0xff);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    juce::MemoryBlock block (encoded, size);
    std::free (encoded);
    return block;
}

bool decodes (const juce::MemoryBlock& cover)
{
    return ostrel::Vendrall::decodeCoverPicture (cover.getData(), cover.getSize()).isValid();
}

/** The pixels of scans of a progressive picture the decoder goes over at most: ten pictures at the
    bound on pixels. */
constexpr double mostPixelsOfScans = static_cast<double> (ReadingDoor::maxPicturePixels) * 10.0;

/** The worst progressive JPEG the decoder takes of the most pixels: the largest side whose coefficients
    (two bytes each, one and a half a pixel in the encoder's 4:2:0 form) its memory bound holds, found
    by trying down from there in steps of a block of 16 pixels, of as many scans as the bound on their
    pixels leaves. */
juce::MemoryBlock largestProgressiveJpegTaken()
{
    constexpr double decoderMemory = 64.0 * 1024 * 1024;
    for (int side = static_cast<int> (std::sqrt (decoderMemory / 3.0)) / 16 * 16; side > 16; side -= 16)
    {
        const auto scans = static_cast<int> (mostPixelsOfScans / (static_cast<double> (side) * side));
        auto cover = jpegCover (side, std::min (scans, ReadingDoor::maxPictureScans));
        if (decodes (cover))
            return cover;
    }
    return {};
}

/** The worst progressive JPEG the decoder takes of the most scans: the largest side the bound on their
    pixels leaves for them. */
juce::MemoryBlock mostScannedProgressiveJpegTaken()
{
    const auto side = static_cast<int> (std::sqrt (mostPixelsOfScans / ReadingDoor::maxPictureScans));
    return jpegCover (side, ReadingDoor::maxPictureScans);
}

/** A 16-bit interlaced PNG with an alpha channel of the given side, its rows all alike. */
juce::MemoryBlock pngCover (int side)
{
    juce::MemoryOutputStream out;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    png_set_write_fn (
        png, &out,
        [] (png_structp p, png_bytep data, png_size_t length)
        { static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (p))->write (data, length); },
        nullptr);
    png_set_IHDR (png, info, static_cast<png_uint_32> (side), static_cast<png_uint_32> (side), 16,
                  PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                  PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    std::vector<png_byte> row (static_cast<size_t> (side) * 8);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<png_byte> (i * 7);
    const int passes = png_set_interlace_handling (png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < side; ++y)
            png_write_row (png, row.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return out.getMemoryBlock();
}

/** A project that holds the cover (its "coverArt"). */
juce::MemoryBlock projectWithCover (const juce::MemoryBlock& cover)
{
    auto root = boundary::projectRoot();
    juce::ValueTree metadata ("METADATA");
    metadata.setProperty ("coverArt", cover, nullptr);
    root.appendChild (metadata, nullptr);
    return boundary::compressedProject (root);
}

void BM_OpenCover (benchmark::State& state)
{
    static constexpr const char* names[] = {
        "baseline JPEG at the bound on pixels", "progressive JPEG at the bounds on pixels and scans",
        "16-bit interlaced PNG with alpha at the bound on pixels",
        "progressive JPEG of the most pixels the decoder takes, of as many scans as their bound leaves",
        "progressive JPEG at the bound on scans, of as many pixels as their bound leaves"};
    state.SetLabel (names[state.range (0)]);
    const auto cover = [&state]
    {
        switch (state.range (0))
        {
        case 0:
            return jpegCover (sideAtThePixelBound);
        case 1:
            return jpegCover (sideAtThePixelBound, ReadingDoor::maxPictureScans);
        case 2:
            return pngCover (sideAtThePixelBound);
        case 3:
            return largestProgressiveJpegTaken();
        default:
            return mostScannedProgressiveJpegTaken();
        }
    }();
    state.counters["coverMB"] = static_cast<double> (cover.getSize()) / (1024.0 * 1024.0);
    if (const auto size = ReadingDoor::readPictureSize (cover.getData(), cover.getSize()))
        state.counters["side"] = static_cast<double> (size->width);
    if (!decodes (cover))
        state.counters["refused"] = 1;
    open (state, projectWithCover (cover));
}

/** The settings' list of known plug-ins as large as the door reads XML: descriptions and blacklisted
    files by turns, each distinct. */
juce::MemoryBlock knownPluginsAtTheXmlBound()
{
    juce::MemoryOutputStream text;
    text << "<KNOWNPLUGINS>";
    for (int i = 0; text.getDataSize() < ReadingDoor::maxXmlBytes - 100; ++i)
        text << "<PLUGIN name=\"p" << i << "\" format=\"VST3\" file=\"/p/" << i << ".vst3\" uid=\"1\"/>"
             << "<BLACKLISTED id=\"/b/" << i << ".vst3\"/>";
    text << "</KNOWNPLUGINS>";
    return text.getMemoryBlock();
}

/** The known plug-ins read at every start, from the settings' text of them through the door's XML
    reader into the list (its first descriptions and files, the rest left out). */
void BM_RestoreKnownPlugins (benchmark::State& state)
{
    struct Quiet : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } quiet;
    juce::Logger::setCurrentLogger (&quiet);
    const auto block = knownPluginsAtTheXmlBound();
    const auto restore = [&block]
    {
        juce::KnownPluginList list;
        ostrel::Vendrall::restoreKnownPluginList (list, block);
        return list.getNumTypes();
    };
    if (restore() != ostrel::Vendrall::maxKnownPlugins)
        state.SkipWithError ("the list was not restored to its bound");
    for (auto _ : state)
        benchmark::DoNotOptimize (restore());
    state.counters["textKB"] = static_cast<double> (block.getSize()) / 1024.0;
    malloc_trim (0);
    state.counters["grownMB"] = ostrel::bench::peakMegabytes ([&restore] { restore(); });
    juce::Logger::setCurrentLogger (nullptr);
}

BENCHMARK (BM_OpenCover)->DenseRange (0, 4)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK (BM_OpenListAtItsBound)->DenseRange (0, 4)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_OpenBeatsAndChordsAtTheNodeBound)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_OpenTextToRepair)->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_OpenLargestProject)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_RestoreKnownPlugins)->Unit (benchmark::kMillisecond)->UseRealTime();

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
