/*
 * Opens real pop-up menus with simulated clicks in a test window and checks, pixel by pixel, what
 * the combo-box look-and-feels draw for the box, its menu and the buttons of the editable list.
 * Single pixels pin down corners, open edges and arrow direction, while reference pictures compare
 * box and menu together as they lie on screen. Where a look-and-feel is attached to a box, the
 * test closes the menu and then detaches it, because the look-and-feel is declared after the box
 * and so is destroyed first. Other checks call the drawing methods directly on small transparent
 * images, where an untouched pixel has alpha 0.
 */
#include "ComboBoxLookAndFeel.h"

#include "LookAndFeelTestSupport.h"

#include <ui/components/EditablePopupMenu.h>
#include <ui/platform/BasePeer.h>
#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::ComboBoxLookAndFeel;
using ostrel::DrawHelpers;
using ostrel::EditableComboBoxLookAndFeel;
using ostrel::lookandfeeltest::normalOutline;
using ostrel::lookandfeeltest::overOutline;
using ostrel::lookandfeeltest::reference;
using Placement = ComboBoxLookAndFeel::MenuPlacement;

const juce::Colour menuColour (0xff203040), grey (0xff808080);

// The standard fill is fully transparent and would leave no trace in a test image, so the enabled
// style gets an opaque grey instead.
DrawHelpers greyFill()
{
    auto c = DrawHelpers::Configuration::standard();
    c.enabledStyle.fillColour = grey;
    return DrawHelpers (c);
}

// The bound is inclusive: with the default tolerance a distance of 2 still passes and 3 fails.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return colourDistance (a, b) <= tolerance;
}

/** The modal pop-up, when one is showing. */
juce::Component* openMenu()
{
    // Index 0 is the topmost modal component. The result is null when nothing is modal, so callers
    // assert on it before they use it.
    return juce::ModalComponentManager::getInstance()->getModalComponent (0);
}

/** What the screen shows of these components: each rendered where it lies, later ones on top. */
juce::Image screenshot (std::initializer_list<juce::Component*> components)
{
    // The first component's bounds replace the empty start value, so the picture covers just the
    // components and not the way from the screen's origin to them.
    juce::Rectangle<int> area;
    for (auto* c : components)
        area = area.isEmpty() ? c->getScreenBounds() : area.getUnion (c->getScreenBounds());
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    // The same grey as the test window's background, so the transparent parts of round corners
    // blend as they do in the window.
    g.fillAll (juce::Colour (0xff363636));
    for (auto* c : components)
        g.drawImageAt (render (*c), c->getScreenX() - area.getX(), c->getScreenY() - area.getY());
    return image;
}

/**
    Whether the arrow in the button part of a box image points down: a triangle's ink lies nearer
    its base, so its weighted mean row is above the middle of its rows when the base is on top.
*/
bool arrowPointsDown (const juce::Image& image, int buttonX, juce::Colour colour)
{
    // For a triangle pointing down over the rows 6 to 12 the middle row is 9, but the centroid
    // lies a third of the height below the base, at about row 8. As 8 < 9, the result is true;
    // pointing up, the mean would be about 10 and the result false.
    double ink = 0.0, weightedRow = 0.0;
    int first = -1, last = -1;
    // Clear of the outline, the separating line and the side shadow.
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = buttonX + 2; x < image.getWidth() - 6; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Alpha is set to full before the colours are compared, so a faint edge pixel still
            // counts as arrow ink; its real alpha then serves as its weight.
            if (p.getAlpha() == 0 || colourDistance (p.withAlpha ((juce::uint8)255), colour) > 30)
                continue;
            ink += p.getAlpha();
            weightedRow += p.getAlpha() * (double)y;
            // Rows are visited from top to bottom, so the first hit stays in first and last is
            // overwritten until the lowest hit.
            first = first < 0 ? y : first;
            last = y;
        }
    // Without any ink the mean below would be 0 / 0. These are EXPECT checks because ASSERT cannot
    // be used in a function that returns a value.
    EXPECT_GT (ink, 0.0);
    EXPECT_GT (last - first, 2);
    return weightedRow / ink < 0.5 * (first + last);
}

// Gives each test its own window, 400 by 300 at (100, 100) on the screen, and the steps shared by
// the tests: style a box, open its menu by a click and close it again.
struct ComboLooks : GuiTest
{
    TestWindow window{{100, 100, 400, 300}};

    ComboLooks() { window.background = juce::Colour (0xff363636); }

