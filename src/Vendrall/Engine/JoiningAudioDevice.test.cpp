#include "JoiningAudioDevice.h"
#include "JoiningAudioDeviceTestSupport.h"

#include <Vendrall/Engine/Engine.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <thread>

namespace ostrel::Vendrall
{
namespace
{
using namespace enginetest;

struct HowItCloses
{
    const char* name;
    std::function<void (std::unique_ptr<JoiningAudioDevice>&)> close;
};

void PrintTo (const HowItCloses& how, std::ostream* stream)
{
    *stream << how.name;
}

class JoiningAudioDeviceTest : public ::testing::TestWithParam<HowItCloses>
{
};

/** However the device closes, its audio thread has ended before the wrapped device closes. */
TEST_P (JoiningAudioDeviceTest, TheAudioThreadEndsBeforeTheDeviceCloses)
{
    auto record = std::make_shared<CloseRecord>();
    auto device = std::make_unique<JoiningAudioDevice> (std::make_unique<ThreadedDevice> (record));
    EXPECT_EQ (device->getName(), "Card");
    EXPECT_EQ (device->getTypeName(), "ALSA");

    CountingCallback callback;
    ASSERT_EQ (device->open (1, 3, 44100.0, 64), "");
    device->start (&callback);
    EXPECT_EQ (callback.startedOn, device.get());
    EXPECT_TRUE (device->isPlaying());
    ASSERT_TRUE (callback.waitForCallback());

    const int closesBefore = record->closes;
    GetParam().close (device);
    ASSERT_TRUE (JoiningAudioDevice::waitForClosesUnderWay (callbackWaitLimitMilliseconds));
    EXPECT_GT (record->closes, closesBefore);
    EXPECT_EQ (record->closesWithThreadRunning, 0);
    EXPECT_EQ (callback.stops, 1);
}

INSTANTIATE_TEST_SUITE_P (
    Closes, JoiningAudioDeviceTest,
    ::testing::Values (HowItCloses{"close", [] (std::unique_ptr<JoiningAudioDevice>& d) { d->close(); }},
                       // As the device manager changes a setting: stopped, then opened again.
                       HowItCloses{"reopen",
                                   [] (std::unique_ptr<JoiningAudioDevice>& d)
                                   {
                                       d->stop();
                                       EXPECT_EQ (d->open (1, 3, 44100.0, 64), "");
                                   }},
                       HowItCloses{"destruction",
                                   [] (std::unique_ptr<JoiningAudioDevice>& d) { d = nullptr; }}),
    [] (const ::testing::TestParamInfo<HowItCloses>& info) { return std::string (info.param.name); });

/** A device playing into a callback whose card holds the audio thread in a write, as a device that stopped
    taking frames; held from the open on when asked, so that the thread never calls back. `held` is false
    when it did not get there. */
struct DeviceHeldInAWrite
{
    explicit DeviceHeldInAWrite (bool fromTheOpen = false)
    {
        if (fromTheOpen)
            card->hold();
        held = device->open (1, 3, 44100.0, 64).isEmpty();
        device->start (&callback);
        if (!fromTheOpen)
        {
            held = held && callback.waitForCallback();
            card->hold();
        }
        held = held && card->inHeldWrite.wait (callbackWaitLimitMilliseconds);
    }

