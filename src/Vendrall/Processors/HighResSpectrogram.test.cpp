/*
 * Checks the spectrogram computation first as plain functions, then as a background thread. The
 * first tests compute synchronously on sawtooth songs held in memory and compare times, counts and
 * fundamentals with numbers derived from the hop grid. The later ones run the processor against a
 * document whose SongFactory hands out SongReaders, while Deliveries records what reaches the
 * analysis. The test body is itself the message thread, so a posted result arrives only while it
 * runs the message loop. A reader copies its Behaviour when update creates it, so changes must be
 * made before update.
 */
#include <Vendrall/Processors/HighResSpectrogram.h>
#include <model/ModelTestSupport.h>

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Model/File.h>

#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using namespace ostrel::Vendrall;
namespace HR = ostrel::Vendrall::HighResSpectrogram;
using ostrel::MusicTheory::Frequency;
using Frames = std::vector<SpectrogramFrame>;

// The sample positions written out in the tests assume this rate: 44100 is second 1.0, 22050 is
// 0.5 and 88200 is 2.0.
constexpr double rate = 44100.0;
// About 5.8 ms, the duration a frame is expected to carry.
constexpr double hopSeconds = 256.0 / rate;

using Channel = std::vector<float>;

// With at most ten partials the 220 Hz series ends at 2200 Hz and the 311 Hz series at 3110 Hz, so
// both stay below the 3500 Hz peak limit.
Channel series (double fundamentalHz, int seconds)
{
    return ostftest::sawtooth (ostftest::Tone().hz (fundamentalHz).rate (rate).gain (0.3),
                               ostftest::Partials().upTo (10).below (rate / 2.0),
                               static_cast<size_t> (seconds * rate));
}

/** A song read from memory; it can read slowly, fail, and tell when it is gone. */
class SongReader : public juce::AudioFormatReader
{
public:
    // Copies share the two atomics, so a test can watch a reader that lives on the run's thread
    // through its own copy. The delay and the throw flag are plain values, fixed for a reader once
    // it is built.
    struct Behaviour
    {
        std::chrono::microseconds delayPerRead{0};
        bool throwOnRead = false;
        std::shared_ptr<std::atomic<bool>> destroyed;
        std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>> (0);
    };

    // The base class gets no stream because the samples are already in memory. The length comes
    // from the first channel alone, so the other channels must be at least as long or readSamples
    // would index past their end.
    SongReader (std::shared_ptr<const std::vector<Channel>> song, Behaviour how)
        : juce::AudioFormatReader (nullptr, "song"), channels (std::move (song)), behaviour (std::move (how))
    {
        sampleRate = rate;
        numChannels = static_cast<unsigned int> (channels->size());
        lengthInSamples = static_cast<juce::int64> (channels->front().size());
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }
    ~SongReader() override
    {
        // A null flag means that nobody wants to know. The flag is shared, so it can still be read
        // after the reader is gone.
        if (behaviour.destroyed != nullptr)
            *behaviour.destroyed = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Counted before the throw and the delay, so waitForReading sees a run as soon as its
        // first read begins.
        ++*behaviour.reads;
        if (behaviour.throwOnRead)
            throw std::runtime_error ("disk gone");
        if (behaviour.delayPerRead.count() > 0)
            std::this_thread::sleep_for (behaviour.delayPerRead);
        for (int c = 0; c < numDestChannels; ++c)
        {
            // JUCE allows null entries for channels the caller doesn't want.
            if (destChannels[c] == nullptr)
                continue;
            // The interface passes int pointers, but with usesFloatingPointData set the buffers
            // hold floats.
            auto* out = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            // Asking for more channels than the song has repeats the last one: for a stereo song,
            // destination 2 reads channel 1.
            const Channel& source =
                (*channels)[static_cast<size_t> (std::min (c, static_cast<int> (numChannels) - 1))];
            for (int i = 0; i < numSamples; ++i)
            {
                // Positions before the start or past the end give silence, so a read may overhang
                // the song on either side.
                const juce::int64 position = startSampleInFile + i;
                out[i] = position >= 0 && position < lengthInSamples ? source[static_cast<size_t> (position)]
                                                                     : 0.0f;
            }
        }
        return true;
    }

private:
    std::shared_ptr<const std::vector<Channel>> channels;
    Behaviour behaviour;
};

