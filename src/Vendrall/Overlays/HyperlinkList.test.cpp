/*
 * Checks how a link shows itself, how a list lays its links out and copies them, and which targets
 * a click or openTarget passes on for opening. Links are built from a descriptor made by describe
 * and then handed to a list, which stores its own copies. The layout and copy tests work on local
 * objects without calling showList. The pointer tests call showList first, add links, pump the
 * message loop, and then send mouse events through the window's peer. The opening tests compare
 * the arguments noted by a RecordingOpener with the expected addresses or paths.
 */
#include "HyperlinkList.h"
#include "OverlaysTestSupport.h"

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::HyperlinkComponent;
using Vendrall::HyperlinkList;
using Vendrall::testing::RecordingOpener;

// Fills the whole descriptor. The fixed length and colour are values that later tests expect to
// find again, and the default empty tooltip gives a link without a popup.
HyperlinkComponent::Descriptor describe (const juce::String& title, const juce::String& address,
                                         const juce::String& type = "Video", const juce::String& tooltip = {})
{
    HyperlinkComponent::Descriptor d;
    d.title = title;
    d.url = juce::URL (address);
    d.type = type;
    d.length = "1:02";
    d.tooltipText = tooltip;
    d.colour = juce::Colour (0xff123456);
    return d;
}

// Some tests declare a local variable called list, which hides the fixture's member; the pointer
// tests use the member that showList puts in the window.
struct HyperlinkLists : Vendrall::testing::OverlayTest
{
    /** A list in the window's content at (40, 40), 400 × 300. */
    HyperlinkList& showList()
    {
        openWindow (800, 600);
        window().getContentComponent()->addAndMakeVisible (list);
        list.setBounds (40, 40, 400, 300);
        pump (20);
        return list;
    }

    // Destroyed before the base fixture, so the list takes itself out of its parent while the
    // base's members still exist.
    HyperlinkList list;
};

TEST_F (HyperlinkLists, OnlyTheTypeVideoGetsTheVideoIconAndCopiesStartFromTheDescriptor)
{
    struct Case
    {
        const char* type;
        const char* icon;
    };
    // The lower-case "video" shows that the comparison is exact: it gets the document icon, just
    // as "PDF" does.
    for (const auto& c : {Case{"Video", Vendrall::Appearance::Icons::Tuts_Vid0_svg},
                          Case{"video", Vendrall::Appearance::Icons::Tuts_Doc_PDF_svg},
                          Case{"PDF", Vendrall::Appearance::Icons::Tuts_Doc_PDF_svg}})
    {
        HyperlinkComponent link (describe ("Loops", "https://example.com/loops", c.type));
        EXPECT_EQ (link.getIcon().getStyle().normalIcon, c.icon) << c.type;
        bool clicks = true, childClicks = true;
        // Both flags start as true, so a false can only come from the call. An icon that took
        // clicks would keep them from the link around it.
        link.getIcon().getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
    }

    HyperlinkComponent original (describe ("Loops", "https://example.com/loops", "Video", "How loops work"));
    // Changes the original's label but not its descriptor, so a copy made from the label's state
    // would come out red.
    original.getTitleLabel().setColour (juce::Label::textColourId, juce::Colours::red);
    HyperlinkComponent copy (original);
    EXPECT_EQ (copy.getTitleLabel().getText(), "Loops");
    EXPECT_EQ (copy.getDescriptor().url.toString (true), "https://example.com/loops");
    EXPECT_EQ (copy.getDescriptor().length, "1:02");
    // Nothing but the descriptor is taken over.
    EXPECT_EQ (copy.getTitleLabel().findColour (juce::Label::textColourId), juce::Colour (0xff123456));
    EXPECT_EQ (copy.getPopup().getDescriptionLabel().getText(), "How loops work");
}

