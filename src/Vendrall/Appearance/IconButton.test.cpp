/*
 * Tests icon buttons with small SVGs whose solid colours make a rendered pixel tell which image,
 * colour or shadow is showing. The fixture owns a parent with a look-and-feel that knows one
 * scheme colour; place() sizes a button and adds it there, which builds its images, so there is no
 * image to look at before that. Hover is forced by state where only the choice of image matters,
 * and made by a moved mouse in a window where the events count. The last test draws a sheet of the
 * application's buttons and compares it with stored pictures in both themes.
 */
#include "ColourScheme.h"
#include "HelpColourIds.h"
#include "IconButton.h"
#include "Icons.h"
#include "OverlayColourIds.h"
#include "PaletteColourIds.h"

#include <ui/components/BlurredPath.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>
#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
namespace Appearance = ostrel::Vendrall::Appearance;
using Style = Appearance::IconButton::Style;

// A red bar over an invisible bar: 20 × 20 in all, two paths.
const char* const redBarSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
<rect x="0" y="0" width="20" height="8" fill="#ff0000"/><rect x="0" y="12" width="20" height="8" fill="none"/></svg>)";
// Differs from the red bar both in hue and in its number of paths, one against two, which the
// shadow test counts.
const char* const blueSquareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
<rect x="0" y="0" width="20" height="20" fill="#0000ff"/></svg>)";
// Twice as wide as high, so a fit that keeps proportions must leave a gap in a square button.
const char* const wideSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">
<rect x="0" y="0" width="20" height="10" fill="#ff0000"/></svg>)";

// The alpha of zero is what turns the shadow off; the radius of 1 is never seen.
const juce::DropShadow noShadow{juce::Colours::transparentBlack, 1, {}};
// Black at 0x33 / 255 = 20 per cent, moved down by 2, enough to reach pixels below the bar.
const juce::DropShadow navigationShadow{juce::Colour (0x33000000), 2, {0, 2}};

constexpr int schemeColourId = ostrel::Vendrall::Appearance::HelpColours::highlightedOutlineColourId;

struct IconButtons : GuiTest
{
    IconButtons()
    {
        lookAndFeel.setColour (schemeColourId, juce::Colours::green);
        parent.setLookAndFeel (&lookAndFeel);
        parent.setBounds (0, 0, 200, 200);
    }
    // Detaches the look-and-feel before the members are destroyed.
    ~IconButtons() override { parent.setLookAndFeel (nullptr); }

    /** The button's picture at a point inside the image, with the button placed in the parent. */
    juce::Colour pixel (Appearance::IconButton& button, int x, int y)
    {
        return render (button).getPixelAt (x, y);
    }

    void place (Appearance::IconButton& button, juce::Rectangle<int> bounds = {10, 10, 40, 40})
    {
        // The size comes first so that the images, built on adding, are placed in the final bounds
        // at once.
        button.setBounds (bounds);
        parent.addAndMakeVisible (button);
    }

    juce::LookAndFeel_V4 lookAndFeel;
    juce::Component parent;
};

TEST_F (IconButtons, ColourIdsRecolourVisibleFillsOnlyAndMinusOneKeepsTheSvgColours)
{
    parent.setColour (ostrel::Vendrall::Appearance::OverlayColours::tooltipTextColourId,
                      juce::Colours::yellow); // found on the parent, not the look-and-feel
    struct Case
    {
        int colourId;
        juce::Colour top;
    };
    const Case cases[]{
        {-1, juce::Colours::red},
        {schemeColourId, juce::Colours::green},
        {ostrel::Vendrall::Appearance::OverlayColours::tooltipTextColourId, juce::Colours::yellow}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.colourId);
        Appearance::IconButton button (Style ("Icon", redBarSvg, nullptr, false, c.colourId, -1, noShadow));
        // The button leaves the parent by itself when it is destroyed at the end of the round.
        place (button);
        // A 40 × 40 button with edge indent 3 centres the 20 × 20 image at (10, 10).
        EXPECT_EQ (pixel (button, 20, 13), c.top);
        // Row 25 is row 15 of the image, inside the lower bar's rows 12 to 19.
        EXPECT_EQ (pixel (button, 20, 25).getAlpha(), 0); // the invisible bar stays invisible
    }
}

