/*
 * Drives a real Toolbar with synthesised mouse and key events and reads the outcome back from the
 * plug-in controller, the model and the list's menu. The fixture starts the engine and loads the
 * test effect through the song state before it builds the toolbar, so a test begins with a plug-in
 * present. Tests then prepare presets or model values directly, click or type through the window's
 * peer, and compare. Values that reach a control asynchronously need a pump between the change and
 * the check. Factory presets are files that must exist before a load, hence the repeated write,
 * unload and load.
 */
#include "Toolbar.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Plugins/PluginTestSupport.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
using Views::Toolbar;

/** The height the plug-in window gives its toolbar. */
constexpr int toolbarHeight = 42;

/**
    The toolbar alone in a window of its own size (as in a plug-in window collapsed to its bars), over
    the effect test plug-in loaded through the song into the real engine on the null device. The window
    is remade per theme for the pictures.
*/
struct ToolbarTest : testing::PluginControllerTest
{
    // Found by the scan in SetUp, then reused for loading, for the factory folder and inside the
    // factory presets written to disk.
    juce::PluginDescription effect;
    // Installed by address as the default look, so TearDown has to clear the default before this
    // member is destroyed.
    juce::LookAndFeel_V4 lookAndFeel;
    // Declared before the toolbar, which is its child, so that even plain member destruction
    // removes the toolbar first.
    std::unique_ptr<uitest::TestWindow> window;
    std::unique_ptr<Toolbar> toolbar;
    juce::File factoryFolder;
    // Whether the folder above the plug-in's factory folder was there before the test; it decides
    // how much TearDown may delete.
    bool hadFactoryRoot = false;

    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (found, juce::File (VENDRALL_TEST_PLUGIN_DIR)
                                               .getChildFile ("Vendrall Test Effect.vst3")
                                               .getFullPathName());
        // Stops before the first element is read when the scan found nothing. The array owns its
        // descriptions and ends with this method, so the next line keeps a copy.
        ASSERT_EQ (found.size(), 1);
        effect = *found[0];
        factoryFolder = getFactoryPresetFolder (effect);
        // Has to be read before a test writes a preset, because creating the preset's directory
        // creates the missing parents too.
        hadFactoryRoot = factoryFolder.getParentDirectory().exists();
        // The framework takes ownership of the mappings, hence the release. With the English texts
        // installed, tests can compare captions such as "SAVE" literally.
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        ASSERT_TRUE (createEngine());
        load();
        ASSERT_EQ (loadedName(), "Vendrall Test Effect");
        show (1, 900);
    }

    void TearDown() override
    {
        // The toolbar goes first: it is a child of the window and listens to the controller and
        // the engine, which are still alive here.
        toolbar = nullptr;
        window = nullptr;
        engine().closePluginEditor();
        factoryFolder.deleteRecursively();
        // Leaves a root folder that existed before the test, with whatever else it holds, and
        // removes one that the test brought into being.
        if (!hadFactoryRoot)
            factoryFolder.getParentDirectory().deleteRecursively();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** A new toolbar of the theme in a new window of that width. */
    void show (int theme, int width)
    {
        // The old toolbar and window are gone before the theme changes, and the new toolbar is
        // built after the icons and colours are set, so nothing in it stems from the previous
        // theme.
        toolbar = nullptr;
        window = nullptr;
        model().settings.colourTheme.set (static_cast<Model::ColourTheme> (theme));
        Appearance::applyIconTheme (theme);
        Appearance::applyColourScheme (theme, lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        window = std::make_unique<uitest::TestWindow> (juce::Rectangle<int> (100, 100, width, toolbarHeight));
        toolbar = std::make_unique<Toolbar> (*application);
        toolbar->setBounds (window->getLocalBounds());
        window->addAndMakeVisible (*toolbar);
        uitest::pump (20);
    }

    // Goes through the song, not the controller, with an empty plug-in state. SetUp checks the
    // loaded name right after it without a pump, so the fixture counts on the load being finished
    // when the call returns.
    void load() { songState().set (Model::PluginState (effect, {})); }
    void unload() { songState().set (testing::noPluginState()); }

    /** The plug-in's presets are read when it is loaded: this one is there from the next load on. */
    void writeFactoryPreset (const juce::String& identifier, const juce::String& name)
    {
        const auto file = factoryFolder.getChildFile (identifier);
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream stream (file);
        // A file stream opens an existing file at its end. Going back to the start and truncating
        // replaces the old content instead of appending a second preset to it.
        stream.setPosition (0);
        stream.truncate();
        // The preset holds the state the plug-in has at this moment, so call this while the effect
        // is loaded.
        Model::pluginPresetToVar (
            Model::PluginPreset (name, identifier, Model::PluginState (effect, loadedState())))
            .writeToStream (stream);
    }

    juce::String save (const juce::String& name)
    {
        const auto identifier = controller.savePreset (name);
        // A failed save becomes an empty string, which a test can tell from a real identifier by
        // comparison.
        return identifier.has_value() ? *identifier : juce::String();
    }

    /** The factory presets, then the user presets, as the controller gives them. */
    std::vector<PluginPresetStore::PresetInfo> combined() const
    {
        // Same order as the toolbar steps in, so an index into this list is also a position for
        // the previous and next buttons.
        auto all = controller.getFactoryPresets();
        const auto users = controller.getUserPresets();
        all.insert (all.end(), users.begin(), users.end());
        return all;
    }

    juce::String current() const { return controller.getCurrentPreset().toString(); }

    juce::Point<float> inWindow (juce::Component& c, juce::Point<int> local)
    {
        return window->getLocalPoint (&c, local).toFloat();
    }

    void clickOn (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // The event enters at the window's peer instead of triggering the button directly, so a
        // disabled control gets the chance to ignore it as it would for a user.
        uitest::click (window->peer(), inWindow (c, c.getLocalBounds().getCentre()), mods);
    }

    /** A left click with the Alt key held: the peer reads the keys from the global state, as while a
        key is held down. */
    void altClick (juce::Point<float> position)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::altModifier;
        auto& peer = window->peer();
        // Move, press, release: Alt is held in all three, and the left button in the second alone.
        // The global keys are cleared afterwards, or later clicks would count as Alt-clicks too.
        uitest::mouseEvent (peer, position, juce::ModifierKeys::altModifier);
        uitest::mouseEvent (
            peer, position,
            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
        uitest::mouseEvent (peer, position, juce::ModifierKeys::altModifier);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        uitest::pump (5);
    }

    void type (const juce::String& text)
    {
        // The character serves as key code and as text; the text part is what an editor inserts.
        for (auto character : text)
            uitest::pressKey (window->peer(), juce::KeyPress (static_cast<int> (character), 0, character));
    }

    /** The list's entries, sub-menus flattened, with a star on the selected one. */
    juce::StringArray listed()
    {
        juce::StringArray texts;
        const auto selected = toolbar->getPresetList().getSelectedId();
        // The iterator descends into sub-menus, and the entries that merely open one are skipped.
        // With "My Sound" selected after one factory preset the result is "Factory One", "My
        // Sound*".
        for (juce::PopupMenu::MenuItemIterator it (*toolbar->getPresetList().getRootMenu(), true); it.next();)
            if (it.getItem().subMenu == nullptr)
                texts.add (it.getItem().text + (it.getItem().itemID == selected ? "*" : ""));
        return texts;
    }

    /** The entry of the list's menu that the plug-in controller ticked as current; -1 for none. */
    int tickedId()
    {
        // Reads the tick stored in the menu, whereas listed() goes by the box's selected id.
        // Comparing the two shows whether the selection agrees with the controller. The -1 differs
        // from the 0 a combo box reports for no selection.
        for (juce::PopupMenu::MenuItemIterator it (*toolbar->getPresetList().getRootMenu(), true); it.next();)
            if (it.getItem().isTicked)
                return it.getItem().itemID;
        return -1;
    }

    /** The plug-in's gain parameter, reached through its editor. */
    juce::AudioProcessorParameter& gain()
    {
        auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (engine().getPluginEditor().getComponent());
        // A reference cannot express "not found", so both failures throw, which googletest reports
        // as a failure of the running test.
        if (editor == nullptr)
            throw std::runtime_error ("no editor");
        for (auto* parameter : editor->processor.getParameters())
            if (parameter->getName (100) == "Gain")
                return *parameter;
        throw std::runtime_error ("no gain parameter");
    }

    std::vector<juce::Component*> pluginControls()
    {
        // The same seven controls that setPluginControlsEnabled switches; keep the two in step
        // when a control is added.
        auto& t = *toolbar;
        return {&t.getPluginEnableButton(), &t.getPrevButton(),   &t.getPresetList(),    &t.getNextButton(),
                &t.getSaveButton(),         &t.getDeleteButton(), &t.getHideShowButton()};
    }
};

TEST_F (ToolbarTest, PrevAndNextStepThroughFactoryThenUserPresetsAndWrapAtBothEnds)
{
    writeFactoryPreset ("factory-one", "Factory One");
    unload();
    load();
    save ("Alpha");
    save ("Beta");
    // An empty identifier leaves no preset current, which the -1 cases below start from.
    controller.loadPreset ({});
    const auto all = combined();
    ASSERT_EQ (all.size(), 3u);
    ASSERT_TRUE (all[0].isFactory);
    ASSERT_EQ (current(), "");

    struct Case
    {
        int start; // -1: no preset current
        bool next;
        int expected;
    };
    // With three entries, next from 2 gives 3, which wraps to 0, and previous from 0 gives -1,
    // which wraps to 2. Having no current preset needs a rule of its own: plain stepping back from
    // -1 gives -2, which would wrap to 1 and not to the expected 0.
    const Case cases[] = {
        {-1, true, 0}, {-1, false, 0},                // none current: the first entry either way
        {0, true, 1},  {1, true, 2},   {2, false, 1}, // factory to user and back
        {2, true, 0},  {0, false, 2},                 // both ends wrap
    };
    for (const auto& c : cases)
    {
        // Each case sets its own start, so no case depends on where the one before it ended.
        controller.loadPreset (c.start < 0 ? juce::String()
                                           : all[static_cast<size_t> (c.start)].identifier.toString());
        clickOn (c.next ? toolbar->getNextButton() : toolbar->getPrevButton());
        EXPECT_EQ (current(), all[static_cast<size_t> (c.expected)].identifier.toString())
            << "from " << c.start << (c.next ? " next" : " prev");
        // Checked without a pump: the list has to follow the controller's notification within the
        // click.
        EXPECT_EQ (toolbar->getPresetList().getText(), all[static_cast<size_t> (c.expected)].name);
    }
}

TEST_F (ToolbarTest, WithOnePresetBothButtonsReloadIt)
{
    // The identifier is the same before and after a reload, so the gain has to prove it: 0.25 is
    // saved in the preset, 0.75 is set before each click, and only applying the preset again
    // brings 0.25 back.
    gain().setValueNotifyingHost (0.25f);
    const auto only = save ("Only");
    controller.loadPreset (only);
    for (auto* button : {&toolbar->getNextButton(), &toolbar->getPrevButton()})
    {
        gain().setValueNotifyingHost (0.75f);
        clickOn (*button);
        EXPECT_EQ (current(), only);
        EXPECT_FLOAT_EQ (gain().getValue(), 0.25f) << "the preset's state is applied again";
    }
}

TEST_F (ToolbarTest, SaveAddsANewPresetEachTimeAndSelectsIt)
{
    EXPECT_EQ (toolbar->getSaveButton().getButtonText(), "SAVE");
    clickOn (toolbar->getSaveButton());
    const auto first = current();
    EXPECT_NE (first, "");
    EXPECT_EQ (listed(), juce::StringArray ({"New Preset*"}));

    clickOn (toolbar->getSaveButton());
    const auto second = current();
    // Presets are told apart by identifier; the name may occur twice.
    EXPECT_NE (second, first) << "a second preset under the same name";
    const auto users = controller.getUserPresets();
    ASSERT_EQ (users.size(), 2u);
    EXPECT_EQ (users[0].name, "New Preset");
    EXPECT_EQ (users[1].name, "New Preset");
    EXPECT_EQ (toolbar->getPresetList().getText(), "New Preset");
    EXPECT_EQ (controller.getPresetInfo (second).isCurrent, true);
    // The stars are removed because two equal names cannot show which of them is selected. The
    // comparison of ids below settles that.
    EXPECT_EQ (listed().joinIntoString ("|").removeCharacters ("*"), "New Preset|New Preset");
    EXPECT_NE (tickedId(), -1);
    EXPECT_EQ (toolbar->getPresetList().getSelectedId(), tickedId())
        << "the entry the controller ticks, the new preset, is selected";
}

TEST_F (ToolbarTest, DeleteRemovesTheCurrentUserPresetAndIsDisabledForAFactoryPreset)
{
    writeFactoryPreset ("factory-one", "Factory One");
    unload();
    load();
    const auto keep = save ("Keep");
    const auto drop = save ("Drop");
    controller.loadPreset (drop);
    EXPECT_TRUE (toolbar->getDeleteButton().isEnabled());
    clickOn (toolbar->getDeleteButton());
    // Looking up a deleted preset gives an info with an invalid identifier, which is how its
    // absence is recognised.
    EXPECT_FALSE (controller.getPresetInfo (drop).identifier.isValid());
    EXPECT_EQ (listed().joinIntoString ("|").removeCharacters ("*"), "Factory One|Keep");

    controller.loadPreset ("factory-one");
    EXPECT_EQ (listed(), juce::StringArray ({"Factory One*", "Keep"}));
    EXPECT_FALSE (toolbar->getDeleteButton().isEnabled());
    // A click on the disabled button must change nothing: one factory and one user preset remain.
    clickOn (toolbar->getDeleteButton());
    EXPECT_EQ (controller.getFactoryPresets().size(), 1u);
    EXPECT_EQ (controller.getUserPresets().size(), 1u);

    // A load enables every plug-in control; the rebuild after it decides DELETE again.
    unload();
    load();
    controller.loadPreset ("factory-one");
    EXPECT_FALSE (toolbar->getDeleteButton().isEnabled());
    controller.loadPreset (keep);
    EXPECT_TRUE (toolbar->getDeleteButton().isEnabled());
}

TEST_F (ToolbarTest, WithoutAPluginTheSevenPluginControlsAreOffAndTheInputAndSettingsStayUsable)
{
    save ("Present");
    for (auto* control : pluginControls())
        EXPECT_TRUE (control->isEnabled()) << control->getName();

    unload();
    ASSERT_EQ (loadedName(), "none");
    for (auto* control : pluginControls())
        EXPECT_FALSE (control->isEnabled()) << control->getName();
    auto& list = toolbar->getPresetList();
    EXPECT_EQ (list.getNumItems(), 0);
    EXPECT_EQ (list.getText(), "");
    EXPECT_EQ (list.getTextWhenNothingSelected(), "~");

    auto& mixer = model().mixer;
    EXPECT_TRUE (toolbar->getInputButton().isEnabled());
    EXPECT_TRUE (toolbar->getInputLevelFader().isEnabled());
    EXPECT_TRUE (toolbar->getPresetLabel().isEnabled());
    // The settings button is the way to a plug-in when none is loaded.
    EXPECT_TRUE (toolbar->getSettingsButton().isEnabled());
    clickOn (toolbar->getSettingsButton());
    EXPECT_TRUE (
        uitest::pumpUntil ([&] { return model().file.getViewState().pluginWindowShowsSettings.get(); }));
    // Counts on the live input being on at the start, since the wait is for it to go off.
    clickOn (toolbar->getInputButton());
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !mixer.liveInputEnable.get(); }));
    // Starts away from full level, so that 1.0 below can only come from the Alt-click. A plain
    // click at a quarter of the track would set a low level instead.
    mixer.liveInputGain.set (0.2);
    uitest::pump(); // the fader hears of the model's change asynchronously, as after any user action
    auto& fader = toolbar->getInputLevelFader();
    altClick (inWindow (fader, {fader.getWidth() / 4, fader.getHeight() / 2}));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return mixer.liveInputGain.get() == 1.0; }));

    // The plug-in button and the preset list answer no click meanwhile.
    clickOn (toolbar->getPluginEnableButton());
    // Nothing can be waited for when no change is expected, so this gives a wrong one time to
    // arrive before the check.
    uitest::pump (20);
    EXPECT_TRUE (mixer.pluginEnable.get());
    clickOn (toolbar->getSaveButton());
    EXPECT_EQ (controller.getUserPresets().size(), 1u);

    load();
    for (auto* control : pluginControls())
        EXPECT_TRUE (control->isEnabled()) << control->getName();
    // No star: after the reload no preset is selected, yet DELETE was expected to be enabled just
    // above.
    EXPECT_EQ (listed(), juce::StringArray ({"Present"}));
}

