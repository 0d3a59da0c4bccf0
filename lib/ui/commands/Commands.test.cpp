/*
 * Checks the command layer from bookkeeping up to a real key press. The first tests watch a target
 * add, refuse, replace nothing and delete commands, using a counter that each command raises as it
 * dies. The next ones check commands built from functions: the record they fill for the framework,
 * and the result they hand back when performed. The last test joins the parts: target, command
 * manager, key mappings and a window with focus, so that one key press has to travel the whole way
 * to the action.
 */
#include "Commands.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using ostrel::CommandBase;
using ostrel::CommandTarget;
using ostrel::StdFunctionCommand;

/** A command that counts its own destruction and reports a name, to tell two commands of one id apart. */
struct NamedCommand : CommandBase
{
    // The counter is borrowed and written to when the command dies. Null turns the counting off.
    NamedCommand (juce::CommandID idIn, juce::String nameIn, int* destroyedIn)
        : id (idIn), name (std::move (nameIn)), destroyed (destroyedIn)
    {
    }
    ~NamedCommand() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }
    juce::CommandID getCommandID() const override { return id; }
    void getCommandInfo (juce::ApplicationCommandInfo& result) override { result.shortName = name; }
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override { return true; }

    juce::CommandID id;
    juce::String name;
    int* destroyed;
};

// Takes the starting list by value, so a test can pass ids that are already there and see that the
// target adds behind them and does not clear them.
juce::Array<juce::CommandID> idsOf (CommandTarget& target, juce::Array<juce::CommandID> start = {})
{
    target.getAllCommands (start);
    return start;
}

TEST (CommandTarget, ListsIdsAscendingKeepsTheFirstOfAnIdAndIgnoresUnknownIds)
{
    // Declared outside the inner block because the target's end still raises it, and the last
    // check reads it after that.
    int destroyed = 0;
    {
        CommandTarget target;
        EXPECT_EQ (idsOf (target, {7}),
                   juce::Array<juce::CommandID> ({7})); // empty target leaves the list alone

        // Added out of order on purpose: 100005, 100001, 100003 must come back as 100001, 100003,
        // 100005, which insertion order would not give.
        for (const int id : {100005, 100001, 100003})
            target.addCommand (std::make_unique<NamedCommand> (id, "first " + juce::String (id), &destroyed));
        // A null command is accepted without effect, as the id list in the next check shows only
        // the three real ones.
        target.addCommand (nullptr);
        EXPECT_EQ (idsOf (target, {7}), juce::Array<juce::CommandID> ({7, 100001, 100003, 100005}));

        target.addCommand (std::make_unique<NamedCommand> (100003, "second", &destroyed));
        // The running count from here: the refused second 100003 makes 1, removing 100001 makes 2,
        // and the end of the block deletes 100003 and 100005, which makes 4.
        EXPECT_EQ (destroyed, 1); // the newcomer
        juce::ApplicationCommandInfo info (0);
        // The name tells which of the two commands with id 100003 was kept, since their ids are
        // alike.
        target.getCommandInfo (100003, info);
        EXPECT_EQ (info.shortName, "first 100003");

        // Unknown ids: no performance, the record stays as it was.
        juce::ApplicationCommandInfo untouched (42);
        untouched.shortName = "as before";
        target.getCommandInfo (99, untouched);
        EXPECT_EQ (untouched.shortName, "as before");
        EXPECT_EQ (untouched.commandID, 42);
        EXPECT_FALSE (target.perform (juce::ApplicationCommandTarget::InvocationInfo (99)));
        EXPECT_TRUE (target.perform (juce::ApplicationCommandTarget::InvocationInfo (100005)));
        EXPECT_EQ (target.getNextCommandTarget(), nullptr);

        target.removeCommand (100001);
        EXPECT_EQ (destroyed, 2);
        EXPECT_FALSE (target.hasCommand (100001));
    }
    EXPECT_EQ (destroyed, 4); // the target deletes what it still holds
}

