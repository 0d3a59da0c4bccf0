#include "ColourScheme.h"
#include "ButtonColourIds.h"
#include "PaletteColourIds.h"
#include "TextButtons.h"

#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>
#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
namespace Appearance = ostrel::Vendrall::Appearance;

struct Buttons : GuiTest
{
};

TEST_F (Buttons, SettingsToggleKnobAndLabelAndTheFocusRectangleFollowTheirSizes)
{
    using Toggle = Appearance::SettingsToggleButton;
    EXPECT_EQ (Toggle::knobBounds (60, 20, true), juce::Rectangle<int> (40, 0, 20, 20));
    EXPECT_EQ (Toggle::labelBounds (60, 20, true), juce::Rectangle<int> (0, 0, 40, 20));
    EXPECT_EQ (Toggle::knobBounds (60, 20, false), juce::Rectangle<int> (0, 0, 20, 20));
    EXPECT_EQ (Toggle::labelBounds (60, 20, false), juce::Rectangle<int> (20, 0, 40, 20));

    struct Case
    {
        int w, h;
        juce::Rectangle<int> r;
    };
    const Case cases[]{
        {40, 20, {2, 2, 36, 16}}, {3, 20, {2, 2, 0, 16}}, {40, 2, {2, 2, 36, 0}}, {4, 4, {2, 2, 0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ (Appearance::FocusOnButton::innerBounds (c.w, c.h), c.r) << c.w << "x" << c.h;
}

TEST_F (Buttons, PaintersUseTheSchemeColoursAndLeaveTheBottomEdgeUnshaded)
{
    juce::LookAndFeel_V4 lookAndFeel;
    Appearance::applyColourScheme (0, lookAndFeel);

    struct Painted : juce::Component
    {
        std::function<void (juce::Component&, juce::Graphics&)> painter;
        void paint (juce::Graphics& g) override { painter (*this, g); }
    } box;
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (0, 0, 40, 20);

    box.painter = [] (juce::Component& c, juce::Graphics& g) { Appearance::paintToggledOnBackground (g, c); };
    auto image = render (box);
    // The bar (ButtonColours::toggledOnAccentColourId), then Palette::toggledOnBackgroundColourId with no
    // shadow below.
    EXPECT_LE (colourDistance (image.getPixelAt (2, 15), juce::Colour (0xff95b0e6)), 3);
    EXPECT_EQ (image.getPixelAt (20, 19), juce::Colour (0xffffffff));
    EXPECT_LT (image.getPixelAt (20, 0).getBrightness(), 0.95f); // shadow from the top

    box.painter = [] (juce::Component& c, juce::Graphics& g)
    { Appearance::paintButtonBackground (c, g, true); };
    image = render (box);
    // ButtonColours::buttonColourId, which is Palette::panelTextColourId.
    EXPECT_EQ (image.getPixelAt (20, 10), juce::Colour (0xffffffff));
    // The outline: Palette::activeColourId at alpha 51 over white.
    const auto blended =
        juce::Colour (0xffffffff).overlaidWith (juce::Colour (0xff465059).withAlpha ((juce::uint8)51));
    EXPECT_LE (colourDistance (image.getPixelAt (0, 10), blended), 2);

    // A box with its own colour keeps it (the painters read the component's own colours first).
    box.setColour (ostrel::Vendrall::Appearance::ButtonColours::buttonColourId, juce::Colours::green);
    image = render (box);
    EXPECT_EQ (image.getPixelAt (20, 10), juce::Colours::green);
    box.setLookAndFeel (nullptr);
}

/** Every button kind, off, on and disabled, in one scheme. */
struct ButtonSheet : juce::Component
{
    ButtonSheet()
    {
        add (std::make_unique<Appearance::InwardShadowTextButton>(), "Loop");
        add (std::make_unique<Appearance::SidebarTextButton> ("Key"), "Key");
        add (std::make_unique<Appearance::SettingsButton> ("Audio"), "Audio");
        add (std::make_unique<Appearance::OverlayButton> ("OK"), "OK");
        add (std::make_unique<Appearance::BottomBarTextButton> ("120"), "120");
        add (std::make_unique<Appearance::EditToolbarButton> ("Draw"), "Draw");
        add (std::make_unique<Appearance::SettingsToggleButton> ("switch"), "switch");
        add (std::make_unique<Appearance::FocusOnButton>(), "ON");
        setSize (3 * columnWidth, (int)rows.size() * rowHeight);
    }

    void add (std::unique_ptr<juce::Button> prototype, const juce::String& text)
    {
        const int row = (int)rows.size();
        std::array<std::unique_ptr<juce::Button>, 3> buttons;
        for (int column = 0; column < 3; ++column)
        {
            auto button = column == 0 ? std::move (prototype) : clone (row);
            button->setButtonText (text);
            button->setToggleState (column == 1, juce::dontSendNotification);
            button->setEnabled (column != 2);
            button->setBounds (column * columnWidth + 4, row * rowHeight + 4, columnWidth - 8, rowHeight - 8);
            addAndMakeVisible (*button);
            buttons[(size_t)column] = std::move (button);
        }
        rows.push_back (std::move (buttons));
    }

    std::unique_ptr<juce::Button> clone (int row)
    {
        switch (row)
        {
        case 0:
            return std::make_unique<Appearance::InwardShadowTextButton>();
        case 1:
            return std::make_unique<Appearance::SidebarTextButton>();
        case 2:
            return std::make_unique<Appearance::SettingsButton>();
        case 3:
            return std::make_unique<Appearance::OverlayButton>();
        case 4:
            return std::make_unique<Appearance::BottomBarTextButton>();
        case 5:
            return std::make_unique<Appearance::EditToolbarButton>();
        case 6:
            return std::make_unique<Appearance::SettingsToggleButton>();
        default:
            return std::make_unique<Appearance::FocusOnButton>();
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (ostrel::Vendrall::Appearance::Palette::panelColourId));
    }

    static constexpr int columnWidth = 90, rowHeight = 36;
    std::vector<std::array<std::unique_ptr<juce::Button>, 3>> rows;
};

TEST_F (Buttons, EachKindOffOnAndDisabledMatchesItsReferenceInBothSchemes)
{
    ostrel::RobotoTypefaceLookAndFeel lookAndFeel;
    TestWindow window ({100, 100, 300, 320});
    for (const int scheme : {0, 1})
    {
        SCOPED_TRACE (scheme);
        Appearance::applyColourScheme (scheme, lookAndFeel);
        ButtonSheet sheet;
        window.addAndMakeVisible (sheet);
        pump();
        expectMatchesReference (render (sheet),
                                juce::File (VENDRALL_APPEARANCE_TESTDATA)
                                    .getChildFile ("text-buttons-" + juce::String (scheme) + ".png"));
        window.removeChildComponent (&sheet);
    }
}

/**
    Each button of the sheet hovered in turn, through pointer moves on the window's peer. Every cell
    of the hovered picture is taken while the pointer rests on that cell's button. Two checks: the
    picture matches its reference, and away from the button's outer edge (where the highlighted
    outline of some kinds is drawn) each pixel is the unhovered one faded to 70 % over the sheet's
    background, for the enabled buttons of the fading family; disabled buttons keep their alphas and
    the focus button has no effect, so theirs stay as they were.
*/
TEST_F (Buttons, EachKindHoveredMatchesItsReferenceAndIsItsUnhoveredPictureAtSeventyPercent)
{
    ostrel::RobotoTypefaceLookAndFeel lookAndFeel;
    TestWindow window ({100, 100, 300, 320});
    const juce::Point<float> away{295.0f, 315.0f}; // in the window, off the sheet
    constexpr int columnWidth = ButtonSheet::columnWidth, rowHeight = ButtonSheet::rowHeight;

    for (const int scheme : {0, 1})
    {
        Appearance::applyColourScheme (scheme, lookAndFeel);
        ButtonSheet sheet;
        window.addAndMakeVisible (sheet);
        pump();
        moveTo (window.peer(), away);

        const auto unhovered = render (sheet);
        const auto background = sheet.findColour (ostrel::Vendrall::Appearance::Palette::panelColourId);
        juce::Image hovered (juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);

        for (size_t row = 0; row < sheet.rows.size(); ++row)
            for (int column = 0; column < 3; ++column)
            {
                auto& button = *sheet.rows[row][(size_t)column];
                SCOPED_TRACE (juce::String (scheme) + ": " + button.getButtonText() + ", column " +
                              juce::String (column));
                moveTo (window.peer(),
                        window.getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat());

                const bool fadingKind =
                    dynamic_cast<Appearance::HoverEffectTextButton*> (&button) != nullptr ||
                    dynamic_cast<Appearance::InwardShadowTextButton*> (&button) != nullptr;
                const bool enabled = column != 2;
                EXPECT_EQ (button.getComponentEffect() != nullptr, fadingKind);
                EXPECT_EQ (button.isOver(), enabled);

                const juce::Rectangle<int> cell (column * columnWidth, (int)row * rowHeight, columnWidth,
                                                 rowHeight);
                const auto shot = render (sheet);
                {
                    juce::Graphics g (hovered);
                    g.drawImageAt (shot.getClippedImage (cell), cell.getX(), cell.getY());
                }

                const float factor = fadingKind && enabled ? 0.7f : 1.0f;
                const auto inside = button.getBounds().reduced (1);
                int worst = 0;
                for (int y = cell.getY(); y < cell.getBottom(); ++y)
                    for (int x = cell.getX(); x < cell.getRight(); ++x)
                    {
                        if (button.getBounds().contains (x, y) && !inside.contains (x, y))
                            continue;
                        const auto u = unhovered.getPixelAt (x, y), h = shot.getPixelAt (x, y);
                        const auto faded = [&] (juce::uint8 before, juce::uint8 back)
                        { return (int)std::lround (back + factor * ((float)before - (float)back)); };
                        worst = juce::jmax (
                            worst, std::abs (h.getRed() - faded (u.getRed(), background.getRed())),
                            std::abs (h.getGreen() - faded (u.getGreen(), background.getGreen())),
                            std::abs (h.getBlue() - faded (u.getBlue(), background.getBlue())));
                    }
                // The effect builds the switch's faint shadows up in an 8-bit transparent image
                // instead of on the opaque sheet, and each of their overlapping layers rounds once
                // more; a wrong fade of any drawn text or fill is off by tens of steps.
                EXPECT_LE (worst, 5);
            }

        // Leaving the last one takes its effect away again.
        moveTo (window.peer(), away);
        for (const auto& row : sheet.rows)
            for (int column = 0; column < 2; ++column)
                EXPECT_EQ (row[(size_t)column]->getComponentEffect(), nullptr);

        expectMatchesReference (hovered,
                                juce::File (VENDRALL_APPEARANCE_TESTDATA)
                                    .getChildFile ("text-buttons-hovered-" + juce::String (scheme) + ".png"));
        window.removeChildComponent (&sheet);
    }
}

} // namespace
