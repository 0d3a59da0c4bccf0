/*
 * Checks how help texts are found for a component, from the data set on it up to the text a popup
 * would show. An id and a mode are stored on a component; getTooltipContent then answers for that
 * one component at a given level, while findTooltipContent starts at a component, looks further
 * when it has nothing to say, and also reports which component answered. The expected results fix
 * the order of sources: texts by id, a registered command's name, the component's own tooltip. The
 * lookups run against the fixture's application, whose command manager one test changes and clears
 * again before it ends.
 */
#include "TooltipContent.h"

#include <Vendrall/Overlays/OverlaysTestSupport.h>

#include <vector>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall::Features::HelpOverlays;
using ostrel::Vendrall::Application;

// Adds nothing to its base, which supplies the application that the lookups take; the empty type
// gives these tests a suite name of their own.
struct TooltipTexts : Vendrall::testing::OverlayTest
{
};

/** Offers one command with its names and records nothing: the texts are all that is asked of it. */
struct NamedCommand final : juce::ApplicationCommandTarget
{
    // Shared by the button, the registration and the key mappings below; all three must use the
    // same id for the lookup to connect them.
    static constexpr juce::CommandID id = 100029;

    // Null ends the chain of targets here, so no other target is consulted after this one.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (id); }
    // The id is ignored because getAllCommands offers a single command, so the answer is the same
    // whichever id is passed.
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
    {
        // The first string is the short name, expected back as the tooltip title, and the second
        // is expected as its description. The category and the flags play no part in the checks.
        info.setInfo ("Play/Pause", "Starts or stops the playback", "Playback", 0);
    }
    bool perform (const InvocationInfo&) override { return true; }
};

