#include "UpDownEditor.h"

#include "ColourScheme.h"
#include "Icons.h"

#include <ui/components/LabelAlignedToBaseline.h>
#include <ui/gestures/Millimetres.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>
#include <ui/testing/UiTestSupport.h>

#include <cmath>
#include <vector>

namespace
{

using namespace ostrel::uitest;
using ostrel::LabelAlignedToBaseline;
using ostrel::modeltest::serveQueuedMessages;

/** Text is measured with the embedded Roboto faces, so the sizes do not depend on the machine's fonts. */
struct WithRoboto : GuiTest
{
    ostrel::RobotoTypefaceLookAndFeel lookAndFeel;
};

using LabelAlignedToBaselineTest = WithRoboto;

juce::Rectangle<float> shownBounds (const LabelAlignedToBaseline& label)
{
    return label.getGlyphs().getBoundingBox (0, -1, true).transformedBy (label.getGlyphTransform());
}

TEST_F (LabelAlignedToBaselineTest, MixedFontsShareOneBaselineCentredAtTheirNaturalSize)
{
    LabelAlignedToBaseline label;
    label.setBounds (0, 0, 200, 60);
    label.appendText ("120", juce::Font (20.0f));
    const float numberRight = label.getGlyphs().getBoundingBox (0, -1, true).getRight();
    label.appendText (" BPM", juce::Font (14.0f));

    auto glyphs = label.getGlyphs();
    ASSERT_GT (glyphs.getNumGlyphs(), 3);
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        EXPECT_FLOAT_EQ (glyphs.getGlyph (i).getBaselineY(), 0.0f) << "glyph " << i;
    // The unit comes after the number, never over it, and keeps its leading space.
    int unitStart = -1;
    for (int i = 0; i < glyphs.getNumGlyphs() && unitStart < 0; ++i)
        if (glyphs.getGlyph (i).getCharacter() == 'B')
            unitStart = i;
    ASSERT_GE (unitStart, 0);
    EXPECT_NEAR (glyphs.getGlyph (unitStart).getLeft(),
                 numberRight + juce::Font (14.0f).getStringWidthFloat (" "), 0.01f);

    const auto natural = glyphs.getBoundingBox (0, -1, true);
    const auto shown = shownBounds (label);
    EXPECT_FLOAT_EQ (shown.getWidth(), natural.getWidth());
    EXPECT_FLOAT_EQ (shown.getHeight(), natural.getHeight());
    EXPECT_NEAR (shown.getCentreX(), 100.0f, 0.5f);
    EXPECT_NEAR (shown.getCentreY(), 30.0f, 0.5f);
}

TEST_F (LabelAlignedToBaselineTest, ATextWiderThanTheLabelOverlapsBothEdgesEqually)
{
    LabelAlignedToBaseline label;
    label.setBounds (0, 0, 40, 30);
    label.appendText ("1234567890", juce::Font (24.0f));

    const auto natural = label.getGlyphs().getBoundingBox (0, -1, true);
    ASSERT_GT (natural.getWidth(), 60.0f);
    const auto shown = shownBounds (label);
    EXPECT_FLOAT_EQ (shown.getWidth(), natural.getWidth()) << "never squeezed";
    EXPECT_NEAR (-shown.getX(), shown.getRight() - 40.0f, 1.0f);
}

TEST_F (LabelAlignedToBaselineTest, ClearDrawsNothingAndTheNextPieceStartsAtZero)
{
    LabelAlignedToBaseline label;
    label.setBounds (0, 0, 120, 40);
    label.setColour (juce::Label::textColourId, juce::Colours::red);
    label.appendText ("88", juce::Font (30.0f));

    const auto countRed = [] (const juce::Image& image)
    {
        int red = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y);
                    c.getAlpha() > 128 && c.getRed() > 200 && c.getGreen() < 60)
                    ++red;
        return red;
    };
    EXPECT_GT (countRed (render (label)), 20) << "the text is drawn in the label's text colour";

    label.clear();
    const auto empty = render (label);
    bool anything = false;
    for (int y = 0; y < empty.getHeight(); ++y)
        for (int x = 0; x < empty.getWidth(); ++x)
            anything = anything || empty.getPixelAt (x, y).getAlpha() != 0;
    EXPECT_FALSE (anything);

    label.appendText ("7", juce::Font (30.0f));
    EXPECT_NEAR (label.getGlyphs().getBoundingBox (0, -1, true).getX(), 0.0f, 0.01f);
}

//==============================================================================
using Editor = ostrel::Vendrall::UpDownEditor<LabelAlignedToBaseline>;

/**
    An editor in a window, the light scheme on the look-and-feel. Pointer events go through the window's
    peer with their own times; steps are counted by the arrows' click callbacks.
*/
struct UpDownEditorWindow : WithRoboto
{
    static constexpr int left = 100, top = 60, width = 160, height = 60;

