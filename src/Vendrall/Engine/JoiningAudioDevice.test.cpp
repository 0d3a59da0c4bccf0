#include "JoiningAudioDevice.h"

#include <Vendrall/Engine/Engine.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <memory>
#include <thread>

namespace ostrel::Vendrall
{
namespace
{

// Far above a block of any device; reached only when the callbacks never come.
constexpr double callbackWaitLimitMilliseconds = uitest::waitLimitMs;

/** What a device saw when it was closed, kept beyond the device. */
struct CloseRecord
{
    std::atomic<int> closesWithThreadRunning{0};
    std::atomic<int> closes{0};
};

/** A sound card whose writes the test can hold: the audio thread then waits in its write, as in a
    device that stopped taking frames, until the test lets go. */
struct HeldCard
{
    void write()
    {
        if (!held.load())
            return;
        inHeldWrite.signal();
        released.wait (-1);
    }
    void hold()
    {
        released.reset();
        held = true;
    }
    void release()
    {
        held = false;
        released.signal();
    }

    std::atomic<bool> held{false};
    juce::WaitableEvent inHeldWrite, released{true};
};

/**
    As the framework's ALSA device: open starts a thread of its own that calls back and then writes to
    its card until it is told to end, and close stops it as the framework does, killing it if it has not
    ended within 6 s; a close that finds the thread still running counts, since there the framework's
    device closes its handles under the thread.
*/
class ThreadedDevice final : public juce::AudioIODevice
{
public:
    explicit ThreadedDevice (std::shared_ptr<CloseRecord> closeRecord, std::shared_ptr<HeldCard> card = {})
        : juce::AudioIODevice ("Card", "ALSA"), record (std::move (closeRecord)), thread (std::move (card))
    {
    }
    ~ThreadedDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {"In"}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {64}; }
    int getDefaultBufferSize() override { return 64; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        close();
        thread.startThread();
        return {};
    }
    void close() override
    {
        stop();
        if (thread.isThreadRunning())
            ++record->closesWithThreadRunning;
        ++record->closes;
        thread.stopThread (frameworkStopMilliseconds);
    }
    bool isOpen() override { return thread.isThreadRunning(); }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        const juce::ScopedLock lock (thread.callbackLock);
        thread.callback = newCallback;
    }
    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock lock (thread.callbackLock);
            old = std::exchange (thread.callback, nullptr);
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }
    bool isPlaying() override
    {
        const juce::ScopedLock lock (thread.callbackLock);
        return thread.callback != nullptr;
    }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 64; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 1; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    struct AudioThread final : juce::Thread
    {
        explicit AudioThread (std::shared_ptr<HeldCard> heldCard)
            : juce::Thread ("Test audio"), card (std::move (heldCard))
        {
        }

        void run() override
        {
            float left[64] = {}, right[64] = {};
            float* outputs[] = {left, right};
            while (!threadShouldExit())
            {
                {
                    const juce::ScopedLock lock (callbackLock);
                    if (callback != nullptr)
                        callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 64, {});
                }
                if (card != nullptr)
                    card->write();
                wait (1); // a block's time, roughly
            }
        }

        juce::CriticalSection callbackLock;
        juce::AudioIODeviceCallback* callback = nullptr;
        const std::shared_ptr<HeldCard> card;
    };

    // The framework's ALSA close: its thread is killed when it has not ended in this time.
    static constexpr int frameworkStopMilliseconds = 6000;

    std::shared_ptr<CloseRecord> record;
    AudioThread thread;
};

/** Counts callbacks and lets a test wait for the next one. */
struct CountingCallback final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        ++blocks;
        called.signal();
    }
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { startedOn = device; }
    void audioDeviceStopped() override { ++stops; }

    /** True once a callback came after the call. */
    bool waitForCallback()
    {
        called.reset();
        return called.wait (callbackWaitLimitMilliseconds);
    }

    std::atomic<int> blocks{0};
    std::atomic<int> stops{0};
    juce::AudioIODevice* startedOn = nullptr;
    juce::WaitableEvent called;
};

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

/** Counts the framework's messages that it killed a thread, while it lives. */
struct KilledThreadWatch final : juce::Logger
{
    KilledThreadWatch() { juce::Logger::setCurrentLogger (this); }
    ~KilledThreadWatch() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        if (message.contains ("killing thread by force"))
            ++kills;
    }
    std::atomic<int> kills{0};
};

/** A device playing into a callback whose card holds the audio thread in a write, as a device that stopped
    taking frames; `held` is false when it did not get there. */
struct DeviceHeldInAWrite
{
    DeviceHeldInAWrite()
    {
        held = device->open (1, 3, 44100.0, 64).isEmpty();
        device->start (&callback);
        held = held && callback.waitForCallback();
        card->hold();
        held = held && card->inHeldWrite.wait (callbackWaitLimitMilliseconds);
    }

    std::shared_ptr<CloseRecord> record = std::make_shared<CloseRecord>();
    std::shared_ptr<HeldCard> card = std::make_shared<HeldCard>();
    CountingCallback callback; // outlives the device, which tells it of its stop as it goes
    std::unique_ptr<JoiningAudioDevice> device =
        std::make_unique<JoiningAudioDevice> (std::make_unique<ThreadedDevice> (record, card));
    bool held = false;
};

/** How a held device is let go of: closed, or destroyed (as the device manager's close at the quit). */
struct HowItLetsGo
{
    const char* name;
    bool destroy;
};

void PrintTo (const HowItLetsGo& how, std::ostream* stream)
{
    *stream << how.name;
}

class JoiningAudioDeviceHeldTest : public ::testing::TestWithParam<HowItLetsGo>, public DeviceHeldInAWrite
{
};

/**
    A device that stops taking frames in the middle of a write (a suspended sound server, a card pulled
    out) holds its audio thread there. Its close, on the message thread, returned only once the device took
    frames again, so the window and the quit waited for it. Now the close returns at once and the device
    closes on a thread of its own once the thread has ended: never under the thread, and no thread killed,
    however long past every time-out a close ever had (this device's 4 s wait, the framework's 400 ms and
    6 s) the card holds it. A reopen meanwhile fails without touching the device.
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
                          ::testing::Values (HowItLetsGo{"close", false}, HowItLetsGo{"destruction", true}),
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
