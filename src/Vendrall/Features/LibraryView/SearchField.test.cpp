// The search field in the real main window: keys and clicks through the window's peer, what it calls,
// how it lays its text out and how it paints its recess.

#include "SearchField.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::LibraryView;

namespace
{

// Places a field in the shell window's content and logs the text it holds at every onSearch call.
// The tests act through the window's peer, so keys take the real way through keyboard focus, and
// then compare the log or the field's state.
struct SearchFieldTest : ostrel::Vendrall::testing::ViewTest
{
    SearchFieldTest()
    {
        shell = std::make_unique<ostrel::Vendrall::testing::ShellWindow> (*application);
        shell->content().addAndMakeVisible (field);
        field.setBounds (100, 60, 300, 30);
        // Reading the text at the moment of the call shows whether the field was emptied before or
        // after it asked for the search.
        field.onSearch = [this] { searches.push_back (field.getText()); };
        // EXPECT, since the ASSERT macros return from the function and cannot be used in a
        // constructor. Keys need the window in front.
        EXPECT_TRUE (ostrel::uitest::bringToFront (shell->window));
    }

    ~SearchFieldTest() override
    {
        // The field belongs to the fixture, so it leaves the content before the window is
        // destroyed.
        shell->content().removeChildComponent (&field);
        shell = nullptr;
    }

    juce::Point<float> centreInPeer (const juce::Component& c)
    {
        // The peer takes positions in the window's coordinates, so the component's own bounds are
        // converted whatever it is nested in.
        return shell->window.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }
    void clickOn (const juce::Component& c,
                  juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        ostrel::uitest::click (shell->peer(), centreInPeer (c), button);
    }
    /** As the user would: into the editor, clicked first when it does not have the keyboard focus (a
        click on a button takes it, and so may a late focus event of the server). */
    void pressInEditor (const juce::KeyPress& key)
    {
        // Checked at every key, so focus lost in the middle of a word is won back before the next
        // character.
        if (!field.getTextEditor().hasKeyboardFocus (true))
            clickOn (field.getTextEditor());
        ostrel::uitest::pressKey (shell->peer(), key);
    }
    void type (const juce::String& text)
    {
        // The character is passed as key code and as text; the editor inserts the text part.
        for (auto character : text)
            pressInEditor (juce::KeyPress (character, 0, character));
    }
    // For keys such as Return and Escape, which carry no text.
    void press (int keyCode) { pressInEditor (juce::KeyPress (keyCode)); }