// The samples are const and shared, so readers on a run's thread and the test can use one song
// without copying it or locking.
std::shared_ptr<const std::vector<Channel>> stereoSong (Channel left, Channel right)
{
    return std::make_shared<const std::vector<Channel>> (
        std::vector<Channel>{std::move (left), std::move (right)});
}

/** Computes synchronously, without an exit request. */
HighResSpectrogramFrames computeOn (std::shared_ptr<const std::vector<Channel>> song,
                                    HighResSpectrogramSettings& settings)
{
    SongReader reader (std::move (song), {});
    HighResSpectrogramFrames frames;
    // EXPECT is used because ASSERT needs a function returning void. The caller's settings are
    // passed through by reference, so a focus band that compute rewrites is visible to the test.
    EXPECT_TRUE (HR::compute (
        reader, settings, [] { return false; }, frames));
    return frames;
}

// Counts by magnitude. Callers also use the count as an index bound, which works because the
// filled entries come before the zero ones.
int countNonZero (const SpectrogramFrame& frame)
{
    int count = 0;
    for (int i = 0; i < frame.getNumPeaks(); ++i)
        count += frame.getMagnitudes()[i] != 0.0f ? 1 : 0;
    return count;
}

// ---------------------------------------------------------------------------------------------------

TEST (HighResSpectrogram, ReadSpanRules)
{
    struct Case
    {
        double start, end;
        juce::int64 songLength;
        juce::int64 readStart, length;
    };
    // In the first row 0.5 s is 22050 samples and the read adds 8192, while its start moves 3840
    // back from 44100 to 40260. In the 2.9 s row only 132300 - 124050 = 8250 samples are left. The
    // last row would come to -22050 + 8192 and is held at 0.
    const juce::int64 song = static_cast<juce::int64> (3 * rate); // 132300
    const Case cases[] = {
        {1.0, 1.5, song, 44100 - 3840, 22050 + 8192},
        // Starting less than 3841 samples in: the read starts at 0 and still spans the length + 8192.
        {0.05, 0.3, song, 0, 11025 + 8192},
        {3840.0 / rate, 1.0, song, 0, 44100 - 3840 + 8192},
        {3841.0 / rate, 1.0, song, 1, 44100 - 3841 + 8192},
        // Limited by the song's end, and never negative.
        {2.9, 3.5, song, 127890 - 3840, song - (127890 - 3840)},
        {10.0, 11.0, song, 441000 - 3840, 0},
        {1.0, 0.5, song, 44100 - 3840, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.start << " ... " << c.end);
        HighResSpectrogramSettings settings;
        settings.startTime = c.start;
        settings.endTime = c.end;
        const auto [readStart, length] = HR::readSpan (settings, rate, c.songLength);
        EXPECT_EQ (readStart, c.readStart);
        EXPECT_EQ (length, c.length);
    }
}

TEST (HighResSpectrogram, PanRangeIsMovedInsideWithItsWidth)
{
    struct Case
    {
        double low, high, lower, upper;
    };
    // For 0.8 to 1.3 the width 0.5 is kept and the upper edge moves back to 1.0, giving 0.5 to
    // 1.0. A width of 6 can't fit and becomes the full range, and a zero width stays zero.
    for (const Case c : {Case{0.8, 1.3, 0.5, 1.0}, Case{-3.0, 3.0, -1.0, 1.0}, Case{-1.0, 1.0, -1.0, 1.0},
                         Case{-1.5, -1.0, -1.0, -0.5}, Case{-0.2, 0.3, -0.2, 0.3}, Case{0.4, 0.4, 0.4, 0.4}})
    {
        const auto [lower, upper] = HR::panRangeInside (c.low, c.high);
        EXPECT_DOUBLE_EQ (lower, c.lower) << c.low << " " << c.high;
        EXPECT_DOUBLE_EQ (upper, c.upper) << c.low << " " << c.high;
    }
}

