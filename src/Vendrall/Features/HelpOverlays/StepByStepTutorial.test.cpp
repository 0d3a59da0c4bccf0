// The tutorial overlay over the help tests' window, driven by small scripts of the tests' own: the
// natives' calling rules, the highlights, the layout and the ways a tutorial ends. The demo song's
// set-up and the built-in lesson run in the start-up folder's tests, over the whole application.

#include "HelpOverlaysTestSupport.h"
#include "StepByStepTutorial.h"

#include <gtest/gtest.h>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using Features::HelpOverlays::StepByStepTutorial;

// Builds on the shared help test window and adds controls for a script to highlight. Each test
// calls start with a script, waits for a button text to know how far the script has got, checks
// the overlay's inner state, then presses on.
struct TutorialTest : Vendrall::testing::HelpTest
{
    TutorialTest()
    {
        // Two controls of one id, the second inside the first, and a command button of the play
        // command beside them.
        twin.setBounds (20, 10, 60, 30);
        inner.setBounds (5, 5, 20, 20);
        twin.addAndMakeVisible (inner);
        // The outer and the nested control carry the same id on purpose, so one lookup by id has
        // to find both.
        Features::HelpOverlays::setTooltipId (twin, "tooltipTwin",
                                              Features::HelpOverlays::TooltipMode::detailed);
        Features::HelpOverlays::setTooltipId (inner, "tooltipTwin",
                                              Features::HelpOverlays::TooltipMode::detailed);
        bottomBar.addAndMakeVisible (twin);
        // A third holder of the id that the highlighting test expects to be left out because it is
        // not visible.
        Features::HelpOverlays::setTooltipId (hiddenToggle, "tooltipTwin",
                                              Features::HelpOverlays::TooltipMode::detailed);
        playButton.setBounds (900, 40, 60, 40);
        // Binding the command is what lets a script find this button by the command's name instead
        // of by a tooltip id.
        playButton.setCommandToTrigger (&application->getCommandManager(), playPauseCommand, false);
        inner.onClick = [this] { ++innerClicks; };
        bottomBar.addAndMakeVisible (playButton);
    }

    // The overlay is closed here, while the controls it may still have highlighted are alive; they
    // are members of this class and go right after this body.
    ~TutorialTest() override
    {
        // The pointer is null when nothing was started or the tutorial has already ended, and then
        // there is nothing to close.
        if (tutorial != nullptr)
            if (auto* container = tutorial->getHideToken().getContainer())
                container->closeNow (false);
        // Lets messages left over from closing run before the window itself is torn down.
        uitest::pump (5);
    }

    // Needs a live tutorial; callers that may run after an ending check the pointer first.
    StepByStepTutorial::Impl& impl() { return tutorial->getImpl(); }

    /** Shows a tutorial running the script over the window. */
    void start (const juce::String& script)
    {
        token = StepByStepTutorial::place (*application,
                                           std::make_unique<StepByStepTutorial> (*application, script));
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_FALSE (token.isEmpty());
        tutorial = dynamic_cast<StepByStepTutorial*> (token.getContainer()->getOverlay());
        ASSERT_NE (tutorial, nullptr);
        // Keyboard focus marks the overlay as ready, and the escape ending depends on it. A
        // timeout is not reported here but shows up in the checks that follow.
        uitest::pumpUntil ([this] { return tutorial->hasKeyboardFocus (false); });
    }

    /** Waits until the script shows the continue button with this text. */
    bool waitForButton (const juce::String& text)
    {
        // Text and visibility are both required, since a button that is hidden between two waits
        // may still carry its earlier text. The null check covers a tutorial that ends while this
        // polls.
        return uitest::pumpUntil (
            [this, text]
            {
                return tutorial != nullptr && impl().continueButton.isVisible() &&
                       impl().continueButton.getButtonText() == text;
            });
    }

    void pressContinue()
    {
        // The press goes through the window's peer as a mouse click, so it also fails if something
        // covers the button.
        auto& button = impl().continueButton;
        uitest::click (peer(), centreOf (button));
    }

