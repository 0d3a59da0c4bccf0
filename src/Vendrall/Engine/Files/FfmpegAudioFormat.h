#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace ostrel::Vendrall
{

/**
    Reads the compressed formats JUCE has no reader for on this platform (AAC/M4A/MP4, WMA/ASF, MP3,
    Opus, ...) through FFmpeg, from any juce::InputStream. The reader delivers float samples at the
    stream's own rate and channel count (frames whose layout, sample format or rate change later are
    converted to those); reading only, no writer. The length is the container's while the file's size
    can hold it, else the most the file can hold; once decoding has reached the real end before it,
    the length is lowered to that end.
*/
class FfmpegAudioFormat : public juce::AudioFormat
{
public:
    FfmpegAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** Null (and the stream deleted when asked) when FFmpeg finds no decodable audio stream. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};

/**
    The application's formats: JUCE's basic set first (its WAV and AIFF readers only for files whose
    chunks they read soundly), then FFmpeg for the rest.
*/
void registerAudioFormats (juce::AudioFormatManager& manager);

} // namespace ostrel::Vendrall
