#include <Vendrall/Engine/Playback/LoopRenderer.h>
#include <model/ModelTestSupport.h>

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <model/WritingDoor.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <cmath>
#include <future>

namespace ostrel::Vendrall
{
namespace
{
// One step of a 24-bit sample.
constexpr float step24 = 1.0f / 8388608.0f;

/** Left: 0.5 sin(2π 440 t), right: 0.25 sin(2π 660 t); the song every rendering here plays. */
double songSample (int channel, juce::int64 frame, double rate)
{
    auto tone =
        channel == 0 ? ostftest::Tone().hz (440.0).gain (0.5) : ostftest::Tone().hz (660.0).gain (0.25);
    return tone.rate (rate).valueAt (static_cast<double> (frame));
}

juce::AudioBuffer<float> song (double seconds, double rate)
{
    const int frames = static_cast<int> (seconds * rate);
    juce::AudioBuffer<float> b (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, static_cast<float> (songSample (c, i, rate)));
    return b;
}

using enginetest::readWav;

/** The largest difference between the file's frames [from, to) and the song from songStart + from on. */
float largestDeviation (const enginetest::WavContents& w, juce::int64 songStart, int from, int to,
                        double rate)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            worst = std::max (worst, std::abs (w.data.getSample (c, i) -
                                               static_cast<float> (songSample (c, songStart + i, rate))));
    return worst;
}

/** A stretcher that passes its input through and cancels the rendering at its n-th block. */
struct CancellingStretcher : testing::RecordingStretcher
{
    int processData (const float* const* input, int numInputFrames, float** output) override
    {
        if (++calls == cancelAtCall)
            source->cancel();
        return RecordingStretcher::processData (input, numInputFrames, output);
    }
    CancellationTokenSource* source = nullptr;
    int cancelAtCall = 0;
    int calls = 0;
};

struct CancellingStretcherFactory : FilePlayerProcessor::StretcherFactory
{
    int create (CTensiloProV3If*& instance, int, int, float, int, float) override
    {
        auto* s = new CancellingStretcher();
        s->source = source;
        s->cancelAtCall = cancelAtCall;
        instance = s;
        return 0;
    }
    void destroy (CTensiloProV3If* instance) override { delete instance; }
    CancellationTokenSource* source = nullptr;
    int cancelAtCall = 0;
};

struct LoopRendererTest : ::testing::Test
{
    juce::File folder = ostrel::modeltest::createTemporaryFolder ("loop-render");
    juce::File target = folder.getChildFile ("loop.wav");
    CancellationTokenSource tokens;

    LoopRendererTest() { folder.createDirectory(); }
    ~LoopRendererTest() override { folder.deleteRecursively(); }

    /** A loop over the sine song; the pass-through stretcher unless the real one is asked for. */
    static LoopRenderSettings settings (double rate, double start, double end, bool realStretcher = false)
    {
        LoopRenderSettings s;
        s.sampleRate = rate;
        s.loopStart = start;
        s.loopEnd = end;
        s.reader = std::make_unique<testing::BufferReader> (song (end + 2.0, rate), rate);
        if (!realStretcher)
            s.stretcherFactory = std::make_shared<testing::RecordingStretcherFactory>();
        return s;
    }