TEST_F (ToolbarTest, EditingTheListsTextRenamesTheCurrentUserPreset)
{
    writeFactoryPreset ("factory-one", "Factory One");
    unload();
    load();
    const auto mine = save ("My Sound");
    controller.loadPreset (mine);
    auto& list = toolbar->getPresetList();
    const auto before = listed();
    ASSERT_EQ (before, juce::StringArray ({"Factory One", "My Sound*"}));

    // Clicks the box's text label, its first child, and returns the editor this opens, or null if
    // none opened. The label owns the editor and drops it when the edit ends, so each edit has to
    // fetch it anew.
    const auto startEditing = [&]() -> juce::TextEditor*
    {
        auto* label = dynamic_cast<juce::Label*> (list.getChildComponent (0));
        if (label == nullptr)
            return nullptr;
        clickOn (*label);
        return label->getCurrentTextEditor();
    };

    // Unchanged: the list is rebuilt as it was.
    auto* editor = startEditing();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "My Sound");
    // All eight characters of "My Sound" are selected, so typing replaces the name: "Crunch"
    // below, not "My SoundCrunch".
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 8));
    uitest::pressKey (window->peer(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (listed(), before);
    EXPECT_EQ (list.getText(), "My Sound");

    // A new name replaces the selected one.
    editor = startEditing();
    ASSERT_NE (editor, nullptr);
    type ("Crunch");
    uitest::pressKey (window->peer(), juce::KeyPress (juce::KeyPress::returnKey));
    // Found under the old identifier: a rename changes the name and leaves the identity alone.
    EXPECT_EQ (controller.getPresetInfo (mine).name, "Crunch");
    EXPECT_EQ (listed(), juce::StringArray ({"Factory One", "Crunch*"}));
    EXPECT_EQ (list.getText(), "Crunch");

    // A factory preset keeps its name; the typed text stays until the next rebuild.
    controller.loadPreset ("factory-one");
    editor = startEditing();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "Factory One");
    type ("Mine");
    uitest::pressKey (window->peer(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (controller.getPresetInfo ("factory-one").name, "Factory One");
    EXPECT_EQ (list.getText(), "Mine");
    toolbar->refreshPresetList();
    EXPECT_EQ (list.getText(), "Factory One");

    // Without a current preset the text cannot be edited.
    controller.loadPreset ({});
    EXPECT_FALSE (list.isTextEditable());
    EXPECT_EQ (list.getText(), "");
}

TEST_F (ToolbarTest, TextsFollowTheirCaseAndTheSwitchesAndFaderAreBoundToTheModel)
{
    EXPECT_EQ (toolbar->getInputButton().getButtonText(), "INPUT");
    EXPECT_EQ (toolbar->getPluginEnableButton().getButtonText(), "Fx");
    EXPECT_EQ (toolbar->getSaveButton().getButtonText(), "SAVE");
    EXPECT_EQ (toolbar->getDeleteButton().getButtonText(), "DELETE");
    EXPECT_EQ (toolbar->getPresetLabel().getText(), "Preset");

    auto& mixer = model().mixer;
    auto& settings = model().settings;
    auto& viewState = model().file.getViewState();
    struct Case
    {
        const char* name;
        juce::Button& button;
        std::function<bool()> get;
        std::function<void (bool)> set;
    };
    const Case cases[] = {
        {"input", toolbar->getInputButton(), [&] { return mixer.liveInputEnable.get(); },
         [&] (bool on) { mixer.liveInputEnable.set (on); }},
        {"plug-in", toolbar->getPluginEnableButton(), [&] { return mixer.pluginEnable.get(); },
         [&] (bool on) { mixer.pluginEnable.set (on); }},
        {"collapse", toolbar->getHideShowButton(), [&] { return settings.isPluginWindowCollapsed.get(); },
         [&] (bool on) { settings.isPluginWindowCollapsed.set (on); }},
        {"settings", toolbar->getSettingsButton(), [&] { return viewState.pluginWindowShowsSettings.get(); },
         [&] (bool on) { viewState.pluginWindowShowsSettings.set (on); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Works from either starting value, and the click at the end of each round restores it, so
        // the switches do not influence one another.
        const bool initial = c.get();
        EXPECT_EQ (c.button.getToggleState(), initial);
        // The button hears of the model's change asynchronously; the click only flips it back when it
        // has (it toggles from the state it last heard of).
        c.set (!initial);
        uitest::pump();
        EXPECT_EQ (c.button.getToggleState(), !initial);
        clickOn (c.button);
        EXPECT_EQ (c.get(), initial) << "a click sets the model value";
        EXPECT_EQ (c.button.getToggleState(), initial);
    }

    // The fader follows the gain; a double-click or an Alt-click returns it to full level.
    auto& fader = toolbar->getInputLevelFader();
    mixer.liveInputGain.set (0.3);
    uitest::pump();
    EXPECT_EQ (fader.getValue(), 0.3);
    // Used for two clicks in a row. The first moves the level below 0.3; the second, at the same
    // place, completes a double-click and resets it to 1.0.
    const auto quarter = inWindow (fader, {fader.getWidth() / 4, fader.getHeight() / 2});
    uitest::click (window->peer(), quarter);
    EXPECT_LT (mixer.liveInputGain.get(), 0.3) << "a click on the track moves the level";
    uitest::click (window->peer(), quarter);
    EXPECT_EQ (mixer.liveInputGain.get(), 1.0);

    // The double-click left the level at 1.0, where a further reset could not be seen.
    mixer.liveInputGain.set (0.3);
    uitest::pump();
    // Far from the double-click's place, so that it counts as a click of its own.
    altClick (inWindow (fader, {fader.getWidth() * 3 / 4, fader.getHeight() / 2}));
    EXPECT_EQ (mixer.liveInputGain.get(), 1.0);
}

TEST_F (ToolbarTest, ThePresetMenuOpensAsAWindowOfItsOwn)
{
    save ("One");
    save ("Two");
    model().settings.isPluginWindowCollapsed.set (true);
    auto& list = toolbar->getPresetList();
    auto& desktop = juce::Desktop::getInstance();
    // Taken before the click, so that exactly one more window can be expected and then picked as
    // the last in the desktop's list.
    const auto windowsBefore = desktop.getNumComponents();

    // The arrow at the right end opens the menu; the text beside it is the rename field.
    uitest::click (window->peer(), inWindow (list, {list.getWidth() - 5, list.getHeight() / 2}));
    ASSERT_TRUE (uitest::pumpUntil ([&] { return list.isPopupActive(); }));
    ASSERT_TRUE (uitest::pumpUntil ([&] { return desktop.getNumComponents() == windowsBefore + 1; }));
    auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);
    EXPECT_TRUE (menu->isOnDesktop());
    EXPECT_EQ (menu->getParentComponent(), nullptr);
    EXPECT_GT (menu->getHeight(), toolbarHeight) << "taller than the window it was opened from";

    // Choosing an entry with the keys loads its preset.
    const auto users = controller.getUserPresets();
    // The keys go to the menu's own peer, as it is a separate window. Which preset they reach is
    // left open: the checks below ask that one becomes current and that the list shows its name.
    uitest::pressKey (*menu->getPeer(), juce::KeyPress (juce::KeyPress::downKey));
    uitest::pressKey (*menu->getPeer(), juce::KeyPress (juce::KeyPress::downKey));
    uitest::pressKey (*menu->getPeer(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !list.isPopupActive(); }));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return current().isNotEmpty(); }));
    EXPECT_EQ (list.getText(), controller.getPresetInfo (current()).name);
}

