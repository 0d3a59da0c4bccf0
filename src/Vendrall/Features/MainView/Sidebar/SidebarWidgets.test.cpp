#include <Vendrall/Features/MainView/BottomBar/ButtonWithMenuTestSupport.h>
#include "SidebarWidgets.h"

#include <Vendrall/Appearance/ButtonColourIds.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;

/** The sidebar's editor and icon button in the real main window, the pointer moved for real over them. */
struct SidebarWidgets : Features::MainView::testing::ButtonWithMenuTest
{
    SidebarWidgets()
    {
        editor.getLabel().setText ("120", juce::dontSendNotification);
        place (editor, {300, 300, 160, 60});
        place (iconButton, {300, 400, 48, 48});
    }

    /** The sidebar background: its fill under the outline of Palette::activeColourId at the given
     * alpha. */
    juce::Colour background (float alpha)
    {
        return lookAndFeel.findColour (Appearance::ButtonColours::buttonColourId)
            .overlaidWith (lookAndFeel.findColour (Appearance::Palette::activeColourId).withAlpha (alpha));
    }

    /** The colour of the component's left edge, half way down, as shown in the window. */
    juce::Colour edgeOf (juce::Component& c)
    {
        const auto image = uitest::render (c);
        return image.getPixelAt (0, image.getHeight() / 2);
    }

    /** Moves the pointer there and waits until the framework has seen it arrive. */
    void hover (juce::Point<float> position, std::function<bool()> arrived)
    {
        uitest::moveTo (peer(), position);
        uitest::pumpUntil (arrived);
    }

    SidebarUpDownEditor editor;
    SidebarIconButton iconButton{Appearance::IconButton::Style (
        "Star", Appearance::Icons::_1Star_svg, nullptr, false, Appearance::Palette::inactiveColourId, -1,
        juce::DropShadow (juce::Colours::transparentBlack, 0, {}))};
};

TEST_F (SidebarWidgets, TheEditorShowsItsValueUnsqueezedInTheSidebarsLook)
{
    auto& label = editor.getLabel();
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), SidebarUpDownEditor::fontHeight);
    EXPECT_FLOAT_EQ (label.getMinimumHorizontalScale(), 1.0f);
    EXPECT_EQ (label.findColour (juce::Label::textColourId),
               lookAndFeel.findColour (Appearance::Palette::activeColourId));
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 160 - 36, 60));
}

TEST_F (SidebarWidgets, TheBackgroundLightsUpWhileThePointerIsOverTheEditorOrItsArrows)
{
    ASSERT_TRUE (hasDisplay);
    hover (at (bottomBar, {50, 50}), [this] { return bottomBar.isMouseOver(); });
    EXPECT_FALSE (editor.isHighlighted());
    EXPECT_LE (uitest::colourDistance (edgeOf (editor), background (0.06f)), 2);

    // The arrows cover the editor: the pointer is over one of them, which counts as over the editor.
    hover (at (editor, {40, 45}), [this] { return editor.isHighlighted(); });
    EXPECT_TRUE (editor.isHighlighted());
    EXPECT_LE (uitest::colourDistance (edgeOf (editor), background (0.2f)), 2);
    Vendrall::testing::keepScreenshot (uitest::render (editor), "sidebar-up-down-editor-hovered.png");

    hover (at (bottomBar, {50, 50}), [this] { return !editor.isHighlighted(); });
    EXPECT_LE (uitest::colourDistance (edgeOf (editor), background (0.06f)), 2);
}

TEST_F (SidebarWidgets, TheIconButtonLightsUpWhileHovered)
{
    ASSERT_TRUE (hasDisplay);
    hover (at (bottomBar, {50, 50}), [this] { return bottomBar.isMouseOver(); });
    EXPECT_LE (uitest::colourDistance (edgeOf (iconButton), background (0.06f)), 2);
    hover (centreOf (iconButton), [this] { return iconButton.isOver(); });
    EXPECT_TRUE (iconButton.isOver());
    // Icon buttons also fade to 0.7 while hovered, background and all.
    EXPECT_LE (uitest::colourDistance (edgeOf (iconButton), background (0.2f).withMultipliedAlpha (0.7f)), 3);
    Vendrall::testing::keepScreenshot (uitest::render (iconButton), "sidebar-icon-button-hovered.png");
}

} // namespace