    bool isTutorialRunning() const { return feature->isTutorialRunning(); }

    /** Waits until the tutorial is gone. */
    bool waitUntilGone()
    {
        return uitest::pumpUntil ([this] { return tutorial == nullptr; });
    }

    // The id given to playButton; scripts reach the same button under the name "PlayPause".
    static constexpr int playPauseCommand = 100029;
    juce::Component twin;
    juce::TextButton inner{"inner"};
    // Disabled, as its command is nobody's here, but highlighted all the same.
    juce::TextButton playButton{"play"};
    // Counts the clicks that got through the overlay to the nested button.
    int innerClicks = 0;
    OverlayPlacer::HideToken token;
    // Becomes null by itself when the overlay is deleted, which is what waitUntilGone polls for.
    juce::Component::SafePointer<StepByStepTutorial> tutorial;
};

// The script mixes valid calls with ones that must do nothing, and pauses at three buttons so that
// each stretch can be checked on its own.
TEST_F (TutorialTest, NativesDoNothingWithTooFewArgumentsOrAnotherThisAndTakeTextsAsTheyCome)
{
    ASSERT_TRUE (hasDisplay);
    start (R"js(
        Tutorial.showMessage (42);
        Tutorial.showMessage();
        var taken = Tutorial.showMessage;
        taken ("taken out");
        Tutorial.highlightComponentWithTooltipId ("tooltipTempoEditor");
        Tutorial.showTooltip ("only a title");
        Tutorial.highlightCommandButton ("NoSuchCommand");
        Tutorial.highlightComponentWithTooltipId ("");
        Tutorial.highlightComponentWithTooltipId();
        Tutorial.sleep ("5 ms");
        Tutorial.waitForButton ("First");
        Tutorial.showTooltip ("Tempo", "The tempo of the song", "ignored");
        Tutorial.waitForButton (7);
        Tutorial.resetHighlights();
        Tutorial.showTooltip ("Nothing", "to point at");
        Tutorial.waitForButton ("Last");
    )js");

    ASSERT_TRUE (waitForButton ("First"));
    // The number became text, and neither the call without arguments nor the function called apart
    // from its object replaced it.
    EXPECT_EQ (impl().messageLabel.getText(), "42");
    // A title without a description is one argument too few, so no popup appeared although a
    // control was highlighted.
    EXPECT_FALSE (impl().tooltipPopup.isVisible());
    // Only the tempo editor is listed: the unknown command and the empty or absent id neither
    // added an entry nor cleared the earlier one.
    ASSERT_EQ (impl().highlightedComponents.size(), 1u);
    EXPECT_EQ (impl().highlightedComponents[0].getComponent(), &tempoEditor);

    pressContinue();
    ASSERT_TRUE (waitForButton ("7"));
    EXPECT_TRUE (impl().tooltipPopup.isVisible());
    // The popup shows its title in capitals, so "Tempo" from the script reads "TEMPO"; the surplus
    // third argument leaves no trace.
    EXPECT_EQ (impl().tooltipPopup.getTitleLabel().getText(), "TEMPO");
    EXPECT_EQ (impl().tooltipPopup.getDescriptionLabel().getText(), "The tempo of the song");
    // Beside the control it explains.
    const auto target = tutorial->getLocalArea (&tempoEditor, tempoEditor.getLocalBounds());
    // The popup keeps its target in the tutorial's coordinates, hence the conversion from the
    // editor's own.
    EXPECT_EQ (impl().tooltipPopup.getTargetArea(), target);

    pressContinue();
    ASSERT_TRUE (waitForButton ("Last"));
    EXPECT_TRUE (impl().highlightedComponents.empty());
    // With the highlights reset there is nothing to point at, so the later showTooltip call leaves
    // the popup hidden.
    EXPECT_FALSE (impl().tooltipPopup.isVisible());
    EXPECT_TRUE (isTutorialRunning());

    // Nothing follows this wait in the script, so the press lets it run out and the tutorial ends
    // by itself.
    pressContinue();
    EXPECT_TRUE (waitUntilGone());
    EXPECT_FALSE (isTutorialRunning());
}

