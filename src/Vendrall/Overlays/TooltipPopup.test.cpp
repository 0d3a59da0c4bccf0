#include "OverlaysTestSupport.h"
#include "TooltipPopup.h"

#include <cmath>
#include <functional>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::Features::HelpOverlays::TooltipPopup;
using Side = TooltipPopup::ArrowSide;

/** A container with a target and a popup in it, as the help overlay holds them. */
struct Stage
{
    Stage (int width, int height, juce::Rectangle<int> targetBounds)
    {
        container.setBounds (0, 0, width, height);
        container.setVisible (true);
        container.addAndMakeVisible (target);
        target.setBounds (targetBounds);
        container.addChildComponent (popup);
    }

    juce::Component container, target;
    TooltipPopup popup;
};

/** The width of a text as the popup measures it: its light 17-pixel font, rounded up. */
int textWidth (const juce::String& text)
{
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), "light", 17.0f);
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}

struct TooltipPopups : Vendrall::testing::OverlayTest
{
};

TEST_F (TooltipPopups, MeasuresTheTextsIntoTheBoxSize)
{
    struct Case
    {
        const char* title;
        const char* description;
        int height;
        int width; // 0: the widest text plus the margins
    };
    const Case cases[]{
        // 17 + 10 + 19 + 20, as the mixer's help.
        {"Mixer", "Opens the mixer", 66, 0},
        {"Chords", "Two lines\nof text", 17 + 10 + 38 + 20, 0},
        {"Chords", "Three\nshort\nlines", 17 + 10 + 57 + 20, 0},
        // A closing line break adds an empty line.
        {"Chords", "Two lines\nof text\n", 17 + 10 + 57 + 20, 0},
        {"", "Only a description", 19 + 20, 0},
        {"Only a title", "", 17 + 20, 0},
        {"", "", 20, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + " / " + juce::String (c.description).replace ("\n", "|"));
        TooltipPopup popup;
        popup.setContent (c.title, c.description);
        EXPECT_EQ (popup.getTitleLabel().getText(), juce::String (c.title).toUpperCase());
        EXPECT_FALSE (popup.isVisible());

        int widest = textWidth (juce::String (c.title).toUpperCase());
        for (const auto& line : juce::StringArray::fromLines (c.description))
            widest = juce::jmax (widest, textWidth (line));
        const int width = c.width != 0 ? c.width : widest + 20;
        EXPECT_EQ (popup.getPreferredBounds(), juce::Rectangle<int> (0, 0, width, c.height));
    }
}

