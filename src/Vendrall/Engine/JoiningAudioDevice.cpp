#include "JoiningAudioDevice.h"

namespace ostrel::Vendrall
{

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

juce::String JoiningAudioDevice::open (const juce::BigInteger& inputChannels,
                                       const juce::BigInteger& outputChannels, double sampleRate,
                                       int bufferSizeSamples)
{
    // The wrapped device closes what it has open first as well; then its thread is gone already.
    close();
    return wrapped->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
}

void JoiningAudioDevice::close()
{
    stop();
    joinAudioThread();
    wrapped->close();
}

void JoiningAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    client.store (callback);
    wrapped->start (callback != nullptr ? this : nullptr);
}

void JoiningAudioDevice::stop()
{
    // Learnt while it still calls back: after the stop it runs on without calling.
    learnAudioThread();
    wrapped->stop();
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

void JoiningAudioDevice::joinAudioThread()
{
    auto* thread = audioThread.load();
    if (thread == nullptr || !thread->isThreadRunning())
        return;
    thread->signalThreadShouldExit();
    // Without a time-out: a thread that is stopped by one is killed, and a killed thread aborts the
    // program. The wait ends because the framework's thread looks whether to end before each callback
    // and after each wait for its device, which gives up after 2 s; the callbacks are the engine's, which
    // never wait; and its write follows a wait that found room for it. Only a device that stops taking
    // frames in the middle of a write (a sound server suspended under it) holds the thread longer: then
    // the close waits until the device takes them again, where the framework's own close would have
    // closed the handle under the thread and killed it.
    thread->waitForThreadToExit (-1);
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
    return wrapped->isOpen();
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
