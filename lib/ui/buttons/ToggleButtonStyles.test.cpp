/*
 * Checks the toggle styles by rendering real buttons and reading the result back. One sheet of
 * styles and states is compared with a stored image, while the other tests probe single pixels,
 * path bounds or stored properties, so a failure points at one rule. Probe positions are derived
 * from the painters' geometry at a fixed button size and must be worked out again when that
 * geometry changes.
 */
#include "ToggleButtonStyles.h"

#include <ui/core/ToolkitIdentifiers.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>
#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using namespace ostrel::Components;
namespace Props = ostrel::ToggleButtonProperties;

// As a fixture member, the look and feel exists before the test body starts and outlives every
// component created in it.
struct ToggleStyles : GuiTest
{
    ostrel::RobotoTypefaceLookAndFeel look;
};

/** Every style on and off, enabled and disabled, with and without the radius and shadow properties. */
struct StyleSheet : juce::Component
{
    StyleSheet()
    {
        int row = 0;
        // Three styles with the properties, then the same three without: six rows, so the sheet is
        // 480 x 300.
        for (const bool withProperties : {true, false})
        {
            addRow (
                row++, [] { return createSwitchToggleButton ("On", "Off"); }, withProperties, 90, 40);
            addRow (
                row++, [] { return createPushToggleButton ("Play", "Stop"); }, withProperties, 90, 30);
            addRow (
                row++,
                []
                {
                    // Styled by hand with the same shadow width and radius as the factories set,
                    // so its rows compare with theirs.
                    auto b = std::make_unique<ToggleButton> (&paintLabelledSwitch, "On", "Off");
                    b->setColour (ToggleColourIds::outline, juce::Colours::white);
                    b->getProperties().set (Props::shadowWidth, 5.0);
                    b->getProperties().set (Props::roundedOutlineCornerRadius, 4.0);
                    return b;
                },
                withProperties, 110, 30);
        }
        setSize (4 * 120, row * 50);
    }

    void addRow (int row, const std::function<std::unique_ptr<ToggleButton>()>& make, bool withProperties,
                 int w, int h)
    {
        for (int column = 0; column < 4; ++column)
        {
            auto b = make();
            if (!withProperties)
            {
                // Removed after the factory has set them, which makes the painters read 0: square
                // corners and no shadows.
                b->getProperties().remove (Props::shadowWidth);
                b->getProperties().remove (Props::roundedOutlineCornerRadius);
            }
            // The columns are on, off, disabled on and disabled off, from left to right.
            b->setToggleState (column % 2 == 0, juce::dontSendNotification);
            b->setEnabled (column < 2);
            // Cells are 120 x 50. The widest button, 110, ends exactly at its cell's right edge,
            // so a wider one would run into the next column.
            b->setBounds (column * 120 + 10, row * 50 + 5, w, h);
            addAndMakeVisible (*b);
            // Moving the pointer leaves the button at its address, so the child registered above
            // stays valid.
            buttons.push_back (std::move (b));
        }
    }

    // An opaque background lets the transparent bodies and the shadows show in the comparison.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff363636)); }

    // Owns the children, since addAndMakeVisible takes no ownership. Being a member, it is
    // destroyed before the Component base, and each button detaches itself from the sheet.
    std::vector<std::unique_ptr<ToggleButton>> buttons;
};

TEST_F (ToggleStyles, EachStyleOnOffAndDisabledMatchesItsReference)
{
    StyleSheet sheet;
    expectMatchesReference (render (sheet),
                            juce::File (VENDRALL_UI_BUTTONS_TESTDATA).getChildFile ("toggle-styles.png"));
}

