#include <Vendrall/Model/CompressedTree.h>

#include <zlib.h>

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

    juce::MemoryInputStream input (inflated.getData(), inflated.getDataSize(), false);
    auto tree = juce::ValueTree::readFromStream (input);
    if (!tree.isValid() || !input.isExhausted())
        return {};

    return tree;
}

} // namespace ostrel::Vendrall::Model
