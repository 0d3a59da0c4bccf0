#include "JoiningAudioDevice.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace ostrel::Vendrall
{

namespace
{
/** The closes handed to threads of their own and not ended yet. Never destroyed: such a thread may still
    be waiting for a device's thread while the program ends. */
struct ClosesUnderWay
{
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;

    static ClosesUnderWay& get()
    {
        static auto& closes = *new ClosesUnderWay();
        return closes;
    }
};
} // namespace

/** One close of a wrapped device, finished on a thread of its own. */
class JoiningAudioDevice::Closing
{
public:
    /** Tells the thread to end, and hands the wait for it and the close after it to a thread of its own. */
    static std::shared_ptr<Closing> start (std::shared_ptr<juce::AudioIODevice> device,
                                           juce::Thread& audioThread)
    {
        auto closing = std::make_shared<Closing>();
        audioThread.signalThreadShouldExit();
        {
            auto& closes = ClosesUnderWay::get();
            const std::lock_guard<std::mutex> guard (closes.lock);
            ++closes.count;
        }
        auto finish = [closing, device = std::move (device), thread = &audioThread]
        {
            // Without a time-out: a thread that is stopped by one is killed, and a killed thread aborts the
            // program. The framework's thread looks whether to end before each callback and after each wait
            // for its device, which gives up after 2 s; the callbacks are the engine's, which never wait;
            // and its write follows a wait that found room for it. Only a device that stops taking frames
            // in the middle of a write holds it longer, until it takes them again.
            thread->waitForThreadToExit (-1);
            device->close();
            closing->ended.signal();
            auto& closes = ClosesUnderWay::get();
            const std::lock_guard<std::mutex> guard (closes.lock);
            --closes.count;
            closes.ended.notify_all();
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
        return closing;
    }

    juce::WaitableEvent ended{true};
};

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
    auto& closes = ClosesUnderWay::get();
    std::unique_lock<std::mutex> guard (closes.lock);
    return closes.ended.wait_for (guard, std::chrono::milliseconds (milliseconds),
                                  [&closes] { return closes.count == 0; });
}

juce::String JoiningAudioDevice::open (const juce::BigInteger& inputChannels,
                                       const juce::BigInteger& outputChannels, double sampleRate,
                                       int bufferSizeSamples)
{
    // The wrapped device closes what it has open first as well; then its thread is gone already.
    close();
    if (!waitForClose (closeWaitMilliseconds))
        return "The audio device still holds its last samples and cannot be opened again yet";
    return wrapped->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
}

void JoiningAudioDevice::close()
{
    // A close under way has told the thread to end already; the wrapped device is its until it has.
    if (!waitForClose (0))
        return;
    stop();
    auto* thread = audioThread.load();
    if (thread != nullptr && thread->isThreadRunning())
        closing = Closing::start (wrapped, *thread);
    else
        wrapped->close();
}

bool JoiningAudioDevice::waitForClose (int milliseconds)
{
    if (closing == nullptr)
        return true;
    if (!closing->ended.wait (milliseconds))
        return false;
    closing = nullptr;
    return true;
}

void JoiningAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    client.store (callback);
    wrapped->start (callback != nullptr ? this : nullptr);
}

void JoiningAudioDevice::stop()
{
    // A device that is closing was stopped before, and is the closing thread's until it has closed.
    if (waitForClose (0))
    {
        // Learnt while it still calls back: after the stop it runs on without calling.
        learnAudioThread();
        wrapped->stop();
    }
    client.store (nullptr);
}

bool JoiningAudioDevice::isPlaying()
{
    return client.load() != nullptr && wrapped->isPlaying();
}

void JoiningAudioDevice::learnAudioThread()
{
    if (threadLearnt.load() || !wrapped->isPlaying())
        return;
    // A device that plays calls back within a block, or within its own wait for the device.
    firstCallback.wait (firstCallbackMilliseconds);
}

//==============================================================================
void JoiningAudioDevice::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                           int numInputChannels,
                                                           float* const* outputChannelData,
                                                           int numOutputChannels, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext& context)
{
    if (!threadLearnt.load (std::memory_order_acquire))
    {
        // Once per device: the thread was registered when it started, so this finds it without allocating.
        audioThread.store (juce::Thread::getCurrentThread());
        threadLearnt.store (true, std::memory_order_release);
        firstCallback.signal();
    }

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

void JoiningAudioDevice::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    if (auto* callback = client.load())
        callback->audioDeviceAboutToStart (this);
}

void JoiningAudioDevice::audioDeviceStopped()
{
    if (auto* callback = client.load())
        callback->audioDeviceStopped();
}

void JoiningAudioDevice::audioDeviceError (const juce::String& errorMessage)
{
    if (auto* callback = client.load())
        callback->audioDeviceError (errorMessage);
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

bool JoiningAudioDevice::isOpen()
{
    return waitForClose (0) && wrapped->isOpen();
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
