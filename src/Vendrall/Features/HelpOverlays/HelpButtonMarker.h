#pragma once

#include "HelpButton.h"

#include <Vendrall/Appearance/HelpColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/**
    The panel the help overlay puts beside the top bar's help button: it names the mode, holds a close
    icon and a button that leads to the help mode (from the tooltip mode) or to the other level (in the
    help mode), and points at a second help button that lies exactly over the top bar's.

    The owner gives it the help button's bounds grown by the panel's width to the left and by the button
    area's height downwards: the panel body fills the left part, an arrowhead fills the gap, and the
    button area on the right is where the top bar's help button lies. Only the body and the button area
    take the mouse; the arrow and the rest let it through to what lies below.
*/
class HelpButtonMarker : public juce::Component
{
public:
    /** A flat button with its text centred, dimmed while the pointer is over it. */
    class ToggleButton : public juce::Button
    {
    public:
        static constexpr int backgroundColourId = Appearance::Palette::accentColourId;
        static constexpr int textColourId = Appearance::HelpColours::markerToggleTextColourId;

        ToggleButton();

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButton)
    };

    static constexpr int panelColourId = Appearance::HelpColours::markerPanelColourId;
    static constexpr int textColourId = Appearance::HelpColours::markerTextColourId;

    /** The panel's width, W, and the gap G between panel and button, which the arrow fills. */
    static constexpr int panelWidth = 251;
    static constexpr int gap = 10;
    /** The height H the owner adds below the help button: the panel's room under it. */
    static constexpr int tooltipModeButtonAreaHeight = 40;
    static constexpr int helpModeButtonAreaHeight = 90;

    HelpButtonMarker (Application& application, bool tooltipMode);
    ~HelpButtonMarker() override;

    /** H for the marker's mode. */
    int getButtonAreaHeight() const noexcept;

    /** Used in the tooltip mode: leads to the help mode. */
    ToggleButton moreHelpButton;
    /** Used in the help mode: switches the level. */
    ToggleButton levelButton;

    juce::Label& getTitleLabel() noexcept { return title; }
    juce::Label& getHintLabel() noexcept { return hint; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    HelpButton& getHelpButton() noexcept { return helpButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool hitTest (int x, int y) override;

private:
    juce::Rectangle<int> getBodyArea() const;
    juce::Rectangle<int> getButtonArea() const;

    Application& application;
    const bool tooltipMode;
    juce::Label title, hint;
    Appearance::IconButton closeButton;
    HelpButton helpButton;
    juce::DropShadowEffect shadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpButtonMarker)
};

} // namespace ostrel::Vendrall::Features::HelpOverlays