TEST_F (IconButtons, TheOnImageFollowsHoverAndPressOrTheToggleStateAsTheStyleSays)
{
    struct Case
    {
        bool forOverAndDown, toggled;
        juce::Button::ButtonState state;
        juce::Colour shown;
    };
    const auto red = juce::Colours::red, blue = juce::Colours::blue;
    // A toggled button in the hover style shows red at rest, since its 'on' image fills only the
    // over and down slots.
    const Case cases[]{
        {false, false, juce::Button::buttonNormal, red}, {false, true, juce::Button::buttonNormal, blue},
        {false, false, juce::Button::buttonOver, red},   {false, false, juce::Button::buttonDown, red},
        {true, false, juce::Button::buttonNormal, red},  {true, true, juce::Button::buttonNormal, red},
        {true, false, juce::Button::buttonOver, blue},   {true, true, juce::Button::buttonDown, blue},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.forOverAndDown ? "hover image" : "toggle image") + " toggled " +
                      juce::String ((int)c.toggled) + " state " + juce::String ((int)c.state));
        Appearance::IconButton button (
            Style ("Icon", redBarSvg, blueSquareSvg, c.forOverAndDown, -1, -1, noShadow));
        place (button);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // Forces the state without a mouse, so no window is needed.
        button.setState (c.state);
        const auto shown = pixel (button, 20, 13);
        // Judged by hue: the hover effect may fade the picture.
        EXPECT_EQ (shown.getBlue() > shown.getRed(), c.shown == blue) << shown.toString();
    }
}

TEST_F (IconButtons, AVisibleShadowPutsOneBlurredPathPerPathBehindTheIconATransparentOneNone)
{
    Appearance::IconButton plain (Style ("Icon", redBarSvg, blueSquareSvg, true, -1, -1, noShadow));
    Appearance::IconButton shadowed (
        Style ("Icon", redBarSvg, blueSquareSvg, true, -1, -1, navigationShadow));
    place (plain);
    place (shadowed, {60, 10, 40, 40});

    ASSERT_NE (plain.getNormalImage(), nullptr);
    // The bar without a fill is a path as well, so the plain count is 2 and the shadowed one 4.
    EXPECT_EQ (plain.getNormalImage()->getNumChildComponents(), 2);

    for (auto* image : {shadowed.getNormalImage(), shadowed.getOverImage()})
    {
        ASSERT_NE (image, nullptr);
        const int paths = image == shadowed.getNormalImage() ? 2 : 1;
        ASSERT_EQ (image->getNumChildComponents(), 2 * paths);
        // Children are painted in order, so the blurred paths must take the first places to lie
        // behind the shapes.
        for (int i = 0; i < image->getNumChildComponents(); ++i)
            EXPECT_EQ (dynamic_cast<ostrel::BlurredPath*> (image->getChildComponent (i)) != nullptr,
                       i < paths)
                << i;
    }
    // Under the red bar (rows 10 to 17 of the button) the shadow darkens the transparent row below it.
    const auto below = pixel (shadowed, 20, 19);
    // Row 19 is image row 9, below the bar's last row 7. Moved down by 2, the bar's shadow covers
    // rows 2 to 9 even before the blur.
    EXPECT_GT (below.getAlpha(), 0);
    EXPECT_EQ (pixel (plain, 20, 19).getAlpha(), 0);
}

TEST_F (IconButtons, EachJustificationPlacesTheImageAsTheTableSays)
{
    // Own bounds (2, 1, 10, 6) in a 40 × 20 button with indent 3: W' = 34, H' = 14.
    const juce::Rectangle<float> own (2, 1, 10, 6);
    struct Case
    {
        int justification;
        juce::Point<float> topLeft;
    };
    using J = juce::Justification;
    // centredRight gives trunc (34 − 10) = 24, which added to x 2 makes 26. bottomRight gives 3 +
    // 34 − (2 + 10) = 25 and 3 + 14 − (1 + 6) = 10, so (27, 11). horizontallyCentred matches no
    // case and stays at (2, 1).
    const Case cases[]{
        {J::centred, {15, 7}},      {J::centredLeft, {3, 7}},         {J::centredRight, {26, 7}},
        {J::topLeft, {3, 3}},       {J::topRight, {27, 3}},           {J::bottomLeft, {3, 11}},
        {J::bottomRight, {27, 11}}, {J::horizontallyCentred, {2, 1}},
    };
    for (const auto& c : cases)
    {
        const auto placed = Appearance::IconButton::placeImage (own, c.justification, 40, 20, 3);
        EXPECT_EQ (placed.getPosition(), c.topLeft) << c.justification;
        EXPECT_EQ (placed.getWidth(), 10.0f);
        EXPECT_EQ (placed.getHeight(), 6.0f);
    }

    // The centred rows truncate toward zero: 15.5 gives 15, −2.5 gives −2 (not −3).
    EXPECT_EQ (Appearance::IconButton::placeImage ({0, 0, 9, 9}, J::centred, 40, 21, 3).getPosition(),
               juce::Point<float> (15, 6));
    EXPECT_EQ (Appearance::IconButton::placeImage ({0, 0, 45, 9}, J::centred, 40, 21, 3).getX(), -2.0f);
    // An indent larger than half the button leaves no room, not a negative one.
    EXPECT_EQ (Appearance::IconButton::placeImage ({0, 0, 4, 4}, J::topRight, 4, 4, 3).getX(), -1.0f);

    // A real button with centredRight leaves twice the indent on the right of the image.
    Appearance::IconButton button (
        Style ("Up", redBarSvg, nullptr, false, -1, -1, noShadow, J::centredRight));
    place (button, {10, 10, 40, 20});
    ASSERT_NE (button.getNormalImage(), nullptr);
    // Across 40 − 6 − 20 = 14, down trunc (7 + 3 − 10) = 0. The image ends at 34 and leaves 6.
    EXPECT_EQ (button.getImageBounds(), juce::Rectangle<float> (14, 0, 20, 20));
    // The same rectangle on the image itself shows that the base class uses the overridden
    // getImageBounds().
    EXPECT_EQ (button.getNormalImage()->getBoundsInParent(), juce::Rectangle<int> (14, 0, 20, 20));
}

