#include <model/ReadingDoor.h>

#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace ostrel::ReadingDoor
{
namespace
{
bool startsWith (const unsigned char* bytes, size_t size, size_t position, const char* text)
{
    const auto length = std::strlen (text);
    return size - position >= length && std::memcmp (bytes + position, text, length) == 0;
}

/** Where text starts at or after position, or size. */
size_t find (const unsigned char* bytes, size_t size, size_t position, const char* text)
{
    for (; position < size; ++position)
        if (startsWith (bytes, size, position, text))
            return position;
    return size;
}

bool isHexDigit (unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/** The length of the entity reference at position when it is one of the five predefined ones or names
    a character (not zero, not a surrogate, at most U+10FFFF); 0 for anything else. */
size_t entityLength (const unsigned char* bytes, size_t size, size_t position)
{
    for (const auto* named : {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"})
        if (startsWith (bytes, size, position, named))
            return std::strlen (named);

    if (!startsWith (bytes, size, position, "&#"))
        return 0;
    auto i = position + 2;
    const bool hex = i < size && (bytes[i] == 'x' || bytes[i] == 'X');
    if (hex)
        ++i;
    const auto digitsStart = i;
    juce::uint32 value = 0;
    constexpr size_t maxDigits = 8;
    while (i < size && i - digitsStart < maxDigits &&
           (hex ? isHexDigit (bytes[i]) : juce::isPositiveAndBelow (bytes[i] - '0', 10)))
    {
        const auto c = bytes[i];
        const auto digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * (hex ? 16u : 10u) + static_cast<juce::uint32> (digit);
        ++i;
    }
    if (i == digitsStart || i >= size || bytes[i] != ';')
        return 0;
    if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    return i + 1 - position;
}

/** Walks the text's markup as the framework's parser will meet it; see isAcceptableXml. */
bool isAcceptableMarkup (const unsigned char* bytes, size_t size)
{
    size_t position = 0;
    if (startsWith (bytes, size, 0, "\xef\xbb\xbf"))
        position = 3;
    while (position < size && juce::CharacterFunctions::isWhitespace (static_cast<char> (bytes[position])))
        ++position;
    if (startsWith (bytes, size, position, "<?xml"))
    {
        const auto end = find (bytes, size, position, "?>");
        if (end == size)
            return false;
        position = end + 2;
    }

    int depth = 0;
    bool sawElement = false;
    while (position < size)
    {
        const auto c = bytes[position];
        if (c == '&')
        {
            const auto length = entityLength (bytes, size, position);
            if (length == 0)
                return false;
            position += length;
            continue;
        }
        if (c != '<')
        {
            ++position;
            continue;
        }

        if (startsWith (bytes, size, position, "<!--"))
        {
            const auto end = find (bytes, size, position + 4, "-->");
            if (end == size)
                return false;
            position = end + 3;
            continue;
        }
        if (startsWith (bytes, size, position, "<![CDATA["))
        {
            const auto end = find (bytes, size, position + 9, "]]>");
            if (end == size)
                return false;
            position = end + 3;
            continue;
        }
        if (position + 1 >= size || bytes[position + 1] == '!' || bytes[position + 1] == '?')
            return false;
        if (bytes[position + 1] == '/')
        {
            const auto end = find (bytes, size, position, ">");
            if (end == size || --depth < 0)
                return false;
            position = end + 1;
            continue;
        }

        // An opening tag: its attribute values may hold '>' and entities, but no markup.
        auto i = position + 1;
        unsigned char quote = 0;
        for (; i < size; ++i)
        {
            const auto t = bytes[i];
            if (t == '<')
                return false;
            if (t == '&')
            {
                const auto length = entityLength (bytes, size, i);
                if (length == 0)
                    return false;
                i += length - 1;
                continue;
            }
            if (quote != 0)
            {
                if (t == quote)
                    quote = 0;
                continue;
            }
            if (t == '"' || t == '\'')
                quote = t;
            else if (t == '>')
                break;
        }
        if (i == size)
            return false;
        if (bytes[i - 1] != '/' && ++depth > maxXmlDepth)
            return false;
        sawElement = true;
        position = i + 1;
    }
    return sawElement;
}

//==============================================================================
/**
    Walks the framework's binary value-tree form step by step as its reader does, without building
    anything. The framework's reader trusts counts: a declared count of properties or array elements
    loops that often over an exhausted stream, a child count is allocated before any child is read, and
    deep nesting recurses without limit; its string code reads past the end of an invalid sequence. So
    every count must fit the bytes that are left, nothing may be read beyond the end, nesting stays
    within maxDepth, and what the reader will build stays within the limits of the header (its time and
    memory grow with nodes, properties, array elements and new names, not with bytes).

    A text value or a name that is not UTF-8, or a number that is not finite, does not refuse the tree:
    with a stream to write to, the walk writes the tree's repaired form there (each byte of a text value
    that belongs to no UTF-8 sequence replaced by U+FFFD; a property whose name is not UTF-8, a property
    whose value holds a number that is not finite, and a child whose type is not UTF-8 left out), which
    the reader then reads instead. It is written in one pass: a count known only once what it counts is
    written takes a place of fixed size, filled in afterwards, and a property found to hold a number that
    is not finite is taken back.
*/
class ValueForm
{
public:
    ValueForm (const void* data, size_t size, juce::OutputStream* repairedForm = nullptr)
        : bytes (static_cast<const juce::uint8*> (data)), size (size), out (repairedForm)
    {
    }

    bool wholeTree() { return bytes != nullptr && tree (0, out) == Tree::valid && position == size; }
    // A value read alone has no property to leave out: one that holds a number that is not finite is
    // refused.
    bool wholeValue() { return bytes != nullptr && value (0, out) && position == size && !sawNotFinite; }
    /** Whether the walk met text to repair or a part to leave out: only then is a repaired form needed. */
    bool needsRepair() const noexcept { return repairs > 0; }
    /** Logs each property left out for a number that is not finite (the first few of them): a setting or
        a level that falls back to its default says why. */
    void logWhatIsLeftOut() noexcept { logLeftOut = true; }

private:
    static constexpr int maxDepth = 256;
    // The framework's markers of value kinds.
    enum Marker
    {
        intMarker = 1,
        boolTrueMarker = 2,
        boolFalseMarker = 3,
        doubleMarker = 4,
        stringMarker = 5,
        int64Marker = 6,
        arrayMarker = 7,
        binaryMarker = 8
    };
    enum class Tree
    {
        invalid,
        valid,
        damaged
    };
    struct Name
    {
        bool complete = false; // false when the data ends first or the name is beyond the limits
        bool text = false;     // valid UTF-8
        size_t start = 0, length = 0;
    };

    size_t left() const { return size - position; }

    bool skip (size_t count)
    {
        if (count > left())
            return false;
        position += count;
        return true;
    }

    void copy (juce::OutputStream* to, size_t from, size_t count) const
    {
        if (to != nullptr)
            to->write (bytes + from, count);
    }

    // A count in the reader's compressed form, written before what it counts is known: four bytes of it
    // always (the reader takes that form as well as the shortest), filled in by fillCount.
    static juce::int64 placeCount (juce::OutputStream* to)
    {
        if (to == nullptr)
            return -1;
        const auto at = to->getPosition();
        to->writeByte (4);
        to->writeInt (0);
        return at;
    }

    static void fillCount (juce::OutputStream* to, juce::int64 at, juce::int64 count)
    {
        if (to == nullptr)
            return;
        const auto end = to->getPosition();
        to->setPosition (at + 1);
        to->writeInt (static_cast<int> (count));
        to->setPosition (end);
    }

    // A zero-terminated name. A new one takes a place in the framework's pool of names, which moves the
    // pool's entries each time: their number is bounded. (A name that is not UTF-8 the framework writes
    // back shorter than it read it, and the file it writes then no longer loads: such a name is left out.)
    Name name()
    {
        Name found;
        found.start = position;
        const auto* end = static_cast<const juce::uint8*> (std::memchr (bytes + position, 0, left()));
        if (end == nullptr)
            return found;
        found.length = static_cast<size_t> (end - (bytes + position));
        nameBytes += found.length;
        if (found.length > maxNameBytes || nameBytes > maxNameBytesInAll)
            return found;
        position += found.length + 1;
        found.text = isValidUtf8 (bytes + found.start, found.length);
        found.complete = names.size() < static_cast<size_t> (maxDistinctNames) ||
                         names.count (std::string_view (reinterpret_cast<const char*> (bytes + found.start),
                                                        found.length)) > 0;
        if (found.complete)
            names.emplace (reinterpret_cast<const char*> (bytes + found.start), found.length);
        return found;
    }

    // Where the run of text that is UTF-8 (or zero bytes) from i on ends.
    static size_t endOfValidRun (const unsigned char* p, size_t i, size_t count)
    {
        while (i < count)
        {
            // Mostly ASCII: eight bytes at a time while none has its high bit set (a zero is fine).
            constexpr juce::uint64 highBits = 0x8080808080808080ULL;
            if (juce::uint64 eight = 0; count - i >= sizeof (eight))
            {
                std::memcpy (&eight, p + i, sizeof (eight));
                if ((eight & highBits) == 0)
                {
                    i += sizeof (eight);
                    continue;
                }
            }
            const auto length = utf8SequenceLength (p + i, count - i);
            if (length == 0 && p[i] != 0)
                return i;
            i += std::max<size_t> (length, 1);
        }
        return i;
    }

    // Where the run of bytes that start no UTF-8 sequence from i on ends.
    static size_t endOfInvalidRun (const unsigned char* p, size_t i, size_t count)
    {
        while (i < count && p[i] != 0 && utf8SequenceLength (p + i, count - i) == 0)
            ++i;
        return i;
    }

    // The bytes of a text value: the framework writes the text with its terminating zero; every part
    // between zeros must be UTF-8, or is repaired.
    bool text (size_t count, juce::OutputStream* to)
    {
        if (count > left())
            return false;
        const auto* p = bytes + position;
        size_t invalid = 0;
        for (auto i = endOfValidRun (p, 0, count); i < count;)
        {
            const auto end = endOfInvalidRun (p, i, count);
            invalid += end - i;
            i = endOfValidRun (p, end, count);
        }
        if (invalid > 0)
            ++repairs;
        if (to != nullptr)
        {
            // Each invalid byte becomes the three of U+FFFD; a run of them is written a block at a time.
            to->writeCompressedInt (static_cast<int> (count + 2 * invalid + 1));
            to->writeByte (stringMarker);
            static const auto replacements = []
            {
                std::array<unsigned char, 3 * 256> block{};
                for (size_t i = 0; i < block.size(); i += 3)
                    block[i] = 0xef, block[i + 1] = 0xbf, block[i + 2] = 0xbd;
                return block;
            }();
            for (size_t i = 0; i < count;)
            {
                const auto validEnd = endOfValidRun (p, i, count);
                to->write (p + i, validEnd - i);
                const auto invalidEnd = endOfInvalidRun (p, validEnd, count);
                for (auto left = (invalidEnd - validEnd) * 3; left > 0;)
                {
                    const auto part = std::min (left, replacements.size());
                    to->write (replacements.data(), part);
                    left -= part;
                }
                i = invalidEnd;
            }
        }
        position += count;
        return true;
    }

    bool compressedInt (int& value)
    {
        value = 0;
        if (left() < 1)
            return false;
        const auto sizeByte = bytes[position++];
        const int count = sizeByte & 0x7f;
        if (sizeByte == 0 || count > 4) // the reader takes both as 0
            return true;
        if (left() < static_cast<size_t> (count))
            return false;
        juce::uint32 v = 0;
        for (int i = 0; i < count; ++i)
            v |= static_cast<juce::uint32> (bytes[position++]) << (8 * i);
        value = static_cast<int> ((sizeByte & 0x80) != 0 ? 0u - v : v); // wraps as the reader does
        return true;
    }

    // One value as the reader reads it; with a stream, its repaired form (in the form the framework
    // writes: what the reader ignores of a value is not written).
    bool value (int depth, juce::OutputStream* to)
    {
        int numBytes = 0;
        if (depth > maxDepth || !compressedInt (numBytes))
            return false;
        if (numBytes <= 0)
        {
            if (to != nullptr)
                to->writeCompressedInt (0);
            return true;
        }
        if (left() < 1)
            return false;
        const auto marker = bytes[position++];
        const auto fixed = [this, to, marker] (size_t count)
        {
            if (to != nullptr)
            {
                to->writeCompressedInt (static_cast<int> (count + 1));
                to->writeByte (static_cast<char> (marker));
            }
            copy (to, position, std::min (count, left()));
            return skip (count);
        };
        switch (marker)
        {
        case intMarker:
            return fixed (4);
        case int64Marker:
            return fixed (8);
        case doubleMarker:
        {
            // Read as the reader reads it: the bits of a little-endian 64-bit integer.
            double number = 0.0;
            if (left() < sizeof (number))
                return false;
            const auto bits = juce::ByteOrder::littleEndianInt64 (bytes + position);
            std::memcpy (&number, &bits, sizeof (number));
            // The framework's conversions of a NaN or an infinity to an integer or a text are undefined.
            if (!std::isfinite (number))
                sawNotFinite = true;
            return fixed (sizeof (number));
        }
        case boolTrueMarker:
        case boolFalseMarker:
            return fixed (0);
        case arrayMarker:
        {
            int count = 0;
            if (!compressedInt (count) || (count > 0 && static_cast<size_t> (count) > left()))
                return false;
            arrayElements += std::max (count, 0);
            if (arrayElements > maxArrayElements)
                return false;
            // The array's size in bytes counts its marker, its count and its elements as repaired.
            const auto sizeAt = placeCount (to);
            if (to != nullptr)
            {
                to->writeByte (arrayMarker);
                to->writeCompressedInt (std::max (count, 0));
            }
            for (int i = 0; i < count; ++i)
                if (!value (depth + 1, to))
                    return false;
            if (to != nullptr)
                fillCount (to, sizeAt, to->getPosition() - (sizeAt + 5));
            return true;
        }
        case stringMarker:
            return text (static_cast<size_t> (numBytes) - 1, to);
        case binaryMarker:
            return fixed (static_cast<size_t> (numBytes) - 1);
        default:
            // The reader skips a value of a kind it does not know and takes it as void.
            if (to != nullptr)
                to->writeCompressedInt (0);
            return skip (static_cast<size_t> (numBytes) - 1);
        }
    }

    // One node and its children as the reader reads them; with a stream, the node's repaired form,
    // unless the node itself is left out (its type is not UTF-8: it gives Tree::valid with nothing
    // written, and the caller counts it out).
    Tree tree (int depth, juce::OutputStream* to, bool* leftOut = nullptr)
    {
        if (depth > maxDepth || ++nodes > maxTreeNodes)
            return Tree::damaged;
        const auto type = name();
        if (!type.complete)
            return Tree::damaged;
        if (type.length == 0)
            return Tree::invalid;
        if (!type.text)
        {
            // The outermost node names what the data is: without it there is nothing to keep.
            if (depth == 0 || leftOut == nullptr)
                return Tree::damaged;
            ++repairs;
            *leftOut = true;
            to = nullptr;
        }

        int numProperties = 0;
        if (!compressedInt (numProperties))
            return Tree::damaged;
        copy (to, type.start, type.length + 1);
        if (numProperties < 0) // the reader stops this tree here
        {
            if (to != nullptr)
                to->writeCompressedInt (0), to->writeCompressedInt (0);
            return Tree::valid;
        }
        if (numProperties > maxPropertiesPerNode || static_cast<size_t> (numProperties) > left())
            return Tree::damaged;
        properties += numProperties;
        if (properties > maxProperties)
            return Tree::damaged;
        const auto keptAt = placeCount (to);
        int numKept = 0;
        for (int i = 0; i < numProperties; ++i)
        {
            const auto propertyName = name();
            if (!propertyName.complete)
                return Tree::damaged;
            if (propertyName.length == 0) // the reader takes no value after an empty name
                continue;
            bool keep = propertyName.text;
            if (!keep)
                ++repairs;
            const auto start = to != nullptr ? to->getPosition() : 0;
            if (keep)
                copy (to, propertyName.start, propertyName.length + 1);
            sawNotFinite = false;
            if (!value (depth, keep ? to : nullptr))
                return Tree::damaged;
            if (keep && sawNotFinite)
            {
                ++repairs;
                keep = false;
                leftOutNotFinite (propertyName);
                if (to != nullptr)
                    to->setPosition (start);
            }
            numKept += keep ? 1 : 0;
        }
        fillCount (to, keptAt, numKept);

        // The reader reserves room for as many children as the count says before it reads the first.
        int numChildren = 0;
        if (!compressedInt (numChildren) || numChildren > maxChildrenPerNode ||
            (numChildren > 0 &&
             (static_cast<size_t> (numChildren) > left() || numChildren > maxTreeNodes - nodes)))
            return Tree::damaged;
        const auto childrenAt = placeCount (to);
        int numKeptChildren = 0;
        for (int i = 0; i < numChildren; ++i)
        {
            bool childLeftOut = false;
            const auto child = tree (depth + 1, to, &childLeftOut);
            if (child == Tree::damaged)
                return Tree::damaged;
            if (child == Tree::invalid) // the reader stops this tree here
                break;
            numKeptChildren += childLeftOut ? 0 : 1;
        }
        fillCount (to, childrenAt, numKeptChildren);
        return Tree::valid;
    }

    void leftOutNotFinite (const Name& propertyName)
    {
        constexpr int maxLines = 16;
        if (!logLeftOut || ++notFiniteLeftOut > maxLines)
            return;
        juce::Logger::writeToLog (
            "Read a stored tree: left out \"" +
            juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + propertyName.start),
                                    static_cast<int> (propertyName.length)) +
            "\", which is not a finite number" +
            (notFiniteLeftOut == maxLines ? juce::String (" (the rest are not named)") : juce::String()));
    }

    const juce::uint8* bytes;
    size_t size;
    juce::OutputStream* out;
    size_t position = 0;
    int repairs = 0;
    bool sawNotFinite = false;
    bool logLeftOut = false;
    int notFiniteLeftOut = 0;
    int nodes = 0;
    int properties = 0;
    int arrayElements = 0;
    size_t nameBytes = 0;
    std::unordered_set<std::string_view> names;
};

/** A stream that keeps nothing but the size of what is written to it. */
class Measure final : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write (const void*, size_t numBytes) override
    {
        position += static_cast<juce::int64> (numBytes);
        size = std::max (size, position);
        return true;
    }
    /** The furthest the writes reached, what was taken back included: the room a writer needs. */
    juce::int64 getSize() const noexcept { return size; }

private:
    juce::int64 position = 0, size = 0;
};

/** The bytes the reader may take for a tree (or one value): the bytes themselves, or their repaired form
    kept in `repaired`; none when refused. The walk that checks the bytes measures the repaired form as
    well, which is then written once into a block of its size. The repaired form is held to the bound of
    the bytes themselves: each replaced byte takes three, and the reader holds a text twice more while it
    reads it. */
std::optional<std::pair<const void*, size_t>> acceptedForm (const void* data, size_t size, bool wholeTree,
                                                            juce::MemoryBlock& repaired)
{
    if (data == nullptr || size > maxValueBytes)
        return std::nullopt;
    Measure measure;
    ValueForm check (data, size, &measure);
    check.logWhatIsLeftOut();
    if (!(wholeTree ? check.wholeTree() : check.wholeValue()))
        return std::nullopt;
    if (!check.needsRepair())
        return std::make_pair (data, size);
    // Where the walk ends is the repaired form's end; it may have written further before it took a
    // property back.
    const auto repairedSize = measure.getPosition();
    if (repairedSize > static_cast<juce::int64> (maxValueBytes))
        return std::nullopt;
    // Written into the block as it is, of the size measured: a stream given the block itself would grow it
    // at its last byte and, as it goes, set it back to the furthest it wrote, moving it from under the
    // reader once it was cut to where the walk ended.
    repaired.setSize (static_cast<size_t> (measure.getSize()));
    {
        juce::MemoryOutputStream form (repaired.getData(), repaired.getSize());
        ValueForm write (data, size, &form);
        if (!(wholeTree ? write.wholeTree() : write.wholeValue()) || form.getPosition() != repairedSize)
            return std::nullopt;
    }
    repaired.setSize (static_cast<size_t> (repairedSize));
    return std::make_pair (repaired.getData(), repaired.getSize());
}

/** At most limit bytes of the stream; false when it holds more. */
bool readAtMost (juce::InputStream& stream, size_t limit, juce::MemoryBlock& into)
{
    into.reset();
    const auto total = stream.getTotalLength();
    if (total >= 0)
    {
        const auto left = total - stream.getPosition();
        if (left < 0 || static_cast<juce::uint64> (left) > limit)
            return false;
        into.setSize (static_cast<size_t> (left));
        return stream.read (into.getData(), static_cast<int> (left)) == static_cast<int> (left) &&
               stream.isExhausted();
    }
    juce::MemoryOutputStream output (into, false);
    const auto read = output.writeFromInputStream (stream, static_cast<juce::int64> (limit) + 1);
    output.flush();
    return read >= 0 && static_cast<size_t> (read) <= limit;
}

/** Closes a descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor (int d) : descriptor (d) {}
    ~Descriptor()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }
    const int descriptor;
};

//==============================================================================
unsigned bigEndian16 (const unsigned char* p)
{
    return (static_cast<unsigned> (p[0]) << 8) | p[1];
}

juce::uint32 bigEndian32 (const unsigned char* p)
{
    return (static_cast<juce::uint32> (p[0]) << 24) | (static_cast<juce::uint32> (p[1]) << 16) |
           (static_cast<juce::uint32> (p[2]) << 8) | p[3];
}

std::optional<PictureSize> jpegSize (const unsigned char* bytes, size_t size)
{
    // Segment by segment as the decoder reads them, up to the first frame header; bytes between
    // segments are skipped up to the next marker, as the decoder does.
    size_t position = 2;
    while (position < size)
    {
        if (bytes[position] != 0xff)
        {
            ++position;
            continue;
        }
        while (position < size && bytes[position] == 0xff)
            ++position;
        if (position >= size)
            break;
        const auto marker = bytes[position++];
        if (marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        if (marker == 0xd9 || marker == 0xda)
            break;
        if (size - position < 2)
            break;
        const auto length = bigEndian16 (bytes + position);
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame)
        {
            if (length < 7 || size - position < 7)
                break;
            return PictureSize{static_cast<int> (bigEndian16 (bytes + position + 5)),
                               static_cast<int> (bigEndian16 (bytes + position + 3))};
        }
        if (length < 2)
            break;
        position += length;
    }
    return std::nullopt;
}
unsigned littleEndian16 (const unsigned char* p)
{
    return p[0] | (static_cast<unsigned> (p[1]) << 8);
}

std::optional<PictureSize> gifSize (const unsigned char* bytes, size_t size)
{
    // The decoder makes its picture as large as the first image's own descriptor says, which may be
    // larger than the screen the header announces: both are taken, block by block as it reads them.
    if (size < 13)
        return std::nullopt;
    PictureSize screen{static_cast<int> (littleEndian16 (bytes + 6)),
                       static_cast<int> (littleEndian16 (bytes + 8))};
    size_t position = 13;
    if ((bytes[10] & 0x80) != 0)
        position += 3u * (2u << (bytes[10] & 7));
    while (position < size)
    {
        const auto block = bytes[position++];
        if (block == ';')
            break;
        if (block == '!')
        {
            // The extension's label, then its sub-blocks up to an empty one; the decoder takes the
            // first sub-block of a graphic control extension whatever its length.
            if (position < size && bytes[position++] == 0xf9 && position < size)
                position += 1u + bytes[position];
            while (position < size && bytes[position] != 0)
                position += 1u + bytes[position];
            ++position;
            continue;
        }
        if (block != ',')
            continue;
        if (size - position < 9)
            break;
        return PictureSize{
            std::max (screen.width, static_cast<int> (littleEndian16 (bytes + position + 4))),
            std::max (screen.height, static_cast<int> (littleEndian16 (bytes + position + 6)))};
    }
    return std::nullopt;
}
} // namespace

//==============================================================================
size_t utf8SequenceLength (const unsigned char* p, size_t left)
{
    if (left == 0)
        return 0;
    const auto lead = p[0];
    if (lead == 0)
        return 0;
    if (lead < 0x80)
        return 1;

    // The allowed range of the second byte narrows for the leads that could start an overlong form,
    // a surrogate or a value above U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    }
    else
        return 0;

    if (length > left || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    return length;
}

bool isValidUtf8 (const void* bytes, size_t numBytes)
{
    const auto* p = static_cast<const unsigned char*> (bytes);
    size_t position = 0;
    while (position < numBytes)
    {
        const auto length = utf8SequenceLength (p + position, numBytes - position);
        if (length == 0)
            return false;
        position += length;
    }
    return true;
}

std::optional<juce::String> readText (const void* bytes, size_t numBytes)
{
    if (numBytes == 0)
        return juce::String();
    // The framework's strings count their bytes in an int.
    if (bytes == nullptr || numBytes > static_cast<size_t> (std::numeric_limits<int>::max()) ||
        !isValidUtf8 (bytes, numBytes))
        return std::nullopt;
    return juce::String::fromUTF8 (static_cast<const char*> (bytes), static_cast<int> (numBytes));
}

//==============================================================================
bool isRegularFile (const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
}

std::optional<juce::MemoryBlock> readFile (const juce::File& file, size_t limit, juce::String* whyNot)
{
    const auto refuse = [whyNot] (const juce::String& why) -> std::optional<juce::MemoryBlock>
    {
        if (whyNot != nullptr)
            *whyNot = why;
        return std::nullopt;
    };
    // Not blocking: opening a pipe without a writer would wait for one.
    const Descriptor opened (
        ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (opened.descriptor < 0)
        return refuse (juce::String (std::strerror (errno)));
    struct stat status
    {
    };
    if (::fstat (opened.descriptor, &status) != 0)
        return refuse (juce::String (std::strerror (errno)));
    // A pipe, a device or a socket reports no size and may never end.
    if (!S_ISREG (status.st_mode))
        return refuse ("it is not a regular file");
    if (status.st_size < 0 || static_cast<juce::uint64> (status.st_size) > limit)
        return refuse ("it is larger than " +
                       juce::File::descriptionOfSizeInBytes (static_cast<juce::int64> (limit)));

    // The file may grow while it is read: one byte more than the limit is asked for, to see that.
    juce::MemoryBlock block (static_cast<size_t> (status.st_size));
    size_t total = 0;
    for (;;)
    {
        if (total == block.getSize())
        {
            if (total > limit)
                return refuse ("it is larger than " +
                               juce::File::descriptionOfSizeInBytes (static_cast<juce::int64> (limit)));
            block.setSize (std::min (limit + 1, std::max<size_t> (total * 2, 4096)));
        }
        const auto read =
            ::read (opened.descriptor, static_cast<char*> (block.getData()) + total, block.getSize() - total);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return refuse (juce::String (std::strerror (errno)));
        if (read == 0)
            break;
        total += static_cast<size_t> (read);
    }
    if (total > limit)
        return refuse ("it is larger than " +
                       juce::File::descriptionOfSizeInBytes (static_cast<juce::int64> (limit)));
    block.setSize (total);
    return block;
}

//==============================================================================
bool isAcceptableXml (const void* bytes, size_t numBytes)
{
    if (bytes == nullptr || numBytes > maxXmlBytes)
        return false;
    const auto* p = static_cast<const unsigned char*> (bytes);
    while (numBytes > 0 && p[numBytes - 1] == 0)
        --numBytes;
    return isValidUtf8 (p, numBytes) && isAcceptableMarkup (p, numBytes);
}

std::unique_ptr<juce::XmlElement> readXml (const void* bytes, size_t numBytes)
{
    if (!isAcceptableXml (bytes, numBytes))
        return nullptr;
    auto* p = static_cast<const char*> (bytes);
    while (numBytes > 0 && p[numBytes - 1] == 0)
        --numBytes;
    if (numBytes >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
    {
        p += 3;
        numBytes -= 3;
    }
    // The text holds no document type declaration, so the parser looks up no entity nor any file.
    return juce::parseXML (juce::String::fromUTF8 (p, static_cast<int> (numBytes)));
}

std::unique_ptr<juce::XmlElement> readXml (const juce::MemoryBlock& block)
{
    return readXml (block.getData(), block.getSize());
}

std::unique_ptr<juce::XmlElement> readXml (const juce::String& text)
{
    return readXml (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    if (const auto block = readFile (file, maxXmlBytes))
        return readXml (*block);
    return nullptr;
}

//==============================================================================
bool isWholeValueTree (const void* data, size_t size)
{
    juce::MemoryBlock repaired;
    return acceptedForm (data, size, true, repaired).has_value();
}

namespace
{
/** The tree of the bytes, which are let go before the reader runs when it reads their repaired form. */
juce::ValueTree readValueTreeOf (const void* data, size_t size, juce::MemoryBlock* bytesToLetGo)
{
    juce::MemoryBlock repaired;
    const auto form = acceptedForm (data, size, true, repaired);
    if (!form.has_value())
        return {};
    if (bytesToLetGo != nullptr && form->first != data)
        bytesToLetGo->reset();
    juce::MemoryInputStream input (form->first, form->second, false);
    auto tree = juce::ValueTree::readFromStream (input);
    if (!tree.isValid() || !input.isExhausted())
        return {};
    return tree;
}
} // namespace

juce::ValueTree readValueTree (const void* data, size_t size)
{
    return readValueTreeOf (data, size, nullptr);
}

juce::ValueTree readValueTree (const juce::MemoryBlock& block)
{
    return readValueTree (block.getData(), block.getSize());
}

std::optional<juce::var> readValue (const void* data, size_t size)
{
    juce::MemoryBlock repaired;
    const auto form = acceptedForm (data, size, false, repaired);
    if (!form.has_value())
        return std::nullopt;
    juce::MemoryInputStream input (form->first, form->second, false);
    auto value = juce::var::readFromStream (input);
    if (!input.isExhausted())
        return std::nullopt;
    return value;
}

std::optional<juce::var> readValueFile (const juce::File& file)
{
    if (const auto block = readFile (file, maxValueBytes))
        return readValue (block->getData(), block->getSize());
    return std::nullopt;
}

//==============================================================================
bool inflate (const void* data, size_t size, size_t limit, juce::MemoryBlock& out)
{
    out.reset();
    if (data == nullptr || size > std::numeric_limits<uInt>::max())
        return false;

    z_stream stream{};
    if (inflateInit (&stream) != Z_OK)
        return false;

    stream.next_in = static_cast<Bytef*> (const_cast<void*> (data));
    stream.avail_in = static_cast<uInt> (size);

    // Written straight into the block, which doubles as it fills (the framework's streams grow a large
    // block a megabyte at a time, copying it each time).
    constexpr size_t chunkSize = 65536;
    size_t total = 0;
    int result = Z_OK;
    while (result == Z_OK)
    {
        if (out.getSize() - total < chunkSize)
            out.setSize (std::min (std::max (out.getSize() * 2, total + chunkSize), limit + chunkSize));
        stream.next_out = static_cast<Bytef*> (out.getData()) + total;
        stream.avail_out = static_cast<uInt> (chunkSize);
        result = ::inflate (&stream, Z_NO_FLUSH);
        total += chunkSize - stream.avail_out;
        if (total > limit)
        {
            result = Z_MEM_ERROR;
            break;
        }
        // Input exhausted before the end of the stream: cut off.
        if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            break;
    }

    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd (&stream);
    if (complete)
        out.setSize (total);
    else
        out.reset();
    return complete;
}

juce::ValueTree readCompressedTree (juce::InputStream& stream)
{
    // Deflate never makes data much larger, so the compressed bytes stay within the inflated limit. Bytes
    // already in memory (a file read whole) are inflated where they are, not copied first.
    juce::MemoryBlock compressed;
    const void* data = nullptr;
    size_t size = 0;
    if (auto* memory = dynamic_cast<juce::MemoryInputStream*> (&stream))
    {
        const auto left = memory->getTotalLength() - memory->getPosition();
        if (left < 0 || static_cast<juce::uint64> (left) > maxInflatedBytes)
            return {};
        data = static_cast<const char*> (memory->getData()) + memory->getPosition();
        size = static_cast<size_t> (left);
        memory->setPosition (memory->getTotalLength());
    }
    else
    {
        if (!readAtMost (stream, maxInflatedBytes, compressed))
            return {};
        data = compressed.getData();
        size = compressed.getSize();
    }

    juce::MemoryBlock inflated;
    if (!inflate (data, size, maxInflatedBytes, inflated))
        return {};
    compressed.reset();
    return readValueTreeOf (inflated.getData(), inflated.getSize(), &inflated);
}

//==============================================================================
std::optional<std::vector<ZipEntry>> readZipDirectory (juce::InputStream& archive)
{
    const auto total = archive.getTotalLength();
    std::vector<ZipEntry> entries;
    if (total < 22)
        return entries; // the reader finds no directory and so no entry

    // The end record: searched backwards over the last megabyte in steps of 22 bytes, each step's
    // window looked through from its start, the first four bytes of the later window kept behind it,
    // as the framework's reader searches. The record found must be whole: a cut-off one left the reader
    // with the bytes of its window instead.
    constexpr juce::int64 searched = 1048576;
    auto position = total;
    const auto lowest = std::max<juce::int64> (0, position - searched);
    unsigned char window[32] = {};
    int numEntries = 0;
    juce::int64 offset = -1;
    while (position > lowest && offset < 0)
    {
        position = std::max<juce::int64> (0, position - 22);
        std::memcpy (window + 22, window, 4);
        if (!archive.setPosition (position) || archive.read (window, 22) != 22)
            return entries;
        for (int i = 0; i < 22; ++i)
        {
            if (juce::ByteOrder::littleEndianInt (window + i) != 0x06054b50)
                continue;
            unsigned char record[22] = {};
            if (!archive.setPosition (position + i) || archive.read (record, 22) != 22)
                return std::nullopt;
            numEntries = static_cast<int> (juce::ByteOrder::littleEndianShort (record + 10));
            offset = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (record + 16));
            if (offset >= 4 && offset + 4 <= total)
            {
                archive.setPosition (offset);
                if (archive.readInt() != 0x02014b50)
                {
                    archive.setPosition (offset - 4);
                    if (archive.readInt() == 0x02014b50)
                        offset -= 4;
                }
            }
            break;
        }
    }
    if (offset < 0)
        return entries;
    if (offset >= total)
        return numEntries == 0 ? std::optional (entries) : std::nullopt;

    // Every record the end record counts, whole inside the directory, its entry's data inside the file.
    juce::int64 at = offset;
    juce::MemoryBlock name;
    for (int i = 0; i < numEntries; ++i)
    {
        unsigned char header[46];
        if (at + 46 > total || !archive.setPosition (at) || archive.read (header, 46) != 46 ||
            juce::ByteOrder::littleEndianInt (header) != 0x02014b50)
            return std::nullopt;
        const auto nameLength = juce::ByteOrder::littleEndianShort (header + 28);
        if (at + 46 + nameLength > total)
            return std::nullopt;
        name.setSize (nameLength);
        if (archive.read (name.getData(), nameLength) != nameLength)
            return std::nullopt;
        ZipEntry entry;
        const auto text = readText (name.getData(), nameLength);
        if (!text.has_value())
            return std::nullopt;
        entry.name = *text;
        entry.compressedSize = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (header + 20));
        entry.uncompressedSize = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (header + 24));
        entry.headerOffset = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (header + 42));
        if (entry.headerOffset + 30 + entry.compressedSize > offset)
            return std::nullopt;
        entries.push_back (entry);
        at += 46 + nameLength + juce::ByteOrder::littleEndianShort (header + 30) +
              juce::ByteOrder::littleEndianShort (header + 32);
    }
    return entries;
}

