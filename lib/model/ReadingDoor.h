#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// Every byte the program reads from a file (a project, the settings, a preset, the plug-in load record,
// the scanner's result, a cover, an archive's names) reaches the framework's parsers through here and
// nowhere else (.ci/check-house-rules holds every other file to that). The framework's readers trust
// what they read: its XML parser expands entities without limit and loops on a processing instruction
// inside an element, its value-tree reader loops and allocates as often as a count says, its string
// code reads past the end of invalid UTF-8, its picture decoders allocate what a header announces.
// Each reader here checks the bytes first and refuses: an empty result, never a partial one, so that
// the caller answers with the message of the kind of file it was reading.

namespace ostrel::ReadingDoor
{

/** The largest XML text read: a list of a few thousand known plug-ins is a few megabytes. */
constexpr size_t maxXmlBytes = 16 * 1024 * 1024;
/** The deepest nesting of XML elements read; what the program and the framework write is a few levels. */
constexpr int maxXmlDepth = 64;
/** The largest cover kept (a file beside the song or a picture in its tags): a project holds a cover of
    at most this. */
constexpr size_t maxCoverBytes = 16 * 1024 * 1024;
/** The plug-in settings one project stores, each distinct state once: the song's, and a bookmark's that
    differs from those stored before it (a bookmark with the same settings names them). An amp simulator
    with impulse responses or a captured model, or a sampler, keeps a few megabytes; the store leaves out
    what goes beyond this, and says so. A preset holds one such state. */
constexpr size_t maxStoredPluginStateBytes = 32 * 1024 * 1024;
/** The plug-in settings a project opens into, each bookmark's counted as the copy of its own that the
    document holds: a bookmark that names stored settings costs no bytes in the file, so this bounds what a
    file can make the program hold, as the tree limits below do. 100 bookmarks with 2 MB settings take
    200 MB; with 8 MB settings the store keeps them for the song and its first 30 bookmarks, and says so. */
constexpr size_t maxPluginStateBytesInAll = 256 * 1024 * 1024;
/** The analysis engines' stored states of the longest song the program opens (45 minutes): the chord
    recogniser keeps its pitch series, about 32 KB a second of song (86 MB), the beat and bar trackers
    theirs beside it. */
constexpr size_t maxAnalysisStateBytes = 112 * 1024 * 1024;
/** Everything else of the largest project the program writes (below): the beat grid, chords, notes,
    sections, bookmarks and texts of a 45-minute song take 6 MB of it. */
constexpr size_t maxProjectRestBytes = 16 * 1024 * 1024;
/** The largest inflated project or settings file: what the program writes into a project at most, the
    bounds above that its store keeps to. The store writes nothing that this door would refuse. (The
    framework's reader copies a binary value twice: a tree of this size takes twice as much.) */
constexpr size_t maxInflatedBytes =
    maxCoverBytes + maxStoredPluginStateBytes + maxAnalysisStateBytes + maxProjectRestBytes;
/** The largest value or value tree read without compression (a preset, a plug-in state). */
constexpr size_t maxValueBytes = maxInflatedBytes;

/** What one value tree read may hold. The framework's reader spends time and memory on every node,
    property, array element and name, not only on bytes: a node is a shared object of its own, every
    name is read byte by byte and looked up in the pool of names (a new one moves the pool), each
    property is looked for among the node's earlier ones, and a node's children are reserved at once.
    The largest tree the program writes, the project of a 45-minute song with every lane filled
    (22,500 beats and as many chords at 250 beats a minute in eighths, 45,000 notes, 500 sections, 500
    bookmarks with plug-in states, a 16 MB cover), holds 91,000 nodes, 274,000 properties, 45,000
    children of one node, 41 names of 2.7 MB in all; the settings hold about 50 properties in one node,
    the bookmarks' ranges a few thousand array elements, and no name is longer than 28 bytes. That
    project is already far beyond a real one (a song of 4 minutes has a tenth of it); the limits are
    more than one and a half times it, and a tree at every limit at once is read by the framework in
    well under a second and 256 MB on one core (bench/readingdoor_bench.cpp), where twice it took more
    than a second. */
constexpr int maxTreeNodes = 150000;
constexpr int maxChildrenPerNode = 75000;
constexpr int maxProperties = 450000;
constexpr int maxPropertiesPerNode = 128;
constexpr int maxArrayElements = 20000;
constexpr int maxDistinctNames = 256;
constexpr size_t maxNameBytes = 48;
/** The bytes of every node's type and property name read together: each is read a byte at a time and
    compared byte by byte in the pool of names. */
constexpr size_t maxNameBytesInAll = 4 * 1024 * 1024;
/** The largest picture decoded: a cover is shown at a few hundred pixels; 32 megapixels take 128 MB. */
constexpr int maxPictureSide = 16384;
constexpr juce::int64 maxPicturePixels = 32 * 1024 * 1024;
/** The most scans of a progressive JPEG decoded (each one goes over the whole picture; encoders write
    about ten), and the most warnings of a damaged one before its decoding ends. */
constexpr int maxPictureScans = 100;
constexpr int maxPictureWarnings = 32;

//==============================================================================
/** The length of the well-formed UTF-8 sequence at p (1 to 4) within the bytes left, or 0 for a zero
    byte or a byte that starts none (a stray continuation byte, a truncated, overlong or surrogate
    sequence, a value above U+10FFFF). */
size_t utf8SequenceLength (const unsigned char* p, size_t left);

/** Whether all the bytes are well-formed UTF-8 without a zero byte. */
bool isValidUtf8 (const void* bytes, size_t numBytes);

/** The text of the bytes when they are valid UTF-8 (an empty text for none); refused otherwise. */
std::optional<juce::String> readText (const void* bytes, size_t numBytes);

//==============================================================================
/** The bytes of a regular file of at most limit bytes, read whole; none for anything else (a missing
    file, a pipe, a device, a socket, or a link to one, a file larger than the limit), with the reason in
    words when asked for. Every file the program reads for its content comes through here. */
std::optional<juce::MemoryBlock> readFile (const juce::File& file, size_t limit,
                                           juce::String* whyNot = nullptr);
/** Whether the file is a regular one (or a link to one), which a stream may read to its end: opening a
    pipe waits for a writer, and a device may never end. For files read as a stream (an archive). */
bool isRegularFile (const juce::File& file);

//==============================================================================
/** Whether the bytes are XML text the parser may see: at most maxXmlBytes of valid UTF-8 (an optional
    byte-order mark and trailing zero bytes aside), no document type declaration, no processing
    instruction but the declaration at the start, no entity but the five predefined and numeric ones of
    a character, every tag closed within the text and nesting within maxXmlDepth. */
bool isAcceptableXml (const void* bytes, size_t numBytes);

/** The outermost element of acceptable XML text; null when refused or not XML. */
std::unique_ptr<juce::XmlElement> readXml (const void* bytes, size_t numBytes);
std::unique_ptr<juce::XmlElement> readXml (const juce::MemoryBlock& block);
std::unique_ptr<juce::XmlElement> readXml (const juce::String& text);
/** The file's outermost element; null for a file readFile refuses (limit maxXmlBytes) or refused text. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file);

//==============================================================================
/** Whether the bytes are exactly one value tree in the framework's binary form that its reader takes
    without trusting a count: every count fits the bytes left, nothing is read beyond the end, nesting
    stays bounded and what the reader builds stays within the limits above. */
bool isWholeValueTree (const void* data, size_t size);

/** The tree of the bytes; an invalid tree when refused. What is not UTF-8 does not refuse it: a text
    value keeps its valid bytes and has U+FFFD for each other one, a property whose name is not UTF-8 and
    a child whose type is not are left out (the outermost node's type must be UTF-8). */
juce::ValueTree readValueTree (const void* data, size_t size);
juce::ValueTree readValueTree (const juce::MemoryBlock& block);

/** Exactly one value in the framework's binary form, checked and repaired as the values of a tree;
    refused otherwise. */
std::optional<juce::var> readValue (const void* data, size_t size);
/** The value a file holds; refused for a file larger than maxValueBytes or one that is not one value. */
std::optional<juce::var> readValueFile (const juce::File& file);

//==============================================================================
/** Inflates one complete zlib stream (its checksum included, nothing after it) into out; false when the
    data is anything else or inflates to more than limit bytes, which it stops at. */
bool inflate (const void* data, size_t size, size_t limit, juce::MemoryBlock& out);

/** One value tree in a zlib stream (the project and settings files): at most maxInflatedBytes read
    from the stream and inflated; an invalid tree when refused. */
juce::ValueTree readCompressedTree (juce::InputStream& stream);

//==============================================================================
/** One entry of a ZIP archive's directory. */
struct ZipEntry
{
    juce::String name;
    juce::int64 compressedSize = 0;
    juce::int64 uncompressedSize = 0;
    juce::int64 headerOffset = 0;
};

/** The entries of a ZIP archive's directory, found where the framework's reader finds it and read whole:
    the end record and every entry record inside the file, each entry's data before the directory, every
    name valid UTF-8 without a zero byte; none when anything is cut off or damaged (the reader would
    decode names from stale or foreign bytes). An archive without an end record has no entries. The
    stream's position is left anywhere. */
std::optional<std::vector<ZipEntry>> readZipDirectory (juce::InputStream& archive);

//==============================================================================
struct PictureSize
{
    int width = 0;
    int height = 0;
};

/** The dimensions a PNG, JPEG or GIF header announces, read without decoding; none for anything else or
    a header that ends early. */
std::optional<PictureSize> readPictureSize (const void* data, size_t size);

/** Whether the header announces a picture within maxPictureSide and maxPicturePixels; a decoder may
    allocate its pixels only after this. */
bool isPictureWithinLimits (const void* data, size_t size);

} // namespace ostrel::ReadingDoor
