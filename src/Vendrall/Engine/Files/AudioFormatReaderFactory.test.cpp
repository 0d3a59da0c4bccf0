#include <Vendrall/Engine/Files/AudioFileChecks.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Engine/Files/EngineTestFiles.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <Vendrall/Engine/Files/FfmpegAudioFormat.h>
#include <model/ModelTestSupport.h>
#include <ui/async/JoiningThreadPool.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::enginetest;

class ReaderFactory : public ::testing::Test
{
protected:
    ReaderFactory()
    {
        registerAudioFormats (manager);
        // The application installs its English table; the error texts are looked up in it.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
            "language: English\n"
            "\"errorCouldNotOpenFile\" = \"Could not open file\"\n"
            "\"errorCouldNotDeleteFile\" = \"Could not delete file\"\n"
            "\"errorCouldNotDecodeFile\" = \"Could not decode file\"\n"
            "\"errorCouldNotOpenNamedFile\" = \"Could not open file\\n\\\"%\\\"\"\n"
            "\"errorFolderCannotBeWritten\" = \"Cannot write to the folder\\n\\\"%\\\"\"\n"
            "\"reasonNoSpace\" = \"The disk is full.\"\n"
            "\"reasonWriteFailed\" = \"Writing failed.\"\n"
            "\"reasonInTheWay\" = \"Something of the same name is in the way:\\n\\\"%\\\"\"\n",
            false));
        folder.createDirectory();
    }

    ~ReaderFactory() override
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        folder.deleteRecursively();
    }

    std::unique_ptr<AudioFormatReaderFactory> factoryFor (const juce::File& file)
    {
        return LocalAudioFormatReaderFactory::create (manager, juce::URL (file), temp());
    }

    juce::File temp() const { return folder.getChildFile ("Temp"); }

    /** What is in the temporary folder: the working copy or nothing. */
    juce::StringArray filesInTemp() const
    {
        juce::StringArray names;
        for (const auto& f : temp().findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getFileName());
        return names;
    }

    /**
        Opens the file as the file controller does (a reader of the original, then the working copy)
        and gives the error text, or the working copy's frames.
    */
    struct Opened
    {
        juce::String error;
        juce::int64 frames = -1;
        unsigned channels = 0;
        juce::AudioBuffer<float> samples;
    };

    Opened open (const juce::File& song)
    {
        temp().deleteRecursively();
        Opened o;
        auto factory = factoryFor (song);
        const auto result = prepare (*factory);
        if (result.failed())
        {
            o.error = result.getErrorMessage();
            return o;
        }
        auto reader = factory->createPreparedReader();
        if (reader == nullptr)
        {
            o.error = "no prepared reader";
            return o;
        }
        o.frames = reader->lengthInSamples;
        o.channels = reader->numChannels;
        o.samples.setSize (static_cast<int> (o.channels),
                           static_cast<int> (std::min<juce::int64> (o.frames, 1 << 20)));
        reader->read (&o.samples, 0, o.samples.getNumSamples(), 0, true, true);
        return o;
    }

    /** Runs the message loop until the callback arrived or a generous limit passed. */
    static bool dispatchUntil (const std::function<bool()>& done)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (!done() && juce::Time::getMillisecondCounterHiRes() - start < 20000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return done();
    }

    juce::Result prepare (AudioFormatReaderFactory& factory, bool cancelFirst = false)
    {
        ostrel::CancellationTokenSource source;
        if (cancelFirst)
            source.cancel();
        std::optional<juce::Result> result;
        factory.prepareAsync (pool, source.createToken(),
                              [&] (const juce::Result& r)
                              {
                                  EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                                  result = r;
                              });
        source.waitForAllTokens();
        if (cancelFirst)
        {
            // Whatever the job posted was posted before it released its token.
            ostrel::modeltest::serveQueuedMessages();
            EXPECT_FALSE (result.has_value()) << "a cancelled preparation posts nothing";
            return juce::Result::ok();
        }
        EXPECT_TRUE (dispatchUntil ([&] { return result.has_value(); }));
        return result.value_or (juce::Result::fail ("no callback"));
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::AudioFormatManager manager;
    ostrel::JoiningThreadPool pool{2};
    juce::File folder = juce::File::createTempFile ("readerfactory");
};

