/*
 * Checks the combo box look from the outside: by rendered pixels, by the sizes it reports, by
 * paint counts and by a popup opened with a simulated click in a real window. Tests get their look
 * from make(), which applies colour scheme 0, while the fixture's constructor applies icon theme
 * 0. Expected colours are read from the same scheme or worked out from it by hand. Components
 * refer to a look without owning it, so a test detaches the look from its components before it
 * ends.
 */
#include "ColourScheme.h"
#include "ButtonColourIds.h"
#include "ComboBoxLookAndFeel.h"
#include "Icons.h"
#include "PaletteColourIds.h"
#include "TextButtons.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
namespace Appearance = ostrel::Vendrall::Appearance;

struct ComboLook : GuiTest
{
    // gtest constructs a new fixture for each test, so every test starts by setting icon theme 0,
    // whatever ran before it.
    ComboLook() { Appearance::applyIconTheme (0); }

    // The look receives the owner as a raw pointer, so the tests declare the owner before the look
    // and it outlives it. A null owner is allowed.
    static std::unique_ptr<Appearance::ComboBoxLookAndFeel> make (juce::Component* owner, bool button,
                                                                  bool shaded)
    {
        auto lf = std::make_unique<Appearance::ComboBoxLookAndFeel> (owner, button, shaded);
        // The scheme goes on before the look is handed out, so a colour that a test sets
        // afterwards wins over it.
        Appearance::applyColourScheme (0, *lf);
        return lf;
    }

    // Serves two purposes: with a painter it renders a reference image, without one it merely
    // counts how often it was asked to paint.
    struct Painted : juce::Component
    {
        std::function<void (juce::Graphics&)> painter;
        int paints = 0;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            if (painter)
                painter (g);
        }
    };
};

TEST_F (ComboLook, TheArrowSitsInThe17PixelSquareAroundTheButtonCentre)
{
    // The button's centre is (185, 15), and the square reaches 8 pixels to each side of that
    // pixel: 185 - 8 = 177 and 15 - 8 = 7. For the 9 × 9 button the centre pixel is (4, 4), so the
    // square starts at -4: a small button does not shrink the square, which then sticks out of it.
    EXPECT_EQ (Appearance::ComboBoxLookAndFeel::arrowSquare (170, 0, 30, 30),
               juce::Rectangle<int> (177, 7, 17, 17));
    EXPECT_EQ (Appearance::ComboBoxLookAndFeel::arrowSquare (0, 0, 9, 9),
               juce::Rectangle<int> (-4, -4, 17, 17));

    // Drawn for a 200 × 30 box: everything the arrow adds to the plain background lies in its square.
    auto lf = make (nullptr, false, false);
    juce::ComboBox box;
    box.setLookAndFeel (lf.get());
    box.setBounds (0, 0, 200, 30);
    Painted plain;
    plain.setLookAndFeel (lf.get());
    plain.setBounds (box.getBounds());
    plain.painter = [&] (juce::Graphics& g) { Appearance::paintInwardShadowFill (plain, g); };

    const auto withArrow = render (box), without = render (plain);
    // Grows into the bounding box of all differing pixels. A colour distance of 8 or less counts
    // as equal, so slight rendering differences do not widen it.
    juce::Rectangle<int> changed;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            if (colourDistance (withArrow.getPixelAt (x, y), without.getPixelAt (x, y)) > 8)
                changed =
                    changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({x, y, 1, 1});
    EXPECT_FALSE (changed.isEmpty());
    // This is the square computed above for a 30 × 30 button at x = 170, which is the last 30
    // pixels of the 200 pixel wide box.
    EXPECT_TRUE (juce::Rectangle<int> (177, 7, 17, 17).contains (changed)) << changed.toString();
    box.setLookAndFeel (nullptr);
    plain.setLookAndFeel (nullptr);
}