TEST_F (TooltipTexts, EveryIdTheViewsSetGivesItsEnglishTitleAndDescription)
{
    struct Case
    {
        const char* id;
        // Bit values: 1 marks a region of the overview level and 2 a single control of the
        // detailed level.
        int mode;
        const char* title;
        const char* description;
    };
    // The strings are compared exactly, so line breaks and the spaces around them count: a changed
    // text in the application needs the same change here.
    const Case cases[]{
        {"tooltipOverview", 1, "Overview", "Navigate through the song\nand select your current loop region."},
        {"tooltipRightBar", 1, "Side bar",
         "Control volume balance,\nselect loop view mode\nand dial the step size."},
        {"tooltipBottomBar", 1, "Play bar",
         "Control your playback, bookmarks,\nmetronome, filtering, speed and pitch."},
        {"tooltipWaveformView", 1, "Waveform loop view",
         "Shows the loop region you're working on.\nAlso shows the chords and can be toggled to piano roll "
         "view.\nUse the navigation controls to move forward or expand/shrink the loop both ways."},
        {"tooltipPianoRollView", 1, "Piano roll loop view",
         "Shows the loop region you're working on.\nAlso shows the chords and can be toggled to waveform "
         "view.\nUse the navigation controls to move forward or expand/shrink the loop both ways."},
        {"tooltipFocusView", 1, "Focus",
         "Draw an rectangle around what you want to focus on.\nx-axis is the left-right panning and y-axis "
         "is the frequency."},
        {"tooltipEllipsisMenu", 1, "Export Menu",
         "Export the project, the audio loop or\nmidi (only available if notes have been added in "
         "pianoroll)"},
        {"tooltipMainMenu", 1, "Main Menu",
         "Switch between the current project,\nproject history, open file dialog and settings"},
        {"tooltipProjectSidebar", 1, "Project side bar",
         "View and edit musical song information.\nView, select and manage bookmarks and edit sections.\n"},
        {"tooltipProjectSidebarToggleButton", 2, "Project side bar toggle",
         "Open and close project side bar.\nView and edit song info.\nManage bookmarks and edit sections"},
        {"tooltipExpandOverviewButton", 2, "Overview expansion",
         "Expands the overview and shows \nthe full waveform and bookmarks (as little stars)."},
        {"tooltipBarNumbers", 2, "Time line",
         "Shows the current bar number. Click here to set\na new playback start position or\ndrag to set a "
         "temporary loop."},
        {"tooltipChordBar", 2, "Chords",
         "Shows the detected chords. Right click\n the chord to edit and long press to move or delete it."},
        {"tooltipKeyEditor", 2, "Current playback key",
         "Shows the current playback key.\nuse arrows or drag to pitch up and down."},
        {"tooltipTempoEditor", 2, "Current playback tempo",
         "Shows the current playback tempo.\nuse arrows or drag to change the tempo."},
        {"tooltipTempoButtons", 2, "Tempo shortcut buttons", "Quickly change the playback tempo."},
        {"tooltipStepSizeSpinner", 2, "Step size dial",
         "Choose the current stepsize. The step size\nis used for navigating through the song\nand for "
         "expanding or shrinking the current loop."},
        {"tooltipMixerToggle", 2, "Mixer", "Opens the mixer"},
        {"tooltipMixerBalanceFader", 2, "Balance Fader",
         "Balance the original song audio (blue)\n and the click and synths (red)."},
        {"tooltipPianoRollEditButton", 2, "Piano roll edit",
         "Draw notes in the pianoroll.\nClick to add a note, and click the note again to delete it.\nClick, "
         "hold and drag to add and resize a note.\n Drag a note at the left to move and at the right to "
         "resize it."},
        {"tooltipFxWindowButton", 2, "FX", "Opens the input FX plugins window"},
        {"tooltipExpandCollapseFocusView", 2, "Focus view toggle",
         "Click to expand or collapse the Focus view if enabled."},
        {"tooltipPianoRollEditToolbar", 2, "Edit quantization bar",
         "Shows the current quantization setting for piano roll editing.\nThe chosen quantization will apply "
         "to all notes added afterwards."},
        {"tooltipMetadata", 2, "Song info", "Shows cover, album title\nand artist if available"},
        {"tooltipEditKeyAndTime", 2, "Edit analysis results",
         "In case the analysis failed the results can be edited here."},
        {"tooltipKeyAndTempo", 2, "Key & tempo",
         "Shows detected key and tempo.\nCan be modified by clicking \"Edit Key & Time\"."},
        {"tooltipShowChords", 2, "Show Chords Toggle", "Enable/Disable the display of chords"},
        {"tooltipBookmarkSectionsTabs", 2, "Bookmark & sections tabs",
         "Switch between the list editors for\nbookmarks and sections below."},
        {"tooltipBookmarksList", 2, "Bookmark list editor",
         "Shows all bookmarks sorted by position.\nClick to select bookmark, click again to rename "
         "bookmark.\nAdd and remove bookmarks with the Star icon in the Play bar.\n Bookmarks are also shown "
         "in the expanded Overview bar. "},
        {"tooltipSectionsList", 2, "Section list editor",
         "Shows all sections sorted by position.\nClick to select section, click again to rename "
         "section.\nEdit sections by setting the boundaries of the\nnew section in the loop view and click "
         "the 'Create New Section' button."},
        {"tooltipCreateSection", 2, "Create a new section",
         "Create a new section from the current loop view. Adjust the boundaries of the loop view\nso that "
         "they match the new section you want to define and hit the button.\nThe new section will overwrite "
         "enclosed existing sections and\n adjust the boundaries of the adjacent ones."},
        {"tooltipKeyAndTimeEditor", 2, "Edit key and time signature",
         "Correct the key and time signature analysis results.\n Editing the key will also recalculate the "
         "chords.\n Editing the time signature will readjust the change the beat grid."},
        {"tooltipDownbeatEditor", 2, "Shift the downbeat",
         "In case the beat tracking is correct but\n the downbeat is wrong it can be shifted here."},
        {"tooltipEditBeatGridButton", 2, "Open the beat grid editor",
         "Allows to edit the beat & tempo tracking.\n Set the boundaries of the loop view to more than one "
         "bar.\n Open the beat grid editor and draw the real bar in the loop view.\n Adjust the bar until it "
         "loops perfectly and click the checkmark."},
        {"tooltipResetKeyAndTimeButton", 2, "Reset Edits",
         "Reverts all edits to its original state after initial analysis."},
    };
    for (const auto& c : cases)
    {
        // Adds the id to a failure message, since all the rows share the same expectations.
        SCOPED_TRACE (c.id);
        // A new component for each row, so no id or mode is carried over from the row before.
        juce::Component component;
        setTooltipId (component, c.id, c.mode);
        // These two getters take no level, so they give the texts for both kinds of row, including
        // regions.
        EXPECT_EQ (getTooltipTitle (component), c.title);
        EXPECT_EQ (getTooltipDescription (component), c.description);

        // With the overview level allowed, mode 1 and mode 2 both yield their texts: true widens
        // the answer and does not exclude the detailed controls.
        const auto withOverview = getTooltipContent (*application, &component, true);
        EXPECT_EQ (withOverview.title, c.title);
        EXPECT_EQ (withOverview.description, c.description);
        // The lookup for a single component leaves this field null; the search further down is
        // what fills it in.
        EXPECT_EQ (withOverview.component, nullptr);
        // Regions (mode 1) are explained only at the overview level; a plain component has no tooltip.
        const auto detailedOnly = getTooltipContent (*application, &component, false);
        // For example, "tooltipMixerToggle" has mode 2 and still gives "Mixer", while
        // "tooltipOverview" has mode 1 and gives an empty title.
        EXPECT_EQ (detailedOnly.title,
                   c.mode == TooltipMode::detailed ? juce::String (c.title) : juce::String());

        // The empty braces make the point (0, 0), which stands for no position. The component has
        // texts itself, so the search ends where it starts and names that component.
        const auto found = findTooltipContent (*application, &component, true, {});
        EXPECT_EQ (found.title, c.title);
        EXPECT_EQ (found.component, &component);
    }
}

