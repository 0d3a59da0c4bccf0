/*
 * Checks the geometry, painting and mouse behaviour of the small widgets, partly by rendering them
 * into images. Single pixels are compared with a small colour tolerance, and whole images with
 * stored references. Where a look and feel is set on a widget, the test takes it off again before
 * both go out of scope.
 */
#include "Widgets.h"

#include <ui/components/ColoredBox.h>
#include <ui/lookandfeel/ButtonLookAndFeels.h>
#include <ui/lookandfeel/OstLookAndFeel.h>
#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;

struct Widgets : GuiTest
{
};

TEST_F (Widgets, TheUnitSelectorTakesItsWidthAndAllOfANarrowEditor)
{
    ostrel::TextEditorWithUnit field;
    field.getUnitSelector().addItem ("ms");
    field.getUnitSelector().addItem ("seconds");
    field.setSize (200, 24);
    juce::LookAndFeel_V4 look;
    // The expected width is computed from the font in use rather than fixed, because text widths
    // depend on the installed fonts. The 16 is the selector's margin.
    const auto font = look.getTextButtonFont (field.getUnitSelector(), 24);
    const int automatic = 16 + juce::jmax (font.getStringWidth ("ms"), font.getStringWidth ("seconds"));
    EXPECT_EQ (field.getUnitSelector().getBounds(), juce::Rectangle<int> (200 - automatic, 0, automatic, 24));
    EXPECT_EQ (field.getEditor().getBounds(), juce::Rectangle<int> (0, 0, 200 - automatic, 24));

    // Takes effect without a new setSize: 200 - 50 puts the selector at 150.
    field.setUnitButtonWidth (50);
    EXPECT_EQ (field.getUnitSelector().getBounds(), juce::Rectangle<int> (150, 0, 50, 24));
    field.setSize (30, 24); // narrower than the selector
    EXPECT_EQ (field.getUnitSelector().getBounds(), juce::Rectangle<int> (0, 0, 30, 24));
    EXPECT_EQ (field.getEditor().getWidth(), 0);
}

TEST_F (Widgets, TheSampleRateWarningBreaksItsTextAndLetsClicksThrough)
{
    EXPECT_EQ (ostrel::SampleRateWarningPage::createText (44100.0f),
               "Please choose \n a sampling frequency \nabove 44100Hz\n");

    ostrel::ostLookAndFeel look;
    juce::Component below;
    below.setSize (300, 150);
    below.setVisible (true);
    ostrel::SampleRateWarningPage page (44100.0f);
    page.setLookAndFeel (&look);
    page.setVisibleWithSize (true, 300, 150);
    below.addAndMakeVisible (page);
    // The middle of the page lies over its parent, so the parent is found only if the page is
    // skipped by the hit test.
    EXPECT_EQ (below.getComponentAt (150, 75), &below); // the page takes no clicks
    EXPECT_FALSE (page.isOpaque());

    juce::Image image (juce::Image::ARGB, 300, 150, true);
    {
        juce::Graphics g (image);
        // A white ground makes the translucency measurable: each channel becomes about 54 * 217 /
        // 255 + 255 * 38 / 255 = 84, where an opaque cover would give 54.
        g.fillAll (juce::Colours::white);
        page.paintEntireComponent (g, true);
    }
    // The cover: 0xff363636 at alpha 217 over white.
    EXPECT_LE (colourDistance (image.getPixelAt (3, 3),
                               juce::Colours::white.overlaidWith (juce::Colour (0xd9363636))),
               2);
    expectMatchesReference (
        image, juce::File (VENDRALL_UI_PANELS_TESTDATA).getChildFile ("sample-rate-warning.png"));

    // The 10 by 10 passed here must be ignored, as the size counts only when showing.
    page.setVisibleWithSize (false, 10, 10);
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (page.getWidth(), 300); // hiding keeps the size
    page.setLookAndFeel (nullptr);
}

