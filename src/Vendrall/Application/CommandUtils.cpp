/*
 * Binds a command identifier to two functions that receive the application when called; the
 * application is held by reference and must outlive the command.
 */
#include "CommandUtils.h"

namespace ostrel::Vendrall::CommandUtils
{

AppCommand::AppCommand (juce::CommandID commandIDIn, Application& applicationIn, InfoFunction infoFunctionIn,
                        PerformFunction performFunctionIn)
    : commandID (commandIDIn), application (applicationIn), infoFunction (std::move (infoFunctionIn)),
      performFunction (std::move (performFunctionIn))
{
}

bool AppCommand::perform (const juce::ApplicationCommandTarget::InvocationInfo&)
{
    performFunction (application);
    return true;
}

} // namespace ostrel::Vendrall::CommandUtils
