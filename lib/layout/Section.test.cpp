/*
 * Checks a layout tree from the outside: sections are built in code or from markup, given limits,
 * borders and visibility, and the resulting rectangles, combined limits and component bounds are
 * compared with hand-computed values. The earlier tests work on bare sections, where setBounds
 * starts the layout pass; the later ones bind juce components, whose resizing starts it instead.
 * Changes to limits, margins or visibility are followed by a further pass before any rectangle is
 * read. Tests that need to see inside a pass hand the section a recording arranger, a layout
 * callback or a component that logs its own deletion.
 */
#include <layout/BasicArranger.h>
#include <layout/LayoutTestSupport.h>
#include <layout/Section.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{

using namespace ostrel::Layout;
using ostrel::Layout::testing::debugLinesDuring;
using ostrel::Layout::testing::inf;
using ostrel::Layout::testing::WithMessageManager;

// Writes its label to a log that it holds by reference, so the log has to outlive the component.
// The test using it therefore declares the vector before the section tree that comes to own the
// watchers.
struct DeletionWatcher : juce::Component
{
    DeletionWatcher (std::vector<std::string>& log, std::string n) : events (log), label (std::move (n)) {}
    ~DeletionWatcher() override { events.push_back (label + " deleted"); }
    std::vector<std::string>& events;
    std::string label;
};

TEST (Section, AFreshSectionHasTheDefaults)
{
    Section s ("s");
    const auto& l = s.getOwnSizeLimits();
    EXPECT_EQ (l.minWidth, 0);
    EXPECT_EQ (l.maxWidth, inf);
    EXPECT_EQ (l.minHeight, 0);
    EXPECT_EQ (l.maxHeight, inf);
    EXPECT_EQ (s.getPadding(), juce::BorderSize<int> (0));
    EXPECT_EQ (s.getMargin(), juce::BorderSize<int> (0));
    EXPECT_TRUE (s.getBounds().isEmpty());
    // The default is juce::Justification::centred, the sum of horizontallyCentred (4) and
    // verticallyCentred (32).
    EXPECT_EQ (s.getJustification(), 36);
    EXPECT_EQ (s.getVisibility(), Visibility::visible);
    EXPECT_TRUE (s.getLimitsFollowChildren (Dimension::width));
    EXPECT_TRUE (s.getLimitsFollowChildren (Dimension::height));

    auto* arranger = dynamic_cast<BasicArranger*> (s.getArranger());
    ASSERT_NE (arranger, nullptr);
    EXPECT_EQ (arranger->getOrientation(), Orientation::vertical);
    EXPECT_EQ (arranger->getChildSpacerSize(), std::make_pair (0, inf));
    EXPECT_EQ (arranger->getChildSpacerPlacement(), 0);
}

/** contentRoot { Items { Row { Label } , Items { Deep } }, Items { Other }, Tail } below a root. */
struct Tree : ::testing::Test
{
    // The name "Items" occurs three times on purpose: on two siblings below contentRoot and on a
    // child of the first one. This lets the lookup tests tell the first match from a later one,
    // and a sibling from a nested section.
    Tree()
    {
        content = root.addSection ("contentRoot");
        items = content->addSection ("Items");
        row = items->addSection ("Row");
        label = row->addSection ("Label");
        nestedItems = items->addSection ("Items");
        deep = nestedItems->addSection ("Deep");
        secondItems = content->addSection ("Items");
        other = secondItems->addSection ("Other");
        tail = content->addSection ("Tail");
    }

    // Owns the whole tree. The pointers below only observe it, and they stay usable when a section
    // changes its parent because the section object itself is handed over, not copied.
    Section root{"root"};
    Section *content, *items, *row, *label, *nestedItems, *deep, *secondItems, *other, *tail;
};