TEST_F (IconButtons, FitToBoundsStretchesEveryImageToTheButtonOnEachResize)
{
    Style style ("Logo", wideSvg, blueSquareSvg, true, -1, -1, noShadow);
    style.fitToBounds = true;
    Appearance::IconButton button (style);
    place (button, {0, 0, 60, 60});
    ASSERT_NE (button.getNormalImage(), nullptr);
    // 20 × 10 grows by min (60 / 20, 60 / 10) = 3 to 60 × 30, and the 30 rows left over are split
    // into 15 above and 15 below.
    EXPECT_EQ (button.getNormalImage()->getBoundsInParent(), juce::Rectangle<int> (0, 15, 60, 30));
    // Not showing now, but fitted all the same.
    EXPECT_EQ (button.getOverImage()->getBoundsInParent(), juce::Rectangle<int> (0, 0, 60, 60));

    button.setSize (100, 40);
    // Now the height limits: min (5, 4) = 4 gives 80 × 40 with 10 left on each side; the square
    // grows by 2 to 40 × 40 at x = 30.
    EXPECT_EQ (button.getNormalImage()->getBoundsInParent(), juce::Rectangle<int> (10, 0, 80, 40));
    EXPECT_EQ (button.getDownImage()->getBoundsInParent(), juce::Rectangle<int> (30, 0, 40, 40));

    // Without the flag the image keeps its own size.
    style.fitToBounds = false;
    button.setStyle (style);
    // One pixel more than before, because an unchanged size would not call resized().
    button.setSize (100, 41);
    EXPECT_EQ (button.getNormalImage()->getBoundsInParent().getWidth(), 20);
}

TEST_F (IconButtons, ALookAndFeelChangeRebuildsTheImagesWithItsColours)
{
    juce::LookAndFeel_V4 other;
    other.setColour (schemeColourId, juce::Colours::magenta);
    Appearance::IconButton button (Style ("Icon", redBarSvg, nullptr, false, schemeColourId, -1, noShadow));
    place (button);
    EXPECT_EQ (pixel (button, 20, 13), juce::Colours::green);
    // The button's own look-and-feel is asked before the parent's, and setting it triggers the
    // rebuild.
    button.setLookAndFeel (&other);
    EXPECT_EQ (pixel (button, 20, 13), juce::Colours::magenta);
    // Returns to the parent's colours and lets go of `other` before it is destroyed.
    button.setLookAndFeel (nullptr);
    EXPECT_EQ (pixel (button, 20, 13), juce::Colours::green);

    // A null normal icon gives a button without a picture, also after a restyle.
    button.setStyle (Style ("Icon", nullptr, nullptr, false, -1, -1, noShadow));
    EXPECT_EQ (pixel (button, 20, 13).getAlpha(), 0);
}

