/*
 * Checks the layout attributes mainly from the outside: a table row holds a markup string, the
 * state it should leave on a section and the exact list of problems it should report. Built feeds
 * the string to a receiving section, records the problems while the markup is read and then looks
 * up the resulting section S. Other tests take a handler straight from the registry or call a
 * value parser with tokens made by hand. Two tests also set bounds, so that attributes are seen at
 * work in an arrangement.
 */
#include <layout/Attributes.h>
#include <layout/BasicArranger.h>
#include <layout/LayoutTestSupport.h>
#include <layout/Section.h>

#include <gtest/gtest.h>

namespace
{

using namespace ostrel::Layout;
using ostrel::Layout::testing::inf;
using ostrel::Layout::testing::markupError;
using ostrel::Layout::testing::markupProblemsDuring;
using ostrel::Layout::testing::markupWarning;
using Lines = std::vector<std::string>;

/** The section S built from "S " + attributes below a fresh receiving section, with the problems reported. */
struct Built
{
    explicit Built (const std::string& attributes, const Constants& constants = {})
    {
        // Only the markup call runs inside the recorder, so the list holds what reading the markup
        // reported, in the order it was reported, and nothing from the lookup that follows.
        problems = markupProblemsDuring ([&] { receiving.addMarkup ("S " + attributes, constants); });
        section = receiving.lookUpSection ("S");
    }

