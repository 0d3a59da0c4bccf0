#pragma once

#include "DrawHelperLookAndFeel.h"

#include <memory>

namespace ostrel
{

/**
    Text buttons drawn as one box of the look-and-feel's DrawHelpers: the outline shows the mouse
    over it and the toggle state (a press alone does not light the outline up).
*/
class ButtonLookAndFeel : public DrawHelperLookAndFeel
{
public:
    explicit ButtonLookAndFeel (const DrawHelpers& helpers);

    /** When off, each button is filled with its own background colour instead of the configured fill. */
    void setUseConfiguredFill (bool shouldUse) noexcept { useConfiguredFill = shouldUse; }
    bool getUseConfiguredFill() const noexcept { return useConfiguredFill; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

private:
    bool useConfiguredFill = true;
};

/** Toggle buttons as a box with the text of their state centred in it; faded when disabled. */
class ToggleButtonLookAndFeel : public DrawHelperLookAndFeel
{
public:
    explicit ToggleButtonLookAndFeel (const DrawHelpers& helpers);
    ToggleButtonLookAndFeel (const DrawHelpers& helpers, const juce::String& onText,
                             const juce::String& offText);

    const juce::String& getOnText() const noexcept { return onText; }
    const juce::String& getOffText() const noexcept { return offText; }

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton,
                           bool isButtonDown) override;

private:
    juce::String onText, offText;
};

/** Text editors as a box, optionally with a fixed text (a hint) drawn behind what is typed. */
class TextEditorLookAndFeel : public DrawHelperLookAndFeel
{
public:
    TextEditorLookAndFeel (const DrawHelpers& helpers, const juce::String& backgroundText);

    const juce::String& getBackgroundText() const noexcept { return backgroundText; }

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

private:
    juce::String backgroundText;
};

/** An editor and the unit button at its right drawn as one box: the edges they share stay open. */
class TextEditorWithUnitLookAndFeel : public DrawHelperLookAndFeel
{
public:
    explicit TextEditorWithUnitLookAndFeel (const DrawHelpers& helpers);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

/**
    The settings and help buttons of a product's information page: a box with a gear icon, or a
    question mark when the button is joined to another on its left, in the outline's colour.
*/
class ProductInformationLookAndFeel : public DrawHelperLookAndFeel
{
public:
    explicit ProductInformationLookAndFeel (const DrawHelpers& helpers);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    /** 28 × 28 alpha masks. */
    const juce::Image& getSettingsIcon() const noexcept { return settingsIcon; }
    const juce::Image& getHelpIcon() const noexcept { return helpIcon; }

    static juce::Image createSettingsIcon();
    static juce::Image createHelpIcon();

private:
    juce::Image settingsIcon, helpIcon;
};

std::unique_ptr<ButtonLookAndFeel> createButtonLookAndFeel (const DrawHelpers& helpers);
/** With no background text. */
std::unique_ptr<TextEditorLookAndFeel> createTextEditorLookAndFeel (const DrawHelpers& helpers);

} // namespace ostrel
