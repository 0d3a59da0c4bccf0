// Song files from anywhere, opened as the application opens one: the reader factory's reader of the
// original (under every extension the drop filter accepts; the formats try the content in turn,
// FFmpeg last), the tags and cover, and the decoded working copy. Any file must be
// refused or read, never crash, hang or exhaust memory; a working copy that was written must read
// back as a WAV file of the song's channels and of the length copied, and a failed one must leave
// no file behind.
//
// The working copy is bounded here to a few seconds of audio, so that one input stays quick: the
// target lowers the reader's length before the copy (the readers treat their length as the end).
// The seeds come from song_files_fuzz_seeds (see SongFileInput.h for the input's form).

#include "SongFileInput.h"

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>

using namespace ostrel::Vendrall;

namespace
{
constexpr juce::int64 maxCopiedFrames = 1 << 16;

struct Setup
{
    Setup()
    {
        registerAudioFormats (manager);
        extensions = vendrallfuzz::songFileExtensions (manager);
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("song_files_fuzz-" + juce::String (juce::Time::currentTimeMillis()) +
                                    "-" + juce::String (juce::Random::getSystemRandom().nextInt()));
        folder.createDirectory();
    }
    ~Setup() { folder.deleteRecursively(); }

    juce::AudioFormatManager manager;
    juce::StringArray extensions;
    juce::File folder;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    if (size < 1)
        return 0;

    const auto song =
        setup.folder.getChildFile ("song" + setup.extensions[data[0] % setup.extensions.size()]);
    const auto temporary = setup.folder.getChildFile ("Temp");
    const auto copy = temporary.getChildFile ("audio.wav");
    song.replaceWithData (data + 1, size - 1);
    copy.deleteFile();

    // The content hash (an MD5 of the bytes, whatever they are) is left out: nothing in it reads them.
    auto factory = LocalAudioFormatReaderFactory::create (setup.manager, juce::URL (song), temporary);
    auto reader = factory->createReader();
    if (reader == nullptr)
        return 0;
    readFileMetadata (song, *reader);

    reader->lengthInSamples = std::min (reader->lengthInSamples, maxCopiedFrames);
    const auto result = decodeToWavFile (reader.get(), song, copy, {});
    if (result.failed())
    {
        if (copy.exists())
            std::abort(); // a failed copy left a file in the data folder
        return 0;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> copied (
        wav.createReaderFor (copy.createInputStream().release(), true));
    if (copied == nullptr || copied->numChannels != reader->numChannels || copied->lengthInSamples <= 0 ||
        copied->lengthInSamples > maxCopiedFrames || copied->lengthInSamples < reader->lengthInSamples)
        std::abort(); // the working copy does not hold what was copied
    return 0;
}
