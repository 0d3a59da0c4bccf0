/*
 * Exercises how a song file becomes something readable: hashing its content, preparing it on a
 * background pool, decoding it to a WAV working copy where needed, and reading its metadata. Each
 * test builds a factory for a file in a throwaway folder, starts the asynchronous work, then pumps
 * the message loop until the callback has stored its result in a local. Readers for the prepared
 * song are requested only after preparation has succeeded. Cancellation differs between the two
 * jobs: a cancelled preparation stays silent, while a cancelled metadata job still delivers.
 */
#include <Vendrall/Engine/AudioFormatReaderFactory.h>
#include <model/ModelTestSupport.h>
#include <Vendrall/Engine/EngineTestSupport.h>
#include <Vendrall/Engine/FfmpegAudioFormat.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::enginetest;

// Shared set-up for the tests. The destructor body runs before the members go, so the folder is
// deleted while the pool and the JUCE runtime still exist.
class ReaderFactory : public ::testing::Test
{
protected:
    ReaderFactory()
    {
        registerAudioFormats (manager);
        // The application installs its English table; the error texts are looked up in it.
        juce::LocalisedStrings::setCurrentMappings (
            new juce::LocalisedStrings ("language: English\n"
                                        "\"errorCouldNotOpenFile\" = \"Could not open file\"\n"
                                        "\"errorCouldNotDeleteFile\" = \"Could not delete file\"\n"
                                        "\"errorCouldNotDecodeFile\" = \"Could not decode file\"\n",
                                        false));
        // createTempFile only picks an unused name, so the folder has to be made here. The Temp
        // folder inside it is not made, which leaves that to the code under test.
        folder.createDirectory();
    }

    ~ReaderFactory() override
    {
        // JUCE owns the installed table, and passing null makes it drop that table, so the texts
        // do not leak into later tests.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        folder.deleteRecursively();
    }

    std::unique_ptr<AudioFormatReaderFactory> factoryFor (const juce::File& file)
    {
        return LocalAudioFormatReaderFactory::create (manager, juce::URL (file), temp());
    }

    juce::File temp() const { return folder.getChildFile ("Temp"); }

    /** Runs the message loop until the callback arrived or a generous limit passed. */
    static bool dispatchUntil (const std::function<bool()>& done)
    {
        // The callbacks arrive through the message queue of this very thread, so sleeping would
        // never let them run. The loop is pumped in 5 ms slices for up to 20 seconds, and the
        // condition is evaluated once more at the end so that a result from the last slice still
        // counts.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (!done() && juce::Time::getMillisecondCounterHiRes() - start < 20000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return done();
    }

    // Turns the asynchronous preparation into a blocking call. With cancelFirst the token is
    // already cancelled when the job is queued, and the returned ok carries no information,
    // because the check that nothing was posted happens inside.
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
        // After a timeout the optional is still empty, so a failed result stands in for it and the
        // caller's own expectation fails with a readable text.
        return result.value_or (juce::Result::fail ("no callback"));
    }

    // Declared first so that it is destroyed last: the message manager must outlive the pool. The
    // pool in turn is declared after the format manager and so is gone before it.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::AudioFormatManager manager;
    juce::ThreadPool pool{2};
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
        // appendData adds to whatever is there, so without the deletion the "abc" of the first
        // round would still be in the file during the second.
        file.deleteFile();
        file.create(); // replaceWithData would delete the file for empty content
        file.appendData (content.data(), content.size());
        EXPECT_EQ (factoryFor (file)->getContentHash(), digest);
    }

    const auto song = folder.getChildFile ("a.wav"), copy = folder.getChildFile ("sub/b.wav");
    writeSineWav (song, 2, 5000);
    copy.getParentDirectory().createDirectory();
    song.copyFileTo (copy);
    // The copy differs in name and folder but not in bytes, so equal hashes show that the path
    // plays no part. An MD5 digest has 128 bits, hence 32 hex digits.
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
    // A missing local file still gets a factory; the failure shows only when a reader or a
    // preparation is requested.
    auto factory = factoryFor (folder.getChildFile ("missing.mp3"));
    ASSERT_NE (factory, nullptr);
    EXPECT_TRUE (factory->isLocal());
    EXPECT_EQ (factory->createReader(), nullptr);
    EXPECT_EQ (prepare (*factory).getErrorMessage(), "Could not open file");
}

