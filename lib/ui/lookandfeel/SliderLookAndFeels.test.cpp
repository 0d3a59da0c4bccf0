#include "SliderLookAndFeels.h"

#include "LookAndFeelTestSupport.h"

#include <ui/components/ColoredBox.h>
#include <ui/testing/UiTestSupport.h>

#include <cmath>

namespace
{

using namespace ostrel::uitest;
using ostrel::DrawHelpers;
using ostrel::LinearSliderLookAndFeel;
using ostrel::RotarySliderLookAndFeel;
using ostrel::lookandfeeltest::downOutline;
using ostrel::lookandfeeltest::overOutline;
using ostrel::lookandfeeltest::reference;

const juce::Colour trackColour (0xff2050c0), valueColour (0xff30b050), thumbColour (0xffe02020);
const juce::Colour disabledOutline (0xff505050);
const juce::Colour fieldColour (0xff203040), barColour (0xffff9900);

/** The standard look with a field fill and a disabled style that shows its outline. */
DrawHelpers sliderHelpers()
{
    auto c = DrawHelpers::Configuration::standard();
    c.enabledStyle.fillColour = fieldColour;
    c.disabledStyle.outlineColour = disabledOutline;
    c.disabledStyle.outlineOverColour = disabledOutline;
    c.disabledStyle.fillColour = fieldColour;
    return DrawHelpers (c);
}

/** Lets the double-click time-out pass, so the next click starts a new count. */
void waitOutDoubleClick()
{
    for (int i = 0; i < 100; ++i)
        eventTime();
}

/** Two clicks at one place through the peer, with Shift held (as the keyboard state says) or not. */
void doubleClick (juce::ComponentPeer& peer, juce::Point<float> position, bool shift)
{
    waitOutDoubleClick();
    const juce::ModifierKeys keys (shift ? juce::ModifierKeys::shiftModifier : 0);
    juce::ModifierKeys::currentModifiers = keys;
    mouseEvent (peer, position, keys);
    for (int i = 0; i < 2; ++i)
    {
        mouseEvent (peer, position, keys.withFlags (juce::ModifierKeys::leftButtonModifier));
        mouseEvent (peer, position, keys);
    }
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}

struct ValueChanges : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++count; }
    int count = 0;
};

struct SliderLooks : GuiTest
{
    TestWindow window{{100, 100, 560, 320}};

    SliderLooks() { window.background = juce::Colour (0xff363636); }
    ~SliderLooks() override
    {
        for (auto* c : window.getChildren())
            c->setLookAndFeel (nullptr);
        window.removeAllChildren();
    }

    static void colour (juce::Slider& slider)
    {
        slider.setColour (juce::Slider::backgroundColourId, trackColour);
        slider.setColour (juce::Slider::trackColourId, valueColour);
        slider.setColour (juce::Slider::thumbColourId, thumbColour);
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    }

    juce::Point<float> centreOf (juce::Component& c)
    {
        return window.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }
};

// Rotary ---------------------------------------------------------------------------------------------