    SearchField field;
    std::vector<juce::String> searches;
    std::unique_ptr<ostrel::Vendrall::testing::ShellWindow> shell;
};

// The steps run in order on one field and build on each other. The expected log is cumulative, so
// a row that searches nothing repeats the log of the row before, and a surplus search fails at the
// step that caused it.
TEST_F (SearchFieldTest, OnlyReturnTheMagnifierEscapeAndTheClearButtonSearchAndTheLastTwoEmptyTheTextFirst)
{
    clickOn (field.getTextEditor());
    ASSERT_TRUE (field.getTextEditor().hasKeyboardFocus (true));

    struct Step
    {
        const char* what;
        std::function<void()> action;
        const char* text;                   // the field's text afterwards
        std::vector<juce::String> searched; // the texts of every search so far
    };
    const Step steps[]{
        {"typing searches nothing", [this] { type ("river"); }, "river", {}},
        {"Return searches once", [this] { press (juce::KeyPress::returnKey); }, "river", {"river"}},
        {"the magnifier searches once",
         [this] { clickOn (field.getSearchButton()); },
         "river",
         {"river", "river"}},
        {"Escape empties, then searches",
         [this] { press (juce::KeyPress::escapeKey); },
         "",
         {"river", "river", ""}},
        {"typing again searches nothing", [this] { type ("blue"); }, "blue", {"river", "river", ""}},
        {"losing the focus searches nothing",
         [this]
         {
             juce::Component::unfocusAllComponents();
             // Inside the lambda a failed ASSERT leaves only the lambda; the loop still makes its
             // own checks for this step.
             ASSERT_FALSE (field.getTextEditor().hasKeyboardFocus (true));
         },
         "blue",
         {"river", "river", ""}},
        {"the clear button empties, then searches",
         [this] { clickOn (field.getClearButton()); },
         "",
         {"river", "river", "", ""}},
        {"the magnifier with no text searches the empty text",
         [this] { clickOn (field.getSearchButton()); },
         "",
         {"river", "river", "", "", ""}},
    };
    for (const auto& step : steps)
    {
        // Names the step in a failure message, since all rows share the same two checks.
        SCOPED_TRACE (step.what);
        step.action();
        EXPECT_EQ (field.getText(), step.text);
        EXPECT_EQ (searches, step.searched);
    }

    // Without an owner's callback the buttons and keys only empty the text.
    field.onSearch = nullptr;
    // The clear button was clicked and the focus dropped during the steps, so the editor is
    // clicked again before typing.
    clickOn (field.getTextEditor());
    type ("x");
    press (juce::KeyPress::returnKey);
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (field.getText(), "");
    // Still the five from the table: Return, magnifier, Escape, clear button, magnifier.
    EXPECT_EQ (searches.size(), 5u);
}

// The menu is ruled out in two ways, by the popup menus and by the modal components; the missing
// placeholder both by the editor's setting and by its pixels.
TEST_F (SearchFieldTest, ARightClickOpensNoMenuAndTheEmptyFieldShowsNoPlaceholder)
{
    clickOn (field.getTextEditor());
    type ("words");
    clickOn (field.getTextEditor(), juce::ModifierKeys::rightButtonModifier);
    // Gives a menu that opens asynchronously the time to appear, so that the checks below mean
    // something.
    ostrel::uitest::pump (50);
    // Returns true when it had a menu to dismiss, so false means none was open.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (field.getText(), "words");

    press (juce::KeyPress::escapeKey);
    EXPECT_TRUE (field.getTextEditor().getTextToShowWhenEmpty().isEmpty());
    // Empty and unfocused, the editor's area shows only the field's own paint: nothing is written there.
    juce::Component::unfocusAllComponents();
    // Lets the loss of focus take effect, as a caret would otherwise count as something drawn.
    ostrel::uitest::pump (20);
    const auto shot = ostrel::uitest::render (field);
    const auto editor = field.getTextEditor().getBounds();
    const auto background = shot.getPixelAt (editor.getCentreX(), editor.getCentreY());
    // Every pixel must equal the one in the centre. Six rows at the top and bottom are left out
    // because the recess shades them, so a height of 30 has rows 6 to 23 compared. ASSERT stops at
    // the first difference and prints its position.
    for (int x = editor.getX(); x < editor.getRight(); ++x)
        for (int y = editor.getY() + 6; y < editor.getBottom() - 6; ++y)
            ASSERT_EQ (shot.getPixelAt (x, y), background) << x << ", " << y;
}

// Heights with even and odd remainders are tried: 28 gives exactly 7, while 33 gives 9.5 and
// rounds to 10.
TEST_F (SearchFieldTest, TheButtonsKeepTheirWidthsAndTheTextIsCentredVerticallyByItsIndent)
{
    struct Case
    {
        int height;
        int topIndent;
    };
    // (height - 14) / 2, rounded.
    const Case cases[]{{30, 8}, {28, 7}, {33, 10}, {20, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        // A changed size calls resized() at once, so the results can be read without pumping
        // messages.
        field.setBounds (100, 60, 300, c.height);
        EXPECT_EQ (field.getTextEditor().getTopIndent(), c.topIndent);
        EXPECT_EQ (field.getTextEditor().getLeftIndent(), 0);
        // The 3 pixels of top margin come off the button's height, not its position at the bottom:
        // a field of 30 has buttons from 3 to 30.
        EXPECT_EQ (field.getSearchButton().getBounds(), juce::Rectangle<int> (0, 3, 40, c.height - 3));
        // 300 less 40 and 30 leaves 230, so the clear button begins at 270.
        EXPECT_EQ (field.getTextEditor().getBounds(), juce::Rectangle<int> (40, 0, 230, c.height));
        EXPECT_EQ (field.getClearButton().getBounds(), juce::Rectangle<int> (270, 3, 30, c.height - 3));
    }
}

TEST_F (SearchFieldTest, TheFieldLooksRecessedDarkestAlongItsTopAndTheTextHasTheSchemesColours)
{
    // Tall enough for the middle row to lie 30 pixels from either edge, out of reach of a shadow
    // with radius 7 and offset 2.
    field.setBounds (100, 60, 300, 60);
    // Over white, as the light scheme's transparent field shows over the view's light background.
    const auto background =
        juce::Colours::white.overlaidWith (lookAndFeel.findColour (SearchField::backgroundColourId));
    juce::Image shot (juce::Image::RGB, field.getWidth(), field.getHeight(), true);
    {
        // The block ends the drawing before pixels are read from the picture.
        juce::Graphics g (shot);
        g.fillAll (juce::Colours::white);
        g.drawImageAt (ostrel::uitest::render (field), 0, 0);
    }
    // The middle is the plain background; the rim darkens it, the top (the shadow falls downwards) most.
    const auto middle = shot.getPixelAt (150, 30), top = shot.getPixelAt (150, 1),
               bottom = shot.getPixelAt (150, 58);
    // A distance of 1 leaves room for rounding when the translucent layers are combined.
    EXPECT_LE (ostrel::uitest::colourDistance (middle, background), 1);
    // Rows 1 and 58 lie just inside the one-pixel rim line on rows 0 and 59, so the difference
    // comes from the shadow's offset and not from that line.
    EXPECT_LT (top.getPerceivedBrightness(), bottom.getPerceivedBrightness());
    // The small allowance lets the bottom be as bright as the middle; only the top has to be
    // strictly darker.
    EXPECT_LT (bottom.getPerceivedBrightness(), middle.getPerceivedBrightness() + 0.001f);
    EXPECT_LT (top.getPerceivedBrightness(), middle.getPerceivedBrightness());

    const auto& editor = field.getTextEditor();
    // The field got these when it was added to the window, through parentHierarchyChanged().
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId),
               lookAndFeel.findColour (Appearance::Palette::activeColourId));
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId),
               lookAndFeel.findColour (Appearance::Palette::selectionColourId));
    // Set once in the constructor; copying the scheme's colours does not touch it.
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_TRUE (editor.getFont().isBold());
    EXPECT_EQ (editor.getFont().getHeight(), 14.0f);
}

} // namespace
