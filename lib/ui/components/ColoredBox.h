#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace ostrel
{

/**
    A component that fills itself with the colour of one colour id: its own colour under that id
    when set, else its look-and-feel's. Parents are never asked, so a box keeps its colour wherever
    it sits. The base of most overlays, menus, bars and lists.
*/
class ColoredBox : public juce::Component
{
public:
    /** The toolkit's own id for a box background. */
    static constexpr int backgroundColourId = 0x9000100;

    /** Paints this colour, set on the box under its default id. */
    explicit ColoredBox (juce::Colour colour);
    ColoredBox();
    explicit ColoredBox (int colourId);
    /** A new box that takes over only the other box's colour id. */
    ColoredBox (const ColoredBox& other);
    ColoredBox& operator= (const ColoredBox&) = delete;
    ~ColoredBox() override;

    void paint (juce::Graphics& g) override;

    int getColourIdToPaint() const noexcept { return colourId; }

protected:
    int colourId = backgroundColourId;

private:
    JUCE_LEAK_DETECTOR (ColoredBox)
};

/** The drawing of an SVG text (UTF-8); null for no text or a text that is not SVG. */
std::unique_ptr<juce::Drawable> createDrawableFromSvgText (const char* svg);

/** Repaints every visible fill and outline of a drawable in one colour; invisible ones stay. */
void replaceDrawableColours (juce::Drawable* drawable, juce::Colour colour);

/** The maker's logo: the "bubbles" mark and the "ostrel" word mark, tinted with the fills' colours. */
std::unique_ptr<juce::Drawable> createLogoDrawable (juce::FillType bubblesFill, juce::FillType wordMarkFill);

/** A component showing one owned drawable, fitted into its bounds with its proportions kept. */
class DrawableComponent : public juce::Component
{
public:
    explicit DrawableComponent (std::unique_ptr<juce::Drawable> drawable);
    ~DrawableComponent() override;

    void resized() override;
    juce::Drawable* getDrawable() const noexcept { return drawable.get(); }

protected:
    std::unique_ptr<juce::Drawable> drawable;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableComponent)
};

/** The logo as a component (shown by the about overlay). */
class OstrelLogo : public juce::Component
{
public:
    OstrelLogo (juce::FillType bubblesFill, juce::FillType wordMarkFill);
    ~OstrelLogo() override;

    void resized() override;
    juce::Drawable* getDrawable() const noexcept { return drawable.get(); }

private:
    std::unique_ptr<juce::Drawable> drawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelLogo)
};

/** A label whose in-place text editor has no context menu. */
class LabelWithoutTextEditorPopup : public juce::Label
{
public:
    LabelWithoutTextEditorPopup (const juce::String& componentName = {}, const juce::String& labelText = {});

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelWithoutTextEditorPopup)
};

/**
    Fills itself with a linear gradient between the colours of two colour ids, horizontally,
    vertically (first colour at the bottom) or across the shorter side, linear or eased.
*/
class ColourGradientBox : public juce::Component
{
public:
    static constexpr int firstColourId = 0x9000200;
    static constexpr int secondColourId = 0x9000201;

    enum Direction
    {
        horizontal = 0,
        vertical = 1,
        acrossShorterSide = 2
    };

    enum Easing
    {
        linear = 0,
        quadratic = 1
    };

    ColourGradientBox (int colourId1, int colourId2, int direction, int easing);
    ColourGradientBox (int direction, int easing);
    /** The colours are set on the box itself, so they win over the look-and-feel's. */
    ColourGradientBox (juce::Colour first, juce::Colour second, int direction, int easing);
    ~ColourGradientBox() override;

    void paint (juce::Graphics& g) override;

private:
    int colourId1 = firstColourId;
    int colourId2 = secondColourId;
    int direction = vertical;
    int easing = linear;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourGradientBox)
};

/** Adds each non-null component as the parent's front-most visible child, in list order. */
void addAndMakeAllVisible (juce::Component& parent, std::initializer_list<juce::Component*> children);

} // namespace ostrel