    /** True when every token of the source has been given back (waits at most a few seconds). */
    bool allTokensReleased()
    {
        auto waiting = std::async (std::launch::async, [this] { tokens.waitForAllTokens(); });
        return waiting.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    }
};

TEST_F (LoopRendererTest, OnePassOfTheLoopAsA24BitStereoWavAtTheSongRate)
{
    // 48 kHz differs from every device default; 1.25 s from 0.5 s: 60000 frames at factor 1.
    const double rate = 48000.0;
    EXPECT_EQ (renderLoopToFile (settings (rate, 0.5, 1.75), target, tokens.createToken()), "");
    EXPECT_TRUE (allTokensReleased());

    const auto w = readWav (target);
    ASSERT_TRUE (w.opened);
    EXPECT_EQ (w.sampleRate, rate);
    EXPECT_EQ (w.channels, 2u);
    EXPECT_EQ (w.bits, 24u);
    ASSERT_EQ (w.frames, 60000);
    // The song from the loop start on, to the 24-bit step; the last input piece before the wrap fades out.
    EXPECT_LE (largestDeviation (w, 24000, 0, 60000 - 1024, rate), step24);
}

TEST_F (LoopRendererTest, TheFileEndsOnTheDiskAndWhatAKilledExportLeftInItsFolderGoes)
{
    const auto leftover =
        target.getSiblingFile ("." + target.getFileNameWithoutExtension() + "_temp7f3a.wav");
    const auto mine = target.getSiblingFile (".mine.wav");
    ASSERT_TRUE (leftover.replaceWithText ("half"));
    ASSERT_TRUE (mine.replaceWithText ("the user's"));

    const SafeWriteRecord record;
    EXPECT_EQ (renderLoopToFile (settings (44100.0, 0.5, 1.0), target, tokens.createToken()), "");
    EXPECT_TRUE (record.wasWrittenSafely (target)) << "synced, renamed, its folder synced";
    EXPECT_TRUE (readWav (target).opened);
    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (mine.existsAsFile());
    EXPECT_TRUE (allTokensReleased());
}

TEST_F (LoopRendererTest, TheFramesOfOnePassWithTheRealStretcherWithAndWithoutTheFocus)
{
    // (int64)(2 × 1.5 × 44100) = 132300 output frames, whatever delay the focus adds (over 2048 frames).
    for (const bool focus : {false, true})
    {
        auto s = settings (44100.0, 1.0, 3.0, true);
        s.stretchFactor = 1.5f;
        s.pitchFactor = 1.25f;
        s.includeFocus = focus;
        EXPECT_EQ (renderLoopToFile (std::move (s), target, tokens.createToken()), "");
        const auto w = readWav (target);
        ASSERT_TRUE (w.opened);
        EXPECT_EQ (w.frames, 132300) << focus;
        EXPECT_EQ (w.sampleRate, 44100.0);
    }
}

TEST_F (LoopRendererTest, TheProcessorsDelayIsDroppedFromTheFrontAndTheFileStillHoldsAWholePass)
{
    // The player reports these delays; the file starts that much later in the song and keeps its length,
    // also when the delay is longer than a block and the player restarts the loop before the pass is out.
    const double rate = 44100.0;
    for (const int latency : {0, 300, 511, 512, 1500, 5000})
    {
        {
            LoopRenderer renderer (settings (rate, 1.0, 2.0), target, tokens.createToken());
            ASSERT_EQ (renderer.open(), "");
            renderer.getFilePlayer().setLatencySamples (latency);
            ASSERT_EQ (renderer.render(), "");
            EXPECT_EQ (renderer.getPassLength(), 44100);
        } // closes the file

        const auto w = readWav (target);
        ASSERT_TRUE (w.opened);
        EXPECT_EQ (w.frames, 44100) << latency;
        EXPECT_LE (largestDeviation (w, 44100 + latency, 0, 44100 - latency - 1024, rate), step24) << latency;
    }
}

TEST_F (LoopRendererTest, TheActiveFocusIsAppliedWithTheEngineSettingsAndItsDelayDropped)
{
    // The whole spectrum and panorama kept gives the song back; inverted, it removes everything.
    const double rate = 44100.0;
    for (const bool invert : {false, true})
    {
        auto s = settings (rate, 1.0, 3.0);
        s.includeFocus = true;
        s.freqLow = 0.0f;
        s.freqHigh = 20000.0f;
        s.azimuthLeft = -1.0f;
        s.azimuthRight = 1.0f;
        s.invert = invert;
        int latency = 0;
        {
            LoopRenderer renderer (std::move (s), target, tokens.createToken());
            ASSERT_EQ (renderer.open(), "");
            latency = renderer.getFocus().getLatencySamples();
            ASSERT_GE (latency, 2048);
            ASSERT_EQ (renderer.render(), "");
        } // closes the file

        const auto w = readWav (target);
        ASSERT_EQ (w.frames, 88200);
        // After the separation's first frame has settled, up to the fade before the wrap.
        const int from = latency, to = 88200 - 1024;
        if (invert)
            EXPECT_LT (w.data.getMagnitude (from, to - from), 1.0e-3f);
        else
            EXPECT_LT (largestDeviation (w, 44100, from, to, rate), 1.0e-3f);
    }
}

TEST_F (LoopRendererTest, CancellingReturnsSuccessWithTheBlocksWrittenSoFar)
{
    CancellingStretcherFactory factory;
    factory.source = &tokens;
    factory.cancelAtCall = 10;
    auto s = settings (44100.0, 1.0, 3.0);
    s.stretcherFactory = std::shared_ptr<FilePlayerProcessor::StretcherFactory> (&factory, [] (auto*) {});
    EXPECT_EQ (renderLoopToFile (std::move (s), target, tokens.createToken()), "");
    EXPECT_TRUE (allTokensReleased());

    // The token is looked at before each block: the tenth block is still written.
    const auto w = readWav (target);
    ASSERT_TRUE (w.opened);
    EXPECT_EQ (w.frames, 10 * LoopRenderer::blockSize);
    EXPECT_LE (largestDeviation (w, 44100, 0, 10 * LoopRenderer::blockSize, 44100.0), step24);
}

TEST_F (LoopRendererTest, ErrorsLeaveTheirTextAndNeverTouchAnotherFile)
{
    const auto couldNotOpen = [] (const juce::File& f)
    { return juce::translate ("errorCouldNotOpenFile") + ": " + f.getFullPathName(); };

    // Playing: the target keeps its content.
    target.replaceWithText ("keep");
    auto playing = settings (44100.0, 1.0, 2.0);
    playing.playing = true;
    EXPECT_EQ (renderLoopToFile (std::move (playing), target, tokens.createToken()),
               "Can't export while playing");
    EXPECT_EQ (target.loadFileAsString(), "keep");

    // No song (no rate): nothing to write at, the target stays.
    auto noSong = settings (44100.0, 1.0, 2.0);
    noSong.sampleRate = 0.0;
    EXPECT_EQ (renderLoopToFile (std::move (noSong), target, tokens.createToken()), couldNotOpen (target));
    EXPECT_EQ (target.loadFileAsString(), "keep");

    // A target that cannot be deleted (a folder with a file in it).
    const auto folderTarget = folder.getChildFile ("taken.wav");
    ASSERT_TRUE (folderTarget.createDirectory());
    ASSERT_TRUE (folderTarget.getChildFile ("inside").replaceWithText ("x"));
    EXPECT_EQ (renderLoopToFile (settings (44100.0, 1.0, 2.0), folderTarget, tokens.createToken()),
               couldNotOpen (folderTarget));
    EXPECT_TRUE (folderTarget.getChildFile ("inside").existsAsFile());

    // A target whose folder does not exist: no writer.
    const auto nowhere = folder.getChildFile ("missing/loop.wav");
    EXPECT_EQ (renderLoopToFile (settings (44100.0, 1.0, 2.0), nowhere, tokens.createToken()),
               couldNotOpen (nowhere));
    EXPECT_FALSE (nowhere.exists());

    // Writes that fail: the file-size limit of this process stops the new file after 4 KiB; the old
    // file stays whole and nothing is left beside it.
    target.replaceWithText ("keep");
    rlimit old{};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    const auto writeError = renderLoopToFile (settings (44100.0, 1.0, 2.0), target, tokens.createToken());
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_EQ (writeError, couldNotOpen (target));
    EXPECT_EQ (target.loadFileAsString(), "keep");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    EXPECT_TRUE (allTokensReleased());
}

TEST_F (LoopRendererTest, AStretcherThatCannotBeMadeThrowsAndStillReleasesTheToken)
{
    auto s = settings (44100.0, 1.0, 2.0);
    auto refusing = std::make_shared<testing::RecordingStretcherFactory>();
    refusing->refuse = true;
    s.stretcherFactory = refusing;
    EXPECT_THROW (renderLoopToFile (std::move (s), target, tokens.createToken()), std::runtime_error);
    EXPECT_TRUE (allTokensReleased());
}

//==============================================================================
/** A song file read through a factory that opens it when asked, as the working copy is read. */
struct WavFileFactory : testing::MemoryReaderFactory
{
    explicit WavFileFactory (juce::File f) : MemoryReaderFactory ({}, 0.0), file (std::move (f)) {}
    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (
            wav.createReaderFor (file.createInputStream().release(), true));
    }
    juce::File file;
};

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& data, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
}