TEST_F (ToggleStyles, WithoutColoursTheDefaultsShowAndDisabledHalvesTheBrightness)
{
    struct Case
    {
        ToggleButton::PaintFunction paint;
        // Valid for 60 x 30 in the on state: the switch knob covers x 2 to 10 and y 2 to 12, the
        // labelled knob x 34 to 52 and y 8 to 22.
        juce::Point<int> probe;
        juce::uint32 colour;
    };
    // Push toggle: the outline at the top edge; switch: the white knob; labelled switch: the knob.
    const Case cases[]{{&paintPushToggle, {30, 0}, 0xff9c9c9c},
                       {&paintSwitch, {8, 5}, 0xffffffff},
                       {&paintLabelledSwitch, {35, 15}, 0xffffffff}};
    for (const auto& c : cases)
    {
        for (const bool enabled : {true, false})
        {
            // Empty texts keep letters off the probes and let the labelled switch's track use the
            // full width. No style is applied, so the painters' fallback colours show.
            ToggleButton button (c.paint, "", "");
            button.setToggleState (true, juce::dontSendNotification);
            button.setEnabled (enabled);
            button.setSize (60, 30);
            const auto expected =
                enabled ? juce::Colour (c.colour) : juce::Colour (c.colour).withMultipliedBrightness (0.5f);
            // The small tolerance absorbs rounding in blending and in the brightness change.
            EXPECT_LE (colourDistance (render (button).getPixelAt (c.probe.x, c.probe.y), expected), 2)
                << c.probe.toString() << " enabled " << enabled;
        }
    }
}

TEST_F (ToggleStyles, TheSwitchShowsLabelsOnlyWhenWiderThanItsHeightPlusTheTrack)
{
    auto textPixels = [] (int width)
    {
        auto button = createSwitchToggleButton ("ON", "OFF");
        button->setSize (width, 40); // track 16 wide
        const auto image = render (*button);
        int lit = 0;
        // Starts at 21, after the 16 of the track and the gap of 5, so only label pixels are
        // counted.
        for (int y = 0; y < 40; ++y)
            for (int x = 21; x < width; ++x)
                lit += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return lit;
    };
    // The comparison is strict: 56 - 16 = 40 doesn't exceed the height of 40, but 57 - 16 = 41
    // does.
    EXPECT_EQ (textPixels (56), 0);
    EXPECT_GT (textPixels (57), 0);
}

TEST_F (ToggleStyles, FittedTextShrinksToItsAreaButNeverGrows)
{
    const juce::Font font (20.0f);
    juce::GlyphArrangement natural;
    // The same line laid out without fitting serves as the yardstick for the unscaled size.
    natural.addLineOfText (font, "Wide label", 0.0f, 0.0f);
    const auto size = natural.getBoundingBox (0, -1, true);

    const juce::Rectangle<float> roomy (10, 10, 300, 100);
    auto path = ostrel::createFittedTextPath ("Wide label", font, roomy, juce::Justification::topLeft);
    juce::Path unscaled;
    natural.createPath (unscaled);
    EXPECT_NEAR (path.getBounds().getHeight(), unscaled.getBounds().getHeight(), 0.01f); // not enlarged
    EXPECT_EQ (path.getBounds().getTopLeft(), roomy.getTopLeft());
    EXPECT_LT (path.getBounds().getWidth(), size.getWidth() + 1.0f);

    // Too narrow for this text at height 20, so the width forces the shrinking and the flags then
    // place the smaller path.
    const juce::Rectangle<float> narrow (0, 0, 40, 30);
    path = ostrel::createFittedTextPath ("Wide label", font, narrow, juce::Justification::bottomRight);
    // The margin allows for float error in scaling by the reciprocal of the ratio.
    EXPECT_LE (path.getBounds().getWidth(), 40.01f);
    EXPECT_NEAR (path.getBounds().getRight(), 40.0f, 0.01f);
    EXPECT_NEAR (path.getBounds().getBottom(), 30.0f, 0.01f);

    // Right wins over left, bottom over top; no flags centre.
    path = ostrel::createFittedTextPath ("x", font, {0, 0, 100, 100},
                                         juce::Justification::left | juce::Justification::right);
    EXPECT_NEAR (path.getBounds().getRight(), 100.0f, 0.01f);
    path = ostrel::createFittedTextPath ("x", font, {0, 0, 100, 100}, 0);
    EXPECT_NEAR (path.getBounds().getCentreX(), 50.0f, 0.01f);
    EXPECT_NEAR (path.getBounds().getCentreY(), 50.0f, 0.01f);
}

