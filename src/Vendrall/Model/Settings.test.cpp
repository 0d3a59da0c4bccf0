/*
 * Tests how settings are stored, saved, loaded and announced, mostly by building a settings file
 * in memory, passing it to Settings::upgrade and looking at the resulting tree, the mixer and the
 * log. Files come from writeCompressedTree where the framework can express them and from
 * hand-written bytes where it cannot. Several tests save the result and load it into a second
 * model, to show that what was accepted survives another start. Log lines are part of what is
 * checked, so their wording in Settings.cpp is bound to the texts here.
 */
#include <Vendrall/Model/ApplicationVersion.h>
#include <Vendrall/Model/CompressedTree.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Model/ModelTestLogger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace ostrel::Vendrall::Model;
using modeltest::CapturingLogger;

// Stops at the opening quote, before the version number, so one prefix fits files of different
// versions.
const std::string olderLine = "Settings file was written with application version '";
const std::string couldNotUpdate = "Could not update settings to current application version!";
const std::string newerLine = "Settings file was written with a newer application version!";

/** A settings file as an older or foreign writer would have made it. */
juce::MemoryBlock settingsFile (const juce::String& app, const juce::String& version,
                                std::initializer_list<std::pair<const char*, juce::var>> values,
                                bool withMixer = false, const char* type = "SETTINGS")
{
    // The type, application name and version are free parameters, so that a test can get each of
    // the three identity checks wrong on its own.
    juce::ValueTree tree (type);
    tree.setProperty ("app", app, nullptr);
    tree.setProperty ("appVersion", version, nullptr);
    for (const auto& [key, value] : values)
        tree.setProperty (key, value, nullptr);
    if (withMixer)
    {
        // Both values differ from the mixer's defaults; a value tree reports only real changes, so
        // equal ones would leave a recording listener empty.
        juce::ValueTree mixer ("MIXER");
        mixer.setProperty ("synthEnable", false, nullptr);
        mixer.setProperty ("fileGain", 0.25, nullptr);
        tree.appendChild (mixer, nullptr);
    }
    juce::MemoryOutputStream out;
    writeCompressedTree (tree, out);
    return out.getMemoryBlock();
}

struct SettingsFixture : ::testing::Test
{
    // Declared before the model, which is given its address, so it is built first and destroyed
    // last.
    juce::UndoManager undo;
    Model model{&undo};
    Settings& settings = model.settings;

    // Drops the result of upgrade(); tests that use this judge the load by the values it leaves
    // behind. The stream only refers to the block, which has to live until the call returns.
    void load (const juce::MemoryBlock& block)
    {
        juce::MemoryInputStream in (block, false);
        settings.upgrade (in, model.mixer);
    }
};

TEST_F (SettingsFixture, NewSettingsHoldTheirWrittenDefaults)
{
    const auto& tree = settings.getTree();
    EXPECT_TRUE (tree.hasProperty ("language"));
    // English is stored as an empty value, so the property exists but is void. The end of this
    // test shows that going back from German restores that form.
    EXPECT_TRUE (tree["language"].isVoid());
    EXPECT_EQ (tree["colourTheme"], juce::var ("dark"));
    EXPECT_EQ (tree["chordBarMode"], juce::var ("scrolling"));
    EXPECT_EQ (tree["tuningFrequency"], juce::var (440.0));
    EXPECT_EQ (tree["noteLevelWhenScrubbing"], juce::var (0.5));
    EXPECT_TRUE (tree["libraryDirectory"].toString().endsWith ("ostrel/Vendrall/Library"));
    // Settings built without a default must stay out of the tree until something sets them.
    for (const auto* absent :
         {"audioDeviceManagerState", "keyPressMapping", "lastOpenDirectory", "lastLeadsheetExportSettings",
          "lastMainWindowBounds", "defaultPluginDescription", "pluginSearchPath", "knownPluginList",
          "lastOpenedProjectLibraryId"})
        EXPECT_FALSE (tree.hasProperty (absent)) << absent;

    settings.language.set (Language::german);
    EXPECT_EQ (tree["language"], juce::var ("de"));
    settings.language.set (Language::english);
    EXPECT_TRUE (tree["language"].isVoid());
}

