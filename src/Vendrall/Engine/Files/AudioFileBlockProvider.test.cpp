#include <Vendrall/Engine/Files/AudioFileBlockProvider.h>

#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ostrel::Vendrall::AudioFileBlockProvider;

/** A value every sample of the file can be checked against: distinct per channel and position. */
float expectedSample (int channel, juce::int64 index)
{
    return (channel == 0 ? 1.0f : -0.5f) * static_cast<float> (index % 997) / 997.0f;
}

/** Writes a 24-bit WAV file with `length` frames of the pattern above. */
void writeWav (const juce::File& file, int channels, int length)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (file), 44100.0, static_cast<unsigned> (channels), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> data (channels, std::max (length, 1));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            data.setSample (c, i, expectedSample (c, i));
    writer->writeFromAudioSampleBuffer (data, 0, length);
}

std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (file.createInputStream().release(), true));
}

struct BlockCase
{
    const char* description;
    int channels;
    int length;
    std::vector<int> blockLengths;
};

TEST (AudioFileBlockProvider, HandsOutTheFileInBlocksThenFalse)
{
    constexpr int blockSize = 1024;
    const std::vector<BlockCase> cases = {
        {"stereo with a remainder", 2, 2500, {1024, 1024, 452}},
        {"mono, an exact multiple", 1, 2048, {1024, 1024}},
        {"one frame", 2, 1, {1}},
        {"empty", 2, 0, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        juce::TemporaryFile temp (".wav");
        writeWav (temp.getFile(), c.channels, c.length);
        AudioFileBlockProvider provider (readerFor (temp.getFile()), blockSize);

        std::unique_ptr<juce::AudioBuffer<float>> slot;
        juce::int64 position = 0;
        std::vector<int> lengths;
        int wrongSamples = 0;
        while (provider.getNextBlock (slot))
        {
            ASSERT_NE (slot, nullptr);
            EXPECT_EQ (slot->getNumChannels(), c.channels);
            lengths.push_back (slot->getNumSamples());
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < slot->getNumSamples(); ++i)
                    // Two 24-bit steps: the writer truncates to 24 bits and reader and writer scale by
                    // slightly different full-scale values.
                    if (std::abs (slot->getSample (ch, i) - expectedSample (ch, position + i)) >
                        2.0f / 8388608.0f)
                        ++wrongSamples;
            position += slot->getNumSamples();
            ASSERT_LE (lengths.size(), 10u) << "no end of stream";
        }
        EXPECT_EQ (lengths, c.blockLengths);
        EXPECT_EQ (wrongSamples, 0);

        // Exhausted: the slot is left as it was.
        auto* last = slot.get();
        EXPECT_FALSE (provider.getNextBlock (slot));
        EXPECT_EQ (slot.get(), last);
    }
}

TEST (AudioFileBlockProvider, WithoutAReaderThereAreNoBlocks)
{
    AudioFileBlockProvider provider (nullptr, 1024);
    std::unique_ptr<juce::AudioBuffer<float>> slot;
    EXPECT_FALSE (provider.getNextBlock (slot));
    EXPECT_EQ (slot, nullptr);
}

TEST (AudioFileBlockProvider, BlocksShareOneBufferAndAllocateNoSamples)
{
    juce::TemporaryFile temp (".wav");
    writeWav (temp.getFile(), 2, 8 * 1024);
    AudioFileBlockProvider provider (readerFor (temp.getFile()), 1024);

    std::unique_ptr<juce::AudioBuffer<float>> slot;
    ASSERT_TRUE (provider.getNextBlock (slot)); // the reader's own first-read set-up is not counted
    const float* firstData = slot->getReadPointer (0);

    int blocks = 0;
    ostftest::AllocationProbe probe;
    while (provider.getNextBlock (slot))
    {
        EXPECT_EQ (slot->getReadPointer (0), firstData);
        ++blocks;
    }
    EXPECT_EQ (blocks, 7);
    // One small block object per block (its channel pointers sit inside it); no sample memory.
    EXPECT_LE (probe.heapAllocations(), blocks);
}
} // namespace