    // The menu colours are set on the box, not on the look-and-feel, so a menu drawn in them shows
    // that they were looked up on the owner.
    static void style (juce::ComboBox& box)
    {
        box.addItemList ({"One", "Two", "Three"}, 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setColour (juce::PopupMenu::backgroundColourId, menuColour);
        box.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
        box.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::orange);
        box.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
    }

    void open (juce::Component& box) { open (box, box.getLocalBounds().getCentre()); }
    void open (juce::Component& box, juce::Point<int> point)
    {
        // The peer takes positions relative to the window, so the point is converted from the box,
        // through however many parents lie between them.
        click (window.peer(), window.getLocalPoint (&box, point).toFloat());
        // The menu opens through the message loop, not within the click, so messages must run
        // before a caller asks for it.
        pump (80);
    }

    // Dismissing and cancelling also finish through the message loop. The pump lets that happen
    // before the caller checks that the box is closed or takes its look-and-feel away.
    static void close()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (80);
    }
};

TEST_F (ComboLooks, AMenuOpenBelowOrAboveIsJoinedToTheBoxOnThatSide)
{
    struct Case
    {
        int y;
        Placement placement;
        const char* picture;
    };
    // A box in the window's upper half opens downwards, one in its lower half upwards.
    for (const Case& c : {Case{20, Placement::below, "combo-open-below.png"},
                          Case{250, Placement::above, "combo-open-above.png"}})
    {
        // Puts the picture's name into each failure message, which tells the two cases of the loop
        // apart.
        SCOPED_TRACE (c.picture);
        juce::ComboBox box;
        ComboBoxLookAndFeel lf (DrawHelpers(), &box, 0, {});
        style (box);
        box.setLookAndFeel (&lf);
        box.setBounds (40, c.y, 160, 24);
        window.addAndMakeVisible (box);
        pump();
        // Placement is worked out from the modal menu, so it has to be unknown both before opening
        // and after closing.
        EXPECT_EQ (lf.getOpenMenuPlacement(), Placement::unknown);
        // The button part is 0.8 of the height less one: 0.8 × 23 = 18.4, cut to 18, so it starts
        // at x = 160 - 18 = 142.
        const int buttonX = box.getWidth() - (int)(0.8f * 23);

        // Closed: all four corners round, the arrow points down.
        auto image = render (box);
        // A round corner covers less than half of its outermost pixel, hence the limit of 128 on
        // alpha.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
        EXPECT_LT (image.getPixelAt (0, 23).getAlpha(), 128);
        EXPECT_TRUE (arrowPointsDown (image, buttonX, normalOutline));

        open (box);
        ASSERT_TRUE (box.isPopupActive());
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        // "menu" is the name JUCE gives its pop-up window, so this rules out some other modal
        // component.
        ASSERT_EQ (menu->getName(), "menu");
        EXPECT_EQ (lf.getOpenMenuPlacement(), c.placement);
        const bool below = c.placement == Placement::below;
        // Box and menu must touch without gap or overlap: below, the menu's top equals the box's
        // bottom; above, the menu's bottom equals the box's top.
        EXPECT_EQ (below ? menu->getScreenY() : menu->getScreenBounds().getBottom(),
                   below ? box.getScreenBounds().getBottom() : box.getScreenY());

        // The box: square corners on the menu's side, round ones away from it, the arrow up
        // only towards a menu below.
        image = render (box);
        // The box is 24 high, so its bottom row is 23. Below, the menu's side is row 23 and the
        // far side row 0; above, they swap.
        const int menuSide = below ? 23 : 0, farSide = below ? 0 : 23;
        EXPECT_TRUE (near (image.getPixelAt (0, menuSide), overOutline));
        EXPECT_TRUE (near (image.getPixelAt (159, menuSide), overOutline));
        EXPECT_LT (image.getPixelAt (0, farSide).getAlpha(), 128);
        // The arrow turns up only for a menu below, so a menu above must leave it as it is in the
        // closed box.
        EXPECT_EQ (arrowPointsDown (image, buttonX, overOutline), !below);

        // The menu: no outline on the edge towards the box, whose corners stay square.
        const auto frame = render (*menu);
        const int w = frame.getWidth(), h = frame.getHeight();
        const int boxEdge = below ? 0 : h - 1, farEdge = below ? h - 1 : 0;
        // In the middle of the open edge the menu's fill shows through, while the corner pixel on
        // the same edge still has the outline, because the side lines run right up to the box.
        EXPECT_TRUE (near (frame.getPixelAt (w / 2, boxEdge), menuColour))
            << frame.getPixelAt (w / 2, boxEdge).toString();
        EXPECT_TRUE (near (frame.getPixelAt (w / 2, farEdge), overOutline));
        EXPECT_TRUE (near (frame.getPixelAt (0, boxEdge), overOutline));
        // The wide tolerance of 40 makes this strict: a round corner may not even come close to
        // the outline colour.
        EXPECT_FALSE (near (frame.getPixelAt (0, farEdge), overOutline, 40));

        expectMatchesReference (screenshot ({&box, menu}), reference (c.picture));
        close();
        EXPECT_FALSE (box.isPopupActive());
        EXPECT_EQ (lf.getOpenMenuPlacement(), Placement::unknown);
        window.removeChildComponent (&box);
        // The look-and-feel dies before the box at the end of each pass, so the box must let go of
        // it here.
        box.setLookAndFeel (nullptr);
    }
}