TEST_F (ReaderFactory, TheContentHashIsTheFilesMd5)
{
    // Known digests: RFC 1321's "abc" and the empty input.
    const std::vector<std::pair<std::string, juce::String>> cases = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& [content, digest] : cases)
    {
        const auto file = folder.getChildFile ("content.bin");
        file.deleteFile();
        file.create(); // replaceWithData would delete the file for empty content
        file.appendData (content.data(), content.size());
        EXPECT_EQ (factoryFor (file)->getContentHash(), digest);
    }

    const auto song = folder.getChildFile ("a.wav"), copy = folder.getChildFile ("sub/b.wav");
    writeSineWav (song, 2, 5000);
    copy.getParentDirectory().createDirectory();
    song.copyFileTo (copy);
    EXPECT_EQ (factoryFor (song)->getContentHash(), factoryFor (copy)->getContentHash());
    EXPECT_EQ (factoryFor (song)->getContentHash().length(), 32);

    EXPECT_EQ (factoryFor (folder.getChildFile ("missing.wav"))->getContentHash(), "");
    if (geteuid() != 0) // root reads any file
    {
        song.setReadOnly (true);
        ::chmod (song.getFullPathName().toRawUTF8(), 0);
        EXPECT_EQ (factoryFor (song)->getContentHash(), "");
        ::chmod (song.getFullPathName().toRawUTF8(), 0644);
    }
}

TEST_F (ReaderFactory, OnlyLocalFilesGetAFactory)
{
    EXPECT_EQ (
        LocalAudioFormatReaderFactory::create (manager, juce::URL ("https://example.com/a.wav"), temp()),
        nullptr);
    const auto missing = folder.getChildFile ("missing.mp3");
    auto factory = factoryFor (missing);
    ASSERT_NE (factory, nullptr);
    EXPECT_TRUE (factory->isLocal());
    EXPECT_EQ (factory->createReader(), nullptr);
    EXPECT_EQ (prepare (*factory).getErrorMessage(),
               "Could not open file: '" + missing.getFullPathName() + "'");
}

TEST_F (ReaderFactory, TheExtensionDecidesBetweenReadingInPlaceAndDecoding)
{
    struct Case
    {
        const char* name;
        bool decoded;
    };
    for (const auto& c : {Case{"song.wav", false}, Case{"SONG.WAV", true}, Case{"song.Wav", true}})
    {
        SCOPED_TRACE (c.name);
        temp().deleteRecursively();
        const auto song = folder.getChildFile (c.name);
        writeSineWav (song, 2, 3000);
        auto factory = factoryFor (song);
        EXPECT_EQ (factory->createPreparedReader(), nullptr) << "nothing to read before the preparation";

        ASSERT_TRUE (prepare (*factory).wasOk());
        EXPECT_EQ (temp().getChildFile ("audio.wav").existsAsFile(), c.decoded);
        auto reader = factory->createPreparedReader();
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 3000);
        EXPECT_EQ (reader->numChannels, 2u);
        song.deleteFile();
    }
}

TEST_F (ReaderFactory, CompressedSongsDecodeToAWorkingCopyThatKeepsFrequencyAndLevel)
{
    struct Case
    {
        const char* file;
        int lengthSlack; // WMA pads its last frame
    };
    for (const auto& c : {Case{"sine440.m4a", 0}, Case{"sine440.wma", 2048}})
    {
        SCOPED_TRACE (c.file);
        auto factory = factoryFor (fixture (c.file));
        ASSERT_TRUE (prepare (*factory).wasOk());
        EXPECT_TRUE (temp().getChildFile ("audio.wav").existsAsFile());

        auto reader = factory->createPreparedReader();
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "WAV file");
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_NEAR (static_cast<double> (reader->lengthInSamples), 44100.0, c.lengthSlack + 0.5);

        juce::AudioBuffer<float> samples (2, 22050);
        reader->read (&samples, 0, 22050, 11025, true, true);
        // Each channel keeps its own tone (440 and 660 Hz at 1/16) within the codec's few percent.
        EXPECT_NEAR (amplitudeAt (samples.getReadPointer (0), 22050, 440.0, 44100.0), 1.0 / 16.0,
                     0.05 / 16.0);
        EXPECT_NEAR (amplitudeAt (samples.getReadPointer (1), 22050, 660.0, 44100.0), 1.0 / 16.0,
                     0.05 / 16.0);
    }
}

