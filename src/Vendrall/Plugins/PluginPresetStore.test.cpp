/*
 * Exercises presets end to end with a real VST3 effect: state goes from the plug-in through the
 * controller and store to files, and back. The fixture loads the effect by setting the song's
 * plug-in state, and the tests use its gain parameter to see which state is in force. Several
 * tests then read the same folder with a second, new store, so that what they check comes from
 * disk and not from the controller's lists. Others place files by hand to see what the reader
 * leaves out and where writes may land.
 */
#include <Vendrall/Plugins/PluginPresetStore.h>

#include <Vendrall/Controllers/Localisation.h>
#include <model/WritingDoor.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Plugins/PluginTestSupport.h>
#include <model/ReadingDoor.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ostrel::Vendrall
{
namespace
{
using testing::noPluginState;

/** The effect test plug-in in the real engine on the null device, chosen through the song. */
struct EffectPresetTest : testing::PluginControllerTest
{
    // Filled in SetUp and used as the plug-in's identity: the tests derive folders from it and
    // compare descriptions with it.
    juce::PluginDescription effect;

    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (found, juce::File (VENDRALL_TEST_PLUGIN_DIR)
                                               .getChildFile ("Vendrall Test Effect.vst3")
                                               .getFullPathName());
        // An ASSERT and not an EXPECT, because the next line takes the first element.
        ASSERT_EQ (found.size(), 1);
        // Copied, since the array deletes its descriptions when SetUp ends.
        effect = *found[0];
        // setCurrentMappings takes ownership, hence the release. The English texts are what the
        // menu test compares with.
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        ASSERT_TRUE (createEngine());
        // Setting the song's state is what loads the plug-in, so the engine has to exist by now.
        // The state is empty, so the effect starts with its own defaults.
        songState().set (Model::PluginState (effect, {}));
        ASSERT_EQ (loadedName(), "Vendrall Test Effect");
    }

    void TearDown() override
    {
        // gain() reaches the plug-in through its editor, so an editor may still be open here.
        engine().closePluginEditor();
        // Null deletes the mappings set in SetUp, so they do not carry over into other tests.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    /** The plug-in's gain parameter, reached through its editor. */
    juce::AudioProcessorParameter& gain()
    {
        // The reference returned belongs to the plug-in instance now loaded. Call gain() again
        // after the song has unloaded or replaced the plug-in, and do not keep the result.
        auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (engine().getPluginEditor().getComponent());
        // Throws because GoogleTest's ASSERT macros cannot be used in a function that returns a
        // value.
        if (editor == nullptr)
            throw std::runtime_error ("no editor");
        for (auto* parameter : editor->processor.getParameters())
            if (parameter->getName (100) == "Gain")
                return *parameter;
        throw std::runtime_error ("no gain parameter");
    }

    juce::File userFolder() const { return getUserPresetFolder (effect); }

    static Model::PluginPreset readFile (const juce::File& file)
    {
        // Decodes the file without the store's reader, so a check on a written file does not lean
        // on the code under test.
        juce::FileInputStream stream (file);
        return Model::pluginPresetFromVar (juce::var::readFromStream (stream));
    }

    // Writes past the store's own checks, so a test can place files the store would refuse to
    // write, such as one whose identifier is "../escaped".
    static void writeFile (const juce::File& file, const Model::PluginPreset& preset)
    {
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream stream (file);
        // A FileOutputStream opens an existing file at its end; going to 0 and truncating replaces
        // the content instead of appending to it.
        stream.setPosition (0);
        stream.truncate();
        Model::pluginPresetToVar (preset).writeToStream (stream);
    }

    static juce::StringArray menuTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        // The iterator stays on one level; sub-menus are followed by the recursion below and shown
        // in brackets. A ticked item with ID 3 reads "Preset 10 #3 ticked".
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            juce::String text = item.text + " #" + juce::String (item.itemID);
            if (item.isTicked)
                text << " ticked";
            if (item.subMenu != nullptr)
                text << " [" << menuTexts (*item.subMenu).joinIntoString (", ") << "]";
            texts.add (text);
        }
        return texts;
    }
};

