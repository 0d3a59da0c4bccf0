// Writes the seed corpus of song_files_fuzz into the folder given: small valid songs in every
// format the application reads without FFmpeg and MP3 through it, made here (the frameworks'
// writers, FFmpeg's LAME encoder), and the damaged and hostile files the engine's tests open.
// usage: song_files_fuzz_seeds <folder>

#include "SongFileInput.h"

#include <Vendrall/Engine/Files/EngineTestFiles.h>

#include <iostream>

using namespace ostrel::Vendrall::enginetest;

namespace
{
constexpr double rate = 44100.0;
constexpr int frames = 4410; // a tenth of a second

juce::AudioBuffer<float> sines (int channels)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
    {
        const auto x = sine (440.0 + 220.0 * c, frames, rate);
        buffer.copyFrom (c, 0, x.data(), frames);
    }
    return buffer;
}

/** The bytes the framework's writer of the format makes of the sines. */
Bytes written (juce::AudioFormat& format, int channels, int bits)
{
    juce::MemoryBlock block;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), rate,
                                    static_cast<unsigned> (channels), bits, {}, 0));
        if (writer == nullptr)
            return {};
        writer->writeFromAudioSampleBuffer (sines (channels), 0, frames);
    } // the writer completes the file and deletes its stream
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (bytes, bytes + block.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: song_files_fuzz_seeds <folder>\n";
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    juce::AudioFormatManager manager;
    ostrel::Vendrall::registerAudioFormats (manager);
    const auto extensions = vendrallfuzz::songFileExtensions (manager);

    int count = 0;
    const auto seed = [&] (const char* name, const char* extension, const Bytes& file)
    {
        const auto index = extensions.indexOf (extension);
        if (index < 0 || file.empty())
        {
            std::cerr << "song_files_fuzz_seeds: no " << name << "\n";
            std::exit (1);
        }
        Bytes input{static_cast<std::uint8_t> (index)};
        append (input, file);
        folder.getChildFile (name).replaceWithData (input.data(), input.size());
        ++count;
    };

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    seed ("wav_mono_16", ".wav", written (wav, 1, 16));
    seed ("wav_stereo_24", ".wav", written (wav, 2, 24));
    seed ("wav_stereo_float", ".wav", written (wav, 2, 32));
    seed ("aiff_stereo_16", ".aiff", written (aiff, 2, 16));
    seed ("flac_stereo_16", ".flac", written (flac, 2, 16));
    seed ("ogg_stereo", ".ogg", written (ogg, 2, 16));
    const auto mp3 = encodeMp3 ({sine (440.0, frames, rate), sine (660.0, frames, rate)}, 44100);
    seed ("mp3_stereo", ".mp3", mp3);

    // What the tests open: headers that lie, a layout that changes, chunks beyond the file.
    const auto mono = encodeMp3 ({sine (550.0, frames, rate)}, 44100);
    Bytes joined = mp3, xing = xingFrame (0xfffffff0);
    append (joined, mono);
    append (xing, Bytes (mp3.begin(), mp3.begin() + std::min<std::ptrdiff_t> (
                                                        1251, static_cast<std::ptrdiff_t> (mp3.size()))));
    seed ("mp3_stereo_then_mono", ".mp3", joined);
    seed ("mp3_xing_lie", ".mp3", xing);
    seed ("flac_length_lie", ".flac", flacHeader ((std::uint64_t{1} << 36) - 1));
    const auto pcm = sinePcm16 (1, 100, rate, false);
    seed ("wav_smpl_beyond_file", ".wav",
          riffFile ({wavFormat (1, rate), {"data", pcm}, {"smpl", Bytes (36, 0), 0xf0000000}}));
    seed ("wav_data_cut_short", ".wav", riffFile ({wavFormat (1, rate), {"data", pcm, 1 << 30}}));
    Bytes notes = be (65535, 2);
    append (notes, Bytes (8, 0));
    seed (
        "aiff_comt_notes_beyond_chunk", ".aiff",
        aiffFile ({aiffCommon (1, 100, rate), {"COMT", notes}, aiffSound (sinePcm16 (1, 100, rate, true))}));
    seed ("aiff_200_channels", ".aiff",
          aiffFile ({aiffCommon (200, 2, rate), aiffSound (sinePcm16 (200, 2, rate, true))}));

    std::cout << "song_files_fuzz_seeds: " << count << " seeds in " << folder.getFullPathName() << "\n";
    return 0;
}
