#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

namespace ostrel::Vendrall
{

/**
    A device that answers exactly as the device it wraps, and whose close (also the one that starts each
    open, and the one when it goes) lets the wrapped device's audio thread end before the device closes.

    The framework's ALSA device closes its PCM handles from the closing thread when its audio thread has
    not ended within 400 ms while inside a read or write: meant for a thread stuck in a suspended sound
    server, it also catches a thread that the scheduler merely kept waiting on a loaded machine between
    its check of a handle and its use, which then writes to a null handle and aborts the program inside
    ALSA. Its close then stops the thread with a 6 s time-out and kills it, which aborts the program as
    well. Here the thread is told to end and waited for, without a time-out, before the wrapped device
    closes, so the framework's close finds it gone and neither closes a handle under it nor kills it.

    That wait runs on a thread of its own, not on the caller's (the message thread): a device that stops
    taking frames in the middle of a write (a sound server suspended under it, a card pulled out) holds
    its audio thread until it takes them again, and the window and a quit must not wait for that. The
    wrapped device then closes on that thread once its audio thread has ended; a program that ends first
    leaves it blocked in the driver, holding none of the framework's locks. A reopen of the same device
    waits a while for its close, and fails when the device still holds its thread.

    The audio thread is the one that calls back; it is learnt on its first callback. Message thread.
*/
class JoiningAudioDevice final : public juce::AudioIODevice, private juce::AudioIODeviceCallback
{
public:
    /** How long a stop waits for the first callback of a device that plays and has not called back yet:
        the framework's thread calls back before its first write. One that has not called back in this
        time is not learnt, so its close is left to the wrapped device. */
    static constexpr int firstCallbackMilliseconds = 4000;

    /** How long a reopen, and the end of the program, wait for a close under way: the framework's thread
        looks whether to end at least every 2 s (its wait for the device gives up then) while the device
        answers at all. */
    static constexpr int closeWaitMilliseconds = 4000;

    explicit JoiningAudioDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap);
    ~JoiningAudioDevice() override;

    /** The wrapped device: the one its type knows. */
    juce::AudioIODevice& getWrappedDevice() const noexcept { return *wrapped; }

    /** Waits until every close handed to a thread of its own has ended, at most the given time; true when
        none is left. For the end of the program and for tests: a healthy device closes within a block. */
    static bool waitForClosesUnderWay (int milliseconds);

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    bool hasControlPanel() const override;
    bool showControlPanel() override;
    bool setAudioPreprocessingEnabled (bool shouldBeEnabled) override;
    int getXRunCount() const noexcept override;

private:
    class Closing;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

    /** Waits for the first callback of a device that plays and has not called back yet. */
    void learnAudioThread();
    /** Whether no close of the wrapped device is under way; waits for one at most the given time. */
    bool waitForClose (int milliseconds);

    // Shared with the thread that closes it, which may outlive this object.
    std::shared_ptr<juce::AudioIODevice> wrapped;
    std::shared_ptr<Closing> closing;
    std::atomic<juce::AudioIODeviceCallback*> client{nullptr};
    // Set with the first callback; the thread is the wrapped device's own and lives as long as it does
    // (null when the callbacks do not come from a framework thread).
    std::atomic<bool> threadLearnt{false};
    std::atomic<juce::Thread*> audioThread{nullptr};
    juce::WaitableEvent firstCallback{true};

    JUCE_DECLARE_NON_COPYABLE (JoiningAudioDevice)
};

} // namespace ostrel::Vendrall
