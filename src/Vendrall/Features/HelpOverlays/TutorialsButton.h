#pragma once

#include <Vendrall/Appearance/HelpColourIds.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <ui/components/ColoredBox.h>

#include <functional>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/**
    The button at the top of the help mode that leads from the help to the tutorials: a video icon and
    "SHOW TUTORIALS". A press anywhere on it calls onClick.
*/
class TutorialsButton : public ColoredBox
{
public:
    static constexpr int backgroundColourId = Appearance::Palette::brightAccentColourId;
    static constexpr int foregroundColourId = Appearance::HelpColours::tutorialTextColourId;
    static constexpr int width = 200;
    // The toolkit's bar height of 32, less 5.
    static constexpr int height = 27;

    TutorialsButton();
    ~TutorialsButton() override;

    /** Where the button goes in an overlay of that width: centred at the top, 2 pixels down. */
    static juce::Rectangle<int> getBoundsInOverlay (int overlayWidth);

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

    std::function<void()> onClick;
    Appearance::IconButton icon;
    juce::Label label;
    juce::DropShadower shadower;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TutorialsButton)
};

} // namespace ostrel::Vendrall::Features::HelpOverlays