    Section receiving{"receiving"};
    // Points into the tree below the receiving section, so it must not be used after this Built is
    // gone.
    Section* section = nullptr;
    Lines problems;
};

TEST (Attributes, TheRegistryHoldsEveryNameWithAHandlerOfItsOwn)
{
    // The list is compared as a whole, so a name that is added, dropped or misspelt fails here,
    // and so does a wrong order. Sorting goes character by character: maxRelativeWidth stands
    // before maxSize because R precedes S.
    const Lines expected{"arrange",
                         "childSpacerPlacement",
                         "childSpacerSize",
                         "height",
                         "justification",
                         "margin",
                         "maxHeight",
                         "maxRelativeHeight",
                         "maxRelativeSize",
                         "maxRelativeWidth",
                         "maxSize",
                         "maxWidth",
                         "minHeight",
                         "minRelativeHeight",
                         "minRelativeSize",
                         "minRelativeWidth",
                         "minSize",
                         "minWidth",
                         "padding",
                         "relativeHeight",
                         "relativeSize",
                         "relativeWidth",
                         "size",
                         "visibility",
                         "width"};
    EXPECT_EQ (getAttributeNames(), expected);

    auto& registry = getAttributeRegistry();
    // Names served by the same handler class still get separate handler objects, hence the
    // comparison of addresses. The casts below check the concrete class behind a name.
    EXPECT_NE (registry.at ("width").get(), registry.at ("height").get());
    EXPECT_NE (dynamic_cast<DimensionAttribute*> (registry.at ("maxHeight").get()), nullptr);
    EXPECT_NE (dynamic_cast<ChildSpacerPlacementAttribute*> (registry.at ("childSpacerPlacement").get()),
               nullptr);
}

TEST (Attributes, SizesAndDimensions)
{
    struct Case
    {
        const char* attributes;
        int minW, maxW, minH, maxH;
        // One expected value serves both dimensions, because the flag is switched for width and
        // height together. In the table the rows with size or height attributes end with it off,
        // while the rows with width attributes leave it on.
        bool follows;
        Lines problems;
    };
    const Case cases[] = {
        {"size=[16 16]", 16, 16, 16, 16, false, {}},
        {"size=16", 16, 16, 16, 16, false, {}},
        {"size=[30 10]", 30, 30, 10, 10, false, {}},
        {"size=[1 2 3]", 0, 0, 0, 0, false, {markupError (1, "invalid element count for 'size'")}},
        {"maxSize=[200 100]", 0, 200, 0, 100, false, {}},
        {"minSize=[200 100]", 200, inf, 100, inf, false, {}},
        {"width=2.5",
         2,
         2,
         0,
         inf,
         true,
         {markupWarning (1, "value '2.5' may be parsed incorrectly to (int)2")}},
        {"width=[10 20]", 10, 10, 0, inf, true, {markupError (1, "invalid element count for 'width'")}},
        {"maxWidth=1000000", 0, inf, 0, inf, true, {}},
        {"minWidth=7", 7, inf, 0, inf, true, {}},
        {"minHeight=-5", 0, inf, 0, inf, false, {}},
        {"maxHeight=9", 0, inf, 0, 9, false, {}},
        {"height=21", 0, inf, 21, 21, false, {}},
        {"height",
         0,
         inf,
         0,
         0,
         false,
         {markupError (0, "no value tokens for vector"),
          markupError (1, "invalid element count for 'height'")}},
        {"height=[]", 0, inf, 0, 0, false, {markupError (1, "invalid element count for 'height'")}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const Built built (c.attributes);
        // A failed ASSERT returns from the whole test, so the null pointer is not followed, but
        // the remaining rows are not run either.
        ASSERT_NE (built.section, nullptr);
        const auto& l = built.section->getOwnSizeLimits();
        EXPECT_EQ (l.minWidth, c.minW);
        EXPECT_EQ (l.maxWidth, c.maxW);
        EXPECT_EQ (l.minHeight, c.minH);
        EXPECT_EQ (l.maxHeight, c.maxH);
        EXPECT_EQ (built.section->getLimitsFollowChildren (Dimension::width), c.follows);
        EXPECT_EQ (built.section->getLimitsFollowChildren (Dimension::height), c.follows);
        EXPECT_EQ (built.problems, c.problems);
    }
}

TEST (Attributes, RelativeSizes)
{
    struct Case
    {
        const char* attributes;
        float minW, maxW, minH, maxH;
    };
    // A value of -1 stands for a relative limit that is not set. The plain names set minimum and
    // maximum alike, the min and max names only their own side: minRelativeSize=0.1 gives 0.1 for
    // both minima and leaves both maxima at -1. A share above the whole is capped, so 1.5 becomes
    // 1.
    const Case cases[] = {
        {"relativeWidth=1.5", 1.0f, 1.0f, -1.0f, -1.0f},
        {"relativeHeight=0.5", -1.0f, -1.0f, 0.5f, 0.5f},
        {"minRelativeWidth=0.25 maxRelativeHeight=0.75", 0.25f, -1.0f, -1.0f, 0.75f},
        {"relativeSize=[0.25 0.5]", 0.25f, 0.25f, 0.5f, 0.5f},
        {"minRelativeSize=0.1", 0.1f, -1.0f, 0.1f, -1.0f},
        {"maxRelativeSize=[0.3 0.6]", -1.0f, 0.3f, -1.0f, 0.6f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const Built built (c.attributes);
        const auto& l = built.section->getOwnSizeLimits();
        // Floats are compared exactly here, so the parsed value has to be the same float as the
        // literal in the table.
        EXPECT_EQ (l.relativeMinWidth, c.minW);
        EXPECT_EQ (l.relativeMaxWidth, c.maxW);
        EXPECT_EQ (l.relativeMinHeight, c.minH);
        EXPECT_EQ (l.relativeMaxHeight, c.maxH);
        EXPECT_TRUE (built.problems.empty());
    }

    // A relative height of 0.5 in an area 301 high is 150 (150.5 to even) while it is arranged.
    Section parent ("parent");
    // The comma makes Half and Rest siblings. The recorder is used only to run the call; its
    // result is dropped.
    markupProblemsDuring ([&] { parent.addMarkup ("Half relativeHeight=0.5, Rest", {}); });
    parent.setBounds ({0, 0, 10, 301});
    auto* half = parent.lookUpSection ("Half");
    EXPECT_EQ (half->getBounds().getHeight(), 150);
    // Rest has no limits of its own and takes what Half leaves over: 301 - 150 = 151, starting at
    // y = 150.
    EXPECT_EQ (parent.lookUpSection ("Rest")->getBounds(), juce::Rectangle<int> (0, 150, 10, 151));
    // The 150 pixels were a limit only while the parent was being arranged. Afterwards the
    // absolute limits are back at 0 and inf, so a new parent height is not held to the old result.
    EXPECT_EQ (half->getOwnSizeLimits().minHeight, 0);
    EXPECT_EQ (half->getOwnSizeLimits().maxHeight, inf);
}

TEST (Attributes, MarginAndPadding)
{
    struct Case
    {
        const char* attributes;
        juce::BorderSize<int> margin, padding;
        Lines problems;
    };
    using B = juce::BorderSize<int>;
    // BorderSize takes top, left, bottom, right. The four values of margin=[3 1 2 1] are already
    // in that order, but the pair in padding=[20 30] means 20 at the sides and 30 above and below,
    // which reads as (30, 20, 30, 20). A wrong count gives zero borders with one error.
    const Case cases[] = {
        {"margin=[3 1 2 1]", B (3, 1, 2, 1), B (0), {}},
        {"padding=[20 30]", B (0), B (30, 20, 30, 20), {}},
        {"margin=5 padding=2", B (5), B (2), {}},
        {"margin=[1 2 3]", B (0), B (0), {markupError (1, "invalid element count for 'margin'")}},
        {"padding=[]", B (0), B (0), {markupError (1, "invalid element count for 'padding'")}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const Built built (c.attributes);
        EXPECT_EQ (built.section->getMargin(), c.margin);
        EXPECT_EQ (built.section->getPadding(), c.padding);
        EXPECT_EQ (built.problems, c.problems);
    }
}

TEST (Attributes, JustificationAndVisibility)
{
    struct Case
    {
        const char* attributes;
        int justification;
        Visibility visibility;
        Lines problems;
    };
    // The numbers are JUCE's flag bits: centredLeft is 32 + 1 = 33, topRight is 8 + 2 = 10, and
    // bottom is 16 alone. The value 36 = 32 + 4 is centred, which the rows without a justification
    // show to be the default. An unknown word gives 0, a missing one leaves 36. An unknown
    // visibility ends as visible even after hidden, so the earlier value is not kept. A bracketed
    // list is refused twice, for its count and for the bracket read as a value.
    const Case cases[] = {
        {"justification=centredLeft", 33, Visibility::visible, {}},
        {"justification=topRight", 10, Visibility::visible, {}},
        {"justification=bottom", 16, Visibility::visible, {}},
        {"justification=diagonal",
         0,
         Visibility::visible,
         {markupError (1, "invalid value 'diagonal' for juce::Justification")}},
        {"justification",
         36,
         Visibility::visible,
         {markupError (1, "invalid element count for juce::Justification")}},
        {"visibility=hidden", 36, Visibility::hidden, {}},
        {"visibility=collapsed visibility=collapsed", 36, Visibility::collapsed, {}},
        {"visibility=hidden visibility=sideways",
         36,
         Visibility::visible,
         {markupError (1, "invalid value 'sideways' for ostrel::Layout::Visibility")}},
        {"visibility=[hidden visible]",
         36,
         Visibility::visible,
         {markupError (1, "invalid element count for ostrel::Layout::Visibility"),
          markupError (1, "invalid value '[' for ostrel::Layout::Visibility")}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const Built built (c.attributes);
        EXPECT_EQ (built.section->getJustification(), c.justification);
        EXPECT_EQ (built.section->getVisibility(), c.visibility);
        EXPECT_EQ (built.problems, c.problems);
    }
}

TEST (Attributes, ArrangerSettings)
{
    struct Case
    {
        const char* attributes;
        Orientation orientation;
        std::pair<int, int> spacerSize;
        int placement;
        Lines problems;
    };
    // An unknown arrange value keeps the earlier orientation, but an unknown or missing placement
    // falls back to 0. Placement words are combined as bits: before and inBetween give 2 + 1 = 3,
    // and the brackets around them are reported without spoiling the result. A spacer size also
    // turns on inBetween if no placement was chosen, except when the size is 0 or has a wrong
    // count; with before already set, before stays. The range [4 2] becomes (4, 4), since the
    // maximum may not be below the minimum.
    const Case cases[] = {
        {"arrange=horizontal", Orientation::horizontal, {0, inf}, 0, {}},
        {"arrange=horizontal arrange=diagonal",
         Orientation::horizontal,
         {0, inf},
         0,
         {markupError (1, "invalid value 'diagonal' for 'arrange'")}},
        {"childSpacerSize=8", Orientation::vertical, {8, 8}, ChildSpacerPlacement::inBetween, {}},
        {"childSpacerSize=[4 2]", Orientation::vertical, {4, 4}, ChildSpacerPlacement::inBetween, {}},
        {"childSpacerSize=[2 9]", Orientation::vertical, {2, 9}, ChildSpacerPlacement::inBetween, {}},
        {"childSpacerSize=0", Orientation::vertical, {0, 0}, 0, {}},
        {"childSpacerSize=[1 2 3]",
         Orientation::vertical,
         {0, 0},
         0,
         {markupError (1, "invalid element count for 'childSpacerSize'")}},
        {"childSpacerPlacement=before childSpacerSize=8",
         Orientation::vertical,
         {8, 8},
         ChildSpacerPlacement::before,
         {}},
        {"childSpacerPlacement=beforeAndAfter", Orientation::vertical, {0, inf}, 6, {}},
        {"childSpacerPlacement=all", Orientation::vertical, {0, inf}, 7, {}},
        {"childSpacerPlacement=[before inBetween]",
         Orientation::vertical,
         {0, inf},
         3,
         {markupError (1, "invalid value '[' for 'childSpacerPlacement'"),
          markupError (1, "invalid value ']' for 'childSpacerPlacement'")}},
        {"childSpacerPlacement=after childSpacerPlacement=sideways",
         Orientation::vertical,
         {0, inf},
         0,
         {markupError (1, "invalid value 'sideways' for 'childSpacerPlacement'")}},
        {"childSpacerPlacement=after childSpacerPlacement",
         Orientation::vertical,
         {0, inf},
         0,
         {markupError (1, "invalid element count for 'childSpacerPlacement'")}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const Built built (c.attributes);
        // Orientation and spacers are kept by the arranger, not by the section, so the test has to
        // reach through to it. The rows also show that a section made from markup starts out with
        // a BasicArranger.
        auto* arranger = dynamic_cast<BasicArranger*> (built.section->getArranger());
        ASSERT_NE (arranger, nullptr);
        EXPECT_EQ (arranger->getOrientation(), c.orientation);
        EXPECT_EQ (arranger->getChildSpacerSize(), c.spacerSize);
        EXPECT_EQ (arranger->getChildSpacerPlacement(), c.placement);
        EXPECT_EQ (built.problems, c.problems);
    }
}

TEST (Attributes, ArrangerSettingsNeedABasicArranger)
{
    // The smallest arranger that is not a BasicArranger: it fills in the required overrides and
    // does nothing in them.
    struct OtherArranger : ArrangerBase
    {
        SizeLimits getSizeLimits (juce::Array<Section*>) override { return {}; }
        void arrange (juce::Array<Section*>, juce::Rectangle<int>) override {}
        juce::Rectangle<int> getContentSize (juce::Array<Section*>) override { return {}; }
    };

    Section section ("S");
    section.setArranger (std::make_unique<OtherArranger>());
    auto& registry = getAttributeRegistry();

    for (const char* name : {"arrange", "childSpacerSize", "childSpacerPlacement"})
    {
        const MarkupToken nameToken{attributeName, name, 4, {}};
        const std::vector<MarkupToken> values{{word, "horizontal", 4, {}}};
        const auto problems =
            markupProblemsDuring ([&] { registry.at (name)->apply (section, nameToken, values); });
        EXPECT_EQ (problems,
                   (Lines{markupWarning (4, std::string ("setting '") + name +
                                                "' is only supported if the Section has an arranger of "
                                                "type BasicArranger")}));
    }
}

TEST (Attributes, SpacersBeforeAndAfterCentreFixedChildren)
{
    Section receiving ("receiving");
    const auto problems = markupProblemsDuring (
        [&] {
            receiving.addMarkup ("Column childSpacerPlacement=beforeAndAfter { A height=20, B height=30 }",
                                 {});
        });
    ASSERT_TRUE (problems.empty());

    auto* column = receiving.lookUpSection ("Column");
    // The children use 50 of the 101 pixels. Of the other 51 the spacer after them gets 26,
    // because its turn comes first, and the one before them gets 25, so A starts at 25 and B at 25
    // + 20 = 45.
    column->setBounds ({0, 0, 40, 101});
    EXPECT_EQ (receiving.lookUpSection ("Column/A")->getBounds(), juce::Rectangle<int> (0, 25, 40, 20));
    EXPECT_EQ (receiving.lookUpSection ("Column/B")->getBounds(), juce::Rectangle<int> (0, 45, 40, 30));
}

TEST (Attributes, BorderAndSpacerParsers)
{
    // The parsers get the token list as it follows the equals sign, with the brackets still in it,
    // and have to leave the brackets out of the count.
    const std::vector<MarkupToken> four{{openBracket, "[", 1, {}}, {word, "1", 1, {}},
                                        {word, "2", 1, {}},        {word, "3", 1, {}},
                                        {word, "4", 1, {}},        {closeBracket, "]", 1, {}}};
    EXPECT_EQ (parseBorderSize (four, 1, "margin"), juce::BorderSize<int> (1, 2, 3, 4));

    const std::vector<MarkupToken> two{
        {openBracket, "[", 1, {}}, {word, "9", 1, {}}, {word, "3", 1, {}}, {closeBracket, "]", 1, {}}};
    // The same tokens are read in two ways. As a spacer range, 9 and 3 give (9, max(9, 3)) = (9,
    // 9); as a border they are 9 for the sides and 3 for top and bottom.
    EXPECT_EQ (parseSpacerRange (two, 1, "childSpacerSize"), std::make_pair (9, 9));
    EXPECT_EQ (parseBorderSize (two, 1, "padding"), juce::BorderSize<int> (3, 9, 3, 9));
}

} // namespace