TEST (HighResSpectrogram, FramesLieOnTheHopGrid)
{
    // Both channels are the same, so the mono mix holds the one series.
    const auto song = stereoSong (series (220.0, 3), series (220.0, 3));
    struct Case
    {
        double start, end;
        juce::int64 readStart;
        size_t hops;
    };
    // 30242 and 19217 samples read: 119 and 76 hops of 256.
    for (const Case c : {Case{1.0, 1.5, 44100 - 3840, 119}, Case{0.05, 0.3, 0, 76}})
    {
        SCOPED_TRACE (c.start);
        HighResSpectrogramSettings settings;
        settings.startTime = c.start;
        settings.endTime = c.end;
        const auto frames = computeOn (song, settings);
        // The song sounds from its first sample, so every hop has peaks.
        ASSERT_EQ (frames.peaks.size(), c.hops);
        ASSERT_EQ (frames.fundamentals.size(), c.hops);
        for (size_t k = 0; k < c.hops; ++k)
        {
            // For the second case the read starts at 0, so frame 0 lies at -1536 / 44100, about
            // -0.035 s. Times before the song's start are therefore valid and aren't clamped.
            const double expected =
                (static_cast<double> (c.readStart) - 1536.0 + 256.0 * static_cast<double> (k)) / rate;
            ASSERT_NEAR (frames.peaks[k].getTime(), expected, 1e-9) << k;
            // Compared exactly, because the two lists are meant to be matched by index and must
            // carry the same times, not merely close ones.
            ASSERT_EQ (frames.fundamentals[k].getTime(), frames.peaks[k].getTime());
            ASSERT_NEAR (frames.peaks[k].getDuration(), hopSeconds, 1e-12);
            ASSERT_EQ (frames.fundamentals[k].getDuration(), frames.peaks[k].getDuration());
            ASSERT_EQ (frames.fundamentals[k].getNumPeaks(), frames.peaks[k].getNumPeaks());
        }
    }
}

TEST (HighResSpectrogram, PeaksBelowTheLimitAndNoFrameWithoutThem)
{
    // One second of silence, then the tone: hops whose block holds only silence have no peaks at all.
    Channel tone = series (220.0, 3);
    std::fill (tone.begin(), tone.begin() + static_cast<long> (rate), 0.0f);
    HighResSpectrogramSettings settings;
    settings.startTime = 0.5;
    settings.endTime = 1.5;
    const auto frames = computeOn (stereoSong (tone, tone), settings);

    // Hop k's block ends at readStart + 256 (k + 1); it reaches the tone once that passes sample 44100.
    const juce::int64 readStart = 22050 - 3840;
    // Here (44100 - 18210) / 256 rounds down to 101. Hop 100 ends at sample 44066, still in
    // silence, while hop 101 ends at 44322 and takes in the first 222 samples of the tone.
    const int firstWithTone = static_cast<int> ((44100 - readStart) / 256);
    ASSERT_FALSE (frames.peaks.empty());
    EXPECT_NEAR (frames.peaks.front().getTime(), (readStart - 1536 + 256.0 * firstWithTone) / rate, 1e-9);
    // The span is 44100 + 8192 = 52292 samples, which makes 205 hops. Without the 101 silent ones,
    // 104 frames remain, so silent hops are left out of the list rather than stored empty.
    EXPECT_EQ (
        frames.peaks.size(),
        static_cast<size_t> (HR::readSpan (settings, rate, 3 * 44100).second / 256 + 1 - firstWithTone));
    for (const auto& frame : frames.peaks)
    {
        ASSERT_GT (frame.getNumPeaks(), 0);
        for (int i = 0; i < frame.getNumPeaks(); ++i)
            ASSERT_LT (frame.getFrequencies()[i], 3500.0f);
    }
}

