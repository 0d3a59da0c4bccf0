#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{

/**
    The base of the application's features. The application keeps them in one list, routes
    commands to their command targets, and calls initialise on each once all of them exist.
*/
class FeatureBase
{
public:
    virtual ~FeatureBase() = default;

    /** Called once after every feature exists; most features have nothing to do here. */
    virtual void initialise() {}

    juce::ApplicationCommandTarget* getCommandTarget() const noexcept { return commandTarget; }

protected:
    /** Set by a derived feature to its implementation's command target; not owned. */
    juce::ApplicationCommandTarget* commandTarget = nullptr;
};

} // namespace ostrel::Vendrall
