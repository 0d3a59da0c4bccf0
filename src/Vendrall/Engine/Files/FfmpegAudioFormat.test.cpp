#include <Vendrall/Engine/Files/EngineTestFiles.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <Vendrall/Engine/Files/FfmpegAudioFormat.h>

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::enginetest;

struct CodecCase
{
    const char* file;
    int channels;
    double amplitude; // of each sine: FFmpeg's sine source (1/8) halved
    int lengthSlack;  // frames the codec may add or drop at the ends
    double tolerance; // relative, of the level
};

TEST (FfmpegAudioFormat, DecodesTheCompressedFixturesWithFrequencyAndLevel)
{
    juce::AudioFormatManager manager;
    registerAudioFormats (manager);

    const std::vector<CodecCase> cases = {
        // The MP4 edit list trims AAC's priming and padding exactly; AAC and WMA at 64 kbit/s keep a
        // pure tone's level within a few percent.
        {"sine440.m4a", 2, 1.0 / 16.0, 0, 0.05},
        {"sine440.wma", 2, 1.0 / 16.0, 2048, 0.05}, // WMA pads its last frame
        // MP3's end padding stays in the length; mono at 64 kbit/s loses up to half a decibel.
        {"sine440.mp3", 1, 1.0 / 16.0, 1152, 0.1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (fixture (c.file)));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "FFmpeg");
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (static_cast<int> (reader->numChannels), c.channels);
        EXPECT_NEAR (static_cast<double> (reader->lengthInSamples), 44100.0, c.lengthSlack + 0.5);

        const int length = static_cast<int> (reader->lengthInSamples);
        juce::AudioBuffer<float> samples (c.channels, length);
        ASSERT_TRUE (reader->read (&samples, 0, length, 0, true, true));

        // The middle half: away from the codecs' ramps at the ends.
        const int start = length / 4, n = length / 2;
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const double own = ch == 0 ? 440.0 : 660.0, other = ch == 0 ? 660.0 : 440.0;
            const auto* x = samples.getReadPointer (ch, start);
            EXPECT_NEAR (amplitudeAt (x, n, own, 44100.0), c.amplitude, c.tolerance * c.amplitude) << ch;
            if (c.channels == 2)
            {
                EXPECT_LT (amplitudeAt (x, n, other, 44100.0), 0.05 * c.amplitude) << ch;
            }
        }

        // A read that goes back decodes again from the start and gives the same samples.
        juce::AudioBuffer<float> again (c.channels, 1000);
        ASSERT_TRUE (reader->read (&again, 0, 1000, start, true, true));
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (again.getSample (0, i), samples.getSample (0, start + i)) << i;

        // Past the end: silence.
        juce::AudioBuffer<float> beyond (c.channels, 100);
        beyond.clear();
        beyond.setSample (0, 0, 1.0f);
        ASSERT_TRUE (reader->read (&beyond, 0, 100, length + 10, true, true));
        EXPECT_EQ (beyond.getMagnitude (0, 0, 100), 0.0f);
    }
}

// Joined recordings: MP3 frames whose channel mode changes partway. Every frame reaches the reader's
// opening layout: a mono part plays on both channels at its own level, a stereo part after a mono
// opening is mixed into it instead of losing its second channel (and reading a plane the frame does
// not have crashed the reader).
TEST (FfmpegAudioFormat, FramesOfAnotherLayoutAreConvertedToTheOpeningOne)
{
    constexpr double rate = 44100.0;
    constexpr int partFrames = 44100;
    const auto stereo = encodeMp3 ({sine (440.0, partFrames, rate), sine (660.0, partFrames, rate)}, 44100);
    const auto mono = encodeMp3 ({sine (550.0, partFrames, rate)}, 44100);
    ASSERT_FALSE (stereo.empty()) << "FFmpeg has no MP3 encoder";

    struct Case
    {
        const char* name;
        Bytes file;
        unsigned channels;
        // Frequencies expected in the second part of each channel, at a quarter of full scale less
        // what the codec takes, and by more than half of that when mixed.
        std::vector<std::vector<double>> secondPart;
        double minimumRatio;
    };
    Bytes stereoThenMono = stereo, monoThenStereo = mono;
    append (stereoThenMono, mono);
    append (monoThenStereo, stereo);
    const std::vector<Case> cases = {
        {"stereo, then mono", stereoThenMono, 2, {{550.0}, {550.0}}, 0.8},
        {"mono, then stereo", monoThenStereo, 1, {{440.0, 660.0}}, 0.3},
    };

    FfmpegAudioFormat format;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* stream = new juce::MemoryInputStream (c.file.data(), c.file.size(), true);
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream, true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->numChannels, c.channels);

        // Both parts, each with the encoder's delay and padding (under two MP3 frames).
        const int frames = 2 * partFrames + 4 * 1152;
        juce::AudioBuffer<float> samples (static_cast<int> (c.channels), frames);
        ASSERT_TRUE (reader->read (&samples, 0, frames, 0, true, true));
        EXPECT_NEAR (static_cast<double> (reader->lengthInSamples), 2.0 * partFrames, 4 * 1152);

        // The middle half of the second part.
        const int start = partFrames + 4 * 1152 + partFrames / 4, n = partFrames / 2;
        for (unsigned ch = 0; ch < c.channels; ++ch)
            for (const double hz : c.secondPart[ch])
            {
                const auto level =
                    amplitudeAt (samples.getReadPointer (static_cast<int> (ch), start), n, hz, rate);
                EXPECT_GT (level, c.minimumRatio * 0.25) << "channel " << ch << ", " << hz << " Hz";
                EXPECT_LT (level, 1.1 * 0.25) << "channel " << ch << ", " << hz << " Hz";
            }
    }
}

TEST (FfmpegAudioFormat, RefusesDataThatIsNoAudio)
{
    FfmpegAudioFormat format;
    const char junk[] = "this is not an audio file at all, just some text of no known format";
    auto* stream = new juce::MemoryInputStream (junk, sizeof (junk), false);
    EXPECT_EQ (format.createReaderFor (stream, true), nullptr); // deletes the stream

    juce::MemoryInputStream kept (junk, sizeof (junk), false);
    EXPECT_EQ (format.createReaderFor (&kept, false), nullptr);
    EXPECT_TRUE (kept.setPosition (0)); // still ours and usable
}
} // namespace
