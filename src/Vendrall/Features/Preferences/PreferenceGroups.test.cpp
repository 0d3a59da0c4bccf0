/*
 * Checks the rows of the preference groups against the settings behind them, in both directions:
 * stored values must show in the rows, and clicks, typed texts and chosen files must be stored in
 * the expected form. The tests build a group or a single row in a real window, act on it, then
 * read the raw settings tree and the labels. File choosers are replaced by a queue of answers that
 * must be filled before the action that opens one. The colour theme tests go further, through the
 * question to the user up to the start of another process.
 */
#include "FileAndExportGroups.h"
#include "GeneralSettings.h"
#include "PluginSettings.h"
#include "SearchPathSetting.h"

#include <Vendrall/Features/MainView/FileCommands.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/MessageOverlay.h>
#include <Vendrall/Overlays/OverlaysTestSupport.h>

#include <deque>

namespace
{
using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::Preferences;

/**
    The groups over the application's real settings, in a real window (the application's look, English
    texts). File dialogs are answered from a queue: a folder or file, or nothing (cancelled).
*/
struct PreferenceGroups : Vendrall::testing::OverlayTest
{
    PreferenceGroups()
    {
        openWindow();
        Features::MainView::setFileDialogLauncher (
            [this] (const Features::MainView::FileDialogRequest& request,
                    std::function<void (const juce::Array<juce::URL>&)> callback)
            {
                requests.push_back (request);
                juce::Array<juce::URL> chosen;
                // An empty file in the queue stands for a cancelled dialog, as does an empty
                // queue: both pass an empty array to the callback.
                if (!answers.empty() && answers.front() != juce::File())
                    chosen.add (juce::URL (answers.front()));
                // Each request uses up one answer, a cancelling one too, so that answers stay in
                // step with the requests.
                if (!answers.empty())
                    answers.pop_front();
                callback (chosen);
            });
    }

    // The launcher is set globally and holds a pointer to this fixture, so it has to be reset
    // before the fixture goes.
    ~PreferenceGroups() override
    {
        Features::MainView::setFileDialogLauncher ({});
        folder.deleteRecursively();
    }

    /** Puts the component into the window at the given place and lets it paint once. */
    void show (juce::Component& c, juce::Rectangle<int> bounds)
    {
        // The window does not take ownership. The component belongs to the test or to a derived
        // fixture and is destroyed before the base fixture's window.
        window().getContentComponent()->addAndMakeVisible (c);
        c.setBounds (bounds);
        uitest::pump (5);
    }

    // Reads the raw value from the tree, past the property's typed access, so that an unset value
    // (void) and the exact stored text can be told from a default.
    template <typename Property> juce::var stored (Property& setting)
    {
        return setting.tree.getProperty (setting.property);
    }
    // Writes the raw value without undo. A void value leaves the property in place holding void;
    // it does not remove it.
    template <typename Property> void store (Property& setting, const juce::var& value)
    {
        setting.tree.setProperty (setting.property, value, nullptr);
    }

    juce::File makeFolder (const juce::String& name)
    {
        auto made = folder.getChildFile (name);
        made.createDirectory();
        return made;
    }

    Model::Settings& settings() { return model().settings; }

    // Derived fixtures build their own files from this folder in member initialisers, which works
    // because the base's members are built first.
    juce::File folder = modeltest::createTemporaryFolder ("preference-groups");
    // What the next dialogs return, first in first out.
    std::deque<juce::File> answers;
    // Every dialog request of the test in order, so that titles, starting places and flags can be
    // checked afterwards.
    std::vector<Features::MainView::FileDialogRequest> requests;
};

//==============================================================================
// The search path.

/** The texts of the list's rows, top to bottom. */
juce::StringArray listed (SearchPathSetting& row)
{
    // Reads the texts from the row components themselves, so it shows what the user sees and not
    // what the setting holds; the two can differ after a change made elsewhere.
    juce::StringArray texts;
    auto& list = row.getPathComponent().list;
    for (int i = 0; i < list.getNumRows(); ++i)
        texts.add (dynamic_cast<Vendrall::detail::DefaultListItem*> (list.getRow (i))->getLabel().getText());
    return texts;
}

struct SearchPathRow : PreferenceGroups
{
    SearchPathRow() { show (row, {20, 20, 900, SearchPathSetting::height}); }

