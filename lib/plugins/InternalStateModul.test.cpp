/*
 * Checks that state survives modules being attached, detached and destroyed, and that the master
 * writes it to the user settings and reads it back. The module tests use plain modules on the
 * stack and look straight into their value trees. The master tests share the fixture's properties,
 * which point at a scratch folder, so a second master can read what the first one stored. No test
 * runs the message loop, so timer ticks are made by calling the callback directly.
 */
#include <plugins/InternalStateModul.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{

using ostrel::InternalStateMasterModul;
using ostrel::InternalStateModul;

const juce::Identifier x ("x"), y ("y");

class InternalStateTest : public ::testing::Test
{
protected:
    // The members are already built when this body runs, so the folder exists before its path goes
    // into the options.
    InternalStateTest()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "StateTest";
        options.filenameSuffix = ".settings";
        options.folderName = folder.getFullPathName(); // absolute: the scratch folder itself
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        properties.setStorageParameters (options);
    }

    // Reads through the same settings object that the master writes to, so a save is visible at
    // once, whether or not the file has been written.
    juce::String storedText (const juce::String& key) { return properties.getUserSettings()->getValue (key); }

    // Declared first so that it is destroyed last: JUCE's message handling has to outlast the
    // properties and the masters with their timers.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::TemporaryFile scratch;
    juce::File folder{scratch.getFile()};
    bool folderMade = folder.createDirectory().wasOk();
    juce::ApplicationProperties properties;
};

// The parent's state is filled by hand with two trees, and only the one named like the new module
// may move.
TEST_F (InternalStateTest, AnAttachedModuleTakesTheStateKeptUnderItsName)
{
    InternalStateModul parent ("Parent");
    juce::ValueTree kept ("A");
    kept.setProperty (x, 5, nullptr);
    kept.appendChild (juce::ValueTree ("Raw"), nullptr);
    parent.getState().appendChild (kept, nullptr);
    parent.getState().appendChild (juce::ValueTree ("B"), nullptr);

    InternalStateModul a ("A");
    parent.addChild (&a);

    EXPECT_EQ (a.getParent(), &parent);
    EXPECT_EQ (static_cast<int> (a.getState()[x]), 5);
    EXPECT_TRUE (a.getState().getChildWithName ("Raw").isValid()) << "trees nobody claims are kept";
    EXPECT_FALSE (parent.getState().getChildWithName ("A").isValid()) << "handed over, not copied";
    EXPECT_TRUE (parent.getState().getChildWithName ("B").isValid());
    parent.removeChild (&a);
}

TEST_F (InternalStateTest, ADetachedModuleLeavesItsStateWithItsParent)
{
    InternalStateModul parent ("Parent");
    {
        // At the end of the block b is destroyed first and leaves its tree in a, then a leaves
        // everything in the parent.
        InternalStateModul a ("A"), b ("B");
        parent.addChild (&a);
        a.addChild (&b);
        a.getState().setProperty (x, 1, nullptr);
        a.getState().appendChild (juce::ValueTree ("Raw"), nullptr);
        b.getState().setProperty (y, 2, nullptr);

        // Only the link between parent and a is cut. As b is still attached to a, its state is
        // collected into the tree left behind.
        parent.removeChild (&a);
        EXPECT_EQ (a.getParent(), nullptr);
        const auto kept = parent.getState().getChildWithName ("A");
        ASSERT_TRUE (kept.isValid());
        EXPECT_EQ (static_cast<int> (kept[x]), 1);
        EXPECT_TRUE (kept.getChildWithName ("Raw").isValid());
        EXPECT_EQ (static_cast<int> (kept.getChildWithName ("B")[y]), 2) << "with its children's state";

        // Destroying a module that is still attached does the same.
        parent.getState().removeAllChildren (nullptr);
        // The parent's trees were just wiped, so nothing is handed over and a keeps its own
        // properties.
        parent.addChild (&a);
        a.getState().setProperty (x, 3, nullptr);
    }
    EXPECT_EQ (static_cast<int> (parent.getState().getChildWithName ("A")[x]), 3);

    // A module of the same name attached later gets it back.
    InternalStateModul again ("A");
    parent.addChild (&again);
    EXPECT_EQ (static_cast<int> (again.getState()[x]), 3);
    parent.removeChild (&again);
}