//==============================================================================
std::optional<PictureSize> readPictureSize (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes == nullptr)
        return std::nullopt;

    // PNG: the signature, then the header chunk first of all.
    if (startsWith (bytes, size, 0, "\x89PNG\r\n\x1a\n"))
    {
        if (size < 24 || !startsWith (bytes, size, 12, "IHDR"))
            return std::nullopt;
        const auto width = bigEndian32 (bytes + 16), height = bigEndian32 (bytes + 20);
        if (width > static_cast<juce::uint32> (std::numeric_limits<int>::max()) ||
            height > static_cast<juce::uint32> (std::numeric_limits<int>::max()))
            return PictureSize{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
        return PictureSize{static_cast<int> (width), static_cast<int> (height)};
    }
    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return jpegSize (bytes, size);
    if (startsWith (bytes, size, 0, "GIF87a") || startsWith (bytes, size, 0, "GIF89a"))
        return gifSize (bytes, size);
    return std::nullopt;
}

bool isPictureWithinLimits (const void* data, size_t size)
{
    const auto dimensions = readPictureSize (data, size);
    return dimensions.has_value() && dimensions->width > 0 && dimensions->height > 0 &&
           dimensions->width <= maxPictureSide && dimensions->height <= maxPictureSide &&
           static_cast<juce::int64> (dimensions->width) * dimensions->height <= maxPicturePixels;
}

} // namespace ostrel::ReadingDoor
