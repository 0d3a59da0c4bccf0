/*
 * Checks the text dump line by line and the overlay pixel by pixel, with no window or real mouse
 * needed. The dump tests capture the debug lines written while dumpTree runs and compare them with
 * the expected text. The painter tests share a fixture that lays out a small tree, paints the
 * overlay into a cleared image for a chosen mouse position and asks whether single pixels were
 * touched. Only the test of the painter's size depends on its timer and has to dispatch messages.
 */
#include <layout/LayoutTestSupport.h>
#include <model/ModelTestSupport.h>
#include <layout/SectionDebugPainter.h>

#include <gtest/gtest.h>

namespace
{

using namespace ostrel::Layout;
using ostrel::Layout::testing::debugLinesDuring;
using ostrel::Layout::testing::WithMessageManager;

using Lines = std::vector<std::string>;

TEST (SectionDump, IndentsEachLineUnderItsParentsPath)
{
    Section root ("root");
    auto* content = root.addSection ("contentRoot");
    auto* items = content->addSection ("Items");
    items->addSection ("Row");
    content->addSection ("Tail");

    // The root's own path is empty, hence the empty first line. "contentRoot" is 11 characters and
    // "contentRoot/Items" 17, which are the indents of their children. Tail comes after Row
    // because a subtree is finished before the next sibling starts.
    EXPECT_EQ (debugLinesDuring ([&] { root.dumpTree (false); }),
               (Lines{"", "contentRoot", "           /Items", "                 /Row", "           /Tail"}));
}

TEST (SectionDump, DetailedLinesShowLimitsSizesPaddingAndVisibility)
{
    Section root ("root");
    auto* plain = root.addSection ("plain");
    auto* fixed = root.addSection ("fixed");
    fixed->setWidth (16);
    fixed->setMinHeight (10);
    // The order is top, left, bottom, right, so the line for this section shows left 2, right 4,
    // top 1 and bottom 3.
    fixed->setPadding (juce::BorderSize<int> (1, 2, 3, 4));
    auto* hidden = root.addSection ("hidden");
    hidden->setVisibility (Visibility::hidden);
    hidden->addSection ("inner");
    auto* collapsed = root.addSection ("collapsed");
    collapsed->setVisibility (Visibility::collapsed);
    // Only this section is given bounds; the others checked below report a current size of 0.
    plain->setBounds ({0, 0, 70, 30});

    const auto lines = debugLinesDuring ([&] { root.dumpTree (true); });
    // One line each for root, plain, fixed, hidden, inner and collapsed, in that order, so index 4
    // is inner.
    ASSERT_EQ (lines.size(), 6u);
    EXPECT_EQ (lines[1],
               "plain  currentWidth=70  paddingLeft=0  paddingRight=0  currentHeight=30  paddingTop=0  "
               "paddingBottom=0  visibility=visible");
    EXPECT_EQ (lines[2], "fixed  width=[16]  currentWidth=0  paddingLeft=2  paddingRight=4  height=[10 inf]  "
                         "currentHeight=0  paddingTop=1  paddingBottom=3  visibility=visible");
    // No visibility was set on inner itself; it reports that of its parent. The six spaces stand
    // for "hidden".
    EXPECT_EQ (lines[4], "      /inner  currentWidth=0  paddingLeft=0  paddingRight=0  currentHeight=0  "
                         "paddingTop=0  paddingBottom=0  visibility=hidden");
    EXPECT_NE (lines[5].find ("  visibility=colapsed"), std::string::npos);
}

TEST (SectionDump, RangeAndRectangleTexts)
{
    EXPECT_EQ (rangeToString (16, 16), "[16]");
    EXPECT_EQ (rangeToString (10, SizeLimits::unbounded), "[10 inf]");
    EXPECT_EQ (rangeToString (3, 7), "[3 7]");
    EXPECT_EQ (rectangleToString (1, 2, 30, 40), "1, 2, 30, 40");
    EXPECT_EQ (rectangleToString (0, 0, SizeLimits::unbounded, SizeLimits::unbounded), "0, 0, ~, ~");
}

/** A host 100 x 60 laid out as A (20 high), B (20 high, with B1), C; the painter over it. */
class DebugPainter : public WithMessageManager
{
protected:
    DebugPainter()
    {
        // A covers rows 0 to 19 and B rows 20 to 39, and C starts at row 40. The pixel checks
        // below depend on these numbers.
        root.addMarkup ("A height=20, B height=20 { B1 }, C", {});
        host.setSize (100, 60);
    }

    // The host does not own its child components, so the painter is deleted here. This body runs
    // before the members are destroyed, so the painter goes while root and host still exist. A
    // null painter is fine to delete.
    ~DebugPainter() override { delete painter; }

