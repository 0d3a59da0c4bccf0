#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/IconButton.h>

namespace ostrel::Vendrall::Views
{

/**
    The product logo at the right of the top bar. It dims to 70 % while the pointer is over it; a
    click opens the About overlay over the whole window.
*/
class AboutButton : public Appearance::IconButton
{
public:
    static constexpr int logoColourId = Appearance::Palette::inactiveColourId;
    static constexpr float hoveredAlpha = 0.7f;

    explicit AboutButton (Application& application);
    ~AboutButton() override;

    /** Replace the button's own hover handling: only the opacity changes. */
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

private:
    Application& application;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutButton)
};

} // namespace ostrel::Vendrall::Views