TEST_F (ReaderFactory, ACancelledPreparationPostsNothing)
{
    auto factory = factoryFor (fixture ("sine440.m4a"));
    prepare (*factory, true);
}

TEST_F (ReaderFactory, DecodeFailuresGiveTheirTexts)
{
    const auto source = folder.getChildFile ("source.flac");
    const ostrel::CancellationToken none;

    EXPECT_EQ (decodeToWavFile (nullptr, source, temp().getChildFile ("audio.wav"), none).getErrorMessage(),
               "Could not open file: '" + source.getFullPathName() + "'");

    const auto wav = folder.getChildFile ("in.wav");
    writeSineWav (wav, 1, 1000);
    juce::WavAudioFormat format;

    // The working copy is the program's own file: what cannot be written is told as the song the user chose,
    // the folder and why, and why is the real cause: the folder could be written, but something stood in the
    // way ("Writing failed." said nothing of it).
    const auto copyFailure = [&source] (const juce::File& copyFolder, const juce::File& inTheWay)
    {
        return "Could not open file\n\"" + source.getFullPathName() + "\"\nCannot write to the folder\n\"" +
               copyFolder.getFullPathName() + "\"\nSomething of the same name is in the way:\n\"" +
               inTheWay.getFullPathName() + "\"";
    };

    // A target that cannot be deleted: a folder with something in it.
    const auto stuck = folder.getChildFile ("stuck.wav");
    stuck.getChildFile ("inside").create();
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (wav.createInputStream().release(), true));
        EXPECT_EQ (decodeToWavFile (reader.get(), source, stuck, none).getErrorMessage(),
                   copyFailure (folder, stuck));
    }

    // A target whose folder cannot be made: a file stands in its way.
    const auto blocked = folder.getChildFile ("plainfile").getChildFile ("audio.wav");
    folder.getChildFile ("plainfile").create();
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (wav.createInputStream().release(), true));
        EXPECT_EQ (decodeToWavFile (reader.get(), source, blocked, none).getErrorMessage(),
                   copyFailure (blocked.getParentDirectory(), folder.getChildFile ("plainfile")));
    }

    // A reader that fails while it is copied.
    struct FailingReader : juce::AudioFormatReader
    {
        FailingReader() : juce::AudioFormatReader (nullptr, "failing")
        {
            sampleRate = 44100.0;
            numChannels = 1;
            bitsPerSample = 16;
            lengthInSamples = 100000;
        }
        bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
    } failing;
    EXPECT_EQ (decodeToWavFile (&failing, source, temp().getChildFile ("audio.wav"), none).getErrorMessage(),
               "Could not decode file: '" + source.getFullPathName() + "'");

    // Cancelled: no error, whatever state the target is in.
    ostrel::CancellationTokenSource cancelled;
    cancelled.cancel();
    const auto token = cancelled.createToken();
    EXPECT_TRUE (decodeToWavFile (&failing, source, temp().getChildFile ("audio.wav"), token).wasOk());
}

/** The first frames of an MP3 stream of 128 kbit/s at 44.1 kHz, from the size its headers give. */
Bytes firstMp3Frames (const Bytes& stream, int count)
{
    size_t at = 0;
    for (int i = 0; i < count && at + 4 <= stream.size(); ++i)
    {
        const bool padded = (stream[at + 2] & 0x02) != 0;
        at += 417 + (padded ? 1 : 0); // 144 * 128000 / 44100 bytes, one more when padded
    }
    return Bytes (stream.begin(),
                  stream.begin() + static_cast<std::ptrdiff_t> (std::min (at, stream.size())));
}