TEST (CommandTarget, SetCommandAvailableCallsItsFactoryOnlyWhenItRegisters)
{
    CommandTarget target;
    int calls = 0;
    int destroyed = 0;
    // Counts its calls apart from the destructions, so a command that was made and thrown away at
    // once would show up as well.
    const CommandTarget::Factory factory = [&]
    {
        ++calls;
        return std::make_unique<NamedCommand> (10, "made", &destroyed);
    };

    target.setCommandAvailable (10, factory, false); // not registered: nothing to do
    EXPECT_EQ (calls, 0);
    // The first call registers id 10. The second finds it there already and must not build
    // another, so the count stays at 1.
    target.setCommandAvailable (10, factory, true);
    target.setCommandAvailable (10, factory, true);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (target.hasCommand (10));

    // Withdrawing a command deletes it and needs no factory: one destruction, still one call.
    // After that the id is unknown again, so performing it fails and the list is empty.
    target.setCommandAvailable (10, factory, false);
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (target.perform (juce::ApplicationCommandTarget::InvocationInfo (10)));
    EXPECT_TRUE (idsOf (target).isEmpty());

    // The command is registered under the id it reports, whatever id was asked for.
    target.setCommandAvailable (
        11, [&] { return std::make_unique<NamedCommand> (12, "other", &destroyed); }, true);
    EXPECT_FALSE (target.hasCommand (11));
    EXPECT_TRUE (target.hasCommand (12));

    // Calling an empty std::function throws std::bad_function_call, so it shows whether the
    // factory was reached: it is for an unregistered id that should become available, and it is
    // not when there is nothing to register.
    EXPECT_THROW (target.setCommandAvailable (20, CommandTarget::Factory(), true), std::bad_function_call);
    EXPECT_NO_THROW (target.setCommandAvailable (21, CommandTarget::Factory(), false));
}

// Puts a small translation table in place for one test. The current mappings are global to the
// process, so the destructor has to reset them or later tests would see these texts.
struct WithEnglishToTestTranslation : ::testing::Test
{
    WithEnglishToTestTranslation()
    {
        // The framework takes ownership of the table and deletes it when other mappings, or null,
        // are set. The false keeps the lookup of keys case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (
            new juce::LocalisedStrings ("language: Test\ncountries: xx\n"
                                        "\"cmdPlayPauseName\" = \"Play or pause\"\n"
                                        "\"cmdPlayPauseDescription\" = \"Starts or stops playback\"\n"
                                        "\"cmdCategoryPlayback\" = \"Playback\"\n",
                                        false));
    }
    ~WithEnglishToTestTranslation() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

TEST_F (WithEnglishToTestTranslation, CreateTranslatesItsTextsAndMakesAnEnabledCommandThatSucceeds)
{
    int runs = 0;
    auto command = StdFunctionCommand::create (
        100001, "cmdPlayPauseName", "cmdPlayPauseDescription", "cmdCategoryPlayback",
        {{juce::KeyPress::spaceKey, 0}, {'P', juce::ModifierKeys::ctrlModifier}}, [&] { ++runs; });

    juce::ApplicationCommandInfo info (0);
    // Starts with two flags set, so the zero expected below proves that the command overwrites the
    // flags and does not just leave an empty field alone.
    info.flags = juce::ApplicationCommandInfo::isTicked | juce::ApplicationCommandInfo::isDisabled;
    command->getCommandInfo (info);
    EXPECT_EQ (command->getCommandID(), 100001);
    EXPECT_EQ (info.commandID, 100001);
    EXPECT_EQ (info.shortName, "Play or pause");
    EXPECT_EQ (info.description, "Starts or stops playback");
    EXPECT_EQ (info.categoryName, "Playback");
    EXPECT_EQ (info.flags, 0);
    // Stops the test on a wrong size, because the next lines index into the array.
    ASSERT_EQ (info.defaultKeypresses.size(), 2);
    EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress (juce::KeyPress::spaceKey, 0, 0));
    EXPECT_EQ (info.defaultKeypresses[1], juce::KeyPress ('P', juce::ModifierKeys::ctrlModifier, 0));
    // Needs its own check: comparing key presses treats a text character of 0 as a match for any
    // other, so the two checks above would not notice a wrong one.
    EXPECT_EQ (info.defaultKeypresses[1].getTextCharacter(), 0);

    EXPECT_TRUE (command->perform (juce::ApplicationCommandTarget::InvocationInfo (100001)));
    EXPECT_EQ (runs, 1);

    // An empty action is only noticed when the command is performed.
    auto empty = StdFunctionCommand::create (5, "a", "b", "c", {}, {});
    EXPECT_THROW (empty->perform (juce::ApplicationCommandTarget::InvocationInfo (5)),
                  std::bad_function_call);
}