TEST_F (EffectPresetTest, TheStateRoundTripsThroughTheSong)
{
    gain().setValueNotifyingHost (0.25f);
    controller.storePluginStateInSong();
    const auto stored = songState().get().value();
    EXPECT_TRUE (stored.pluginDescription.isDuplicateOf (effect));
    EXPECT_EQ (stored.stateHash, Model::computeStateHash (loadedState()));

    // Moved away from the stored 0.25 before unloading, so that 0.25 at the end must come from the
    // song.
    gain().setValueNotifyingHost (0.75f);
    songState().set (noPluginState());
    EXPECT_EQ (loadedName(), "none");
    songState().set (stored);
    EXPECT_FLOAT_EQ (gain().getValue(), 0.25f);
}

TEST_F (EffectPresetTest, ASavedPresetIsAFileInThePluginsFolderAndReadsBack)
{
    // Created before the save, so that the save falls within its lifetime.
    const SafeWriteRecord record;
    gain().setValueNotifyingHost (0.25f);
    const auto identifier = controller.savePreset ("Quarter");
    ASSERT_TRUE (identifier.has_value());
    // 32 hex digits and 4 dashes make 36 characters.
    EXPECT_EQ (identifier->length(), 36);
    EXPECT_TRUE (juce::Uuid (*identifier).toDashedString() == *identifier) << *identifier;

    EXPECT_EQ (userFolder(),
               getApplicationDataDirectory().getChildFile ("PluginPresets/Vendrall Test Effect"));
    const auto file = userFolder().getChildFile (*identifier);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "no temporary file is left beside it";
    EXPECT_TRUE (record.wasWrittenSafely (file)) << "synced, renamed, its folder synced";
    const auto read = readFile (file);
    EXPECT_EQ (read.name, "Quarter");
    EXPECT_EQ (read.identifier, *identifier);
    EXPECT_TRUE (read.pluginState.pluginDescription.isDuplicateOf (effect));
    // The gain has not moved since the save, so the loaded state must still hash to the saved
    // value.
    EXPECT_EQ (read.pluginState.stateHash, Model::computeStateHash (loadedState()));

    // A preset of another plug-in and a file that is no preset are not listed.
    writeFile (userFolder().getChildFile ("foreign"),
               Model::PluginPreset ("Foreign", "foreign", testing::fakeState ("A", 0.5f)));
    userFolder().getChildFile ("notes.txt").replaceWithText ("no preset");
    // Nor are hostile files: an array count of 2^31 - 1 looped that often, and a preset whose plug-in
    // description holds a processing instruction before text hung the parser.
    const unsigned char hugeArray[] = {1, 16, 7, 4, 0xff, 0xff, 0xff, 0x7f};
    userFolder().getChildFile ("huge").replaceWithData (hugeArray, sizeof (hugeArray));
    {
        // Built as plain value trees so that the description text goes in as it is. The state tree
        // is stored as bytes inside the preset tree, whose own bytes are then written as a binary
        // var.
        juce::ValueTree state ("PluginState");
        state.setProperty ("pluginDescription", "<PLUGIN name=\"x\"><?p?>b</PLUGIN>", nullptr);
        juce::MemoryOutputStream stateBytes;
        state.writeToStream (stateBytes);
        juce::ValueTree hostile ("PluginPreset");
        hostile.setProperty ("name", "Hostile", nullptr);
        hostile.setProperty ("pluginState", juce::var (stateBytes.getMemoryBlock()), nullptr);
        juce::MemoryOutputStream presetBytes;
        hostile.writeToStream (presetBytes);
        // Closed at the end of this block, so the file is complete before the store reads the
        // folder.
        juce::FileOutputStream stream (userFolder().getChildFile ("hostile"));
        juce::var (presetBytes.getMemoryBlock()).writeToStream (stream);
    }
    // Nor a pipe or a link to a device, which report a size of 0 and were read without end.
    ASSERT_EQ (::mkfifo (userFolder().getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    // The link is made inside the preset folder and points to the device; true lets it replace an
    // existing file.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (userFolder().getChildFile ("zero"), true));
    PluginPresetStore store (*application);
    store.reloadPresets (effect);
    const auto infos = store.getUserPresetInfos();
    // The folder now holds seven entries: the saved preset, two foreign files, two malformed ones,
    // the pipe and the link. One of them may be listed.
    ASSERT_EQ (infos.size(), 1u);
    EXPECT_EQ (infos[0].name, "Quarter");
    EXPECT_FALSE (infos[0].isFactory);

    // Loading it applies its state and makes it current.
    gain().setValueNotifyingHost (1.0f);
    // The gain was just set to 1.0, so reading 0.25 shows that the preset's state reached the
    // plug-in.
    controller.loadPreset (*identifier);
    EXPECT_FLOAT_EQ (gain().getValue(), 0.25f);
    EXPECT_EQ (controller.getCurrentPreset(), juce::Identifier (*identifier));
    EXPECT_TRUE (controller.getPresetInfo (*identifier).isCurrent);

    // A preset that is not there clears the current one.
    controller.loadPreset ("missing");
    EXPECT_EQ (controller.getCurrentPreset(), juce::Identifier());
}

// Presets of more than 32 MB were left out once the reader took no more: the largest plug-in settings the
// program keeps with a song come back in a preset.
TEST_F (EffectPresetTest, APresetOfTheLargestSettingsKeptIsListed)
{
    // Exactly the limit, filled with zeros. The file comes out larger than this, since name,
    // identifier and description are stored with it, and the reader must still take it.
    const Model::PluginState largest (
        effect, juce::MemoryBlock (ostrel::ReadingDoor::maxStoredPluginStateBytes, true));
    writeFile (userFolder().getChildFile ("largest"), Model::PluginPreset ("Largest", "largest", largest));
    PluginPresetStore store (*application);
    store.reloadPresets (effect);
    const auto infos = store.getUserPresetInfos();
    ASSERT_EQ (infos.size(), 1u);
    EXPECT_EQ (infos[0].name, "Largest");
}

TEST_F (EffectPresetTest, TheMenuHasTheFactorySubMenuFirstThenTheUserPresetsInNaturalOrder)
{
    juce::PopupMenu empty;
    controller.fillPresetMenu (empty);
    // The sub-menu is there without any presets; it has no ID of its own and so shows 0.
    EXPECT_EQ (menuTexts (empty).joinIntoString ("|"), "Factory Presets #0 []");

    // Saved in the opposite of natural order and with different case. A plain text comparison
    // would keep "Preset 10" first.
    const auto ten = controller.savePreset ("Preset 10");
    const auto two = controller.savePreset ("preset 2");
    ASSERT_TRUE (ten.has_value() && two.has_value());
    ASSERT_EQ (controller.getUserPresets().size(), 2u);
    EXPECT_EQ (controller.getUserPresets()[0].name, "Preset 10") << "the list keeps its order";

    // A factory preset beside the executable, read when the plug-in's presets are read again.
    const auto factoryFolder = getFactoryPresetFolder (effect);
    // Noted before anything is written, so the clean-up removes the parent folder just when this
    // test created it.
    const bool hadFactoryRoot = factoryFolder.getParentDirectory().exists();
    // A guard, so the files beside the executable also go when an ASSERT leaves the test early.
    const auto removeFactory =
        juce::ScopeGuard{[&]
                         {
                             factoryFolder.deleteRecursively();
                             if (!hadFactoryRoot)
                                 factoryFolder.getParentDirectory().deleteRecursively();
                         }};
    writeFile (
        factoryFolder.getChildFile ("factory-one"),
        Model::PluginPreset ("Factory One", "factory-one", Model::PluginState (effect, loadedState())));
    // Unloading and loading again makes the controller read the folders anew; that is how the
    // factory file gets into its list.
    songState().set (noPluginState());
    songState().set (Model::PluginState (effect, {}));
    ASSERT_EQ (loadedName(), "Vendrall Test Effect");
    // Done after the reload, so that this preset is the current one and carries the tick in the
    // menu below.
    controller.loadPreset (*ten);

    // Read again from the folder, in the order the file system lists the files.
    ASSERT_EQ (controller.getUserPresets().size(), 2u);
    ASSERT_EQ (controller.getFactoryPresets().size(), 1u);
    EXPECT_TRUE (controller.getPresetInfo ("factory-one").isFactory);
    EXPECT_FALSE (controller.renamePreset ("factory-one", "Renamed")) << "factory presets keep their names";

    juce::PopupMenu menu;
    controller.fillPresetMenu (menu);
    // The factory item takes ID 1 and the user presets go on from 2, because all items share one
    // counter.
    EXPECT_EQ (menuTexts (menu).joinIntoString ("|"),
               "Factory Presets #0 [Factory One #1]|preset 2 #2|Preset 10 #3 ticked");

    // Choosing an item loads its preset through the controller.
    gain().setValueNotifyingHost (0.0f);
    // The true makes the iterator enter sub-menus; without it "Factory One" would not be found.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == "Factory One")
            it.getItem().action();
    EXPECT_EQ (controller.getCurrentPreset(), juce::Identifier ("factory-one"));
    // The gain was set to 0 before, so a value above 0 shows that the factory preset's state was
    // applied.
    EXPECT_GT (gain().getValue(), 0.0f);
}

TEST_F (EffectPresetTest, RenamingAndDeletingPersistAndADeletedPresetStaysGone)
{
    const auto first = controller.savePreset ("First");
    const auto second = controller.savePreset ("Second");
    ASSERT_TRUE (first.has_value() && second.has_value());
    // Made current before it is deleted, to show below that deleting leaves the current identifier
    // alone.
    controller.loadPreset (*second);

    // The same name counts as no change, so the result is false.
    EXPECT_FALSE (controller.renamePreset (*first, "First"));
    EXPECT_TRUE (controller.renamePreset (*first, "Renamed"));
    EXPECT_EQ (readFile (userFolder().getChildFile (*first)).name, "Renamed");

    controller.deletePreset (*second);
    EXPECT_FALSE (userFolder().getChildFile (*second).exists());
    EXPECT_EQ (controller.getCurrentPreset(), juce::Identifier (*second)) << "the current preset is kept";
    // An empty identifier is how getPresetInfo reports a preset it cannot find.
    EXPECT_EQ (controller.getPresetInfo (*second).identifier, juce::Identifier());

    // A new store sees just what is on disk, so a deleted preset whose file had stayed would turn
    // up here.
    PluginPresetStore store (*application);
    store.reloadPresets (effect);
    ASSERT_EQ (store.getUserPresetInfos().size(), 1u);
    EXPECT_EQ (store.getUserPresetInfos()[0].name, "Renamed");
}

TEST_F (EffectPresetTest, WritesGoOnlyToTheFolderOfThePluginWhosePresetsTheStoreHolds)
{
    const auto saved = controller.savePreset ("Kept");
    ASSERT_TRUE (saved.has_value());
    // A preset whose identifier would name a file elsewhere, as a foreign file could hold.
    writeFile (userFolder().getChildFile ("crafted"),
               Model::PluginPreset ("Crafted", "../escaped", Model::PluginState (effect, loadedState())));
    // Unloaded after the files are in place, so the store below has to work from the description
    // it is given.
    songState().set (noPluginState());
    ASSERT_EQ (loadedName(), "none");

    PluginPresetStore store (*application);
    EXPECT_FALSE (store.createPreset ("Nothing loaded").has_value());
    store.reloadPresets (effect);
    // Both files count, since the reader goes by the plug-in in the content and does not compare
    // the identifier with the file name.
    ASSERT_EQ (store.getUserPresetInfos().size(), 2u);

    // Without a loaded plug-in a rename still lands in the effect's own folder, and nowhere else.
    EXPECT_TRUE (store.renamePreset (*saved, "Renamed"));
    EXPECT_EQ (readFile (userFolder().getChildFile (*saved)).name, "Renamed");
    // The name changes in the list and gives true, but writePresetFile refuses an identifier with
    // a slash, so no file is written for it.
    EXPECT_TRUE (store.renamePreset ("../escaped", "Moved"));
    EXPECT_FALSE (getPluginPresetsDirectory().getChildFile ("escaped").exists());
    EXPECT_FALSE (userFolder().getParentDirectory().getChildFile ("escaped").exists());

    // Another plug-in than the store holds: the call returns before it creates a folder.
    store.writeUserPresets (testing::FakePluginFormat::describe ("A"));
    EXPECT_FALSE (getUserPresetFolder (testing::FakePluginFormat::describe ("A")).exists());
    // The one folder is the effect's own.
    EXPECT_EQ (getPluginPresetsDirectory().findChildFiles (juce::File::findDirectories, false, "*").size(),
               1);
}

} // namespace
} // namespace ostrel::Vendrall
