/*
 * Pins down how path text is split, how one element is compared with one component, and which
 * components a whole path selects and in what order. A fixture builds a small fixed tree and turns
 * each found pointer into a short tag, so a result list can be compared as one string such as "a
 * b1". The tests climb from parsing without components, through single elements, to searches over
 * the tree, and end with a drawable parsed from SVG text, whose nesting is made by JUCE and not by
 * the fixture.
 */
#include "ComponentPath.h"

#include <ui/testing/UiTestSupport.h>

#include <map>

namespace
{

using ostrel::ComponentPath;
using ostrel::ComponentSelector;

/**
    root
     +- a   Component  id "knob", name "Volume"
     |   +- a1 Label       name "title"
     |   +- a2 TextButton  id "ok"
     +- b   Label      (neither id nor name)
     |   +- b1 Component  id "knob"
     |   +- b2 Label      name "deep"
     +- c   TextButton id "cancel", name "Volume"
         +- c1 Label      name "inner"
*/
struct Tree : ostrel::uitest::GuiTest
{
    // The fixture owns the components as members; adding one to another only links them, so found
    // pointers stay valid for the whole test.
    juce::Component root, a, b1;
    juce::Label a1, b, b2, c1;
    juce::TextButton a2, c;
    std::map<juce::Component*, std::string> tags;

    Tree()
    {
        a.setComponentID ("knob");
        a.setName ("Volume");
        a1.setName ("title");
        a2.setComponentID ("ok");
        b1.setComponentID ("knob");
        b2.setName ("deep");
        c.setComponentID ("cancel");
        c.setName ("Volume");
        c1.setName ("inner");

        // The order of adding is the child order that expected lists such as "a b c" rely on.
        // addChildComponent does not make a child visible, so the searches here run over invisible
        // components.
        root.addChildComponent (a);
        root.addChildComponent (b);
        root.addChildComponent (c);
        a.addChildComponent (a1);
        a.addChildComponent (a2);
        b.addChildComponent (b1);
        b.addChildComponent (b2);
        c.addChildComponent (c1);

        tags = {{&root, "root"}, {&a, "a"},   {&a1, "a1"}, {&a2, "a2"}, {&b, "b"},
                {&b1, "b1"},     {&b2, "b2"}, {&c, "c"},   {&c1, "c1"}};
    }

