#pragma once

// Test signals and a direct driver for the analysis processors.

#include <Vendrall/Processors/LevelProcessors.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>

#include <cmath>
#include <functional>
#include <vector>

namespace ostrel::Vendrall::processortest
{
constexpr double pi = ostf::MathConstants<double>::pi;
constexpr double sampleRate = 44100.0;
using ostftest::Tone;

/** A song of `channels` channels whose sample i of channel c is signal (c, i). */
inline juce::AudioBuffer<float> makeSong (int channels, int length,
                                          const std::function<double (int, int)>& signal)
{
    juce::AudioBuffer<float> song (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            song.setSample (c, i, static_cast<float> (signal (c, i)));
    return song;
}

/** Feeds the song to the processor in blocks of the given lengths (repeated), then finishes it. */
inline void feed (AudioBlockProcessor::Processor& processor, const juce::AudioBuffer<float>& song,
                  const std::vector<int>& blockLengths, bool finish = true)
{
    int position = 0;
    for (size_t k = 0; position < song.getNumSamples(); ++k)
    {
        const auto n = std::min (blockLengths[k % blockLengths.size()], song.getNumSamples() - position);
        std::vector<float*> channels;
        for (int c = 0; c < song.getNumChannels(); ++c)
            channels.push_back (const_cast<float*> (song.getReadPointer (c, position)));
        const juce::AudioBuffer<float> block (channels.data(), song.getNumChannels(), n);
        processor.process (block);
        position += n;
    }
    if (finish)
    {
        AudioBlockProcessor owner (nullptr, {});
        processor.finish (owner);
    }
}
} // namespace ostrel::Vendrall::processortest