// A header that announces more audio than a file holds gave a working copy of that length, padded
// with silence: gigabytes to terabytes written into the data folder by a pool thread for hours.
TEST_F (ReaderFactory, HeadersThatLieAboutTheLengthOpenToTheirRealAudioOrFail)
{
    const auto threeFrames =
        firstMp3Frames (encodeMp3 ({sine (440.0, 44100, 44100.0), sine (660.0, 44100, 44100.0)}, 44100), 3);
    ASSERT_EQ (threeFrames.size() / 417, 3u) << "FFmpeg has no MP3 encoder";
    constexpr juce::int64 threeFramesDecoded = 3 * 1152;

    struct Case
    {
        const char* name;
        const char* fileName;
        Bytes file;
        juce::int64 frames; // of the working copy; -1: "Could not open file"
    };
    Bytes xingLie = xingFrame (0xfffffff0), xingTooMany = xingFrame (1000),
          xingAlone = xingFrame (0xfffffff0);
    append (xingLie, threeFrames);
    append (xingTooMany, threeFrames);
    xingAlone.resize (432, 0);
    const std::vector<Case> cases = {
        {"FLAC of 42 bytes announcing 2^36 - 1 samples", "lying.flac",
         flacHeader ((std::uint64_t{1} << 36) - 1), -1},
        {"MP3 whose Xing frame announces 0xfffffff0 frames before three", "lying.mp3", xingLie,
         threeFramesDecoded},
        {"MP3 whose Xing frame announces 1000 frames before three", "short.mp3", xingTooMany,
         threeFramesDecoded},
        {"MP3 of 432 bytes holding only a Xing frame", "empty.mp3", xingAlone, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto song = folder.getChildFile (c.fileName);
        writeBytes (song, c.file);
        const auto opened = open (song);
        if (c.frames < 0)
        {
            EXPECT_EQ (opened.error, "Could not open file: '" + song.getFullPathName() + "'");
            EXPECT_EQ (filesInTemp(), juce::StringArray()) << "nothing is left in the data folder";
        }
        else
        {
            EXPECT_EQ (opened.error, "");
            EXPECT_EQ (opened.frames, c.frames);
            EXPECT_EQ (filesInTemp(), juce::StringArray ("audio.wav"));
            // Float stereo, and the header's few chunks.
            EXPECT_LT (temp().getChildFile ("audio.wav").getSize(), c.frames * 2 * 4 + 1024);
        }
    }
}

/** The two test tones in the framework's own FLAC or Ogg Vorbis form (16 bits). */
Bytes encodeWithFramework (juce::AudioFormat& format, int frames, double sampleRate = 44100.0)
{
    juce::AudioBuffer<float> tones (2, frames);
    for (int c = 0; c < 2; ++c)
    {
        const auto tone = sine (c == 0 ? 440.0 : 660.0, frames, sampleRate);
        tones.copyFrom (c, 0, tone.data(), frames);
    }
    juce::MemoryBlock block;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate, 2, 16, {},
                                    format.getQualityOptions().size() / 2));
        if (writer == nullptr)
            return {};
        writer->writeFromAudioSampleBuffer (tones, 0, frames);
    }
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

/** Sets the 36-bit sample count of a FLAC file's STREAMINFO (right after "fLaC" and its block header). */
void announceFlacSamples (Bytes& flac, std::uint64_t samples)
{
    constexpr size_t packedAt = 4 + 4 + 10;
    std::uint64_t packed = 0;
    for (size_t i = 0; i < 8; ++i)
        packed = (packed << 8) | flac[packedAt + i];
    constexpr std::uint64_t countBits = (std::uint64_t{1} << 36) - 1;
    packed = (packed & ~countBits) | (samples & countBits);
    for (size_t i = 0; i < 8; ++i)
        flac[packedAt + i] = static_cast<std::uint8_t> (packed >> (8 * (7 - i)));
}