TEST_F (SliderLooks, AKnobShowsValueThumbAndTrackSegmentsAroundItsRing)
{
    RotarySliderLookAndFeel lf (sliderHelpers());
    // Its own copy of the configuration has corners 1.5 smaller.
    EXPECT_FLOAT_EQ (lf.getDrawHelpers().getCurrentConfiguration().enabledStyle.cornerRadius, 2.5f);

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    colour (knob);
    knob.setLookAndFeel (&lf);
    knob.setRange (0.0, 1.0);
    knob.setBounds (20, 20, 200, 200);
    window.addAndMakeVisible (knob);
    const auto params = knob.getRotaryParameters();
    const float start = params.startAngleRadians, end = params.endAngleRadians;

    // The ring spans 0.7 r to r with r = 99.5 round (100, 100); between the inner shadow (gone at
    // 0.757 r) and the outer one (from 0.886 of r + 1) it shows the segments' own colours.
    const auto ringAt = [] (const juce::Image& image, float angle)
    {
        const float radius = 0.82f * 99.5f;
        return image.getPixelAt ((int)std::floor (100.0f + radius * std::sin (angle)),
                                 (int)std::floor (100.0f - radius * std::cos (angle)));
    };
    for (const double position : {0.0, 0.3, 0.75, 1.0})
    {
        SCOPED_TRACE (position);
        knob.setValue (position, juce::dontSendNotification);
        const auto image = render (knob);
        const float value = start + (float)position * (end - start);
        // Samples well inside each segment that exists: value, thumb (0.05 rad, none past the
        // end) and the rest of the track.
        std::vector<std::pair<float, juce::Colour>> samples;
        if (value - start > 0.1f)
            samples.emplace_back ((start + value) / 2, valueColour);
        samples.emplace_back (value + 0.05f <= end ? value + 0.025f : end - 0.025f,
                              value + 0.05f <= end ? thumbColour : valueColour);
        if (end - (value + 0.05f) > 0.1f)
            samples.emplace_back ((value + 0.05f + end) / 2, trackColour);
        for (const auto& [angle, expected] : samples)
            EXPECT_LE (colourDistance (ringAt (image, angle), expected), 3) << angle;
        // Nothing inside the ring, nor in the gap at the bottom.
        EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (100, 190).getAlpha(), 0);
    }

    // The outline along the top of the ring: the over colour at rest, the down colour under the
    // mouse, the disabled style's colour when disabled (the arc covers that pixel nearly whole).
    const auto top = [&] { return render (knob).getPixelAt (100, 0); };
    EXPECT_LE (colourDistance (top(), overOutline), 12);
    moveTo (window.peer(), centreOf (knob));
    EXPECT_LE (colourDistance (top(), downOutline), 12);
    knob.setEnabled (false);
    EXPECT_LE (colourDistance (top(), disabledOutline), 12);
    moveTo (window.peer(), {550.0f, 310.0f});
    EXPECT_LE (colourDistance (top(), disabledOutline), 12);
    knob.setEnabled (true);
}

TEST_F (SliderLooks, TheKnobHoldsItsTextBoxAndShowsItsUnitUnderneath)
{
    RotarySliderLookAndFeel lf (sliderHelpers());
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    colour (knob);
    knob.setLookAndFeel (&lf);
    knob.setBounds (20, 20, 60, 40);
    window.addAndMakeVisible (knob);

    const auto layout = lf.getSliderLayout (knob);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 40, 40));
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (8, 9, 24, 22)); // ⌊0.2 × 40⌋, ⌊0.23 × 40⌋

    juce::Label* box = nullptr;
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    EXPECT_NE (dynamic_cast<ostrel::LabelWithoutTextEditorPopup*> (box), nullptr);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (8, 9, 24, 22));
    EXPECT_EQ (box->getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colours::white);
    bool self = true, children = false;
    box->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    // A sheet: knobs at both ends and between, a disabled one, and a wide one with its text box and unit.
    juce::OwnedArray<juce::Slider> knobs;
    const std::pair<double, bool> states[]{{0.0, true}, {0.3, true}, {1.0, true}, {0.6, false}};
    int x = 100;
    for (const auto& [value, enabled] : states)
    {
        auto* k = knobs.add (
            new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
        colour (*k);
        k->setLookAndFeel (&lf);
        k->setRange (0.0, 1.0);
        k->setValue (value, juce::dontSendNotification);
        k->setEnabled (enabled);
        k->setBounds (x, 20, 80, 80);
        window.addAndMakeVisible (k);
        x += 100;
    }
    auto* withText =
        knobs.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow));
    colour (*withText);
    withText->setLookAndFeel (&lf);
    withText->setRange (0.0, 10.0, 0.1);
    withText->setValue (6.4, juce::dontSendNotification);
    withText->getProperties().set ("unit", "dB");
    withText->setBounds (100, 120, 100, 120);
    window.addAndMakeVisible (withText);

    // The unit sits at the bottom, below the knob, in the text-box colour.
    const auto image = render (*withText);
    int unitInk = 0;
    for (int y = 100; y < 120; ++y)
        for (int col = 0; col < 100; ++col)
            unitInk += image.getPixelAt (col, y).getBrightness() > 0.7f ? 1 : 0;
    EXPECT_GT (unitInk, 10);
    expectMatchesReference (render (window), reference ("rotary-sliders.png"));
    for (auto* k : knobs)
        k->setLookAndFeel (nullptr);
}

