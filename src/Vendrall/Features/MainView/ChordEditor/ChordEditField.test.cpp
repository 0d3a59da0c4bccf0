/*
 * Checks the drop-down field by rendering it off screen and looking at the pixels, and checks the
 * darkening arithmetic directly. The fixture installs a look-and-feel as the default, a small
 * component paints the field over the editor's colour, and each drawing test works on the image
 * that comes back. One test compares with stored pictures, another measures contrast against the
 * expected background.
 */
#include "ChordEditField.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/MainViewColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>
#include <ui/testing/UiTestSupport.h>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{

struct DropDownFields : uitest::GuiTest
{
    DropDownFields()
    {
        // The rendered fields have no parent, so their colours come from the default
        // look-and-feel; it has to carry the scheme before anything is drawn.
        Appearance::applyColourScheme (0, lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }
    // Clears the default before the member it points to is destroyed, so later tests don't reach a
    // dead object.
    ~DropDownFields() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    /** A field on the panel's colour, as the editor shows it. */
    struct Field final : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (findColour (Appearance::MainViewColours::chordEditorColourId));
            drawDropDownButton (g, *this, text, open);
        }
        juce::String text;
        bool open = false;
    };

    juce::Image draw (int width, const juce::String& text, bool open, bool enabled = true)
    {
        Field field;
        field.setSize (width, 40);
        field.text = text;
        field.open = open;
        field.setEnabled (enabled);
        return uitest::render (field);
    }

    RobotoTypefaceLookAndFeel lookAndFeel;
};

TEST_F (DropDownFields, OpenClosedAndNarrowFieldsMatchTheirReferences)
{
    const juce::File testData (VENDRALL_CHORDEDITOR_TESTDATA);
    struct Case
    {
        const char* name;
        int width;
        bool open;
    };
    // Width 178 leaves 142 px for the text; width 30 leaves none, so the narrow pictures hold just
    // the chevron.
    const Case cases[] = {{"drop-down-closed.png", 178, false},
                          {"drop-down-open.png", 178, true},
                          {"drop-down-narrow-closed.png", 30, false},
                          {"drop-down-narrow-open.png", 30, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto picture = draw (c.width, "F# min7", c.open);
        Vendrall::testing::keepScreenshot (picture, c.name);
        uitest::expectMatchesReference (picture, testData.getChildFile (c.name));
    }
}

TEST_F (DropDownFields, ANarrowFieldDrawsNoTextButItsChevronDimmedWhenDisabled)
{
    const auto panel = lookAndFeel.findColour (Appearance::MainViewColours::chordEditorColourId);
    const auto arrow = lookAndFeel.findColour (juce::ComboBox::arrowColourId);
    for (const bool open : {false, true})
    {
        SCOPED_TRACE (open ? "open" : "closed");
        // A fresh label has no panel colour of its own, so the lookup falls through to the default
        // look-and-feel, as it does for the field. The open field covers the editor's colour with
        // this shade.
        const auto background =
            open ? findDarkenedColour (juce::Label(), Appearance::Palette::panelColourId) : panel;
        const auto picture = draw (30, "Everywhere", open);
        // Nothing left of the chevron (which starts 15, or 18 when open, from the right edge; its
        // stroke of 1 or 2 px and the smoothing reach a pixel further).
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < (open ? 10 : 14); ++x)
                ASSERT_LE (uitest::colourDistance (picture.getPixelAt (x, y), background), 1)
                    << x << ", " << y;

        // The chevron is there, in the arrow colour, and at a fifth of its strength when disabled.
        auto strongest = [&] (const juce::Image& image)
        {
            // The largest distance from the background found in the image; with no text drawn, it
            // measures the chevron.
            int best = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    best = juce::jmax (best, uitest::colourDistance (image.getPixelAt (x, y), background));
            return best;
        };
        const int enabledContrast = strongest (picture);
        const int disabledContrast = strongest (draw (30, "Everywhere", open, false));
        // The chevron is drawn at alpha 0.9 when enabled and 0.2 when disabled. Half the full
        // contrast lies well below the first, and 0.2 / 0.9 is about 0.22, well below the half
        // allowed next.
        EXPECT_GT (enabledContrast, uitest::colourDistance (arrow, background) / 2);
        EXPECT_LT (disabledContrast, enabledContrast / 2);
    }
}

TEST_F (DropDownFields, DarkeningTakesFiveSixthsOfEachChannelAndKeepsTheAlpha)
{
    juce::Component component;
    // A colour set on the component itself wins over the look-and-feel, so the test doesn't depend
    // on the scheme.
    component.setColour (
        Appearance::Palette::panelColourId,
        juce::Colour ((juce::uint8)0x80, (juce::uint8)0xff, (juce::uint8)0x06, (juce::uint8)0x7f));
    const auto darkened = findDarkenedColour (component, Appearance::Palette::panelColourId);
    EXPECT_EQ (darkened.getRed(), 106); // 128 * 5 / 6 = 106.67, truncated
    EXPECT_EQ (darkened.getGreen(), 212);
    EXPECT_EQ (darkened.getBlue(), 4); // 6 * 0.8333333 = 4.9999998, truncated
    EXPECT_EQ (darkened.getAlpha(), 0x7f);
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
