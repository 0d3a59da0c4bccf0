/*
 * Renders buttons, toggle buttons and editors under the look-and-feels and compares single pixels,
 * pixel counts and whole pictures with the expected colours. The fixture holds a window; most
 * tests put their components in it through place, move the mouse through the window's peer and
 * call render again after a change, since a picture shows the state at the moment it is taken. The
 * look-and-feels are locals declared ahead of the components that use them, so the components are
 * destroyed first, and a new test has to keep that order.
 */
#include "ButtonLookAndFeels.h"

#include "LookAndFeelTestSupport.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::DrawHelpers;
using ostrel::lookandfeeltest::downOutline;
using ostrel::lookandfeeltest::normalOutline;
using ostrel::lookandfeeltest::overOutline;
using ostrel::lookandfeeltest::reference;
using Edges = juce::Button::ConnectedEdgeFlags;

// Opaque, so a box without a fill lets exactly this colour through. Its channels of 0x36 = 54 are
// also the base of the sum for the faded text further down.
const juce::Colour pageColour (0xff363636);

/** The standard look with an opaque fill, and a disabled style that shows a dim box. */
DrawHelpers visibleHelpers()
{
    auto c = DrawHelpers::Configuration::standard();
    // The brightest channel here is 0x4a = 74, far under the 230 that the toggle test asks of
    // white text, so the fill cannot pass for text.
    c.enabledStyle.fillColour = juce::Colour (0xff2d4a3a);
    c.disabledStyle.outlineColour = juce::Colour (0xff4a4a4a);
    c.disabledStyle.cornerRadius = 4.0f;
    return DrawHelpers (c);
}

/** The brightest channel value found in an area of an image. */
int brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    // An empty area gives 0. Alpha is not looked at; the channels are read as they stand in the
    // picture.
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            best = juce::jmax (best, (int)p.getRed(), (int)p.getGreen(), (int)p.getBlue());
        }
    return best;
}

struct ButtonLooks : GuiTest
{
    // The tests that move the mouse keep their components above y = 50, so (400, 250) and (410,
    // 250) are free spots inside the 420 × 260 where it can rest over none of them.
    TestWindow window{{100, 100, 420, 260}};
    ButtonLooks() { window.background = pageColour; }

    // The window takes ownership of neither c nor lf, so both must outlive their use here.
    void place (juce::Component& c, juce::Rectangle<int> bounds, juce::LookAndFeel& lf)
    {
        c.setLookAndFeel (&lf);
        c.setBounds (bounds);
        window.addAndMakeVisible (c);
    }
    ~ButtonLooks() override
    {
        // Reaches the window's direct children only. A component nested deeper has to be detached
        // by its own test.
        for (auto* c : window.getChildren())
            c->setLookAndFeel (nullptr);
        window.removeAllChildren();
    }
};

// Both buttons share one look-and-feel and differ only in their own colour. Rendering red and then
// blue with the switch off would show a colour left behind in the shared configuration.
TEST_F (ButtonLooks, AButtonsOwnColourFillsOnlyItsOwnBoxAndOnlyWithTheConfiguredFillOff)
{
    const auto helpers = visibleHelpers();
    const auto configured = helpers.getCurrentConfiguration().enabledStyle.fillColour;
    auto lf = ostrel::createButtonLookAndFeel (helpers);
    ASSERT_TRUE (lf->getUseConfiguredFill());

    juce::TextButton red, blue;
    red.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    blue.setColour (juce::TextButton::buttonColourId, juce::Colours::blue);
    for (auto* b : {&red, &blue})
    {
        b->setLookAndFeel (lf.get());
        b->setSize (80, 30);
    }
    // Below the 5-pixel top shadow and away from the side shadows only the fill shows.
    const auto fillAt = [] (juce::Button& b) { return render (b).getPixelAt (40, 20); };

    EXPECT_EQ (fillAt (red), configured);
    lf->setUseConfiguredFill (false);
    EXPECT_EQ (fillAt (red), juce::Colours::red);
    EXPECT_EQ (fillAt (blue), juce::Colours::blue);
    // Each button's colour went into a copy of the configuration, which is gone again.
    EXPECT_EQ (lf->getDrawHelpers().getStack().size(), 1u);
    // The stack size alone would not reveal a change made in place to the one entry that remains,
    // so its fill is compared too.
    EXPECT_EQ (lf->getDrawHelpers().getCurrentConfiguration().enabledStyle.fillColour, configured);
    lf->setUseConfiguredFill (true);
    EXPECT_EQ (fillAt (blue), configured);

    auto editorLook = ostrel::createTextEditorLookAndFeel (helpers);
    EXPECT_TRUE (editorLook->getBackgroundText().isEmpty());
    EXPECT_EQ (editorLook->getDrawHelpers().getCurrentConfiguration().enabledStyle.fillColour, configured);
    // These two were never added to the window, so the fixture's destructor does not detach them.
    for (auto* b : {&red, &blue})
        b->setLookAndFeel (nullptr);
}

