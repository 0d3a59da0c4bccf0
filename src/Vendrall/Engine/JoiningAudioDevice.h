#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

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
    ALSA; a thread that is really stuck comes back from its write into a closed device and aborts the
    program in the same way. Its close then stops the thread with a 6 s time-out and kills it, which
    aborts the program as well. Here the thread is told to end and waited for, without a time-out, before
    the wrapped device closes, so the framework's close finds it gone and neither closes a handle under it
    nor kills it.

    To know that thread, this device is the wrapped device's callback from the moment it opens until it
    has closed (playing silence while nothing plays through it): the thread calls back once a block, so it
    is learnt within a block of the open, and when it last came back from the device tells whether it is
    stuck in a write.

    Every close (also the one of a device whose thread never came back from its first write) runs on a
    thread of its own, never on the caller's (the message thread): a device that stops taking frames in the
    middle of a write (a sound server suspended under it, a card pulled out) holds its audio thread until it
    takes them again, and the window and a quit must not wait for that. The wrapped device then closes on
    that thread once its audio thread has ended; a program that ends first leaves it blocked in the driver,
    holding none of the framework's locks. No device opens while another one closes: an open waits a while
    for the closes under way, and fails at once while one of them is the close of a stuck device.

    Message thread, but for the callbacks.
*/
class JoiningAudioDevice final : public juce::AudioIODevice
{
public:
    /** How long an open, and the end of the program, wait for the closes under way: the framework's thread
        looks whether to end at least every 2 s (its wait for the device gives up then) while the device
        answers at all. */
    static constexpr int closeWaitMilliseconds = 4000;

    /** A device whose audio thread has not come back from the device for this long counts as stuck in the
        middle of a write: one that answers at all comes back at least every 2 s, as above. */
    static constexpr int stuckAfterMilliseconds = closeWaitMilliseconds;

    /** What an open gives while a device is stuck, and what the audio settings say then. */
    static constexpr const char* stuckDeviceMessage =
        "A sound device has stopped taking sound in the middle of a write. No device can be opened until "
        "it takes sound again.";

    /** The clock, in milliseconds, against which a device's audio thread counts as stuck; the audio thread
        reads it once a callback. The framework's unless a test sets one; null sets the framework's again. */
    using Clock = juce::uint32 (*)();
    static void useClock (Clock clock);

    explicit JoiningAudioDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap);
    ~JoiningAudioDevice() override;

    /** The wrapped device: the one its type knows. */
    juce::AudioIODevice& getWrappedDevice() const noexcept { return *wrapped; }

    /** Waits until every close handed to a thread of its own has ended, at most the given time; true when
        none is left. For tests: a healthy device closes within a block. */
    static bool waitForClosesUnderWay (int milliseconds);
    /** Waits until every close under way has ended or is the close of a stuck device, at most the given
        time; whether none that can still end is left. Opens wait so, and the end of the program, which does
        not wait for a device that takes nothing. */
    static bool waitForClosesThatCanEnd (int milliseconds);

    /** Whether this device is open and its audio thread is stuck in the middle of a write. */
    bool isStuck() const;
    /** Whether the given device (the device manager's current one, which may be another kind) is stuck, or
        a device whose close is under way is stuck in a write: then no device opens. */
    static bool isAnyDeviceStuck (juce::AudioIODevice* current);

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
    class Tap;
    class Closing;

    // Shared with the thread that closes it, which may outlive this object.
    std::shared_ptr<juce::AudioIODevice> wrapped;
    // The wrapped device's callback since the last open; a close hands it on with the device.
    std::shared_ptr<Tap> tap;
    // The wrapped device may run (a thread of its own) since the last open, and the tap is its callback
    // when that open succeeded.
    bool mayRun = false;
    bool tapInstalled = false;

    JUCE_DECLARE_NON_COPYABLE (JoiningAudioDevice)
};

} // namespace ostrel::Vendrall