TEST (StdFunctionCommand, TheEnabledFunctionOwnsTheDisabledBitAndEmptyFunctionsRaise)
{
    juce::ApplicationCommandInfo stored (7);
    // Ticked is stored so that both cases can show it surviving, while the disabled bit comes from
    // the function alone.
    stored.setInfo ("Loop", "Loops", "Play", juce::ApplicationCommandInfo::isTicked);
    stored.addDefaultKeypress ('L', juce::ModifierKeys::shiftModifier);

    bool enabled = true;
    // The enabled function reads a local by reference, so the loop below can change the answer
    // between two queries of the same command. The named type selects the constructor for an
    // action without arguments.
    StdFunctionCommand command (stored, StdFunctionCommand::Action ([] { return false; }),
                                [&] { return enabled; });

    struct Case
    {
        int storedExtraFlags;
        bool enabled;
        int expectedFlags;
    };
    const Case cases[]{
        {0, true, juce::ApplicationCommandInfo::isTicked},
        {0, false, juce::ApplicationCommandInfo::isTicked | juce::ApplicationCommandInfo::isDisabled},
    };
    for (const auto& c : cases)
    {
        enabled = c.enabled;
        // A new record for each case, so no flag or key press from the case before can carry over.
        juce::ApplicationCommandInfo result (0);
        command.getCommandInfo (result);
        EXPECT_EQ (result.flags, c.expectedFlags);
        EXPECT_EQ (result.shortName, "Loop");
        EXPECT_EQ (result.description, "Loops");
        EXPECT_EQ (result.categoryName, "Play");
        EXPECT_EQ (result.defaultKeypresses.size(), 1);
    }

    // Stored as disabled, but enabled now: the bit is cleared.
    stored.flags = juce::ApplicationCommandInfo::isDisabled;
    // Built from a record whose only flag is the disabled one, so a result of 0 can come only from
    // clearing that bit.
    StdFunctionCommand disabledStored (stored, StdFunctionCommand::Action ([] { return true; }),
                                       [] { return true; });
    juce::ApplicationCommandInfo result (0);
    disabledStored.getCommandInfo (result);
    EXPECT_EQ (result.flags, 0);

    // The plain action's own result is passed on.
    EXPECT_FALSE (command.perform (juce::ApplicationCommandTarget::InvocationInfo (7)));

    // Construction accepts both empty functions. The exception comes later, from whichever call
    // needs one: the query or the performance.
    StdFunctionCommand empty (stored, StdFunctionCommand::Action(), StdFunctionCommand::EnabledFunction());
    EXPECT_THROW (empty.getCommandInfo (result), std::bad_function_call);
    EXPECT_THROW (empty.perform (juce::ApplicationCommandTarget::InvocationInfo (7)), std::bad_function_call);
}

TEST (StdFunctionCommand, PerformWithInfoReceivesTheInvocationAndReturnsItsOwnResult)
{
    juce::ApplicationCommandInfo info (3);
    bool sawKeyPress = false;
    StdFunctionCommand command (info,
                                StdFunctionCommand::InvocationAction (
                                    [&] (const juce::ApplicationCommandTarget::InvocationInfo& invocation)
                                    {
                                        // Both fields must arrive as they were set below. A
                                        // default invocation in place of the caller's would leave
                                        // the flag false.
                                        sawKeyPress = invocation.isKeyDown &&
                                                      invocation.keyPress == juce::KeyPress ('k');
                                        // Returns false so that the result of perform can be told
                                        // from a fixed success.
                                        return false;
                                    }),
                                [] { return true; });

    juce::ApplicationCommandTarget::InvocationInfo invocation (3);
    invocation.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromKeyPress;
    invocation.isKeyDown = true;
    invocation.keyPress = juce::KeyPress ('k');
    EXPECT_FALSE (command.perform (invocation));
    EXPECT_TRUE (sawKeyPress);
}

// Adds nothing to the GUI fixture and only gives the test a suite name of its own.
struct KeyPressInWindow : ostrel::uitest::GuiTest
{
};

TEST_F (KeyPressInWindow, ARegisteredCommandFiresFromItsDefaultKeyPressThroughThePeer)
{
    CommandTarget target;
    int runs = 0;
    // The command has to be in the target before the manager registers it, because registration
    // reads the target's ids and default key presses at that moment.
    target.addCommand (
        StdFunctionCommand::create (100010, "Mark", "Sets a mark", "Edit", {{'m', 0}}, [&] { ++runs; }));

    juce::ApplicationCommandManager manager;
    manager.registerAllCommandsForTarget (&target);
    // Registration only makes the commands known. This makes the target the first one asked to
    // perform them.
    manager.setFirstCommandTarget (&target);

    // Declared after the manager so that it is destroyed first: it holds the manager's key
    // mappings as a listener, and the manager owns those.
    ostrel::uitest::TestWindow window;
    window.addKeyListener (manager.getKeyMappings());
    window.setWantsKeyboardFocus (true);
    // Key presses go from the peer to the focused component and its key listeners, so without
    // focus the mappings would not hear the key.
    window.grabKeyboardFocus();

    EXPECT_TRUE (ostrel::uitest::pressKey (window.peer(), juce::KeyPress ('m')));
    ostrel::uitest::pump (50);
    EXPECT_EQ (runs, 1);

    // Another key does nothing.
    ostrel::uitest::pressKey (window.peer(), juce::KeyPress ('x'));
    ostrel::uitest::pump (50);
    EXPECT_EQ (runs, 1);

    // Takes the target out of the manager before either is destroyed, so no pointer to it is left
    // there.
    manager.setFirstCommandTarget (nullptr);
}

} // namespace