// Takes one button through rest, hover, press and rest again, while the other stays toggled on and
// must keep its outline from start to end.
TEST_F (ButtonLooks, TheOutlineFollowsTheMouseAndTheToggleStateButNotAPress)
{
    ostrel::ButtonLookAndFeel lf (visibleHelpers());
    juce::TextButton plain ("Plain"), on ("On");
    on.setToggleState (true, juce::dontSendNotification);
    place (plain, {20, 20, 100, 30}, lf);
    place (on, {140, 20, 100, 30}, lf);
    pump();

    // The outline is stroked one pixel wide along the top row, over the shadow.
    const auto topEdge = [] (juce::Button& b) { return render (b).getPixelAt (50, 0); };
    EXPECT_LE (colourDistance (topEdge (plain), normalOutline), 2);
    EXPECT_LE (colourDistance (topEdge (on), downOutline), 2);

    moveTo (window.peer(), centreIn (window, plain));
    EXPECT_TRUE (plain.isOver());
    EXPECT_LE (colourDistance (topEdge (plain), overOutline), 2);

    mouseEvent (window.peer(), centreIn (window, plain), juce::ModifierKeys::leftButtonModifier);
    pump (5);
    // Fatal on purpose: if the press had not arrived, the next check would pass on the hover alone
    // and prove nothing.
    ASSERT_TRUE (plain.isDown());
    EXPECT_LE (colourDistance (topEdge (plain), overOutline), 2); // pressed, not toggled on
    // No modifiers means the left button is up again. A click does not toggle a JUCE button by
    // default, so plain is still off and returns to the normal outline once the mouse has left.
    mouseEvent (window.peer(), centreIn (window, plain), {});
    moveTo (window.peer(), {400.0f, 250.0f});
    EXPECT_LE (colourDistance (topEdge (plain), normalOutline), 2);
    EXPECT_LE (colourDistance (topEdge (on), downOutline), 2);
}

