/*
 * Tests for plain and gradient colour boxes, recolouring of drawables, a logo scaled into its box,
 * a label editor's right click and bulk adding of children. The colour cases put distinct colours
 * on a look-and-feel, on parents or in constructors, render the box to an image and read single
 * pixels, so the winning source shows in the result. The drawable cases compare fills before and
 * after the call, and the logo case compares rectangles. The label case sends mouse events through
 * a real window peer, with a plain label as the control.
 */
#include "ColoredBox.h"
#include "ComponentPath.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::ColoredBox;
using ostrel::ColourGradientBox;

struct Boxes : GuiTest
{
    // A new fixture object exists for each test, so colours set here do not carry over to the next
    // one. As a fixture member the look-and-feel also outlives the components declared in a test
    // body, which hold a pointer to it once it is set.
    juce::LookAndFeel_V4 lookAndFeel;
};

TEST_F (Boxes, AColouredBoxPaintsItsOwnOrItsLookAndFeelsColourNeverItsParents)
{
    constexpr int schemeId = 0x3000000;
    lookAndFeel.setColour (ColoredBox::backgroundColourId, juce::Colours::green);
    lookAndFeel.setColour (schemeId, juce::Colours::blue);

    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);
    parent.setBounds (0, 0, 40, 10);
    // Colours on the parent under the boxes' ids must not reach them.
    parent.setColour (ColoredBox::backgroundColourId, juce::Colours::yellow);
    parent.setColour (schemeId, juce::Colours::yellow);
    // Set on the parent alone: a box that asked its parent would come out yellow here, not black.
    parent.setColour (0x3000099, juce::Colours::yellow);

    ColoredBox own (juce::Colours::red); // (a) its own colour
    ColoredBox plain;                    // (b) the look-and-feel's box colour
    ColoredBox byId (schemeId);          // (c) the look-and-feel's colour for the scheme id
    ColoredBox unknown (0x3000099);      // an id nobody defines: the look-and-feel answers black
    ColoredBox copied (byId);            // (d) takes the id only
    ColoredBox transparent (juce::Colours::transparentBlack);

    int x = 0;
    for (auto* box : {&own, &plain, &byId, &unknown, &copied, &transparent})
    {
        box->setBounds (x, 0, 5, 10);
        parent.addAndMakeVisible (box);
        x += 5;
    }

    const auto image = parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f);
    const juce::Colour expected[]{juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                  juce::Colours::black, juce::Colours::blue};
    // The boxes stand in columns of 5 pixels in list order, and the middle of a column is sampled:
    // the fourth box, i = 3, covers x 15 to 19 and is read at 17. The sixth has no expected entry
    // and is checked separately at 25 + 2 = 27.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (image.getPixelAt (i * 5 + 2, 5).getARGB(), expected[i].getARGB()) << "box " << i;

    // A transparent colour paints nothing: the snapshot stays clear there.
    EXPECT_EQ (image.getPixelAt (27, 5).getAlpha(), 0);
    // The copy holds the id to look up, not a colour found through it, so it still follows the
    // look-and-feel.
    EXPECT_EQ (copied.getColourIdToPaint(), schemeId);
    EXPECT_FALSE (copied.isColourSpecified (ColoredBox::backgroundColourId));
}

struct SvgFixture
{
    std::unique_ptr<juce::Drawable> drawable;

    explicit SvgFixture (const char* svg)
    {
        auto xml = juce::parseXML (juce::String (svg));
        drawable = juce::Drawable::createFromSVG (*xml);
    }

    // Searches the descendants at any depth but not the root itself. The first component with the
    // id decides: if it is not a path, the result is null, as it is for an unknown id or a null
    // drawable.
    juce::DrawablePath* path (const juce::String& id) const
    {
        for (auto* c : ostrel::ComponentPath ("**").findAll (drawable.get()))
            if (c->getComponentID() == id)
                return dynamic_cast<juce::DrawablePath*> (c);
        return nullptr;
    }
};

