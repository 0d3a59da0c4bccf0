#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{

/**
    A device type that answers exactly as the type it wraps (same name, devices and defaults), and can
    be told to scan again and report a changed device list to the device manager. The framework's
    ALSA type lists its devices once and never reports a change, so without this a sound card plugged
    in or removed would reach neither the device manager nor the system device observer. Its devices
    close as JoiningAudioDevice does, after their audio thread has ended.
*/
class RescanningDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit RescanningDeviceType (std::unique_ptr<juce::AudioIODeviceType> wrappedType);

    /** Scans the wrapped type again and tells the device-type listeners (the device manager). */
    void rescan();

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    std::unique_ptr<juce::AudioIODeviceType> wrapped;

    JUCE_DECLARE_NON_COPYABLE (RescanningDeviceType)
};

/**
    Watches the kernel's list of sound cards by reading it about once a second and calls its action when
    the list has changed. A card appears in several steps as its driver loads, so a new list counts only
    once two reads in a row agree: a change is acted on within about two seconds, once. Message thread.
*/
class SoundCardWatcher final : private juce::Timer
{
public:
    using CardListReader = std::function<juce::String()>;

    static constexpr int pollIntervalMs = 1000;

    /** The reader's first answer is the list the action is measured against. */
    SoundCardWatcher (std::function<void()> onCardsChanged, CardListReader reader = readKernelCardList);
    ~SoundCardWatcher() override;

    /** Starts the polling timer. */
    void start();
    /** One read of the list, as the timer does it. */
    void poll();

    /** The kernel's card list ("/proc/asound/cards"); empty where there is none. */
    static juce::String readKernelCardList();

private:
    void timerCallback() override { poll(); }

    std::function<void()> action;
    CardListReader readCards;
    juce::String reportedList, pendingList;
    bool changePending = false;
};

/**
    Replaces the framework's ALSA type in a list of device types by a rescanning one of the same name, so
    stored set-ups and the application's code keep working. Returns the replacement, or null when the
    list has no ALSA type.
*/
RescanningDeviceType* replaceAlsaTypeWithRescanningType (juce::OwnedArray<juce::AudioIODeviceType>& types);

} // namespace ostrel::Vendrall