TEST_F (ButtonLooks, ToggleTextsEmptyTextsAndTheDisabledStyleWithFadedText)
{
    const auto helpers = visibleHelpers();
    ostrel::ToggleButtonLookAndFeel texts (helpers, "An", "Aus"), plain (helpers), empty (helpers, {}, {});
    EXPECT_EQ (plain.getOnText(), "on");
    EXPECT_EQ (plain.getOffText(), "off");
    // Set on the look-and-feels, not on the buttons, which find the colour through the
    // look-and-feel they use.
    for (auto* lf : {&texts, &plain, &empty})
        lf->setColour (juce::ToggleButton::textColourId, juce::Colours::white);

    juce::ToggleButton off, on, blank, disabled;
    on.setToggleState (true, juce::dontSendNotification);
    place (off, {20, 20, 80, 30}, texts);
    place (on, {110, 20, 80, 30}, texts);
    place (blank, {200, 20, 80, 30}, empty);
    place (disabled, {290, 20, 80, 30}, plain);
    // Disabled through its parent: the button itself still says enabled.
    juce::Component holder;
    // The holder starts at (0, 0) and is as large as the window, so the bounds given to the
    // disabled button mean the same place after it moves from the window into the holder.
    holder.setBounds (0, 0, 420, 260);
    window.addAndMakeVisible (holder);
    holder.addAndMakeVisible (disabled);
    holder.setEnabled (false);
    ASSERT_FALSE (disabled.isEnabled());

    const auto shot = render (window);
    // Text is white at full strength, and at 30 % alpha over the page when disabled:
    // 0x36 + 0.3 × (255 − 0x36) = 114.
    EXPECT_GT (brightest (shot, {40, 28, 40, 14}), 230);
    EXPECT_GT (brightest (shot, {130, 28, 40, 14}), 230);
    // The area is centred in its box like the two above: 305 + 50/2 = 330 = 290 + 80/2. It starts
    // 8 pixels below the top edge, which keeps the outline out of the measurement.
    EXPECT_NEAR (brightest (shot, {305, 28, 50, 14}), 114, 6);
    // Nothing but the fill inside the box without texts.
    const auto fill = helpers.getCurrentConfiguration().enabledStyle.fillColour;
    for (int y = 28; y < 48; ++y)
        for (int x = 208; x < 272; ++x)
            ASSERT_EQ (shot.getPixelAt (x, y), fill) << x << "," << y;
    // The disabled style: its dim outline, and no fill.
    EXPECT_LE (colourDistance (shot.getPixelAt (330, 20), juce::Colour (0xff4a4a4a)), 2);
    // Inside the disabled box, but under the text area, which ends at y = 28 + 14 = 42.
    EXPECT_EQ (shot.getPixelAt (300, 45), pageColour);

    // Words differ between the states: the on and off boxes are not the same picture.
    EXPECT_GT (compareImages (render (off), render (on)).shareOfPixelsOff, 0.005);
    expectMatchesReference (shot, reference ("toggle-button-looks.png"));
    // The button is a grandchild of the window, out of reach of the fixture's destructor, so it is
    // taken out and detached here.
    holder.removeChildComponent (&disabled);
    disabled.setLookAndFeel (nullptr);
}

TEST_F (ButtonLooks, AnEditorDrawsItsBackgroundTextBehindWhatIsTypedAndFollowsTheMouse)
{
    ostrel::TextEditorLookAndFeel lf (visibleHelpers(), "Search");
    // Yellow has two strong channels and a weak blue one, which lets isHint tell it from white,
    // grey and the green fill.
    lf.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffff00));
    juce::TextEditor empty, typed;
    // The leading spaces push the typed word to the right, away from the columns below 60 in which
    // the hint is counted.
    typed.setText ("                 typed", false);
    place (empty, {20, 20, 160, 28}, lf);
    place (typed, {200, 20, 200, 28}, lf);
    pump();

    const auto isHint = [] (juce::Colour c)
    { return c.getRed() > 180 && c.getGreen() > 180 && c.getBlue() < 90; };
    for (auto* editor : {&empty, &typed})
    {
        const auto image = render (*editor);
        // Counts hint pixels on either side of the text's origin: (4, 5) goes to inside, while (3,
        // 10) and (10, 4) go to before. The loops start at 1 to leave out the outline.
        int inside = 0, before = 0;
        for (int y = 1; y < 27; ++y)
            for (int x = 1; x < 60; ++x)
                if (isHint (image.getPixelAt (x, y)))
                    ++(x >= 4 && y >= 5 ? inside : before);
        EXPECT_GT (inside, 20); // "Search" from (4, 5) on, also under typed text
        EXPECT_EQ (before, 0);
    }

    const auto topEdge = [&] { return render (empty).getPixelAt (80, 0); };
    EXPECT_LE (colourDistance (topEdge(), normalOutline), 2);
    // Over the editor's inner text area, a child of the editor.
    moveTo (window.peer(), centreIn (window, empty));
    EXPECT_LE (colourDistance (topEdge(), overOutline), 2);
    moveTo (window.peer(), {410.0f, 250.0f});
    EXPECT_LE (colourDistance (topEdge(), normalOutline), 2);
}

