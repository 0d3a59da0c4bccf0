#pragma once

// Test support for the file player and the graph around it: a song held in memory behind the
// reader factory, and a recording stand-in for the stretch engine that passes its input through
// unchanged, so a test sees exactly which song frames were played.

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <dsp/tensilo/CTensiloProV3If.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace ostrel::Vendrall::testing
{
// Reads float frames from a buffer; frames outside it read as silence.
class BufferReader : public juce::AudioFormatReader
{
public:
    BufferReader (const juce::AudioBuffer<float>& source, double rate)
        : juce::AudioFormatReader (nullptr, "Buffer"), data (source)
    {
        sampleRate = rate;
        bitsPerSample = 32;
        lengthInSamples = data.getNumSamples();
        numChannels = static_cast<unsigned int> (data.getNumChannels());
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            juce::FloatVectorOperations::clear (dest, numSamples);
            if (c >= data.getNumChannels())
                continue;
            const auto first = std::max<juce::int64> (startSampleInFile, 0);
            const auto end = std::min<juce::int64> (startSampleInFile + numSamples, lengthInSamples);
            if (first < end)
                juce::FloatVectorOperations::copy (dest + (first - startSampleInFile),
                                                   data.getReadPointer (c, static_cast<int> (first)),
                                                   static_cast<int> (end - first));
        }
        return true;
    }

private:
    juce::AudioBuffer<float> data;
};

// A song in memory: every prepared reader reads the same buffer.
class MemoryReaderFactory : public AudioFormatReaderFactory
{
public:
    MemoryReaderFactory (juce::AudioBuffer<float> song, double rate)
        : data (std::move (song)), sampleRate (rate)
    {
    }

    juce::URL getURL() const override { return {}; }
    juce::String getContentHash() override { return {}; }
    bool isLocal() const override { return true; }
    void readMetadataAsync (juce::ThreadPool&, CancellationToken,
                            std::function<void (const FileMetadata&)>) override
    {
    }
    void prepareAsync (juce::ThreadPool&, CancellationToken,
                       std::function<void (const juce::Result&)>) override
    {
    }
    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override
    {
        return std::make_unique<BufferReader> (data, sampleRate);
    }
    std::unique_ptr<juce::AudioFormatReader> createReader() override { return createPreparedReader(); }

private:
    juce::AudioBuffer<float> data;
    double sampleRate;
};

// A stereo song whose every sample is its own frame index (exact in float up to 2^24 frames).
inline juce::AudioBuffer<float> frameIndexSong (int frames)
{
    juce::AudioBuffer<float> song (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            song.setSample (c, i, static_cast<float> (i));
    return song;
}

// Passes input to output unchanged (one input frame per output frame, no delay) and records
// what the player asked of it.
class RecordingStretcher : public CTensiloProV3If
{
public:
    int processData (const float* const* input, int numInputFrames, float** output) override
    {
        ++processCalls;
        delivered += blockSize;
        for (int c = 0; c < 2; ++c)
            std::memcpy (output[c], input[c], sizeof (float) * static_cast<size_t> (blockSize));
        return numInputFrames >= blockSize ? 0 : kInvalidArgument;
    }
    // After a reset it asks for input primingCallsAfterReset times, then needs none.
    int getFramesNeeded() override
    {
        if (primingCallsLeft <= 0)
            return 0;
        --primingCallsLeft;
        return blockSize;
    }
    int getFramesNeeded (int numOutputFrames) override
    {
        largestRequest = std::max (largestRequest, numOutputFrames);
        blockSize = numOutputFrames;
        return numOutputFrames;
    }
    int getMaxFramesNeeded() override { return 1024; }
    int setFactorsKeepPitch (float* s, float p, bool) override { return record (*s, p); }
    int setFactorsKeepStretch (float s, float* p, bool) override { return record (s, *p); }
    int setFormantFactor (float) override { return 0; }
    int setEnvelopeOrder (int) override { return 0; }
    void reset() override
    {
        ++resets;
        delivered = 0;
        primingCallsLeft = primingCallsAfterReset;
    }
    int flushBuffer (float**) override { return -1; }
    int getNumBufferedFrames() override { return 0; }
    int setStereoMode (int) override { return 0; }
    // The engine's position measure: input frames whose output went out since the reset.
    int getLatency() override { return delivered; }
    int setFreeze (bool freeze, bool) override
    {
        frozen = freeze;
        return 0;
    }

    int record (float s, float p)
    {
        lastStretch = s;
        lastPitch = p;
        return 0;
    }

    int blockSize = 0;
    int delivered = 0;
    int largestRequest = 0;
    int processCalls = 0;
    int resets = 0;
    int primingCallsAfterReset = 0;
    int primingCallsLeft = 0;
    bool frozen = false;
    float lastStretch = 0.0f, lastPitch = 0.0f;
};

// Hands out recording stretchers (the test keeps a pointer to the newest) and can refuse.
class RecordingStretcherFactory : public FilePlayerProcessor::StretcherFactory
{
public:
    int create (CTensiloProV3If*& instance, int maxFramesPerBlock, int, float, int, float) override
    {
        instance = nullptr;
        if (refuse)
            return CTensiloProV3If::kOutOfMemory;
        newest = new RecordingStretcher();
        lastMaxFrames = maxFramesPerBlock;
        instance = newest;
        return 0;
    }
    void destroy (CTensiloProV3If* instance) override
    {
        ++destroyed;
        delete instance;
    }

    RecordingStretcher* newest = nullptr;
    bool refuse = false;
    int destroyed = 0;
    int lastMaxFrames = 0;
};
} // namespace ostrel::Vendrall::testing