/** Sets the granule position (the samples up to its end) of an Ogg file's last page, with its checksum. */
void announceOggSamples (Bytes& ogg, std::uint64_t samples)
{
    size_t page = 0;
    for (size_t at = 0; at + 27 <= ogg.size(); ++at)
        if (std::memcmp (ogg.data() + at, "OggS", 4) == 0)
            page = at;
    for (size_t i = 0; i < 8; ++i)
        ogg[page + 6 + i] = static_cast<std::uint8_t> (samples >> (8 * i));

    // The page's CRC-32 (polynomial 0x04c11db7, not reflected) over the page with the field at zero.
    const size_t segments = ogg[page + 26];
    size_t end = page + 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        end += ogg[page + 27 + i];
    std::fill_n (ogg.begin() + static_cast<std::ptrdiff_t> (page + 22), 4, 0);
    std::uint32_t crc = 0;
    for (size_t at = page; at < end; ++at)
    {
        crc ^= static_cast<std::uint32_t> (ogg[at]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (size_t i = 0; i < 4; ++i)
        ogg[page + 22 + i] = static_cast<std::uint8_t> (crc >> (8 * i));
}

// The framework's FLAC and Ogg readers give silence up to the length a header announces: a
// small file whose header lied filled the working copy with silence up to the free space.
TEST_F (ReaderFactory, TheWorkingCopyOfALyingFlacOrOggFileHoldsOnlyWhatWasDecoded)
{
    // Long enough for several Ogg pages: the reader takes the length from the last one.
    constexpr int frames = 4 * 44100;
    constexpr std::uint64_t announced = 20 * frames;
    juce::FlacAudioFormat flacFormat;
    juce::OggVorbisAudioFormat oggFormat;
    struct Case
    {
        const char* fileName;
        juce::AudioFormat& format;
        void (*announce) (Bytes&, std::uint64_t);
        int slack; // frames a codec may add to its last block once the header no longer trims it
    };
    for (const auto& c : {Case{"lying.flac", flacFormat, announceFlacSamples, 0},
                          Case{"lying.ogg", oggFormat, announceOggSamples, 2048}})
    {
        SCOPED_TRACE (c.fileName);
        auto bytes = encodeWithFramework (c.format, frames);
        ASSERT_FALSE (bytes.empty());
        c.announce (bytes, announced);
        const auto song = folder.getChildFile (c.fileName);
        writeBytes (song, bytes);
        ASSERT_EQ (factoryFor (song)->createReader()->lengthInSamples, static_cast<juce::int64> (announced))
            << "the header's lie reaches the reader";

        const auto opened = open (song);
        EXPECT_EQ (opened.error, "");
        EXPECT_GE (opened.frames, frames);
        EXPECT_LE (opened.frames, frames + c.slack);
        // 16-bit stereo, as the file holds it, and the header's few chunks.
        EXPECT_LE (temp().getChildFile ("audio.wav").getSize(), (frames + c.slack) * 2 * 2 + 1024);
        // The tones themselves came through.
        ASSERT_GE (opened.samples.getNumSamples(), frames);
        EXPECT_NEAR (amplitudeAt (opened.samples.getReadPointer (0), frames, 440.0, 44100.0), 0.25, 0.01);
        EXPECT_NEAR (amplitudeAt (opened.samples.getReadPointer (1), frames, 660.0, 44100.0), 0.25, 0.01);
    }
}

// Above the stretch engine's highest rate a song cannot be played; it was decoded and analysed all
// the same, at a cost in proportion to its rate, and then gave no sound.
TEST_F (ReaderFactory, ARateAboveWhatThePlayerTakesIsRefusedByName)
{
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: English\n"
        "\"errorCouldNotOpenFileSampleRateTooHigh\" = \"Rate %1 Hz above %2 Hz\"\n",
        false));
    for (const double rate : {maxSongSampleRate, 384001.0, 768000.0})
        for (const char* name : {"fast.wav", "fast.aiff"})
        {
            SCOPED_TRACE (juce::String (name) + " at " + juce::String (rate));
            const auto song = folder.getChildFile (name);
            const bool aiff = juce::String (name).endsWith ("aiff");
            writeBytes (
                song,
                aiff ? aiffFile ({aiffCommon (2, 1000, rate), aiffSound (sinePcm16 (2, 1000, rate, true))})
                     : riffFile ({wavFormat (2, rate), {"data", sinePcm16 (2, 1000, rate, false)}}));
            const auto opened = open (song);
            if (rate <= maxSongSampleRate)
                EXPECT_EQ (opened.frames, 1000);
            else
            {
                EXPECT_EQ (opened.error,
                           "Rate " + juce::String (static_cast<int> (rate)) + " Hz above 384000 Hz");
                EXPECT_EQ (filesInTemp(), juce::StringArray());
            }
        }
}

