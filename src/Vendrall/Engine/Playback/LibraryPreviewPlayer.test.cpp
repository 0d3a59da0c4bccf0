/*
 * Runs LibraryPreviewPlayer against a fake audio device that the tests pump by hand, one block at
 * a time. The fixture opens that device in the application's device manager and writes sine files
 * into a temporary folder. Because the sine is known, a pumped block shows not just whether
 * something plays but from which sample of the file. Tests start or stop a preview and then
 * compare the next blocks with the sine at the expected position, or with silence.
 */
#include "LibraryPreviewPlayer.h"

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <Vendrall/Engine/Playback/AudioDeviceTestSupport.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::Vendrall
{
namespace
{
using testing::FakeAudioDevice;
using testing::FakeAudioDeviceType;

// Files written at this rate need no conversion, so output sample i can be compared directly with
// file sample i.
constexpr double deviceRate = 44100.0;
// The fixture files' sine level and frequency (enginetest::writeSineWav, first channel).
constexpr double sineLevel = 0.25;
constexpr double sineFrequency = 440.0;

struct LibraryPreviewPlayerTest : testing::ControllerTest
{
    // Declared before folder, which takes its path from it during member initialisation.
    juce::TemporaryFile folderName;
    const juce::File folder = folderName.getFile();

    LibraryPreviewPlayerTest()
    {
        folder.createDirectory();
        auto& deviceManager = application->getAudioDeviceManager();
        // The fake type has to be registered before initialise looks for a device to open. The
        // request is for no inputs and two outputs, and an empty string from initialise means
        // success.
        deviceManager.addAudioDeviceType (
            std::make_unique<FakeAudioDeviceType> ("Fake", juce::StringArray ("Out"), juce::StringArray()));
        EXPECT_EQ (deviceManager.initialise (0, 2, nullptr, false), "");
    }

    // Runs before the members are destroyed; TemporaryFile deletes a plain file or an empty
    // folder, not one that still holds the sine files.
    ~LibraryPreviewPlayerTest() override { folder.deleteRecursively(); }

    // Needs an open device, since the result of the cast is dereferenced unchecked; a test that
    // closes the device must not call this.
    FakeAudioDevice& device()
    {
        return *dynamic_cast<FakeAudioDevice*> (application->getAudioDeviceManager().getCurrentAudioDevice());
    }

    // The length counts samples, so 44100 at the default rate is one second.
    juce::File sineFile (const char* name, int length, double rate = deviceRate)
    {
        const auto file = folder.getChildFile (name);
        enginetest::writeSineWav (file, 1, length, rate);
        return file;
    }

    static LibraryItem itemOf (juce::StringArray urls)
    {
        LibraryItem item;
        item.id = "item";
        item.originalURLs = std::move (urls);
        return item;
    }

    static juce::String urlOf (const juce::File& file) { return juce::URL (file).toString (false); }

    /** The largest distance of a block's left channel from the file's sine started at sample `offset`. */
    static double distanceFromSine (const juce::AudioBuffer<float>& block, int offset)
    {
        double worst = 0.0;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // The comparison is strict about position: a start one sample off differs by up to
            // about 0.25 * 2 * pi * 440 / 44100 = 0.016, well above sampleTolerance, and silence
            // differs by up to 0.25.
            const double expected =
                ostftest::Tone().hz (sineFrequency).rate (deviceRate).gain (sineLevel).valueAt (offset + i);
            worst = std::max (worst, std::abs (block.getSample (0, i) - expected));
        }
        return worst;
    }
};

// 16-bit samples round to within 1/65536; the transport's interpolation at equal rates adds no more.
constexpr double sampleTolerance = 1.0e-3;

TEST_F (LibraryPreviewPlayerTest, EntriesAreTriedUntilOneIsALocalFile)
{
    const auto song = sineFile ("song.wav", 44100);
    const auto other = sineFile ("other.wav", 44100);
    const auto missing = folder.getChildFile ("missing.wav");

    struct Case
    {
        const char* name;
        juce::StringArray urls;
        // Both the expected result of play and whether the next block holds the sine or silence.
        bool plays;
    };
    // In the third case the missing file still yields a reader factory, which ends the search in
    // play; createReader then fails and song.wav is not tried.
    const Case cases[] = {
        {"a web address is skipped", {"https://example.com/song.wav", urlOf (song)}, true},
        {"the first local file is played", {urlOf (song), urlOf (other)}, true},
        {"a missing first file ends the search", {urlOf (missing), urlOf (song)}, false},
        {"no local entry", {"https://example.com/song.wav"}, false},
        {"no entry at all", {}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new player for each case: its destructor takes it off the shared device, so no sound
        // carries over into the next case.
        LibraryPreviewPlayer player (*application);
        EXPECT_EQ (player.play (itemOf (c.urls)), c.plays);

        const auto block = device().pump();
        if (c.plays)
            EXPECT_LT (distanceFromSine (block, 0), sampleTolerance);
        else
            EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f);
    }
}

TEST_F (LibraryPreviewPlayerTest, AFailedPlayDoesNotGoOnWithTheEarlierPreview)
{
    LibraryPreviewPlayer player (*application);
    ASSERT_TRUE (player.play (itemOf ({urlOf (sineFile ("song.wav", 44100))})));
    // The first preview is really running by now, so the silence checked below comes from the
    // failed play, which calls stop before it returns false.
    device().pump();

    EXPECT_FALSE (player.play (itemOf ({urlOf (folder.getChildFile ("missing.wav"))})));
    const auto block = device().pump();
    EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f);
}

