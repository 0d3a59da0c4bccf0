#pragma once

// What the plug-in controller's tests share: an application with the bookmark and plug-in controllers,
// its engine on the null ALSA device, the log lines written meanwhile, and the fake in-process format.

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Plugins/PluginController.h>
#include <Vendrall/Processors/PluginTestSupport.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall::testing
{

/** Keeps the lines the controller writes to the framework's log while it lives (the engine's own lines
    are left out). */
class RecordingLogger : public juce::Logger
{
public:
    RecordingLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger (previous); }

    juce::StringArray lines;

private:
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("Clear plugin") || message.startsWith ("Fail to load plugin"))
            lines.add (message);
    }

    juce::Logger* previous;
};

struct PluginControllerTest : ControllerTest
{
    RecordingLogger log;
    BookmarkController& bookmarks =
        application->addController (std::make_unique<BookmarkController> (*application));
    PluginController& controller =
        application->addController (std::make_unique<PluginController> (*application));

    PluginControllerTest()
    {
        controller.getFormatManager().addFormat (new FakePluginFormat());
        application->callListeners ([] (Application::Listener& l) { l.applicationStarted(); });
    }

    ~PluginControllerTest() override { application->destroyControllers(); }

    Engine& engine() { return application->getEngine(); }
    Model::EngineState& engineState() { return model().file.getEngineState(); }
    ModelProperty<Optional<Model::PluginState>>& songState() { return engineState().pluginState; }

    /** JUCE's ALSA type on the test home's null default device, then the engine on it. */
    bool createEngine()
    {
        auto& devices = engine();
        if (devices.initialise (0, 2, nullptr, false).isNotEmpty())
            return false;
        devices.setCurrentAudioDeviceType ("ALSA", true);
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = "default";
        setup.inputDeviceName = {};
        if (devices.setAudioDeviceSetup (setup, true).isNotEmpty() ||
            devices.getCurrentAudioDevice() == nullptr)
            return false;
        devices.createImplementation (*application);
        return true;
    }

    juce::String loadedName()
    {
        const auto loaded = engine().getImpl() != nullptr ? engine().getPluginDescription() : std::nullopt;
        return loaded.has_value() ? loaded->name : juce::String ("none");
    }

    juce::MemoryBlock loadedState()
    {
        juce::MemoryBlock data;
        engine().getPluginState (data);
        return data;
    }
};

inline juce::MemoryBlock gainState (float gain)
{
    return juce::MemoryBlock (&gain, sizeof (gain));
}

inline Model::PluginState fakeState (const juce::String& name, float gain)
{
    return Model::PluginState (FakePluginFormat::describe (name), gainState (gain));
}

inline Model::PluginState noPluginState()
{
    return Model::PluginState (juce::PluginDescription(), {});
}

} // namespace ostrel::Vendrall::testing