    // Calls paintOverlay directly, as paint would use the real mouse position. The test must have
    // created the painter first. The image starts out transparent, so a pixel with alpha was drawn
    // by the overlay.
    juce::Image paintAt (juce::Point<int> mouse)
    {
        juce::Image image (juce::Image::ARGB, 100, 60, true);
        juce::Graphics g (image);
        painter->paintOverlay (g, mouse);
        return image;
    }

    static bool drawn (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getAlpha() > 0;
    }

    // Declared before root, which takes its address and is therefore destroyed first.
    juce::Component host;
    Section root{"root", &host};
    SectionDebugPainter* painter = nullptr;
    // Lies in no section, so nothing is hovered and no info box appears.
    const juce::Point<int> mouseOutside{-50, -50};
};

TEST_F (DebugPainter, CoversTheRootComponentAndFollowsItsSize)
{
    painter = new SectionDebugPainter (root, false);
    EXPECT_EQ (painter->getParentComponent(), &host);
    EXPECT_TRUE (painter->isAlwaysOnTop());
    EXPECT_TRUE (painter->isVisible());

    // Its timer follows the host's size.
    EXPECT_TRUE (ostrel::modeltest::dispatchUntil (
        [&] { return painter->getBounds() == juce::Rectangle<int> (0, 0, 100, 60); }));
    // Repeats the condition so that a timeout reports the actual rectangle.
    EXPECT_EQ (painter->getBounds(), juce::Rectangle<int> (0, 0, 100, 60));

    host.setSize (120, 80);
    EXPECT_TRUE (ostrel::modeltest::dispatchUntil (
        [&] { return painter->getBounds() == juce::Rectangle<int> (0, 0, 120, 80); }));
    EXPECT_EQ (painter->getBounds(), juce::Rectangle<int> (0, 0, 120, 80));
}

TEST_F (DebugPainter, DrawsNothingWhileSwitchedOff)
{
    painter = new SectionDebugPainter (root, false);
    // The mouse is over A, so an overlay that was on would draw thick outlines here.
    const auto image = paintAt ({50, 10});
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_FALSE (drawn (image, x, y)) << x << ", " << y;

    painter->getOnOffButton().setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (drawn (paintAt (mouseOutside), 50, 19));
}

TEST_F (DebugPainter, OutlinesVisibleSectionsOnly)
{
    painter = new SectionDebugPainter (root, true);

    auto image = paintAt (mouseOutside);
    EXPECT_TRUE (drawn (image, 50, 0)) << "root and A";
    EXPECT_TRUE (drawn (image, 50, 19)) << "A's bottom edge";
    EXPECT_TRUE (drawn (image, 50, 20)) << "B's top edge";
    EXPECT_TRUE (drawn (image, 50, 40)) << "C's top edge";
    EXPECT_FALSE (drawn (image, 50, 10)) << "inside A";
    // Column 2 is inside a three pixel outline, which covers columns 0 to 2, but outside a one
    // pixel outline.
    EXPECT_FALSE (drawn (image, 2, 10)) << "one pixel lines when nothing is hovered";

    root.lookUpSection ("B")->setVisibility (Visibility::hidden);
    image = paintAt (mouseOutside);
    EXPECT_FALSE (drawn (image, 50, 20)) << "a hidden section is not outlined";
    EXPECT_FALSE (drawn (image, 50, 39)) << "nor anything below it";
    // C's edge is still at row 40, so the hidden B keeps its space.
    EXPECT_TRUE (drawn (image, 50, 40));
}

TEST_F (DebugPainter, TheHoveredSectionGetsAThickOutlineAndAnInfoBox)
{
    painter = new SectionDebugPainter (root, true);
    // Set by hand because the timer has not run yet. The info box is clipped to the painter's
    // bounds, so with empty bounds it would not show.
    painter->setBounds (0, 0, 100, 60);

    const auto plain = paintAt (mouseOutside);
    const auto hovered = paintAt ({50, 10});

    EXPECT_FALSE (drawn (plain, 2, 10));
    EXPECT_TRUE (drawn (hovered, 2, 10)) << "A is outlined three pixels wide";

    // The box sits above the pointer, pushed back inside the painter at its top and right.
    EXPECT_FALSE (drawn (plain, 98, 28));
    // The pointer at row 10 leaves too little room above, so the box starts at row 0 and must be
    // at least 29 high to reach row 28. Column 98 is just inside the one pixel outlines at the
    // right edge, so only the box can fill it.
    EXPECT_TRUE (drawn (hovered, 98, 28));
}

} // namespace