TEST_F (ComboLooks, AMenuOverTheBoxGetsAClosedFrameAndLeavesTheBoxRound)
{
    // The menu's target is the box's upper half, so the menu covers the lower half.
    struct OverlappingLook : ComboBoxLookAndFeel
    {
        using ComboBoxLookAndFeel::ComboBoxLookAndFeel;
        // The box covers the window's rows 20 to 43 and the target is its upper 12 rows, 20 to 31.
        // A menu placed right below that target starts at row 32, inside the box. The area is set
        // after the base class has built its options, so it replaces the one chosen there.
        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                                 juce::Label& label) override
        {
            const auto screen = box.getScreenBounds();
            return ComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (box, label)
                .withTargetScreenArea (screen.withHeight (screen.getHeight() / 2));
        }
    };
    juce::ComboBox box;
    OverlappingLook lf (DrawHelpers(), &box, 0, {});
    style (box);
    box.setLookAndFeel (&lf);
    box.setBounds (40, 20, 160, 24);
    window.addAndMakeVisible (box);
    // Clicked above the menu, so that its selected row stays lit: at the box's centre the pointer lay on
    // the menu's edge, and the row went dark only once the menu's pointer timer had come.
    open (box, {80, 5});
    ASSERT_TRUE (box.isPopupActive());
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // The test means nothing unless the two really overlap, so it stops here if they don't.
    ASSERT_TRUE (menu->getScreenBounds().intersects (box.getScreenBounds()));
    EXPECT_EQ (lf.getOpenMenuPlacement(), Placement::unknown);

    const auto image = render (box);
    // With the placement unknown, no side counts as joined: the box keeps four round corners and
    // the menu an outline on both its top and bottom edges.
    for (const auto corner : {juce::Point<int> (0, 0), {159, 0}, {0, 23}, {159, 23}})
        EXPECT_LT (image.getPixelAt (corner.x, corner.y).getAlpha(), 128) << corner.toString();
    const auto frame = render (*menu);
    const int w = frame.getWidth(), h = frame.getHeight();
    for (const int y : {0, h - 1})
        EXPECT_TRUE (near (frame.getPixelAt (w / 2, y), overOutline)) << y;
    for (const auto corner : {juce::Point<int> (0, 0), {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_FALSE (near (frame.getPixelAt (corner.x, corner.y), overOutline, 40)) << corner.toString();
    expectMatchesReference (screenshot ({&box, menu}), reference ("combo-menu-over-box.png"));
    close();
    box.setLookAndFeel (nullptr);
}

// Two peers are nested to show that the menu becomes a child of the closest one around the box and
// not of the outermost.
TEST_F (ComboLooks, TheMenuOpensInsideTheNearestBasePeer)
{
    ostrel::BasePeer outer, inner;
    outer.setBounds (window.getLocalBounds());
    inner.setBounds (10, 10, 380, 280);
    window.addAndMakeVisible (outer);
    outer.addAndMakeVisible (inner);
    juce::ComboBox box;
    ComboBoxLookAndFeel lf (DrawHelpers(), &box, 0, {});
    style (box);
    box.setLookAndFeel (&lf);
    box.setBounds (30, 200, 160, 24);
    inner.addAndMakeVisible (box);
    pump();

    // Counted before the click: a menu that is a child component adds no desktop window, so the
    // number must stay the same.
    const int windows = juce::Desktop::getInstance().getNumComponents();
    open (box);
    ASSERT_TRUE (box.isPopupActive());
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getParentComponent(), &inner);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows);
    // The menu's bounds are relative to its parent, which is why they can be compared with the
    // local bounds of inner.
    EXPECT_TRUE (inner.getLocalBounds().contains (menu->getBounds())) << menu->getBounds().toString();
    // Within inner, 280 high, the box spans 200 to 224, which leaves 56 pixels below it and 200
    // above.
    EXPECT_EQ (lf.getOpenMenuPlacement(), Placement::above); // the lower half of the window
    close();
    box.setLookAndFeel (nullptr);
}