TEST_F (Tree, PathLookUp)
{
    struct Case
    {
        Section* from;
        const char* path;
        Section* Tree::*expected; // null member: no section
    };
    const Case cases[] = {
        {content, "", &Tree::content},
        {content, "///", &Tree::content},
        {content, "Items", &Tree::items},
        {content, "/Items/Row/", &Tree::row},
        {content, "Items/Row/Label", &Tree::label},
        {content, "Items/Other", nullptr}, // the first Items decides; the second is not tried
        {content, "Tail", &Tree::tail},
        {content, "tail", nullptr},
        {content, "*/Label", &Tree::label},
        {content, "*/Items", &Tree::items},
        {content, "*/Deep", &Tree::deep},
        {content, "*/Other", &Tree::other},
        {content, "*/Items/Deep", nullptr}, // only the first Items' children are searched
        {content, "*/Items/Items/Deep", &Tree::deep},
        {items, "*/Items", &Tree::items},
        {label, "..", &Tree::row},
        {label, "../..", &Tree::items},
        {label, "../../../Tail", &Tree::tail},
        {&root, "..", nullptr},
        {content, "Items//Row", &Tree::row}, // the rest after a name is looked up again, trimmed
        {content, "*", nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // A null member pointer must not be applied to the fixture, so it is turned into a null
        // section first.
        Section* expected = c.expected == nullptr ? nullptr : this->*c.expected;
        EXPECT_EQ (c.from->lookUpSection (c.path), expected);
    }
}

// A path is not a unique key: both Items sections below contentRoot have the path
// "contentRoot/Items", and looking that path up gives the first of them.
TEST_F (Tree, PathsLeaveTheRootOut)
{
    EXPECT_EQ (root.getPath(), "");
    EXPECT_EQ (content->getPath(), "contentRoot");
    EXPECT_EQ (label->getPath(), "contentRoot/Items/Row/Label");
    EXPECT_EQ (label->getRoot(), &root);
}

TEST_F (Tree, FindSectionReportsWhatItCouldNotFind)
{
    // Starts as a valid section, so the null checked below must have come from the lookup.
    Section* found = label;
    auto lines = debugLinesDuring ([&] { found = root.findSection ("contentRoot/Items/Other"); });
    EXPECT_EQ (found, nullptr);
    EXPECT_EQ (lines, (std::vector<std::string>{
                          "ostrel::Layout::Section: path 'contentRoot/Items/Other' could not be found!"}));

    // The report names the starting section only when that section has a path. The lookup before
    // this one started at the root, whose path is empty, and its message ends without that part.
    lines = debugLinesDuring ([&] { found = items->findSection ("Nowhere"); });
    EXPECT_EQ (lines, (std::vector<std::string>{"ostrel::Layout::Section: path 'Nowhere' could not be found, "
                                                "starting from 'contentRoot/Items'!"}));

    lines = debugLinesDuring ([&] { found = content->findSection ("*/Deep"); });
    EXPECT_EQ (found, deep);
    EXPECT_TRUE (lines.empty());
}

// Accepting such a child would close a cycle in the ownership, since each parent owns its
// children. The raw pointer form must leave the refused section where it was: label and items
// still belong to the tree here, so destroying them would free them twice.
TEST_F (Tree, AddingAnAncestorOrItselfIsRefused)
{
    EXPECT_EQ (label->addSection (label), nullptr);
    EXPECT_EQ (label->addSection (items), nullptr);
    EXPECT_EQ (label->getNumChildren(), 0);
    EXPECT_EQ (items->getParent(), content);

    auto refused = std::make_unique<Section> ("x");
    // The section is asked to adopt itself, so it is needed both as the target of the call and as
    // the argument that is moved away. Once the call is over raw dangles, which is why only the
    // returned null is looked at.
    auto* raw = refused.get();
    EXPECT_EQ (raw->addSection (std::move (refused)), nullptr) << "destroyed, not added";
}

TEST_F (Tree, MovingASectionToAnotherParentHandsItOver)
{
    // The raw pointer form takes the section from its old parent before adding it, so that it
    // never has two owners. Its subtree comes along unchanged, and Label is found below the new
    // parent.
    ASSERT_EQ (tail->addSection (row), row);
    EXPECT_EQ (row->getParent(), tail);
    EXPECT_EQ (items->lookUpSection ("Row"), nullptr);
    EXPECT_EQ (tail->lookUpSection ("Row/Label"), label);
}

TEST_F (Tree, DescendantBoundsRoundTrip)
{
    // Without a layout pass all rectangles would be empty, and the comparisons below would hold
    // even if nothing had been saved.
    content->setBounds ({0, 0, 300, 200});
    const auto saved = content->getDescendantBounds();
    ASSERT_EQ (saved.count ("Items/Row/Label"), 1u);
    EXPECT_EQ (saved.at ("Tail"), tail->getBounds());
    EXPECT_EQ (saved.count ("Items"), 1u) << "a later entry of the same path replaces the earlier one";
    EXPECT_EQ (saved.at ("Items"), secondItems->getBounds());

    Section copy ("contentRoot");
    // This tree has one Items with a single Row, so saved entries such as "Items/Other" match no
    // section in it and must do no harm. Only Label and Tail are compared, because the entry for
    // "Items" holds the bounds of the second sibling of that name.
    copy.addMarkup ("Items { Row { Label } }, Tail", {});
    copy.setDescendantBounds (saved);
    EXPECT_EQ (copy.lookUpSection ("Items/Row/Label")->getBounds(), label->getBounds());
    EXPECT_EQ (copy.lookUpSection ("Tail")->getBounds(), tail->getBounds());
}

TEST (Section, SizingSettersSetTheFollowChildrenFlags)
{
    struct Case
    {
        const char* name;
        std::function<void (Section&)> set;
        bool follows;
    };
    const Case cases[] = {
        {"setWidth", [] (Section& s) { s.setWidth (30); }, true},
        {"setMaxWidth", [] (Section& s) { s.setMaxWidth (30); }, true},
        {"setMinRelativeWidth", [] (Section& s) { s.setMinRelativeWidth (0.5f); }, true},
        {"setLimit width", [] (Section& s) { s.setLimit (Dimension::width, true, 5); }, true},
        {"setHeight", [] (Section& s) { s.setHeight (30); }, false},
        {"setMinHeight", [] (Section& s) { s.setMinHeight (30); }, false},
        {"setSize", [] (Section& s) { s.setSize (1, 2); }, false},
        {"setMaxSize", [] (Section& s) { s.setMaxSize (1, 2); }, false},
        {"setRelativeHeight", [] (Section& s) { s.setRelativeHeight (0.5f); }, false},
        {"setRelativeSize", [] (Section& s) { s.setRelativeSize (0.5f, 0.5f); }, false},
        {"setLimit height", [] (Section& s) { s.setLimit (Dimension::height, false, 5); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Section s ("s");
        // Starts from the opposite of the expected value. A fresh section already follows its
        // children in both dimensions, so a width setter that left the flags alone would otherwise
        // pass.
        s.setLimitsFollowChildren (!c.follows);
        c.set (s);
        EXPECT_EQ (s.getLimitsFollowChildren (Dimension::width), c.follows);
        EXPECT_EQ (s.getLimitsFollowChildren (Dimension::height), c.follows);
    }
}

TEST (Section, SizeLimitsCombineOwnChildrenPaddingAndMargin)
{
    Section s ("s");
    s.setPadding (juce::BorderSize<int> (1, 2, 3, 4));
    s.setMargin (juce::BorderSize<int> (10));
    s.addSection ("a")->setSize (30, 20);
    s.addSection ("b")->setSize (50, 10);

    // BorderSize takes top, left, bottom, right: the padding adds 2 + 4 = 6 to the width and 1 + 3
    // = 4 to the height, the margin 20 to both. The children are stacked vertically, so the width
    // comes from the wider one (50) and the height from the sum 20 + 10 = 30.
    auto l = s.getSizeLimits();
    EXPECT_EQ (l.minWidth, 50 + 6 + 20);
    EXPECT_EQ (l.maxWidth, 50 + 6 + 20);
    EXPECT_EQ (l.minHeight, 30 + 4 + 20);

    // The section's own width is intersected with its children's.
    s.setMaxWidth (60);
    l = s.getSizeLimits();
    EXPECT_EQ (l.minWidth, 56 + 20);
    EXPECT_EQ (l.maxWidth, 56 + 20);
    s.setMaxWidth (40);
    // The section's own limits include the padding but not the margin. The children need 50 + 6 =
    // 56, which does not meet the range 0 to 40, so 40 wins and only the margin is added: 60, not
    // 66.
    l = s.getSizeLimits();
    EXPECT_EQ (l.minWidth, 40 + 20) << "disjoint ranges give the smaller maximum";
    EXPECT_EQ (l.maxWidth, 40 + 20);

    // setHeight stops both dimensions following: own limits plus margin only for the width too.
    s.setHeight (100);
    l = s.getSizeLimits();
    EXPECT_EQ (l.minWidth, 0 + 20);
    EXPECT_EQ (l.maxWidth, 40 + 20);
    EXPECT_EQ (l.minHeight, 100 + 20);

    s.setVisibility (Visibility::hidden);
    EXPECT_EQ (s.getSizeLimits().minHeight, 120) << "hidden keeps its space";
    s.setVisibility (Visibility::collapsed);
    // Collapsing drops the margin too; otherwise 20 would remain in each dimension.
    l = s.getSizeLimits();
    EXPECT_EQ (l.maxWidth, 0);
    EXPECT_EQ (l.maxHeight, 0);
}

TEST (Section, LayoutPassPlacesChildrenInsideMarginAndPadding)
{
    Section s ("s");
    s.setMargin (juce::BorderSize<int> (1, 2, 3, 4));
    s.setPadding (juce::BorderSize<int> (5));
    auto* child = s.addSection ("child");
    std::vector<std::string> calls;
    s.addLayoutCallback ([&] (Section&) { calls.push_back ("first"); });
    const int second = s.addLayoutCallback ([&] (Section&) { calls.push_back ("second"); });
    s.addLayoutCallback ([&] (Section&) { calls.push_back ("third"); });
    // Removing the middle callback shows that the id picks out one entry and that the others keep
    // their order.
    s.removeLayoutCallback (second);

    // The margin takes 2 + 4 = 6 off the width and 1 + 3 = 4 off the height, the padding 10 off
    // both. The only child has no limits of its own and gets the whole inner area: 184 by 86 at
    // (107, 56).
    s.setBounds ({100, 50, 200, 100});

    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (100, 50, 200, 100));
    EXPECT_EQ (child->getBounds(),
               juce::Rectangle<int> (100 + 2 + 5, 50 + 1 + 5, 200 - 6 - 10, 100 - 4 - 10));
    EXPECT_EQ (calls, (std::vector<std::string>{"first", "third"}));

    // Too small: sizes go negative and are passed on to the arranger as they are.
    struct RecordingArranger : ArrangerBase
    {
        // The section takes ownership of the arranger, so the area is written to a variable of the
        // test.
        juce::Rectangle<int>* area;
        SizeLimits getSizeLimits (juce::Array<Section*>) override { return {}; }
        void arrange (juce::Array<Section*>, juce::Rectangle<int> a) override { *area = a; }
        juce::Rectangle<int> getContentSize (juce::Array<Section*>) override { return {}; }
    };
    juce::Rectangle<int> area;
    auto recording = std::make_unique<RecordingArranger>();
    recording->area = &area;
    s.setArranger (std::move (recording));
    s.setBounds ({0, 0, 10, 10});
    // The width becomes 10 - 16 = -6 and the height 10 - 14 = -4. An arranger must therefore cope
    // with negative sizes.
    EXPECT_EQ (area, juce::Rectangle<int> (7, 6, 10 - 6 - 10, 10 - 4 - 10));
}

// Bounds and borders near the ends of the int range: the areas handed on are clamped to the range
// instead of wrapping around.
TEST (Section, BordersAtTheEndsOfTheIntRangeSaturate)
{
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    struct RecordingArranger : ArrangerBase
    {
        juce::Rectangle<int>* area;
        SizeLimits getSizeLimits (juce::Array<Section*>) override { return {}; }
        void arrange (juce::Array<Section*>, juce::Rectangle<int> a) override { *area = a; }
        // A fixed content size makes the current width depend on margin and padding alone,
        // whatever the bounds are.
        juce::Rectangle<int> getContentSize (juce::Array<Section*>) override { return {0, 0, 10, 10}; }
    };
    struct Case
    {
        juce::Rectangle<int> bounds;
        juce::BorderSize<int> margin, padding;
        juce::Rectangle<int> area; // what the arranger is given
        int currentWidth;          // content 10 wide, plus margin and padding
    };
    // In the first case x would be most - 5 + 10 and stops at most, while y and the sizes stay in
    // range and are exact. In the second the width is 10 minus twice most, which stops at least.
    // In the last, y is most - 1 + least = -2: large values of opposite sign have to cancel out
    // exactly, while x and both sizes hit the ends of the range.
    const Case cases[] = {
        {{most - 5, least + 5, 10, 10}, juce::BorderSize<int> (10), {}, {most, least + 15, -10, -10}, 30},
        {{0, 0, 10, 10}, juce::BorderSize<int> (0, most, 0, most), {}, {most, 0, least, 10}, most},
        {{0, 0, 10, 10}, juce::BorderSize<int> (least), {}, {least, least, most, most}, least},
        {{0, 0, 0, 0},
         juce::BorderSize<int> (most),
         juce::BorderSize<int> (most),
         {most, most, least, least},
         most},
        {{least, most, 0, 0},
         juce::BorderSize<int> (-1),
         juce::BorderSize<int> (least),
         {least, -2, most, most},
         least},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "bounds " << c.bounds.toString() << ", margin "
                                           << c.margin.getLeft() << ", padding " << c.padding.getLeft());
        Section s ("s");
        // A section without children reports its own bounds as its current size, so the arranger's
        // content size would not be used without this child.
        s.addSection ("child");
        juce::Rectangle<int> area;
        auto recording = std::make_unique<RecordingArranger>();
        recording->area = &area;
        s.setArranger (std::move (recording));
        s.setMargin (c.margin);
        s.setPadding (c.padding);
        s.setBounds (c.bounds);
        EXPECT_EQ (area, c.area);
        EXPECT_EQ (s.getCurrentSize().getWidth(), c.currentWidth);
    }
}

TEST (Section, CurrentSizeOfALeafIsItsBoundsOtherwiseItsChildren)
{
    Section s ("s");
    s.setBounds ({5, 5, 70, 40});
    EXPECT_EQ (s.getCurrentSize(), juce::Rectangle<int> (0, 0, 70, 40));

    s.setMargin (juce::BorderSize<int> (1));
    s.setPadding (juce::BorderSize<int> (2));
    auto* a = s.addSection ("a");
    auto* b = s.addSection ("b");
    // Both children are added before either gets its bounds. The section already has a size, so
    // each addition lays it out again and would overwrite rectangles set earlier.
    a->setBounds ({0, 0, 30, 10});
    b->setBounds ({0, 0, 20, 15});
    // The wider child, 30, plus 2 of margin and 4 of padding; the height is the stacked 10 + 15
    // plus the same borders. The section's own 70 by 40 no longer counts, and only its position
    // survives in getCurrentBounds.
    EXPECT_EQ (s.getCurrentSize().getWidth(), 30 + 2 + 4);
    EXPECT_EQ (s.getCurrentSize().getHeight(), 25 + 2 + 4);
    EXPECT_EQ (s.getCurrentBounds().getPosition(), juce::Point<int> (5, 5));
}

TEST (Section, CollapsingTakesTheSpaceHidingKeepsIt)
{
    Section parent ("p");
    auto* a = parent.addSection ("a");
    auto* b = parent.addSection ("b");
    a->setHeight (20);
    b->setHeight (20);

    parent.setBounds ({0, 0, 50, 100});
    EXPECT_EQ (b->getBounds().getY(), 20);

    a->setVisibility (Visibility::hidden);
    // setVisibility lays nothing out by itself, so each change needs a pass before the bounds are
    // read.
    parent.updateLayout();
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (0, 0, 50, 20));
    EXPECT_EQ (b->getBounds().getY(), 20);

    a->setVisibility (Visibility::collapsed);
    // The rectangle is the same as before, yet the pass must run in full: a section may not skip
    // it because its own bounds are unchanged.
    parent.setBounds ({0, 0, 50, 100});
    EXPECT_EQ (a->getBounds().getWidth(), 0);
    EXPECT_EQ (a->getBounds().getHeight(), 0);
    EXPECT_EQ (b->getBounds().getY(), 0);
}