TEST_F (SettingsFixture, SavedFileIsAZlibStreamWithIdentityAndMixer)
{
    juce::MemoryOutputStream out;
    settings.save (out, model.mixer);
    const auto* bytes = static_cast<const unsigned char*> (out.getData());
    // Has to stop the test when it fails, since the next checks read the first two bytes directly.
    ASSERT_GT (out.getDataSize(), 2u);
    // 0x78 0x9C opens a zlib stream written with the default compression level.
    EXPECT_EQ (bytes[0], 0x78);
    EXPECT_EQ (bytes[1], 0x9C);

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    const auto tree = readCompressedTree (in);
    EXPECT_EQ (tree.getType().toString(), "SETTINGS");
    EXPECT_EQ (tree["app"], juce::var ("Vendrall"));
    EXPECT_EQ (tree["appVersion"].toString(), ostrel::Vendrall::getApplicationVersionText());
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "MIXER");
    // Counts the properties a new mixer writes, so adding or removing one changes this number and
    // the same one in the ModelRoot test.
    EXPECT_EQ (tree.getChild (0).getNumProperties(), 11);
    EXPECT_FALSE (settings.getTree().hasProperty ("app")); // only the copy carries it
}

// Runs one set of values through files of different identity and version, and compares what was
// applied, which steps ran and what was logged.
TEST_F (SettingsFixture, VersionChecksAndUpgradeSteps)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        // Whether the file passes the identity checks and its values reach the settings.
        bool applied;
        // One entry for each expected line, in order; empty means that nothing may be logged.
        std::vector<std::string> logPrefixes;
        bool welcome; // "showWelcomeScreenOnStartup" afterwards
        // Looked at only for applied files; in a refused one the key never reaches the settings.
        bool betaKeyGone;
    };
    // The first two values show whether the 1.1.0-beta.1 step ran, the third whether the 1.1.0
    // step ran. No step touches the last, so it tells only whether the file was applied.
    const auto values =
        std::initializer_list<std::pair<const char*, juce::var>>{{"showWelcomeScreenOnStartup", false},
                                                                 {"lastOpenedProjectLibraryId", "abc"},
                                                                 {"libraryDirectory_beta", "/old"},
                                                                 {"defaultMidiApp", "midi-player"}};

    // "vendrall" fails because the name is compared with its capital letter. "1.3.2+other" counts
    // as the same version as 1.3.2, so its text after the plus sign has no effect. The refused
    // files expect the welcome screen to be true, which is the default and not their own false.
    const std::vector<Case> cases{
        {"other app", settingsFile ("vendrall", "1.0.3", values), false, {}, true, false},
        {"other type", settingsFile ("Vendrall", "1.0.3", values, false, "FILE"), false, {}, true, false},
        {"no version", settingsFile ("Vendrall", "", values), false, {}, true, false},
        {"1.0.3", settingsFile ("Vendrall", "1.0.3", values), true, {olderLine, couldNotUpdate}, true, true},
        {"1.1.0-beta.2",
         settingsFile ("Vendrall", "1.1.0-beta.2", values),
         true,
         {olderLine, couldNotUpdate},
         false,
         true},
        {"1.3.0",
         settingsFile ("Vendrall", "1.3.0", values),
         true,
         {olderLine, couldNotUpdate},
         false,
         false},
        {"same", settingsFile ("Vendrall", "1.3.2+other", values), true, {}, false, false},
        {"newer", settingsFile ("Vendrall", "2.0.0", values), true, {newerLine}, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::UndoManager localUndo;
        // A new model for each case keeps values applied by one file from showing up in the next.
        Model fresh (&localUndo);
        localUndo.clearUndoHistory(); // the defaults written at construction
        // Made anew for each case and after the model, so the lines counted below belong to this
        // load.
        CapturingLogger logger;
        juce::MemoryInputStream in (c.file, false);
        fresh.settings.upgrade (in, fresh.mixer);

        const auto& tree = fresh.settings.getTree();
        EXPECT_EQ (tree["defaultMidiApp"] == juce::var ("midi-player"), c.applied);
        // For 1.0.3 the step replaces the file's false with true; for 1.1.0-beta.2 and later the
        // file's false stays.
        EXPECT_EQ (fresh.settings.showWelcomeScreenOnStartup.get(), c.welcome);
        if (c.applied)
        {
            EXPECT_EQ (tree.hasProperty ("libraryDirectory_beta"), !c.betaKeyGone);
            // The step that turns the welcome screen on also empties this id, so for applied files
            // the two go together: 1.0.3 gives true and void, 1.3.0 gives false and "abc".
            EXPECT_EQ (tree["lastOpenedProjectLibraryId"].isVoid(), c.welcome);
        }
        EXPECT_FALSE (tree.hasProperty ("app"));
        // Must end the test on a mismatch, because the loop uses one index for both lists.
        ASSERT_EQ (logger.lines.size(), c.logPrefixes.size());
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means that the line begins with the prefix.
        for (size_t i = 0; i < c.logPrefixes.size(); ++i)
            EXPECT_EQ (logger.lines[i].rfind (c.logPrefixes[i], 0), 0u) << logger.lines[i];
        EXPECT_FALSE (localUndo.canUndo()); // loading is not an edit
    }

    // Checks one whole line, which the prefixes above leave open. It names the application's own
    // version, so it has to change with that version, as do the cases that rely on 1.3.2 being the
    // current one.
    CapturingLogger logger;
    Model fresh (nullptr);
    const auto olderFile = settingsFile ("Vendrall", "1.0.3", values);
    juce::MemoryInputStream in (olderFile, false);
    fresh.settings.upgrade (in, fresh.mixer);
    ASSERT_FALSE (logger.lines.empty());
    EXPECT_EQ (logger.lines[0], "Settings file was written with application version '1.0.3', application is "
                                "version '1.3.2'");
}