    std::shared_ptr<CloseRecord> record = std::make_shared<CloseRecord>();
    std::shared_ptr<HeldCard> card = std::make_shared<HeldCard>();
    CountingCallback callback; // outlives the device, which tells it of its stop as it goes
    std::unique_ptr<JoiningAudioDevice> device =
        std::make_unique<JoiningAudioDevice> (std::make_unique<ThreadedDevice> (record, card));
    bool held = false;
};

/** How a held device is let go of: closed, or destroyed (as the device manager's close at the quit); held
    after it called back, or from its open on (a sound server already suspended then). */
struct HowItLetsGo
{
    const char* name;
    bool destroy;
    bool heldFromTheOpen = false;
};

void PrintTo (const HowItLetsGo& how, std::ostream* stream)
{
    *stream << how.name;
}

class JoiningAudioDeviceHeldTest : public ::testing::TestWithParam<HowItLetsGo>, public DeviceHeldInAWrite
{
public:
    JoiningAudioDeviceHeldTest() : DeviceHeldInAWrite (GetParam().heldFromTheOpen) {}
};

/**
    A device that stops taking frames in the middle of a write (a suspended sound server, a card pulled
    out) holds its audio thread there. Its close, on the message thread, returned only once the device took
    frames again, so the window and the quit waited for it. Now the close returns at once and the device
    closes on a thread of its own once the thread has ended: never under the thread, and no thread killed,
    however long past every time-out a close ever had (this device's 4 s wait, the framework's 400 ms and
    6 s) the card holds it. A reopen meanwhile fails without touching the device. A thread stuck from the open
    on never called back: its close waited 4 s for it on the message thread, then closed the device under
    it (with the framework's ALSA device the program aborted once the sound came back) and killed it.
*/
TEST_P (JoiningAudioDeviceHeldTest, TheCloseReturnsWhileTheDeviceHoldsItsThreadAndClosesItOnceLetGo)
{
    KilledThreadWatch watch;
    ASSERT_TRUE (held);

    // Let go only once the close has returned, or after a time only a close that waits for the card reaches.
    juce::WaitableEvent closeReturned;
    std::atomic<bool> letGoBeforeTheCloseReturned{false};
    std::thread releaser (
        [&]
        {
            letGoBeforeTheCloseReturned = !closeReturned.wait (callbackWaitLimitMilliseconds);
            card->release();
        });
    const int closesBefore = record->closes;
    device->close();
    closeReturned.signal();
    releaser.join();
    EXPECT_FALSE (letGoBeforeTheCloseReturned) << "the close waited for the card";
    EXPECT_EQ (callback.stops, 1);

    if (GetParam().destroy)
        device = nullptr;
    ASSERT_TRUE (JoiningAudioDevice::waitForClosesUnderWay (callbackWaitLimitMilliseconds));
    EXPECT_GT (record->closes, closesBefore);
    EXPECT_EQ (record->closesWithThreadRunning, 0);
    EXPECT_EQ (watch.kills, 0);
}

INSTANTIATE_TEST_SUITE_P (LetsGo, JoiningAudioDeviceHeldTest,
                          ::testing::Values (HowItLetsGo{"close", false}, HowItLetsGo{"destruction", true},
                                             HowItLetsGo{"closeHeldFromTheOpen", false, true},
                                             HowItLetsGo{"destructionHeldFromTheOpen", true, true}),
                          [] (const ::testing::TestParamInfo<HowItLetsGo>& info)
                          { return std::string (info.param.name); });

/** A reopen while the card still holds the thread of the last close fails without touching the device,
    which closes once let go; the reopen after that plays again. */
struct JoiningAudioDeviceReopenTest : ::testing::Test, DeviceHeldInAWrite
{
};

TEST_F (JoiningAudioDeviceReopenTest, AReopenWhileTheCardHoldsTheThreadFailsAndTheNextOnePlays)
{
    ASSERT_TRUE (held);

    const int closesBefore = record->closes;
    EXPECT_NE (device->open (1, 3, 44100.0, 64), "");
    EXPECT_FALSE (device->isOpen());
    EXPECT_EQ (record->closes, closesBefore) << "the device was closed under its thread";

    card->release();
    ASSERT_TRUE (JoiningAudioDevice::waitForClosesUnderWay (callbackWaitLimitMilliseconds));
    EXPECT_EQ (record->closesWithThreadRunning, 0);
    ASSERT_EQ (device->open (1, 3, 44100.0, 64), "");
    device->start (&callback);
    EXPECT_TRUE (callback.waitForCallback());
    device = nullptr;
    ASSERT_TRUE (JoiningAudioDevice::waitForClosesUnderWay (callbackWaitLimitMilliseconds));
    EXPECT_EQ (record->closesWithThreadRunning, 0);
}

/** A device manager of the test's own whose only device type has two devices on one card, as two ALSA
    devices on one sound server. */
struct HeldCardDevices final : juce::AudioDeviceManager
{
    explicit HeldCardDevices (std::shared_ptr<HeldCard> card)
        : type (std::make_unique<HeldCardDeviceType> (juce::StringArray ("Card A", "Card B"),
                                                      std::move (card))),
          records (type->records)
    {
    }

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        if (type != nullptr)
            types.add (type.release());
    }

