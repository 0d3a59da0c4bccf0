#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall::Appearance
{

// Painters shared by the text buttons, the icon buttons and the look-and-feels. Colours are the
// component's own for an id, else its look-and-feel's; parents are not asked.

/** Fills with ButtonColours::buttonColourId and outlines with Palette::activeColourId at alpha 0.2
    (highlighted) or 0.06. */
void paintButtonBackground (juce::Component& component, juce::Graphics& g, bool highlighted);
void paintButtonText (juce::Button& button, juce::Graphics& g, const juce::Font& font, int colourId,
                      juce::Justification justification);
/** Soft shadows falling inward from the left (2 px), right (2 px) and top (4 px) edges. */
void paintInwardShadow (juce::Rectangle<int> bounds, juce::Graphics& g);
void paintInwardShadowFill (juce::Component& component, juce::Graphics& g);
void paintToggledOnBackground (juce::Graphics& g, juce::Component& component);

/** A text button that fades while hovered or disabled, once it has a parent. */
class HoverEffectTextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    void parentHierarchyChanged() override;
};

class BottomBarTextButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;
    void paint (juce::Graphics& g) override;
};

class OverlayButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;
    void paint (juce::Graphics& g) override;
};

class SettingsButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;
    void paint (juce::Graphics& g) override;
};

class SidebarTextButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;
    void paint (juce::Graphics& g) override;

    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }

private:
    juce::Font font{18.0f};
};

class EditToolbarButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;
    void paint (juce::Graphics& g) override;
};

/** A switch whose square knob is as high as the button; "ON" or "OFF" beside it. */
class SettingsToggleButton : public HoverEffectTextButton
{
public:
    using HoverEffectTextButton::HoverEffectTextButton;
    void paint (juce::Graphics& g) override;

    static juce::Rectangle<int> knobBounds (int width, int height, bool on);
    static juce::Rectangle<int> labelBounds (int width, int height, bool on);
};

class InwardShadowTextButton : public juce::TextButton, public juce::Value::Listener
{
public:
    InwardShadowTextButton();
    void paint (juce::Graphics& g) override;
    void valueChanged (juce::Value&) override {}

    /** Replaces the text's font (height 18 until then). */
    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }

private:
    juce::Font font{18.0f};
};

class FocusOnButton : public juce::Button
{
public:
    FocusOnButton();
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    /** The drawn rectangle: the button inset by 2, never below zero size. */
    static juce::Rectangle<int> innerBounds (int width, int height);
};

} // namespace ostrel::Vendrall::Appearance