TEST_F (TutorialTest, EveryVisibleMatchIsUndimmedOutlinedAndClickableAndThePopupPointsAtTheFirst)
{
    ASSERT_TRUE (hasDisplay);
    start (R"js(
        Tutorial.highlightComponentWithTooltipId ("tooltipTwin");
        Tutorial.highlightCommandButton ("PlayPause");
        Tutorial.showTooltip ("Twins", "Two of a kind");
        Tutorial.waitForButton ("Next");
    )js");
    ASSERT_TRUE (waitForButton ("Next"));

    // The hidden control of the same id is left out; the nested one is in, after its parent.
    std::vector<juce::Component*> found;
    for (const auto& c : impl().highlightedComponents)
        found.push_back (c.getComponent());
    // The order matters as well as the content: matches are appended call by call, and the popup
    // takes the first entry as its target.
    EXPECT_EQ (found, (std::vector<juce::Component*>{&twin, &inner, &playButton}));
    EXPECT_EQ (impl().tooltipPopup.getTargetArea(), tutorial->getLocalArea (&twin, twin.getLocalBounds()));

    // Clicks reach the highlighted controls only; the outline's margin is not the control.
    const auto play = tutorial->getLocalArea (&playButton, playButton.getLocalBounds());
    // A false hit test means the overlay does not claim the point, so the mouse event falls
    // through to the control underneath.
    EXPECT_FALSE (tutorial->hitTest (play.getCentreX(), play.getCentreY()));
    // One pixel outside the button already belongs to the overlay, although the outline is drawn
    // there.
    EXPECT_TRUE (tutorial->hitTest (play.getX() - 1, play.getCentreY()));
    EXPECT_TRUE (tutorial->hitTest (play.getRight() + 1, play.getCentreY()));
    const auto tempo = tutorial->getLocalArea (&tempoEditor, tempoEditor.getLocalBounds());
    // This script does not highlight the tempo editor, so the overlay keeps its clicks.
    EXPECT_TRUE (tutorial->hitTest (tempo.getCentreX(), tempo.getCentreY()));

    auto* content = window().getContent();
    // Remembered so that the check below measures only the clicks made here.
    const int contentClicks = content->clicks;
    uitest::click (peer(), centreOf (inner));
    EXPECT_EQ (innerClicks, 1);
    // Neither this button nor the bare content is highlighted, so both clicks must stop at the
    // overlay.
    uitest::click (peer(), centreOf (plainButton));
    uitest::click (peer(), window().getLocalPoint (content, juce::Point<int> (300, 300)).toFloat());
    EXPECT_EQ (content->clicks, contentClicks);
    EXPECT_EQ (innerClicks, 1);

    // Dimmed everywhere but over the highlighted controls, which show as they are, outlined.
    uitest::pump (50);
    // The common parent is rendered so that the picture holds the overlay blended with what lies
    // below it; every sample point is converted to its coordinates.
    auto& contentComponent = *window().getContentComponent();
    const auto picture = uitest::render (contentComponent);
    const auto at = [&contentComponent] (juce::Component& c, juce::Point<int> p)
    { return contentComponent.getLocalPoint (&c, p); };
    const auto pixel = [&picture] (juce::Point<int> p) { return picture.getPixelAt (p.x, p.y); };
    // The expected colour of a white surface seen through the dimming layer.
    const auto dimmed =
        juce::Colours::white.overlaidWith (tutorial->findColour (StepByStepTutorial::dimmingColourId));
    // The tolerance of 2 allows for rounding when the colours are blended.
    EXPECT_LE (uitest::colourDistance (pixel (at (*content, {300, 300})), dimmed), 2);
    EXPECT_LE (uitest::colourDistance (pixel (at (tempoEditor, {10, 10})), dimmed), 2);
    // The point (2, 2) lies outside the nested button, which starts at (5, 5), and must be exactly
    // white, with no dimming at all.
    EXPECT_EQ (pixel (at (twin, {2, 2})), juce::Colours::white);
    const auto outline = tutorial->findColour (StepByStepTutorial::outlineColourId);
    // Two pixels left of the button at half its height of 40, which falls inside the outline.
    EXPECT_LE (uitest::colourDistance (pixel (at (playButton, {-2, 20})), outline), 2);
    Vendrall::testing::keepScreenshot (
        picture, juce::File (VENDRALL_HELPOVERLAYS_SCREENSHOTS).getChildFile ("tutorial-highlights.png"));

    // A highlighted control that goes away is skipped, and its place is dimmed again.
    const auto inTwin = tutorial->getLocalPoint (&twin, juce::Point<int> (2, 2));
    // The point was converted while the control was still in the window; once removed, it shares
    // no parent with the tutorial to convert through.
    EXPECT_FALSE (tutorial->hitTest (inTwin.x, inTwin.y));
    // The control is removed but not deleted, so a weak pointer to it stays valid and the overlay
    // has to notice that it no longer shows.
    bottomBar.removeChildComponent (&twin);
    EXPECT_TRUE (tutorial->hitTest (inTwin.x, inTwin.y));
}

