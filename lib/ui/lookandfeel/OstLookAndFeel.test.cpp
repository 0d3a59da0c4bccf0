/*
 * Checks the toolkit's look-and-feel through its painters, layout helpers and colour lookups, at
 * three levels. Painters run into cleared images whose pixels are then read; layout functions
 * return rectangles or glyph runs that are compared with hand-worked numbers; one sheet of panels,
 * bevels and dialogs is compared with a stored picture. The tests share a fixture that owns a
 * fresh look-and-feel, and components borrow it with setLookAndFeel and are detached again before
 * the test ends. The last test covers a derived look-and-feel that carries drawing configurations.
 */
#include "DrawHelperLookAndFeel.h"
#include "OstLookAndFeel.h"

#include "LookAndFeelTestSupport.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::ostLookAndFeel;
using ostrel::lookandfeeltest::faceOf;
using ostrel::lookandfeeltest::reference;

struct OstLook : GuiTest
{
    // Components only refer to a look-and-feel and don't own it. As a fixture member it outlives
    // each component declared inside a test body.
    ostLookAndFeel lookAndFeel;
};

TEST_F (OstLook, ItsColourTableHoldsTheToolkitDefaults)
{
    // Ids and exact ARGB values. 0x00000000 and 0x00ffffff are both fully transparent but count as
    // different here, because the stored value is compared and not its visible effect.
    const std::pair<int, juce::uint32> table[]{
        {0xfee, 0xff363636},     {0x1000b00, 0xff363636}, {0x1000280, 0x00000000}, {0x1000283, 0x00000000},
        {0x1000281, 0xffa5d2ff}, {0x1000282, 0x00ffffff}, {0x1000285, 0x00ffffff}, {0x1000284, 0xffa5d2ff},
        {0x1000700, 0x00000000}, {0x1000200, 0x00000000}, {0x1000205, 0x00ffffff}, {0x1000206, 0x00ffffff},
    };
    for (const auto& [id, argb] : table)
    {
        // Asked separately because findColour still returns a colour for an id that was never set,
        // so its result alone doesn't prove that the table has an entry.
        EXPECT_TRUE (lookAndFeel.isColourSpecified (id)) << std::hex << id;
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << std::hex << id;
    }
    EXPECT_EQ (ostLookAndFeel::backgroundColourId, 0xfee);
}

TEST_F (OstLook, RobotoAndTheSansSerifNameGetTheEmbeddedFacesByWholeStyleName)
{
    struct Case
    {
        juce::Font font;
        const char* face;
    };
    // Two rules are mixed here: case doesn't matter in a style name ("BOLD", "thin"), but the
    // whole string must match, so "Bold Italic" is not bold and gets the regular face. The
    // sans-serif name must lead to the same faces as "Roboto".
    const Case cases[]{
        {juce::Font ("Roboto", "Light", 14.0f), "Roboto Light"},
        {juce::Font ("Roboto", "BOLD", 14.0f), "Roboto Bold"},
        {juce::Font ("Roboto", "Bold Italic", 14.0f), "Roboto Regular"},
        {juce::Font (juce::Font::getDefaultSansSerifFontName(), "Medium", 14.0f), "Roboto Medium"},
        {juce::Font ("Roboto", "thin", 14.0f), "Roboto Thin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (faceOf (lookAndFeel.getTypefaceForFont (c.font)), c.face) << c.font.getTypefaceStyle();

    // Any Roboto face here would mean that the embedded set also answers for foreign typeface
    // names.
    EXPECT_FALSE (faceOf (lookAndFeel.getTypefaceForFont (juce::Font ("DejaVu Sans", "Bold", 14.0f)))
                      .startsWith ("Roboto"));
    EXPECT_EQ (lookAndFeel.getLightFont().getTypefaceStyle(), "Light");
    EXPECT_EQ (lookAndFeel.getMediumFont().getHeight(), 14.0f);
}

TEST_F (OstLook, PopupItemsDrawASeparatorWhereTheItemSaysAndTextInTheStateColour)
{
    // Red and blue share no channel, so one channel of a pixel is enough to tell which of the two
    // colours was used.
    lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colours::red);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::blue);

    // Cleared to transparent, so an alpha of 0 later proves that nothing was painted at that
    // pixel.
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, {0, 0, 100, 20}, true, true, false, false, false, {}, {}, nullptr,
                                       nullptr);
    }
    // The rectangle (4, 6, 88, 1).
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ (image.getPixelAt (x, 6) == juce::Colours::red, x >= 4 && x < 92) << x;
    EXPECT_EQ (image.getPixelAt (50, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 7).getAlpha(), 0);

    // Paints one item and returns its most opaque pixel. Glyph edges are antialiased and only
    // partly opaque, so the strongest pixel is the best sample of the text colour. If nothing is
    // painted, the result stays transparent black and the channel checks fail.
    auto strongestText = [&] (bool highlighted, bool ticked)
    {
        juce::Image text (juce::Image::ARGB, 100, 24, true);
        {
            juce::Graphics g (text);
            lookAndFeel.drawPopupMenuItem (g, {0, 0, 100, 24}, false, true, highlighted, ticked, false,
                                           "MMMM", {}, nullptr, nullptr);
        }
        juce::Colour best;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 100; ++x)
                if (text.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = text.getPixelAt (x, y);
        return best;
    };
    EXPECT_GT (strongestText (false, false).getRed(), 200);
    EXPECT_GT (strongestText (true, false).getBlue(), 200);
    // A ticked item is expected in the highlighted text colour even when the mouse is not over it.
    EXPECT_GT (strongestText (false, true).getBlue(), 200);
}

