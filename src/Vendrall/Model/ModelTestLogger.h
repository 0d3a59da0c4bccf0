#pragma once

// Collects the lines written to the framework's logger while it is alive.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace ostrel::Vendrall::Model::modeltest
{
struct CapturingLogger : juce::Logger
{
    CapturingLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override { lines.push_back (message.toStdString()); }

    juce::Logger* previous;
    std::vector<std::string> lines;
};
} // namespace ostrel::Vendrall::Model::modeltest
