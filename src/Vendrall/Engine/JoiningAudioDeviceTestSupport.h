#pragma once

// What the tests of the joining device and of what opens devices through it share: a device with a thread of
// its own that writes to a card the test can hold (as a suspended sound server holds a write), a device type
// of such devices on one card, a callback that counts, and the device's clock in the test's hand.

#include <Vendrall/Engine/JoiningAudioDevice.h>
#include <ui/testing/UiTestSupport.h>

#include <atomic>
#include <map>
#include <memory>
#include <utility>

namespace ostrel::Vendrall::enginetest
{

// Far above a block of any device; reached only when the callbacks never come.
inline constexpr double callbackWaitLimitMilliseconds = uitest::waitLimitMs;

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
    explicit ThreadedDevice (std::shared_ptr<CloseRecord> closeRecord, std::shared_ptr<HeldCard> card = {},
                             const juce::String& name = "Card")
        : juce::AudioIODevice (name, "ALSA"), record (std::move (closeRecord)), thread (std::move (card))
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
        thread.blocks = 0;
        thread.startThread();
        // As the framework's ALSA device, which returns once its thread has begun its first block: before
        // anyone is called back, so that a thread that gets stuck in that block's write never calls back.
        while (thread.blocks.load() == 0 && thread.isThreadRunning())
            juce::Thread::yield();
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
                ++blocks;
                if (card != nullptr)
                    card->write();
                wait (1); // a block's time, roughly
            }
        }

        juce::CriticalSection callbackLock;
        juce::AudioIODeviceCallback* callback = nullptr;
        std::atomic<int> blocks{0};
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

/**
    A device type whose devices are ThreadedDevices on one card (as several ALSA devices on one sound server
    are), each kept by its name in the record it closes into. The devices are wrapped as the program's ALSA
    type wraps its own, in a JoiningAudioDevice.
*/
class HeldCardDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit HeldCardDeviceType (juce::StringArray deviceNames, std::shared_ptr<HeldCard> heldCard)
        : juce::AudioIODeviceType ("Held card"), names (std::move (deviceNames)), card (std::move (heldCard))
    {
        for (const auto& name : names)
            records[name] = std::make_shared<CloseRecord>();
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? names.indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        if (!names.contains (outputName))
            return nullptr;
        return new JoiningAudioDevice (
            std::make_unique<ThreadedDevice> (records[outputName], card, outputName));
    }

    /** What each device saw when it was closed, by its name. */
    std::map<juce::String, std::shared_ptr<CloseRecord>> records;

private:
    const juce::StringArray names;
    const std::shared_ptr<HeldCard> card;
};

/** The joining devices' clock in the test's hand while it lives, in milliseconds: the test moves it. */
struct ScopedDeviceClock
{
    ScopedDeviceClock()
    {
        JoiningAudioDevice::useClock ([] { return milliseconds().load(); });
    }
    ~ScopedDeviceClock() { JoiningAudioDevice::useClock (nullptr); }

    /** Past the time after which a device that has not come back from its write counts as stuck. */
    static void passStuckTime()
    {
        milliseconds() += static_cast<juce::uint32> (JoiningAudioDevice::stuckAfterMilliseconds) + 1;
    }

    static std::atomic<juce::uint32>& milliseconds()
    {
        static std::atomic<juce::uint32> now{1000};
        return now;
    }
};

} // namespace ostrel::Vendrall::enginetest