TEST_F (ToggleStyles, ThePushToggleShowsTheHoverOutlineOnlyWhileThePointerIsOverIt)
{
    TestWindow window;
    window.background = juce::Colours::black;
    auto button = createPushToggleButton ("Play", "");
    button->setBounds (50, 50, 100, 30);
    window.addAndMakeVisible (*button);
    pump();

    // Renders anew on each call, so it sees the current toggle and hover state. The probe is the
    // middle of the top edge, away from the rounded corners.
    auto topEdge = [&] { return render (*button).getPixelAt (50, 0); };
    button->setToggleState (false, juce::dontSendNotification);
    EXPECT_LE (colourDistance (topEdge(), juce::Colour (0xff666666)), 2);
    // Window coordinates: (100, 65) is the centre of the button, and (300, 250) further down lies
    // outside it.
    moveTo (window.peer(), {100.0f, 65.0f});
    // Stops the test here if the pointer didn't register, since the hover colours below would then
    // mean nothing.
    ASSERT_TRUE (button->isMouseOver (false));
    EXPECT_LE (colourDistance (topEdge(), juce::Colour (0xff919191)), 2);
    button->setToggleState (true, juce::dontSendNotification);
    EXPECT_LE (colourDistance (topEdge(), juce::Colour (0xffacacac)), 2);
    moveTo (window.peer(), {300.0f, 250.0f});
    EXPECT_LE (colourDistance (topEdge(), juce::Colour (0xfff1f1f1)), 2);

    // The off state's text is empty: only the box shows.
    button->setToggleState (false, juce::dontSendNotification);
    const auto image = render (*button);
    // Row 15 between x 10 and 90 is where centred text would be; the shadows reach only 5 pixels
    // in from the edges, so it should stay nearly transparent.
    for (int x = 10; x < 90; ++x)
        ASSERT_LT (image.getPixelAt (x, 15).getAlpha(), 40) << x;
}

TEST_F (ToggleStyles, FactoriesAndApplyFunctionsSetTheirColoursAndProperties)
{
    auto sw = createSwitchToggleButton ("a", "b");
    EXPECT_EQ (sw->findColour (ToggleColourIds::outline).getARGB(), 0xffffffffu);
    EXPECT_EQ (sw->findColour (ToggleColourIds::switchKnob).getARGB(), 0xffffffffu);
    EXPECT_EQ ((double)sw->getProperties()[Props::shadowWidth], 5.0);
    EXPECT_EQ ((double)sw->getProperties()[Props::roundedOutlineCornerRadius], 4.0);
    EXPECT_EQ (sw->getProperties()[Props::onText].toString(), "a");
    EXPECT_EQ (sw->getProperties()[Props::offText].toString(), "b");
    EXPECT_EQ (sw->getName(), "a");
    sw->setTexts ("c", "d");
    EXPECT_EQ (sw->getProperties()[Props::offText].toString(), "d");

    // A bare component shows that the style functions need no button: they only write colours and
    // properties.
    juce::Component plain;
    // Compares addresses, as the function must hand back the same object and not a copy.
    EXPECT_EQ (&applyPushStyle (plain), &plain);
    EXPECT_EQ (plain.findColour (ToggleColourIds::outlineOverOff).getARGB(), 0xff919191u);
    EXPECT_EQ (plain.findColour (ToggleColourIds::textOff).getARGB(), 0xff666666u);
    EXPECT_EQ ((double)plain.getProperties()[Props::shadowWidth], 5.0);
}

} // namespace