TEST_F (Widgets, TheOverlayManagerShowsItsLayerOverATargetAndHides)
{
    ostrel::OverlayManager manager;
    auto* content = manager.getContentRoot();
    ASSERT_EQ (content->getNumChildren(), 1);
    EXPECT_NE (manager.getContentSection(), nullptr);
    auto* box = dynamic_cast<ostrel::ColoredBox*> (content->getComponent());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->findColour (ostrel::ColoredBox::backgroundColourId).getARGB(), 0xb2000000u);

    // A transparent colour removes the box itself, so the reset below has both a missing
    // background and a surplus section to put right.
    manager.setBackgroundColour (juce::Colours::transparentBlack);
    EXPECT_EQ (content->getComponent(), nullptr);
    content->addSection ("Extra");
    manager.reset();
    EXPECT_EQ (content->getNumChildren(), 1);
    EXPECT_NE (content->getComponent(), nullptr);

    juce::Component target;
    target.setSize (320, 200);
    EXPECT_FALSE (manager.isVisible());
    // Shown without a reset; the layer becomes a child of the target and covers its 320 by 200.
    manager.showOver (&target, false);
    EXPECT_TRUE (manager.isVisible());
    EXPECT_EQ (manager.getLayoutComponent()->getParentComponent(), &target);
    EXPECT_EQ (manager.getLayoutComponent()->getBounds(), juce::Rectangle<int> (0, 0, 320, 200));

    ostrel::OverlayManager::HideButton hide (manager, "Hide", true);
    // A second section is added so that the button's reset can be seen afterwards in the count.
    content->addSection ("Extra");
    // triggerClick only posts the click, so nothing has happened until the message loop is pumped.
    hide.triggerClick();
    pump();
    EXPECT_FALSE (manager.isVisible());
    EXPECT_EQ (target.getNumChildComponents(), 0);
    EXPECT_EQ (content->getNumChildren(), 1); // reset on hide

    // An index beyond the last window is ignored and the layer stays hidden.
    manager.showOverDesktopComponent (juce::Desktop::getInstance().getNumComponents() + 3, false);
    EXPECT_FALSE (manager.isVisible());
}

TEST_F (Widgets, AnEditorWithUnitIsDrawnAsOneBoxWhoseHalvesFollowTheMouseApart)
{
    auto configuration = ostrel::DrawHelpers::Configuration::standard();
    // Three clearly different colours, so that a pixel tells fill, resting outline and hovered
    // outline apart.
    const juce::Colour fill (0xff2d4a3a), normal (0xff666666), over (0xffa5a5a5);
    configuration.enabledStyle.fillColour = fill;
    // The extra parentheses keep this from being parsed as the declaration of a function named
    // look.
    ostrel::TextEditorWithUnitLookAndFeel look ((ostrel::DrawHelpers (configuration)));

    TestWindow window ({100, 100, 300, 100});
    window.background = juce::Colour (0xff363636);
    // The fixed selector width of 60 puts the joint at 200 - 60 = 140, independent of any font.
    ostrel::TextEditorWithUnit field (60);
    field.getUnitSelector().addItem ("ms");
    field.getEditor().setText ("120", false);
    field.setLookAndFeel (&look);
    field.setBounds (20, 20, 200, 28);
    window.addAndMakeVisible (field);
    pump();

    // The editor ends at x = 140, where the selector starts.
    const auto image = render (field);
    const auto near = [] (juce::Colour a, juce::Colour b) { return colourDistance (a, b) <= 2; };
    // The outline runs straight across the joint: square corners on both sides of it...
    for (const int x : {138, 139, 140, 141})
    {
        // Rows 0 and 27 are the top and bottom rows of the 28 high field.
        EXPECT_TRUE (near (image.getPixelAt (x, 0), normal)) << x;
        EXPECT_TRUE (near (image.getPixelAt (x, 27), normal)) << x;
    }
    // ...round ones at the far ends...
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
    // A rounded corner leaves its outermost pixel mostly transparent.
    EXPECT_LT (image.getPixelAt (199, 27).getAlpha(), 128);
    // ...and no shadows along the joint, while the far sides have theirs.
    EXPECT_TRUE (near (image.getPixelAt (137, 20), fill));
    EXPECT_TRUE (near (image.getPixelAt (142, 20), fill));
    // A shadow must differ by more than 4, well clear of the 2 that still counts as equal.
    EXPECT_GT (colourDistance (image.getPixelAt (2, 20), fill), 4);
    EXPECT_GT (colourDistance (image.getPixelAt (197, 20), fill), 4);
    expectMatchesReference (image,
                            juce::File (VENDRALL_UI_PANELS_TESTDATA).getChildFile ("editor-with-unit.png"));

    // Mouse positions are in window coordinates and the field starts at (20, 20): x = 60 is 40
    // inside the field, left of the joint at 140. Below, x = 190 is 170 inside it, over the
    // selector.
    moveTo (window.peer(), {60.0f, 34.0f}); // over the editor's text
    auto hovered = render (field);
    // Row 0 is the outline: x = 60 samples the editor's half and x = 170 the selector's.
    EXPECT_TRUE (near (hovered.getPixelAt (60, 0), over));
    EXPECT_TRUE (near (hovered.getPixelAt (170, 0), normal));
    moveTo (window.peer(), {190.0f, 34.0f}); // over the selector
    hovered = render (field);
    EXPECT_TRUE (near (hovered.getPixelAt (60, 0), normal));
    EXPECT_TRUE (near (hovered.getPixelAt (170, 0), over));

    // A disabled editor does not light up under the mouse.
    field.getEditor().setEnabled (false);
    // The mouse comes back from the selector, so the editor is entered anew while disabled.
    moveTo (window.peer(), {60.0f, 34.0f});
    EXPECT_TRUE (near (render (field).getPixelAt (60, 0), normal));
    field.setLookAndFeel (nullptr);
}

} // namespace