TEST_F (TutorialTest, TheMessageIsAsWideAsItsWidestLineCentredAndTheButtonMakesRoomBelowIt)
{
    ASSERT_TRUE (hasDisplay);
    // The message's middle line is the longest, so a width taken from the first or last line would
    // fail.
    start (R"js(
        Tutorial.showMessage ("A short line\nand a much longer second line of the message\nend");
        Tutorial.sleep (0);
        Tutorial.waitForButton ("Next");
    )js");
    ASSERT_TRUE (waitForButton ("Next"));

    auto& label = impl().messageLabel;
    const auto font = label.getFont();
    const auto widest = font.getStringWidthFloat ("and a much longer second line of the message");
    // The label is 3 pixels wider than the longest line; the tolerance covers rounding to whole
    // pixels.
    EXPECT_NEAR (label.getWidth(), widest + 3.0f, 1.0f);
    // The height is ten times the font's height whatever the number of lines, three here: a font
    // height of 20 would give 200.
    EXPECT_NEAR (label.getHeight(), font.getHeight() * 10.0f, 1.0f);
    EXPECT_NEAR (label.getBounds().getCentreX(), tutorial->getWidth() / 2, 1);

    auto& button = impl().continueButton;
    EXPECT_EQ (button.getWidth(), 100);
    EXPECT_EQ (button.getHeight(), 50);
    EXPECT_NEAR (button.getBounds().getCentreX(), tutorial->getWidth() / 2, 1);
    EXPECT_GE (button.getY(), label.getBottom());
    // Making room for the button moves the message's centre above the middle of the overlay.
    EXPECT_LT (label.getBounds().getCentreY(), tutorial->getHeight() / 2);

    // Without the button the message sits in the middle.
    pressContinue();
    // The script ends after this button, so the tutorial may be gone before the hidden button is
    // ever seen; both outcomes end the wait.
    ASSERT_TRUE (
        uitest::pumpUntil ([this] { return tutorial == nullptr || !impl().continueButton.isVisible(); }));
    if (tutorial != nullptr)
    {
        // Runs the layout directly, so that the check sees the positions for a hidden button.
        impl().resized();
        EXPECT_NEAR (label.getBounds().getCentreY(), tutorial->getHeight() / 2, 1);
    }

    // The close button: 90 by 27, centred at the top edge.
    EXPECT_EQ (impl().closeButton.getBounds(),
               juce::Rectangle<int> (2 + (tutorial->getWidth() - 4 - 90) / 2, 2, 90, 27));
}

/** How a tutorial is ended while its script waits for its button. */
enum class Ending
{
    scriptError,
    closeButton,
    escape,
    // Announced to the application's listeners only; the test process goes on.
    quit
};

struct EndingCase
{
    // Names the case in failure messages.
    const char* name;
    Ending ending;
};