    std::unique_ptr<HeldCardDeviceType> type;
    // Kept beyond the devices, which the manager deletes.
    const std::map<juce::String, std::shared_ptr<CloseRecord>> records;
};

using JoiningDeviceChangeTest = uitest::GuiTest;

/**
    A sound output stalled in a write (a suspended sound server) while the settings chose another device:
    the second device opened beside the stuck one and its thread got stuck before it ever called back, the
    quit's close of it ran on the message thread, waited there and closed it under its own write (with the
    framework's ALSA device the program aborted once the sound came back), or killed its thread. Now no
    device opens while another one is stuck, and the quit ends with the card still held: every device closes
    on a thread of its own once let go, none under its thread, no thread killed.
*/
TEST_F (JoiningDeviceChangeTest, ADeviceChosenWhileTheCardIsStuckFailsAndTheQuitEndsWithoutACloseUnderAWrite)
{
    KilledThreadWatch watch;
    const ScopedDeviceClock clock;
    auto card = std::make_shared<HeldCard>();
    CountingCallback callback; // outlives the devices, which tell it of their stop as they go
    auto devices = std::make_unique<HeldCardDevices> (card);
    const auto records = devices->records;
    ASSERT_EQ (devices->initialise (1, 2, nullptr, false, "Card A"), "");
    devices->addAudioCallback (&callback);
    ASSERT_TRUE (callback.waitForCallback());
    card->hold();
    ASSERT_TRUE (card->inHeldWrite.wait (callbackWaitLimitMilliseconds));
    ScopedDeviceClock::passStuckTime();

    auto setup = devices->getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = "Card B";
    EXPECT_EQ (devices->setAudioDeviceSetup (setup, true),
               juce::String (JoiningAudioDevice::stuckDeviceMessage));

    // The quit: the engine closes its device and the program ends, the card let go only once it has, or
    // after a time only a quit that waits for the card reaches.
    juce::WaitableEvent quitEnded;
    std::atomic<bool> letGoBeforeTheQuitEnded{false};
    std::thread releaser (
        [&]
        {
            letGoBeforeTheQuitEnded = !quitEnded.wait (callbackWaitLimitMilliseconds);
            card->release();
        });
    devices->closeAudioDevice();
    devices->removeAudioCallback (&callback);
    devices = nullptr;
    JoiningAudioDevice::waitForClosesThatCanEnd (JoiningAudioDevice::closeWaitMilliseconds);
    quitEnded.signal();
    releaser.join();
    EXPECT_FALSE (letGoBeforeTheQuitEnded) << "the quit waited for the card";

    ASSERT_TRUE (JoiningAudioDevice::waitForClosesUnderWay (callbackWaitLimitMilliseconds));
    for (const auto& [name, record] : records)
        EXPECT_EQ (record->closesWithThreadRunning, 0) << name << " was closed under its thread";
    EXPECT_EQ (watch.kills, 0);
}

using JoiningSystemDeviceTest = uitest::GuiTest;

/** The system's ALSA device on the test home's null default: it calls back again after each reopen, its
    thread told to end at each close. */
TEST_F (JoiningSystemDeviceTest, CallsBackAfterEachReopen)
{
    Engine devices;
    ASSERT_EQ (devices.initialise (1, 2, nullptr, false), "");
    ASSERT_NE (dynamic_cast<JoiningAudioDevice*> (devices.getCurrentAudioDevice()), nullptr);

    CountingCallback callback;
    devices.addAudioCallback (&callback);
    ASSERT_TRUE (callback.waitForCallback());

    // Another buffer size reopens the same device.
    for (const int bufferSize : {256, 512, 256})
    {
        auto setup = devices.getAudioDeviceSetup();
        setup.bufferSize = bufferSize;
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, false), "");
        EXPECT_TRUE (callback.waitForCallback()) << bufferSize;
    }

    const int stopsBefore = callback.stops;
    devices.closeAudioDevice();
    EXPECT_EQ (callback.stops, stopsBefore + 1);
    devices.removeAudioCallback (&callback);
}

} // namespace
} // namespace ostrel::Vendrall
