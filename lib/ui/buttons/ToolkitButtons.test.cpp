/*
 * Checks the toolkit buttons through direct calls, clicks in a test window, rendered pixels and
 * plain geometry. RecordingState counts the calls a button makes and lets the test decide when a
 * transition ends, which puts the timer-driven switch under the test's control. Tests share only
 * the constant SVGs and shadows. Where there is a window or parent, it is declared before its
 * buttons, so the buttons are destroyed first; listeners are removed by hand because they are
 * destroyed before the button they listen to.
 */
#include "ToolkitButtons.h"

#include <ui/components/BlurredPath.h>
#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::CyclingSelectorButton;
using ostrel::MultiStateButton;

// The square fills its whole view box, so a pixel taken inside the drawn image shows the fill
// colour and one outside it shows nothing.
const char* const redSquareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
<rect x="0" y="0" width="10" height="10" fill="#ff0000"/></svg>)";
// Two separate shapes, so that the shadow test can tell one shadow per path from one per image.
const char* const twoPathSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
<rect x="0" y="0" width="10" height="4" fill="#00ff00"/><rect x="0" y="6" width="10" height="4" fill="#00ff00"/></svg>)";

// Radius 2 is the same as in the visible shadow; it is the transparent colour that switches this
// one off.
const juce::DropShadow noShadow{juce::Colours::transparentBlack, 2, {}};
const juce::DropShadow visibleShadow{juce::Colours::black, 2, {0, 1}};

struct ToolkitButtons : GuiTest
{
};

TEST_F (ToolkitButtons, ACyclingSelectorComesBackAfterThreeClicksAndMatchesCaseSensitively)
{
    TestWindow window;
    CyclingSelectorButton selector;
    // With no items the widest text counts as 0, which leaves the padding of 16.
    EXPECT_EQ (selector.getMinimumWidth(), 16);
    EXPECT_EQ (selector.getSelectedText(), "");

    struct Recorder : CyclingSelectorButton::Listener
    {
        void selectionChanged (CyclingSelectorButton* b) override { seen.add (b->getSelectedText()); }
        juce::StringArray seen;
    } recorder;
    // Registered before the items are added, so that the automatic selection of the first one is
    // recorded too.
    selector.addListener (&recorder);
    for (const char* item : {"A", "B", "C"})
        selector.addItem (item);
    selector.setBounds (20, 20, 80, 24);
    window.addAndMakeVisible (selector);
    pump();
    EXPECT_EQ (selector.getButtonText(), "A");

    for (const char* expected : {"B", "C", "A"})
    {
        click (window.peer(), centreIn (window, selector));
        EXPECT_EQ (selector.getSelectedText(), expected);
        EXPECT_EQ (selector.getButtonText(), expected);
    }
    // The first A comes from addItem and the other three letters from the clicks; adding B and C
    // selected nothing and so sent nothing.
    EXPECT_EQ (recorder.seen.joinIntoString (""), "ABCA");

    // The list holds only the capital B, so the lookup fails and the index stays at 0.
    selector.setSelectedItem ("b");
    EXPECT_EQ (selector.getSelectedIndex(), 0);
    selector.setSelectedItem ("C");
    EXPECT_EQ (selector.getSelectedIndex(), 2);
    // Three items allow the indexes 0 to 2; 7 is ignored, not clamped.
    selector.setSelectedIndex (7);
    EXPECT_EQ (selector.getSelectedIndex(), 2);
    EXPECT_GT (selector.getMinimumWidth(), 16);
    selector.removeListener (&recorder);
}

/** A state that writes down what happens to it. */
struct RecordingState : MultiStateButton::State
{
    RecordingState (int rate, juce::Colour c) : frameRate (rate), colour (c) {}
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, bool, bool) override
    {
        g.setColour (colour);
        g.fillRect (bounds);
    }
    int getFrameRate() override { return frameRate; }
    float getTransitionProgress() override { return progress; }
    void startTransition() override { ++transitions; }
    void activated() override { ++activations; }
    void deactivated() override { ++deactivations; }

    int frameRate;
    juce::Colour colour;
    // Stays below 1 until a test raises it, which holds an animated switch open for as long as the
    // test needs.
    float progress = 0.0f;
    int transitions = 0, activations = 0, deactivations = 0;
};

