/*
 * Checks the button adapter by rendering buttons and reading a pixel, and the combo box's settings
 * and listener list without opening its popup. The first two tests cover both sides of the
 * adapter's choice: a look-and-feel without the drawing methods gets the defaults, and one that
 * has them is used even when the button inherits it from a parent.
 */
#include "EditableComboBox.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;

struct EditableComboBoxTest : GuiTest
{
};

// A look-and-feel that offers the button drawing and paints each kind in its own colour.
struct StyledLook : juce::LookAndFeel_V4, ostrel::EditableComboBox::LookAndFeelMethods
{
    // Ignores the toggle state, so the colour staying the same on a toggled button shows that the
    // button's "on" image goes through the look-and-feel too.
    void drawAddButton (juce::Graphics& g, juce::Button&) override { g.fillAll (juce::Colour (0xff102030)); }
    void drawDeleteButton (juce::Graphics& g, juce::Button&) override
    {
        g.fillAll (juce::Colour (0xff405060));
    }
    void drawItemDeleteButton (juce::Graphics& g, juce::Button&) override
    {
        g.fillAll (juce::Colour (0xff708090));
    }
};

using Draw = void (ostrel::EditableComboBox::LookAndFeelMethods::*) (juce::Graphics&, juce::Button&);

juce::Colour centreOf (juce::DrawableButton& button)
{
    // The drawings under test fill the whole button in one colour, so its middle pixel stands for
    // all of it.
    const auto image = render (button);
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

TEST_F (EditableComboBoxTest, ButtonsWithoutTheInterfaceGetTheDefaultColours)
{
    struct Case
    {
        Draw draw;
        bool on;
        juce::uint32 expected;
    };
    // Each drawing is tried off and on. The item button expects red both times, because its
    // default does not look at the toggle state.
    const Case cases[] = {
        {&ostrel::EditableComboBox::LookAndFeelMethods::drawAddButton, false, 0xff808080},
        {&ostrel::EditableComboBox::LookAndFeelMethods::drawAddButton, true, 0xff0000ff},
        {&ostrel::EditableComboBox::LookAndFeelMethods::drawDeleteButton, false, 0xff808080},
        {&ostrel::EditableComboBox::LookAndFeelMethods::drawDeleteButton, true, 0xffff0000},
        {&ostrel::EditableComboBox::LookAndFeelMethods::drawItemDeleteButton, false, 0xffff0000},
        {&ostrel::EditableComboBox::LookAndFeelMethods::drawItemDeleteButton, true, 0xffff0000},
    };

    // Outlives the buttons, which are made and destroyed within each pass of the loop.
    juce::LookAndFeel_V4 plain;
    for (const auto& c : cases)
    {
        // This style shows an image at its own size, which the adapter takes from the button.
        juce::DrawableButton button ("b", juce::DrawableButton::ImageRaw);
        button.setLookAndFeel (&plain);
        button.setClickingTogglesState (true);
        // The captured member pointer turns the table row into the function that the adapter
        // calls.
        ostrel::ButtonDrawableAdapter::applyTo (button,
                                                [d = c.draw] (auto& m, auto& g, auto& b) { (m.*d) (g, b); });
        // Set after the images were made: the adapter reads the button's size when asked and
        // stores none.
        button.setSize (20, 16);
        button.setToggleState (c.on, juce::dontSendNotification);
        EXPECT_EQ (centreOf (button), juce::Colour (c.expected)) << "on " << c.on;
    }
}

TEST_F (EditableComboBoxTest, TheNearestLookAndFeelWithTheInterfaceDrawsTheButtons)
{
    StyledLook look;
    juce::Component parent;
    parent.setLookAndFeel (&look); // the button inherits it from its parent
    juce::DrawableButton add ("add", juce::DrawableButton::ImageRaw);
    juce::DrawableButton remove ("delete", juce::DrawableButton::ImageRaw);
    parent.addAndMakeVisible (add);
    parent.addAndMakeVisible (remove);
    ostrel::ButtonDrawableAdapter::applyTo (add, [] (auto& m, auto& g, auto& b) { m.drawAddButton (g, b); });
    ostrel::ButtonDrawableAdapter::applyTo (remove,
                                            [] (auto& m, auto& g, auto& b) { m.drawDeleteButton (g, b); });
    add.setSize (24, 20);
    remove.setSize (24, 20);

    EXPECT_EQ (centreOf (add), juce::Colour (0xff102030));
    EXPECT_EQ (centreOf (remove), juce::Colour (0xff405060));
    // Every state has its own image, and the background stays clear.
    add.setToggleState (true, juce::dontSendNotification);
    // Now the image for the "on" state is drawn, and it must give the same colour.
    EXPECT_EQ (centreOf (add), juce::Colour (0xff102030));
    EXPECT_EQ (add.findColour (juce::DrawableButton::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (add.findColour (juce::DrawableButton::backgroundOnColourId), juce::Colours::transparentBlack);
    // Different pointers prove that the button holds separate copies and not one shared adapter.
    EXPECT_NE (add.getNormalImage(), add.getDownImage());
    EXPECT_NE (add.getNormalImage(), add.getOverImage());
    parent.setLookAndFeel (nullptr);
}

TEST_F (EditableComboBoxTest, TheAdapterFollowsTheButtonsSizeAndCopiesItself)
{
    juce::TextButton button;
    int calls = 0;
    ostrel::ButtonDrawableAdapter adapter (button, [&calls] (auto&, auto&, auto&) { ++calls; });
    // The button has no size yet, so the fallback of 1 by 1 applies.
    EXPECT_EQ (adapter.getDrawableBounds(), juce::Rectangle<float> (0, 0, 1, 1));
    button.setSize (30, 0);
    // A single empty side is enough for the fallback: 30 by 0 is still reported as 1 by 1.
    EXPECT_EQ (adapter.getDrawableBounds(), juce::Rectangle<float> (0, 0, 1, 1));
    button.setSize (30, 12);
    EXPECT_EQ (adapter.getDrawableBounds(), juce::Rectangle<float> (0, 0, 30, 12));
    EXPECT_TRUE (adapter.getOutlineAsPath().isEmpty());

    auto copy = adapter.createCopy();
    // createCopy() returns the base type, so the cast checks that the copy is an adapter again.
    ASSERT_NE (dynamic_cast<ostrel::ButtonDrawableAdapter*> (copy.get()), nullptr);
    EXPECT_EQ (copy->getDrawableBounds(), juce::Rectangle<float> (0, 0, 30, 12));
    juce::Image image (juce::Image::ARGB, 30, 12, true);
    juce::Graphics g (image);
    copy->draw (g, 1.0f);
    // The counter is captured by reference and so shared with the copy. One call also shows that
    // copying and asking for bounds draw nothing.
    EXPECT_EQ (calls, 1); // the copy draws through the same operation
}

TEST_F (EditableComboBoxTest, SettingsAndListeners)
{
    struct Recorder : ostrel::EditableComboBox::Listener
    {
        int added = 0;
        void itemAdded (ostrel::EditableComboBox*, const juce::String&) override { ++added; }
    };

    ostrel::EditableComboBox box;
    EXPECT_EQ (box.getName(), juce::String());
    EXPECT_EQ (box.getPopupHeight(), 100);
    EXPECT_TRUE (box.getUndeletableItems().isEmpty());

    // Both setters fill the one list of protected rows.
    box.setUndeletableItems ({0, 2});
    EXPECT_EQ (box.getUndeletableItems(), juce::Array<int> ({0, 2}));
    box.setFixedItems ({1});
    // The second setter replaces the indices and does not add to them, so 0 and 2 are gone.
    EXPECT_EQ (box.getUndeletableItems(), juce::Array<int> ({1}));
    box.setPopupHeight (-1);
    // Kept as given; the height that fits the rows is worked out when the list opens.
    EXPECT_EQ (box.getPopupHeight(), -1);

    Recorder r;
    // Three calls leave one entry: the null is dropped and the repeat is ignored.
    box.addListener (nullptr);
    box.addListener (&r);
    box.addListener (&r);
    EXPECT_EQ (box.getListeners().size(), 1);
    box.getListeners().call ([&box] (auto& l) { l.itemAdded (&box, "x"); });
    // A listener registered twice would have counted 2 here.
    EXPECT_EQ (r.added, 1);
    // The recorder is declared after the box and destroyed before it, so it is taken off the list
    // first.
    box.removeListener (&r);
    EXPECT_TRUE (box.getListeners().isEmpty());
}

} // namespace
