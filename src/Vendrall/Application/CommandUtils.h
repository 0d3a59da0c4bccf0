#pragma once

#include <ui/commands/Commands.h>

#include <functional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::CommandUtils
{

/**
    A command that asks the application for its information each time it is queried and performs
    a function on the application. Empty functions raise std::bad_function_call when used.
*/
class AppCommand : public CommandBase
{
public:
    using InfoFunction = std::function<void (Application&, juce::ApplicationCommandInfo&)>;
    using PerformFunction = std::function<void (Application&)>;

    AppCommand (juce::CommandID commandID, Application& application, InfoFunction infoFunction,
                PerformFunction performFunction);

    juce::CommandID getCommandID() const override { return commandID; }
    /** Only the info function fills the record. */
    void getCommandInfo (juce::ApplicationCommandInfo& result) override
    {
        infoFunction (application, result);
    }
    /** Runs the perform function and reports success; the invocation record is not used. */
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override;

private:
    juce::CommandID commandID;
    Application& application;
    InfoFunction infoFunction;
    PerformFunction performFunction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppCommand)
};

} // namespace ostrel::Vendrall::CommandUtils
