/*
 * Checks the tooltip properties, the mode mask, the translated texts and the component walk,
 * mostly through tables of cases. The first tests read the raw component properties or the getters
 * after each setter. The translation test installs its own global string table, which the fixture
 * removes again. The walk test records the ids the visitor sees and compares their order.
 */
#include "TooltipIds.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::Vendrall::Features::HelpOverlays;

struct TooltipIds : ostrel::uitest::GuiTest
{
    // The current mappings are global to the process, so a table left behind would change the
    // texts seen by later tests.
    ~TooltipIds() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

TEST_F (TooltipIds, IdAndModeAreTheNamedComponentPropertiesAndTheIdAloneKeepsTheMode)
{
    juce::Component c;
    EXPECT_EQ (getTooltipId (c), "");
    EXPECT_FALSE (getTooltipMode (c).hasValue());

    setTooltipId (c, "tooltipEllipsisMenu", TooltipMode::overview);
    EXPECT_EQ (c.getProperties()["ostrelTooltipId"].toString(), "tooltipEllipsisMenu");
    EXPECT_EQ (static_cast<int> (c.getProperties()["ostrelTooltipMode"]), 1);

    // This overload takes no mode, so the 1 stored above must survive the change of id.
    setTooltipId (c, "tooltipMainMenu");
    EXPECT_EQ (getTooltipId (c), "tooltipMainMenu");
    ASSERT_TRUE (getTooltipMode (c).hasValue());
    EXPECT_EQ (getTooltipMode (c).value(), 1);

    // Mode 0 is a stored value, not the absence of one: the Optional has to hold 0 here, while the
    // fresh component above had none.
    setTooltipMode (c, TooltipMode::none);
    ASSERT_TRUE (getTooltipMode (c).hasValue());
    EXPECT_EQ (getTooltipMode (c).value(), 0);
}

TEST_F (TooltipIds, AModeCountsOnlyWithAnIdAndWhenItSharesABitWithTheMask)
{
    struct Case
    {
        const char* id;
        int mode; // -1: never set
        int mask;
        bool expected;
    };
    // The mask is a bitwise test, not a comparison: mode 1 with mask 2 gives 1 & 2 = 0, so false,
    // while mode 2 with mask 3 gives 2, so true.
    const Case cases[]{
        {"", 3, 3, false},        {"tooltipX", -1, 1, false}, {"tooltipX", 0, 3, false},
        {"tooltipX", 1, 1, true}, {"tooltipX", 1, 2, false},  {"tooltipX", 2, 3, true},
        {"tooltipX", 3, 2, true},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.id) + " mode " + juce::String (k.mode) + " mask " +
                      juce::String (k.mask));
        juce::Component c;
        setTooltipId (c, k.id);
        // A row with -1 leaves the property unset, which must count as mode 0 and match no mask.
        if (k.mode >= 0)
            setTooltipMode (c, k.mode);
        EXPECT_EQ (hasTooltipMode (c, k.mask), k.expected);
    }
}

TEST_F (TooltipIds, TitleAndDescriptionAreTheTranslationsOfTheIdWithItsSuffixes)
{
    // setCurrentMappings takes ownership of the new object, so the test doesn't delete it.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings ("language: English\n\"tooltipEllipsisMenuTitle\" = \"Export Menu\"\n"
                                    "\"tooltipEllipsisMenuDescription\" = \"Export the project\"\n",
                                    false));
    juce::Component c;
    EXPECT_EQ (getTooltipTitle (c), "");
    EXPECT_EQ (getTooltipDescription (c), "");

    setTooltipId (c, "tooltipEllipsisMenu", TooltipMode::overview);
    EXPECT_EQ (getTooltipTitle (c), "Export Menu");
    EXPECT_EQ (getTooltipDescription (c), "Export the project");
}

TEST_F (TooltipIds, TheWalkVisitsBackToFrontAndAFalseAnswerSkipsOnlyThatSubtree)
{
    juce::Component root, a, aChild, b, bChild;
    // addChildComponent leaves the children hidden, so the walk is also shown not to depend on
    // visibility.
    root.addChildComponent (a);
    a.addChildComponent (aChild);
    root.addChildComponent (b);
    b.addChildComponent (bChild);
    for (auto* c : {&root, &a, &aChild, &b, &bChild})
        c->setComponentID (c == &root     ? "root"
                           : c == &a      ? "a"
                           : c == &aChild ? "aChild"
                           : c == &b      ? "b"
                                          : "bChild");

    struct Case
    {
        juce::String refused; // the component the visitor answers false for
        juce::StringArray visited;
    };
    // Refusing "a" drops aChild but still reaches b and bChild; refusing the root ends the walk
    // after one visit.
    const Case cases[]{
        {"", {"root", "a", "aChild", "b", "bChild"}},
        {"a", {"root", "a", "b", "bChild"}},
        {"root", {"root"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.refused);
        juce::StringArray visited;
        forEachComponent (root,
                          [&] (juce::Component& component)
                          {
                              visited.add (component.getComponentID());
                              return component.getComponentID() != c.refused;
                          });
        EXPECT_EQ (visited, c.visited);
    }
    // Calling an empty std::function throws, so this passes only if the walk checks the visitor
    // first.
    forEachComponent (root, {});
}

} // namespace