    std::string tagsOf (const juce::Array<juce::Component*>& found)
    {
        std::string text;
        // The count test keeps operator[] from inserting an empty tag for an unknown pointer; a
        // component outside the tree shows up as "?" instead.
        for (auto* c : found)
            text += (text.empty() ? "" : " ") + (tags.count (c) ? tags[c] : std::string ("?"));
        return text;
    }
};

TEST (ComponentPathParsing, SeparatorsAreTrimmedAtTheEndsAndKeptAsEmptyElementsInside)
{
    const std::vector<std::pair<const char*, juce::StringArray>> cases{
        {"/a/b/", {"a", "b"}}, {"a//b", {"a", "", "b"}},  {"", {}}, {"/", {}}, {"a", {"a"}},
        {"//a//", {"a"}},      {"**/[x]", {"**", "[x]"}},
    };
    for (const auto& [text, elements] : cases)
    {
        SCOPED_TRACE (text);
        const ComponentPath path (text);
        EXPECT_EQ (path.getElements(), elements);
        // The text is rebuilt from the elements, so "/a/b/" comes back as "a/b", while "a//b"
        // keeps its empty middle element.
        EXPECT_EQ (path.toString(), elements.joinIntoString ("/"));
    }

    ComponentSelector built;
    built.add ("**")
        .add ("Foo", ComponentPath::byType)
        .add ("Bar", ComponentPath::byName)
        .add ("baz", ComponentPath::byId);
    // Text alone gives no component to inspect, so automatic means brackets here; elementOf with
    // the same kind chooses by what the component has.
    built.add ("Qux", ComponentPath::automatic);
    EXPECT_EQ (built.toString(), "**/[Foo]/{Bar}/baz/[Qux]");

    // Copies are independent.
    ComponentPath copy (built);
    copy.add ("more");
    EXPECT_EQ (built.getElements().size(), 5);
}

TEST_F (Tree, ElementsMatchByKindAndNegation)
{
    const auto typeOfA = ComponentPath::typeElementOf (a);
    EXPECT_EQ (typeOfA, "[juce::Component]");
    EXPECT_EQ (ComponentPath::typeToken (typeid (juce::DrawablePath)), "[juce::DrawablePath]");
    // Through a base reference typeid still yields the dynamic type, because Component is
    // polymorphic.
    EXPECT_EQ (ComponentPath::typeElementOf (static_cast<juce::Component&> (c)), "[juce::TextButton]");

    struct Case
    {
        juce::String element;
        bool matchesA;
    };
    // Bare text is compared with the ID, so "Volume" fails although it is the name of a.
    // Comparison is case-sensitive, and "!!knob" fails like "!knob": a second mark does not cancel
    // the first.
    const Case cases[]{
        {"knob", true},      {"{Volume}", true},   {typeOfA, true},          {"Volume", false},
        {"!{Other}", true},  {"!knob", false},     {"!!knob", false},        {"", false},
        {"*", true},         {"**", true},         {"[juce::Label]", false}, {"![juce::Label]", true},
        {"{volume}", false}, {"!{Volume}", false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ (ComponentPath::matches (entry.element, a), entry.matchesA) << entry.element;

    EXPECT_EQ (ComponentPath::kindOf ("!![x]"), ComponentPath::byType);
    EXPECT_EQ (ComponentPath::kindOf ("{x}"), ComponentPath::byName);
    EXPECT_EQ (ComponentPath::kindOf ("x"), ComponentPath::byId);
    // Negating an element that already carries the mark leaves it unchanged.
    EXPECT_EQ (ComponentPath::negated ("!x"), "!x");
    EXPECT_EQ (ComponentPath::negated ("x"), "!x");
    EXPECT_TRUE (ComponentPath::isNegated ("!x"));

    // The automatic choice prefers the ID, then the name, then the type: a has both ID and name
    // and gives its ID, a1 has just a name, b has neither.
    EXPECT_EQ (ComponentPath::automaticKindOf (a), ComponentPath::byId);
    EXPECT_EQ (ComponentPath::automaticKindOf (a1), ComponentPath::byName);
    EXPECT_EQ (ComponentPath::automaticKindOf (b), ComponentPath::byType);
    EXPECT_EQ (ComponentPath::elementOf (a, ComponentPath::automatic), "knob");
    EXPECT_EQ (ComponentPath::elementOf (a1, ComponentPath::automatic), "{title}");
    EXPECT_EQ (ComponentPath::elementOf (b, ComponentPath::automatic), "[juce::Label]");
    EXPECT_EQ (ComponentPath::elementOf (a, ComponentPath::byName), "{Volume}");
    EXPECT_EQ (ComponentPath::nameElementOf (c1), "{inner}");

    EXPECT_EQ (tagsOf (ComponentPath::matchingChildren ("{Volume}", root)), "a c");
    // b has no ID, and an empty ID counts as different from "knob".
    EXPECT_EQ (tagsOf (ComponentPath::matchChildren ("!knob", root)), "b c");
}

TEST_F (Tree, SearchFollowsThePathLevelByLevel)
{
    const std::vector<std::pair<const char*, const char*>> cases{
        {"", "root"},
        {"*", "a b c"},
        {"**", "a b c a1 a2 b1 b2 c1"},
        {"knob", "a"},
        {"*/knob", "b1"},
        {"**/knob", "a b1"},
        {"**/[juce::Label]", "b a1 c1"}, // the outermost label on each branch: b2 inside b is not listed
        {"**/{inner}", "c1"},
        {"**/knob/*", "a1 a2"},
        {"*/[juce::Label]", "a1 b2 c1"},
        {"*/*", "a1 a2 b1 b2 c1"},
        {"{Volume}", "a c"},
        {"!{Volume}", "b"},
        {"!knob", "b c"},
        {"![juce::TextButton]", "a b"},
        {"knob/ok", "a2"},
        {"/knob/ok/", "a2"},
        {"knob//ok", ""},
        {"missing", ""},
        {"**/missing", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (tagsOf (ComponentPath (text).findAll (&root)), expected) << text;

    // One empty element, built directly, matches nothing; null roots give nothing.
    EXPECT_TRUE (ComponentPath (juce::StringArray{""}).findAll (&root).isEmpty());
    EXPECT_TRUE (ComponentPath ("*").findAll (nullptr).isEmpty());
    EXPECT_EQ (tagsOf (ComponentPath::find ({"**", "[juce::Label]"}, &root)), "b a1 c1");
}

TEST_F (Tree, FindFirstAndFindOnlyWithNoneOneAndTwoMatches)
{
    struct Case
    {
        const char* path;
        juce::Component* first;
        juce::Component* only;
    };
    // Null from findOnly has two causes, no match and several; "{Volume}" fits both a and c, so
    // findFirst gives a and findOnly gives null.
    const Case cases[]{{"missing", nullptr, nullptr}, {"knob", &a, &a}, {"{Volume}", &a, nullptr}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.path);
        const ComponentPath path (entry.path);
        EXPECT_EQ (path.findFirst (&root), entry.first);
        EXPECT_EQ (path.findOnly (&root), entry.only);
        EXPECT_EQ (path.findOne (&root), entry.only);
    }
}

TEST_F (Tree, AnyDepthWithTheDrawablePathTypeFindsEveryPathOfAParsedSvg)
{
    const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
        <path d="M0 0 L10 10"/>
        <g id="outer">
          <path d="M1 1 L5 5"/>
          <g id="inner"><path d="M2 2 L6 6"/><path d="M3 3 L7 7"/></g>
          <path d="M4 4 L8 8"/>
        </g>
      </svg>)";
    auto xml = juce::parseXML (svg);
    // These two checks must stop the test, since the pointers are dereferenced further down.
    ASSERT_NE (xml, nullptr);
    auto drawable = juce::Drawable::createFromSVG (*xml);
    ASSERT_NE (drawable, nullptr);

    ComponentPath paths;
    paths.add ("**").add (ComponentPath::typeToken (typeid (juce::DrawablePath)));
    const auto found = paths.findAll (drawable.get());
    // One path at the top, two directly in the outer group and two in the inner one make five.
    // Groups are not of the searched type, so the search goes on through them.
    EXPECT_EQ (found.size(), 5);
    for (auto* c : found)
        EXPECT_NE (dynamic_cast<juce::DrawablePath*> (c), nullptr);

    // The groups are composites, found one level down.
    ComponentPath groups;
    groups.add ("**").add (ComponentPath::typeToken (typeid (juce::DrawableComposite)));
    EXPECT_GE (groups.findAll (drawable.get()).size(), 1);
}

} // namespace