TEST_F (IconButtons, HoverDimsTheHoverEffectButtonAndEachChangeOfAlphaIsReportedOnce)
{
    struct Counting : Appearance::IconButtonWithHoverEffect
    {
        using IconButtonWithHoverEffect::IconButtonWithHoverEffect;
        // Called by the framework only when the stored alpha changes, so setting the same value
        // again does not count.
        void alphaChanged() override
        {
            ++changes;
            IconButtonWithHoverEffect::alphaChanged();
        }
        int changes = 0;
    };

    // Enter and exit events come through the window's peer, so the fixture's bare parent would not
    // do.
    TestWindow window;
    Counting button (Style ("MixerToggle", redBarSvg, blueSquareSvg, false, -1, -1, noShadow));
    button.setBounds (50, 50, 40, 40);
    window.addAndMakeVisible (button);
    pump();

    for (int round = 0; round < 2; ++round)
    {
        moveTo (window.peer(), {70.0f, 70.0f});
        EXPECT_NEAR (button.getAlpha(), 0.7f, 1.0f / 255); // alpha is kept in eight bits
        moveTo (window.peer(), {72.0f, 71.0f});            // still inside: no change
        moveTo (window.peer(), {300.0f, 250.0f});
        EXPECT_EQ (button.getAlpha(), 1.0f);
    }
    EXPECT_EQ (button.changes, 4);
}

/** Rows of the application's icon buttons: normal, toggled, hovered. */
struct IconSheet : juce::Component
{
    IconSheet()
    {
        using namespace Appearance::Icons;
        // addRow() takes a factory because it needs three separate buttons and an icon button
        // cannot be copied.
        addRow (
            []
            {
                return std::make_unique<Appearance::IconButton> (
                    Style ("Help", Help_0_svg, Help_1_svg, false,
                           ostrel::Vendrall::Appearance::Palette::inactiveColourId,
                           ostrel::Vendrall::Appearance::Palette::activeColourId, noShadow));
            });
        addRow (
            []
            {
                return std::make_unique<Appearance::IconButton> (
                    Style ("ScrollLeft", Left_svg, Left_hov_svg, true, -1, -1, navigationShadow));
            });
        addRow (
            []
            { return std::make_unique<Appearance::RightBarIconButton> ("Wave", Wave_0_svg, Wave_1_svg, 1); });
        addRow (
            [] {
                // Mode 0 with the same icon for both states: toggling shows in the colour and the
                // inward shadow.
                return std::make_unique<Appearance::RightBarIconButton> ("Undo", UndoArrow1_svg,
                                                                         UndoArrow1_svg, 0);
            });
        addRow (
            []
            {
                return std::make_unique<Appearance::IconButtonWithHoverEffect> (
                    Style ("MixerToggle", Mixer_0_svg, Mixer_0_svg, false,
                           ostrel::Vendrall::Appearance::Palette::inactiveColourId,
                           ostrel::Vendrall::Appearance::Palette::activeColourId, noShadow));
            });
        // Five rows of three make 15 buttons, so the sheet is 144 by 240.
        setSize (3 * cell, (int)buttons.size() / 3 * cell);
    }

    void addRow (const std::function<std::unique_ptr<Appearance::IconButton>()>& make)
    {
        // Counted from the buttons already stored, which works because each call adds a full row
        // of three.
        const int row = (int)buttons.size() / 3;
        for (int column = 0; column < 3; ++column)
        {
            auto button = make();
            button->setBounds (column * cell + 4, row * cell + 4, cell - 8, cell - 8);
            addAndMakeVisible (*button);
            button->setToggleState (column == 1, juce::dontSendNotification);
            if (column == 2)
                button->setState (juce::Button::buttonOver);
            buttons.push_back (std::move (button));
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (ostrel::Vendrall::Appearance::Palette::panelColourId));
    }

    static constexpr int cell = 48;
    std::vector<std::unique_ptr<Appearance::IconButton>> buttons;
};

TEST_F (IconButtons, RowsOfIconButtonsMatchTheirReferencesInBothThemes)
{
    ostrel::RobotoTypefaceLookAndFeel sheetLook;
    for (const int scheme : {0, 1})
    {
        SCOPED_TRACE (scheme);
        // The theme and the colours come before the sheet is built, as a style stores its icon
        // pointers at construction.
        Appearance::applyIconTheme (scheme);
        Appearance::applyColourScheme (scheme, sheetLook);
        juce::Component holder;
        holder.setLookAndFeel (&sheetLook);
        IconSheet sheet;
        holder.setSize (sheet.getWidth(), sheet.getHeight());
        // Builds the images again, this time with sheetLook's colours in reach.
        holder.addAndMakeVisible (sheet);
        expectMatchesReference (render (sheet),
                                juce::File (VENDRALL_APPEARANCE_TESTDATA)
                                    .getChildFile ("icon-buttons-" + juce::String (scheme) + ".png"));
        holder.removeChildComponent (&sheet);
        holder.setLookAndFeel (nullptr);
    }
}

} // namespace
