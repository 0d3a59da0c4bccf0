/*
 * Turns plain functions into application commands and keeps them in a map from command id to owned
 * object. JUCE's command manager asks the target for its ids and for each command's details, and
 * later to perform one; the target looks the command up and passes the call on. Whether a command
 * is enabled is asked anew at each details query, so the answer follows the current state without
 * a new registration.
 */
#include "Commands.h"

namespace ostrel
{

StdFunctionCommand::StdFunctionCommand (const juce::ApplicationCommandInfo& infoIn,
                                        InvocationAction invocationActionIn, EnabledFunction isEnabledIn)
    : info (infoIn), invocationAction (std::move (invocationActionIn)), isEnabled (std::move (isEnabledIn))
{
}

StdFunctionCommand::StdFunctionCommand (const juce::ApplicationCommandInfo& infoIn, Action actionIn,
                                        EnabledFunction isEnabledIn)
    : info (infoIn), action (std::move (actionIn)), isEnabled (std::move (isEnabledIn))
{
}

std::unique_ptr<StdFunctionCommand>
StdFunctionCommand::create (juce::CommandID commandID, const juce::String& shortName,
                            const juce::String& description, const juce::String& categoryName,
                            const std::vector<std::pair<int, int>>& defaultKeyPresses,
                            std::function<void()> action)
{
    juce::ApplicationCommandInfo info (commandID);
    // The texts are translated once, here, so a later change of language does not reach a command
    // that already exists.
    info.setInfo (juce::translate (shortName), juce::translate (description), juce::translate (categoryName),
                  0);
    for (const auto& [keyCode, modifiers] : defaultKeyPresses)
        info.defaultKeypresses.add (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0));

    // Naming Action picks the constructor without the invocation record. The wrapper supplies the
    // result a void function cannot give, so perform returns true unless the action throws.
    return std::make_unique<StdFunctionCommand> (info,
                                                 Action (
                                                     [action = std::move (action)]
                                                     {
                                                         action();
                                                         return true;
                                                     }),
                                                 EnabledFunction ([] { return true; }));
}

void StdFunctionCommand::getCommandInfo (juce::ApplicationCommandInfo& result)
{
    result.categoryName = info.categoryName;
    result.commandID = info.commandID;
    if (&result != &info)
        result.defaultKeypresses = info.defaultKeypresses;
    result.description = info.description;
    result.flags = info.flags;
    result.shortName = info.shortName;

    // Only the disabled bit follows the function; the other bits keep their stored values.
    if (isEnabled())
        result.flags &= ~juce::ApplicationCommandInfo::isDisabled;
    else
        result.flags |= juce::ApplicationCommandInfo::isDisabled;
}

bool StdFunctionCommand::perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    // Each constructor fills one of the two functions, and this test tells which. isEnabled is not
    // asked here, so a direct call runs the command even while it reports itself disabled.
    if (invocationAction)
        return invocationAction (invocation);
    return action();
}

CommandTarget::~CommandTarget()
{
    commands.clear();
}

void CommandTarget::getAllCommands (juce::Array<juce::CommandID>& result)
{
    // Ids are appended in ascending order, as the map keeps them; what the array already held
    // stays.
    for (const auto& entry : commands)
        result.add (entry.first);
}

void CommandTarget::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto found = commands.find (commandID);
    // An unknown id leaves the caller's record unchanged.
    if (found != commands.end())
        found->second->getCommandInfo (result);
}

bool CommandTarget::perform (const InvocationInfo& invocation)
{
    const auto found = commands.find (invocation.commandID);
    return found != commands.end() && found->second->perform (invocation);
}

void CommandTarget::addCommand (std::unique_ptr<CommandBase> command)
{
    if (command == nullptr)
        return;
    const auto id = command->getCommandID();
    commands.emplace (id, std::move (command)); // leaves a taken id alone; the newcomer is deleted
}

void CommandTarget::setCommandAvailable (juce::CommandID commandID, const Factory& factory, bool available)
{
    // The factory runs only while the id is free, so repeated calls with true keep the same
    // object. Its command is stored under its own id, which must equal commandID; otherwise
    // hasCommand stays false and the factory runs again on the next call.
    if (available && !hasCommand (commandID))
        addCommand (factory());
    else if (!available && hasCommand (commandID))
        removeCommand (commandID);
}

} // namespace ostrel
