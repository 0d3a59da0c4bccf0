#include <Vendrall/Model/CompressedTree.h>

#include <model/ReadingDoor.h>

namespace ostrel::Vendrall::Model
{
void writeCompressedTree (const juce::ValueTree& tree, juce::OutputStream& stream)
{
    juce::GZIPCompressorOutputStream compressor (stream, -1);
    tree.writeToStream (compressor);
    compressor.flush();
}

juce::ValueTree readCompressedTree (juce::InputStream& stream)
{
    return ReadingDoor::readCompressedTree (stream);
}

} // namespace ostrel::Vendrall::Model