TEST_F (SettingsFixture, AppliesMixerAndTheNextColourTheme)
{
    struct Recorder : Mixer::Listener
    {
        std::vector<std::string> keys;
        void mixerChanged (const ostrel::ModelPropertySpec& s) override
        {
            keys.push_back (s.property.toString().toStdString());
        }
    } recorder;
    // The recorder lives only as long as this test body, while the model belongs to the fixture
    // and outlives it; hence the removal at the end.
    model.mixer.addListener (&recorder);

    // An empty newColourTheme reads as light. The file's "dark" is copied first and then replaced,
    // which shows that the next theme wins over the stored current one.
    load (
        settingsFile ("Vendrall", "1.3.2", {{"colourTheme", "dark"}, {"newColourTheme", juce::var()}}, true));
    EXPECT_EQ (settings.colourTheme.get(), ColourTheme::light);
    EXPECT_FALSE (model.mixer.synthEnable.get());
    EXPECT_EQ (model.mixer.fileGain.get(), 0.25);
    // The names come in the order in which settingsFile wrote them, because the properties are
    // copied one after the other.
    EXPECT_EQ (recorder.keys, (std::vector<std::string>{"synthEnable", "fileGain"}));

    // No mixer child: the mixer stays as it is; a damaged file changes nothing.
    recorder.keys.clear();
    load (settingsFile ("Vendrall", "1.3.2", {{"defaultMidiApp", "x"}}));
    EXPECT_TRUE (recorder.keys.empty());
    auto damaged = settingsFile ("Vendrall", "1.3.2", {{"chordProApp", "y"}});
    // A zlib stream ends with a four-byte checksum, so cutting three bytes leaves the compressed
    // data whole and only the checksum incomplete. Even that has to make the file count as
    // damaged.
    damaged.setSize (damaged.getSize() - 3);
    load (damaged);
    EXPECT_EQ (settings.chordProApp.get(), "");
    model.mixer.removeListener (&recorder);
}

