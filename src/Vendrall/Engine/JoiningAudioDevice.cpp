#include "JoiningAudioDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ostrel::Vendrall
{

namespace
{
std::atomic<JoiningAudioDevice::Clock> deviceClock{nullptr};

juce::uint32 now()
{
    const auto clock = deviceClock.load();
    return clock != nullptr ? clock() : juce::Time::getMillisecondCounter();
}
} // namespace

/**
    The wrapped device's callback from its open until it has closed: it hands each block to the client while
    there is one and plays silence otherwise, learns the audio thread on its first callback and notes when
    the thread last came back from the device. Shared with the thread that closes the device.
*/
class JoiningAudioDevice::Tap final : public juce::AudioIODeviceCallback
{
public:
    Tap() : lastSignOfLife (now()) {}

    /** Whether the audio thread has not come back from the device for longer than a device that answers. */
    bool isStuck() const
    {
        return now() - lastSignOfLife.load() > static_cast<juce::uint32> (stuckAfterMilliseconds);
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        if (!threadLearnt.load (std::memory_order_acquire))
        {
            // Once per open: the thread was registered when it started, so this finds it without allocating.
            audioThread.store (juce::Thread::getCurrentThread());
            threadLearnt.store (true, std::memory_order_release);
            firstCallback.signal();
        }
        lastSignOfLife.store (now());

        if (auto* callback = client.load())
        {
            callback->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                        numOutputChannels, numSamples, context);
            return;
        }
        for (int channel = 0; channel < numOutputChannels; ++channel)
            if (outputChannelData[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);
    }

    // The client hears its start and stop from the joining device itself, which installs this tap again
    // whenever the client goes.
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    void audioDeviceError (const juce::String& errorMessage) override
    {
        if (auto* callback = client.load())
            callback->audioDeviceError (errorMessage);
    }

    std::atomic<juce::AudioIODeviceCallback*> client{nullptr};
    // Set with the first callback; the thread is the wrapped device's own and lives as long as it does
    // (null when the callbacks do not come from a framework thread).
    std::atomic<bool> threadLearnt{false};
    std::atomic<juce::Thread*> audioThread{nullptr};
    juce::WaitableEvent firstCallback{true};
    std::atomic<juce::uint32> lastSignOfLife;
};

/** One close of a wrapped device, finished on a thread of its own. */
class JoiningAudioDevice::Closing
{
public:
    /** Hands the wait for the device's thread, and the close after it, to a thread of its own. The tap is
        null when no thread of the device calls back (it did not open, or does not play): then it closes at
        once. */
    static void start (std::shared_ptr<juce::AudioIODevice> device, std::shared_ptr<Tap> tap)
    {
        auto closing = std::make_shared<Closing>();
        closing->tap = tap;
        ClosesUnderWay::get().add (closing);
        auto finish = [closing, device = std::move (device), tap = std::move (tap)]
        {
            if (tap != nullptr)
            {
                // Both waits are without a time-out: a thread that is stopped by one is killed, and a killed
                // thread aborts the program; the program does not wait for this one. The thread calls back
                // once a block, so it is known within one of the open, unless it has been stuck in its first
                // write since; it is learnt as it comes back. One that ended before it ever called back (a
                // device that failed in its first write) leaves its device open until the program ends:
                // nothing tells it from one that is stuck, and closing that one under it aborts the program.
                tap->firstCallback.wait (-1);
                if (auto* thread = tap->audioThread.load())
                {
                    // The framework's thread looks whether to end before each callback and after each wait
                    // for its device, which gives up after 2 s; the callbacks never wait; its write follows a
                    // wait that found room for it. Only a device that stops taking frames in the middle of a
                    // write holds it longer, until it takes them again.
                    thread->signalThreadShouldExit();
                    thread->waitForThreadToExit (-1);
                }
            }
            device->close();
            ClosesUnderWay::get().end (closing);
        };
        try
        {
            // Detached: it ends by itself once the device's thread has, and nothing ever stops it; while
            // the device holds that thread in a write, the program may end without it.
            std::thread (finish).detach();
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the close waits here, as it would have without one.
            finish();
        }
    }

    /** Whether the device's thread has not come back from the device for longer than one that answers. */
    bool isStuck() const { return tap != nullptr && tap->isStuck(); }
    /** Stuck, with a thread that has called back since the open: one stuck in the middle of a write. One that
        never did may also have ended without a word; its close is left to itself. */
    bool isStuckInAWrite() const { return isStuck() && tap->threadLearnt.load(); }

    /** The closes handed to threads of their own and not ended yet. Never destroyed: such a thread may still
        be waiting for a device's thread while the program ends. */
    struct ClosesUnderWay
    {
        std::mutex lock;
        std::condition_variable ended;
        std::vector<std::shared_ptr<Closing>> closes;

        static ClosesUnderWay& get()
        {
            static auto& closes = *new ClosesUnderWay();
            return closes;
        }

        void add (std::shared_ptr<Closing> closing)
        {
            const std::lock_guard<std::mutex> guard (lock);
            closes.push_back (std::move (closing));
        }

        void end (const std::shared_ptr<Closing>& closing)
        {
            const std::lock_guard<std::mutex> guard (lock);
            closes.erase (std::remove (closes.begin(), closes.end(), closing), closes.end());
            ended.notify_all();
        }

        /** Waits until the condition holds of every close left, at most the time; whether it does. A close
            counts as stuck only as time passes: looked at again at least this often. */
        bool waitUntilEach (bool (Closing::*holds)() const, int milliseconds)
        {
            constexpr int lookMilliseconds = 100;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
            std::unique_lock<std::mutex> guard (lock);
            const auto each = [this, holds]
            {
                return std::all_of (closes.begin(), closes.end(),
                                    [holds] (const auto& closing) { return ((*closing).*holds)(); });
            };
            while (!each())
            {
                const auto now = std::chrono::steady_clock::now();
                if (now >= end)
                    return false;
                ended.wait_for (guard, std::min (std::chrono::steady_clock::duration (end - now),
                                                 std::chrono::steady_clock::duration (
                                                     std::chrono::milliseconds (lookMilliseconds))));
            }
            return true;
        }

        bool isAnyStuckInAWrite()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return std::any_of (closes.begin(), closes.end(),
                                [] (const auto& closing) { return closing->isStuckInAWrite(); });
        }
    };

    std::shared_ptr<Tap> tap;
};