TEST (HighResSpectrogram, A220HzSeriesIsCreditedAt220HzFirst)
{
    const auto song = stereoSong (series (220.0, 2), series (220.0, 2));
    HighResSpectrogramSettings settings;
    settings.startTime = 0.5;
    settings.endTime = 1.0;
    const auto frames = computeOn (song, settings);
    ASSERT_GT (frames.fundamentals.size(), 40u);
    // The block is filled from the read start on, so hop 15 is the first whose 4096 samples were
    // all read. Starting at 16 skips the partly filled ones, whose spectrum would be disturbed by
    // the onset.
    for (size_t k = 16; k < 40; ++k) // blocks that lie wholly inside the song
    {
        const auto& frame = frames.fundamentals[k];
        ASSERT_GT (frame.getNumPeaks(), 0);
        EXPECT_NEAR (frame.getFrequencies()[0], 220.0f, 2.0f) << k;
        // Between 1 and 8 entries may carry a sum, the upper bound being maxFundamentals. The rest
        // only pad the frame to the length of its peak list.
        const int selected = countNonZero (frame);
        EXPECT_GE (selected, 1);
        EXPECT_LE (selected, 8);
        for (int i = 1; i < selected; ++i)
            EXPECT_LE (frame.getMagnitudes()[i], frame.getMagnitudes()[i - 1]) << "strongest first";
        for (int i = selected; i < frame.getNumPeaks(); ++i)
            EXPECT_EQ (frame.getFrequencies()[i], 0.0f) << "entries past the selection carry nothing";
    }
}

