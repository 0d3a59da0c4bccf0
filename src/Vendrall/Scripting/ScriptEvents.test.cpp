/*
 * Checks which notifications reach the callback of each script event, and that destruction ends
 * them, using a whole application as the source. The fixture supplies the application, two
 * commands and a callback that increments a shared counter. Each test triggers a source directly
 * and then compares the counter. The expected registration numbers are absolute although the count
 * is process-wide, so no other event may be alive when a test starts.
 */
#include "ScriptEvents.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Scripting/ScriptingTestSupport.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace ostrel::Vendrall::Scripting;
using ostrel::Vendrall::Application;
using ostrel::Vendrall::testing::CommandsFeature;
using ostrel::Vendrall::testing::makeApplication;
using ostrel::Vendrall::testing::ScopedHome;

// On the message thread an event registers and unregisters inline, so every step here is synchronous.
struct ScriptEventsTest : ostrel::uitest::GuiTest
{
    ScriptEventsTest()
    {
        // Two ids, so that one can be watched while the other shows that foreign commands are
        // ignored.
        auto feature = std::make_unique<CommandsFeature> (std::vector<juce::CommandID>{100029, 100031});
        application->addFeature (std::move (feature));
    }

    ~ScriptEventsTest() override { application->destroyFeatures(); }

    juce::ValueTree node (const char* type)
    {
        return application->getModel().file.getTree().getChildWithName (type);
    }

    // Declared before the application, so it is set up first and outlives it.
    ScopedHome home;
    std::unique_ptr<Application> application = makeApplication();
    int calls = 0;
    // Events receive copies of this function, but each copy captures the fixture and so increments
    // the same counter.
    std::function<void()> count = [this] { ++calls; };
};

TEST_F (ScriptEventsTest, APropertyEventHearsEveryNotificationOfItsPropertyOfItsNodeOnly)
{
    auto engineState = node ("ENGINESTATE");
    // Written before the event exists: it is not counted, and it makes the first case's true a
    // real change.
    engineState.setProperty ("isMetronomeEnabled", false, nullptr);
    auto focus = engineState.getChildWithName ("FOCUS");
    ASSERT_TRUE (focus.isValid());

    ModelPropertyChangeEvent event (engineState, "isMetronomeEnabled", count);
    EXPECT_EQ (getNumRegisteredScriptEvents(), 1);

    // The cases share one tree and one counter, so their order matters and callsAfter is a running
    // total. The property goes from false to true (1 call), stays true through the next four
    // cases, becomes the integer 1 (2 calls) and then false (3 calls).
    const struct
    {
        const char* what;
        std::function<void()> change;
        int callsAfter;
    } cases[] = {
        {"a new value", [&] { engineState.setProperty ("isMetronomeEnabled", true, nullptr); }, 1},
        {"the same value", [&] { engineState.setProperty ("isMetronomeEnabled", true, nullptr); }, 1},
        {"a child's property of that name", [&] { focus.setProperty ("isMetronomeEnabled", false, nullptr); },
         1},
        {"another property of the node", [&] { engineState.setProperty ("isLooping", true, nullptr); }, 1},
        {"the name on another node",
         [&] { node ("VIEWSTATE").setProperty ("isMetronomeEnabled", 1, nullptr); }, 1},
        // An equal value of another type is a write like any other.
        {"an equal value of another type",
         [&] { engineState.setProperty ("isMetronomeEnabled", 1, nullptr); }, 2},
        {"a second new value", [&] { engineState.setProperty ("isMetronomeEnabled", false, nullptr); }, 3},
    };
    for (const auto& c : cases)
    {
        c.change();
        EXPECT_EQ (calls, c.callsAfter) << c.what;
    }
}

TEST_F (ScriptEventsTest, EventsUnregisterWhenDestroyed)
{
    auto engineState = node ("ENGINESTATE");
    {
        // The inner scope destroys all three events at its closing brace, which should take the
        // count from 3 back to 0.
        ModelPropertyChangeEvent property (engineState, "isMetronomeEnabled", count);
        PlaybackStateChangedEvent playback (*application, count);
        CommandInvokedEvent command (*application, 100029, count);
        EXPECT_EQ (getNumRegisteredScriptEvents(), 3);
        EXPECT_TRUE (property.isRegistered() && playback.isRegistered() && command.isRegistered());
    }
    EXPECT_EQ (getNumRegisteredScriptEvents(), 0);

    // The sources call nobody any more (a listener left behind would be a freed object here).
    engineState.setProperty ("isMetronomeEnabled", !engineState["isMetronomeEnabled"], nullptr);
    application->getEngineState().setPlaying (true);
    // The false argument asks for a synchronous invocation, so a leftover listener would have been
    // called before the counter is checked.
    EXPECT_TRUE (application->getCommandManager().invokeDirectly (100029, false));
    EXPECT_EQ (calls, 0);
}

TEST_F (ScriptEventsTest, APlaybackEventHearsStartAndStop)
{
    auto& engineState = application->getEngineState();
    // If the song were already playing, the first setPlaying (true) would change nothing and the
    // expected call would not come.
    ASSERT_FALSE (engineState.isPlaying());

    PlaybackStateChangedEvent event (*application, count);
    engineState.setPlaying (true);
    EXPECT_EQ (calls, 1);
    // The engine state tells only changes.
    engineState.setPlaying (true);
    EXPECT_EQ (calls, 1);
    engineState.setPlaying (false);
    EXPECT_EQ (calls, 2);
}

TEST_F (ScriptEventsTest, ACommandEventHearsItsCommandOnly)
{
    auto& commands = application->getCommandManager();
    CommandInvokedEvent event (*application, 100029, count);

    // The true result shows that the other command really was invoked, so the zero below comes
    // from the id filter.
    EXPECT_TRUE (commands.invokeDirectly (100031, false));
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (commands.invokeDirectly (100029, false));
    EXPECT_TRUE (commands.invokeDirectly (100029, false));
    // Two invocations in a row give two calls; the event does not merge them or stop after the
    // first.
    EXPECT_EQ (calls, 2);
}

} // namespace