TEST_F (OstLook, ComboTextSitsLeftOfTheArrowRoomInTheBoxFont)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (100, 21);
    // The look-and-feel hands over a new label that the caller must delete. It isn't added to the
    // box here, so the unique_ptr is its only owner.
    std::unique_ptr<juce::Label> label (lookAndFeel.createComboBoxTextBox (box));
    EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (0));
    lookAndFeel.positionComboBoxText (box, *label);
    // h' = 20, c = 16.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 1, 84, 20));
    EXPECT_NEAR (label->getFont().getHeight(), 16.8f, 1e-4f);
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xffa5d2ffu);

    box.setSize (10, 21); // narrower than the arrow room: no text room, not a negative one
    lookAndFeel.positionComboBoxText (box, *label);
    EXPECT_EQ (label->getWidth(), 0);
    box.setLookAndFeel (nullptr);
}

/** The style and colour each character of a layout was laid out with. */
std::vector<std::pair<juce::String, juce::uint32>> characterStyles (const juce::TextLayout& layout,
                                                                    int length)
{
    // Indexed by position in the whole text. A character that no glyph run covers keeps an empty
    // style and colour 0, so it fails a comparison instead of passing unnoticed.
    std::vector<std::pair<juce::String, juce::uint32>> styles ((size_t)length);
    for (int l = 0; l < layout.getNumLines(); ++l)
        for (auto* run : layout.getLine (l).runs)
            for (int i = run->stringRange.getStart(); i < run->stringRange.getEnd() && i < length; ++i)
                styles[(size_t)i] = {run->font.getTypefaceStyle(), run->colour.getARGB()};
    return styles;
}

TEST_F (OstLook, TitleLayoutsSplitTheNameAtItsFirstCapital)
{
    struct Case
    {
        const char* name;
        int lightEnd; // characters of "About " + name before the medium part starts again
    };
    // "About" (5) then " " and the name's prefix in light, the rest in medium.
    const Case cases[]{{"smartPlayer", 6 + 5}, {"Player", 6}, {"player", 6 + 6}};
    for (const auto& c : cases)
    {
        const auto layout = ostLookAndFeel::createTitleLayout ("About", c.name);
        const int length = 6 + juce::String (c.name).length();
        const auto styles = characterStyles (layout, length);
        SCOPED_TRACE (c.name);
        for (int i = 0; i < length; ++i)
        {
            // The title and the tail of the name are both medium and differ only in colour, which
            // is why style and colour are checked separately.
            const bool title = i < 5, light = i >= 5 && i < c.lightEnd;
            if (juce::String ("About ").substring (i, i + 1) == " " && i == 5)
                continue; // a space may belong to no glyph run
            EXPECT_EQ (styles[(size_t)i].first, light ? "Light" : "Medium") << i;
            EXPECT_EQ (styles[(size_t)i].second, title ? 0xfff1f1f1u : 0xff9c9c9cu) << i;
        }
    }
}