// Found by the fuzz target: a level of NaN was applied to the mixer and never read back as itself.
TEST_F (SettingsFixture, ANumberThatIsNotFiniteIsLeftOutAndTheRestIsRead)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Put together by hand, since settingsFile can only add a mixer with its two fixed values.
    juce::ValueTree mixer ("MIXER");
    mixer.setProperty ("metronomeGain", nan, nullptr);
    mixer.setProperty ("synthGain", -infinity, nullptr);
    mixer.setProperty ("fileGain", 0.25, nullptr);
    juce::ValueTree tree ("SETTINGS");
    tree.setProperty ("app", "Vendrall", nullptr);
    tree.setProperty ("appVersion", "1.3.2", nullptr);
    // A finite and a non-finite number in one array, under a key the settings do not know: the
    // whole property is left out, not just the bad element.
    tree.setProperty ("someFutureKey", juce::Array<juce::var>{1.0, nan}, nullptr);
    tree.setProperty ("chordProApp", "kept", nullptr);
    tree.appendChild (mixer, nullptr);
    juce::MemoryOutputStream file;
    writeCompressedTree (tree, file);

    // Left out as the file is read (by the reading door, for every file it reads), each with a log line.
    CapturingLogger log;
    load (file.getMemoryBlock());
    EXPECT_EQ (model.mixer.metronomeGain.get(), 1.0);
    // Compared with a new model, so the test does not have to repeat the default.
    EXPECT_EQ (model.mixer.synthGain.get(), Model (nullptr).mixer.synthGain.get());
    EXPECT_EQ (model.mixer.fileGain.get(), 0.25);
    EXPECT_FALSE (settings.getTree().hasProperty ("someFutureKey"));
    EXPECT_EQ (settings.chordProApp.get(), "kept");
    const auto leftOut =
        std::count_if (log.lines.begin(), log.lines.end(),
                       [] (const std::string& line)
                       { return line.find ("which is not a finite number") != std::string::npos; });
    // One line each for metronomeGain, synthGain and someFutureKey.
    EXPECT_EQ (leftOut, 3);

    juce::MemoryOutputStream saved;
    settings.save (saved, model.mixer);
    Model fresh (nullptr);
    juce::MemoryInputStream in (saved.getData(), saved.getDataSize(), false);
    fresh.settings.upgrade (in, fresh.mixer);
    // NaN is not equal even to itself, so a single one left in either tree would make this
    // comparison fail.
    EXPECT_TRUE (fresh.settings.getTree().isEquivalentTo (settings.getTree()));
    EXPECT_TRUE (fresh.mixer.getTree().isEquivalentTo (model.mixer.getTree()));
}

// A settings file written byte by byte, so that it can hold key names the framework would not write:
// "SETTINGS" with "app", "appVersion" and each key set to the integer 1, no children.
juce::MemoryBlock settingsFileWithKeys (const std::vector<std::string>& keys)
{
    // Builds the uncompressed tree first: the type name, the number of properties, each name with
    // its value, and the number of children. The reader relies on these counts and lengths to find
    // the next item, so a wrong one would shift everything after it.
    juce::MemoryOutputStream tree;
    // The extra byte is the terminating zero that c_str() supplies.
    const auto writeText = [&tree] (const std::string& text) { tree.write (text.c_str(), text.size() + 1); };
    const auto writeTextValue = [&] (const std::string& text)
    {
        // "Vendrall" has 8 characters, so its length is written as 10.
        tree.writeCompressedInt (static_cast<int> (text.size()) + 2); // marker, text, terminating zero
        tree.writeByte (5);
        writeText (text);
    };
    writeText ("SETTINGS");
    // The 2 stands for "app" and "appVersion", which are written before the given keys.
    tree.writeCompressedInt (2 + static_cast<int> (keys.size()));
    writeText ("app");
    writeTextValue ("Vendrall");
    writeText ("appVersion");
    writeTextValue ("1.3.2");
    for (const auto& key : keys)
    {
        writeText (key);
        // One marker byte and the four bytes of the integer make 5.
        tree.writeCompressedInt (5);
        tree.writeByte (1);
        tree.writeInt (1);
    }
    tree.writeCompressedInt (0);

    juce::MemoryOutputStream file;
    {
        // The inner block ends the compressor's life before the result is read; its destructor
        // writes out what it still holds, and without that the stream would be cut short.
        juce::GZIPCompressorOutputStream zlib (file);
        zlib.write (tree.getData(), tree.getDataSize());
    }
    return file.getMemoryBlock();
}