TEST_F (ComboLooks, ItemsTextBoxAndFontFollowTheOwner)
{
    juce::ComboBox box;
    ComboBoxLookAndFeel lf (DrawHelpers(), &box, 0, juce::BorderSize<int> (0, 6, 0, 2));
    style (box);
    box.setSize (150, 31);
    // The look-and-feel's own menu background is transparent even though the box has one set:
    // findColour reads the look-and-feel here, not the owner.
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0x00000000));

    // Ideal items: the standard height, twice as wide, whatever the text.
    for (const auto& [text, height] :
         {std::pair<const char*, int> ("", 20), {"A much longer item text", 20}, {"x", 31}})
    {
        // Starting from -1 shows whether both values are really written.
        int w = -1, h = -1;
        lf.getIdealPopupMenuItemSize (text, false, height, w, h);
        EXPECT_EQ (h, height) << text;
        EXPECT_EQ (w, 2 * height) << text;
    }

    // The text box lets clicks through to the box and sits left of the button part.
    std::unique_ptr<juce::Label> label (lf.createComboBoxTextBox (box));
    EXPECT_FALSE (label->hitTest (5, 5));
    EXPECT_TRUE (label->getText().isEmpty());
    lf.positionComboBoxText (box, *label);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 1, 150 - 24, 30)); // 0.8 × 30 = 24
    EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (0, 6, 0, 2));
    // Without a font of its own the box uses 0.8 of its full height, 0.8 × 31 = 24.8, unlike the
    // button width, which starts from 30.
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 0.8f * 31);
    lf.setFont (juce::Font (11.0f));
    // Two calls in a row check that the second font replaces the first.
    lf.setFont (juce::Font (12.0f));
    lf.positionComboBoxText (box, *label);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 12.0f);

    // A highlighted item: the owner's highlight inside the outline's width, its text colour.
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    {
        // The graphics context ends with this block, so its drawing is finished before the pixels
        // are read.
        juce::Graphics g (image);
        lf.drawPopupMenuItem (g, {0, 0, 100, 20}, false, true, true, false, false, "", {}, nullptr, nullptr);
    }
    // The outline is one pixel wide, so the highlight fills the columns 1 to 98 and leaves 0 and
    // 99 clear for it.
    EXPECT_EQ (image.getPixelAt (0, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 10), juce::Colours::orange);
    EXPECT_EQ (image.getPixelAt (98, 10), juce::Colours::orange);
    EXPECT_EQ (image.getPixelAt (99, 10).getAlpha(), 0);

    // A ticked item is drawn bold: more ink for the same text.
    const auto ink = [&] (bool ticked, bool highlighted)
    {
        juce::Image item (juce::Image::ARGB, 100, 20, true);
        {
            juce::Graphics g (item);
            lf.drawPopupMenuItem (g, {0, 0, 100, 20}, false, true, highlighted, ticked, false, "Item", {},
                                  nullptr, nullptr);
        }
        double sum = 0.0;
        juce::Colour darkest = juce::Colours::white;
        for (int y = 0; y < 20; ++y)
            for (int x = 2; x < 98; ++x)
            {
                const auto p = item.getPixelAt (x, y);
                // A highlight would count as ink too, so the bold check compares only items that
                // are not highlighted.
                sum += p.getAlpha();
                if (p.getBrightness() < darkest.getBrightness())
                    darkest = p;
            }
        return std::make_pair (sum, darkest);
    };
    // Only the tick differs between the two, so at least 15 % more alpha must come from the
    // heavier text.
    EXPECT_GT (ink (true, false).first, 1.15 * ink (false, false).first);
    EXPECT_TRUE (near (ink (false, true).second, juce::Colours::black, 30)); // highlighted text
}