TEST_F (LibraryPreviewPlayerTest, StopThenPlayStartsTheFileAgainFromItsStart)
{
    LibraryPreviewPlayer player (*application);
    const auto item = itemOf ({urlOf (sineFile ("song.wav", 44100))});

    ASSERT_TRUE (player.play (item));
    for (int i = 0; i < 5; ++i)
        device().pump();
    // Five blocks have been played, so the sixth must begin at file sample 5 * blockSize.
    EXPECT_LT (distanceFromSine (device().pump(), 5 * FakeAudioDevice::blockSize), sampleTolerance);

    player.stop();
    const auto stopped = device().pump();
    EXPECT_EQ (stopped.getMagnitude (0, stopped.getNumSamples()), 0.0f);

    // The same item again: play builds a new reader source, so the position reached before the
    // stop is not kept.
    ASSERT_TRUE (player.play (item));
    EXPECT_LT (distanceFromSine (device().pump(), 0), sampleTolerance);
}

TEST_F (LibraryPreviewPlayerTest, TheFileEndIsFollowedBySilenceWhileThePreviewStays)
{
    LibraryPreviewPlayer player (*application);
    // Must lie between one and two blocks, or the sample counts below turn negative. With blocks
    // of 512, the second block holds 488 samples of sound and then 24 of silence.
    constexpr int length = 1000; // ends inside the second block
    ASSERT_TRUE (player.play (itemOf ({urlOf (sineFile ("short.wav", length))})));

    const auto first = device().pump();
    const auto second = device().pump();
    EXPECT_LT (distanceFromSine (first, 0), sampleTolerance);
    EXPECT_GT (second.getMagnitude (0, 0, length - FakeAudioDevice::blockSize), 0.1f);
    EXPECT_EQ (
        second.getMagnitude (0, length - FakeAudioDevice::blockSize, 2 * FakeAudioDevice::blockSize - length),
        0.0f);

    // The player is still registered with the device after the file has run out, and must go on
    // giving silence rather than start over.
    for (int i = 0; i < 4; ++i)
    {
        const auto block = device().pump();
        EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f);
    }
}

TEST_F (LibraryPreviewPlayerTest, AFileOfAnotherRateKeepsItsPitch)
{
    LibraryPreviewPlayer player (*application);
    ASSERT_TRUE (player.play (itemOf ({urlOf (sineFile ("song48.wav", 48000, 48000.0))})));

    // Past the resampler's settling, a few blocks in a row.
    for (int i = 0; i < 4; ++i)
        device().pump();
    // With the four settling blocks this makes 20 blocks, about 0.23 s, so the one-second file
    // does not end within the measurement.
    constexpr int blocks = 16;
    std::vector<float> samples;
    for (int i = 0; i < blocks; ++i)
    {
        const auto block = device().pump();
        samples.insert (samples.end(), block.getReadPointer (0),
                        block.getReadPointer (0) + block.getNumSamples());
    }

    const int n = static_cast<int> (samples.size());
    const double unconverted =
        sineFrequency * 48000.0 / deviceRate; // what playing the samples as they are gives
    // Over about 186 ms a correlation separates 440 Hz from 479 Hz cleanly; the interpolation costs a few
    // percent of level at most.
    EXPECT_NEAR (enginetest::amplitudeAt (samples.data(), n, sineFrequency, deviceRate), sineLevel, 0.02);
    EXPECT_LT (enginetest::amplitudeAt (samples.data(), n, unconverted, deviceRate), 0.02);
}

// The file itself is readable, so false can only come from the device check, which play makes
// before it looks at the item's entries.
TEST_F (LibraryPreviewPlayerTest, WithoutAnOpenDeviceNothingPlays)
{
    application->getAudioDeviceManager().closeAudioDevice();
    LibraryPreviewPlayer player (*application);
    EXPECT_FALSE (player.play (itemOf ({urlOf (sineFile ("song.wav", 44100))})));
}

TEST_F (LibraryPreviewPlayerTest, QuittingStopsThePreviewAndStopsListening)
{
    // Counted before the player exists, as the application may have other listeners; the checks
    // rely on the difference alone.
    const int before = application->getNumListeners();
    LibraryPreviewPlayer player (*application);
    EXPECT_EQ (application->getNumListeners(), before + 1);
    ASSERT_TRUE (player.play (itemOf ({urlOf (sineFile ("song.wav", 44100))})));

    // The player removes itself from the listener list while this call is going through it.
    application->callListeners ([] (Application::Listener& l) { l.applicationAboutToQuit(); });

    // Checked while the player still exists, so the removal is the quit handler's work; that
    // handler also clears the flag that would make the destructor remove it a second time.
    EXPECT_EQ (application->getNumListeners(), before);
    const auto block = device().pump();
    EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f);
}

} // namespace
} // namespace ostrel::Vendrall