TEST_F (ToolkitButtons, AMultiStateButtonRunsItsTimerForAnimatedStatesAndWaitsForTheirTransition)
{
    MultiStateButton button;
    RecordingState animated (25, juce::Colours::red), still (0, juce::Colours::blue),
        other (0, juce::Colours::green);
    EXPECT_EQ (button.addState (&animated), 0);
    EXPECT_EQ (button.getCurrentStateIndex(), 0);
    EXPECT_EQ (animated.activations, 1);
    EXPECT_TRUE (button.isTimerRunning());
    // 1000 ms divided by 25 frames per second.
    EXPECT_EQ (button.getTimerInterval(), 40);
    button.addState (&still);
    button.addState (&other);
    // Three states were added, so 3 is one past the end, where juce::Array returns a null pointer
    // and does not fail.
    EXPECT_EQ (button.getState (3), nullptr);

    // From an animated state an animated switch waits for the transition to finish.
    button.setState (1, true);
    EXPECT_EQ (button.getCurrentStateIndex(), 0);
    // The transition has started, yet the old state remains current and is not deactivated until
    // the switch is made.
    EXPECT_EQ (animated.transitions, 1);
    EXPECT_TRUE (button.isSwitchPending());
    pump (120);
    EXPECT_EQ (button.getCurrentStateIndex(), 0); // progress still below 1
    animated.progress = 1.0f;
    // The switch happens on a timer tick after the progress reaches 1, so the loop polls in small
    // steps and gives up after a bounded number of them.
    for (int waited = 0; waited < 1000 && button.getCurrentStateIndex() != 1; waited += 10)
        pump (10);
    EXPECT_EQ (button.getCurrentStateIndex(), 1);
    EXPECT_EQ (animated.deactivations, 1);
    EXPECT_FALSE (button.isTimerRunning()); // a still state stops it

    // From a still state it is immediate.
    button.setState (2, true);
    EXPECT_EQ (button.getCurrentStateIndex(), 2);
    // A frame rate of 0 means no timer to finish a transition, so startTransition is not called
    // even though animation was requested.
    EXPECT_EQ (still.transitions, 0);
    button.setState (2, true); // already current: nothing
    EXPECT_EQ (other.activations, 1);
}

