#include "VendrallObject.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Scripting/ScriptEvents.h>
#include <Vendrall/Scripting/ScriptingEngine.h>
#include <Vendrall/Scripting/ScriptingTestSupport.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using namespace ostrel::Vendrall::Scripting;
using ostrel::uitest::pumpUntil;
using ostrel::Vendrall::Application;
using ostrel::Vendrall::testing::CommandsFeature;
using ostrel::Vendrall::testing::makeApplication;
using ostrel::Vendrall::testing::ScopedHome;
using ostrel::Vendrall::testing::TestObject;

//==============================================================================
TEST (PropertyPaths, ResolveFromTheRootByTypeIndexAndPropertyName)
{
    juce::ValueTree root ("VENDRALL");
    for (const auto* type : {"SETTINGS", "FILE", "MIXER"})
        root.appendChild (juce::ValueTree (type), nullptr);
    auto file = root.getChildWithName ("FILE");
    auto engineState = juce::ValueTree ("ENGINESTATE");
    file.appendChild (engineState, nullptr);
    auto bookmarks = juce::ValueTree ("BOOKMARKS");
    file.appendChild (bookmarks, nullptr);
    std::vector<juce::ValueTree> bookmark, bracketed;
    for (int i = 0; i < 2; ++i)
    {
        // Other types in between are not counted.
        bookmarks.appendChild (juce::ValueTree ("OTHER"), nullptr);
        bookmark.push_back (juce::ValueTree ("BOOKMARK"));
        bookmarks.appendChild (bookmark.back(), nullptr);
    }
    for (int i = 0; i < 3; ++i)
    {
        bracketed.push_back (juce::ValueTree ("A[1]"));
        bookmarks.appendChild (bracketed.back(), nullptr);
    }

    const struct
    {
        const char* path;
        juce::ValueTree tree; // invalid: the path does not resolve
        const char* property; // empty: no property
    } cases[] = {
        {"FILE/ENGINESTATE/isMetronomeEnabled", engineState, "isMetronomeEnabled"},
        {"SETTINGS/a", root.getChild (0), "a"},
        {"FILE/a", file, "a"},
        {"MIXER/a", root.getChild (2), "a"},
        // One segment names a property of the root.
        {"isMetronomeEnabled", root, "isMetronomeEnabled"},
        // Indices count the children of the type only; leading zeros do not matter.
        {"FILE/BOOKMARKS/BOOKMARK/label", bookmark[0], "label"},
        {"FILE/BOOKMARKS/BOOKMARK[0]/label", bookmark[0], "label"},
        {"FILE/BOOKMARKS/BOOKMARK[1]/label", bookmark[1], "label"},
        {"FILE/BOOKMARKS/BOOKMARK[01]/label", bookmark[1], "label"},
        {"FILE/BOOKMARKS/BOOKMARK[2]/label", {}, ""},
        {"FILE/BOOKMARKS/BOOKMARK[99999999999999999999]/label", {}, ""},
        {"FILE/BOOKMARKS/BOOKMARK[00000000000000000001]/label", bookmark[1], "label"},
        // The type takes as much as it can: the third child of type "A[1]".
        {"FILE/BOOKMARKS/A[1][2]/p", bracketed[2], "p"},
        {"FILE/BOOKMARKS/A[1][3]/p", {}, ""},
        // "A[1]" alone reads as the second child of type "A".
        {"FILE/BOOKMARKS/A[1]/p", {}, ""},
        // Brackets that do not match the pattern are part of the type, which does not exist.
        {"FILE/BOOKMARKS/BOOKMARK[x]/label", {}, ""},
        {"FILE/BOOKMARKS/BOOKMARK[-1]/label", {}, ""},
        {"FILE/BOOKMARKS/[1]/label", {}, ""},
        {"FILE/BOOKMARKS/BOOKMARK[1]x/label", {}, ""},
        // Types are exact.
        {"file/ENGINESTATE/isMetronomeEnabled", {}, ""},
        {"FILE/EngineState/isMetronomeEnabled", {}, ""},
        // Empty segments.
        {"", root, ""},
        {"/FILE/ENGINESTATE/isMetronomeEnabled", {}, ""},
        {"FILE//ENGINESTATE/isMetronomeEnabled", {}, ""},
        {"FILE/ENGINESTATE/", engineState, ""},
        {"/", {}, ""},
        {"NOPE/ENGINESTATE/isMetronomeEnabled", {}, ""},
    };

    for (const auto& c : cases)
    {
        const auto resolved = resolvePropertyPath (root, c.path);
        EXPECT_EQ (resolved.tree.isValid(), c.tree.isValid()) << c.path;
        EXPECT_TRUE (resolved.tree == c.tree) << c.path;
        EXPECT_EQ (resolved.property.toString(), juce::String (c.property)) << c.path;
    }
}

