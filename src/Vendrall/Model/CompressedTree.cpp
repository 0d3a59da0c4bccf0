#include <Vendrall/Model/CompressedTree.h>

#include <zlib.h>

#include <cstring>

namespace ostrel::Vendrall::Model
{
namespace
{
/** The inflated bytes, or false when the data is not one complete zlib stream (the Adler-32 included). */
bool inflateAll (const juce::MemoryBlock& compressed, juce::MemoryOutputStream& output)
{
    z_stream stream{};
    if (inflateInit (&stream) != Z_OK)
        return false;

    stream.next_in = static_cast<Bytef*> (const_cast<void*> (compressed.getData()));
    stream.avail_in = static_cast<uInt> (compressed.getSize());

    constexpr size_t chunkSize = 65536;
    juce::HeapBlock<Bytef> chunk (chunkSize);
    int result = Z_OK;
    while (result == Z_OK)
    {
        stream.next_out = chunk.get();
        stream.avail_out = static_cast<uInt> (chunkSize);
        result = inflate (&stream, Z_NO_FLUSH);
        if (result == Z_OK || result == Z_STREAM_END)
            output.write (chunk.get(), chunkSize - stream.avail_out);
        // Input exhausted before the end of the stream: cut off.
        if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            break;
    }

    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd (&stream);
    return complete;
}
/** Walks the framework's binary value-tree form step by step as its reader does, without building
    anything, and accepts it only when every count fits the bytes that are left, nothing is read beyond
    the end, every type and property name is UTF-8, nesting stays within kMaxDepth and the tree ends
    exactly at the end. The framework's reader
    trusts counts: a declared count of properties or array elements loops that often over an exhausted
    stream, a child count is allocated before any child is read, and deep nesting recurses without
    limit, so a few damaged bytes could hang or exhaust memory. */
class TreeFormCheck
{
public:
    TreeFormCheck (const void* data, size_t size)
        : bytes (static_cast<const juce::uint8*> (data)), size (size)
    {
    }

    bool wholeTree() { return tree (0) == Tree::valid && position == size; }

private:
    static constexpr int kMaxDepth = 256;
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

    size_t left() const { return size - position; }

    bool skip (size_t count)
    {
        if (count > left())
            return false;
        position += count;
        return true;
    }

    // A zero-terminated name; its length without the zero, or -1 when the data ends first or the name
    // is not UTF-8 (the framework writes such a name back shorter than it read it, and the file it
    // writes then no longer loads).
    long long name()
    {
        for (size_t i = position; i < size; ++i)
            if (bytes[i] == 0)
            {
                const auto length = static_cast<long long> (i - position);
                const auto* start = reinterpret_cast<const char*> (bytes + position);
                if (!juce::CharPointer_UTF8::isValidString (start, static_cast<int> (length)))
                    return -1;
                // Byte for byte as the framework will write it (no overlong or otherwise unusual forms).
                const auto read = juce::String::fromUTF8 (start, static_cast<int> (length));
                if (read.getNumBytesAsUTF8() != static_cast<size_t> (length) ||
                    std::memcmp (read.toRawUTF8(), start, static_cast<size_t> (length)) != 0)
                    return -1;
                position = i + 1;
                return length;
            }
        return -1;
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

    bool value (int depth)
    {
        int numBytes = 0;
        if (depth > kMaxDepth || !compressedInt (numBytes))
            return false;
        if (numBytes <= 0)
            return true;
        if (left() < 1)
            return false;
        switch (bytes[position++])
        {
        case intMarker:
            return skip (4);
        case int64Marker:
        case doubleMarker:
            return skip (8);
        case boolTrueMarker:
        case boolFalseMarker:
            return true;
        case arrayMarker:
        {
            int count = 0;
            if (!compressedInt (count) || (count > 0 && static_cast<size_t> (count) > left()))
                return false;
            for (int i = 0; i < count; ++i)
                if (!value (depth + 1))
                    return false;
            return true;
        }
        case stringMarker:
        case binaryMarker:
        default:
            return skip (static_cast<size_t> (numBytes) - 1);
        }
    }

    Tree tree (int depth)
    {
        if (depth > kMaxDepth)
            return Tree::damaged;
        const auto type = name();
        if (type < 0)
            return Tree::damaged;
        if (type == 0)
            return Tree::invalid;
        int numProperties = 0;
        if (!compressedInt (numProperties))
            return Tree::damaged;
        if (numProperties < 0) // the reader stops this tree here
            return Tree::valid;
        for (int i = 0; i < numProperties; ++i)
        {
            const auto length = name();
            if (length < 0 || (length > 0 && !value (depth)))
                return Tree::damaged;
        }
        int numChildren = 0;
        if (!compressedInt (numChildren) || (numChildren > 0 && static_cast<size_t> (numChildren) > left()))
            return Tree::damaged;
        for (int i = 0; i < numChildren; ++i)
        {
            const auto child = tree (depth + 1);
            if (child == Tree::damaged)
                return Tree::damaged;
            if (child == Tree::invalid) // the reader stops this tree here
                return Tree::valid;
        }
        return Tree::valid;
    }

    const juce::uint8* bytes;
    size_t size;
    size_t position = 0;
};
} // namespace

void writeCompressedTree (const juce::ValueTree& tree, juce::OutputStream& stream)
{
    juce::GZIPCompressorOutputStream compressor (stream, -1);
    tree.writeToStream (compressor);
    compressor.flush();
}

juce::ValueTree readCompressedTree (juce::InputStream& stream)
{
    juce::MemoryBlock compressed;
    stream.readIntoMemoryBlock (compressed);

    juce::MemoryOutputStream inflated;
    if (!inflateAll (compressed, inflated))
        return {};

    if (!TreeFormCheck (inflated.getData(), inflated.getDataSize()).wholeTree())
        return {};

    juce::MemoryInputStream input (inflated.getData(), inflated.getDataSize(), false);
    auto tree = juce::ValueTree::readFromStream (input);
    if (!tree.isValid() || !input.isExhausted())
        return {};

    return tree;
}

} // namespace ostrel::Vendrall::Model