TEST_F (Boxes, ReplacingColoursLeavesInvisibleFillsAndRecoloursVisibleOnesAtAnyDepth)
{
    // The paths keep the cases apart: a plain fill, a stroke two groups down, an invisible fill
    // with a visible stroke, a gradient with both stops clear and one with a single visible stop.
    // In the eight-digit fill the last two digits are the alpha, 00, so that red does not show.
    SvgFixture svg (R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
        <defs><linearGradient id="clear"><stop offset="0" stop-color="#ff0000" stop-opacity="0"/>
          <stop offset="1" stop-color="#00ff00" stop-opacity="0"/></linearGradient>
          <linearGradient id="half"><stop offset="0" stop-color="#ff0000" stop-opacity="0"/>
          <stop offset="1" stop-color="#00ff00"/></linearGradient></defs>
        <path id="filled" d="M0 0 L5 0 L5 5 Z" fill="#123456"/>
        <g><g><path id="outlined" d="M0 0 L5 5" fill="none" stroke="#654321"/></g></g>
        <path id="hollow" d="M0 0 L5 0 L5 5 Z" fill="#ff000000" stroke="#00ff00"/>
        <path id="clearGradient" d="M0 0 L5 0 L5 5 Z" fill="url(#clear)"/>
        <path id="halfGradient" d="M0 0 L5 0 L5 5 Z" fill="url(#half)"/>
      </svg>)svg");
    ASSERT_NE (svg.drawable, nullptr);
    for (auto id : {"filled", "outlined", "hollow", "clearGradient", "halfGradient"})
        ASSERT_NE (svg.path (id), nullptr) << id;

    const auto hollowFillBefore = svg.path ("hollow")->getFill();
    ostrel::replaceDrawableColours (svg.drawable.get(), juce::Colours::orange);

    const auto orange = juce::FillType (juce::Colours::orange);
    EXPECT_TRUE (svg.path ("filled")->getFill() == orange);
    EXPECT_TRUE (svg.path ("outlined")->getStrokeFill() == orange);
    EXPECT_TRUE (svg.path ("outlined")->getFill().colour.isTransparent()); // "none" stays none
    EXPECT_TRUE (svg.path ("hollow")->getFill() == hollowFillBefore);
    EXPECT_TRUE (svg.path ("hollow")->getStrokeFill() == orange);
    // Both stops are clear, so the gradient survives; one visible stop, as in the next check, is
    // enough to turn the whole fill into solid orange.
    EXPECT_TRUE (svg.path ("clearGradient")->getFill().isGradient());
    EXPECT_TRUE (svg.path ("halfGradient")->getFill() == orange);
}

TEST_F (Boxes, ReplacingColoursOnAPathRecoloursThePathItself)
{
    juce::DrawablePath path;
    path.setFill (juce::Colours::red);
    // White with alpha 0 differs from blue with alpha 0, so the check below would also notice a
    // stroke that was recoloured but left invisible.
    path.setStrokeFill (juce::Colours::transparentWhite);
    ostrel::replaceDrawableColours (&path, juce::Colours::blue);
    EXPECT_TRUE (path.getFill() == juce::FillType (juce::Colours::blue));
    EXPECT_TRUE (path.getStrokeFill() == juce::FillType (juce::Colours::transparentWhite));
    ostrel::replaceDrawableColours (nullptr, juce::Colours::blue);
}

TEST_F (Boxes, TheLogoKeepsItsProportionsCentredInNonSquareBoxes)
{
    ostrel::OstrelLogo logo (juce::FillType (juce::Colours::red), juce::FillType (juce::Colours::blue));
    auto* drawable = logo.getDrawable();
    ASSERT_NE (drawable, nullptr);
    ASSERT_NE (drawable->findChildWithID ("ostrel"), nullptr);
    ASSERT_NE (drawable->findChildWithID ("bubbles"), nullptr);

    // The word mark and the bubbles take the colours of the two fills.
    auto* letter =
        dynamic_cast<juce::DrawableShape*> (drawable->findChildWithID ("ostrel")->getChildComponent (1));
    ASSERT_NE (letter, nullptr);
    EXPECT_TRUE (letter->getStrokeFill() == juce::FillType (juce::Colours::blue));
    auto* bubble =
        dynamic_cast<juce::DrawableShape*> (drawable->findChildWithID ("bubbles")->getChildComponent (0));
    ASSERT_NE (bubble, nullptr);
    EXPECT_TRUE (bubble->getFill() == juce::FillType (juce::Colours::red));

    const auto artwork = drawable->getDrawableBounds();
    const float aspect = artwork.getWidth() / artwork.getHeight();

    // One wide and one tall box, to make a different side the limit. An artwork of aspect 2, say,
    // should show as 200 by 100 in the first and as 80 by 40 in the second, centred at (150, 50)
    // and (40, 120).
    for (const auto size : {juce::Rectangle<int> (0, 0, 300, 100), juce::Rectangle<int> (0, 0, 80, 240)})
    {
        SCOPED_TRACE (size.toString());
        logo.setBounds (size);
        const auto shown = artwork.transformedBy (drawable->getTransform());
        EXPECT_NEAR (shown.getWidth() / shown.getHeight(), aspect, 1.0e-3f);
        EXPECT_NEAR (shown.getCentreX(), size.getWidth() / 2.0f, 0.01f);
        EXPECT_NEAR (shown.getCentreY(), size.getHeight() / 2.0f, 0.01f);
        // It touches the box on the limiting side.
        EXPECT_NEAR (juce::jmax (shown.getWidth() / size.getWidth(), shown.getHeight() / size.getHeight()),
                     1.0f, 1.0e-4f);
    }

    ostrel::DrawableComponent empty (nullptr);
    empty.setBounds (0, 0, 50, 20);
    EXPECT_EQ (empty.getNumChildComponents(), 0);
}