TEST_F (ToolbarTest, TheFaderAndTheListShareTheSpareWidthInBothThemes)
{
    for (const int theme : {0, 1})
        for (const int width : {900, 1300})
        {
            SCOPED_TRACE (juce::String (theme) + " " + juce::String (width));
            show (theme, width);
            auto& t = *toolbar;
            const auto& fader = t.getInputLevelFader();
            const auto& list = t.getPresetList();
            // Equal shares may differ by one pixel after rounding.
            EXPECT_LE (std::abs (fader.getWidth() - list.getWidth()), 1);
            // Fixed widths and margins: 8 + 2 × (48 + 5) + 3 × (3 + 20) + (40 + 5) + 2 × (0.8 H + 5)
            // + 2 × (60 + 5) + 2 × (50 + 5) + 8, and the two growing items' 2 × 5 of margins.
            const float fixed =
                8 + 2 * 53 + 3 * 23 + 45 + 2 * (0.8f * toolbarHeight + 5) + 2 * 65 + 2 * 55 + 8 + 10;
            // The fixed part is 563.2 at a height of 42, which leaves 336.8 of 900 or 736.8 of
            // 1300, about 168 or 368 for each of the two. The tolerance covers rounding to whole
            // pixels.
            EXPECT_NEAR (fader.getWidth() + list.getWidth(), width - fixed, 2.0f);
            EXPECT_EQ (fader.getHeight(), toolbarHeight);
            const auto input = t.getInputButton().getBounds().toFloat();
            // The outer 8 plus half of the item's 5 of margin, 10.5 in all; the last button
            // mirrors it at the right end, at 889.5 for a width of 900.
            EXPECT_NEAR (input.getX(), 8 + 2.5f, 1.0f);
            EXPECT_NEAR (input.getWidth(), 48.0f, 1.0f);
            EXPECT_NEAR (input.getHeight(), 0.45f * toolbarHeight, 1.0f);
            EXPECT_NEAR (input.getCentreY(), toolbarHeight / 2.0f, 1.0f);
            EXPECT_NEAR (t.getHideShowButton().getRight(), width - 8 - 2.5f, 1.0f);

            // There is one reference picture per theme, taken at this width; the wider layout is
            // checked by the numbers above alone.
            if (width == 900)
                uitest::expectMatchesReference (
                    uitest::render (t),
                    juce::File (VENDRALL_PLUGIN_VIEWS_TESTDATA)
                        .getChildFile (theme == 1 ? "toolbar-dark.png" : "toolbar-light.png"));
        }
}

} // namespace
} // namespace ostrel::Vendrall
