#include "SoundCardWatcher.h"

#include <Vendrall/Engine/JoiningAudioDevice.h>

#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{

/** A device that opens and does nothing else; enough for the device manager to hold it open. */
class SilentDevice final : public juce::AudioIODevice
{
public:
    SilentDevice (const juce::String& type, const juce::String& name) : juce::AudioIODevice (name, type) {}
    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {"In"}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {512}; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        isOpenNow = true;
        return {};
    }
    void close() override { isOpenNow = false; }
    bool isOpen() override { return isOpenNow; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 1; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool isOpenNow = false;
};

/** As the system's type: it sees the cards the "system" has only when it scans, and reports nothing itself.
 */
class ScanningType final : public juce::AudioIODeviceType
{
public:
    explicit ScanningType (const juce::String& name = "ALSA") : juce::AudioIODeviceType (name) {}

    void scanForDevices() override { listed = systemCards; }
    juce::StringArray getDeviceNames (bool) const override { return listed; }
    int getDefaultDeviceIndex (bool) const override { return listed.isEmpty() ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device == nullptr ? -1 : listed.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        return listed.contains (output) ? new SilentDevice (getTypeName(), output) : nullptr;
    }

    juce::StringArray systemCards, listed;
};

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

struct SoundCardWatcherTest : uitest::GuiTest
{
    juce::AudioDeviceManager deviceManager;
    ScanningType* system = nullptr;
    RescanningDeviceType* rescanning = nullptr;
    juce::String cardList = " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n";
    ChangeCounter changes;
    std::unique_ptr<SoundCardWatcher> watcher;

    SoundCardWatcherTest()
    {
        auto scanning = std::make_unique<ScanningType>();
        system = scanning.get();
        system->systemCards = {"PCH", "USB"};

        juce::OwnedArray<juce::AudioIODeviceType> types;
        types.add (new ScanningType ("JACK")); // another type before it
        types.add (scanning.release());
        rescanning = replaceAlsaTypeWithRescanningType (types);
        EXPECT_EQ (types.indexOf (rescanning), 1);
        EXPECT_EQ (types.size(), 2);

        deviceManager.addAudioDeviceType (
            std::unique_ptr<juce::AudioIODeviceType> (types.removeAndReturn (1)));
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "USB";
        deviceManager.setCurrentAudioDeviceType ("ALSA", false);
        EXPECT_EQ (deviceManager.setAudioDeviceSetup (setup, false), "");
        uitest::pump();
        deviceManager.addChangeListener (&changes);

        watcher = std::make_unique<SoundCardWatcher> ([this] { rescanning->rescan(); },
                                                      [this] { return cardList; });
    }

    ~SoundCardWatcherTest() override { deviceManager.removeChangeListener (&changes); }

    /** Polls as the timer would and lets the device manager's change message through. */
    void poll()
    {
        watcher->poll();
        uitest::pump();
    }
};

TEST_F (SoundCardWatcherTest, TheRescanningTypeAnswersAsTheTypeItWraps)
{
    EXPECT_EQ (rescanning->getTypeName(), "ALSA");
    EXPECT_EQ (rescanning->getDeviceNames (false), juce::StringArray ("PCH", "USB"));
    EXPECT_EQ (rescanning->getDefaultDeviceIndex (false), 0);
    // Its devices close after their audio thread; the wrapped type still finds them.
    EXPECT_NE (dynamic_cast<JoiningAudioDevice*> (deviceManager.getCurrentAudioDevice()), nullptr);
    EXPECT_EQ (rescanning->getIndexOfDevice (deviceManager.getCurrentAudioDevice(), false), 1);
    EXPECT_FALSE (rescanning->hasSeparateInputsAndOutputs());

    juce::OwnedArray<juce::AudioIODeviceType> withoutAlsa;
    withoutAlsa.add (new ScanningType ("JACK"));
    EXPECT_EQ (replaceAlsaTypeWithRescanningType (withoutAlsa), nullptr);
}

TEST_F (SoundCardWatcherTest, AnUnchangedOrPassingCardListSendsNothing)
{
    for (int i = 0; i < 3; ++i)
        poll();

    // A card that shows up for one read only and is gone again before it settled.
    cardList += " 1 [Device         ]: USB-Audio - USB Audio Device\n";
    poll();
    cardList = cardList.upToLastOccurrenceOf (" 1 [", false, false);
    poll();
    poll();

    EXPECT_EQ (changes.count, 0);
}

TEST_F (SoundCardWatcherTest, ARemovedCardIsReportedOnceWithinTwoPollsAndItsOpenDeviceClosed)
{
    ASSERT_NE (deviceManager.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (deviceManager.getCurrentAudioDevice()->getName(), "USB");

    // The USB card is unplugged: the kernel's list changes, the system's devices with it.
    system->systemCards = {"PCH"};
    cardList = " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n";
    cardList += " 2 [Other          ]: Other - Other\n";
    poll();
    EXPECT_EQ (changes.count, 0) << "acted on a list that had not settled";
    poll(); // SoundCardWatcher::pollIntervalMs apart: about two seconds after the change at most
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (rescanning->getDeviceNames (false), juce::StringArray ("PCH"));

    // The framework closes a device that left the list and opens the type's default instead.
    auto* device = deviceManager.getCurrentAudioDevice();
    EXPECT_TRUE (device == nullptr || device->getName() == "PCH");

    poll();
    poll();
    EXPECT_EQ (changes.count, 1);
}

} // namespace
} // namespace ostrel::Vendrall