// The four endings run one after another in the same window, so a flag or overlay left by one
// would disturb the next.
TEST_F (TutorialTest, EveryEndingClearsTheFlagAndRemovesTheOverlayAndOnlyAFailingScriptShowsAnError)
{
    ASSERT_TRUE (hasDisplay);
    for (const auto& c : {EndingCase{"error", Ending::scriptError}, EndingCase{"close", Ending::closeButton},
                          EndingCase{"escape", Ending::escape}, EndingCase{"quit", Ending::quit}})
    {
        SCOPED_TRACE (c.name);
        // The failing script calls a function that does not exist after its first button. In both
        // scripts the second wait only keeps the tutorial from ending by itself.
        start (c.ending == Ending::scriptError ? R"js(
            Tutorial.waitForButton ("Next");
            Tutorial.noSuchNative();
            Tutorial.waitForButton ("Never");
        )js"
                                               : R"js(
            Tutorial.waitForButton ("Next");
            Tutorial.waitForButton ("Never");
        )js");
        ASSERT_TRUE (waitForButton ("Next"));
        EXPECT_TRUE (isTutorialRunning());

        switch (c.ending)
        {
        case Ending::scriptError:
            // Resumes the script, which then runs into the missing function.
            pressContinue();
            break;
        case Ending::closeButton:
            uitest::click (peer(), centreOf (impl().closeButton));
            break;
        case Ending::escape:
            // The key reaches the tutorial because start waited for its focus; true means that it
            // was handled.
            EXPECT_TRUE (uitest::pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
            break;
        case Ending::quit:
            application->callListeners ([] (Application::Listener& l) { l.applicationAboutToQuit(); });
            break;
        }

        if (c.ending == Ending::scriptError)
        {
            // The message stays while the overlay fades.
            ASSERT_TRUE (uitest::pumpUntil (
                [this] {
                    // A tutorial that is already gone ends the wait early, and the assertion after
                    // it then reports the missing message.
                    return tutorial == nullptr ||
                           impl().messageLabel.getText() == "Could not execute tutorial script.";
                }));
            ASSERT_NE (tutorial, nullptr);
            EXPECT_FALSE (impl().continueButton.isVisible());
        }
        else if (tutorial != nullptr)
        {
            // Neither script shows a message, so any text here would be an error wrongly reported
            // for an ordinary ending.
            EXPECT_EQ (impl().messageLabel.getText(), "");
        }

        EXPECT_TRUE (waitUntilGone());
        EXPECT_FALSE (isTutorialRunning());
        // Searches for the overlay itself, which the flag alone would not prove gone.
        EXPECT_TRUE (findOverlays<StepByStepTutorial>().empty());
    }
}

TEST_F (TutorialTest, AStopBeforeTheButtonIsShownEndsTheWaitAtOnce)
{
    ASSERT_TRUE (hasDisplay);
    start (R"js(
        Tutorial.waitForButton ("Next");
    )js");
    // The close button's press comes before the message loop could show the button.
    impl().closeButton.onClick();
    // The script's button is never pressed, so the tutorial can only go if the stop releases the
    // waiting script.
    EXPECT_TRUE (waitUntilGone());
    EXPECT_FALSE (isTutorialRunning());
}

// Starts from the plain overlay fixture, without the help tests' main window, so the test has to
// add the help feature itself.
struct UnplacedTutorialTest : Vendrall::testing::OverlayTest
{
};

TEST_F (UnplacedTutorialTest, ATutorialThatCannotBePlacedIsGoneAtOnceAndLeavesNoFlag)
{
    ASSERT_TRUE (hasDisplay);
    application->addFeature (std::make_unique<Features::HelpOverlays::Feature> (*application));
    auto* feature = application->getFeature<Features::HelpOverlays::Feature>();
    // No main window to show it over: the tutorial, its flag and its queued script are gone at once.
    const auto empty = StepByStepTutorial::show (*application);
    // An empty token is how the caller learns that nothing was shown.
    EXPECT_TRUE (empty.isEmpty());
    EXPECT_FALSE (feature->isTutorialRunning());
    // Gives anything still queued for the deleted tutorial the chance to run, which would show up
    // as a crash.
    uitest::pump (20);
}

} // namespace
