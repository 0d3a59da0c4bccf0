#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace ostrel::Vendrall
{

/**
    Tells its listeners when the device type of a device manager or the system's default devices of that
    type have changed. It has no platform mechanism of its own: after each change message of the device
    manager it compares the type name and the two default device names with the ones it saw last.
    Message thread only.
*/
class SystemAudioDeviceObserver
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** On the message thread, in a later turn of the message loop than the change. */
        virtual void systemAudioDevicesChanged() = 0;
    };

    explicit SystemAudioDeviceObserver (juce::AudioDeviceManager& deviceManager);
    ~SystemAudioDeviceObserver();

    /** Ignores null and a listener already registered. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The current type's default output (true) or input (false) device; empty without a type. */
    juce::String getDefaultDeviceName (bool output) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (SystemAudioDeviceObserver)
};

} // namespace ostrel::Vendrall