// The first analysis keeps memory in proportion to the song: a song of two hours took 2.9 GB.
TEST_F (ReaderFactory, SongsLongerThanTheLongestAreRefusedBeforeAnythingAnalysesThem)
{
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: English\n\"errorCouldNotOpenFileTooLong\" = \"Longer than % minutes\"\n", false));
    constexpr double rate = 8000.0, longest = 120.0;
    const int limit = static_cast<int> (longest * rate);
    juce::FlacAudioFormat flac;
    struct Case
    {
        const char* fileName;
        int frames;
        bool opens;
    };
    for (const auto& c : {Case{"long.wav", limit, true}, Case{"longer.wav", limit + 1, false},
                          Case{"long.flac", limit, true}, Case{"longer.flac", limit + 1, false}})
    {
        SCOPED_TRACE (c.fileName);
        const auto song = folder.getChildFile (c.fileName);
        writeBytes (song,
                    song.hasFileExtension ("flac")
                        ? encodeWithFramework (flac, c.frames, rate)
                        : riffFile ({wavFormat (2, rate), {"data", sinePcm16 (2, c.frames, rate, false)}}));
        temp().deleteRecursively();
        auto factory = LocalAudioFormatReaderFactory::create (manager, juce::URL (song), temp(), longest);
        const auto result = prepare (*factory);
        if (c.opens)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            ASSERT_NE (factory->createPreparedReader(), nullptr);
            EXPECT_EQ (factory->createPreparedReader()->lengthInSamples, c.frames);
        }
        else
        {
            // The message names the song: the user may have opened several.
            EXPECT_EQ (result.getErrorMessage(), "Longer than 2 minutes: '" + song.getFullPathName() + "'");
            EXPECT_EQ (filesInTemp(), juce::StringArray()) << "no part of a copy is left";
        }
    }

    // A reader whose length is only an estimate (FFmpeg's) is decoded up to the limit and no further.
    struct EndlessReader : juce::AudioFormatReader
    {
        EndlessReader() : juce::AudioFormatReader (nullptr, "estimated")
        {
            sampleRate = rate;
            numChannels = 1;
            bitsPerSample = 16;
            lengthInSamples = 1000 * limit;
        }
        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64, int numSamples) override
        {
            read += numSamples;
            for (int c = 0; c < numDestChannels; ++c)
                if (destSamples[c] != nullptr)
                    std::fill_n (destSamples[c] + startOffsetInDestBuffer, numSamples, 0);
            return true;
        }
        juce::int64 read = 0;
    } endless;
    const auto target = temp().getChildFile ("audio.wav");
    EXPECT_EQ (decodeToWavFile (&endless, folder.getChildFile ("endless.mp3"), target, {}, 0, limit, longest)
                   .getErrorMessage(),
               "Longer than 2 minutes: '" + folder.getChildFile ("endless.mp3").getFullPathName() + "'");
    EXPECT_LE (endless.read, limit + 16384);
    EXPECT_FALSE (target.exists());
}

