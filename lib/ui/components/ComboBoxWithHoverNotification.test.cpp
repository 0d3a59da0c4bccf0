/*
 * Checks the hover reports of a combo box by opening its pop-up list and feeding synthetic mouse
 * events to the list window's peer. The fixture registers a recorder as listener; the hover tests
 * open the list first, since an item component has no item to report until a list shows it, then
 * move over the rows and compare the recorded sequence. Two further cases compare an item's
 * drawing with the framework's drawing of a standard item, and capture what the look-and-feel is
 * asked to measure.
 */
#include "ComboBoxWithHoverNotification.h"

#include <ui/testing/UiTestSupport.h>

#include <vector>

namespace
{

using namespace ostrel::uitest;
using ostrel::ComboBoxWithHoverNotification;
using Custom = ComboBoxWithHoverNotification::CustomPopupMenuComponent;

struct Report
{
    int id;
    bool hovered;
    bool operator== (const Report& o) const { return id == o.id && hovered == o.hovered; }
};

// Used by the test framework when two sequences differ, so a report prints as "enter 11".
std::ostream& operator<< (std::ostream& os, const Report& r)
{
    return os << (r.hovered ? "enter " : "leave ") << r.id;
}

using Reports = std::vector<Report>;

struct HoverRecorder : ComboBoxWithHoverNotification::Listener
{
    void itemHoverChanged (ComboBoxWithHoverNotification* box, int id, bool hovered) override
    {
        lastBox = box;
        told.push_back ({id, hovered});
        // Called after the report is stored, so a callback that removes this listener still leaves
        // the report behind.
        if (onTold)
            onTold();
    }
    ComboBoxWithHoverNotification* lastBox = nullptr;
    Reports told;
    std::function<void()> onTold;
};

/**
    A combo box in a window with reporting items "Alpha" (11) and "Beta" (12) between ordinary items
    "Plain one" (1) and "Plain two" (2). Pointer events go through the pop-up list's peer; the real
    pointer is left alone.
*/
struct HoverCombo : GuiTest
{
    TestWindow window{{100, 100, 300, 200}};
    ComboBoxWithHoverNotification box{"hover"};
    HoverRecorder recorder;
    // Synthetic events take their time from here, 10 ms later with each one, so they arrive in
    // rising order.
    juce::int64 time = juce::Time::currentTimeMillis();

    HoverCombo()
    {
        // The qualified call reaches the base class's addItem, which the derived one hides, and so
        // adds an item without a hover component.
        box.juce::ComboBox::addItem ("Plain one", 1);
        box.addItem ("Alpha", 11);
        box.addItem ("Beta", 12);
        box.juce::ComboBox::addItem ("Plain two", 2);
        box.setBounds (20, 20, 200, 24);
        window.addAndMakeVisible (box);
        box.addListener (&recorder);
        pump();
    }

    ~HoverCombo() override
    {
        // Closes a list that a test left open while the box and the window still exist; the
        // members are destroyed after this body.
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
    }

    // Null for an unknown id and also for an ordinary item, which has no custom component, so
    // tests can tell the two kinds of item apart.
    Custom* customFor (int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            if (it.getItem().itemID == id)
                return dynamic_cast<Custom*> (it.getItem().customComponent.get());
        return nullptr;
    }

    void openList()
    {
        // An open list closes itself when nothing of the application has the keyboard focus.
        box.grabKeyboardFocus();
        box.showPopup();
        pump (100);
    }

    void moveOver (juce::Component& c)
    {
        auto* peer = c.getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer takes positions relative to its own component, so the centre of the item is
        // converted first.
        const auto inPeer = peer->getComponent().getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, {},
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += 10);
        pump (5);
    }
};

TEST_F (HoverCombo, ClosedListReportsNothingAndReportingItemsAreCustomOnes)
{
    ASSERT_NE (customFor (11), nullptr);
    ASSERT_NE (customFor (12), nullptr);
    EXPECT_EQ (customFor (1), nullptr);
    EXPECT_EQ (customFor (11)->getItem(), nullptr); // no list shows it
    EXPECT_TRUE (customFor (11)->isTriggeredAutomatically());
    EXPECT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getItemText (1), "Alpha");
    EXPECT_EQ (box.getItemId (2), 12);

    // Events of the combo box itself, and of an item component no list shows, are ignored.
    const auto boxPoint = window.getLocalArea (&box, box.getLocalBounds()).getCentre().toFloat();
    // This event lands on the box and the next, at (290, 190), outside it, so the box gets an
    // enter and an exit of its own; neither comes from an item component.
    window.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, boxPoint, {},
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time += 10);
    window.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, {290.0f, 190.0f}, {},
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time += 10);
    // Handed over directly to reach the case of an item component whose getItem() is null, which
    // pointer movement does not reach while the list is closed.
    box.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                      0.0f, 0.0f, 0.0f, customFor (11), customFor (11), juce::Time(), {},
                                      juce::Time(), 1, false));
    pump();
    EXPECT_TRUE (recorder.told.empty());
}