//==============================================================================
void JoiningAudioDevice::useClock (Clock clock)
{
    deviceClock.store (clock);
}

JoiningAudioDevice::JoiningAudioDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap)
    : juce::AudioIODevice (deviceToWrap->getName(), deviceToWrap->getTypeName()),
      wrapped (std::move (deviceToWrap))
{
}

JoiningAudioDevice::~JoiningAudioDevice()
{
    // The wrapped device closes itself as it goes too, but without waiting for its thread.
    close();
}

bool JoiningAudioDevice::waitForClosesUnderWay (int milliseconds)
{
    auto& closes = Closing::ClosesUnderWay::get();
    std::unique_lock<std::mutex> guard (closes.lock);
    return closes.ended.wait_for (guard, std::chrono::milliseconds (milliseconds),
                                  [&closes] { return closes.closes.empty(); });
}

bool JoiningAudioDevice::waitForClosesThatCanEnd (int milliseconds)
{
    return Closing::ClosesUnderWay::get().waitUntilEach (&Closing::isStuck, milliseconds);
}

bool JoiningAudioDevice::isStuck() const
{
    return tapInstalled && tap->isStuck();
}

bool JoiningAudioDevice::isAnyDeviceStuck (juce::AudioIODevice* current)
{
    if (auto* joining = dynamic_cast<JoiningAudioDevice*> (current); joining != nullptr && joining->isStuck())
        return true;
    return Closing::ClosesUnderWay::get().isAnyStuckInAWrite();
}

