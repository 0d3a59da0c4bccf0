#pragma once

#include <dsp/tensilo/CTensiloProV3If.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace ostrel::Vendrall
{

/**
    The most channels a song may have: what the stretch engine takes. A reader with more is refused
    before anything reads its samples (the framework's reader and writer keep channel arrays of a
    fixed size, and its WAV and AIFF readers never advance through a frame wider than their buffer).
*/
constexpr unsigned maxSongChannels = static_cast<unsigned> (CTensiloProV3If::kMaxChannels);

/**
    The highest sample rate a song may have: the most the stretch engine takes. Above it the player
    could not play the song, and each second of it costs the analysis and the working copy in
    proportion.
*/
constexpr double maxSongSampleRate = 384000.0;

/**
    The longest song the program opens. The first analysis keeps per minute of song about 16 MB at
    its peak (the engines' feature series and stored state, the waveform, the spectrogram), so a song
    of this length is analysed in about 1 GB; a longer one is refused before it is analysed.
*/
constexpr double maxSongSeconds = 45.0 * 60.0;

/**
    No codec the application reads decodes one byte to more frames than this: FLAC's smallest
    frames hold about 6500, silent Vorbis and Opus packets with their pages about 2000.
*/
constexpr juce::int64 maxFramesPerCompressedByte = 8192;

/**
    The most frames a file of this many bytes can hold in the reader's format: exact for the
    framework's uncompressed WAV and AIFF readers, the bound above for everything else. A length
    announced beyond it is a lie of the header.
*/
juce::int64 maxFramesInFile (const juce::AudioFormatReader& reader, juce::int64 fileBytes);

/**
    Whether the stream, from its current position (which is put back), is a WAV file the
    framework's WAV reader reads in time and memory in proportion to the file: a RIFF or RF64 file
    whose chunks all end within the stream, whose format chunk is PCM or float of 8 to 32 bits with
    1 to maxSongChannels channels and comes before the data, whose sample-loop and cue chunks hold
    the entries they count, whose list chunks hold their sub-chunks and whose XML chunks nest no
    deeper than a few dozen elements and declare no entities.
*/
bool isSoundWavFile (juce::InputStream& stream);

/**
    The same for AIFF and AIFF-C: chunks within the stream, a common chunk of 1 to maxSongChannels
    channels, 8 to 32 bits, a frame count and a compression the framework reads, before the sound
    data, whose offset lies within its chunk; marker and comment chunks hold the entries they count.
*/
bool isSoundAiffFile (juce::InputStream& stream);

/** The framework's WAV format, declining files that fail isSoundWavFile so that FFmpeg reads them. */
class CheckedWavAudioFormat : public juce::WavAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};

/** The framework's AIFF format, declining files that fail isSoundAiffFile. */
class CheckedAiffAudioFormat : public juce::AiffAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};

} // namespace ostrel::Vendrall