// AIFF and WAV headers allow 65535 channels; the framework's writer kept 128 on the stack and its
// readers loop on a frame wider than their buffer.
TEST_F (ReaderFactory, SongsOfMoreChannelsThanTheEngineTakesAreRefused)
{
    constexpr int frames = 10;
    for (const int channels :
         {static_cast<int> (maxSongChannels), static_cast<int> (maxSongChannels) + 1, 200})
    {
        for (const char* name : {"wide.aiff", "wide.wav"})
        {
            SCOPED_TRACE (juce::String (name) + ", " + juce::String (channels) + " channels");
            const bool aiff = juce::String (name).endsWith ("aiff");
            const auto song = folder.getChildFile (name);
            writeBytes (song, aiff ? aiffFile ({aiffCommon (channels, frames, 44100.0),
                                                aiffSound (sinePcm16 (channels, frames, 44100.0, true))})
                                   : riffFile ({wavFormat (channels, 44100.0),
                                                {"data", sinePcm16 (channels, frames, 44100.0, false)}}));
            const bool playable = channels <= static_cast<int> (maxSongChannels);
            EXPECT_EQ (factoryFor (song)->createReader() != nullptr, playable);
            const auto opened = open (song);
            if (playable)
            {
                EXPECT_EQ (opened.frames, frames);
                EXPECT_EQ (opened.channels, static_cast<unsigned> (channels));
            }
            else
            {
                EXPECT_EQ (opened.error, "Could not open file: '" + song.getFullPathName() + "'");
                EXPECT_EQ (filesInTemp(), juce::StringArray());
            }
        }
    }
}

TEST_F (ReaderFactory, ACopyThatWouldNotFitTheFreeSpaceIsNotStarted)
{
    // A reader without a file behind it, so that only the free space can refuse it.
    struct HugeReader : juce::AudioFormatReader
    {
        HugeReader() : juce::AudioFormatReader (nullptr, "huge")
        {
            sampleRate = 44100.0;
            numChannels = maxSongChannels;
            bitsPerSample = 32;
            lengthInSamples = juce::int64{1} << 50;
        }
        bool readSamples (int* const*, int, int, juce::int64, int) override
        {
            ++reads;
            return true;
        }
        int reads = 0;
    } huge;
    const auto source = folder.getChildFile ("huge.flac"), target = temp().getChildFile ("audio.wav");
    // The song is fine: the message names it, and the folder that has no room for its copy.
    EXPECT_EQ (decodeToWavFile (&huge, source, target, {}).getErrorMessage(),
               "Could not open file\n\"" + source.getFullPathName() + "\"\nCannot write to the folder\n\"" +
                   target.getParentDirectory().getFullPathName() + "\"\nThe disk is full.");
    EXPECT_EQ (huge.reads, 0);
    EXPECT_FALSE (target.exists());
}