TEST_F (OstLook, DialogContentPlacesTheIconAndTextAsComputed)
{
    auto oneLine = [] (const juce::String& text)
    {
        juce::AttributedString s;
        s.append (text, juce::Font (17.0f), juce::Colours::white);
        juce::TextLayout layout;
        // The width of 1000 is far more than the message needs, so it stays on one line.
        layout.createLayout (s, 1000.0f);
        return layout;
    };
    const auto line = oneLine ("A short message");
    // An assertion that stops the test, since the positions below presume a line of about 17. Then
    // |12 − 8.5| = 3.5, which puts the text 3 or 4 below the icon's top.
    ASSERT_NEAR (line.getHeight(), 17.0f, 0.5f);
    const float th = line.getHeight();

    // Information (48 × 48, box 24 × 24): the icon at 10, the text at 10 + round(|12 − th / 2|).
    auto placed = lookAndFeel.layoutDialogContent (300, 100, ostLookAndFeel::informationIcon, line);
    EXPECT_EQ (placed.iconBox, juce::Rectangle<int> (0, 0, 24, 24));
    EXPECT_EQ (placed.iconPosition, juce::Point<int> (0, 10));
    EXPECT_EQ (placed.textArea.getY(), (float)(10 + juce::roundToInt (std::abs (12.0f - th / 2.0f))));
    // The text starts at 20 plus the icon box's width: 20 + 24 = 44 here, 20 + 28 = 48 for the
    // warning, and 20 when there is no icon.
    EXPECT_EQ (placed.textArea.getX(), 44.0f);
    EXPECT_EQ (placed.textArea.getWidth(), 236.0f); // A − iw = 260 − 24

    // Warning (56 × 48, box 28 × 24) and no icon at all.
    placed = lookAndFeel.layoutDialogContent (300, 100, ostLookAndFeel::warningIcon, line);
    EXPECT_EQ (placed.iconBox, juce::Rectangle<int> (0, 0, 28, 24));
    EXPECT_EQ (placed.textArea.getX(), 48.0f);
    // Kind 3 lies just past the enum's last value. It must give an empty box and a null image, not
    // an error.
    placed = lookAndFeel.layoutDialogContent (300, 100, 3, line);
    EXPECT_TRUE (placed.iconBox.isEmpty());
    EXPECT_EQ (placed.textArea.getX(), 20.0f);
    EXPECT_FALSE (lookAndFeel.getStatusImage (3).isValid());

    // A text taller than the icon: the text starts at 10 and the icon moves down.
    juce::AttributedString tall;
    tall.append ("one\ntwo\nthree", juce::Font (17.0f), juce::Colours::white);
    juce::TextLayout tallLayout;
    tallLayout.createLayout (tall, 1000.0f);
    placed = lookAndFeel.layoutDialogContent (300, 40, ostLookAndFeel::errorIcon, tallLayout);
    EXPECT_EQ (placed.textArea.getY(), 10.0f);
    // The icon is centred on the full text height, not on the part that fits. Three lines of about
    // 17 make 51, so the offset is |12 − 25.5| = 13.5, although the text area is cut to 20.
    EXPECT_EQ (placed.iconPosition.y,
               10 + juce::roundToInt (std::abs (12.0f - tallLayout.getHeight() / 2.0f)));
    EXPECT_EQ (placed.textArea.getHeight(), 20.0f); // B = 40 − 20 bounds it

    // The status images keep their pixel sizes.
    EXPECT_EQ (lookAndFeel.getStatusImage (0).getBounds(), juce::Rectangle<int> (0, 0, 48, 48));
    EXPECT_EQ (lookAndFeel.getStatusImage (1).getBounds(), juce::Rectangle<int> (0, 0, 56, 48));
    EXPECT_EQ (lookAndFeel.getStatusImage (2).getBounds(), juce::Rectangle<int> (0, 0, 48, 48));
}

TEST_F (OstLook, FallbackLookupTriesEachIdOnTheComponentThenItsLookAndFeel)
{
    constexpr int a = 0x5000001, b = 0x5000002, unknown = 0x5000003;
    juce::Component parent, child;
    parent.addChildComponent (child);
    // Set on the parent only, so the child reaches this look-and-feel through its ancestor.
    parent.setLookAndFeel (&lookAndFeel);
    lookAndFeel.setColour (a, juce::Colours::red);
    child.setColour (b, juce::Colours::green);

    // The order of the ids outranks the place where a colour is found: a exists only in the
    // look-and-feel, yet it wins over b, which the child holds itself. Swapping the ids gives
    // green.
    EXPECT_EQ (ostrel::findColourFromIds (&child, {a, b}, juce::Colours::black), juce::Colours::red);
    EXPECT_EQ (ostrel::findColourFromIds (&child, {b, a}, juce::Colours::black), juce::Colours::green);
    EXPECT_EQ (ostrel::findColourFromIds (&child, {unknown, b}, juce::Colours::black), juce::Colours::green);
    EXPECT_EQ (ostrel::findColourFromIds (&child, {}, juce::Colours::orange), juce::Colours::orange);
    EXPECT_EQ (ostrel::findColourWithFallbacks (&child, {unknown}, juce::Colours::orange),
               juce::Colours::orange);
    child.setColour (a, juce::Colours::blue); // the component's own colour wins for the same id
    EXPECT_EQ (ostrel::findColourFromIds (&child, {a}, juce::Colours::black), juce::Colours::blue);
    // A component that has gone asks the default look-and-feel.
    EXPECT_EQ (ostrel::findColourFromIds (nullptr, {a}, juce::Colours::black), juce::Colours::black);

    EXPECT_EQ (ostrel::getOstLookAndFeel (&child), &lookAndFeel);
    EXPECT_EQ (ostrel::findOstLookAndFeel (&parent), &lookAndFeel);
    juce::Component alone;
    // A component with no parent falls back to the desktop's default, which is expected to be of
    // another type. Constructing an ostLookAndFeel must therefore not install it as the default.
    EXPECT_EQ (ostrel::getOstLookAndFeel (&alone), nullptr);
    parent.setLookAndFeel (nullptr);
}