TEST (CommandNames, TheTableIsExactAndCaseSensitive)
{
    const struct
    {
        const char* name;
        juce::CommandID id;
    } cases[] = {
        {"PlayPause", 100029},
        {"ToggleMetronome", 100031},
        {"ScrollLeft", 100056},
        {"ScrollRight", 100057},
        {"ExpandLoopLengthLeft", 100054},
        {"ApplyStepSizeToLoopLength", 100047},
        {"SetHalfSpeed", 100041},
        {"ToggleFocusState", 100012},
        {"playPause", 0},
        {"PLAYPAUSE", 0},
        {"PlayPause ", 0},
        {"cmdPlayPauseName", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (getCommandIdForName (c.name), c.id) << c.name;
}

//==============================================================================
/** The engine with its "Vendrall" object over a real application, and the commands scripts name. */
struct VendrallObjectTest : ostrel::uitest::GuiTest, ScriptingEngine::Listener
{
    VendrallObjectTest()
    {
        // The table's commands and one that no script name reaches.
        auto feature = std::make_unique<CommandsFeature> (std::vector<juce::CommandID>{
            100029, 100031, 100056, 100057, 100054, 100047, 100041, 100012, 100030});
        commands = feature.get();
        application->addFeature (std::move (feature));

        engine.registerObject ("Test", object.get());
        engine.addListener (this);
        application->getUndoManager().clearUndoHistory();
    }

    ~VendrallObjectTest() override
    {
        engine.stop();
        pumpUntil ([this] { return application->getThreadPool().getNumJobs() == 0; });
        application->destroyFeatures();
    }

    void scriptFinished (const juce::String& errorText) override { finished.add (errorText); }

    /** Queues the script; the test then drives the application while it runs. */
    void start (const juce::String& script)
    {
        finishedBefore = finished.size();
        engine.runScript (script);
    }

    /** Waits until the running script has ended; its error text. */
    juce::String waitForEnd()
    {
        EXPECT_TRUE (pumpUntil ([this] { return finished.size() > finishedBefore; }));
        return finished.isEmpty() ? juce::String ("(no end)") : finished.strings.getLast();
    }

    juce::String run (const juce::String& script)
    {
        start (script);
        return waitForEnd();
    }

    /** Waits until the script blocks in a wait whose events are all registered. */
    bool waitForRegisteredEvents (int count)
    {
        return pumpUntil ([count] { return getNumRegisteredScriptEvents() == count; });
    }

    juce::ValueTree node (const char* type)
    {
        return application->getModel().file.getTree().getChildWithName (type);
    }

    bool invoke (juce::CommandID id) { return application->getCommandManager().invokeDirectly (id, false); }

    ScopedHome home;
    std::unique_ptr<Application> application = makeApplication();
    CommandsFeature* commands = nullptr;
    juce::ReferenceCountedObjectPtr<TestObject> object{new TestObject()};
    ScriptingEngine engine{*application};
    juce::StringArray finished;
    int finishedBefore = 0;
};

TEST_F (VendrallObjectTest, GetAndSetKeepTheStoredTypesAndCopyArraysWithoutTheUndoHistory)
{
    auto& engineState = application->getModel().file.getEngineState();
    engineState.isMetronomeEnabled.set (true);
    auto mixer = application->getModel().getTree().getChildWithName ("MIXER");
    mixer.setProperty ("aDouble", 0.25, nullptr);
    application->getUndoManager().clearUndoHistory();

    const auto error = run (R"(
        Test.keep (Vendrall.getProperty ('FILE/ENGINESTATE/isMetronomeEnabled'));
        Test.keep (Vendrall.getProperty ('MIXER/aDouble'));

        Vendrall.setProperty ('FILE/ENGINESTATE/isMetronomeEnabled', false);
        Test.keep (Vendrall.getProperty ('FILE/ENGINESTATE/isMetronomeEnabled'));
        Vendrall.setProperty ('MIXER/comparison', 1 == 2);

        var bounds = [1.5, 4];
        Vendrall.setProperty ('FILE/VIEWSTATE/zoomBounds', bounds);
        bounds[0] = 99;
        var read = Vendrall.getProperty ('FILE/VIEWSTATE/zoomBounds');
        read[1] = 77;
        Test.keep (Vendrall.getProperty ('FILE/VIEWSTATE/zoomBounds'));

        Vendrall.setProperty ('FILE/VIEWSTATE/zoomStepSize', 'bar');
        Test.keep (Vendrall.getProperty ('FILE/VIEWSTATE/zoomStepSize'));

        Vendrall.setProperty ('MIXER/addedByScript', 3);
        Test.keep (Vendrall.getProperty ('MIXER/addedByScript'));
        Test.keep (Vendrall.getIsPlaying ());
    )");
    ASSERT_EQ (error, juce::String());

    // What the interpreter itself makes of the script's values: the model must hold exactly that.
    juce::JavascriptEngine reference;
    const auto scriptFalse = reference.evaluate ("false");
    const auto scriptBounds = reference.evaluate ("[1.5, 4]");
    const auto scriptThree = reference.evaluate ("3");

    EXPECT_TRUE (node ("ENGINESTATE")["isMetronomeEnabled"].equalsWithSameType (scriptFalse));
    // The model's objects follow the write.
    EXPECT_FALSE (engineState.isMetronomeEnabled.get());
    const auto comparison = mixer["comparison"];
    EXPECT_TRUE (comparison.isBool() && !static_cast<bool> (comparison));
    // Changing the script's array after the write, or the array it read, left the model's alone.
    const auto bounds = node ("VIEWSTATE")["zoomBounds"];
    ASSERT_TRUE (bounds.isArray());
    EXPECT_TRUE (bounds[0].equalsWithSameType (scriptBounds[0]) &&
                 bounds[1].equalsWithSameType (scriptBounds[1]))
        << juce::JSON::toString (bounds);
    EXPECT_EQ (bounds.size(), 2);
    EXPECT_TRUE (node ("VIEWSTATE")["zoomStepSize"].equalsWithSameType ("bar"));
    EXPECT_TRUE (mixer["addedByScript"].equalsWithSameType (scriptThree));

    // The script read the stored values as they are.
    const auto kept = object->getKept();
    ASSERT_EQ (kept.size(), 7u);
    EXPECT_TRUE (kept[0].equalsWithSameType (true));
    EXPECT_TRUE (kept[1].equalsWithSameType (0.25));
    EXPECT_TRUE (kept[2].equalsWithSameType (scriptFalse));
    ASSERT_TRUE (kept[3].isArray());
    EXPECT_TRUE (kept[3][0].equalsWithSameType (scriptBounds[0]) &&
                 kept[3][1].equalsWithSameType (scriptBounds[1]))
        << juce::JSON::toString (kept[3]);
    EXPECT_TRUE (kept[4].equalsWithSameType ("bar"));
    EXPECT_TRUE (kept[5].equalsWithSameType (scriptThree));
    EXPECT_TRUE (kept[6].equalsWithSameType (false));

    // Not the user's edits: nothing to undo.
    EXPECT_FALSE (application->getUndoManager().canUndo());
}

/** Counts every property notification anywhere in the model. */
struct ModelNotifications final : ostrel::ValueTreeListenerHelper
{
    explicit ModelNotifications (juce::ValueTree treeToWatch) : tree (treeToWatch)
    {
        tree.addListener (this);
    }
    ~ModelNotifications() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }

    juce::ValueTree tree;
    int count = 0;
};

TEST_F (VendrallObjectTest, UnresolvablePathsSameValuesAndMissingArgumentsChangeNothing)
{
    // The values as the interpreter makes them, so that the script's writes below are of the same type.
    juce::JavascriptEngine reference;
    node ("ENGINESTATE").setProperty ("isMetronomeEnabled", reference.evaluate ("false"), nullptr);
    node ("VIEWSTATE").setProperty ("zoomBounds", reference.evaluate ("[1.5, 4]"), nullptr);
    const auto before = application->getModel().getTree().createCopy();
    ModelNotifications notifications (application->getModel().getTree());

    const auto error = run (R"(
        Vendrall.setProperty ('FILE/ENGINESTATE/isMetronomeEnabled', false);
        Vendrall.setProperty ('FILE/VIEWSTATE/zoomBounds', [1.5, 4]);
        Vendrall.setProperty ('FILE/NOPE/isMetronomeEnabled', true);
        Vendrall.setProperty ('FILE/ENGINESTATE/', true);
        Vendrall.setProperty ('', true);
        Vendrall.setProperty ('MIXER/onlyOneArgument');
        var detached = { set: Vendrall.setProperty };
        detached.set ('MIXER/wrongThis', 1);

        Test.keep (Vendrall.getProperty ());
        Test.keep (Vendrall.getProperty ('FILE/NOPE/isMetronomeEnabled'));
        Test.keep (Vendrall.getProperty ('isMetronomeEnabled'));
        Test.keep (Vendrall.setProperty ('MIXER/onlyOneArgument'));
        Test.keep (detached.set ('MIXER/wrongThis', 1));
        var get = Vendrall.getIsPlaying;
        Test.keep (get ());
    )");
    ASSERT_EQ (error, juce::String());

    EXPECT_EQ (notifications.count, 0);
    EXPECT_TRUE (application->getModel().getTree().isEquivalentTo (before));

    const auto kept = object->getKept();
    ASSERT_EQ (kept.size(), 6u);
    // Too few arguments or a wrong "this": undefined; a path that leads to no value: void.
    EXPECT_TRUE (kept[0].isUndefined());
    EXPECT_TRUE (kept[1].isVoid());
    EXPECT_TRUE (kept[2].isVoid());
    EXPECT_TRUE (kept[3].isUndefined());
    EXPECT_TRUE (kept[4].isUndefined());
    EXPECT_TRUE (kept[5].isUndefined());
}

TEST_F (VendrallObjectTest, WaitsWithNothingToWaitForReturnAtOnce)
{
    const auto error = run (R"(
        Vendrall.waitForCommandInvoked ('playPause');
        Vendrall.waitForCommandInvoked ('');
        Vendrall.waitForCommandInvoked ();
        Vendrall.waitForCommandsInvoked ('Nope', 'scrollLeft');
        Vendrall.waitForCommandsInvoked ();
        Vendrall.waitForPropertyChanged ('FILE/NOPE/isMetronomeEnabled');
        Vendrall.waitForPropertyChanged ('FILE/ENGINESTATE/');
        Vendrall.waitForPropertyChanged ();
        var detached = { wait: Vendrall.waitForPlaybackStateChanged };
        detached.wait ();
        Test.mark ('done');
    )");

    EXPECT_EQ (error, juce::String());
    EXPECT_EQ (object->getMarks(), juce::StringArray ("done"));
}

TEST_F (VendrallObjectTest, APropertyWaitEndsOnAWriteOfItsProperty)
{
    auto engineState = node ("ENGINESTATE");
    engineState.setProperty ("isMetronomeEnabled", false, nullptr);

    start (R"(
        Vendrall.waitForPropertyChanged ('FILE/ENGINESTATE/isMetronomeEnabled');
        Test.keep (Vendrall.getProperty ('FILE/ENGINESTATE/isMetronomeEnabled'));
        Vendrall.waitForPropertyChanged ('MIXER/notThereYet');
        Test.keep (Vendrall.getProperty ('MIXER/notThereYet'));
    )");
    ASSERT_TRUE (waitForRegisteredEvents (1));

    // Neither a same-value write nor a child's write of that name is the awaited change.
    engineState.setProperty ("isMetronomeEnabled", false, nullptr);
    engineState.getChildWithName ("FOCUS").setProperty ("isMetronomeEnabled", true, nullptr);
    engineState.setProperty ("isMetronomeEnabled", true, nullptr);

    ASSERT_TRUE (pumpUntil ([this] { return object->getKept().size() == 1u; }));
    EXPECT_EQ (object->getKept()[0], juce::var (true));

    // A property that does not exist yet: its first write ends the wait.
    ASSERT_TRUE (waitForRegisteredEvents (1));
    application->getModel().getTree().getChildWithName ("MIXER").setProperty ("notThereYet", "now", nullptr);

    EXPECT_EQ (waitForEnd(), juce::String());
    EXPECT_EQ (object->getKept()[1], juce::var ("now"));
    EXPECT_EQ (getNumRegisteredScriptEvents(), 0);
}

TEST_F (VendrallObjectTest, PlaybackWaitsEndOnStartAndOnStopAndGetIsPlayingFollows)
{
    auto& engineState = application->getEngineState();
    ASSERT_FALSE (engineState.isPlaying());

    start (R"(
        Test.keep (Vendrall.getIsPlaying ());
        Vendrall.waitForPlaybackStateChanged ();
        Test.keep (Vendrall.getIsPlaying ());
        Vendrall.waitForPlaybackStateChanged ();
        Test.keep (Vendrall.getIsPlaying ());
    )");

    ASSERT_TRUE (
        pumpUntil ([this] { return object->getKept().size() == 1u && getNumRegisteredScriptEvents() == 1; }));
    engineState.setPlaying (true);
    ASSERT_TRUE (
        pumpUntil ([this] { return object->getKept().size() == 2u && getNumRegisteredScriptEvents() == 1; }));
    engineState.setPlaying (false);

    EXPECT_EQ (waitForEnd(), juce::String());
    const auto kept = object->getKept();
    ASSERT_EQ (kept.size(), 3u);
    EXPECT_EQ (kept[0], juce::var (false));
    EXPECT_EQ (kept[1], juce::var (true));
    EXPECT_EQ (kept[2], juce::var (false));
}

TEST_F (VendrallObjectTest, CommandWaitsEndOnTheirCommands)
{
    start (R"(
        Vendrall.waitForCommandInvoked ('ToggleMetronome');
        Test.mark ('one');
        Vendrall.waitForCommandsInvoked ('ScrollRight', 'Bogus', 'ScrollLeft', 'ScrollRight', 'PlayPause');
        Test.mark ('all');
    )");

    ASSERT_TRUE (waitForRegisteredEvents (1));
    // A command that no script name reaches, then the awaited one.
    EXPECT_TRUE (invoke (100030));
    EXPECT_TRUE (invoke (100031));

    // One event per distinct known name; invoked in reverse order, with repeats and other commands between.
    ASSERT_TRUE (waitForRegisteredEvents (3));
    EXPECT_EQ (object->getMarks(), juce::StringArray ("one"));
    for (const auto id : {100029, 100029, 100031, 100056, 100029})
        EXPECT_TRUE (invoke (id));
    EXPECT_TRUE (invoke (100057));

    EXPECT_EQ (waitForEnd(), juce::String());
    EXPECT_EQ (object->getMarks(), juce::StringArray ({"one", "all"}));
    EXPECT_EQ (getNumRegisteredScriptEvents(), 0);
}

TEST_F (VendrallObjectTest, AStopDuringEachWaitEndsTheScriptAndLeavesNoListener)
{
    const struct
    {
        const char* wait;
        int events;
    } cases[] = {
        {"Vendrall.waitForPropertyChanged ('FILE/ENGINESTATE/isMetronomeEnabled');", 1},
        {"Vendrall.waitForPlaybackStateChanged ();", 1},
        {"Vendrall.waitForCommandInvoked ('PlayPause');", 1},
        {"Vendrall.waitForCommandsInvoked ('ScrollLeft', 'ScrollRight');", 2},
    };

    // One engine for all: each run starts without the stop of the one before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wait);
        start (juce::String (c.wait) + " Test.mark ('after');");
        ASSERT_TRUE (waitForRegisteredEvents (c.events));

        engine.stop();

        ASSERT_EQ (finished.size(), finishedBefore + 1);
        EXPECT_EQ (finished[finishedBefore], juce::String());
        EXPECT_EQ (getNumRegisteredScriptEvents(), 0);
        EXPECT_TRUE (object->getMarks().isEmpty());

        // What the waits listened to changes now; no source may call a listener of the run that ended.
        auto engineState = node ("ENGINESTATE");
        engineState.setProperty ("isMetronomeEnabled", !engineState["isMetronomeEnabled"], nullptr);
        application->getEngineState().setPlaying (!application->getEngineState().isPlaying());
        for (const auto id : {100029, 100056, 100057})
            EXPECT_TRUE (invoke (id));
    }
}

