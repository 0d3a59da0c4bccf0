#pragma once

#include <Vendrall/Controllers/ControllerBase.h>

#include <memory>

namespace ostrel::Vendrall
{

/**
    Brings up the audio device the engine plays through: from the device set-up the user stored, or on the
    system's default devices, followed again whenever those change while "useSystemAudioDevices" is on.
    Message thread only.
*/
class AudioDeviceController : public ControllerBase
{
public:
    class Impl;

    explicit AudioDeviceController (Application& application);
    ~AudioDeviceController() override;

    /** Opens the device as the settings ask; the device manager's error text, empty on success. */
    juce::String initialiseAudioDevice();

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceController)
};

} // namespace ostrel::Vendrall