TEST_F (OstLook, PanelsBevelsAndDialogContentMatchTheirReferences)
{
    struct Sheet : juce::Component
    {
        explicit Sheet (ostLookAndFeel& lf) : lookAndFeel (lf) { setSize (460, 330); }
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff202020));
            {
                // setOrigin adds to the current origin, so each block saves and restores the
                // state; otherwise the offsets would pile up from one drawing to the next.
                juce::Graphics::ScopedSaveState s (g);
                g.setOrigin ({10, 10});
                ostLookAndFeel::fillPanelBackground (g, 140, 90);
                ostLookAndFeel::drawPanelOutline (g, 140, 90);
            }
            const std::pair<bool, bool> states[]{{false, false}, {true, false}, {true, true}};
            int x = 170;
            for (const auto& [over, down] : states)
            {
                juce::Graphics::ScopedSaveState s (g);
                g.setOrigin ({x, 10});
                ostLookAndFeel::drawBevel (g, 80, 26, over, down);
                x += 95;
            }
            for (int kind = 0; kind < 4; ++kind)
            {
                juce::Graphics::ScopedSaveState s (g);
                // A grid of two columns and two rows. Kind 3, the one without an icon, lands at
                // (235, 220), and its 215 × 100 panel ends at (450, 320), 10 short of the sheet's
                // edges.
                g.setOrigin ({10 + (kind % 2) * 225, 110 + (kind / 2) * 110});
                ostLookAndFeel::fillPanelBackground (g, 215, 100);
                juce::AttributedString message;
                message.append ("The file could not be read. Please try another one.",
                                juce::Font ("Roboto", "Regular", 14.0f), juce::Colour (0xfff1f1f1));
                lookAndFeel.drawDialogContent (g, 215, 100, kind, message);
            }
        }
        // Needed because drawDialogContent is a member function that uses the status images, while
        // the panel and bevel painters are static.
        ostLookAndFeel& lookAndFeel;
    } sheet (lookAndFeel);
    sheet.setLookAndFeel (&lookAndFeel);
    // A deliberate change to the sheet's positions, texts or colours, or to the painters, needs a
    // new reference picture too.
    expectMatchesReference (render (sheet), reference ("ost-look-and-feel.png"));
    sheet.setLookAndFeel (nullptr);
}

TEST_F (OstLook, DrawHelperLookAndFeelsKeepTheirOwnConfigurationStack)
{
    ostrel::DrawHelpers helpers;
    helpers.getCurrentConfiguration().enabledStyle.cornerRadius = 7.0f;
    helpers.pushConfiguration();
    // Built after the push, so it must take over both stack entries. The later change to 1.0 in
    // helpers must not reach it: it still reads 7.0, the radius set before the push.
    ostrel::DrawHelperLookAndFeel derived (helpers);
    EXPECT_EQ (derived.getDrawHelpers().getStack().size(), 2u);
    helpers.getCurrentConfiguration().enabledStyle.cornerRadius = 1.0f;
    EXPECT_EQ (derived.getDrawHelpers().getCurrentConfiguration().enabledStyle.cornerRadius, 7.0f);
    EXPECT_EQ (derived.getReservedInsets(), juce::BorderSize<int>());
    juce::Component c;
    c.setLookAndFeel (&derived);
    EXPECT_EQ (ostrel::getOstLookAndFeel (&c), &derived);
    c.setLookAndFeel (nullptr);
}

} // namespace
