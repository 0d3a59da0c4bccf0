#pragma once

// Fixtures and signal checks shared by the engine's file tests.

#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace ostrel::Vendrall::enginetest
{
/** The folder of the checked-in test files (tiny sines encoded with FFmpeg's command-line tool). */
inline juce::File fixture (const char* name)
{
    const char* folder = std::getenv ("VENDRALL_TEST_FIXTURES");
    return juce::File (juce::String (folder != nullptr ? folder : "")).getChildFile (name);
}

/** The amplitude of the frequency in the samples, by correlation with a sine and a cosine. */
inline double amplitudeAt (const float* samples, int n, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double phase = 2.0 * ostf::MathConstants<double>::pi * frequency * i / sampleRate;
        re += samples[i] * std::cos (phase);
        im += samples[i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / n;
}

/** Writes a WAV file of a sine per channel (440 Hz, 660 Hz, ...) with the given INFO values. */
inline void writeSineWav (const juce::File& file, int channels, int length, double sampleRate = 44100.0,
                          const juce::StringPairArray& metadata = {})
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (file), sampleRate, static_cast<unsigned> (channels), 16, metadata, 0));
    juce::AudioBuffer<float> data (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            data.setSample (
                c, i,
                static_cast<float> (
                    ostftest::Tone().hz (440.0 + 220.0 * c).rate (sampleRate).gain (0.25).valueAt (i)));
    writer->writeFromAudioSampleBuffer (data, 0, length);
}

/** A WAV file as read back: its format and all its samples; `opened` is false when it could not be read. */
struct WavContents
{
    bool opened = false;
    double sampleRate = 0.0;
    unsigned channels = 0, bits = 0;
    juce::int64 frames = 0;
    juce::AudioBuffer<float> data;
};

inline WavContents readWav (const juce::File& file)
{
    WavContents w;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return w;
    w.opened = true;
    w.sampleRate = reader->sampleRate;
    w.channels = reader->numChannels;
    w.bits = reader->bitsPerSample;
    w.frames = reader->lengthInSamples;
    w.data.setSize (static_cast<int> (reader->numChannels), static_cast<int> (w.frames));
    reader->read (&w.data, 0, static_cast<int> (w.frames), 0, true, true);
    return w;
}
} // namespace ostrel::Vendrall::enginetest