TEST (Section, AddingAChildLaysOutOnlyASizedSection)
{
    Section s ("s");
    auto* first = s.addSection ("first");
    EXPECT_TRUE (first->getBounds().isEmpty());

    s.setBounds ({0, 0, 100, 100});
    auto* second = s.addSection ("second");
    // Adding to a sized section runs a pass at once. Neither child has limits, so they share the
    // height of 100 equally.
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (0, 50, 100, 50));
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 0, 100, 50));

    // Deletes first, so only second may be read from here on.
    s.removeSection (first, false, true);
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (0, 0, 100, 100)) << "removal lays out again";
}

// The tests that create components get a suite of their own, because googletest does not allow
// TEST and TEST_F to share a suite name.
class SectionComponents : public WithMessageManager
{
};

TEST_F (SectionComponents, BoundComponentsSitInTheRootComponentAtTheInnerAreaLessInset)
{
    juce::Component host;
    Section root ("root", &host);
    auto* panel = root.addSection ("panel");
    juce::Component button;
    auto* slot = panel->addSection ("slot");
    slot->setComponent (&button);
    slot->setMargin (juce::BorderSize<int> (2));
    slot->setComponentInset (3);

    EXPECT_EQ (button.getParentComponent(), &host) << "moved into the root's component";
    EXPECT_EQ (root.findSectionForComponent (&button), slot);

    // Setting margin and inset above has not moved the button; this resize starts the pass that
    // applies them. Margin 2 and inset 3 take 5 off each side, so 100 by 40 becomes 90 by 30 at
    // (5, 5).
    host.setBounds (0, 0, 100, 40); // the root hears the resize and lays the tree out
    EXPECT_EQ (slot->getBounds(), juce::Rectangle<int> (0, 0, 100, 40));
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (5, 5, 90, 30));
    EXPECT_TRUE (button.isVisible());

    slot->setVisibility (Visibility::hidden);
    EXPECT_FALSE (button.isVisible());
    slot->setVisibility (Visibility::visible);
    panel->setVisibility (Visibility::collapsed);
    EXPECT_FALSE (button.isVisible()) << "a collapsed ancestor hides it too";

    // panel has no component and is left out of the list instead of adding a null entry.
    EXPECT_EQ (slot->getComponentsUpToRoot(), (juce::Array<juce::Component*>{&button, &host}));
    slot->releaseComponent();
    EXPECT_EQ (button.getParentComponent(), nullptr);
    EXPECT_EQ (slot->getComponent(), nullptr);
}