TEST_F (SliderLooks, DoubleClicksResetWithShiftAndOpenTheTextBoxWithout)
{
    RotarySliderLookAndFeel lf (sliderHelpers());
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setLookAndFeel (&lf);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.2, juce::dontSendNotification);
    knob.setBounds (20, 20, 100, 100);
    window.addAndMakeVisible (knob);
    auto& reset = ostrel::attachResetOnDoubleClick (knob, true, 0.5);
    EXPECT_EQ (knob.getProperties()["defaultValue"], juce::var (0.5));
    ValueChanges changes;
    knob.addListener (&changes);
    pump();

    juce::Label* box = nullptr;
    for (auto* child : knob.getChildren())
        box = box != nullptr ? box : dynamic_cast<juce::Label*> (child);
    ASSERT_NE (box, nullptr);

    // Plain: the editor opens and the value stays.
    doubleClick (window.peer(), centreOf (knob), false);
    EXPECT_NE (box->getCurrentTextEditor(), nullptr);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.2);
    box->hideEditor (true);
    pump();

    // With Shift: the default value, told to listeners afterwards; no editor.
    doubleClick (window.peer(), centreOf (knob), true);
    EXPECT_EQ (box->getCurrentTextEditor(), nullptr);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    EXPECT_EQ (changes.count, 0);
    pump();
    EXPECT_EQ (changes.count, 1);

    // A void default, or none at all, changes nothing.
    knob.setValue (0.3, juce::dontSendNotification);
    ostrel::attachResetOnDoubleClick (knob, false, 0.9);
    EXPECT_TRUE (knob.getProperties()["defaultValue"].isVoid());
    doubleClick (window.peer(), centreOf (knob), true);
    pump();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3);
    knob.getProperties().remove ("defaultValue");
    doubleClick (window.peer(), centreOf (knob), true);
    pump();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3);
    EXPECT_EQ (changes.count, 1);
    knob.removeListener (&changes);

    // Without a text box a plain double click does nothing, even with the listener installed.
    juce::Slider bare (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    bare.setLookAndFeel (&lf);
    bare.setBounds (200, 20, 100, 100);
    window.addAndMakeVisible (bare);
    lf.attachMouseListener (bare);
    bare.setValue (0.4, juce::dontSendNotification);
    doubleClick (window.peer(), centreOf (bare), false);
    EXPECT_EQ (bare.getNumChildComponents(), 0);
    EXPECT_DOUBLE_EQ (bare.getValue(), 0.4);

    // The reset listener goes with its slider.
    juce::WeakReference<ostrel::ResetSliderMouseListener> alive (&reset);
    auto heapSlider = std::make_unique<juce::Slider>();
    juce::WeakReference<ostrel::ResetSliderMouseListener> other (
        &ostrel::attachResetOnDoubleClick (*heapSlider, true, 1.0));
    heapSlider.reset();
    pump();
    EXPECT_EQ (other.get(), nullptr);
    EXPECT_NE (alive.get(), nullptr);
    window.removeChildComponent (&knob);
    bare.setLookAndFeel (nullptr);
    knob.setLookAndFeel (nullptr);
}

TEST_F (SliderLooks, TheKnobsListenerLeavesSlidersThatOutliveTheLookAndFeel)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setBounds (20, 20, 100, 100);
    window.addAndMakeVisible (knob);
    {
        RotarySliderLookAndFeel lf (sliderHelpers());
        knob.setLookAndFeel (&lf);
        knob.setLookAndFeel (nullptr);
    }
    // Were the look-and-feel's listener still on the slider, it would open the new text box's
    // editor (from a deleted object).
    juce::Label* box = nullptr;
    for (auto* child : knob.getChildren())
        box = box != nullptr ? box : dynamic_cast<juce::Label*> (child);
    ASSERT_NE (box, nullptr);
    doubleClick (window.peer(),
                 window.getLocalArea (&knob, knob.getLocalBounds().withHeight (60)).getCentre().toFloat(),
                 false);
    pump();
    EXPECT_EQ (box->getCurrentTextEditor(), nullptr);
}

// Linear ---------------------------------------------------------------------------------------------

struct LinearSliders : SliderLooks
{
    /** A 200 × 30 slider over 0 … 1 with the bar and thumb colours; thumbs travel from 2 to 198. */
    std::unique_ptr<juce::Slider> make (LinearSliderLookAndFeel& lf, double value,
                                        juce::Rectangle<int> bounds)
    {
        auto slider =
            std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider->setColour (juce::Slider::trackColourId, barColour);
        slider->setColour (juce::Slider::thumbColourId, thumbColour);
        slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
        slider->setLookAndFeel (&lf);
        slider->setRange (0.0, 1.0);
        slider->setValue (value, juce::dontSendNotification);
        slider->setBounds (bounds);
        window.addAndMakeVisible (*slider);
        return slider;
    }

