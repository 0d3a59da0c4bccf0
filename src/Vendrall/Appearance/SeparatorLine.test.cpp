/*
 * Renders a SeparatorLine inside a parent and compares pixels, first for its geometry, then for
 * its colours. The fixture gives the parent a look-and-feel holding the two application colours,
 * so a line added to that parent picks them up until it has colours of its own.
 */
#include "SeparatorLine.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::Vendrall::SeparatorLine;

const juce::Colour first (0xff102030), second (0xffa0b0c0), ownFirst (0xffff0000), ownSecond (0xff00ff00);

struct SeparatorLines : GuiTest
{
    SeparatorLines()
    {
        lookAndFeel.setColour (SeparatorLine::applicationFirstLineColourId, first);
        lookAndFeel.setColour (SeparatorLine::applicationSecondLineColourId, second);
        parent.setLookAndFeel (&lookAndFeel);
    }
    // Detaches the look-and-feel while it still exists: JUCE expects no component to use one that
    // is being destroyed.
    ~SeparatorLines() override { parent.setLookAndFeel (nullptr); }

    juce::LookAndFeel_V4 lookAndFeel;
    juce::Component parent;
};

TEST_F (SeparatorLines, TwoOnePixelLinesThroughTheMiddleAcrossTheLongerSideSquaresVertical)
{
    struct Case
    {
        int w, h;
        // Where the first and second line lie, and along which axis.
        bool horizontal;
        int firstAt, secondAt;
    };
    // At 100 x 4 the first line lies at 4 / 2 = 2, at 8 x 40 at 8 / 2 - 1 = 3.
    const Case cases[]{
        {100, 3, true, 1, 2},
        {100, 4, true, 2, 3},
        {3, 50, false, 0, 1},
        {8, 40, false, 3, 4},
        {6, 6, false, 2, 3},
        {7, 6, true, 3, 4},
        // A group header's line: two pixels high, the second line falls below it and is clipped.
        {100, 2, true, 1, 2},
        {2, 50, false, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        SeparatorLine line;
        parent.addAndMakeVisible (line);
        line.setBounds (0, 0, c.w, c.h);
        const auto image = render (line);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const int across = c.horizontal ? y : x;
                // Pixels off both lines must stay transparent, as the component paints no
                // background.
                const auto expected = across == c.firstAt    ? first
                                      : across == c.secondAt ? second
                                                             : juce::Colours::transparentBlack;
                ASSERT_EQ (image.getPixelAt (x, y), expected) << x << ", " << y;
            }
    }
}

TEST_F (SeparatorLines, ColoursSetOnTheLineUnderZeroAndOneWinEachOnItsOwn)
{
    SeparatorLine line;
    parent.addAndMakeVisible (line);
    line.setBounds (0, 0, 20, 4);
    // A parent's colours under 0 and 1 are not the line's.
    parent.setColour (SeparatorLine::firstLineColourId, juce::Colours::blue);

    // Height 4 puts the lines on rows 2 and 3, so (5, 2) and (5, 3) sample one each.
    EXPECT_EQ (render (line).getPixelAt (5, 2), first);
    line.setColour (SeparatorLine::firstLineColourId, ownFirst);
    EXPECT_EQ (render (line).getPixelAt (5, 2), ownFirst);
    // An own colour for the first line must not affect the second.
    EXPECT_EQ (render (line).getPixelAt (5, 3), second);
    line.setColour (SeparatorLine::secondLineColourId, ownSecond);
    EXPECT_EQ (render (line).getPixelAt (5, 3), ownSecond);
}

} // namespace