TEST_F (VendrallObjectTest, AStopJustBeforeAWaitBeginsStillEndsIt)
{
    // "hold" keeps the script thread between the interpreter's last check and the wait, past the stop;
    // an interrupt that only woke the wait would be lost and the wait would last for ever.
    const char* waits[] = {
        "Vendrall.waitForPropertyChanged (Test.hold ('FILE/ENGINESTATE/isMetronomeEnabled'));",
        "Vendrall.waitForPlaybackStateChanged (Test.hold ());",
        "Vendrall.waitForCommandInvoked (Test.hold ('PlayPause'));",
        "Vendrall.waitForCommandsInvoked (Test.hold ('ScrollLeft'), 'ScrollRight');",
    };

    for (const auto* wait : waits)
    {
        SCOPED_TRACE (wait);
        object->heldUntil.reset();
        start (juce::String (wait) + " Test.mark ('after');");
        ASSERT_TRUE (object->waitUntilEntered());

        juce::MessageManager::callAsync ([this] { object->heldUntil.signal(); });
        engine.stop();

        ASSERT_EQ (finished.size(), finishedBefore + 1);
        EXPECT_EQ (finished[finishedBefore], juce::String());
        EXPECT_EQ (getNumRegisteredScriptEvents(), 0);
        EXPECT_TRUE (object->getMarks().isEmpty());
    }

    // The next run waits again.
    start ("Vendrall.waitForCommandInvoked ('PlayPause'); Test.mark ('after');");
    ASSERT_TRUE (waitForRegisteredEvents (1));
    EXPECT_TRUE (invoke (100029));
    EXPECT_EQ (waitForEnd(), juce::String());
    EXPECT_EQ (object->getMarks(), juce::StringArray ("after"));
}

} // namespace