// The flag covers one module's own properties, not its subtree: b is persistent and sits below a,
// which is not.
TEST_F (InternalStateTest, ANonPersistentModuleKeepsNoPropertiesButItsChildrenTakePart)
{
    InternalStateModul parent ("Parent"), a ("A"), b ("B");
    a.setPersistent (false);
    a.addChild (&b);
    a.getState().setProperty (x, 1, nullptr);
    b.getState().setProperty (y, 2, nullptr);
    parent.addChild (&a);

    juce::ValueTree collected ("Parent");
    parent.collectState (collected);
    // The tree for A is created even without properties, because it has to hold the tree of B.
    const auto collectedA = collected.getChildWithName ("A");
    EXPECT_FALSE (collectedA.hasProperty (x));
    EXPECT_EQ (static_cast<int> (collectedA.getChildWithName ("B")[y]), 2);

    juce::ValueTree source ("Parent");
    juce::ValueTree sourceA ("A");
    // The value differs from the 1 already in a, so a wrongly restored property would show.
    sourceA.setProperty (x, 9, nullptr);
    juce::ValueTree sourceB ("B");
    sourceB.setProperty (y, 8, nullptr);
    sourceA.appendChild (sourceB, nullptr);
    source.appendChild (sourceA, nullptr);
    parent.applyState (source);
    EXPECT_EQ (static_cast<int> (a.getState()[x]), 1) << "not restored either";
    EXPECT_EQ (static_cast<int> (b.getState()[y]), 8);

    parent.removeChild (&a);
    EXPECT_FALSE (parent.getState().getChildWithName ("A").isValid()) << "nothing stays behind";
}

TEST_F (InternalStateTest, ChildrenOfADestroyedParentAreLetGo)
{
    InternalStateModul child ("Child");
    {
        InternalStateModul parent ("Parent");
        // The child outlives this parent. If its pointer were not cleared, its own destructor
        // would call into a destroyed object.
        parent.addChild (&child);
    }
    EXPECT_EQ (child.getParent(), nullptr);

    // A module has one parent at a time.
    InternalStateModul first ("First"), second ("Second");
    first.addChild (&child);
    child.getState().setProperty (x, 4, nullptr);
    // Attaching to the second parent detaches from the first, which keeps a copy of the state with
    // x at 4.
    second.addChild (&child);
    EXPECT_EQ (child.getParent(), &second);
    EXPECT_EQ (static_cast<int> (first.getState().getChildWithName ("Child")[x]), 4);
    second.removeChild (&child);
}

TEST_F (InternalStateTest, TheMasterSavesChangesAndLoadsThemBack)
{
    // Declared outside the block so that both modules outlive the first master.
    InternalStateModul a ("A"), b ("B");
    {
        InternalStateMasterModul master (properties, "Master");
        EXPECT_TRUE (master.isMaster());
        EXPECT_TRUE (master.isTimerRunning());
        EXPECT_EQ (master.getTimerInterval(), 10000);

        master.addChild (&a);
        a.addChild (&b);
        b.getState().setProperty (y, "deep", nullptr);
        master.getState().setProperty (x, 7, nullptr);
        // Writing a property alone does not save; a module has to report the change.
        EXPECT_TRUE (storedText ("Master").isEmpty());

        // The empty name becomes B on the way from b to a, and a passes it on to the master, which
        // saves whatever the name.
        b.stateChanged ({});
        const auto saved = storedText ("Master");
        EXPECT_TRUE (saved.isNotEmpty()) << "a reported change saves at once";

        master.save();
        EXPECT_EQ (storedText ("Master"), saved) << "saving again without changes writes the same text";

        a.getState().setProperty (x, 1, nullptr);
        master.timerCallback();
        EXPECT_NE (storedText ("Master"), saved) << "the timer saves too";
        // This value never reaches the settings: detaching a copies it into the master's state,
        // but nothing saves after that. The restored value is therefore 1.
        a.getState().setProperty (x, 2, nullptr);

        master.removeChild (&a);
    }
    EXPECT_EQ (b.getParent(), &a);

    // A new master restores the stored text: its own properties, and the trees of modules not yet there.
    InternalStateMasterModul restored (properties, "Master");
    restored.load();
    EXPECT_EQ (static_cast<int> (restored.getState()[x]), 7);
    InternalStateModul newA ("A"), newB ("B");
    // With newB attached first, applying the stored tree of A passes the tree of B straight on to
    // it.
    newA.addChild (&newB);
    restored.addChild (&newA);
    EXPECT_EQ (static_cast<int> (newA.getState()[x]), 1) << "the state of the last save";
    EXPECT_EQ (newB.getState()[y].toString(), "deep");
    restored.removeChild (&newA);
}

TEST_F (InternalStateTest, AMissingOrUnreadablePropertyLoadsNothing)
{
    InternalStateMasterModul master (properties, "Master");
    // A load that wrongly went through would replace the master's properties, so this 3 shows that
    // nothing was applied.
    master.getState().setProperty (x, 3, nullptr);

    juce::MemoryBlock notATree ("not a tree", 10);
    // The three cases stop at different points: no stored property, text that does not decode, and
    // bytes that decode but are no tree of the master's name.
    for (const auto& stored : {juce::String(), juce::String ("no base64 here"), notATree.toBase64Encoding()})
    {
        SCOPED_TRACE (stored);
        if (stored.isEmpty())
            properties.getUserSettings()->removeValue ("Master");
        else
            properties.getUserSettings()->setValue ("Master", stored);

        master.load();
        EXPECT_EQ (static_cast<int> (master.getState()[x]), 3);
        // Trees without a matching module would be added here if a load took effect.
        EXPECT_EQ (master.getState().getNumChildren(), 0);
    }
}

} // namespace