// Left: a 220 Hz series; right: a 311 Hz series. Hard-panned, so the focus's pan range tells them apart.
TEST (HighResSpectrogram, FocusRules)
{
    const auto song = stereoSong (series (220.0, 2), series (311.0, 2));
    struct Case
    {
        const char* name;
        bool enabled, inverted;
        double azimuthLow, azimuthHigh;
        float expectedFundamental; // of every steady frame's strongest entry
        int maxSelected;
    };
    // A focus that isn't inverted may select one fundamental (maxFocusedFundamentals), an inverted
    // one up to 8. In the shifted row 0.8 to 1.3 becomes 0.5 to 1.0, the same range as in the row
    // before.
    const Case cases[] = {
        {"left kept", true, false, -1.0, -0.5, 220.0f, 1},
        {"right kept", true, false, 0.5, 1.0, 311.0f, 1},
        // Off the edge: moved inside with its width, so it still keeps the right.
        {"right kept, shifted", true, false, 0.8, 1.3, 311.0f, 1},
        {"left removed", true, true, -1.0, -0.5, 311.0f, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        HighResSpectrogramSettings settings;
        settings.startTime = 0.5;
        settings.endTime = 0.8;
        settings.focusEnabled = c.enabled;
        settings.focusInverted = c.inverted;
        // The band covers the partials of both series, so only the pan range can decide which one
        // survives.
        settings.lowFrequency = Frequency (20.0);
        settings.highFrequency = Frequency (5000.0);
        settings.azimuthLow = c.azimuthLow;
        settings.azimuthHigh = c.azimuthHigh;
        const auto frames = computeOn (song, settings);
        ASSERT_GT (frames.fundamentals.size(), 40u);
        int mostSelected = 0;
        for (size_t k = 16; k < 40; ++k)
        {
            const auto& frame = frames.fundamentals[k];
            EXPECT_NEAR (frame.getFrequencies()[0], c.expectedFundamental, 3.0f) << k;
            const int selected = countNonZero (frame);
            EXPECT_GE (selected, 1);
            EXPECT_LE (selected, c.maxSelected);
            // A single frame may select just one fundamental even with the inverted focus, so the
            // check after the loop looks at the largest count over the 24 frames.
            mostSelected = std::max (mostSelected, selected);
            // Frames are on the same grid as without focus.
            EXPECT_NEAR (std::remainder (frame.getTime() * rate - (22050 - 3840 - 1536), 256.0), 0.0, 1e-6);
        }
        if (c.maxSelected > 1)
        {
            EXPECT_GT (mostSelected, 1) << "an inverted focus keeps several fundamentals";
        }
    }

    // Without the focus both series are there, and several fundamentals per frame.
    HighResSpectrogramSettings open;
    open.startTime = 0.5;
    open.endTime = 0.8;
    const auto frames = computeOn (song, open);
    // Collected over all the frames looked at, since a given frame needn't list both series and
    // their order by strength may vary.
    bool saw220 = false, saw311 = false;
    for (size_t k = 16; k < 40; ++k)
    {
        const auto& frame = frames.fundamentals[k];
        EXPECT_LE (countNonZero (frame), 8);
        for (int i = 0; i < countNonZero (frame); ++i)
        {
            saw220 |= std::abs (frame.getFrequencies()[i] - 220.0f) < 3.0f;
            saw311 |= std::abs (frame.getFrequencies()[i] - 311.0f) < 3.0f;
        }
    }
    EXPECT_TRUE (saw220);
    EXPECT_TRUE (saw311);
}

TEST (HighResSpectrogram, EqualFocusBandEdgesMeanTheWholeBand)
{
    const auto song = stereoSong (series (220.0, 2), series (311.0, 2));
    HighResSpectrogramSettings settings;
    settings.startTime = 0.5;
    settings.endTime = 0.7;
    settings.focusEnabled = true;
    settings.focusInverted = false;
    settings.lowFrequency = Frequency (440.0);
    settings.highFrequency = Frequency (440.0);
    settings.azimuthLow = -1.0;
    settings.azimuthHigh = -0.5;
    const auto frames = computeOn (song, settings);
    // The band from 440 to 440 has come back as 0 to 22050 in the settings the test passed in.
    EXPECT_EQ (settings.lowFrequency.getHz(), 0.0);
    EXPECT_EQ (settings.highFrequency.getHz(), rate / 2.0);
    // A band of only 440 Hz would have removed the 220 Hz fundamental.
    ASSERT_GT (frames.fundamentals.size(), 30u);
    EXPECT_NEAR (frames.fundamentals[20].getFrequencies()[0], 220.0f, 3.0f);
}

TEST (HighResSpectrogram, AnExitRequestDeliversNothing)
{
    const auto song = stereoSong (series (220.0, 2), series (220.0, 2));
    // 0 stops before the first hop and 5 before the sixth. The span of 8820 + 8192 samples makes
    // 67 hops, so 1000 is cut to 67 and the request is seen only by the final question.
    for (const int exitAfter : {0, 5, 1000})
    {
        SongReader reader (song, {});
        HighResSpectrogramSettings settings;
        settings.startTime = 0.2;
        settings.endTime = 0.4;
        int asked = 0;
        HighResSpectrogramFrames frames;
        // 1000 is past the last hop: the request comes after the loop.
        const int hops =
            static_cast<int> ((HR::readSpan (settings, rate, reader.lengthInSamples).second + 255) / 256);
        const int limit = std::min (exitAfter, hops);
        EXPECT_FALSE (HR::compute (
            reader, settings, [&] { return asked++ >= limit; }, frames));
        // The answers before the limit are false and the next one is true, so compute must ask
        // limit + 1 times and then not again: 1, 6 and 68 times here.
        EXPECT_EQ (asked, limit + 1);
    }
}

// ---------------------------------------------------------------------------------------------------
// The processor thread against a document.

class SongFactory : public AudioFormatReaderFactory
{
public:
    explicit SongFactory (std::function<std::unique_ptr<juce::AudioFormatReader>()> makeReader)
        : make (std::move (makeReader))
    {
    }
    juce::URL getURL() const override { return {}; }
    juce::String getContentHash() override { return {}; }
    bool isLocal() const override { return true; }
    // Neither asynchronous call ever answers its callback. The tests need only
    // createPreparedReader.
    void readMetadataAsync (juce::ThreadPool&, ostrel::CancellationToken,
                            std::function<void (const FileMetadata&)>) override
    {
    }
    void prepareAsync (juce::ThreadPool&, ostrel::CancellationToken,
                       std::function<void (const juce::Result&)>) override
    {
    }
    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override
    {
        // Counted before make runs, so an attempt that yields no reader is counted too.
        ++readersMade;
        return make();
    }
    // Returning null means a run that took its reader from here would deliver nothing, and the
    // delivery tests would fail.
    std::unique_ptr<juce::AudioFormatReader> createReader() override { return nullptr; }

    std::function<std::unique_ptr<juce::AudioFormatReader>()> make;
    int readersMade = 0;
};

// Registers itself for its own lifetime, so it must be destroyed before the analysis. The tests
// keep it as a local, while the document belongs to the fixture.
struct Deliveries : Model::Analysis::Listener
{
    explicit Deliveries (Model::Analysis& a) : analysis (a) { analysis.addListener (this); }
    ~Deliveries() override { analysis.removeListener (this); }

    void analysisDataChanged() override
    {
        ++calls;
        // Once false it stays false, so a single call on the wrong thread isn't hidden by later
        // correct ones.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        const auto& peaks = analysis.getHighResolutionPeaks();
        const auto& sums = analysis.getHarmonicSums();
        peakFrames = peaks != nullptr ? peaks->size() : 0;
        sumFrames = sums != nullptr ? sums->size() : 0;
        // -1 marks an empty or absent list. It can't be confused with a real first frame, which
        // lies at most about 0.035 s before zero.
        firstTime = peakFrames > 0 ? peaks->front().getTime() : -1.0;
    }

    Model::Analysis& analysis;
    int calls = 0;
    bool onMessageThread = true;
    size_t peakFrames = 0, sumFrames = 0;
    double firstTime = -1.0;
};

// JUCE doesn't take ownership of the current logger, so this object has to outlive whatever may
// log to it. In the test it is declared before the processor and is therefore destroyed after the
// processor's thread has ended.
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        // A failing run logs while the test polls get from the message thread, so both take the
        // lock and get returns a copy.
        const juce::ScopedLock lock (section);
        lines.add (message);
    }
    juce::StringArray get() const
    {
        const juce::ScopedLock lock (section);
        return lines;
    }