TEST_F (ComboLooks, EditableListScrollBarAndEditorFill)
{
    juce::Component owner;
    EditableComboBoxLookAndFeel lf (greyFill(), &owner, 0, {});
    EXPECT_TRUE (lf.isColourSpecified (EditableComboBoxLookAndFeel::activeAddButtonColourId));
    EXPECT_TRUE (lf.isColourSpecified (EditableComboBoxLookAndFeel::activeDeleteButtonColourId));

    juce::ScrollBar vertical (true), horizontal (false);
    // The thumb colour is set on the bars themselves, and the drawn thumb has to follow it.
    for (auto* bar : {&vertical, &horizontal})
        bar->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff405060));
    const auto draw = [&] (juce::ScrollBar& bar, bool vertical, bool over)
    {
        // The image is 40 wide but the bar only 10, so drawing beyond the bar would be seen.
        juce::Image image (juce::Image::ARGB, 40, 100, true);
        juce::Graphics g (image);
        lf.drawScrollbar (g, bar, 0, 0, 10, 100, vertical, 20, 30, over, false);
        return image;
    };
    for (const bool over : {false, true})
    {
        // A horizontal bar must paint nothing at all, whether the mouse is over it or not.
        const auto nothing = draw (horizontal, false, over);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ (nothing.getPixelAt (x, y).getAlpha(), 0);

        // The thumb: (x + 2, start, width − 4, size).
        const auto thumb = draw (vertical, true, over);
        const auto colour = over ? juce::Colour (0xff405060).brighter (0.4f) : juce::Colour (0xff405060);
        EXPECT_EQ (thumb.getPixelAt (2, 20), colour);
        EXPECT_EQ (thumb.getPixelAt (7, 49), colour);
        // With x = 0, width 10, start 20 and size 30 the thumb covers the columns 2 to 7 and the
        // rows 20 to 49. Each of these points lies one pixel beyond one of its sides.
        for (const auto outside : {juce::Point<int> (1, 30), {8, 30}, {4, 19}, {4, 50}})
            EXPECT_EQ (thumb.getPixelAt (outside.x, outside.y).getAlpha(), 0) << outside.toString();
    }

    juce::TextEditor editor;
    juce::Image field (juce::Image::ARGB, 30, 20, true);
    {
        juce::Graphics g (field);
        lf.fillTextEditorBackground (g, 30, 20, editor);
        lf.drawTextEditorOutline (g, 30, 20, editor);
    }
    // Opposite corners in plain grey show that the fill reaches the edges and that the outline
    // call drew nothing over it.
    EXPECT_EQ (field.getPixelAt (0, 0), grey);
    EXPECT_EQ (field.getPixelAt (29, 19), grey);
}

TEST_F (ComboLooks, AnItemsDeleteButtonIsAMinusInASquareThatLightsUpWithItsRow)
{
    juce::Component owner;
    EditableComboBoxLookAndFeel lf (greyFill(), &owner, 0, {});
    const auto activeDelete = lf.findColour (EditableComboBoxLookAndFeel::activeDeleteButtonColourId);

    juce::Component row;
    juce::DrawableButton button ("delete", juce::DrawableButton::ImageRaw);
    // In window coordinates the row spans (20, 20) to (220, 45) and the button (190, 24) to (207,
    // 41). The pointer positions below are chosen from these.
    row.setBounds (20, 20, 200, 25);
    button.setBounds (170, 4, 17, 17);
    row.addAndMakeVisible (button);
    window.addAndMakeVisible (row);
    pump();

    const auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 17, 17, true);
        juce::Graphics g (image);
        lf.drawItemDeleteButton (g, button);
        return image;
    };
    // 17 is odd: the box is (3, 3, 11, 11), its centre (8, 8); the arms are round (0.35 × 11) = 4
    // long, so the minus runs from x = 4 to 12 over the rows 7 and 8.
    const auto check = [&] (juce::Colour fill, juce::Colour sign)
    {
        const auto image = draw();
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 17; ++x)
            {
                const bool inBox = x >= 3 && x < 14 && y >= 3 && y < 14;
                const bool inSign = x >= 4 && x < 12 && (y == 7 || y == 8);
                const auto expected = inSign ? sign : inBox ? fill : juce::Colour();
                // A failed ASSERT leaves only this lambda, at the first wrong pixel; the test goes
                // on with its next check.
                ASSERT_LE (colourDistance (image.getPixelAt (x, y), expected), 1)
                    << x << "," << y << " " << image.getPixelAt (x, y).toString();
            }
    };
    check (grey, juce::Colours::black);

    moveTo (window.peer(), {60.0f, 32.0f}); // on the row, beside the button
    check (activeDelete, juce::Colours::white);
    moveTo (window.peer(), {198.0f, 32.0f}); // on the button itself
    // On the button itself the saturation grows by half, capped at 1, the highest value a colour
    // can have.
    check (activeDelete.withSaturation (juce::jmin (1.0f, activeDelete.getSaturation() * 1.5f)),
           juce::Colours::white);
    // Far from the row, the pointer must leave no trace of the active colour.
    moveTo (window.peer(), {390.0f, 290.0f});
    check (grey, juce::Colours::black);
}