TEST_F (SectionComponents, ResizingABoundComponentLaysItsSectionOut)
{
    juce::Component c;
    Section s ("s", &c);
    s.setMargin (juce::BorderSize<int> (4));
    auto* child = s.addSection ("child");
    c.setBounds (10, 10, 50, 20);

    // The section's rectangle is the component's bounds grown by the margin: 10 - 4 = 6 and 50 + 8
    // = 58. Taking the margin off again gives exactly the component's bounds, so the pass does not
    // shift the component that started it.
    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (6, 6, 58, 28));
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (10, 10, 50, 20));
}

TEST_F (SectionComponents, AnOwnedComponentIsDeletedAfterItsReplacementIsInPlace)
{
    std::vector<std::string> events;
    juce::Component host;
    Section root ("root", &host);
    auto* s = root.addSection ("s");
    auto* first = new DeletionWatcher (events, "first");
    s->setComponent (first, true);

    auto* second = new DeletionWatcher (events, "second");
    bool secondWasBound = false;
    // Called from the base class destructor of the first component, while the section is still
    // replacing it. At that moment the section must already point to the second one, or others
    // reacting to the deletion would reach a dying component through it.
    struct Probe : juce::ComponentListener
    {
        Section* section;
        juce::Component* expected;
        bool* seen;
        void componentBeingDeleted (juce::Component&) override
        {
            *seen = section->getComponent() == expected;
        }
    } probe;
    probe.section = s;
    probe.expected = second;
    probe.seen = &secondWasBound;
    first->addComponentListener (&probe);

    s->setComponent (second, true);
    EXPECT_EQ (events, (std::vector<std::string>{"first deleted"}));
    // The flag starts as false, so this also proves that the probe was called.
    EXPECT_TRUE (secondWasBound);

    // Deleting the old component here would destroy the very one being bound.
    s->setComponent (second, true);
    EXPECT_EQ (events.size(), 1u) << "rebinding the same component keeps it";

    // The second argument does not spare an owned component: deleting the section deletes it as
    // well.
    root.removeSection (s, false, true);
    EXPECT_EQ (events, (std::vector<std::string>{"first deleted", "second deleted"}));
}