// A join on the right gives the gear, a join on the left the question mark, and a join on both
// sides no icon. The icon also has to take the outline's colour in the normal, over and toggled
// states.
TEST_F (ButtonLooks, ProductInformationButtonsPickTheirIconByTheirJoinedEdges)
{
    ostrel::ProductInformationLookAndFeel lf (visibleHelpers());
    const auto gear = lf.getSettingsIcon(), help = lf.getHelpIcon();
    ASSERT_EQ (gear.getBounds(), juce::Rectangle<int> (0, 0, 28, 28));
    ASSERT_EQ (help.getBounds(), juce::Rectangle<int> (0, 0, 28, 28));

    juce::TextButton settings, question, middle;
    settings.setConnectedEdges (Edges::ConnectedOnRight);
    question.setConnectedEdges (Edges::ConnectedOnLeft);
    middle.setConnectedEdges (Edges::ConnectedOnLeft | Edges::ConnectedOnRight);
    place (settings, {20, 20, 40, 30}, lf);
    place (question, {60, 20, 40, 30}, lf);
    place (middle, {120, 20, 40, 30}, lf);
    pump();

    // A 28 × 28 icon fits the area (0, 1, 40, 29) unhalved, at (40/2 − 14, 1 + 29/2 − 14) = (6, 1).
    const juce::Point<int> origin (6, 1);
    // Where one mask is solid and the other empty, the button shows the icon colour only if its
    // own icon is the solid one.
    const auto check = [&] (juce::Button& button, const juce::Image& shown, const juce::Image& other,
                            juce::Colour iconColour)
    {
        const auto image = render (button);
        int solid = 0;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 28; ++x)
            {
                const int a = shown.getPixelAt (x, y).getAlpha(), b = other.getPixelAt (x, y).getAlpha();
                const auto p = image.getPixelAt (origin.x + x, origin.y + y);
                // Half-transparent edge pixels and places where both masks are solid say nothing
                // about which icon was drawn, so they are skipped. A failed ASSERT leaves this
                // lambda, not the whole test.
                if (a == 255 && b == 0)
                {
                    ++solid;
                    ASSERT_LE (colourDistance (p, iconColour), 1) << x << "," << y;
                }
                if (a == 0 && b == 255)
                {
                    ASSERT_GT (colourDistance (p, iconColour), 20) << x << "," << y;
                }
            }
        // Guards against passing without a comparison, as would happen if the masks were empty or
        // alike.
        EXPECT_GT (solid, 15);
    };
    check (settings, gear, help, normalOutline);
    check (question, help, gear, normalOutline);

    // Crossing settings first shows that its icon falls back to the normal colour when the mouse
    // goes on to question.
    moveTo (window.peer(), centreIn (window, settings));
    moveTo (window.peer(), centreIn (window, question));
    check (question, help, gear, overOutline);
    check (settings, gear, help, normalOutline);

    // The mouse leaves before the toggling, so the colour checked next comes from the toggle state
    // and not from hovering.
    moveTo (window.peer(), {400.0f, 250.0f});
    settings.setToggleState (true, juce::dontSendNotification);
    question.setToggleState (true, juce::dontSendNotification);
    check (settings, gear, help, downOutline);
    check (question, help, gear, downOutline);

    // Joined on both sides: the box only, no pixel of the icon colour inside it.
    const auto image = render (middle);
    // Two pixels are left out on every side, because the outline itself has the colour that must
    // not appear inside.
    for (int y = 2; y < 28; ++y)
        for (int x = 2; x < 38; ++x)
            ASSERT_GT (colourDistance (image.getPixelAt (x, y), normalOutline), 20) << x << "," << y;

    // Back to the resting state that the reference picture is compared in. The clip ends 20 pixels
    // past the buttons: 160 + 20 = 180 and 50 + 20 = 70.
    settings.setToggleState (false, juce::dontSendNotification);
    question.setToggleState (false, juce::dontSendNotification);
    expectMatchesReference (render (window).getClippedImage ({0, 0, 180, 70}),
                            reference ("product-information-buttons.png"));
}

} // namespace
