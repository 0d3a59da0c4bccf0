#pragma once

#include "Groups.h"
#include "SettingRows.h"

#include <model/ModelProperty.h>

#include <juce_audio_devices/juce_audio_devices.h>

namespace ostrel::Vendrall::Features::Preferences
{

/** The device-type row: the type box, then Test (plays the test sound) and Open control panel. */
class AudioDeviceTypeSetting : public SettingBase
{
public:
    class ValueComponent : public ComboBoxSetting<1>::ValueComponent
    {
    public:
        explicit ValueComponent (int colourScheme);
        ~ValueComponent() override;
        void resized() override;

        Appearance::SettingsButton testButton, controlPanelButton;
    };

    AudioDeviceTypeSetting (Application& application, const juce::String& caption);
    ~AudioDeviceTypeSetting() override;

    juce::Component& getValueComponent() override { return valueComponent; }
    juce::ComboBox& getTypeBox() noexcept { return valueComponent.boxes[0]; }
    juce::Button& getTestButton() noexcept { return valueComponent.testButton; }
    juce::Button& getControlPanelButton() noexcept { return valueComponent.controlPanelButton; }

private:
    ValueComponent valueComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceTypeSetting)
};

/**
    The set-up of the engine's audio device: a toggle for the system's default devices, the device type,
    and, while that toggle is off, the devices, channels, sample rate and buffer size. Every choice goes
    straight to the device manager as the user's chosen set-up; the group keeps no copy of it and shows
    again whatever the device manager reports after each change.

    The preferences page and both start-up audio overlays each hold one. Message thread only.
*/
class AudioSettings : public GroupContent, public juce::ChangeListener, public ModelPropertyListener
{
public:
    explicit AudioSettings (Application& application);
    ~AudioSettings() override;

    void resized() override;
    /** 60 pixels per shown row: 120 with the system's devices, 480 without. */
    int getContentHeight() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void propertyChanged (const ModelPropertySpec& spec) override;

    /** The caption colour of all eight rows. */
    void setLabelColour (juce::Colour colour);

    ToggleSetting& getSystemDevicesRow() noexcept { return useSystemDevicesRow; }
    AudioDeviceTypeSetting& getDeviceTypeRow() noexcept { return deviceTypeRow; }
    juce::ComboBox& getOutputDeviceBox() { return outputDeviceRow.getComboBox (0); }
    juce::ComboBox& getOutputChannelBox (int index) { return outputChannelsRow.getComboBox (index); }
    juce::ComboBox& getInputDeviceBox() { return inputDeviceRow.getComboBox (0); }
    juce::ComboBox& getInputChannelBox() { return inputChannelRow.getComboBox (0); }
    juce::ComboBox& getSampleRateBox() { return sampleRateRow.getComboBox (0); }
    juce::ComboBox& getBufferSizeBox() { return bufferSizeRow.getComboBox (0); }
    const juce::Array<SettingBase*>& getFixedRows() const noexcept { return fixedRows; }
    const juce::Array<SettingBase*>& getDeviceRows() const noexcept { return deviceRows; }

private:
    enum class Change
    {
        outputDevice,
        inputDevice,
        sampleRate,
        bufferSize
    };

    bool usesSystemDevices() const;
    void refreshControls();
    void changeDeviceType();
    void updateSetup (Change change);
    void updateOutputChannels();
    void updateInputChannel();
    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup);
    void showCurrentDevices();
    void postVisibilityUpdate();
    void updateVisibility();

    Application& app;
    juce::AudioDeviceManager& deviceManager;

    ToggleSetting useSystemDevicesRow;
    AudioDeviceTypeSetting deviceTypeRow;
    ComboBoxSetting<1> outputDeviceRow;
    ComboBoxSetting<2> outputChannelsRow;
    ComboBoxSetting<1> inputDeviceRow, inputChannelRow, sampleRateRow, bufferSizeRow;

    juce::Array<SettingBase*> fixedRows, deviceRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettings)
};

} // namespace ostrel::Vendrall::Features::Preferences
