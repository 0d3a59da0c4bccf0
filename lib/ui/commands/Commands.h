#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel
{

/** One user command, owned by the CommandTarget of the feature that offers it. */
class CommandBase
{
public:
    virtual ~CommandBase() = default;
    virtual juce::CommandID getCommandID() const = 0;
    virtual void getCommandInfo (juce::ApplicationCommandInfo& result) = 0;
    virtual bool perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation) = 0;
};

/**
    A command whose behaviour is given by functions: one that performs it (with or without the
    invocation record) and one that says whether it is currently enabled. Empty functions raise
    std::bad_function_call when they are needed.
*/
class StdFunctionCommand : public CommandBase
{
public:
    using InvocationAction = std::function<bool (const juce::ApplicationCommandTarget::InvocationInfo&)>;
    using Action = std::function<bool()>;
    using EnabledFunction = std::function<bool()>;

    StdFunctionCommand (const juce::ApplicationCommandInfo& info, InvocationAction invocationAction,
                        EnabledFunction isEnabled);
    StdFunctionCommand (const juce::ApplicationCommandInfo& info, Action action, EnabledFunction isEnabled);

    /**
        A command with translated texts, the given default key presses (key code, modifier flags),
        flags 0, always enabled; performing it runs the action and reports success.
    */
    static std::unique_ptr<StdFunctionCommand>
    create (juce::CommandID commandID, const juce::String& shortName, const juce::String& description,
            const juce::String& categoryName, const std::vector<std::pair<int, int>>& defaultKeyPresses,
            std::function<void()> action);

    juce::CommandID getCommandID() const override { return info.commandID; }
    void getCommandInfo (juce::ApplicationCommandInfo& result) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation) override;

private:
    juce::ApplicationCommandInfo info;
    InvocationAction invocationAction;
    Action action;
    EnabledFunction isEnabled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StdFunctionCommand)
};

/**
    Owns a feature's commands, at most one per id, and answers the framework's command manager.
    Targets are not chained.
*/
class CommandTarget : public juce::ApplicationCommandTarget
{
public:
    using Factory = std::function<std::unique_ptr<CommandBase>()>;

    CommandTarget() = default;
    ~CommandTarget() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& invocation) override;

    /** A null command is ignored; an id that is taken keeps its first command. */
    void addCommand (std::unique_ptr<CommandBase> command);
    /** Registers the factory's command when it becomes available, removes it when not. */
    void setCommandAvailable (juce::CommandID commandID, const Factory& factory, bool available);
    bool hasCommand (juce::CommandID commandID) const { return commands.count (commandID) != 0; }
    void removeCommand (juce::CommandID commandID) { commands.erase (commandID); }

private:
    std::map<juce::CommandID, std::unique_ptr<CommandBase>> commands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandTarget)
};

} // namespace ostrel
