/*
 * Checks that a command passes its own application to both functions and adds nothing to the
 * information record itself.
 */
#include "Application.h"
#include "CommandUtils.h"

#include <gtest/gtest.h>

namespace
{

using ostrel::Vendrall::Application;
using ostrel::Vendrall::CommandUtils::AppCommand;

TEST (AppCommand, FillsInfoOnlyThroughItsFunctionAndPerformsOnTheApplication)
{
    Application application;
    Application* seenByInfo = nullptr;
    Application* seenByPerform = nullptr;
    bool ticked = false;

    // The lambdas capture locals by reference, so the command sees later changes to them: ticked
    // is still false here and is switched on before the query.
    AppCommand command (
        100002, application,
        [&] (Application& app, juce::ApplicationCommandInfo& info)
        {
            seenByInfo = &app;
            info.setInfo ("Metronome", "Switches the metronome", "Playback", 0);
            info.setTicked (ticked);
        },
        [&] (Application& app) { seenByPerform = &app; });

    EXPECT_EQ (command.getCommandID(), 100002);

    // The record starts with identifier 0 and one key press, so that any change the command made
    // beyond its info function would show.
    juce::ApplicationCommandInfo info (0);
    info.addDefaultKeypress ('q', 0);
    ticked = true;
    command.getCommandInfo (info);
    EXPECT_EQ (seenByInfo, &application);
    EXPECT_EQ (info.shortName, "Metronome");
    EXPECT_EQ (info.flags, juce::ApplicationCommandInfo::isTicked);
    EXPECT_EQ (info.commandID, 0);                // not the command's business
    EXPECT_EQ (info.defaultKeypresses.size(), 1); // left as it was

    EXPECT_TRUE (command.perform (juce::ApplicationCommandTarget::InvocationInfo (12345)));
    EXPECT_EQ (seenByPerform, &application);

    // Construction accepts empty functions; the exception comes only when one is called.
    AppCommand empty (1, application, {}, {});
    EXPECT_THROW (empty.getCommandInfo (info), std::bad_function_call);
    EXPECT_THROW (empty.perform (juce::ApplicationCommandTarget::InvocationInfo (1)), std::bad_function_call);
}

} // namespace
