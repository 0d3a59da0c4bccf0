/*
 * Watches a device manager's change messages for a new device type name or new default device
 * names and passes differences on. The constructor records the names as a baseline; a message that
 * finds a device type is compared with it and then replaces it. Listeners are called from a
 * separate message queued for that purpose, so two changes in quick succession can queue two
 * calls. The public class forwards its work to Impl.
 */
#include "SystemAudioDeviceObserver.h"

#include <model/ListenerArray.h>

namespace ostrel::Vendrall
{

namespace
{
juce::String defaultDeviceName (juce::AudioDeviceManager& deviceManager, bool input)
{
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return {};

    const auto names = type->getDeviceNames (input);
    return names[type->getDefaultDeviceIndex (input)]; // out of range gives the empty text
}
} // namespace

class SystemAudioDeviceObserver::Impl final : public juce::ChangeListener
{
public:
    explicit Impl (juce::AudioDeviceManager& manager) : deviceManager (manager)
    {
        deviceManager.addChangeListener (this);
        // Without a type the three names stay empty, so the first message that finds a named type
        // counts as a change.
        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        {
            lastTypeName = type->getTypeName();
            lastInputName = defaultDeviceName (deviceManager, true);
            lastOutputName = defaultDeviceName (deviceManager, false);
        }
    }

    ~Impl() override
    {
        deviceManager.removeChangeListener (this);
        alive->store (false);
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        auto* type = deviceManager.getCurrentDeviceTypeObject();
        // The last names stay as they are, so the next message with a type is compared with the
        // state before the gap.
        if (type == nullptr)
            return;

        const auto typeName = type->getTypeName();
        const auto inputName = defaultDeviceName (deviceManager, true);
        const auto outputName = defaultDeviceName (deviceManager, false);

        if (typeName != lastTypeName || inputName != lastInputName || outputName != lastOutputName)
        {
            // A notification still queued when the observer goes finds it gone and does nothing.
            juce::MessageManager::callAsync (
                [this, stillAlive = alive]
                {
                    if (stillAlive->load())
                        listeners.call ([] (Listener& l) { l.systemAudioDevicesChanged(); });
                });
        }

        lastTypeName = typeName;
        lastInputName = inputName;
        lastOutputName = outputName;
    }

    juce::AudioDeviceManager& deviceManager;
    juce::String lastTypeName, lastInputName, lastOutputName;
    detail::ListenerArray<Listener> listeners;
    // Held jointly with the queued lambdas: they can outlive this object and must read the flag
    // before touching it.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

SystemAudioDeviceObserver::SystemAudioDeviceObserver (juce::AudioDeviceManager& deviceManager)
    : impl (std::make_unique<Impl> (deviceManager))
{
}

SystemAudioDeviceObserver::~SystemAudioDeviceObserver() = default;

void SystemAudioDeviceObserver::addListener (Listener* listener)
{
    if (listener != nullptr)
        impl->listeners.add (listener);
}

void SystemAudioDeviceObserver::removeListener (Listener* listener)
{
    impl->listeners.remove (listener);
}

juce::String SystemAudioDeviceObserver::getDefaultDeviceName (bool output) const
{
    // The helper asks for input, this method for output, hence the negation.
    return defaultDeviceName (impl->deviceManager, !output);
}

} // namespace ostrel::Vendrall