TEST_F (ComboLooks, TheListsAddAndDeleteButtonsMakeRoomForTheMenuOpenBelow)
{
    ostrel::EditableComboBox box;
    EditableComboBoxLookAndFeel lf (greyFill(), &box, 0, {});
    style (box);
    box.setLookAndFeel (&lf);
    box.setBounds (40, 20, 160, 24);
    window.addAndMakeVisible (box);
    pump();

    // These buttons stand apart from the list and are drawn by direct calls; only the box's menu
    // state links them to it.
    juce::DrawableButton add ("add", juce::DrawableButton::ImageRaw),
        remove ("delete", juce::DrawableButton::ImageRaw);
    add.setSize (40, 21);
    remove.setSize (40, 21);
    const auto draw = [&] (juce::DrawableButton& button, bool isAdd)
    {
        juce::Image image (juce::Image::ARGB, 40, 21, true);
        juce::Graphics g (image);
        if (isAdd)
            lf.drawAddButton (g, button);
        else
            lf.drawDeleteButton (g, button);
        return image;
    };
    const auto filled = [] (const juce::Image& image, int x, int y)
    { return image.getPixelAt (x, y).getAlpha() > 200; };

    // Closed: add is (3, 0, 36, 19), delete (1, 0, 36, 19), all corners square.
    auto a = draw (add, true), d = draw (remove, false);
    // Add covers the columns 3 to 38 and delete 1 to 36, both over the rows 0 to 18, so these are
    // their corner pixels.
    for (const auto p : {juce::Point<int> (3, 0), {38, 0}, {3, 18}, {38, 18}})
        EXPECT_TRUE (filled (a, p.x, p.y)) << p.toString();
    for (const auto p : {juce::Point<int> (1, 0), {36, 0}, {1, 18}, {36, 18}})
        EXPECT_TRUE (filled (d, p.x, p.y)) << p.toString();
    EXPECT_FALSE (filled (a, 2, 5));
    EXPECT_FALSE (filled (a, 20, 19));
    // A plus on add, a minus on delete, black while not active.
    EXPECT_TRUE (near (a.getPixelAt (21, 4), juce::Colours::black, 8));
    EXPECT_TRUE (near (d.getPixelAt (19, 4), grey));

    open (box);
    auto* list = box.getOpenPopup();
    ASSERT_NE (list, nullptr);
    // The list must be the topmost modal component, as the placement is judged from that one.
    ASSERT_EQ (openMenu(), list);
    EXPECT_EQ (lf.getOpenMenuPlacement(), Placement::below);

    // Open below: one pixel lower, and the outer bottom corners round.
    a = draw (add, true);
    d = draw (remove, false);
    // Row 17 is now the last one filled. The round corners are add's left and delete's right; the
    // corners facing each other stay square.
    EXPECT_FALSE (filled (a, 20, 18));
    EXPECT_TRUE (filled (a, 20, 17));
    EXPECT_FALSE (filled (a, 3, 17));
    EXPECT_TRUE (filled (a, 38, 17));
    EXPECT_TRUE (filled (d, 1, 17));
    EXPECT_FALSE (filled (d, 36, 17));

    // Toggled on, add turns the active colour and keeps its black plus; delete turns white on red.
    add.setToggleState (true, juce::dontSendNotification);
    remove.setToggleState (true, juce::dontSendNotification);
    a = draw (add, true);
    d = draw (remove, false);
    // (8, 8) lies inside both boxes and well away from the signs at the columns 21 and 19, so it
    // shows the pure fill.
    EXPECT_EQ (a.getPixelAt (8, 8), lf.findColour (EditableComboBoxLookAndFeel::activeAddButtonColourId));
    EXPECT_EQ (d.getPixelAt (8, 8), lf.findColour (EditableComboBoxLookAndFeel::activeDeleteButtonColourId));
    EXPECT_TRUE (near (d.getPixelAt (19, 8), juce::Colours::white, 8));

    expectMatchesReference (screenshot ({&box, list}), reference ("editable-combo-open.png"));
    close();
    box.setLookAndFeel (nullptr);
}

} // namespace