private:
    juce::CriticalSection section;
    juce::StringArray lines;
};

struct ProcessorFixture : ::testing::Test
{
    // Must stay the first member: it sets up JUCE's message manager before the document is built
    // and takes it down after the document is gone.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::ValueTree tree{"FILE"};
    Model::File document{tree, nullptr};
    std::shared_ptr<const std::vector<Channel>> song = stereoSong (series (220.0, 3), series (220.0, 3));
    SongReader::Behaviour behaviour;
    std::shared_ptr<SongFactory> factory;

    ProcessorFixture()
    {
        // The lambda reads song and behaviour when a reader is made, not now, so a test can change
        // behaviour between two updates. It captures the fixture, which must outlive its use.
        factory =
            std::make_shared<SongFactory> ([this] { return std::make_unique<SongReader> (song, behaviour); });
        document.setAudioFormatReaderFactory (factory);
        zoom (1.0, 1.5);
        document.setState (Model::File::analysed);
    }

    void zoom (double start, double end) { document.getViewState().zoomBounds.set ({start, end}); }

    /** Runs the message loop until the condition holds, then a little longer. */
    static void pump (const std::function<bool()>& until, int settleMs = 100)
    {
        // The extra time after the condition holds gives a second, unwanted delivery the chance to
        // show up in the call count.
        EXPECT_TRUE (ostrel::modeltest::dispatchUntil (until));
        settle (settleMs);
    }

