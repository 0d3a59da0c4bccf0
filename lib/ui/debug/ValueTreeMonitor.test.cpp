/*
 * Checks the monitor against a small song tree, from single rows up to the whole window. The tests
 * change the tree directly and then read the items, the log lines or rendered pixels, so they
 * cover the path from a value-tree callback to what is shown. Rows and log lines follow a change
 * at once and are read straight after it, while a flash ends by timer and has to be waited for
 * with pump(). The tests that lay out or render the monitor need a display and stop early without
 * one.
 */
#include "ValueTreeMonitor.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::ValueTreeMonitor;
using ostrel::ValueTreeViewItem;

/** A song with a bookmarks list of three that starts closed, and a mixer. */
struct Monitor : GuiTest
{
    juce::ValueTree song{"Song"};
    juce::ValueTree bookmarks{"Bookmarks"};
    juce::ValueTree mixer{"Mixer"};

    Monitor()
    {
        // ValueTree objects are handles to shared nodes, so filling bookmarks and mixer after
        // appending them also fills the song.
        song.setProperty ("title", "Blue", nullptr);
        song.appendChild (bookmarks, nullptr);
        song.appendChild (mixer, nullptr);
        for (int i = 0; i < 3; ++i)
            bookmarks.appendChild (juce::ValueTree ("Bookmark"), nullptr);
        mixer.setProperty ("gain", 0.5, nullptr);
    }

    // Lists the direct sub-items in row order, read from the items themselves, so no painting or
    // window is needed.
    static juce::StringArray texts (juce::TreeViewItem& item)
    {
        juce::StringArray out;
        for (int i = 0; i < item.getNumSubItems(); ++i)
        {
            auto* sub = item.getSubItem (i);
            if (auto* node = dynamic_cast<ValueTreeViewItem*> (sub))
                out.add (node->getText());
            else if (auto* property = dynamic_cast<ValueTreeViewItem::PropertyItem*> (sub))
                out.add (property->getText());
        }
        return out;
    }
};

TEST_F (Monitor, ItemsShowPropertiesThenChildrenAndFollowTheTree)
{
    ValueTreeMonitor monitor (song, {"Bookmarks"});
    auto& root = *monitor.getTreeView().getRootItem();
    // The root's own text is not in the list. Bookmarks shows its count because it starts closed.
    EXPECT_EQ (texts (root), (juce::StringArray{"title = Blue", "Bookmarks (3 children)", "Mixer"}));
    auto& closed = *dynamic_cast<ValueTreeViewItem*> (root.getSubItem (1));
    closed.setOpen (true);
    EXPECT_EQ (closed.getText(), "Bookmarks");

    song.setProperty ("tempo", 120.0, nullptr);            // a new property comes first
    song.appendChild (juce::ValueTree ("Notes"), nullptr); // after the properties, at its index
    song.removeProperty ("title", nullptr);
    // Bookmarks, Mixer, Notes becomes Mixer, Notes, Bookmarks, while the tempo row stays on top.
    song.moveChild (0, 2, nullptr); // Bookmarks to the end
    EXPECT_EQ (texts (root), (juce::StringArray{"tempo = 120.000", "Mixer", "Notes", "Bookmarks"}));
    song.removeChild (mixer, nullptr);
    EXPECT_EQ (texts (root), (juce::StringArray{"tempo = 120.000", "Notes", "Bookmarks"}));

    // Binary data appears as its size, and as the newest property it takes row 0.
    juce::MemoryBlock sixteen (16, true);
    song.setProperty ("state", sixteen, nullptr);
    EXPECT_EQ (texts (root)[0], "state = [16 bytes]");
}