TEST_F (SectionComponents, AComponentDeletedElsewhereIsSimplyUnbound)
{
    juce::Component host;
    Section root ("root", &host);
    auto* s = root.addSection ("s");
    {
        // Bound as owned although it lives on the stack, so the end of this scope is the deletion
        // elsewhere. The section has to forget it then, or deleting the section below would free
        // it a second time.
        juce::Component temporary;
        s->setComponent (&temporary, true);
    }
    EXPECT_EQ (s->getComponent(), nullptr);
    root.removeSection (s, false, true); // must not delete it again
}

TEST_F (SectionComponents, RemoveSectionTakesOnlyTheChildsOwnComponentOff)
{
    juce::Component host, own, inner;
    Section root ("root", &host);
    auto* child = root.addSection (&own, false);
    child->addSection (&inner, false);
    ASSERT_EQ (own.getParentComponent(), &host);
    ASSERT_EQ (inner.getParentComponent(), &host);

    // Without the third argument the section is detached but not deleted. Its descendants'
    // components stay in the host until the section itself is destroyed.
    root.removeSection (child, true);
    EXPECT_EQ (own.getParentComponent(), nullptr);
    EXPECT_EQ (inner.getParentComponent(), &host);
    EXPECT_EQ (child->getParent(), nullptr) << "not deleted: the caller owns it now";

    delete child; // its descendants' components leave with it
    EXPECT_EQ (inner.getParentComponent(), nullptr);
}