TEST_F (TooltipTexts, ModesSilenceAComponentOrLetItFallThroughToItsOwnTooltip)
{
    // A button can carry a tooltip of its own, which lets the steps below tell apart texts by id,
    // the own tooltip and silence. They reuse this one button, so each mode set replaces the one
    // before.
    juce::TextButton chordBar;
    chordBar.setTooltip ("its own tooltip");
    setTooltipId (chordBar, "tooltipChordBar", TooltipMode::detailed);
    EXPECT_EQ (getTooltipTitle (chordBar), "Chords");
    // The mode is tested as a bit mask: 2 & 1 is 0, so this fails, while 2 & 3 in the next check
    // is 2. One shared bit is enough.
    EXPECT_FALSE (hasTooltipMode (chordBar, TooltipMode::overview));
    EXPECT_TRUE (hasTooltipMode (chordBar, TooltipMode::overview | TooltipMode::detailed));

    // Set to -1 the mode reads as none, yet as a bit mask it shares every bit: the id still counts.
    setTooltipMode (chordBar, -1);
    EXPECT_FALSE (getTooltipMode (chordBar).hasValue());
    // The detailed bit is still found, as -1 & 2 is 2, so the text by id wins over "its own
    // tooltip".
    EXPECT_EQ (getTooltipContent (*application, &chordBar, false).title, "Chords");
    // Set to 0 it holds 0, and the component says nothing at all, not even its own tooltip.
    setTooltipMode (chordBar, TooltipMode::none);
    // An assertion that stops the test, because the next line reads the value and needs one to be
    // there. This is also what separates 0 from -1, which reads as no value.
    ASSERT_TRUE (getTooltipMode (chordBar).hasValue());
    EXPECT_EQ (getTooltipMode (chordBar).value(), 0);
    // Asked with the wider level, so the silence cannot come from the level being too narrow.
    const auto silenced = getTooltipContent (*application, &chordBar, true);
    EXPECT_TRUE (silenced.title.isEmpty());
    EXPECT_TRUE (silenced.description.isEmpty());

    // An id without a mode never counts, but the component's own tooltip still does.
    juce::TextButton noMode;
    noMode.setTooltip ("plain");
    // The id is one with texts in the table ("Mixer"), so getting "plain" back shows that the
    // missing mode, not a missing text, rules it out.
    setTooltipId (noMode, "tooltipMixerToggle");
    EXPECT_EQ (getTooltipContent (*application, &noMode, true).title, "plain");

    // A region asked for the detailed level falls through to its own tooltip.
    juce::Label region;
    region.setTooltip ("region tooltip");
    setTooltipId (region, "tooltipOverview", TooltipMode::overview);
    // Mode 1 shares no bit with the detailed level, so the id is passed over; the next check
    // allows the overview level and the id's title takes precedence again.
    EXPECT_EQ (getTooltipContent (*application, &region, false).title, "region tooltip");
    EXPECT_EQ (getTooltipContent (*application, &region, true).title, "Overview");

    // A key missing from the table shows as the key itself.
    juce::Component unknown;
    // The keys are built from the id plus "Title" or "Description", which is why the two fallbacks
    // below differ in their endings.
    setTooltipId (unknown, "tooltipNothingLikeThis", TooltipMode::detailed);
    const auto missing = getTooltipContent (*application, &unknown, true);
    EXPECT_EQ (missing.title, "tooltipNothingLikeThisTitle");
    EXPECT_EQ (missing.description, "tooltipNothingLikeThisDescription");

    // A null component is valid input and gives an empty title. A search can meet this case when
    // no component lies under the pointer.
    EXPECT_TRUE (getTooltipContent (*application, nullptr, true).title.isEmpty());
}