    TestWindow window{{100, 100, 400, 300}};
    Editor editor;
    int ups = 0, downs = 0, heldUps = 0;
    juce::int64 time = juce::Time::currentTimeMillis();

    UpDownEditorWindow()
    {
        ostrel::Vendrall::Appearance::applyColourScheme (0, lookAndFeel);
        ostrel::Vendrall::Appearance::applyIconTheme (0);
        editor.getUpButton().onClick = [this]
        {
            ++ups;
            heldUps += editor.getUpButton().isDown() ? 1 : 0;
        };
        editor.getDownButton().onClick = [this] { ++downs; };
        editor.setBounds (left, top, width, height);
        window.addAndMakeVisible (editor);
        pump();
    }

    juce::Point<float> upArrow() const { return {left + width - 10.0f, top + height / 4.0f}; }

    void send (juce::Point<float> position, juce::ModifierKeys mods)
    {
        window.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, time += 10);
    }
};

TEST_F (UpDownEditorWindow, TheArrowsShareTheHeightAndTheLabelStopsBeforeTheChevrons)
{
    EXPECT_EQ (editor.getUpButton().getBounds(), juce::Rectangle<int> (0, 0, width, height / 2));
    EXPECT_EQ (editor.getDownButton().getBounds(), juce::Rectangle<int> (0, height / 2, width, height / 2));
    EXPECT_EQ (editor.getLabel().getBounds(), juce::Rectangle<int> (0, 0, width - 36, height)); // 0.6 x 60
    // The arrows lie over the label, so every press reaches an arrow.
    EXPECT_GT (editor.getIndexOfChildComponent (&editor.getUpButton()),
               editor.getIndexOfChildComponent (&editor.getLabel()));
    EXPECT_EQ (editor.getUpButton().getName(), "Up");
    EXPECT_EQ (editor.getDownButton().getName(), "Down");
}

TEST_F (UpDownEditorWindow, AHeldArrowKeepsStepping)
{
    ASSERT_TRUE (hasDisplay);
    // The repeat asks the window system where the pointer is, so it goes there for real.
    const auto target = window.peer().localToGlobal (upArrow()).roundToInt();
    movePointer (target);
    send (upArrow(), {});
    send (upArrow(), juce::ModifierKeys::leftButtonModifier);

    // The server's own motion event for the move may come after the press and end it like a release:
    // then the arrow is pressed again. Only steps made while the arrow is held count. The framework's
    // repeat runs by the clock (300 ms, then 100 ms and shorter): that it keeps stepping is tested, not when.
    ASSERT_TRUE (pumpUntil (
        [this]
        {
            if (!editor.getUpButton().isDown())
                send (upArrow(), juce::ModifierKeys::leftButtonModifier);
            return heldUps >= 3;
        }));
    send (upArrow(), {});
    pump (5);
    EXPECT_EQ (downs, 0);
}

TEST_F (UpDownEditorWindow, DragsAndTheWheelStepThroughTheArrows)
{
    ASSERT_TRUE (hasDisplay);
    // Without the repeat, a drag on a slow machine counts only what the drag itself steps.
    editor.getUpButton().setRepeatSpeed (-1, -1);

    const auto start = upArrow();
    const double pixelsPerCentimetre =
        10.0 / ostrel::pixelsToMillimetres (1.0, window.peer().localToGlobal (start).roundToInt());
    const auto dragBy = [&] (float dy)
    {
        send (start + juce::Point<float> (0.0f, dy), juce::ModifierKeys::leftButtonModifier);
        serveQueuedMessages();
    };

    send (start, {});
    send (start, juce::ModifierKeys::leftButtonModifier);
    // Short: within the 20 pixels that leave the axis undecided and under half a centimetre.
    const int shortDrag = juce::jmin (20, (int)std::floor (0.45 * pixelsPerCentimetre));
    for (int dy = 1; dy <= shortDrag; ++dy)
        dragBy ((float)-dy);
    EXPECT_EQ (ups + downs, 0) << "a drag of " << shortDrag << " pixels steps nothing";

    // On to 3.2 cm above the press, then back to it.
    const int far = (int)std::ceil (3.2 * pixelsPerCentimetre);
    for (int dy = shortDrag + 1; dy <= far; ++dy)
        dragBy ((float)-dy);
    EXPECT_EQ (ups, 3);
    for (int dy = far - 1; dy >= 0; --dy)
        dragBy ((float)-dy);
    EXPECT_EQ (ups, 3);
    EXPECT_EQ (downs, 3);
    // Released on the up arrow: that is a click of its own.
    send (start, {});
    serveQueuedMessages();

    ups = downs = 0;
    const auto wheel = [&] (float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        window.peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, start, time += 10,
                                        details);
        serveQueuedMessages();
    };
    wheel (0.1f);
    EXPECT_EQ (ups, 0) << "below the step";
    wheel (0.1f);
    EXPECT_EQ (ups, 1);
    wheel (-0.25f);
    EXPECT_EQ (downs, 1);
}

} // namespace