TEST_F (SectionComponents, ASectionsComponentLiesBehindItsDescendants)
{
    juce::Component host, panelComponent, buttonComponent;
    Section root ("root", &host);
    auto* panel = root.addSection ("panel");
    panel->addSection ("button")->setComponent (&buttonComponent);
    // The panel's component is bound after the button's, so plain appending would put it on top
    // and cover the button. Binding has to restore the order; in juce a lower child index lies
    // further back.
    panel->setComponent (&panelComponent);

    EXPECT_LT (host.getIndexOfChildComponent (&panelComponent),
               host.getIndexOfChildComponent (&buttonComponent));
}

TEST_F (SectionComponents, NamesOfComponentSections)
{
    Section root ("root");
    juce::Component withId, withName, plain;
    withId.setComponentID ("theId");
    withId.setName ("ignored");
    withName.setName ("theName");

    EXPECT_EQ (root.addSection (&withId, false)->getName(), "theId");
    EXPECT_EQ (root.addSection (&withName, false)->getName(), "theName");
    EXPECT_EQ (root.addSection (nullptr, false)->getName(), "");
    EXPECT_EQ (root.addSection (withName)->getName(), "") << "the reference form uses the ID only";
}

TEST_F (SectionComponents, LayoutRootFillsItsTarget)
{
    juce::Component target;
    target.setName ("Target");
    LayoutRoot layout (&target);
    auto* content = layout.getContentRoot();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getPath(), "contentRoot");
    EXPECT_EQ (layout.getLayoutComponent()->getParentComponent(), &target);
    EXPECT_EQ (layout.getLayoutComponent()->getName(), "Target::LayoutComponent");
    // Both values start as the opposite of what is expected. The layout component lets clicks on
    // its empty area through to what lies behind it, while the components placed in it still
    // receive theirs.
    bool clicksItself = true, clicksChildren = false;
    layout.getLayoutComponent()->getInterceptsMouseClicks (clicksItself, clicksChildren);
    EXPECT_FALSE (clicksItself);
    EXPECT_TRUE (clicksChildren);

    target.setSize (400, 300);
    EXPECT_EQ (layout.getRootSection().getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

    content->addSection ("a")->setHeight (20);
    content->addSection ("b")->setHeight (30);
    // One pixel more than before, because juce reports a resize only when the size really changes.
    // The content root follows its children, so it becomes 20 + 30 = 50 high and no longer fills
    // the target.
    target.setSize (400, 301);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 400, 50));
    EXPECT_EQ (content->lookUpSection ("b")->getBounds(), juce::Rectangle<int> (0, 20, 400, 30));

    juce::Component other;
    layout.setTarget (&other);
    EXPECT_EQ (target.getNumChildComponents(), 0);
    target.setSize (10, 10);
    // Attaching to a new target does not resize the layout component either: other is still empty
    // at this point, and the width stays 400 until other gets a size.
    EXPECT_EQ (layout.getLayoutComponent()->getWidth(), 400) << "the old target is no longer followed";
    other.setSize (200, 100);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 200, 50));
}

} // namespace