// Unknown keys are kept and saved again, names of control characters included; a name that is not
// UTF-8 is left out and the rest kept (found by the fuzz target: the binary tree form wrote such a name
// back shorter than it was read, and the saved file lost every setting after it at the next start).
TEST_F (SettingsFixture, KeepsUnknownKeysAndLeavesOutNamesThatAreNotUtf8)
{
    // "liveInputGain" is a mixer level, but placed among the settings it is one more unknown key.
    // Standing last, it also shows that reading went on correctly past the names made of control
    // characters.
    load (settingsFileWithKeys ({"someFutureKey", "\x01\x01MIXER", "\x04", "liveInputGain"}));
    const auto& tree = settings.getTree();
    EXPECT_EQ (tree["someFutureKey"], juce::var (1));
    EXPECT_EQ (tree["\x01\x01MIXER"], juce::var (1));
    EXPECT_EQ (tree["liveInputGain"], juce::var (1));

    juce::MemoryOutputStream saved;
    settings.save (saved, model.mixer);
    // The second model gets everything from the saved bytes, so equal trees mean that the odd
    // names were written and read without loss.
    Model fresh (nullptr);
    juce::MemoryInputStream in (saved.getData(), saved.getDataSize(), false);
    fresh.settings.upgrade (in, fresh.mixer);
    EXPECT_TRUE (fresh.settings.getTree().isEquivalentTo (tree));

    // The byte 0x80 can only continue a UTF-8 character, so a name that begins with it is not
    // valid.
    for (const char* name : {"\x80{@tail"})
    {
        Model other (nullptr);
        // The bad name stands between two good ones, to show that the key after it is still read
        // from the right place.
        const auto broken = settingsFileWithKeys ({"otherKey", name, "liveInputGain"});
        juce::MemoryInputStream brokenIn (broken, false);
        other.settings.upgrade (brokenIn, other.mixer);
        const auto& read = other.settings.getTree();
        EXPECT_EQ (read["otherKey"], juce::var (1)) << name;
        EXPECT_EQ (read["liveInputGain"], juce::var (1)) << name;
        // Looks at every name in the tree and not just for the bad one, so a shortened or altered
        // remainder of it would be found too.
        for (int i = 0; i < read.getNumProperties(); ++i)
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (
                read.getPropertyName (i).getCharPointer().getAddress(), 1000));
    }
}

// Covers which settings reach Settings::Listener, in what order listeners are called, and what
// happens when one leaves during a call.
TEST_F (SettingsFixture, ForwardsSevenSettingsLastListenerFirst)
{
    struct Recorder : Settings::Listener
    {
        Recorder (std::string n, std::vector<std::string>* o) : name (std::move (n)), order (o) {}
        std::string name;
        std::vector<std::string>* order;
        std::function<void()> action;
        void settingsChanged (const ostrel::ModelPropertySpec& s) override
        {
            // Recorded before the action runs, so a listener that removes itself still leaves its
            // entry.
            order->push_back (name + " " + s.property.toString().toStdString());
            if (action)
                action();
        }
    };
    std::vector<std::string> order;
    Recorder a ("A", &order);
    Recorder b ("B", &order);
    settings.addListener (&a);
    settings.addListener (&b);
    // A is added a second time on purpose. The expected order lists it once per change and still
    // after B, so the repeat neither doubles its calls nor moves it to the front.
    settings.addListener (&a);

    // Subscribes to the property itself, past Settings, to show where such a listener falls among
    // the others.
    struct Direct : ostrel::ModelPropertyListener
    {
        std::vector<std::string>* order;
        void propertyChanged (const ostrel::ModelPropertySpec&) override { order->push_back ("direct"); }
    } direct;
    direct.order = &order;
    direct.listenTo (settings.noteLevelWhenScrubbing);

    // colourTheme and lastMainWindowBounds are not among the forwarded settings, so these two
    // changes must leave no entry.
    settings.chordBarMode.set (ChordBarMode::scrollingXL);
    settings.colourTheme.set (ColourTheme::light);
    settings.lastMainWindowBounds.set ({1, 2, 3, 4});
    settings.noteLevelWhenScrubbing.set (0.7);
    settings.tuningFrequency.set (ostrel::MusicTheory::Frequency (442.0));
    // "direct" subscribed after the constructor of Settings did and is still called first, so here
    // too the latest comes first.
    EXPECT_EQ (order, (std::vector<std::string>{"B chordBarMode", "A chordBarMode", "direct",
                                                "B noteLevelWhenScrubbing", "A noteLevelWhenScrubbing",
                                                "B tuningFrequency", "A tuningFrequency"}));

    // A listener that removes itself is not called again; the earlier one still is.
    order.clear();
    // B runs before A, so its removal falls in the middle of the round, with A still to be called.
    b.action = [this, &b] { settings.removeListener (&b); };
    settings.language.set (Language::german);
    EXPECT_EQ (order, (std::vector<std::string>{"B language", "A language"}));
    // Removes A once although it was added twice. Both recorders end with this test body, before
    // the fixture's settings do, and B has already removed itself.
    settings.removeListener (&a);
}

