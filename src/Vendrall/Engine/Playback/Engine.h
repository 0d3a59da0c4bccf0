#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;

/**
    The application's handle on the playback engine: its one audio device manager, which also owns the
    engine itself once the application has created it (after the controllers). Message thread only.
*/
class Engine : public juce::AudioDeviceManager
{
public:
    class Impl;

    /** What the views hear from the engine; every operation does nothing unless overridden. */
    class Listener
    {
    public:
        /** The cursor moved onto or away from the play start (where the count-in applies). */
        virtual void atPlayStartChanged() {}
        /** A plug-in was loaded into the live input. */
        virtual void pluginLoaded() {}
        /** The live input's plug-in was unloaded. */
        virtual void pluginUnloaded() {}

    protected:
        // Listeners are never deleted through this interface.
        ~Listener() = default;
    };

    Engine();
    /** Deletes the engine before the device manager goes. */
    ~Engine() override;

    /** Creates the engine on this device manager, replacing (and deleting) an earlier one. */
    void createImplementation (Application& application);

    /** Null until createImplementation. */
    Impl* getImpl() const noexcept { return impl.get(); }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

} // namespace ostrel::Vendrall
