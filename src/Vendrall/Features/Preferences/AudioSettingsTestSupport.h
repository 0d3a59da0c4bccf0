#pragma once

// A device type for the audio group's tests: devices whose channels, rates and buffer sizes the test
// chooses, that remember what they were opened with, and of which some refuse to open.

#include "AudioSettings.h"

#include <Vendrall/Overlays/OverlaysTestSupport.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <set>
#include <utility>
#include <vector>

namespace ostrel::Vendrall::testing
{

/** What every device of a ConfigurableDeviceType offers. */
struct DeviceOffer
{
    juce::StringArray outputChannels{"Out 1", "Out 2", "Out 3", "Out 4"};
    juce::StringArray inputChannels{"In 1", "In 2"};
    juce::Array<double> sampleRates{44100.0, 48000.0};
    juce::Array<int> bufferSizes{64, 128, 192, 256, 480, 512};
    int defaultBufferSize = 512;
};

class ConfigurableDevice final : public juce::AudioIODevice
{
public:
    ConfigurableDevice (const juce::String& typeName, const juce::String& outputName,
                        const juce::String& inputName, const DeviceOffer& offerIn, juce::String openError,
                        bool panel, int& opensIn)
        : juce::AudioIODevice (outputName.isNotEmpty() ? outputName : inputName, typeName),
          output (outputName), input (inputName), offer (offerIn), error (std::move (openError)),
          controlPanel (panel), opens (opensIn)
    {
    }

    ~ConfigurableDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return offer.outputChannels; }
    juce::StringArray getInputChannelNames() override { return offer.inputChannels; }
    juce::Array<double> getAvailableSampleRates() override { return offer.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return offer.bufferSizes; }
    int getDefaultBufferSize() override { return offer.defaultBufferSize; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                       int bufferSize) override
    {
        ++opens;
        if (error.isNotEmpty())
            return error;
        activeInputs = inputs;
        activeOutputs = outputs;
        currentRate = rate;
        currentBufferSize = bufferSize;
        isOpenFlag = true;
        return {};
    }

    void close() override { isOpenFlag = false; }
    bool isOpen() override { return isOpenFlag; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return isOpenFlag; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentBufferSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool hasControlPanel() const override { return controlPanel; }

    const juce::String output, input;

private:
    const DeviceOffer offer;
    const juce::String error;
    const bool controlPanel;
    int& opens;
    juce::BigInteger activeInputs, activeOutputs;
    double currentRate = 0.0;
    int currentBufferSize = 0;
    bool isOpenFlag = false;
};

/** Named outputs and inputs; a device named in refusing does not open, one in withControlPanel has one. */
class ConfigurableDeviceType final : public juce::AudioIODeviceType
{
public:
    ConfigurableDeviceType (const juce::String& name, juce::StringArray outputNames,
                            juce::StringArray inputNames, bool separateInputsAndOutputs = true)
        : juce::AudioIODeviceType (name), outputs (std::move (outputNames)), inputs (std::move (inputNames)),
          separate (separateInputsAndOutputs)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? inputs : outputs;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        auto* own = dynamic_cast<ConfigurableDevice*> (device);
        if (own == nullptr)
            return -1;
        return asInput ? inputs.indexOf (own->input) : outputs.indexOf (own->output);
    }
    bool hasSeparateInputsAndOutputs() const override { return separate; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto refused = refusing.count (outputName) > 0 ? outputName + " is busy" : juce::String();
        return new ConfigurableDevice (getTypeName(), outputName, inputName, offer, refused,
                                       withControlPanel.count (outputName) > 0, opens);
    }

    DeviceOffer offer;
    std::set<juce::String> refusing, withControlPanel;
    /** Every open of any of its devices, refused ones too. */
    int opens = 0;

private:
    const juce::StringArray outputs, inputs;
    const bool separate;
};

/**
    The overlays' test set-up with the device manager on test types only (added before anything asks
    for its types, so the system's own never come), and every message the application shows.
*/
struct AudioGroupTest : OverlayTest
{
    AudioGroupTest()
    {
        application->setMessagePresenter ([this] (Application::Message&& message)
                                          { messages.emplace_back (message.title, message.message); });
    }

    ~AudioGroupTest() override { deviceManager().closeAudioDevice(); }

    juce::AudioDeviceManager& deviceManager() { return application->getAudioDeviceManager(); }
    Model::Settings& settings() { return model().settings; }

    ConfigurableDeviceType& addType (std::unique_ptr<ConfigurableDeviceType> type)
    {
        auto& reference = *type;
        deviceManager().addAudioDeviceType (std::move (type));
        return reference;
    }

    /** Opens the first type's default devices, one input and two outputs, as the application does. */
    void openDefaults() { ASSERT_EQ (deviceManager().initialise (1, 2, nullptr, false), ""); }

    std::vector<std::pair<juce::String, juce::String>> messages;
};

} // namespace ostrel::Vendrall::testing