    // Stores the text first and binds afterwards, so the rows are built from it. It can be called
    // again on the same row, which then lists the new text.
    void bind (const juce::String& text)
    {
        store (settings().pluginSearchPath, text);
        row.bindToValue (settings().pluginSearchPath.tree.getPropertyAsValue (
                             settings().pluginSearchPath.property, nullptr),
                         [this] { ++scans; });
    }

    juce::String storedText() { return stored (settings().pluginSearchPath).toString(); }

    juce::Point<float> centreOf (juce::Component& c)
    {
        return window().getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    SearchPathSetting row{"Plug-in search path", "Select additional plug-in search path..."};
    int scans = 0;
};

// The stored text is one string of folders separated by ";". Reading accepts loose forms, while
// every write puts down the normal form: no empty parts, and quotes around a folder that contains
// the separator.
TEST_F (SearchPathRow, ListsTheStoredFoldersAndWritesTheirNormalFormOnAddAndRemove)
{
    const auto a = makeFolder ("a").getFullPathName();
    const auto b = makeFolder ("b").getFullPathName();
    const auto semicolon = makeFolder ("x;y").getFullPathName();

    struct Case
    {
        const char* what;
        juce::String stored;
        juce::StringArray listedBefore;
        std::function<void (SearchPathSetting::ValueComponent&)> action;
        juce::StringArray listedAfter;
        juce::String storedAfter;
    };
    // Makes an action that queues the folder and then asks for one. An empty path becomes an empty
    // file, which the launcher treats as cancelled.
    const auto add = [this] (const juce::String& path)
    {
        return [this, path] (SearchPathSetting::ValueComponent& c)
        {
            answers.push_back (juce::File (path));
            c.addSearchPath();
        };
    };
    const auto removeFirst = [] (SearchPathSetting::ValueComponent& c)
    {
        // The range is half open, so {0, 1} is the first row alone.
        c.selectRange ({0, 1});
        c.removeSelectedSearchPaths();
    };
    // In the first case "a;;b;" lists two rows, and removing the first stores "b". The cancelled
    // chooser is the counterpart: "a;;" also lists one row, but as nothing is written the loose
    // form stays as it was.
    const Case cases[] = {
        {"empty parts are dropped on reading and vanish at the next write",
         a + ";;" + b + ";",
         {a, b},
         removeFirst,
         {b},
         b},
        {"a folder added twice is listed and stored twice", a, {a}, add (a), {a, a}, a + ";" + a},
        {"a folder holding the separator is stored quoted and listed plain",
         a,
         {a},
         add (semicolon),
         {a, semicolon},
         a + ";\"" + semicolon + "\""},
        {"a quoted folder reads plain and is removed by its row",
         "\"" + semicolon + "\";" + a,
         {semicolon, a},
         removeFirst,
         {a},
         a},
        {"a cancelled chooser changes nothing", a + ";;", {a}, add ({}), {a}, a + ";;"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        bind (c.stored);
        EXPECT_EQ (listed (row), c.listedBefore);
        c.action (row.getPathComponent());
        EXPECT_EQ (listed (row), c.listedAfter);
        EXPECT_EQ (storedText(), c.storedAfter);
    }
    // Three of the five cases open a chooser: the folder added twice, the one with the separator
    // and the cancelled one. Removing opens none.
    EXPECT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests.back().title, "Select additional plug-in search path...");
    EXPECT_EQ (requests.back().initialFileOrDirectory, juce::File());
    EXPECT_EQ (requests.back().flags,
               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories);
}

// Selects the middle of three rows, tries to widen the selection with Shift, then removes the
// middle one and checks that its neighbours stay and nothing is left selected.
TEST_F (SearchPathRow, AClickedRowShowsDelWhichRemovesItAloneAndHidesAgain)
{
    bind ("/plugins/one;/plugins/two;/plugins/three");
    auto& c = row.getPathComponent();
    EXPECT_FALSE (c.removeButton.isVisible());
    EXPECT_TRUE (c.addButton.isVisible());

    uitest::click (peer(), centreOf (*c.list.getRow (1)));
    EXPECT_TRUE (c.removeButton.isVisible());
    EXPECT_TRUE (c.list.getRow (1)->isSelected());
    EXPECT_FALSE (c.list.getRow (0)->isSelected());
    // A Shift-click selects the clicked row only: the list allows no ranges.
    uitest::mouseEvent (peer(), centreOf (*c.list.getRow (2)), juce::ModifierKeys::shiftModifier);
    uitest::mouseEvent (peer(), centreOf (*c.list.getRow (2)),
                        juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    // The move, press and release are sent one by one so that each can carry the Shift key.
    uitest::mouseEvent (peer(), centreOf (*c.list.getRow (2)), juce::ModifierKeys::shiftModifier);
    uitest::pump (5);
    // A list that allowed ranges would hold rows 1 and 2 here, that is {1, 3}.
    EXPECT_EQ (c.selectedRows, juce::Range<int> (2, 3));
    // Returns to the middle row, so that the removal below leaves a row on either side.
    uitest::click (peer(), centreOf (*c.list.getRow (1)));

    uitest::click (peer(), centreOf (c.removeButton));
    EXPECT_EQ (storedText(), "/plugins/one;/plugins/three");
    EXPECT_EQ (listed (row), juce::StringArray ("/plugins/one", "/plugins/three"));
    EXPECT_TRUE (c.selectedRows.isEmpty());
    // The third folder has moved up to index 1, the place of the removed row, and must not inherit
    // its selection.
    EXPECT_FALSE (c.list.getRow (0)->isSelected() || c.list.getRow (1)->isSelected());
    EXPECT_FALSE (c.removeButton.isVisible());
}

TEST_F (SearchPathRow, AChangeMadeElsewhereGetsItsRowsOnlyAtTheNextAdd)
{
    const auto added = makeFolder ("added").getFullPathName();
    bind ("/plugins/one");
    store (settings().pluginSearchPath, "/plugins/two;/plugins/three");
    // Gives a late change notice time to arrive, so the unchanged number of rows is not just a
    // matter of asking too early.
    uitest::pump (20);
    // The list is not rebuilt. A row's text is what its value reads now, and that is also the folder Del
    // would remove: a row never shows one folder while standing for another.
    EXPECT_EQ (listed (row), juce::StringArray ("/plugins/two"));

    answers.push_back (juce::File (added));
    uitest::click (peer(), centreOf (row.getPathComponent().addButton));
    // Adding works on the stored text as it is now, not on the rows shown: both folders written
    // elsewhere are kept, the new one goes to the end, and the list is rebuilt from the result.
    EXPECT_EQ (listed (row), juce::StringArray ("/plugins/two", "/plugins/three", added));
    EXPECT_EQ (storedText(), "/plugins/two;/plugins/three;" + added);
}

// A click would normally flip a toggle button. Here the state must be on before and after each
// click, and each click must call the scan callback once.
TEST_F (SearchPathRow, ScanIsAlwaysDrawnOnAndScansOnEveryClick)
{
    bind ({});
    auto& scan = row.getPathComponent().scanButton;
    EXPECT_TRUE (scan.getToggleState());
    for (int click = 1; click <= 2; ++click)
    {
        uitest::click (peer(), centreOf (scan));
        EXPECT_EQ (scans, click);
        EXPECT_TRUE (scan.getToggleState());
    }
    // Scanning leaves the stored path alone, even when it is empty.
    EXPECT_EQ (storedText(), "");
}

// PathValueSource presents one folder of the joined text as a value of its own. Empty parts do not
// count: in "one;;two" the index 1 is "two". An accepted write replaces that folder and normalises
// the text to "one;new"; a refused write leaves it untouched, double separator included.
TEST_F (PreferenceGroups, ARowValueTakesOnlyAnExistingFolderAndKeepsTheOthersInPlace)
{
    const auto one = makeFolder ("one"), two = makeFolder ("two"), replacement = makeFolder ("new");
    const auto file = folder.getChildFile ("file.txt");
    file.replaceWithText ("x");
    const auto before = one.getFullPathName() + ";;" + two.getFullPathName();

    struct Case
    {
        const char* what;
        juce::var written;
        juce::String storedAfter;
    };
    // The relative path names a folder that does exist beside the others, yet it is refused, as
    // only a full path says which folder is meant.
    const Case cases[] = {
        {"an existing folder", replacement.getFullPathName(),
         one.getFullPathName() + ";" + replacement.getFullPathName()},
        {"a missing folder", folder.getChildFile ("missing").getFullPathName(), before},
        {"a file", file.getFullPathName(), before},
        {"a relative path", "new", before},
        {"no text", juce::var(), before},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a fresh value, so an accepted write does not carry over into the
        // next one.
        juce::Value path (before);
        juce::Value second (new PathValueSource (path, 1));
        EXPECT_EQ (second.toString(), two.getFullPathName());
        second = c.written;
        EXPECT_EQ (path.toString(), c.storedAfter);
    }
    juce::Value path (before);
    // An index past the last folder reads as empty text.
    EXPECT_EQ (juce::Value (new PathValueSource (path, 2)).toString(), "");
}

//==============================================================================
// The general group.

TEST_F (PreferenceGroups, WithAllDefaultsTheGeneralRowsShowTheDefaults)
{
    GeneralSettings group (*application);
    show (group, {0, 0, 1000, group.getContentHeight()});
    // Seven switches, two faders and two rows of options make 11 rows, and at 60 each the height
    // is 660.
    EXPECT_EQ (group.getRows().size(), 11);
    EXPECT_EQ (group.getContentHeight(), 660);

    // The expected states in the order of the group's switches. The loop below runs to numToggles,
    // so the array needs an entry for each of them.
    const bool toggles[] = {true, false, true, false, true, true, false};
    // The states are waited for together, as the buttons may take them over only once messages are
    // served.
    ASSERT_TRUE (uitest::pumpUntil (
        [&]
        {
            for (size_t i = 0; i < GeneralSettings::numToggles; ++i)
                if (group.getToggle (i).getButton().getToggleState() != toggles[i])
                    return false;
            return group.getColourThemeRow().getOptionButton (1).getToggleState() &&
                   group.getChordBarModeRow().getOptionButton (1).getToggleState();
        }));
    EXPECT_FALSE (group.getColourThemeRow().getOptionButton (0).getToggleState());
    EXPECT_FALSE (group.getChordBarModeRow().getOptionButton (0).getToggleState());
    EXPECT_FALSE (group.getChordBarModeRow().getOptionButton (2).getToggleState());
    EXPECT_EQ (group.getTuningRow().getValueLabel().getText(), "440.0 Hz");
    // The level is stored as a gain: the default of 0.5 is 20 * log10 (0.5), or about -6.0 dB.
    EXPECT_EQ (group.getNoteLevelRow().getValueLabel().getText(), "-6.0 dB");
    // The widest texts fit their 60 pixels whole.
    for (auto* row : {&group.getTuningRow(), &group.getNoteLevelRow()})
    {
        auto& label = row->getValueLabel();
        // The label's border is taken off first, since a text as wide as the whole label would
        // still be cut.
        const auto room = label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth();
        EXPECT_EQ (label.getWidth(), 60);
        for (const auto* text : {"500.0 Hz", "440.0 Hz", "-INF dB", "-40.0 dB", "+0.0 dB"})
            EXPECT_LE (label.getFont().getStringWidthFloat (text), static_cast<float> (room)) << text;
    }

    // Captions and option texts are the English texts in upper case.
    EXPECT_EQ (group.getToggle (0).getLabel().getText(), "SHOW TUTORIAL SCREEN ON STARTUP");
    EXPECT_EQ (group.getTuningRow().getLabel().getText(), "PLAYBACK TUNING FREQUENCY");
    juce::StringArray options;
    for (int i = 0; i < 2; ++i)
        options.add (group.getColourThemeRow().getOptionButton (i).getButtonText());
    for (int i = 0; i < 3; ++i)
        options.add (group.getChordBarModeRow().getOptionButton (i).getButtonText());
    EXPECT_EQ (options, juce::StringArray ({"LIGHT", "DARK", "S", "M", "L"}));
}

TEST_F (PreferenceGroups, ADoubleClickReturnsAFaderToItsDefault)
{
    GeneralSettings group (*application);
    show (group, {0, 0, 1000, group.getContentHeight()});
    struct Case
    {
        SliderSetting& row;
        juce::Identifier setting;
        double moved, fallback;
    };
    // The first number is a value away from the default, the second the default that the double
    // click must bring back. The level is given as a gain, not in decibels.
    const Case cases[] = {{group.getTuningRow(), settings().tuningFrequency.property, 470.0, 440.0},
                          {group.getNoteLevelRow(), settings().noteLevelWhenScrubbing.property, 0.9, 0.5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting.toString());
        // The settings share one tree, so the tree of the tuning setting serves for both
        // properties.
        settings().tuningFrequency.tree.setProperty (c.setting, c.moved, nullptr);
        auto& fader = c.row.getSlider();
        // The fader must have followed the setting before it is clicked; otherwise it might still
        // show the default and the test would prove nothing.
        ASSERT_TRUE (uitest::pumpUntil ([&] { return fader.getValue() == c.moved; }));
        const auto centre = window().getLocalArea (&fader, fader.getLocalBounds()).getCentre().toFloat();
        // Two clicks at the same place in quick succession make the double click. Just the value
        // after the second is checked, so it does not matter whether the first one moves the
        // fader.
        uitest::click (peer(), centre);
        uitest::click (peer(), centre);
        EXPECT_EQ (static_cast<double> (settings().tuningFrequency.tree.getProperty (c.setting)), c.fallback);
    }
}

// Lets the restart run for real but harmlessly: a small script takes the program's place and
// writes its arguments to a file, and the settings saver is replaced by a probe that counts its
// calls.
struct ColourThemeQuestion : PreferenceGroups
{
    ColourThemeQuestion()
    {
        // A recording restart: the program started again writes down its arguments.
        restartProgram.replaceWithText ("#!/bin/sh\necho \"$@\" > \"" + restarted.getFullPathName() + "\"\n",
                                        false, false, "\n");
        // Without this the system would refuse to start the script.
        restartProgram.setExecutePermission (true);
        application->setRestartProgram (restartProgram);
        application->setSettingsSaver (
            [this]
            {
                ++restarts;
                const auto shown = findOverlays<MessageOverlay>();
                // Records the state at the moment of saving, because afterwards it could no longer
                // be told whether the question went away before the restart or after it. An
                // overlay that is still closing counts as hidden.
                hiddenBeforeRestart =
                    shown.empty() ||
                    shown.front()->findParentComponentOfClass<OverlayPlacer::Container>()->isClosing();
            });
    }

    void choose (GeneralSettings& group, int option)
    {
        auto& button = group.getColourThemeRow().getOptionButton (option);
        uitest::click (peer(),
                       window().getLocalArea (&button, button.getLocalBounds()).getCentre().toFloat());
    }

    juce::File restartProgram = folder.getChildFile ("vendrall");
    // Does not exist until the script has run, and so reads as empty text until then.
    juce::File restarted = folder.getChildFile ("restarted");
    int restarts = 0;
    bool hiddenBeforeRestart = false;
};

TEST_F (ColourThemeQuestion, AnotherThemeThanTheOneInEffectAsksOnceAndRestartsOnOk)
{
    GeneralSettings group (*application);
    show (group, {0, 0, 1000, 700});
    ASSERT_EQ (settings().colourTheme.get(), Model::ColourTheme::dark);

    choose (group, 0);
    // The light theme is stored as no value; the next test stores void and finds the light option
    // lit. So void here means that the click was stored, although the question is still to come.
    EXPECT_TRUE (stored (settings().newColourTheme).isVoid());
    ASSERT_TRUE (uitest::pumpUntil ([this] { return !findOverlays<MessageOverlay>().empty(); }));
    // Back to the theme in effect (the overlay holds the clicks, so not through the window): no second
    // question.
    group.getColourThemeRow().getOptionButton (1).setToggleState (true, juce::sendNotificationSync);
    // The choice is stored even while the question is open.
    EXPECT_EQ (stored (settings().newColourTheme), juce::var ("dark"));
    // Time for a second question to appear, should the second change have caused one.
    uitest::pump (20);
    const auto shown = findOverlays<MessageOverlay>();
    ASSERT_EQ (shown.size(), 1u);
    auto& overlay = *shown.front();
    EXPECT_EQ (overlay.getOptions().type, MessageOverlay::Options::warning);
    EXPECT_EQ (overlay.getTitleLabel().getText(), "Change colour theme");
    EXPECT_EQ (overlay.getMessageLabel().getText(),
               "Vendrall will restart now to apply the new colour theme.");
    EXPECT_TRUE (overlay.getOkButton().isVisible());
    EXPECT_FALSE (overlay.getCancelButton().isVisible());
    // Nothing is saved or restarted before the user confirms; choosing alone just asks.
    EXPECT_EQ (restarts, 0);

    uitest::click (peer(), centreOf (overlay.getOkButton()));
    // The restart ends the message loop: from here on only the restarted program is waited for.
    EXPECT_EQ (restarts, 1);
    EXPECT_TRUE (hiddenBeforeRestart);
    EXPECT_TRUE (application->isQuitRequested());
    // The script runs as a process of its own, so its output has to be waited for. The trim
    // removes the line end that echo adds.
    EXPECT_TRUE (
        Vendrall::testing::waitUntil ([this] { return restarted.loadFileAsString().trim() == "--restart"; }));
}

TEST_F (ColourThemeQuestion, ChoosingTheThemeInEffectAsksNothing)
{
    // Void in both settings makes light the theme in effect as well as the one chosen, the reverse
    // of the test above.
    store (settings().colourTheme, juce::var());
    store (settings().newColourTheme, juce::var());
    GeneralSettings group (*application);
    show (group, {0, 0, 1000, 700});
    // The option must be lit before it is clicked, or the click would count as a change.
    ASSERT_TRUE (
        uitest::pumpUntil ([&] { return group.getColourThemeRow().getOptionButton (0).getToggleState(); }));

    // The lit option writes nothing, so nothing is asked either.
    choose (group, 0);
    uitest::pump (20);
    EXPECT_TRUE (findOverlays<MessageOverlay>().empty());
    // The counterpart: the other option does ask, so the silence above was not due to a click that
    // missed or a question that cannot appear.
    choose (group, 1);
    EXPECT_TRUE (uitest::pumpUntil ([this] { return findOverlays<MessageOverlay>().size() == 1; }));
    EXPECT_EQ (restarts, 0);
}

//==============================================================================
// Default apps, project library, MIDI export, plug-ins.

TEST_F (PreferenceGroups, WithAllDefaultsTheSmallGroupsShowTheDefaultsAndTheirHeights)
{
    DefaultAppsSettings apps (*application);
    ProjectLibrarySettings library (*application);
    MidiExportSettings midi (*application);
    // Built in default mode and with an empty callback, as nothing is chosen in this test.
    PluginSettings plugins (*application, true, {});
    // The groups are stacked without overlap, each starting where the one above ends: 120, then
    // 120 + 180 = 300, then 300 + 240 = 540.
    show (apps, {0, 0, 1000, 120});
    show (library, {0, 120, 1000, 180});
    show (midi, {0, 300, 1000, 240});
    show (plugins, {0, 540, 1000, 356});

    EXPECT_EQ (apps.getContentHeight(), 120);
    EXPECT_EQ (library.getContentHeight(), 180);
    EXPECT_EQ (midi.getContentHeight(), 240);
    // The search-path row is 144 high, then three rows, all with the common margins.
    EXPECT_EQ (plugins.getContentHeight(), 356);
    EXPECT_EQ (plugins.getSearchPathRow().getBounds(), juce::Rectangle<int> (20, 16, 980, 144));

    EXPECT_EQ (apps.getMidiAppRow().getFileComponent().pathLabel.getText(), "");
    EXPECT_EQ (apps.getChordProRow().getFileComponent().pathLabel.getText(), "");
    EXPECT_EQ (library.getFolderRow().getFileComponent().pathLabel.getText(),
               getDefaultLibraryDirectory().getFullPathName());
    EXPECT_TRUE (library.getStoreOriginalRow().getButton().getToggleState());
    EXPECT_TRUE (library.getExportOriginalRow().getButton().getToggleState());
    for (size_t i = 0; i < MidiExportSettings::numToggles; ++i)
        EXPECT_TRUE (midi.getToggle (i).getButton().getToggleState()) << i;
    EXPECT_EQ (midi.getToggle (3).getLabel().getText(), "EXPORT MIDI TRACK NAME");
    EXPECT_EQ (listed (plugins.getSearchPathRow()).size(), 0);
}

// A program can be typed or chosen. Typed text is stored without a check, so that arguments or a
// program found by name are possible; a cancelled chooser keeps what was stored.
TEST_F (PreferenceGroups, AProgramPathIsStoredAsTypedOrAsChosen)
{
    DefaultAppsSettings apps (*application);
    show (apps, {0, 0, 1000, 120});
    const auto chordPro = folder.getChildFile ("chordpro");
    chordPro.replaceWithText ("#!/bin/sh\n");

    struct Case
    {
        const char* what;
        FileSetting& row;
        juce::Identifier setting;
        std::function<void (juce::Label&)> act;
        juce::var storedAfter;
    };
    const auto type = [] (const juce::String& text)
    {
        return [text] (juce::Label& label)
        {
            // Goes through the label's own editor as a user would. Passing false to hideEditor
            // keeps the typed text; true would discard it.
            label.showEditor();
            ASSERT_NE (label.getCurrentTextEditor(), nullptr);
            label.getCurrentTextEditor()->setText (text, true);
            label.hideEditor (false);
        };
    };
    // The row is taken by reference and must outlive the action, while the answer is copied into
    // it. An empty answer means cancelled.
    const auto choose = [this, &apps] (FileSetting& row, const juce::File& answer)
    {
        return [this, &row, answer] (juce::Label&)
        {
            answers.push_back (answer);
            row.getFileComponent().chooseFile();
        };
    };
    auto& midiApp = apps.getMidiAppRow();
    auto& chordProRow = apps.getChordProRow();
    // The order matters: the last case expects the path stored by the one before it, and the
    // chooser's starting place checked at the end comes from there too.
    const Case cases[] = {
        {"a typed path is not checked", midiApp, settings().defaultMidiApp.property, type ("no such app --x"),
         "no such app --x"},
        {"a cleared path is stored empty", midiApp, settings().defaultMidiApp.property, type (""), ""},
        {"a chosen program", chordProRow, settings().chordProApp.property, choose (chordProRow, chordPro),
         chordPro.getFullPathName()},
        {"a cancelled chooser", chordProRow, settings().chordProApp.property, choose (chordProRow, {}),
         chordPro.getFullPathName()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.act (c.row.getFileComponent().pathLabel);
        EXPECT_EQ (settings().tuningFrequency.tree.getProperty (c.setting).toString(),
                   c.storedAfter.toString());
        // The label must follow the setting, not just the other way round.
        EXPECT_EQ (c.row.getFileComponent().pathLabel.getText(), c.storedAfter.toString());
    }
    // The chooser starts at the current program and offers files.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].title, "Locate chordpro.exe or wxchordpro.exe ...");
    EXPECT_EQ (requests[1].initialFileOrDirectory, chordPro);
    EXPECT_TRUE ((requests[1].flags & juce::FileBrowserComponent::canSelectFiles) != 0);
}

// The row passes the chosen folder on and leaves the decision to the controller. So the test looks
// at the message the controller presents and checks each time that the stored folder is still the
// old one.
TEST_F (PreferenceGroups, AChosenLibraryFolderGoesToTheLibraryControllerAndTheRowWritesNothing)
{
    application->addController (std::make_unique<LibraryController> (*application));
    std::vector<Application::Message> messages;
    // Messages are collected and not shown, and the question about moving the library gets no
    // answer here, so no move follows. The list is local and outlives the choices made in this
    // test.
    application->setMessagePresenter ([&messages] (Application::Message&& m)
                                      { messages.push_back (std::move (m)); });

    const auto current = makeFolder ("library");
    current.getChildFile ("Vendrall.library").replaceWithText ("x");
    store (settings().libraryDirectory, current.getFullPathName());
    const auto empty = makeFolder ("empty");
    const auto busy = makeFolder ("busy");
    busy.getChildFile ("song.txt").replaceWithText ("x");

    ProjectLibrarySettings library (*application);
    show (library, {0, 0, 1000, 180});
    auto& path = library.getFolderRow().getFileComponent();
    // Unlike the program rows, this path cannot be typed, so a folder cannot get past the
    // controller through the label.
    EXPECT_FALSE (path.pathLabel.isEditableOnSingleClick() || path.pathLabel.isEditableOnDoubleClick());

    struct Case
    {
        const char* what;
        juce::File chosen;
        juce::String title;
    };
    // An empty title stands for no message at all. The three folders lead to the controller's
    // three answers: ask, refuse and do nothing.
    const Case cases[] = {
        {"an empty folder: the controller asks whether to move the library", empty,
         "Change project library location"},
        {"a folder holding other files: the controller refuses it", busy, "Error"},
        {"the current folder: the controller decides, here to do nothing", current, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Keeps the message of the case before from being counted in this one.
        messages.clear();
        answers.push_back (c.chosen);
        path.chooseFile();
        uitest::pump (5);
        EXPECT_EQ (messages.size(), c.title.isEmpty() ? 0u : 1u);
        if (!messages.empty())
        {
            EXPECT_EQ (messages.front().title, c.title);
        }
        // Holds after each case, for the folder that may be accepted as well as for the refused
        // one, so the row itself has written nothing.
        EXPECT_EQ (stored (settings().libraryDirectory).toString(), current.getFullPathName());
    }
    EXPECT_EQ (requests.front().title, "Choose project library location...");
    EXPECT_EQ (requests.front().initialFileOrDirectory, current);
    EXPECT_TRUE ((requests.front().flags & juce::FileBrowserComponent::canSelectDirectories) != 0);
}

} // namespace