TEST_F (Boxes, ALabelsEditorOpensNoMenuOnARightClickThroughThePeer)
{
    TestWindow window;
    ostrel::LabelWithoutTextEditorPopup quiet ("quiet", "120");
    juce::Label plain ("plain", "120"); // shows that the click below would open the editor's menu
    // The element type is spelled out because the two pointers have different types, and a bare
    // brace list could not deduce a common one.
    for (auto* label : std::initializer_list<juce::Label*>{&quiet, &plain})
    {
        SCOPED_TRACE (label->getName());
        label->setBounds (20, 20, 120, 30);
        label->setEditable (true);
        window.addAndMakeVisible (label);
        label->showEditor();
        auto* editor = label->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);

        // No message-loop turn between opening the editor and asking for menus: a focus change
        // on the shared display would close the editor first. The menu window opens on the press.
        const auto centre = window.getLocalPoint (editor, editor->getLocalBounds().getCentre()).toFloat();
        // Move, press and release: the first event brings the pointer over the editor with no
        // button down, the second is the right press, the third lets go.
        mouseEvent (window.peer(), centre, juce::ModifierKeys());
        mouseEvent (window.peer(), centre, juce::ModifierKeys::rightButtonModifier);
        mouseEvent (window.peer(), centre, juce::ModifierKeys());
        // Reports whether a menu was open and closes it in the same call, so the next label starts
        // without one.
        const bool menuWasOpen = juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        EXPECT_EQ (menuWasOpen, label == &plain);

        label->hideEditor (true);
        window.removeChildComponent (label);
    }
}

/** Renders a gradient box and reads its pixels. */
juce::Image renderBox (ColourGradientBox& box, juce::LookAndFeel& lookAndFeel, int w, int h)
{
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (0, 0, w, h);
    auto image = render (box);
    box.setLookAndFeel (nullptr);
    return image;
}

TEST_F (Boxes, GradientDirectionFollowsTheAspectAndTheFirstColourSitsAtTheBottom)
{
    lookAndFeel.setColour (ColourGradientBox::firstColourId, juce::Colours::black);
    lookAndFeel.setColour (ColourGradientBox::secondColourId, juce::Colours::white);

    struct Case
    {
        int direction, w, h;
        bool horizontal;
    };
    // A square box runs left to right; one pixel more width, 101 by 100, already turns the
    // gradient upright because the height is then the shorter side.
    const Case cases[]{
        {ColourGradientBox::acrossShorterSide, 100, 100, true},
        {ColourGradientBox::acrossShorterSide, 101, 100, false},
        {ColourGradientBox::acrossShorterSide, 40, 100, true},
        {ColourGradientBox::horizontal, 100, 20, true},
        {ColourGradientBox::vertical, 10, 50, false},
        {7, 100, 40, false}, // any other value acts as vertical
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.direction) + " " + juce::String (c.w) + "x" + juce::String (c.h));
        ColourGradientBox box (c.direction, ColourGradientBox::linear);
        const auto image = renderBox (box, lookAndFeel, c.w, c.h);

        // Brightness near the first-colour end and near the second-colour end.
        const auto start = c.horizontal ? image.getPixelAt (0, c.h / 2) : image.getPixelAt (c.w / 2, c.h - 1);
        const auto end = c.horizontal ? image.getPixelAt (c.w - 1, c.h / 2) : image.getPixelAt (c.w / 2, 0);
        // The outermost pixel centre lies half a pixel inside the box. On the shortest gradient
        // here, 40 pixels, that is 0.5 / 40 = 1.25 % of the way, well within the 5 % allowed.
        EXPECT_LT (start.getBrightness(), 0.05f);
        EXPECT_GT (end.getBrightness(), 0.95f);

        // The other axis is uniform.
        const auto across1 = c.horizontal ? image.getPixelAt (c.w / 2, 0) : image.getPixelAt (0, c.h / 2);
        const auto across2 =
            c.horizontal ? image.getPixelAt (c.w / 2, c.h - 1) : image.getPixelAt (c.w - 1, c.h / 2);
        EXPECT_LE (colourDistance (across1, across2), 1);
    }
}