juce::String JoiningAudioDevice::open (const juce::BigInteger& inputChannels,
                                       const juce::BigInteger& outputChannels, double sampleRate,
                                       int bufferSizeSamples)
{
    // The wrapped device closes what it has open first as well; then its thread is gone already.
    close();
    // No device opens while another closes (a card opened again, or a second one on a suspended sound
    // server, whose thread would be stuck as well): one stuck in a write fails the open at once, any other is
    // waited for until it ends or counts as stuck.
    if (isAnyDeviceStuck (nullptr) || !waitForClosesThatCanEnd (closeWaitMilliseconds) ||
        isAnyDeviceStuck (nullptr))
        return stuckDeviceMessage;

    tap = std::make_shared<Tap>();
    mayRun = true;
    auto error = wrapped->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
    if (error.isEmpty())
    {
        wrapped->start (tap.get());
        tapInstalled = true;
    }
    return error;
}

void JoiningAudioDevice::close()
{
    if (!mayRun)
        return;
    stop();
    mayRun = false;
    // A device whose open failed may have started its thread all the same, but it never calls back; nor
    // does one that does not play.
    const bool callsBack = std::exchange (tapInstalled, false) && wrapped->isPlaying();
    Closing::start (wrapped, callsBack ? tap : nullptr);
}

void JoiningAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (callback == nullptr)
        return stop();
    // A device that is not open calls nothing back, as the framework's does.
    if (!tapInstalled || tap->client.load() == callback)
        return;
    stop();
    callback->audioDeviceAboutToStart (this);
    tap->client.store (callback);
}

void JoiningAudioDevice::stop()
{
    auto* client = tap != nullptr ? tap->client.load() : nullptr;
    if (client == nullptr)
        return;
    if (tapInstalled)
    {
        // Under the wrapped device's own lock: once it has stopped, its thread is out of the tap and calls
        // it no more. The tap alone goes on: silence, and the thread is still watched.
        wrapped->stop();
        tap->client.store (nullptr);
        wrapped->start (tap.get());
    }
    else
    {
        tap->client.store (nullptr);
    }
    client->audioDeviceStopped();
}

bool JoiningAudioDevice::isPlaying()
{
    return tapInstalled && tap->client.load() != nullptr && wrapped->isPlaying();
}

bool JoiningAudioDevice::isOpen()
{
    return tapInstalled && wrapped->isOpen();
}

//==============================================================================
juce::StringArray JoiningAudioDevice::getOutputChannelNames()
{
    return wrapped->getOutputChannelNames();
}

juce::StringArray JoiningAudioDevice::getInputChannelNames()
{
    return wrapped->getInputChannelNames();
}

juce::Array<double> JoiningAudioDevice::getAvailableSampleRates()
{
    return wrapped->getAvailableSampleRates();
}

juce::Array<int> JoiningAudioDevice::getAvailableBufferSizes()
{
    return wrapped->getAvailableBufferSizes();
}

int JoiningAudioDevice::getDefaultBufferSize()
{
    return wrapped->getDefaultBufferSize();
}

juce::String JoiningAudioDevice::getLastError()
{
    return wrapped->getLastError();
}

int JoiningAudioDevice::getCurrentBufferSizeSamples()
{
    return wrapped->getCurrentBufferSizeSamples();
}

double JoiningAudioDevice::getCurrentSampleRate()
{
    return wrapped->getCurrentSampleRate();
}

int JoiningAudioDevice::getCurrentBitDepth()
{
    return wrapped->getCurrentBitDepth();
}

juce::BigInteger JoiningAudioDevice::getActiveOutputChannels() const
{
    return wrapped->getActiveOutputChannels();
}

juce::BigInteger JoiningAudioDevice::getActiveInputChannels() const
{
    return wrapped->getActiveInputChannels();
}

int JoiningAudioDevice::getOutputLatencyInSamples()
{
    return wrapped->getOutputLatencyInSamples();
}

int JoiningAudioDevice::getInputLatencyInSamples()
{
    return wrapped->getInputLatencyInSamples();
}

bool JoiningAudioDevice::hasControlPanel() const
{
    return wrapped->hasControlPanel();
}

bool JoiningAudioDevice::showControlPanel()
{
    return wrapped->showControlPanel();
}

bool JoiningAudioDevice::setAudioPreprocessingEnabled (bool shouldBeEnabled)
{
    return wrapped->setAudioPreprocessingEnabled (shouldBeEnabled);
}

int JoiningAudioDevice::getXRunCount() const noexcept
{
    return wrapped->getXRunCount();
}

} // namespace ostrel::Vendrall
