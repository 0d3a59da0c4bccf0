#pragma once

#include <ui/async/ParallelBlockProcessor.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace ostrel::Vendrall
{

/**
    Hands out an audio file block by block, all channels, for the one-pass analysis. The samples of
    every block land in one buffer allocated up front; a block handed out refers to it and stays valid
    until the next call.
*/
class AudioFileBlockProvider : public ParallelBlockProcessor<juce::AudioBuffer<float>>::Provider
{
public:
    /** The reader may be null: the provider then has no blocks. The application uses 1024 samples. */
    AudioFileBlockProvider (std::unique_ptr<juce::AudioFormatReader> reader, int blockSize);
    ~AudioFileBlockProvider() override;

    bool getNextBlock (std::unique_ptr<juce::AudioBuffer<float>>& slot) override;

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    const int blockSize;
    juce::int64 position = 0;
    juce::AudioBuffer<float> buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileBlockProvider)
};

} // namespace ostrel::Vendrall
