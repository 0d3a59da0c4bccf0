#include "AudioDeviceController.h"

#include <Vendrall/Engine/Engine.h>

#include <Vendrall/Appearance/XmlHelpers.h>
#include <Vendrall/Controllers/SystemAudioDeviceObserver.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall
{

namespace
{
// The system's own device type; on this platform ALSA, whose default entries follow the system's defaults.
constexpr const char* systemDeviceTypeName = "ALSA";

constexpr int inputChannelsNeeded = 1;
constexpr int outputChannelsNeeded = 2;

// The period the program asks for where the user has chosen none; JUCE's ALSA device always asks for
// four of them. Every period queued is heard as a late start, so the smallest that plays without
// drop-outs: the dearest callback is a start's, which runs the graph ahead by its latency (3 ms warm,
// up to 8.5 ms cold through the active focus on a loaded machine, at any period), and it must fit in
// the three periods still queued. 192 frames (4.4 ms at 44.1 kHz) leave it 13 ms; 128 frames leave
// it 8.7 ms, which a cold start fills. ALSA's own default of 512 frames makes the play key wait some
// 30 ms longer.
constexpr int defaultPeriodFrames = 192;
} // namespace

class AudioDeviceController::Impl final : public SystemAudioDeviceObserver::Listener,
                                          public ModelPropertyListener
{
public:
    explicit Impl (Application& app) : application (app), observer (app.getAudioDeviceManager())
    {
        observer.addListener (this);
        listenTo (application.getModel().settings.useSystemAudioDevices);
    }

    ~Impl() override
    {
        observer.removeListener (this);
        unlistenAll();
        alive->store (false);
    }

    juce::String initialiseAudioDevice()
    {
        auto& settings = application.getModel().settings;
        if (settings.useSystemAudioDevices.get())
            return openAudioDevice();

        // Text that is not XML, or XML of another kind, counts as nothing stored: the defaults open.
        const auto savedState = memoryBlockToXml (settings.audioDeviceManagerState.get().block);
        juce::AudioDeviceManager::AudioDeviceSetup preferred;
        preferred.bufferSize = defaultPeriodFrames;
        return application.getAudioDeviceManager().initialise (inputChannelsNeeded, outputChannelsNeeded,
                                                               savedState.get(), false, {}, &preferred);
    }

    juce::String openAudioDevice()
    {
        auto& deviceManager = application.getAudioDeviceManager();
        if (deviceManager.getCurrentAudioDevice() == nullptr)
        {
            juce::AudioDeviceManager::AudioDeviceSetup preferred;
            preferred.bufferSize = defaultPeriodFrames;
            deviceManager.initialise (inputChannelsNeeded, outputChannelsNeeded, nullptr, false, {},
                                      &preferred);
        }

        auto& engineState = application.getModel().file.getEngineState();
        const bool wasPlaying = engineState.isPlaying();
        const double position = engineState.getPlayPosition();
        if (wasPlaying)
            engineState.setPlaying (false);

        deviceManager.setCurrentAudioDeviceType (systemDeviceTypeName, false);

        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = observer.getDefaultDeviceName (true);
        setup.inputDeviceName = observer.getDefaultDeviceName (false);
        setup.sampleRate = 0;
        setup.bufferSize = defaultPeriodFrames;
        setup.useDefaultInputChannels = true;
        setup.useDefaultOutputChannels = true;

        auto error = deviceManager.setAudioDeviceSetup (setup, true);

        // The system's devices do not tell why a combined set-up fails, so any failure looks for an input
        // that runs with the default output.
        if (error.isNotEmpty())
        {
            const auto input = findWorkableInput (setup.outputDeviceName);
            if (input.isNotEmpty())
            {
                setup.inputDeviceName = input;
                error = deviceManager.setAudioDeviceSetup (setup, true);
            }
        }

        if (wasPlaying && error.isEmpty())
        {
            // After the device change has finished and the current message has returned.
            juce::MessageManager::callAsync (
                [this, position, stillAlive = alive]
                {
                    if (!stillAlive->load())
                        return;
                    application.getModel().file.getEngineState().setPlaying (true);
                    application.getEngine().setPlayPosition (position);
                });
        }

        return error;
    }

    void systemAudioDevicesChanged() override
    {
        if (application.getModel().settings.useSystemAudioDevices.get())
            openAudioDevice();
    }

    void propertyChanged (const ModelPropertySpec& spec) override
    {
        // Switching it off keeps the open device until the next start.
        auto& setting = application.getModel().settings.useSystemAudioDevices;
        if (spec.property == setting.property && spec.tree == setting.tree && setting.get())
            openAudioDevice();
    }

private:
    juce::String findWorkableInput (const juce::String& outputName)
    {
        auto* type = application.getAudioDeviceManager().getCurrentDeviceTypeObject();
        if (type == nullptr)
            return {};

        for (const auto& input : type->getDeviceNames (true))
        {
            std::unique_ptr<juce::AudioIODevice> trial (type->createDevice (outputName, input));
            if (trial != nullptr && !trial->getAvailableSampleRates().isEmpty())
                return input;
        }
        return {};
    }

    Application& application;
    SystemAudioDeviceObserver observer;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

AudioDeviceController::AudioDeviceController (Application& app)
    : ControllerBase (app), impl (std::make_unique<Impl> (app))
{
}

AudioDeviceController::~AudioDeviceController() = default;

juce::String AudioDeviceController::initialiseAudioDevice()
{
    return impl->initialiseAudioDevice();
}

} // namespace ostrel::Vendrall