// Chunks that announce more than the file holds made the framework's readers allocate what they
// announce (3.6 GB from a 1.2 KB file) or walk past the end of the file for seconds; such files and
// others its readers would read wrongly go to FFmpeg, which reads the audio they really hold.
TEST_F (ReaderFactory, DamagedWavAndAiffChunksAreReadForTheAudioTheyHold)
{
    constexpr int frames = 1000;
    constexpr double rate = 44100.0;
    const auto wavData = sinePcm16 (1, frames, rate, false), aiffData = sinePcm16 (1, frames, rate, true);
    const auto format = wavFormat (1, rate);
    const auto common = aiffCommon (1, frames, rate);

    Bytes sampleLoops; // manufacturer ... sampler data, then the loops it counts
    for (int field = 0; field < 7; ++field)
        append (sampleLoops, le (0, 4));
    const auto smpl = [&] (std::uint32_t loops, size_t loopsHeld, std::int64_t announced = -1)
    {
        Bytes b = sampleLoops;
        append (b, le (loops, 4));
        append (b, le (0, 4));
        append (b, Bytes (24 * loopsHeld, 0));
        return Chunk{"smpl", b, announced};
    };
    const auto comments = [] (unsigned count, unsigned held)
    {
        Bytes b = be (count, 2);
        for (unsigned i = 0; i < held; ++i)
        {
            append (b, be (0, 4)); // time stamp
            append (b, be (0, 2)); // marker
            append (b, be (2, 2));
            appendText (b, "ok");
        }
        return Chunk{"COMT", b};
    };
    const auto xml = [] (const std::string& text)
    {
        Bytes b;
        appendText (b, text);
        return Chunk{"iXML", b};
    };
    std::string deepXml;
    for (int i = 0; i < 100000; ++i)
        deepXml += "<a>";
    const std::string entityBomb = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY b \"&b;&b;\">]><a>&b;</a>";
    std::string shallowXml = "<BWFXML><IXML_VERSION>1.5</IXML_VERSION><NOTE a=\"/>\">text</NOTE></BWFXML>";

    struct Case
    {
        const char* name;
        const char* fileName;
        Bytes file;
        const char* readBy; // the format of the original's reader
        juce::int64 frames; // of the working copy; -1: "Could not open file"
    };
    const std::vector<Case> cases = {
        {"sound WAV with sample loops and an iXML chunk", "loops.wav",
         riffFile ({format, smpl (2, 2), xml (shallowXml), {"data", wavData}}), "WAV file", frames},
        {"sample-loop chunk announcing 4 GB", "big-smpl.wav",
         riffFile ({format, {"data", wavData}, smpl (1, 1, 0xf0000000)}), "FFmpeg", frames},
        {"sample-loop chunk counting 0xffffffff loops", "many-loops.wav",
         riffFile ({format, {"data", wavData}, smpl (0xffffffff, 1)}), "FFmpeg", frames},
        {"cue chunk counting more cues than it holds", "cues.wav",
         riffFile ({format, {"cue ", le (100000, 4)}, {"data", wavData}}), "FFmpeg", frames},
        {"iXML nested 100000 deep", "deep.wav", riffFile ({format, xml (deepXml), {"data", wavData}}),
         "FFmpeg", frames},
        {"iXML with a document type", "entities.wav",
         riffFile ({format, xml (entityBomb), {"data", wavData}}), "FFmpeg", frames},
        {"data cut short (a broken download)", "cut.wav", riffFile ({format, {"data", wavData, 1 << 30}}),
         "FFmpeg", frames},
        {"sound AIFF with two comments", "comments.aiff",
         aiffFile ({common, comments (2, 2), aiffSound (aiffData)}), "AIFF file", frames},
        {"comment chunk counting 65535 notes", "notes.aiff",
         aiffFile ({common, comments (65535, 1), aiffSound (aiffData)}), "FFmpeg", frames},
        {"sound data before the common chunk", "late-common.aiff", aiffFile ({aiffSound (aiffData), common}),
         "FFmpeg", frames},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto song = folder.getChildFile (c.fileName);
        writeBytes (song, c.file);
        const auto reader = factoryFor (song)->createReader();
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), c.readBy);

        const auto opened = open (song);
        EXPECT_EQ (opened.error, "");
        ASSERT_EQ (opened.frames, c.frames);
        EXPECT_NEAR (amplitudeAt (opened.samples.getReadPointer (0), frames, 440.0, rate), 0.25, 0.01);
        // A sound ".wav" is read in place; any other is decoded into the working copy.
        const bool inPlace =
            juce::String (c.fileName).endsWith (".wav") && juce::String (c.readBy) == "WAV file";
        EXPECT_EQ (filesInTemp(), inPlace ? juce::StringArray() : juce::StringArray ("audio.wav"));
    }
}

TEST_F (ReaderFactory, TheMetadataJobAlwaysPostsOnTheMessageThread)
{
    struct Case
    {
        juce::File file;
        bool cancel;
        juce::String title;
    };
    const auto song = folder.getChildFile ("Tagged Song.wav");
    writeSineWav (song, 1, 1000);
    const std::vector<Case> cases = {
        {song, false, "Tagged Song"},
        {song, true, "Tagged Song"},
        {folder.getChildFile ("missing.wav"), false, ""},
    };
    for (const auto& c : cases)
    {
        ostrel::CancellationTokenSource source;
        if (c.cancel)
            source.cancel();
        auto factory = factoryFor (c.file);
        std::optional<AudioFormatReaderFactory::FileMetadata> received;
        factory->readMetadataAsync (pool, source.createToken(),
                                    [&] (const AudioFormatReaderFactory::FileMetadata& m)
                                    {
                                        EXPECT_TRUE (
                                            juce::MessageManager::getInstance()->isThisTheMessageThread());
                                        received = m;
                                    });
        EXPECT_TRUE (dispatchUntil ([&] { return received.has_value(); }));
        source.waitForAllTokens();
        ASSERT_TRUE (received.has_value());
        EXPECT_EQ (received->title, c.title);
    }
}
} // namespace