TEST_F (HyperlinkLists, WidthsAndRowsFollowTheTitlesAndTheListsHeight)
{
    HyperlinkList empty;
    EXPECT_EQ (empty.getMaxItemWidth(), 0);
    EXPECT_TRUE (empty.isEmpty());
    empty.setTitle ("Getting started");
    EXPECT_EQ (empty.getTitleLabel().getText(), "GETTING STARTED");
    EXPECT_TRUE (empty.isEmpty());

    // Default label borders (5 left and right), the title in its 19-pixel font, and 50 more.
    const juce::Font font (19.0f);
    // The widest title stands in the middle, so taking the first or the last link's width would
    // not pass.
    const juce::String titles[]{"Setting up audio", "Looping, slowing down and transposing a song", "Chords"};
    HyperlinkList list;
    int expected = 0;
    for (const auto& title : titles)
    {
        list.addLink (HyperlinkComponent (describe (title, "https://example.com/")));
        expected = juce::jmax (expected, 10 + juce::roundToInt (font.getStringWidthFloat (title)) + 50);
    }
    EXPECT_EQ (list.getMaxItemWidth(), expected);

    // Tall enough: title and links 45 pixels each from the top.
    list.setSize (300, 300);
    // The title and three links need 4 × 45 = 180 of the 300 pixels; the rows keep their height
    // and the rest stays free.
    EXPECT_EQ (list.getTitleLabel().getBounds(), juce::Rectangle<int> (0, 0, 300, 45));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (list.getLink (i).getBounds(), juce::Rectangle<int> (0, 45 * (i + 1), 300, 45));

    // The link: the icon 30 wide, then the title as wide as its text.
    auto& link = list.getLink (2);
    EXPECT_EQ (link.getIcon().getBounds(), juce::Rectangle<int> (0, 0, 30, 45));
    EXPECT_EQ (link.getTitleLabel().getX(), 30);
    EXPECT_NEAR (link.getTitleLabel().getWidth(), font.getStringWidthFloat ("Chords") + 10.0f, 1.0f);

    // Too short: the title keeps its 45 pixels, the links share the rest.
    HyperlinkList two;
    two.addLink (HyperlinkComponent (describe ("One", "https://example.com/1")));
    two.addLink (HyperlinkComponent (describe ("Two", "https://example.com/2")));
    // 100 - 45 leaves 55 pixels for two links, 27.5 each: the first from 45 to 72.5, the second
    // down to 100. Component bounds are whole numbers, hence the tolerance of one pixel.
    two.setSize (300, 100);
    EXPECT_EQ (two.getTitleLabel().getHeight(), 45);
    EXPECT_NEAR (two.getLink (0).getY(), 45, 1);
    EXPECT_NEAR (two.getLink (0).getHeight(), 27.5, 1.0);
    EXPECT_NEAR (two.getLink (1).getY(), 72.5, 1.0);
    EXPECT_NEAR (two.getLink (1).getBottom(), 100, 1);

    two.clearLinks();
    EXPECT_TRUE (two.isEmpty());
    // The title label is the one child left, so the popups have gone along with their links.
    EXPECT_EQ (two.getNumChildComponents(), 1);
}

TEST_F (HyperlinkLists, ManyLinksStayInTheOrderAddedAndACopyOfTheListKeepsThem)
{
    HyperlinkList list;
    list.setTitle ("Videos");
    // The links are stored by value in a vector and have no move constructor, so growth copies
    // them and destroys the old ones. Ten links make it grow, and the copies must still be
    // children in the order added.
    for (int i = 0; i < 10; ++i)
        list.addLink (HyperlinkComponent (
            describe ("Video " + juce::String (i), "https://example.com/" + juce::String (i))));

    // Goes through the children rather than getLink, so a link that is stored but not attached or
    // not visible is missed.
    const auto visibleLinks = [] (HyperlinkList& l)
    {
        juce::StringArray titles;
        for (auto* child : l.getChildren())
            if (auto* link = dynamic_cast<HyperlinkComponent*> (child); link != nullptr && link->isVisible())
                titles.add (link->getTitleLabel().getText());
        return titles;
    };
    juce::StringArray expected;
    for (int i = 0; i < 10; ++i)
        expected.add ("Video " + juce::String (i));
    EXPECT_EQ (visibleLinks (list), expected);
    EXPECT_EQ (list.getChildComponent (0), &list.getTitleLabel());
    // Each link's popup waits, hidden, among the list's children.
    int popups = 0;
    for (auto* child : list.getChildren())
        if (auto* popup = dynamic_cast<Vendrall::Features::HelpOverlays::TooltipPopup*> (child))
            popups += popup->isVisible() ? 100 : 1;
    // A hidden popup counts 1 and a visible one 100, so 10 means ten hidden popups; one visible
    // among them would give 109.
    EXPECT_EQ (popups, 10);

    std::vector<HyperlinkList> lists;
    lists.push_back (list);
    // May reallocate and copy the first list again, so lists[0] can be a copy of a copy.
    lists.push_back (list);
    EXPECT_EQ (lists[0].getTitleLabel().getText(), "VIDEOS");
    EXPECT_EQ (visibleLinks (lists[0]), expected);
    EXPECT_EQ (visibleLinks (lists[1]), expected);
}