    /** Mean column of the pixels that are white text (or black, over the bar). */
    static double textCentre (const juce::Image& image, bool dark = false)
    {
        double sum = 0.0;
        int n = 0;
        for (int y = 6; y < image.getHeight() - 3; ++y)
            for (int x = 6; x < image.getWidth() - 6; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const bool ink =
                    dark ? p.getBrightness() < 0.1f : p.getBrightness() > 0.8f && p.getSaturation() < 0.2f;
                if (ink)
                    sum += x, ++n;
            }
        return n > 0 ? sum / n : -1.0;
    }
};

TEST_F (LinearSliders, TheBarGrowsFromTheSplitToTheThumbAndTheTextTakesTheOtherSide)
{
    LinearSliderLookAndFeel beside (sliderHelpers(),
                                    LinearSliderLookAndFeel::Settings ("Gain", 1, 0.5f, 1, 2, {}, {}));
    auto right = make (beside, 0.75, {20, 20, 200, 30});
    auto left = make (beside, 0.25, {20, 60, 200, 30});
    EXPECT_EQ (beside.getSliderLayout (*right).sliderBounds, juce::Rectangle<int> (2, 0, 196, 30));
    EXPECT_TRUE (beside.getSliderLayout (*right).textBoxBounds.isEmpty());

    // The inner field is 198 wide from x = 1, so the split is at 1 + 99 = 100; the thumb of 0.75
    // is at 2 + 0.75 × 196 = 149, that of 0.25 at 51.
    struct Case
    {
        juce::Slider* slider;
        int barFrom, barTo, thumb;
        double textCentre;
    };
    for (const Case& c : {Case{right.get(), 100, 149, 149, 50.5}, Case{left.get(), 51, 100, 51, 149.5}})
    {
        const auto image = render (*c.slider);
        SCOPED_TRACE (c.thumb);
        EXPECT_EQ (image.getPixelAt (c.barFrom + 3, 15), barColour);
        EXPECT_EQ (image.getPixelAt (c.barTo - 4, 15), barColour);
        EXPECT_EQ (image.getPixelAt (c.thumb, 15), thumbColour);
        EXPECT_EQ (image.getPixelAt (c.thumb - 1, 15), thumbColour);
        EXPECT_NEAR (textCentre (image), c.textCentre, 6.0);
    }
    // Outside the bar the field shows through.
    EXPECT_EQ (render (*right).getPixelAt (97, 27), fieldColour);
    EXPECT_EQ (render (*left).getPixelAt (103, 27), fieldColour);
}

TEST_F (LinearSliders, ConverterTextWithSuffixIsRedrawnInTheContrastingColourOverTheBar)
{
    const ostrel::NumericStringConverter<double> twoDecimals (2, false, false, 8);
    LinearSliderLookAndFeel lf (sliderHelpers(), &twoDecimals,
                                LinearSliderLookAndFeel::Settings ("", 0, 0.5f, 1, 2, {}, {}));
    auto slider = make (lf, 0.25, {20, 20, 200, 30});
    slider->setTextValueSuffix (" dB");
    const auto image = render (*slider);
    EXPECT_EQ (lf.getSettings().text, "0.25 dB");

    // The text is centred in the field; the bar runs from the thumb at 51 to the split at 100,
    // where the text turns black (orange's contrasting colour).
    EXPECT_NEAR (textCentre (image), 100.0, 25.0);
    int blackInBar = 0, whiteInBar = 0;
    for (int y = 6; y < 27; ++y)
        for (int x = 53; x < 99; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            blackInBar += p.getBrightness() < 0.1f ? 1 : 0;
            whiteInBar += p.getBrightness() > 0.8f && p.getSaturation() < 0.2f ? 1 : 0;
        }
    EXPECT_GT (blackInBar, 10);
    EXPECT_EQ (whiteInBar, 0);
    EXPECT_GT (textCentre (image.getClippedImage ({100, 0, 100, 30})), 0.0); // white right of the split

    slider->setValue (0.5, juce::dontSendNotification);
    render (*slider);
    EXPECT_EQ (lf.getSettings().text, "0.50 dB");
}

