#include "AudioFileBlockProvider.h"

namespace ostrel::Vendrall
{

AudioFileBlockProvider::AudioFileBlockProvider (std::unique_ptr<juce::AudioFormatReader> r, int size)
    : reader (std::move (r)), blockSize (size)
{
    jassert (blockSize > 0);
    if (reader != nullptr)
        buffer.setSize (static_cast<int> (reader->numChannels), blockSize);
}

AudioFileBlockProvider::~AudioFileBlockProvider()
{
    buffer.setSize (0, 0);
    reader.reset();
}

bool AudioFileBlockProvider::getNextBlock (std::unique_ptr<juce::AudioBuffer<float>>& slot)
{
    if (reader == nullptr || position >= reader->lengthInSamples)
        return false;

    // In 64 bits: the rest of a very long file does not fit into an int.
    const auto n = static_cast<int> (std::min<juce::int64> (reader->lengthInSamples - position, blockSize));
    const auto channels = static_cast<int> (reader->numChannels);
    // Writing through the buffer's pointers marks it as not clear, so users do not skip it as silence.
    reader->read (&buffer, 0, n, position, true, true);

    slot = std::make_unique<juce::AudioBuffer<float>> (buffer.getArrayOfWritePointers(), channels, n);
    position += n;
    return true;
}

} // namespace ostrel::Vendrall
