#include "Application.h"

// The program's own application object: the only one that reports crashes and holds the instance
// channel, which is why the entry is written out instead of the framework's one-line form.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ostrel::Vendrall::Application (ostrel::Vendrall::Application::Role::process);
}

JUCE_MAIN_FUNCTION_DEFINITION