TEST_F (Monitor, AChangeFlashesTheItemThatShowsIt)
{
    ASSERT_TRUE (hasDisplay);
    TestWindow window{{100, 100, 400, 400}};
    ValueTreeMonitor monitor (song, {"Bookmarks"});
    monitor.setBounds (0, 0, 400, 400);
    window.addAndMakeVisible (monitor);

    auto& root = *monitor.getTreeView().getRootItem();
    // Sub-item 0 is the title property, so the two child nodes are at 1 and 2.
    auto& bookmarksItem = *dynamic_cast<ValueTreeViewItem*> (root.getSubItem (1));
    auto& mixerItem = *dynamic_cast<ValueTreeViewItem*> (root.getSubItem (2));
    auto& gainItem = *dynamic_cast<ValueTreeViewItem::PropertyItem*> (mixerItem.getSubItem (0));

    // Items flash when they are made; wait until they have stopped.
    for (int i = 0; i < 400 && (bookmarksItem.isFlashing() || mixerItem.isFlashing()); ++i)
        pump (10);
    // A flash left over from construction would let the later check on Bookmarks pass without any
    // change. The gain item needs no wait, since property items do not flash when made.
    ASSERT_FALSE (bookmarksItem.isFlashing());

    mixer.setProperty ("gain", 0.25, nullptr);               // the gain row flashes
    // The changed node has no visible row of its own, so the closed ancestor has to flash for it.
    bookmarks.getChild (1).setProperty ("at", 3.0, nullptr); // inside the closed bookmarks
    EXPECT_TRUE (gainItem.isFlashing());
    EXPECT_TRUE (bookmarksItem.isFlashing());
    EXPECT_FALSE (mixerItem.isFlashing()); // open: its sub-items show the change

    // Red text only in the flashing rows: title (0), Bookmarks (1), Mixer (2), gain (3).
    const auto shot = render (monitor);
    const auto redInRow = [&shot, &monitor] (int row)
    {
        // Rows are 20 high, as getItemHeight() returns, so row 2 starts 40 below the top of the
        // tree view.
        const auto top = monitor.getTreeView().getY() + row * 20;
        int red = 0;
        for (int y = top; y < top + 20; ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                // Pure red (255, 0, 0) passes, and so do slightly blended glyph edges. White text
                // fails on its green and blue.
                red += c.getRed() > 180 && c.getGreen() < 80 && c.getBlue() < 80 ? 1 : 0;
            }
        return red;
    };
    EXPECT_EQ (redInRow (0), 0);
    EXPECT_GT (redInRow (1), 10);
    EXPECT_EQ (redInRow (2), 0);
    EXPECT_GT (redInRow (3), 10);

    // The loop is bounded, so a flash that never ends fails the check below instead of hanging the
    // test.
    for (int i = 0; i < 400 && gainItem.isFlashing(); ++i)
        pump (10);
    EXPECT_FALSE (gainItem.isFlashing());
}

TEST_F (Monitor, TheLogKeepsTheNewestFiftyLines)
{
    ASSERT_TRUE (hasDisplay);
    TestWindow window{{100, 100, 400, 400}};
    ValueTreeMonitor monitor (song, {});
    monitor.setBounds (0, 0, 400, 300);
    window.addAndMakeVisible (monitor);
    // The log panel is a third of the first height.
    EXPECT_EQ (monitor.getLogList().getHeight(), 99);

    // One line more than the log holds: n = 1 drops out, which leaves 2 at index 0 and 51 at index
    // 49.
    for (int i = 1; i <= 51; ++i)
        song.setProperty ("n", i, nullptr);
    const auto& lines = monitor.getLogModel().getLines();
    ASSERT_EQ (lines.size(), 50);
    // Only the end of the line is compared; what stands before the bracket is left open.
    EXPECT_TRUE (lines[0].endsWith ("] Song::n = 2"));
    EXPECT_TRUE (lines[49].endsWith ("] Song::n = 51"));
    EXPECT_EQ (monitor.getLogList().getNumRowsOnScreen() > 0, true);
    // Scrolled to the newest line.
    const auto& list = monitor.getLogList();
    // Row 49 is the last of 50. Two heights near the bottom edge are tried, and a hit at either
    // one is enough.
    EXPECT_TRUE (list.getRowContainingPosition (10, list.getHeight() - 5) == 49 ||
                 list.getRowContainingPosition (10, list.getHeight() - 15) == 49);
}

TEST_F (Monitor, TheWindowTakesTheLeftEdgeOfTheMainDisplay)
{
    ASSERT_TRUE (hasDisplay);
    // The constructor alone sizes, fills and shows the window, so nothing else is called before
    // the checks.
    ostrel::ValueTreeMonitorWindow window (song, {});
    EXPECT_EQ (window.getName(), "ValueTree monitor");
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Has to stop the test here, because the next check dereferences the display.
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 30, 700, display->userArea.getHeight() - 30));
    EXPECT_NE (dynamic_cast<ValueTreeMonitor*> (window.getContentComponent()), nullptr);
    EXPECT_TRUE (window.isVisible());
}

} // namespace