TEST_F (ComboLook, ADisabledHighlightedShadedItemIsTheBrighterTextColourAtHalfAlpha)
{
    auto lf = make (nullptr, false, true);
    // A transparent highlight leaves only the text on a transparent image, so the most covered
    // pixel shows the text colour itself and its alpha.
    lf->setColour (ostrel::Vendrall::Appearance::Palette::toggledOnFillColourId,
                   juce::Colours::transparentBlack);

    // Draws one highlighted, unticked item without a submenu and returns its pixel of highest
    // alpha. Only the active flag varies between the calls, so a difference in the results comes
    // from that flag.
    auto strongest = [&] (bool active)
    {
        // The image starts out cleared, and the inner scope ends the Graphics before any pixel is
        // read, so all drawing has reached the image by then.
        juce::Image image (juce::Image::ARGB, 120, 28, true);
        {
            juce::Graphics g (image);
            lf->drawPopupMenuItem (g, {0, 0, 120, 28}, false, active, true, false, false, "HHHH", {}, nullptr,
                                   nullptr);
        }
        juce::Colour best = juce::Colours::transparentBlack;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 120; ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    };

    // Palette::activeColourId of the light scheme is ff465059; brighter by 0.4
    // keeps 5/7 of each distance to white.
    const juce::Colour brighter (123, 130, 136);
    const auto active = strongest (true), inactive = strongest (false);
    EXPECT_GT (active.getAlpha(), 200);
    // Half of an odd alpha is not a whole number, and drawing rounds as well; the tolerance of 3
    // absorbs both.
    EXPECT_NEAR (inactive.getAlpha(), active.getAlpha() / 2, 3);
    // Setting the alpha to 1 leaves only the colour to compare. An ARGB image stores its colours
    // multiplied by alpha, so reading back a half transparent pixel loses a little precision.
    EXPECT_LE (colourDistance (inactive.withAlpha (1.0f), brighter), 3) << inactive.toString();
    EXPECT_LE (colourDistance (active.withAlpha (1.0f), brighter), 3) << active.toString();
}

TEST_F (ComboLook, IdealItemsFollowTheOwnerAndItsBorderAndAreAlways28High)
{
    juce::Component owner;
    owner.setSize (240, 30);
    auto withOwner = make (&owner, false, false);
    ASSERT_EQ (withOwner->getPopupMenuBorderSize(), 2);
    int w = 0, h = 0;
    // The width is the owner's less the border on both sides: 240 - 2 × 2 = 236. The standard
    // height of 20 passed in does not show in the result, which stays 28.
    withOwner->getIdealPopupMenuItemSize ("A rather long item text", false, 20, w, h);
    EXPECT_EQ (w, 236);
    EXPECT_EQ (h, 28);

    auto withoutOwner = make (nullptr, false, false);
    // With no owner to follow, the width has to equal what the plain framework look measures for
    // the same text, while the height is still 28.
    juce::LookAndFeel_V4 framework;
    int fw = 0, fh = 0;
    framework.getIdealPopupMenuItemSize ("A rather long item text", false, 20, fw, fh);
    withoutOwner->getIdealPopupMenuItemSize ("A rather long item text", false, 20, w, h);
    EXPECT_EQ (w, fw);
    EXPECT_EQ (h, 28);
}

