/*
 * Checks the background export of the audio loop, the test for original audio files and the one
 * for the graphical ChordPro program. The fixture builds a sine song with a real engine
 * implementation and records completions and progress hides in "events", in the order they arrive.
 * Rendering runs on the application's pool, but its results come as posted calls, so a test starts
 * an export, lets waitFor run the message loop, and then compares "events" and the WAV file. One
 * export yields two events, its completion and its hide.
 */
#include <Vendrall/Controllers/ExportControllerImpl.h>
#include <model/ModelTestSupport.h>

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/ExportTestSupport.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace ostrel::Vendrall
{
namespace
{
using testing::songRate;

// The same tone in both channels, peaking at about 0.5, which is what the 0.3 thresholds below are
// measured against.
juce::AudioBuffer<float> sine (double seconds)
{
    const int frames = static_cast<int> (seconds * songRate);
    juce::AudioBuffer<float> b (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto x =
            static_cast<float> (ostftest::Tone().hz (440.0).rate (songRate).gain (0.5).valueAt (i));
        b.setSample (0, i, x);
        b.setSample (1, i, x);
    }
    return b;
}

using enginetest::readWav;

/** The largest magnitude of the 2048 frames from the middle of the file on; 0 for a short file. */
float middleMagnitude (const enginetest::WavContents& w)
{
    constexpr int span = 2048;
    // More than 4096 frames are required so that 2048 frames still fit after the middle: 132300
    // frames are read from 66150 on. The 0 for a shorter file makes the loudness checks fail
    // rather than read past the end.
    return w.frames > 2 * span ? w.data.getMagnitude (static_cast<int> (w.frames / 2), span) : 0.0f;
}

/** A reader whose reads fail with an exception, as a broken decoder might. */
struct ThrowingReader : testing::BufferReader
{
    ThrowingReader() : BufferReader (juce::AudioBuffer<float> (2, 44100), songRate) {}
    bool readSamples (int* const*, int, int, juce::int64, int) override
    {
        // Leaves the render call on the pool thread; the job catches it there and reports its
        // preset error text.
        throw std::runtime_error ("unreadable");
    }
};

struct ThrowingReaderFactory : testing::MemoryReaderFactory
{
    // The base gets an empty buffer because the reader comes from the override below.
    ThrowingReaderFactory() : MemoryReaderFactory ({}, songRate) {}
    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override
    {
        return std::make_unique<ThrowingReader>();
    }
};

/** An analysed 30 s sine at 120 bpm played at 80 bpm (stretch 1.5), with the engine on the device manager. */
struct AudioLoopExportTest : testing::ControllerTest
{
    Model::File& file = model().file;
    Model::EngineState& engineState = file.getEngineState();
    // Owned by the application, as is "impl" through it; neither reference may be used after
    // destroyControllers.
    ExportController& controller =
        application->addController (std::make_unique<ExportController> (*application));
    ExportController::Impl& impl = controller.getImpl();
    std::unique_ptr<Engine::Impl> engine;
    juce::File folder = ostrel::modeltest::createTemporaryFolder ("audio-export");

    /** What happened, in order, and whether on the message thread. */
    std::vector<juce::String> events;
    std::vector<juce::String> titles;
    std::function<void()> cancel;
    // Once false it stays false, so a single call on another thread is enough to fail the check.
    bool allOnMessageThread = true;

    AudioLoopExportTest()
    {
        folder.createDirectory();
        auto& analysis = file.getAnalysis();
        file.sampleRate.set (MusicTheory::Frequency (songRate));
        file.length.set (juce::RelativeTime (30.0));
        analysis.tempo.set (Model::Tempo (120.0));
        for (int beat = 0; beat < 60; ++beat)
            analysis.beats.addBeat (beat * 0.5, (beat % 4) * 2);
        file.setAudioFormatReaderFactory (
            std::make_shared<testing::MemoryReaderFactory> (sine (30.0), songRate));
        file.updateGrids();

        engine = std::make_unique<Engine::Impl> (*application, application->getAudioDeviceManager());
        file.setState (Model::File::audioLoaded);
        file.setState (Model::File::analysed);
        engineState.tempo.set (Model::Tempo (80.0));
        // The loop of 2 s at 80 instead of 120 bpm lasts 2 × 120 / 80 = 3 s, which is 132300
        // frames at 44100 Hz.
        engineState.loopBounds.set ({juce::RelativeTime (4.0), juce::RelativeTime (6.0)});

        // The default lookup expects the application's device manager to be the engine; here the
        // fixture owns the implementation and hands it out itself.
        impl.setEngineLookup ([this] { return engine.get(); });
        // Called inside exportAudioLoop before the job is queued, so "titles" and "cancel" are
        // filled when that call returns.
        impl.setProgressDisplay (
            [this] (const juce::String& title, std::function<void()> cancelAction)
            {
                titles.push_back (title);
                cancel = std::move (cancelAction);
                return std::function<void()> ([this] { record ("hide"); });
            });
    }

    ~AudioLoopExportTest() override
    {
        // Waits for a running export.
        application->destroyControllers();
        // Comes after the controllers are gone, and the folder after that: a job still rendering
        // would otherwise lose its engine or its target file.
        engine = nullptr;
        folder.deleteRecursively();
    }

    void record (const juce::String& event)
    {
        // "events" has no lock; it relies on the calls arriving on the message thread, which this
        // flag watches.
        allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        events.push_back (event);
    }

    ExportController::Impl::Completion completion (const juce::String& name)
    {
        return [this, name] (const juce::String& error) {
            // "isLooping" is read when the completion runs, so the text shows whether the old
            // value was already back. A success without looping reads "done not looping []".
            record (name + " " + (engineState.isLooping.get() ? "looping" : "not looping") + " [" + error +
                    "]");
        };
    }

    // Posted calls are delivered only while the message loop runs, hence the short 5 ms turns. The
    // count covers all events so far, not just new ones, so "events" must be cleared before
    // waiting for a further export in the same test.
    bool waitFor (size_t numEvents, double limitMs = 60000.0)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (events.size() < numEvents)
        {
            if (juce::Time::getMillisecondCounterHiRes() - start > limitMs)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }
};

TEST_F (AudioLoopExportTest, TheLoopAsPlayedIntoAWavFileThenTheOldLoopingThenTheHide)
{
    // Off beforehand, so that the value forced on during the export and the one restored
    // afterwards can be told apart.
    engineState.isLooping.set (false);
    engineState.setPlaying (true);
    const auto target = folder.getChildFile ("loop.wav");
    target.replaceWithText ("old");

    impl.exportAudioLoop (target, completion ("done"));
    // Both changes are made before the call returns, without waiting for the job.
    EXPECT_FALSE (engineState.isPlaying());
    EXPECT_TRUE (engineState.isLooping.get());
    EXPECT_EQ (titles, std::vector<juce::String>{juce::translate ("labelExportingAudioLoop")});

    ASSERT_TRUE (waitFor (2));
    // Looping is back before the caller hears of the result; the progress goes afterwards.
    EXPECT_EQ (events, (std::vector<juce::String>{"done not looping []", "hide"}));
    EXPECT_TRUE (allOnMessageThread);

    // (int64)(2 s × 1.5 × 44100) frames of the sine, at the song's rate.
    const auto w = readWav (target);
    ASSERT_TRUE (w.opened);
    EXPECT_EQ (w.frames, 132300);
    EXPECT_EQ (w.channels, 2u);
    EXPECT_EQ (w.bits, 24u);
    EXPECT_EQ (w.sampleRate, songRate);
    EXPECT_GT (middleMagnitude (w), 0.3f);
}

TEST_F (AudioLoopExportTest, ASecondExportCancelsAndAwaitsTheFirstWhoseCompletionStillArrives)
{
    engineState.isLooping.set (false);
    // 28 s stretched by 1.5 gives 42 s or 1852200 frames, long enough for the first export to be
    // still rendering when the second starts.
    engineState.loopBounds.set ({juce::RelativeTime (0.0), juce::RelativeTime (28.0)});
    const auto first = folder.getChildFile ("first.wav");
    const auto second = folder.getChildFile ("second.wav");

    impl.exportAudioLoop (first, completion ("first"));
    // Gives the job time to start. The message loop does not run here, so nothing the first export
    // posts can arrive before the second has begun.
    juce::Thread::sleep (20);
    // The first export took its settings when it was started; only the second sees these bounds.
    engineState.loopBounds.set ({juce::RelativeTime (4.0), juce::RelativeTime (6.0)});
    impl.exportAudioLoop (second, completion ("second"));

    ASSERT_TRUE (waitFor (4));
    // The first hands its "isLooping" to the second, which puts back what the user had.
    EXPECT_EQ (events,
               (std::vector<juce::String>{"first looping []", "hide", "second not looping []", "hide"}));
    EXPECT_FALSE (engineState.isLooping.get());
    EXPECT_LT (readWav (first).frames, static_cast<juce::int64> (28.0 * 1.5 * songRate));
    EXPECT_EQ (readWav (second).frames, 132300);
}

// "isLooping" is left at its initial value, which is on, so "looping" is also the restored state
// here.
TEST_F (AudioLoopExportTest, CancellingFromTheProgressGivesSuccessAndAShorterFile)
{
    engineState.loopBounds.set ({juce::RelativeTime (0.0), juce::RelativeTime (28.0)});
    const auto target = folder.getChildFile ("cancelled.wav");
    impl.exportAudioLoop (target, completion ("done"));
    ASSERT_TRUE (cancel != nullptr);
    // Returns without waiting: it only cancels the token source, and the job ends when it next
    // looks at its token.
    cancel();

    ASSERT_TRUE (waitFor (2));
    EXPECT_EQ (events, (std::vector<juce::String>{"done looping []", "hide"}));
    const auto w = readWav (target);
    ASSERT_TRUE (w.opened);
    EXPECT_LT (w.frames, static_cast<juce::int64> (28.0 * 1.5 * songRate));
}

TEST_F (AudioLoopExportTest, OpeningAnotherSongMeanwhileDoesNotDisturbTheExport)
{
    const auto target = folder.getChildFile ("loop.wav");
    // The settings are captured before this returns, so the changes below come too late for the
    // job. Had it read the new song, the file would show another rate, another length or silence.
    impl.exportAudioLoop (target, completion ("done"));
    // A new song arrives at once: another rate, silence, another loop.
    file.setAudioFormatReaderFactory (
        std::make_shared<testing::MemoryReaderFactory> (juce::AudioBuffer<float> (2, 48000), 48000.0));
    file.sampleRate.set (MusicTheory::Frequency (48000.0));
    engineState.loopBounds.set ({juce::RelativeTime (0.0), juce::RelativeTime (0.5)});

    ASSERT_TRUE (waitFor (2));
    EXPECT_EQ (events[0], "done looping []");
    const auto w = readWav (target);
    EXPECT_EQ (w.frames, 132300);
    EXPECT_EQ (w.sampleRate, songRate);
    EXPECT_GT (middleMagnitude (w), 0.3f);
}

TEST_F (AudioLoopExportTest, FailuresReachTheCompletionAndTheProgressIsStillHidden)
{
    struct Case
    {
        const char* name;
        std::function<juce::File (AudioLoopExportTest&)> setUp;
        std::function<juce::String (const juce::File&)> expected;
    };
    // The order matters, as the cases change the fixture for good: the second replaces the reader
    // factory and the third takes the engine away from whatever would follow.
    const std::vector<Case> cases{
        {"no folder", [] (AudioLoopExportTest& t) { return t.folder.getChildFile ("missing/loop.wav"); },
         [] (const juce::File& f)
         { return juce::translate ("errorCouldNotOpenFile") + ": " + f.getFullPathName(); }},
        {"exception",
         [] (AudioLoopExportTest& t)
         {
             t.file.setAudioFormatReaderFactory (std::make_shared<ThrowingReaderFactory>());
             return t.folder.getChildFile ("thrown.wav");
         },
         [] (const juce::File&) { return juce::translate ("errorCouldNotCompleteOperation"); }},
        {"no engine",
         [] (AudioLoopExportTest& t)
         {
             // Without an engine the job has no settings to render with and reports an empty error
             // text; the check after the loop confirms that no file was made.
             t.impl.setEngineLookup ([] { return nullptr; });
             return t.folder.getChildFile ("none.wav");
         },
         [] (const juce::File&) { return juce::String(); }},
    };
    for (const auto& c : cases)
    {
        // waitFor counts from the start of the list, so events of the previous case would end the
        // wait too early.
        events.clear();
        engineState.isLooping.set (false);
        const auto target = c.setUp (*this);
        impl.exportAudioLoop (target, completion ("done"));
        ASSERT_TRUE (waitFor (2)) << c.name;
        EXPECT_EQ (events,
                   (std::vector<juce::String>{"done not looping [" + c.expected (target) + "]", "hide"}))
            << c.name;
    }
    EXPECT_FALSE (folder.getChildFile ("none.wav").exists());
}

TEST_F (AudioLoopExportTest, DestroyingTheControllerWaitsForTheExportAndItsCompletionStillArrives)
{
    engineState.loopBounds.set ({juce::RelativeTime (0.0), juce::RelativeTime (28.0)});
    impl.exportAudioLoop (folder.getChildFile ("loop.wav"), completion ("done"));
    // Waits for the job but not for its posted calls. The completion and the hide are held by
    // those calls themselves and still run, whereas the restore of "isLooping" finds its shared
    // state gone and returns.
    application->destroyControllers();
    ASSERT_TRUE (waitFor (2));
    // Only the error part is compared, since the looping state is no longer put back once the
    // controller is gone.
    EXPECT_EQ (events[0].fromFirstOccurrenceOf ("[", true, false), "[]");
    EXPECT_EQ (events[1], "hide");
}

//==============================================================================
TEST (ExportControllerRules, OriginalAudioFiles)
{
    // Only the second entry is expected to match: its escaped space is decoded and the path is
    // compared without regard to letter case. The web address never counts as a local file, even
    // with the same path, and neither does the entry whose scheme is in capitals.
    const juce::StringArray urls{"https://example.org/home/u/Song.mp3", "file:///home/u/My%20Song.mp3",
                                 "FILE:///home/u/other.mp3"};
    struct Case
    {
        juce::StringArray list;
        juce::String target;
        bool original;
    };
    for (const auto& c : std::vector<Case>{{urls, "/home/u/My Song.mp3", true},
                                           {urls, "/HOME/U/my song.MP3", true},
                                           {urls, "/home/u/Song.mp3", false},
                                           {urls, "/home/u/other.mp3", false},
                                           {urls, "/home/u/My Song.wav", false},
                                           {{}, "/home/u/My Song.mp3", false}})
        EXPECT_EQ (ExportController::isOriginalAudioFile (c.list, c.target), c.original) << c.target;
}

// Needs no song or engine, as the check reads nothing but the configured program.
struct ChordProAppTest : testing::ControllerTest
{
};

TEST_F (ChordProAppTest, TheGraphicalProgramIsKnownByItsName)
{
    // Lives on the stack instead of being added to the application, so it ends with the test.
    ExportController controller (*application);
    // With ".exe" the name may stand anywhere in the text, even as a folder or before arguments.
    // Without it the file name must match as a whole, so "wxchordpro2" is not taken for the
    // graphical program.
    for (const auto& [program, graphical] :
         std::vector<std::pair<juce::String, bool>>{{"", false},
                                                    {"/usr/bin/chordpro", false},
                                                    {"C:\\Programs\\wxChordPro.exe", true},
                                                    {"C:\\Programs\\WXCHORDPRO.EXE --x", true},
                                                    {"/opt/wxchordpro.exe/bin/chordpro", true},
                                                    {"/usr/bin/wxchordpro", true},
                                                    {"/usr/bin/WxChordPro", true},
                                                    {"/usr/bin/wxchordpro2", false}})
    {
        model().settings.chordProApp.set (program);
        EXPECT_EQ (controller.getImpl().isWxChordProApp(), graphical) << program;
    }
}

} // namespace
} // namespace ostrel::Vendrall