TEST (ModelRoot, BuildsItsThreeBranches)
{
    Model model (nullptr);
    const auto& root = model.getTree();
    EXPECT_EQ (root.getType().toString(), "VENDRALL");
    // The positions used below are only meaningful with exactly these three branches in this
    // order.
    ASSERT_EQ (root.getNumChildren(), 3);
    EXPECT_EQ (root.getChild (0).getType().toString(), "SETTINGS");
    EXPECT_EQ (root.getChild (1).getType().toString(), "FILE");
    EXPECT_EQ (root.getChild (2).getType().toString(), "MIXER");
    EXPECT_EQ (root.getChild (2).getNumProperties(), 11);
    // This is the last property that Settings sets up.
    EXPECT_TRUE (root.getChild (0).hasProperty ("showAudioFeedbackAvoidanceOnStartup"));
    model.mixer.balance.set (0.3); // works without an undo manager
    EXPECT_EQ (root.getChild (2)["balance"], juce::var (0.3));
}

} // namespace

// A level stored as the text "nan" or "-inf" reached the mixer: only numbers were checked, and the framework
// reads "nan" and "inf" from a text as numbers.
TEST_F (SettingsFixture, ALevelThatIsNoFiniteNumberInAnyStoredFormKeepsItsDefault)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // Covers each way in which such a number can be stored: as a text, as a text with a leading
    // space and mixed case, as "1e999", which is too large for a double and becomes infinity, and
    // as a real number.
    const std::vector<juce::var> forms{
        "nan", "inf", "-inf", " NaN", "1e999", std::numeric_limits<double>::quiet_NaN(), infinity, -infinity};
    // The six mixer levels and two settings that hold numbers; a new level belongs in these lists
    // to be covered.
    const std::vector<juce::Identifier> mixerLevels{"fileGain",  "liveInputGain", "metronomeGain",
                                                    "synthGain", "chordGain",     "balance"};
    const std::vector<juce::Identifier> settingsLevels{"noteLevelWhenScrubbing", "tuningFrequency"};
    // Supplies the expected values, so the defaults are not written down a second time here.
    Model defaults (nullptr);
    for (const auto& form : forms)
    {
        SCOPED_TRACE (form.toString());
        juce::ValueTree mixer ("MIXER");
        for (const auto& level : mixerLevels)
            mixer.setProperty (level, form, nullptr);
        // Set after the levels, so it is reached only if copying goes on past the properties that
        // were left out.
        mixer.setProperty ("synthEnable", false, nullptr);
        juce::ValueTree tree ("SETTINGS");
        tree.setProperty ("app", "Vendrall", nullptr);
        tree.setProperty ("appVersion", "1.3.2", nullptr);
        for (const auto& level : settingsLevels)
            tree.setProperty (level, form, nullptr);
        tree.setProperty ("chordProApp", "nan", nullptr); // a text setting keeps any text
        tree.appendChild (mixer, nullptr);
        juce::MemoryOutputStream file;
        ASSERT_TRUE (writeCompressedTree (tree, file));

        Model loaded (nullptr);
        CapturingLogger log;
        juce::MemoryInputStream in (file.getData(), file.getDataSize(), false);
        // The file as a whole has to be accepted: a bad level costs only that level and not the
        // load.
        ASSERT_TRUE (loaded.settings.upgrade (in, loaded.mixer));
        // Compares the stored values and not the ones read through the properties, so a bad value
        // that is merely corrected on reading would still be noticed.
        for (const auto& level : mixerLevels)
            EXPECT_EQ (loaded.mixer.getTree()[level], defaults.mixer.getTree()[level]) << level.toString();
        for (const auto& level : settingsLevels)
            EXPECT_EQ (loaded.settings.getTree()[level], defaults.settings.getTree()[level])
                << level.toString();
        EXPECT_TRUE (std::isfinite (loaded.mixer.fileGain.get()));
        EXPECT_EQ (loaded.settings.noteLevelWhenScrubbing.get(), 0.5);
        // The rest is read.
        EXPECT_FALSE (loaded.mixer.synthEnable.get());
        // The same text that is refused for a level is kept here, because the setting holds a
        // text.
        EXPECT_EQ (loaded.settings.chordProApp.get(), "nan");
        const auto leftOut =
            std::count_if (log.lines.begin(), log.lines.end(),
                           [] (const std::string& line)
                           { return line.find ("which is not a finite number") != std::string::npos; });
        // A stored number that is not finite never reaches the settings: the reading door leaves its
        // property out as it reads the file, a text the settings do; either says so once per level.
        EXPECT_EQ (leftOut, static_cast<long> (mixerLevels.size() + settingsLevels.size()));
    }
}
