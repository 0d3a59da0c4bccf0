#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall::Appearance
{

/**
    A drawable button whose images are built from the theme's SVG texts, recoloured with the
    scheme's colour ids, so that one SVG serves both themes and every state. The images are built
    when the button gets a parent, when its look-and-feel changes and on setStyle; a colour change
    shows after the next of these.
*/
class IconButton : public juce::DrawableButton
{
public:
    struct Style
    {
        Style (const juce::String& name, const char* normalIcon, const char* onIcon,
               bool onIconForOverAndDown, int iconColourId, int onIconColourId,
               const juce::DropShadow& shadow, int justification = juce::Justification::centred);

        juce::String name;
        const char* normalIcon = nullptr;
        const char* onIcon = nullptr;
        /** −1 keeps the SVG's own colours. */
        int iconColourId = -1;
        int onIconColourId = -1;
        /** A fully transparent colour means no shadow. */
        juce::DropShadow shadow;
        /** True: the 'on' image shows while hovered or pressed; false: while toggled on. */
        bool onIconForOverAndDown = false;
        int justification = juce::Justification::centred;
        /** Stretches every image, proportions kept, to the whole button on each resize. */
        bool fitToBounds = false;
    };

    explicit IconButton (const Style& style);
    ~IconButton() override;

    void setStyle (const Style& style);
    const Style& getStyle() const noexcept { return style; }
    void updateImages();

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void resized() override;
    juce::Rectangle<float> getImageBounds() const override;

    /** Where a drawable whose own bounds are `own` is placed by a justification (the table of
     * getImageBounds). */
    static juce::Rectangle<float> placeImage (juce::Rectangle<float> own, int justification, int width,
                                              int height, int edgeIndent);

private:
    std::unique_ptr<juce::Drawable> createImage (const char* svg, int colourId);

    Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

/** An icon button of the right bar: while on, it shows the toggled-on background (mode not 0) or the
    inward-shadow fill (mode 0) under its icon. */
class RightBarIconButton : public IconButton
{
public:
    RightBarIconButton (const juce::String& name, const char* normalIcon, const char* onIcon, int mode);

    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;
    int getMode() const noexcept { return mode; }

private:
    int mode;
};

/** An icon button that dims to 0.7 alpha while the pointer is over it. */
class IconButtonWithHoverEffect : public IconButton
{
public:
    using IconButton::IconButton;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
};

} // namespace ostrel::Vendrall::Appearance
