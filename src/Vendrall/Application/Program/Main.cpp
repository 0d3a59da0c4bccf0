#include <Vendrall/Application/Application.h>

#include <Vendrall/Application/LineLogger.h>
#include <Vendrall/Application/Startup/ApplicationBuilder.h>

#include <unistd.h>

// The program's own application object: the only one that reports crashes and holds the instance
// channel, and the one built of the real controllers, views and engine, which is why the entry is
// written out instead of the framework's one-line form.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    using ostrel::Vendrall::Application;
    // The message thread and the background work log at once; each message must stay one line.
    static ostrel::Vendrall::LineLogger logger (STDERR_FILENO);
    juce::Logger::setCurrentLogger (&logger);
    return new Application (Application::Role::process,
                            std::make_unique<ostrel::Vendrall::ApplicationBuilder>());
}

JUCE_MAIN_FUNCTION_DEFINITION
