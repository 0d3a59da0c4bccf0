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

    The audio thread is the one that calls back; it is learnt on its first callback. Message thread.
*/
class JoiningAudioDevice final : public juce::AudioIODevice, private juce::AudioIODeviceCallback
{
public:
    /** How long a stop waits for the first callback of a device that plays and has not called back yet:
        the framework's thread calls back before its first write. One that has not called back in this
        time is not learnt, so its close is left to the wrapped device. */
    static constexpr int firstCallbackMilliseconds = 4000;

    explicit JoiningAudioDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap);
    ~JoiningAudioDevice() override;

    /** The wrapped device: the one its type knows. */
    juce::AudioIODevice& getWrappedDevice() const noexcept { return *wrapped; }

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
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

    /** Waits for the first callback of a device that plays and has not called back yet. */
    void learnAudioThread();
    /** Tells the learnt audio thread to end and waits for it, however long it takes. */
    void joinAudioThread();

    std::unique_ptr<juce::AudioIODevice> wrapped;
    std::atomic<juce::AudioIODeviceCallback*> client{nullptr};
    // Set with the first callback; the thread is the wrapped device's own and lives as long as it does
    // (null when the callbacks do not come from a framework thread).
    std::atomic<bool> threadLearnt{false};
    std::atomic<juce::Thread*> audioThread{nullptr};
    juce::WaitableEvent firstCallback{true};

    JUCE_DECLARE_NON_COPYABLE (JoiningAudioDevice)
};

} // namespace ostrel::Vendrall