    /** Serves what is queued (a run that has ended posted its delivery before), then runs the loop on. */
    static void settle (int ms)
    {
        ostrel::modeltest::serveQueuedMessages();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    /** Until the current run has begun reading. */
    void waitForReading() const
    {
        // The shared counter is copied, so the wait follows the reader made from the current
        // behaviour. It never goes back to zero, which is why a second run needs a fresh counter.
        const auto reads = behaviour.reads;
        EXPECT_TRUE (ostrel::modeltest::dispatchUntil ([reads] { return *reads > 0; }));
    }

    /** Slow enough that a run is still going when the test acts (about 120 reads). */
    void slowReads()
    {
        // About 120 reads of 3 ms keep a run going for some 0.36 s.
        behaviour.delayPerRead = std::chrono::milliseconds (3);
        behaviour.destroyed = std::make_shared<std::atomic<bool>> (false);
    }
};

TEST_F (ProcessorFixture, DeliversBothListsToTheAnalysis)
{
    Deliveries deliveries (document.getAnalysis());
    HighResSpectrogramProcessor processor (document);
    EXPECT_EQ (processor.getThreadName(), "Update high-res spectrogram");
    processor.update();
    pump ([&] { return deliveries.calls > 0; });
    EXPECT_EQ (deliveries.calls, 1);
    EXPECT_TRUE (deliveries.onMessageThread);
    // 0.5 s is 22050 + 8192 = 30242 samples, hence 119 hops. The song sounds throughout, so none
    // of them is dropped.
    EXPECT_EQ (deliveries.peakFrames, 119u);
    EXPECT_EQ (deliveries.sumFrames, 119u);
    EXPECT_NEAR (deliveries.firstTime, (44100 - 3840 - 1536) / rate, 1e-9);
    EXPECT_EQ (processor.getSettings().startTime, 1.0);
    EXPECT_EQ (processor.getSettings().endTime, 1.5);
    EXPECT_FALSE (processor.getSettings().focusEnabled);
}

TEST_F (ProcessorFixture, FocusSettingsComeFromTheDocument)
{
    auto& focus = document.getEngineState().getFocus();
    focus.state.set (Model::FocusState::enabledInverted);
    focus.frequencyRange.set ({Frequency (100.0), Frequency (2000.0)});
    focus.azimuthRange.set ({-0.25, 0.75});
    HighResSpectrogramProcessor processor (document);
    processor.update();
    // update copies the settings before it returns, so the run can be stopped at once without
    // affecting what is checked. The band edges differ, so the equal-band rule doesn't apply to
    // them either.
    processor.stop();
    const auto& settings = processor.getSettings();
    EXPECT_TRUE (settings.focusEnabled);
    EXPECT_TRUE (settings.focusInverted);
    EXPECT_EQ (settings.lowFrequency.getHz(), 100.0);
    EXPECT_EQ (settings.highFrequency.getHz(), 2000.0);
    EXPECT_EQ (settings.azimuthLow, -0.25);
    EXPECT_EQ (settings.azimuthHigh, 0.75);
}

TEST_F (ProcessorFixture, TwoQuickUpdatesDeliverOnlyTheSecond)
{
    Deliveries deliveries (document.getAnalysis());
    HighResSpectrogramProcessor processor (document);
    processor.update();
    zoom (2.0, 2.3);
    processor.update();
    pump ([&] { return deliveries.calls > 0; }, 300);
    EXPECT_EQ (deliveries.calls, 1);
    // The first frame tells the runs apart: a zoom from 1.0 s starts at about 0.878 s, one from
    // 2.0 s at about 1.878 s.
    EXPECT_NEAR (deliveries.firstTime, (88200 - 3840 - 1536) / rate, 1e-9);

    // Also when the first had finished and its result was waiting in the queue.
    zoom (1.0, 1.2);
    processor.update();
    // Sleeping doesn't run the message loop, so the finished run's result stays in the queue until
    // the next update overtakes it.
    while (processor.isThreadRunning())
        juce::Thread::sleep (1);
    zoom (2.0, 2.3);
    processor.update();
    pump ([&] { return deliveries.calls > 1; }, 300);
    EXPECT_EQ (deliveries.calls, 2);
    EXPECT_NEAR (deliveries.firstTime, (88200 - 3840 - 1536) / rate, 1e-9);
}

TEST_F (ProcessorFixture, StoppingOrDestroyingDuringARunWaitsAndDeliversNothing)
{
    Deliveries deliveries (document.getAnalysis());
    slowReads();
    // Keeps the first run's flag alive on its own, because behaviour.destroyed is replaced further
    // down.
    const auto destroyed = behaviour.destroyed;
    {
        HighResSpectrogramProcessor processor (document);
        processor.update();
        waitForReading();
        // Without these two checks the test could pass on a run that had already ended by itself.
        ASSERT_TRUE (processor.isThreadRunning());
        ASSERT_FALSE (*destroyed);
    }
    // The run had ended (it deletes its reader last) before the destructor returned.
    EXPECT_TRUE (*destroyed);

    HighResSpectrogramProcessor processor (document);
    // Fresh flags for the second run; the old ones are already true and above zero, so the waits
    // and checks below would pass at once.
    behaviour.destroyed = std::make_shared<std::atomic<bool>> (false);
    behaviour.reads = std::make_shared<std::atomic<int>> (0);
    processor.update();
    waitForReading();
    ASSERT_TRUE (processor.isThreadRunning());
    processor.stop();
    EXPECT_FALSE (processor.isThreadRunning());
    EXPECT_TRUE (*behaviour.destroyed);
    // Gives a result that was wrongly posted time to arrive before the count is checked.
    settle (300);
    EXPECT_EQ (deliveries.calls, 0);

    // The same processor computes again.
    behaviour = {};
    // The reset behaviour has no delay, so this run finishes quickly, and its one call shows that
    // stopping leaves the processor usable.
    processor.update();
    pump ([&] { return deliveries.calls > 0; });
    EXPECT_EQ (deliveries.calls, 1);
}

TEST_F (ProcessorFixture, ResettingTheDocumentStopsTheRun)
{
    Deliveries deliveries (document.getAnalysis());
    slowReads();
    HighResSpectrogramProcessor processor (document);
    processor.update();
    waitForReading();
    ASSERT_TRUE (processor.isThreadRunning());
    document.clear();
    // Checked without running the message loop in between, so the run must have ended by the time
    // clear returns.
    EXPECT_FALSE (processor.isThreadRunning());
    EXPECT_TRUE (*behaviour.destroyed);
    settle (300);
    EXPECT_EQ (deliveries.calls, 0);
}

TEST_F (ProcessorFixture, NoReaderOrAFailingRunDeliversNothing)
{
    Deliveries deliveries (document.getAnalysis());
    CapturingLogger logger;
    HighResSpectrogramProcessor processor (document);

    // Covers a factory that is asked but has no reader to give, as distinct from no factory at
    // all, which comes next.
    factory->make = [] { return nullptr; };
    processor.update();
    EXPECT_EQ (factory->readersMade, 1);
    EXPECT_FALSE (processor.isThreadRunning());

    document.setAudioFormatReaderFactory (nullptr);
    processor.update();
    EXPECT_FALSE (processor.isThreadRunning());

    // Set before update, since the new reader takes its copy there. The exception is thrown on the
    // run's thread and has to be caught there, or it would end the process.
    behaviour.throwOnRead = true;
    factory->make = [this] { return std::make_unique<SongReader> (song, behaviour); };
    document.setAudioFormatReaderFactory (factory);
    processor.update();
    pump ([&] { return logger.get().size() > 0; }, 200);
    EXPECT_EQ (deliveries.calls, 0);
    // Exactly one line in the whole test also shows that the two updates without a reader logged
    // nothing.
    ASSERT_EQ (logger.get().size(), 1);
    EXPECT_EQ (logger.get()[0], "High-resolution spectrogram failed: disk gone");
    EXPECT_FALSE (processor.isThreadRunning());
}

} // namespace