TEST_F (Boxes, EasedGradientIsAboutAQuarterOfTheWayAtItsMiddle)
{
    lookAndFeel.setColour (ColourGradientBox::firstColourId, juce::Colours::black);
    lookAndFeel.setColour (ColourGradientBox::secondColourId, juce::Colours::white);

    for (const auto& [easing, expectedShare] : {std::pair<int, float>{ColourGradientBox::quadratic, 0.26f},
                                                std::pair<int, float>{ColourGradientBox::linear, 0.5f}})
    {
        ColourGradientBox box (ColourGradientBox::horizontal, easing);
        // With 201 pixels the centre of pixel 100 is at 100.5 / 201 = 0.5 exactly. Black to white
        // makes the red channel divided by 255 the share of the second colour, and the tolerance
        // of 0.02 keeps 0.26 and 0.5 clearly apart.
        const auto image = renderBox (box, lookAndFeel, 201, 4);
        // Midway between the stops at 0.4 (0.16) and 0.6 (0.36): 0.26 of the way, not the even mix.
        const float share = image.getPixelAt (100, 2).getRed() / 255.0f;
        EXPECT_NEAR (share, expectedShare, 0.02f) << "easing " << easing; // 8-bit rounding and pixel centres
    }
}

TEST_F (Boxes, ConstructorColoursWinOverTheLookAndFeels)
{
    lookAndFeel.setColour (ColourGradientBox::firstColourId, juce::Colours::black);
    lookAndFeel.setColour (ColourGradientBox::secondColourId, juce::Colours::white);

    ColourGradientBox box (juce::Colours::red, juce::Colours::blue, ColourGradientBox::horizontal,
                           ColourGradientBox::linear);
    const auto image = renderBox (box, lookAndFeel, 100, 4);
    // The first pixel centre is 0.5 % along, which moves a channel by about 1.3 of 255, hence a
    // small tolerance instead of equality.
    EXPECT_LE (colourDistance (image.getPixelAt (0, 2), juce::Colours::red), 4);
    EXPECT_LE (colourDistance (image.getPixelAt (99, 2), juce::Colours::blue), 4);

    // Colours on a parent do not count either.
    juce::Component parent;
    parent.setColour (0x9000300, juce::Colours::red);
    parent.setColour (0x9000301, juce::Colours::red);
    ColourGradientBox byIds (0x9000300, 0x9000301, ColourGradientBox::horizontal, ColourGradientBox::linear);
    // Set after the box was built, so the box has to look its ids up later than in its
    // constructor. Both ends get the same green, which makes the fill uniform and lets the pixel
    // be compared exactly.
    lookAndFeel.setColour (0x9000300, juce::Colours::green);
    lookAndFeel.setColour (0x9000301, juce::Colours::green);
    parent.addAndMakeVisible (byIds);
    const auto byIdsImage = renderBox (byIds, lookAndFeel, 10, 4);
    EXPECT_EQ (byIdsImage.getPixelAt (5, 2).getARGB(), juce::Colours::green.getARGB());
}

TEST_F (Boxes, AddAndMakeAllVisibleSkipsNullsAndLeavesAnExistingChildsPlace)
{
    juce::Component parent, first, second, existing;
    parent.addChildComponent (existing);
    parent.addChildComponent (first);
    ASSERT_FALSE (existing.isVisible());

    // Before the call the order is existing, first. Of the listed components only second is new,
    // and it lands at index 2; first is not in the list and stays hidden.
    ostrel::addAndMakeAllVisible (parent, {&second, nullptr, &existing});
    EXPECT_EQ (parent.getNumChildComponents(), 3);
    EXPECT_EQ (parent.getIndexOfChildComponent (&existing), 0); // stays at the back
    EXPECT_EQ (parent.getIndexOfChildComponent (&second), 2);   // new ones in front, in list order
    EXPECT_TRUE (existing.isVisible());
    EXPECT_TRUE (second.isVisible());
    EXPECT_FALSE (first.isVisible());

    juce::Component a, b;
    ostrel::addAndMakeAllVisible (parent, {&a, nullptr, &b});
    EXPECT_EQ (parent.getIndexOfChildComponent (&a), 3);
    EXPECT_EQ (parent.getIndexOfChildComponent (&b), 4);
}

} // namespace