TEST_F (HyperlinkLists, HoverRecoloursTheTitleAndShowsThePopupOnlyWithATooltipText)
{
    showList();
    list.addLink (HyperlinkComponent (describe ("With help", "https://example.com/a", "Video", "Shows how")));
    list.addLink (HyperlinkComponent (describe ("Without help", "https://example.com/b")));
    pump (20);
    const auto hover = lookAndFeel.findColour (HyperlinkComponent::hoverColourId);
    const juce::Colour plain (0xff123456);

    for (int i : {0, 1})
    {
        SCOPED_TRACE (i);
        // Taken after both links were added, since another addLink may move the elements and leave
        // the reference dangling.
        auto& link = list.getLink (i);
        moveTo (peer(), centreOf (link));
        EXPECT_EQ (link.getTitleLabel().findColour (juce::Label::textColourId), hover);
        EXPECT_EQ (link.getPopup().isVisible(), i == 0);
        if (i == 0)
        {
            // The popup is the list's child and not the link's, so the link's own bounds do not
            // clip it.
            EXPECT_EQ (link.getPopup().getParentComponent(), &list);
            EXPECT_EQ (link.getPopup().getDescriptionLabel().getText(), "Shows how");
            // The box itself stays off the link it explains.
            const auto box = link.getPopup().getContentBounds() + link.getPopup().getPosition();
            // The content bounds are relative to the popup; adding its position puts them in the
            // list's coordinates, like the link's bounds.
            EXPECT_FALSE (box.intersects (link.getBounds()));
        }
        // Outside the list, which ends at (440, 340), but still inside the 800 × 600 window.
        moveTo (peer(), {700.0f, 500.0f});
        EXPECT_EQ (link.getTitleLabel().findColour (juce::Label::textColourId), plain);
        EXPECT_FALSE (link.getPopup().isVisible());
    }
}

TEST_F (HyperlinkLists, EveryMouseButtonOpensTheAddressAsOneArgument)
{
    RecordingOpener opener;
    // The space, & and $( ) have a meaning in a shell; here they must arrive as plain characters
    // of a single argument.
    const juce::String address = "https://example.com/videos?list=a b&x=$(touch /tmp/owned)";
    showList();
    list.addLink (HyperlinkComponent (describe ("Video", address)));
    pump (20);

    const auto centre = centreOf (list.getLink (0));
    click (peer(), centre);
    click (peer(), centre, juce::ModifierKeys::rightButtonModifier);
    click (peer(), centre, juce::ModifierKeys::middleButtonModifier);
    // Pressed on the link and released away from it: still the link's.
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    mouseEvent (peer(), centre, left);
    mouseEvent (peer(), {700.0f, 500.0f}, left);
    // No button is held any more, which makes this the release. JUCE sends it to the component
    // that took the press.
    mouseEvent (peer(), {700.0f, 500.0f}, {});
    pump (5);

    const auto address2 = juce::URL (address).toString (true);
    juce::StringArray expected;
    // Four openings: the left, right and middle clicks, and the press that was released elsewhere.
    for (int i = 0; i < 4; ++i)
        expected.add (address2);
    EXPECT_EQ (opener.arguments(), expected);
}

TEST_F (HyperlinkLists, OnlyWebAddressesAndExistingDocumentsOpenAndNothingRunsAsAProgram)
{
    RecordingOpener opener;
    const auto folder = modeltest::createTemporaryFolder ("links");
    const auto document = folder.getChildFile ("quick reference.pdf");
    document.replaceWithText ("%PDF-1.4");
    const auto program = folder.getChildFile ("run.sh");
    program.replaceWithText ("#!/bin/sh\ntouch \"" + folder.getChildFile ("ran").getFullPathName() + "\"\n");
    // Makes the script one that could really run, so that the check for the file "ran" means
    // something.
    program.setExecutePermission (true);
    const auto entry = folder.getChildFile ("start.desktop");
    entry.replaceWithText ("[Desktop Entry]\nType=Application\nExec=touch /tmp/owned\n");

    struct Case
    {
        juce::URL url;
        juce::String opened; // empty: nothing opens
    };
    const Case cases[]{
        {juce::URL (document), document.getFullPathName()},
        {juce::URL ("http://example.com/a"), "http://example.com/a"},
        {juce::URL (folder.getChildFile ("missing.pdf")), {}},
        {juce::URL (program), {}},
        {juce::URL (entry), {}},
        {juce::URL (folder), {}},
        {juce::URL ("javascript:alert(1)"), {}},
        {juce::URL ("ftp://example.com/file"), {}},
        {juce::URL ("smb://server/share"), {}},
        {juce::URL ("-e"), {}},
        {juce::URL(), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url.toString (true));
        // Starts each case with an empty record, so an earlier case's opening is not counted
        // again.
        opener.record.deleteFile();
        auto d = describe ("Link", {});
        d.url = c.url;
        HyperlinkComponent (d).openTarget();
        // An empty expected text stands for no arguments at all, not for one empty argument.
        EXPECT_EQ (opener.arguments(),
                   c.opened.isEmpty() ? juce::StringArray() : juce::StringArray (c.opened));
    }
    // Must come before the folder is deleted, or the file would be missing in either case.
    EXPECT_FALSE (folder.getChildFile ("ran").exists());
    folder.deleteRecursively();
}

} // namespace