TEST_F (HoverCombo, MovingOverItemsReportsLeaveThenEnterWithTheirIds)
{
    openList();
    auto* alpha = customFor (11);
    auto* beta = customFor (12);
    ASSERT_NE (alpha->getItem(), nullptr) << "the list did not open";
    ASSERT_NE (alpha->getPeer(), nullptr);
    EXPECT_NE (alpha->getPeer(), window.getPeer());
    // An item component sits inside a row, and the rows share one parent in the order the items
    // were added: index 0 is "Plain one", index 3 is "Plain two".
    auto* rows = alpha->getParentComponent()->getParentComponent();
    auto* plainOne = rows->getChildComponent (0);
    auto* plainTwo = rows->getChildComponent (3);
    ASSERT_EQ (plainOne->getNumChildComponents(), 0);

    moveOver (*plainOne);
    EXPECT_TRUE (recorder.told.empty());

    moveOver (*alpha);
    moveOver (*beta);
    moveOver (*alpha);
    moveOver (*plainTwo);
    // Going from one reporting item to the next gives a leave and then an enter; the last move,
    // onto an ordinary item, gives just the leave.
    EXPECT_EQ (recorder.told,
               (Reports{{11, true}, {11, false}, {12, true}, {12, false}, {11, true}, {11, false}}));
    EXPECT_EQ (recorder.lastBox, &box);
}

TEST_F (HoverCombo, ListenersAreToldNewestFirstAndMayLeaveDuringANotification)
{
    HoverRecorder second, third;
    std::vector<int> order;
    recorder.onTold = [&] { order.push_back (1); };
    second.onTold = [&]
    {
        order.push_back (2);
        box.removeListener (&second);
    };
    third.onTold = [&] { order.push_back (3); };
    box.addListener (&second);
    box.addListener (&second); // once only
    // The cast picks the overload: a bare nullptr would fit juce::ComboBox's addListener equally
    // well.
    box.addListener (static_cast<ComboBoxWithHoverNotification::Listener*> (nullptr));
    box.addListener (&third);
    box.removeListener (&third);

    openList();
    ASSERT_NE (customFor (11)->getItem(), nullptr) << "the list did not open";
    moveOver (*customFor (11));
    moveOver (*customFor (12));
    // Entering 11 tells second, which removes itself, and then recorder: 2, 1. Moving on to 12
    // sends a leave and an enter to recorder alone: 1, 1. A double registration would show as an
    // extra 2.
    EXPECT_EQ (order, (std::vector<int>{2, 1, 1, 1}));
    EXPECT_EQ (second.told, (Reports{{11, true}}));
    EXPECT_TRUE (third.told.empty());
}

TEST_F (HoverCombo, ACustomItemIsDrawnLikeAStandardItem)
{
    // Item 11 stays unticked, so the loop covers both tick states, with and without the highlight.
    box.setSelectedId (12, juce::dontSendNotification); // ticked in the list
    openList();
    for (int id : {11, 12})
    {
        auto* custom = customFor (id);
        ASSERT_NE (custom->getItem(), nullptr) << "the list did not open";
        for (bool highlighted : {false, true})
        {
            custom->setHighlighted (highlighted);
            const auto actual = render (*custom);

            // What the framework draws for a standard item with the same fields, at the same size.
            juce::Image expected (juce::Image::ARGB, custom->getWidth(), custom->getHeight(), true);
            {
                juce::Graphics g (expected);
                auto& lf = custom->getLookAndFeel();
                lf.drawPopupMenuItemWithOptions (g, custom->getLocalBounds(), highlighted, *custom->getItem(),
                                                 juce::PopupMenu::Options());
            }
            const auto difference = compareImages (actual.convertedToFormat (juce::Image::ARGB), expected);
            EXPECT_TRUE (difference.sameSize);
            EXPECT_LT (difference.shareOfPixelsOff, 0.01) << id << " highlighted " << highlighted;
            EXPECT_LT (difference.meanChannelDifference, 2.0) << id << " highlighted " << highlighted;
        }
    }
}

/** Records what the pop-up list asks to be measured. */
struct MeasuringLook : juce::LookAndFeel_V4
{
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight, int& w,
                                    int& h) override
    {
        measured.add (text);
        heights.add (standardHeight);
        // Passes the call on to the base so that the list still gets real sizes.
        juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardHeight, w, h);
    }
    juce::StringArray measured;
    juce::Array<int> heights;
};

TEST_F (GuiTest, ACustomItemIsMeasuredWithItsShortcutText)
{
    TestWindow window;
    MeasuringLook look;
    // The test shares ownership with the menu items through the reference count, so these pointers
    // stay valid whatever the menu does with its items.
    juce::ReferenceCountedObjectPtr<Custom> withShortcut (new Custom()), without (new Custom());

    // A combo box's own list, as the hover combo box shows it, with items that carry a shortcut text.
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setBounds (20, 20, 200, 24);
    window.addAndMakeVisible (box);
    juce::PopupMenu::Item save ("Save");
    save.itemID = 5;
    save.shortcutKeyDescription = "Ctrl+S";
    save.customComponent = withShortcut.get();
    box.getRootMenu()->addItem (save);
    juce::PopupMenu::Item open ("Open");
    open.itemID = 6;
    open.customComponent = without.get();
    box.getRootMenu()->addItem (open);

    // Without a list showing it there is nothing to measure.
    int w = -7, h = -7;
    // The two -7 values are markers that must come back untouched.
    withShortcut->getIdealSize (w, h);
    EXPECT_EQ (w, -7);
    EXPECT_EQ (h, -7);

    pump();
    box.grabKeyboardFocus(); // else the list closes itself at once
    box.showPopup();
    pump (10);
    // Only the custom components measure here; a standard item would come with the list's row height.
    EXPECT_EQ (look.measured, (juce::StringArray{"Save   Ctrl+S", "Open"}));
    EXPECT_EQ (look.heights, (juce::Array<int>{0, 0}));

    // The list is closed before the look-and-feel is taken off the box, so it does not lose its
    // drawing code while open.
    juce::PopupMenu::dismissAllActiveMenus();
    pump();
    box.setLookAndFeel (nullptr);
}

} // namespace
