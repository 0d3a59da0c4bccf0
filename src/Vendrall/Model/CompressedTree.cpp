#include <Vendrall/Model/CompressedTree.h>

#include <model/ReadingDoor.h>

namespace ostrel::Vendrall::Model
{
bool writeCompressedTree (const juce::ValueTree& tree, juce::OutputStream& stream)
{
    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    // A file the door refuses would be set aside as damaged at its next opening, with everything in it.
    if (!ReadingDoor::isWholeValueTree (bytes.getData(), bytes.getDataSize()))
        return false;
    juce::GZIPCompressorOutputStream compressor (stream, -1);
    compressor.write (bytes.getData(), bytes.getDataSize());
    compressor.flush();
    return true;
}

juce::ValueTree readCompressedTree (juce::InputStream& stream)
{
    return ReadingDoor::readCompressedTree (stream);
}

} // namespace ostrel::Vendrall::Model