TEST_F (LinearSliders, IconsAreDarkerLeftOfTheThumbAndADisabledSliderFades)
{
    juce::Image wide (juce::Image::ARGB, 40, 20, true), square (juce::Image::ARGB, 20, 20, true);
    wide.clear (wide.getBounds(), juce::Colours::white);
    square.clear (square.getBounds(), juce::Colours::white);
    LinearSliderLookAndFeel lf (sliderHelpers(),
                                LinearSliderLookAndFeel::Settings ({}, 0, 0.0f, 1, 2, wide, square));
    // The left icon 40 × 20 at (5, 5), the right 20 × 20 at (200 − 20 − 5, 5) = (175, 5).
    const auto bright = fieldColour.brighter (0.4f), dark = bright.darker (0.4f);

    auto slider = make (lf, 0.5, {20, 20, 200, 30}); // thumb at 100
    auto image = render (*slider);
    EXPECT_EQ (image.getPixelAt (8, 15), dark);
    EXPECT_EQ (image.getPixelAt (43, 24), dark);
    EXPECT_EQ (image.getPixelAt (46, 15), barColour); // just past the left icon
    EXPECT_EQ (image.getPixelAt (185, 15), bright);
    EXPECT_EQ (image.getPixelAt (120, 15), fieldColour);

    // A thumb inside the right icon splits it.
    slider->setValue (0.93, juce::dontSendNotification); // 2 + 0.93 × 196 = 184.28
    image = render (*slider);
    EXPECT_EQ (image.getPixelAt (180, 15), dark);
    EXPECT_EQ (image.getPixelAt (188, 15), bright);

    // Disabled: the bar at saturation 0.1 and alpha 51, the thumb at alpha 51, the icons at 40 %.
    slider->setValue (0.5, juce::dontSendNotification);
    slider->setEnabled (false);
    image = render (*slider);
    const auto fadedBar = barColour.withSaturation (0.1f).withAlpha ((juce::uint8)51);
    EXPECT_LE (colourDistance (image.getPixelAt (70, 15), fieldColour.overlaidWith (fadedBar)), 1);
    EXPECT_LE (colourDistance (image.getPixelAt (100, 15),
                               fieldColour.overlaidWith (thumbColour.withAlpha ((juce::uint8)51))),
               1);
    const auto fadedIcon = fieldColour.withMultipliedAlpha (0.4f).brighter (0.4f);
    EXPECT_LE (colourDistance (image.getPixelAt (185, 15), fieldColour.overlaidWith (fadedIcon)), 1);
    // The disabled style's outline.
    EXPECT_LE (colourDistance (image.getPixelAt (100, 0), disabledOutline), 2);

    // Enabled, the outline lights up under the mouse.
    slider->setEnabled (true);
    EXPECT_LE (colourDistance (render (*slider).getPixelAt (100, 0), juce::Colour (0xff666666)), 2);
    moveTo (window.peer(), centreOf (*slider));
    EXPECT_LE (colourDistance (render (*slider).getPixelAt (100, 0), overOutline), 2);
    moveTo (window.peer(), {550.0f, 310.0f});
}

TEST_F (LinearSliders, ASheetOfLinearSlidersMatchesItsReference)
{
    juce::Image icon (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (icon);
        g.setColour (juce::Colours::white);
        g.fillEllipse (2.0f, 2.0f, 16.0f, 16.0f);
    }
    const ostrel::NumericStringConverter<double> oneDecimal (1, true, false, 8);
    LinearSliderLookAndFeel besideSplit (sliderHelpers(),
                                         LinearSliderLookAndFeel::Settings ("Pan", 1, 0.5f, 1, 2, {}, {}));
    LinearSliderLookAndFeel converted (sliderHelpers(), &oneDecimal,
                                       LinearSliderLookAndFeel::Settings ({}, 0, 0.0f, 1, 3, {}, {}));
    LinearSliderLookAndFeel icons (sliderHelpers(),
                                   LinearSliderLookAndFeel::Settings ({}, 0, 0.0f, 1, 2, icon, icon));
    auto a = make (besideSplit, 0.8, {20, 20, 220, 30});
    auto b = make (besideSplit, 0.3, {20, 60, 220, 30});
    auto c = make (converted, 0.45, {20, 100, 220, 30});
    c->setTextValueSuffix (" %");
    auto d = make (icons, 0.6, {20, 140, 220, 30});
    auto e = make (icons, 0.6, {20, 180, 220, 30});
    e->setEnabled (false);
    expectMatchesReference (render (window).getClippedImage ({0, 0, 260, 230}),
                            reference ("linear-sliders.png"));
}

} // namespace