TEST_F (ComboLook, TheBoxLooksLikeAButtonOnlyWhileClosedAndWithTheFlag)
{
    // The window is a resizable one, whose content component is where the menu must open.
    juce::ResizableWindow window ("combo", juce::Colours::white, false);
    juce::Component content;
    content.setSize (400, 300);
    window.setContentNonOwned (&content, true);
    // Parks the pointer far from where the window will appear, so that no hover highlight gets
    // into the rendered colours.
    movePointer ({1900, 1060});
    window.setTopLeftPosition (100, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    pump (50);

    struct Case
    {
        bool buttonStyle;
        juce::uint32 closedCentre, openCentre;
    };
    juce::LookAndFeel_V4 scheme;
    Appearance::applyColourScheme (0, scheme);
    const auto buttonFill =
        scheme.findColour (ostrel::Vendrall::Appearance::ButtonColours::buttonColourId).getARGB();
    const auto shadowFill =
        scheme.findColour (ostrel::Vendrall::Appearance::Palette::toggledOnFillColourId).getARGB();
    // With equal colours the button case could not tell the closed box from the open one, and the
    // checks below would prove nothing.
    ASSERT_NE (buttonFill, shadowFill);
    const Case cases[]{{true, buttonFill, shadowFill}, {false, shadowFill, shadowFill}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buttonStyle);
        juce::ComboBox box;
        auto lf = make (&box, c.buttonStyle, false);
        box.setLookAndFeel (lf.get());
        box.addItemList ({"One", "Two", "Three"}, 1);
        box.setBounds (20, 200, 200, 30);
        content.addAndMakeVisible (box);
        // Both counts are taken before the menu opens, so that the menu shows up as exactly one
        // more child of the content and no additional desktop window.
        const int desktopWindows = juce::Desktop::getInstance().getNumComponents();
        const int contentChildren = content.getNumChildComponents();

        // No item is selected, so the box has no text, and its centre pixel shows the fill alone,
        // well to the left of the arrow.
        EXPECT_EQ (render (box).getPixelAt (100, 15).getARGB(), c.closedCentre);

        ASSERT_NE (window.getPeer(), nullptr);
        // The click is given in the window's coordinates: the box's centre within the content,
        // (120, 215), plus the content's own offset inside the window.
        click (*window.getPeer(), box.getBounds().getCentre().toFloat() + content.getPosition().toFloat());
        pump (50);
        ASSERT_TRUE (box.isPopupActive());
        EXPECT_EQ (render (box).getPixelAt (100, 15).getARGB(), c.openCentre);

        // The menu opened as a child of the window's content, not as a window of its own.
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows);
        ASSERT_EQ (content.getNumChildComponents(), contentChildren + 1);
        auto* menu = content.getChildComponent (content.getNumChildComponents() - 1);
        EXPECT_TRUE (content.getLocalBounds().contains (menu->getBounds())) << menu->getBounds().toString();

        // The messages pumped after the dismissal let the menu finish closing while its box and
        // look still exist.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        content.removeChildComponent (&box);
        // The look is declared after the box and is therefore destroyed first. The box must have
        // let go of it by then, since JUCE asserts that a look being destroyed is no longer in
        // use.
        box.setLookAndFeel (nullptr);
    }
    // The content belongs to the test and is destroyed before the window, so the window gives it
    // up first.
    window.clearContentComponent();
}

TEST_F (ComboLook, APressAnywhereOnAButtonStyleOwnerRepaintsTheWholeOwner)
{
    TestWindow window;
    for (const bool buttonStyle : {true, false})
    {
        SCOPED_TRACE (buttonStyle);
        Painted owner;
        juce::Component child;
        owner.setBounds (10, 10, 200, 100);
        child.setBounds (150, 60, 40, 30);
        owner.addAndMakeVisible (child);
        auto lf = make (&owner, buttonStyle, false);
        window.addAndMakeVisible (owner);
        // The first paint comes when the window system asks for it, on a loaded machine well after 50 ms.
        ASSERT_TRUE (pumpUntil ([&] { return owner.paints > 0; }));

        // Counted only after the first paint has arrived, so that the initial paint cannot pass
        // for the repaint caused by the press.
        const int before = owner.paints;
        // The child covers x 160 to 200 and y 70 to 100 of the window, so the press lands on the
        // child and not on the owner's bare surface.
        click (window.peer(), {175.0f, 85.0f}); // on the nested child
        if (buttonStyle)
        {
            EXPECT_TRUE (pumpUntil ([&] { return owner.paints > before; }));
        }
        else
        {
            // The absence of a repaint cannot be waited for, so this branch gives one a fixed time
            // in which to appear.
            pump (50);
            EXPECT_EQ (owner.paints, before);
        }
        window.removeChildComponent (&owner);
    }
}

TEST_F (ComboLook, NewTextBoxesKeepFullWidthTextAndReachTheOwnersHook)
{
    auto lf = make (nullptr, false, false);
    juce::Label* seen = nullptr;
    lf->onLabelCreated = [&] (juce::Label* label) { seen = label; };
    juce::ComboBox box;
    // The caller owns the label that the look creates. The hook must have been handed this very
    // object, not a copy or another label.
    std::unique_ptr<juce::Label> label (lf->createComboBoxTextBox (box));
    EXPECT_EQ (seen, label.get());
    // A minimum horizontal scale of 1 keeps the label from squeezing long text to make it fit.
    EXPECT_EQ (label->getMinimumHorizontalScale(), 1.0f);
    EXPECT_TRUE (label->getText().isEmpty());

    const auto font = lf->getComboBoxFont (box);
    EXPECT_EQ (font.getHeight(), 15.0f);
    EXPECT_TRUE (font.isBold());
}

} // namespace