TEST_F (TooltipPopups, GoesBesideOrAboveOrBelowTheTargetAwayFromTheNearestEdgeAndStaysInsideTheContainer)
{
    // Boxes before the arrow's room is made, from the popup's size; the container is 1000 × 600.
    using Box = std::function<juce::Rectangle<int> (int w, int h)>;
    struct Case
    {
        const char* name;
        juce::Rectangle<int> target;
        Side side;
        Box box;
    };
    const Case cases[]{
        // Centre 50 from the left edge at mid height: beside it, on its right.
        {"near the left edge",
         {40, 290, 20, 20},
         Side::left,
         [] (int, int h) { return juce::Rectangle<int> (70, 300 - h / 2, 0, h); }},
        // The same, 20 below the top edge: 20 is less than 50, so below it.
        {"near the top",
         {40, 10, 20, 20},
         Side::top,
         [] (int, int h) { return juce::Rectangle<int> (5, 40, 0, h); }},
        // Equal distances (100 and 100): above or below.
        {"equally near",
         {90, 90, 20, 20},
         Side::top,
         [] (int w, int h) { return juce::Rectangle<int> (100 - w / 2, 120, 0, h); }},
        {"near the right edge",
         {960, 290, 20, 20},
         Side::right,
         [] (int w, int h) { return juce::Rectangle<int> (950 - w, 300 - h / 2, 0, h); }},
        {"near the bottom",
         {490, 560, 20, 20},
         Side::bottom,
         [] (int w, int h) { return juce::Rectangle<int> (500 - w / 2, 550 - h, 0, h); }},
        // Below a target in the top right corner: moved left until it ends 5 before the edge.
        {"in the top right corner",
         {970, 10, 20, 20},
         Side::top,
         [] (int w, int h) { return juce::Rectangle<int> (995 - w, 40, 0, h); }},
        // Outside the container: still placed, clamped in.
        {"outside on the right",
         {1100, 300, 20, 20},
         Side::right,
         [] (int w, int h) { return juce::Rectangle<int> (995 - w, 310 - h / 2, 0, h); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stage stage (1000, 600, c.target);
        stage.popup.setContent ("Mixer", "Opens the mixer");
        const int w = stage.popup.getPreferredBounds().getWidth();
        const int h = stage.popup.getPreferredBounds().getHeight();
        stage.popup.showNextTo (stage.container, stage.target);

        EXPECT_TRUE (stage.popup.isVisible());
        EXPECT_EQ (stage.popup.getArrowSide(), c.side);
        EXPECT_EQ (stage.popup.getTargetArea(), c.target);
        auto box = c.box (w, h).withWidth (w);
        // The arrow's room: on the left and at the top the box moves, on the right and at the bottom it
        // grows.
        switch (c.side)
        {
        case Side::left:
            box.translate (-10, 0);
            break;
        case Side::top:
            box.translate (0, -10);
            break;
        case Side::right:
            box.setWidth (w + 10);
            break;
        case Side::bottom:
            box.setHeight (h + 10);
            break;
        }
        EXPECT_EQ (stage.popup.getBounds(), box.expanded (10));
        EXPECT_EQ (stage.container.getIndexOfChildComponent (&stage.popup), 1);

        // The box is what is left of the bounds without the arrow's band and the 10-pixel margin.
        const auto content = stage.popup.getContentBounds() + stage.popup.getPosition();
        const bool mirrored = c.side == Side::left || c.side == Side::top;
        const bool across = c.side == Side::left || c.side == Side::right;
        EXPECT_EQ (content.getWidth(), across ? (mirrored ? w - 10 : w) : w);
        EXPECT_EQ (content.getHeight(), across ? h : (mirrored ? h - 10 : h));
        EXPECT_GE (content.getX(), 5);
        EXPECT_LE (content.getRight(), 995);
        // Each label spans the box.
        EXPECT_EQ (stage.popup.getTitleLabel().getWidth(), content.getWidth());
        EXPECT_EQ (stage.popup.getDescriptionLabel().getWidth(), content.getWidth());
    }
}

TEST_F (TooltipPopups, OnlyTheBoxTakesTheMouseTheMarginsAndTheArrowBandLetItThrough)
{
    Stage stage (1000, 600, {40, 290, 20, 20});
    stage.popup.setContent ("Mixer", "Opens the mixer");
    stage.popup.showNextTo (stage.container, stage.target);
    ASSERT_EQ (stage.popup.getArrowSide(), Side::left);
    const auto box = stage.popup.getContentBounds() + stage.popup.getPosition();
    const auto bounds = stage.popup.getBounds();

    EXPECT_EQ (stage.container.getComponentAt (box.getCentre()), &stage.popup);
    EXPECT_EQ (stage.container.getComponentAt (box.getTopLeft()), &stage.popup);
    EXPECT_EQ (stage.container.getComponentAt (box.getBottomRight() - juce::Point<int> (1, 1)), &stage.popup);
    // The arrow's band on the left, and the margins around.
    EXPECT_EQ (stage.container.getComponentAt (juce::Point<int> (box.getX() - 5, box.getCentreY())),
               &stage.container);
    EXPECT_EQ (stage.container.getComponentAt (juce::Point<int> (bounds.getX() + 2, bounds.getY() + 2)),
               &stage.container);
    EXPECT_EQ (stage.container.getComponentAt (juce::Point<int> (box.getCentreX(), bounds.getY() + 3)),
               &stage.container);
    EXPECT_EQ (stage.container.getComponentAt (juce::Point<int> (box.getRight() + 3, box.getCentreY())),
               &stage.container);
}

TEST_F (TooltipPopups, TheArrowPointsAtTheTargetFromEachSide)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        const char* name;
        juce::Rectangle<int> target;
        Side side;
    };
    const Case cases[]{
        {"popup-arrow-left.png", {30, 140, 40, 20}, Side::left},
        {"popup-arrow-right.png", {530, 140, 40, 20}, Side::right},
        {"popup-arrow-top.png", {280, 20, 40, 20}, Side::top},
        {"popup-arrow-bottom.png", {280, 260, 40, 20}, Side::bottom},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestWindow window ({100, 100, 600, 300});
        window.background = juce::Colours::white;
        Stage stage (600, 300, c.target);
        window.addAndMakeVisible (stage.container);
        stage.popup.setContent ("Chords", "Shows the detected chords. Right click\n the chord to edit.");
        stage.popup.showNextTo (stage.container, stage.target);
        ASSERT_EQ (stage.popup.getArrowSide(), c.side);

        const auto picture = render (window);
        Vendrall::testing::keepScreenshot (picture,
                                           juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile (c.name));
        expectMatchesReference (picture, juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile (c.name));

        // The arrow's tip touches the target's edge on the target's centre line: the popup's background fills
        // it there, and the target beyond the tip (out of the shadow's reach) stays white.
        const auto background = lookAndFeel.findColour (TooltipPopup::backgroundColourId);
        const auto t = c.target;
        constexpr int intoTip = 3, beyondShadow = 14;
        juce::Point<int> inTip, beyondTip;
        switch (c.side)
        {
        case Side::left:
            inTip = {t.getRight() + intoTip, t.getCentreY()};
            beyondTip = {t.getRight() - beyondShadow, t.getCentreY()};
            break;
        case Side::right:
            inTip = {t.getX() - intoTip, t.getCentreY()};
            beyondTip = {t.getX() + beyondShadow, t.getCentreY()};
            break;
        case Side::top:
            inTip = {t.getCentreX(), t.getBottom() + intoTip};
            beyondTip = {t.getCentreX(), t.getBottom() - beyondShadow};
            break;
        case Side::bottom:
            inTip = {t.getCentreX(), t.getY() - intoTip};
            beyondTip = {t.getCentreX(), t.getY() + beyondShadow};
            break;
        }
        // Antialiasing at the tip's sides, not on its centre line: a small tolerance.
        EXPECT_LE (colourDistance (picture.getPixelAt (inTip.x, inTip.y), background), 8) << inTip.toString();
        EXPECT_LE (colourDistance (picture.getPixelAt (beyondTip.x, beyondTip.y), juce::Colours::white), 2)
            << beyondTip.toString();
    }
}

} // namespace