TEST_F (TooltipTexts, ACommandButtonShowsTheCommandsNameAndItsKeysInBrackets)
{
    NamedCommand commandTarget;
    auto& commands = application->getCommandManager();

    juce::TextButton button;
    button.setTooltip ("button tooltip");
    // The last argument stops the button from generating a tooltip from the command itself, so a
    // command name in the result must come from the lookup.
    button.setCommandToTrigger (&commands, NamedCommand::id, false);
    // Not known to the command manager yet: the button's own tooltip.
    EXPECT_EQ (getTooltipContent (*application, &button, true).title, "button tooltip");
    EXPECT_TRUE (getTooltipContent (*application, &button, true).description.isEmpty());

    // Must come after the two checks above, which need the command to be unknown. From here on the
    // command's name replaces "button tooltip", although the button still holds that text.
    commands.registerAllCommandsForTarget (&commandTarget);
    struct Case
    {
        // Added in this order, which is also the order expected inside the brackets.
        std::vector<juce::KeyPress> keys;
        const char* title;
    };
    // No keys means no brackets at all; several keys share one pair, separated by a comma and a
    // space.
    const Case cases[]{
        {{}, "Play/Pause"},
        {{juce::KeyPress (juce::KeyPress::spaceKey)}, "Play/Pause [spacebar]"},
        {{juce::KeyPress (juce::KeyPress::spaceKey),
          juce::KeyPress ('p', juce::ModifierKeys::ctrlModifier, 0)},
         "Play/Pause [spacebar, ctrl + P]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto& mappings = *commands.getKeyMappings();
        // Starts each row with no keys assigned, so the title reflects that row's list alone.
        mappings.clearAllKeyPresses (NamedCommand::id);
        for (const auto& key : c.keys)
            mappings.addKeyPress (NamedCommand::id, key);
        // Looked up again after the keys change, on the same button: the title has to follow the
        // current mappings.
        const auto content = getTooltipContent (*application, &button, true);
        EXPECT_EQ (content.title, c.title);
        EXPECT_EQ (content.description, "Starts or stops the playback");
    }
    // Detaches the button from the command manager before the command is removed from it, so the
    // button is no longer tied to the manager when the commands are cleared.
    button.setCommandToTrigger (nullptr, 0, false);
    commands.clearCommands();
}

TEST_F (TooltipTexts, TheSearchClimbsTheParentsAndAsksSiblingsOnlyUnderAGivenPosition)
{
    // A panel with an explained control, a transparent layer over everything, and a child of the
    // control that has texts of its own; the panel sits at (100, 200) on the screen.
    juce::Component window, panel, layer, inner, plain, plainChild;
    juce::TextButton control;
    // The window has no parent, so its position serves as the screen offset for everything inside
    // it.
    window.setBounds (100, 200, 800, 600);
    window.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 800, 600);
    panel.addAndMakeVisible (control);
    // On the screen this covers x from 150 to 250 and y from 260 to 300. Less 2 pixels on each
    // side, x from 152 to 248 and y from 262 to 298 remain.
    control.setBounds (50, 60, 100, 40);
    control.addAndMakeVisible (inner);
    // Fills the control completely, so a point over the control is over this child too. The rows
    // that expect the control therefore also show that a sibling's children are not asked.
    inner.setBounds (0, 0, 100, 40);
    // A sibling without texts of its own whose child has some: the child is never asked.
    panel.addAndMakeVisible (plain);
    plain.setBounds (300, 60, 100, 40);
    plain.addAndMakeVisible (plainChild);
    plainChild.setBounds (0, 0, 100, 40);
    setTooltipId (plainChild, "tooltipChordBar", TooltipMode::detailed);
    panel.addAndMakeVisible (layer);
    // Added last, the layer lies above its siblings and covers them, so the pointer would hit it
    // first. It has no texts, which forces the search to look elsewhere.
    layer.setBounds (panel.getLocalBounds());
    // The outermost fallback. It has the overview mode, so a climb that reaches it finds "Play
    // bar" when that level is allowed and nothing otherwise.
    setTooltipId (window, "tooltipBottomBar", TooltipMode::overview);
    setTooltipId (control, "tooltipTempoButtons", TooltipMode::detailed);
    setTooltipId (inner, "tooltipMixerToggle", TooltipMode::detailed);

    struct Case
    {
        const char* name;
        juce::Point<int> screen;
        bool overview;
        // Null marks a row where nothing should be found; the loop then checks the empty title and
        // skips the component.
        juce::Component* component;
        const char* title;
    };
    // The sums spell out window offset, position in the panel and distance into the component.
    // "just inside" is (152, 262), the first point that counts, and "at the edge" is (151, 261),
    // one pixel short of it in both directions.
    const Case cases[]{
        // Without a position the siblings are never asked: the layer's parents are climbed.
        {"no position", {0, 0}, true, &window, "Play bar"},
        {"no position, detailed only", {0, 0}, false, nullptr, ""},
        // Inside the control's screen bounds less 2 pixels: the control below the layer.
        {"over the control", {100 + 50 + 10, 200 + 60 + 10}, true, &control, "Tempo shortcut buttons"},
        {"just inside", {100 + 50 + 2, 200 + 60 + 2}, true, &control, "Tempo shortcut buttons"},
        // Within 2 pixels of its edge it does not count, and neither do its children.
        {"at the edge", {100 + 50 + 1, 200 + 60 + 1}, true, &window, "Play bar"},
        {"beside it", {100 + 40, 200 + 60 + 10}, true, &window, "Play bar"},
        {"over a sibling whose child has texts", {100 + 300 + 10, 200 + 60 + 10}, true, &window, "Play bar"},
        {"beside it, detailed only", {100 + 40, 200 + 60 + 10}, false, nullptr, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each search starts at the layer, whatever the position; the point only decides whether a
        // sibling is asked before the climb goes on to the parents.
        const auto found = findTooltipContent (*application, &layer, c.overview, c.screen);
        EXPECT_EQ (found.title, c.title);
        if (c.component != nullptr)
        {
            EXPECT_EQ (found.component, c.component);
        }
    }

    // Climbing from inside: the nearest ancestor with texts gives them.
    juce::Component deep;
    // This child has no id and no tooltip. Its parent answers with "Mixer" before the climb can
    // reach the control's "Tempo shortcut buttons" or the window's "Play bar".
    inner.addAndMakeVisible (deep);
    const auto fromDeep = findTooltipContent (*application, &deep, true, {});
    EXPECT_EQ (fromDeep.title, "Mixer");
    EXPECT_EQ (fromDeep.component, &inner);
}

} // namespace
