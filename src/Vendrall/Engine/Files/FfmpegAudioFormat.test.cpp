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