TEST_F (ToolkitButtons, ClicksAdvanceWhenAskedAndTellListenersNewestFirst)
{
    TestWindow window;
    MultiStateButton button;
    RecordingState a (0, juce::Colours::red), b (0, juce::Colours::blue);
    button.addState (&a);
    button.addState (&b);
    button.setBounds (30, 30, 40, 40);
    window.addAndMakeVisible (button);
    pump();

    juce::StringArray calls;
    struct Named : MultiStateButton::Listener
    {
        Named (const char* n, juce::StringArray& log) : name (n), calls (log) {}
        void buttonClicked (MultiStateButton*) override { calls.add (juce::String ("click ") + name); }
        void stateChanged (MultiStateButton*) override { calls.add (juce::String ("state ") + name); }
        const char* name;
        juce::StringArray& calls;
    } first ("first", calls), second ("second", calls);
    button.addListener (&first);
    button.addListener (&second);
    button.addListener (&first); // once only

    // The middle of the button, which spans 30 to 70 in both directions.
    click (window.peer(), {50.0f, 50.0f});
    EXPECT_EQ (button.getCurrentStateIndex(), 0); // not asked to advance
    EXPECT_EQ (calls.joinIntoString (","), "click second,click first");

    calls.clear();
    button.setAdvanceOnClick (true);
    click (window.peer(), {50.0f, 50.0f},
           juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (button.getCurrentStateIndex(), 1);
    // Both states are still, so the switch completes inside mouseUp before the click is reported.
    // Within each round the listener added last is called first.
    EXPECT_EQ (calls.joinIntoString (","), "state second,state first,click second,click first");
    // Rendering uses the button's own coordinates, so (20, 20) is its middle, filled by the second
    // state's paint.
    EXPECT_EQ (render (button).getPixelAt (20, 20), juce::Colours::blue);

    // The release's keys are kept (a shift-release, handed straight to the button).
    const juce::MouseEvent shiftUp (juce::Desktop::getInstance().getMainMouseSource(), {20.0f, 20.0f},
                                    juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0.0f, 0.0f, 0.0f,
                                    0.0f, 0.0f, &button, &button, juce::Time::getCurrentTime(),
                                    {20.0f, 20.0f}, juce::Time::getCurrentTime(), 1, false);
    button.mouseUp (shiftUp);
    EXPECT_TRUE (button.getLastMouseModifiers().isShiftDown());
    EXPECT_EQ (button.getCurrentStateIndex(), 0); // advanced past the last, back to the first
    button.removeListener (&first);
    button.removeListener (&second);
}

TEST_F (ToolkitButtons, ImageButtonsKeepOrTintColoursShadowOnlyWhenVisibleAndScaleAboutTheCentre)
{
    juce::Component parent;
    // Set on the parent alone and before the buttons are added: the tinted button has to find the
    // colour through its parent while it builds its images.
    parent.setColour (0x3000050, juce::Colours::blue);
    parent.setSize (200, 200);

    ostrel::SvgButton own (ostrel::SvgButton::Style ("own", redSquareSvg, -1, noShadow));
    ostrel::SvgButton tinted (ostrel::SvgButton::Style ("tinted", redSquareSvg, 0x3000050, noShadow));
    ostrel::SvgButton shadowed (ostrel::SvgButton::Style ("shadowed", twoPathSvg, -1, visibleShadow));
    for (auto* b : {&own, &tinted, &shadowed})
    {
        b->setSize (40, 40);
        parent.addAndMakeVisible (b);
    }
    EXPECT_EQ (render (own).getPixelAt (20, 20), juce::Colours::red);
    EXPECT_EQ (render (tinted).getPixelAt (20, 20), juce::Colours::blue);
    ASSERT_NE (own.getNormalImage(), nullptr);
    // One rectangle gives one child, so the transparent shadow added none.
    EXPECT_EQ (own.getNormalImage()->getNumChildComponents(), 1);
    ASSERT_NE (shadowed.getNormalImage(), nullptr);
    // Two paths and a shadow for each. The shadow is child 0 because JUCE paints children in index
    // order, which puts it behind its path.
    EXPECT_EQ (shadowed.getNormalImage()->getNumChildComponents(), 4);
    EXPECT_NE (dynamic_cast<ostrel::BlurredPath*> (shadowed.getNormalImage()->getChildComponent (0)),
               nullptr);

    // Scale 2, centred: the 10 × 10 image is drawn 20 × 20 in the middle of the 34 × 34 area.
    ostrel::IconButton scaled (
        ostrel::IconButton::Style ("scaled", redSquareSvg, -1, noShadow).withImageScale (2.0f));
    scaled.setSize (40, 40);
    parent.addAndMakeVisible (scaled);
    // The area's centre is 20 and half the scaled size is 10, so the image starts at 10 and ends
    // at 30; the pixels probed below lie just inside and just outside those edges.
    EXPECT_EQ (scaled.getImageBounds(), juce::Rectangle<float> (10, 10, 20, 20));
    const auto image = render (scaled);
    EXPECT_EQ (image.getPixelAt (11, 11), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (28, 28), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (8, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (31, 20).getAlpha(), 0);
    // A corner placement aligns the unscaled image and scales it about that image's centre.
    scaled.setStyle (ostrel::IconButton::Style ("c", redSquareSvg, nullptr, false, -1, -1, noShadow, 9)
                         .withImageScale (2.0f));
    // Unscaled, the image would sit at (3, 3) with its centre at (8, 8); half of the scaled size,
    // 10, taken from 8 gives −2.
    EXPECT_EQ (scaled.getImageBounds(), juce::Rectangle<float> (-2, -2, 20, 20));
}

TEST_F (ToolkitButtons, EachPlacementPutsTheImageWhereItSays)
{
    // The image's own position differs from the area's corner, so a placement that leaves it alone
    // can be told from top-left.
    const juce::Rectangle<float> own (1, 2, 10, 6), area (3, 3, 34, 24);
    struct Case
    {
        int placement;
        juce::Point<float> topLeft;
    };
    // The area ends at x 37 and y 27 with its centre at (20, 15). Right alignment gives 37 − 10 =
    // 27, bottom 27 − 6 = 21, and the middle 20 − 5 = 15 and 15 − 3 = 12. The last row, 4, is no
    // complete placement and keeps (1, 2).
    const Case cases[]{{9, {3, 3}},   {10, {27, 3}},  {17, {3, 21}},  {18, {27, 21}},
                       {33, {3, 12}}, {34, {27, 12}}, {36, {15, 12}}, {4, {1, 2}}};
    for (const auto& c : cases)
        EXPECT_EQ (ostrel::SvgButton::placeImage (own, area, c.placement).getPosition(), c.topLeft)
            << c.placement;
}

} // namespace
