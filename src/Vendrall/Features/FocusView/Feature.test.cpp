// The focus feature in the real main window: its commands through keys and the command manager, and its
// loop-view content following "isFocusExpanded" one turn later, from the button, a bookmark or undo.

#include "FocusViewWindowTestSupport.h"

#include <Vendrall/Overlays/TooltipIds.h>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::FocusView;
using State = Model::FocusState;

// Adds to the window fixture the helpers for running a command, reading its enabled and ticked
// flags, and expressing a child's bounds in the content's coordinates.
struct FocusFeature : Features::FocusView::testing::FocusViewWindowTest
{
    bool invoke (juce::CommandID id)
    {
        // The call is synchronous and returns false for a disabled command, which the rules test
        // relies on. The pump afterwards runs work that the command put on the message queue.
        const bool done = application->getCommandManager().invokeDirectly (id, false);
        uitest::pump (5);
        return done;
    }
    bool isActive (juce::CommandID id)
    {
        // The framework stores the disabled state as a flag, so a command is active when that bit
        // is clear.
        return (commandInfo (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }
    bool isTicked (juce::CommandID id)
    {
        return (commandInfo (id).flags & juce::ApplicationCommandInfo::isTicked) != 0;
    }
    juce::Rectangle<int> inContent (juce::Component& c)
    {
        // Converting to the content's coordinates lets the layout checks compare against the
        // content's own local bounds.
        return content().getLocalArea (&c, c.getLocalBounds());
    }
};

// Checks the registration from the outside: the four ids, their looked-up texts, category and
// default key, and that the command manager resolves each id to this feature's own target.
TEST_F (FocusFeature, TheFourCommandsWithTheirTextsKeyAndCategoryInTheFeaturesOwnTarget)
{
    juce::Array<juce::CommandID> ids;
    feature->getCommandTarget()->getAllCommands (ids);
    // Sorted so that the comparison does not depend on the order of registration.
    ids.sort();
    EXPECT_EQ (ids, juce::Array<juce::CommandID> (100012, 100013, 100014, 100015));

    struct Case
    {
        juce::CommandID id;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {100012, "Toggle focus mode", "Switch between Focus On, Focus Inverse and Focus Off"},
        {100013, "Invert focus", "Switch between Focus Inverse and Focus On"},
        {100014, "Bypass focus", "Bypass focus, audio will not be processed by it"},
        {100015, "Delete selected focus", "Delete the currently selected focus rectangle"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto info = commandInfo (c.id);
        EXPECT_EQ (info.shortName, c.name);
        EXPECT_EQ (info.description, c.description);
        EXPECT_EQ (info.categoryName, "Playback");
        EXPECT_EQ (application->getCommandManager().getFirstCommandTarget (c.id),
                   feature->getCommandTarget());
        // Of the four, toggle focus mode alone has a default key, a plain f without modifiers; the
        // others must report an empty list.
        const auto expectedKeys = c.id == 100012 ? juce::Array<juce::KeyPress> (juce::KeyPress ('f'))
                                                 : juce::Array<juce::KeyPress>();
        EXPECT_EQ (info.defaultKeypresses, expectedKeys);
    }
    EXPECT_EQ (Features::HelpOverlays::getTooltipId (content()), "tooltipFocusView");
    EXPECT_EQ (Features::HelpOverlays::getTooltipMode (content()).value(),
               Features::HelpOverlays::TooltipMode::overview);
}

// Covers the enabling test of the toggle command and its cycle, first through the key and then
// through a click on the button in the window.
TEST_F (FocusFeature, TheKeyFCyclesTheFocusStatesOnlyWithAnAnalysedSongAndTheBottomBarButtonToo)
{
    // No analysed song: disabled, nothing changes.
    EXPECT_FALSE (isActive (100012));
    uitest::pressKey (peer(), juce::KeyPress ('f'));
    EXPECT_EQ (focusModel().state.get(), State::disabled);

    analyse();
    EXPECT_TRUE (isActive (100012));
    // The cycle has three states, so the fourth press proves that it wraps round. It leaves the
    // state at enabled, from which the button click below has to reach enabledInverted.
    for (const auto expected : {State::enabled, State::enabledInverted, State::disabled, State::enabled})
    {
        uitest::pressKey (peer(), juce::KeyPress ('f'));
        EXPECT_EQ (focusModel().state.get(), expected);
    }

    // The bottom bar's focus button triggers the same command.
    auto* focusButton = [this]() -> juce::Button*
    {
        // Searches the component tree depth first and returns the first button named "Focus", or
        // null when there is none.
        std::function<juce::Button*(juce::Component&)> find = [&] (juce::Component& c) -> juce::Button*
        {
            if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && b->getName() == "Focus")
                return b;
            for (auto* child : c.getChildren())
                if (auto* found = find (*child))
                    return found;
            return nullptr;
        };
        return find (window());
    }();
    // Fatal, because the pointer is dereferenced in the lines that follow.
    ASSERT_NE (focusButton, nullptr);
    ASSERT_TRUE (focusButton->isShowing());
    // The click is sent to the window's peer, so the button's centre has to be converted to window
    // coordinates first.
    const auto centre =
        window().getLocalPoint (focusButton, focusButton->getLocalBounds().getCentre()).toFloat();
    uitest::click (peer(), centre);
    // Waits for the state instead of reading it at once, since a button may trigger its command
    // through a later message.
    EXPECT_TRUE (uitest::pumpUntil ([this] { return focusModel().state.get() == State::enabledInverted; }));
}

// Runs the three remaining commands from chosen starting states and checks the flags before the
// call and the model after it.
TEST_F (FocusFeature, InvertBypassAndDeleteFollowTheirRules)
{
    analyse();
    struct Case
    {
        juce::CommandID id;
        State before;
        bool notBypassed;
        bool active, ticked;
        State after;
        bool notBypassedAfter;
    };
    const Case cases[] = {
        // Invert: 1 and 2 swap, 0 stays; disabled while bypassed.
        {100013, State::disabled, true, true, false, State::disabled, true},
        {100013, State::enabled, true, true, false, State::enabledInverted, true},
        {100013, State::enabledInverted, true, true, false, State::enabled, true},
        {100013, State::enabled, false, false, false, State::enabled, false},
        // Bypass: always enabled, ticked while not bypassed, flips "isNotBypassed".
        {100014, State::enabled, true, true, true, State::enabled, false},
        {100014, State::enabled, false, true, false, State::enabled, true},
        // Delete: only the state becomes enabled.
        {100015, State::disabled, true, true, false, State::enabled, true},
        {100015, State::enabledInverted, false, true, false, State::enabled, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String ((int)c.before) +
                      (c.notBypassed ? "" : " bypassed"));
        // Both properties are written straight to the model, which makes a row independent of what
        // the row before it left behind.
        focusModel().state.set (c.before);
        focusModel().isNotBypassed.set (c.notBypassed);
        // The flags have to be read before the invocation, which can change them: bypassing clears
        // its own tick.
        EXPECT_EQ (isActive (c.id), c.active);
        EXPECT_EQ (isTicked (c.id), c.ticked);
        // The return value must equal the active flag. In the row that inverts a bypassed focus
        // the command is refused, and the state stays enabled.
        EXPECT_EQ (invoke (c.id), c.active);
        EXPECT_EQ (focusModel().state.get(), c.after);
        EXPECT_EQ (focusModel().isNotBypassed.get(), c.notBypassedAfter);
    }
    // The delete command leaves the region to the "Discard" button.
    application->getController<FocusController>()->setFocusRanges (
        {MusicTheory::Frequency (200.0), MusicTheory::Frequency (400.0)}, {-0.5, 0.5});
    // Deleting changes the state alone, so the azimuth range set just before must still be there
    // afterwards.
    invoke (100015);
    EXPECT_EQ (focusModel().azimuthRange.get(), juce::Range<double> (-0.5, 0.5));
}

// Walks the pane through collapse, a click that expands it and an undo, separating what changes at
// once from what waits for the message loop.
TEST_F (FocusFeature, ExpandAndCollapseFollowThePropertyOneLoopTurnLaterFromTheButtonAndFromUndo)
{
    showExpanded();
    auto& button = content().getImpl().expandCollapseButton;
    // Expanded means the button fills the left column at full height and the focus view takes
    // exactly the rest.
    const auto expandedLayout = [&]
    {
        return focus().isVisible() &&
               inContent (button) ==
                   juce::Rectangle<int> (0, 0, LoopViewContent::expandedButtonWidth, content().getHeight()) &&
               inContent (focus()) ==
                   content().getLocalBounds().withTrimmedLeft (LoopViewContent::expandedButtonWidth);
    };
    // Collapsed means the focus view is hidden and the button covers the whole content, whatever
    // width that has at the moment.
    const auto collapsedLayout = [&]
    { return !focus().isVisible() && inContent (button) == content().getLocalBounds(); };
    ASSERT_TRUE (expandedLayout());
    EXPECT_TRUE (button.getToggleState());
    // Remembered so that expanding again can be checked to restore the same width.
    const int expandedWidth = content().getWidth();

    // Collapsed from elsewhere (a bookmark): the button at once, the layout a turn later.
    viewState().isFocusExpanded.set (false);
    // The button shares its toggle value with the property, so it changes immediately. The focus
    // view is still visible because the queued callback has not run yet.
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (focus().isVisible());
    uitest::pump (5);
    EXPECT_TRUE (collapsedLayout());
    // The main view narrows the content to its collapsed width.
    EXPECT_TRUE (uitest::pumpUntil (
        [&] { return content().getWidth() == Features::MainView::Main::collapsedFocusWidth; }));

    // A click on the button expands, as one undoable step; undo collapses again.
    auto& undo = application->getUndoManager();
    // Starts a transaction for the click's change, so that the undo below takes back that change
    // and not an earlier one.
    undo.beginNewTransaction();
    uitest::click (peer(), window().getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat());
    // The click writes the property synchronously; the width and layout follow later and are
    // therefore waited for.
    EXPECT_TRUE (viewState().isFocusExpanded.get());
    EXPECT_TRUE (
        uitest::pumpUntil ([&] { return content().getWidth() == expandedWidth && expandedLayout(); }));
    undo.beginNewTransaction();
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (viewState().isFocusExpanded.get());
    EXPECT_FALSE (button.getToggleState());
    // The undo changes the property like any other write, so the layout again follows through the
    // queued callback.
    EXPECT_TRUE (uitest::pumpUntil (collapsedLayout));
    EXPECT_EQ (Features::HelpOverlays::getTooltipId (button), "tooltipExpandCollapseFocusView");
}

// Compares the placed icon with the image's own bounds, so the test holds for whatever size the
// icon has.
TEST_F (FocusFeature, TheExpandButtonsIconSitsCentredOnePixelLeftAndFivePixelsDown)
{
    showExpanded();
    auto& button = content().getImpl().expandCollapseButton;
    auto* image = button.getCurrentImage();
    ASSERT_NE (image, nullptr);
    const auto own = image->getDrawableBounds();
    const auto placed = button.getImageBounds();
    EXPECT_EQ (placed.getWidth(), own.getWidth());
    EXPECT_EQ (placed.getY(), own.getY() + 5.0f);
    // The tolerance covers the truncation to whole pixels. An icon 9 wide at x 0 in a 24-pixel
    // button lands at 6, with its centre at 10.5 instead of 11.
    EXPECT_NEAR (placed.getCentreX(), button.getWidth() / 2.0f - 1.0f, 1.0f);
}

// Checks the collapsed pane's background colour and that the quit notification releases the
// shadow.
TEST_F (FocusFeature, TheContentPaintsItsBackgroundAndHandsItsShadowBackBeforeQuitting)
{
    showExpanded();
    viewState().isFocusExpanded.set (false);
    // Lets the queued collapse finish before the picture is taken.
    uitest::pump (20);
    const auto picture = uitest::render (content());
    const auto background = content().findColour (LoopViewContent::backgroundColourId);
    // Below the chevron: the plain background.
    EXPECT_EQ (picture.getPixelAt (content().getWidth() / 2, content().getHeight() - 3), background);
    EXPECT_NE (content().getImpl().dropShadower, nullptr);
    // Calls the listener method directly, so the release can be checked without ending the
    // application. The content's destructor later meets the null pointer and accepts it.
    content().getImpl().applicationAboutToQuit();
    EXPECT_EQ (content().getImpl().dropShadower, nullptr);
}

} // namespace