// The comparison is case-sensitive: song.wav is read in place, while SONG.WAV with the same kind
// of content goes through decoding.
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
        // The working copy is called audio.wav in every round, so a leftover from SONG.WAV would
        // make the check for song.Wav pass without any decoding.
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
        // On a file system that ignores case, all three names mean the same file, so each round
        // removes its own.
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
        // The format name shows that the reader works on the decoded copy and not on the
        // compressed original.
        EXPECT_EQ (reader->getFormatName(), "WAV file");
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 2u);
        // With no slack the tolerance of 0.5 demands exactly 44100 samples, one second; the WMA
        // file may be off by up to 2048.
        EXPECT_NEAR (static_cast<double> (reader->lengthInSamples), 44100.0, c.lengthSlack + 0.5);

        juce::AudioBuffer<float> samples (2, 22050);
        // Reads half a second starting at a quarter second, away from both ends of the file. That
        // window holds 220 whole periods of 440 Hz and 330 of 660 Hz.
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
    // This file is never created; it only supplies the path quoted in the messages. Failures to
    // open or decode the source name this path, whereas failures on the target name the target.
    const auto source = folder.getChildFile ("source.flac");
    const ostrel::CancellationToken none;

    EXPECT_EQ (decodeToWavFile (nullptr, source, temp().getChildFile ("audio.wav"), none).getErrorMessage(),
               "Could not open file: '" + source.getFullPathName() + "'");

    const auto wav = folder.getChildFile ("in.wav");
    writeSineWav (wav, 1, 1000);
    juce::WavAudioFormat format;

    // A target that cannot be deleted: a folder with something in it.
    const auto stuck = folder.getChildFile ("stuck.wav");
    // create also makes the missing parent folders, which turns stuck.wav into a non-empty folder.
    stuck.getChildFile ("inside").create();
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (wav.createInputStream().release(), true));
        EXPECT_EQ (decodeToWavFile (reader.get(), source, stuck, none).getErrorMessage(),
                   "Could not delete file: '" + stuck.getFullPathName() + "'");
    }

    // A target whose folder cannot be made: a file stands in its way.
    const auto blocked = folder.getChildFile ("plainfile").getChildFile ("audio.wav");
    folder.getChildFile ("plainfile").create();
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (wav.createInputStream().release(), true));
        EXPECT_EQ (decodeToWavFile (reader.get(), source, blocked, none).getErrorMessage(),
                   "Could not open file: '" + blocked.getFullPathName() + "'");
    }

    // A reader that fails while it is copied.
    struct FailingReader : juce::AudioFormatReader
    {
        // The null stream is fine because readSamples is overridden and never touches it. The
        // length must be above zero so that the copy has something to ask for.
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
    // Reader and target are the same as in the decode failure above and only the token differs, so
    // the ok result shows that cancellation takes precedence over the read error.
    EXPECT_TRUE (decodeToWavFile (&failing, source, temp().getChildFile ("audio.wav"), token).wasOk());
}

// The expected title of an untagged file is its name without the extension. The second case
// repeats the first with a cancelled token and must give the same title.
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
        // Waits for the job to let go of its token before the round's locals, which the callback
        // captures by reference, go out of scope.
        source.waitForAllTokens();
        // Ends the test here if nothing arrived, since the next line dereferences the optional.
        ASSERT_TRUE (received.has_value());
        EXPECT_EQ (received->title, c.title);
    }
}
} // namespace