TEST_F (LoopRendererTest, CaptureTakesTheSongsStateAndAReaderThatOutlivesANewSong)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto application = testing::makeApplication();
    auto& model = application->getModel();
    auto& file = model.file;
    auto& engineState = file.getEngineState();
    auto& focus = engineState.getFocus();
    const double rate = 32000.0;
    const auto songFile = folder.getChildFile ("audio.wav");
    writeWav (songFile, song (4.0, rate), rate);

    using MusicTheory::Frequency;
    file.sampleRate.set (Frequency (rate));
    file.setAudioFormatReaderFactory (std::make_shared<WavFileFactory> (songFile));
    engineState.loopBounds.set ({juce::RelativeTime (1.0), juce::RelativeTime (2.5)});
    // Detected at 120 bpm, played at 80: each second of the song lasts 1.5 s.
    file.getAnalysis().tempo.set (Model::Tempo (120.0));
    engineState.tempo.set (Model::Tempo (80.0));
    // Tuned a semitone low against the reference, transposed up three: four semitones up.
    model.settings.tuningFrequency.set (Frequency (440.0));
    file.getAnalysis().tuningFrequency.set (Frequency (440.0 / std::pow (2.0, 1.0 / 12.0)));
    engineState.transpose.set (3);
    focus.frequencyRange.set ({Frequency (300.0), Frequency (3000.0)});
    focus.azimuthRange.set ({-0.5, 0.25});

    using State = Model::FocusState;
    struct Case
    {
        State state;
        bool notBypassed, playing, includeFocus;
    };
    for (const auto& c :
         {Case{State::disabled, true, false, false}, Case{State::enabledInverted, false, true, false},
          Case{State::enabled, true, false, true}, Case{State::enabledInverted, true, false, true}})
    {
        SCOPED_TRACE (static_cast<int> (c.state) * 10 + (c.notBypassed ? 1 : 0));
        focus.state.set (c.state);
        focus.isNotBypassed.set (c.notBypassed);
        engineState.setPlaying (c.playing);
        const auto s = LoopRenderSettings::capture (model);
        EXPECT_EQ (s.playing, c.playing);
        EXPECT_EQ (s.includeFocus, c.includeFocus);
        EXPECT_EQ (s.loopStart, 1.0);
        EXPECT_EQ (s.loopEnd, 2.5);
        EXPECT_EQ (s.sampleRate, rate);
        EXPECT_FLOAT_EQ (s.stretchFactor, 1.5f);
        EXPECT_FLOAT_EQ (s.pitchFactor, static_cast<float> (std::pow (2.0, 4.0 / 12.0)));
        EXPECT_EQ (s.freqLow, 300.0f);
        EXPECT_EQ (s.freqHigh, 3000.0f);
        EXPECT_EQ (s.azimuthLeft, -0.5f);
        EXPECT_EQ (s.azimuthRight, 0.25f);
        EXPECT_EQ (s.invert, c.state == State::enabledInverted);
        EXPECT_NE (s.reader, nullptr);
    }

    // An empty band is the whole spectrum; unknown tempos and tunings leave the song as it is.
    focus.frequencyRange.set ({Frequency (500.0), Frequency (500.0)});
    file.getAnalysis().tempo.set (Model::Tempo (0.0));
    file.getAnalysis().tuningFrequency.set (Frequency (0.0));
    engineState.transpose.set (0);
    {
        const auto s = LoopRenderSettings::capture (model);
        EXPECT_EQ (s.freqLow, 0.0f);
        EXPECT_EQ (s.freqHigh, 16000.0f);
        EXPECT_EQ (s.stretchFactor, 1.0f);
        EXPECT_EQ (s.pitchFactor, 1.0f);
    }
    engineState.setPlaying (false);
    focus.state.set (State::disabled);

    // The rendering starts; meanwhile a new song replaces the working copy and the document's factory.
    auto s = LoopRenderSettings::capture (model);
    s.stretcherFactory = std::make_shared<testing::RecordingStretcherFactory>();
    juce::AudioBuffer<float> other (2, static_cast<int> (4.0 * rate));
    other.clear();
    writeWav (songFile, other, rate);
    file.setAudioFormatReaderFactory (std::make_shared<WavFileFactory> (songFile));

    EXPECT_EQ (renderLoopToFile (std::move (s), target, tokens.createToken()), "");
    const auto w = readWav (target);
    ASSERT_EQ (w.frames, 48000);
    EXPECT_LE (largestDeviation (w, 32000, 0, 48000 - 1024, rate), step24);
}

} // namespace
} // namespace ostrel::Vendrall
