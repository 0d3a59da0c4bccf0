#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

namespace ostrel
{

/**
    How the toolkit's widgets draw their boxes, frames and fields: a rounded, filled shape with
    soft shadows along some inner edges and a thin outline whose colour follows the widget's state.
    The parameters live on a stack of configurations; a drawing that wants a variation pushes a
    copy (ScopedConfiguration), changes it and lets the scope end. The stack is never empty.
*/
class DrawHelpers
{
public:
    struct Style
    {
        juce::Colour fillColour;
        /** Start colour of the top and bottom edge shadows. */
        juce::Colour topShadowColour;
        /** Start colour of the left and right edge shadows. */
        juce::Colour sideShadowColour;
        juce::Colour outlineColour;
        juce::Colour outlineOverColour;
        /** Pressed or on. */
        juce::Colour outlineDownColour;
        float cornerRadius = 0.0f;
        float shadowSize = 0.0f;
        float outlineThickness = 1.0f;
    };

    struct Configuration
    {
        Style enabledStyle;
        Style disabledStyle;

        /** The toolkit's look: the standard enabled style and a disabled style that draws nothing. */
        static Configuration standard();
        const Style& style (bool enabled) const noexcept { return enabled ? enabledStyle : disabledStyle; }
    };

    /** Pushes a copy of the current configuration for its lifetime. */
    class ScopedConfiguration
    {
    public:
        explicit ScopedConfiguration (DrawHelpers& helpers);
        virtual ~ScopedConfiguration();

    private:
        DrawHelpers& helpers;
        JUCE_DECLARE_NON_COPYABLE (ScopedConfiguration)
    };

    explicit DrawHelpers (const Configuration& configuration = Configuration::standard());
    explicit DrawHelpers (std::deque<Configuration> stack);

    Configuration& getCurrentConfiguration() noexcept { return stack.back(); }
    const Configuration& getCurrentConfiguration() const noexcept { return stack.back(); }
    const std::deque<Configuration>& getStack() const noexcept { return stack; }
    void pushConfiguration();
    /** Removes the top unless it is the only one. */
    void popConfiguration();

    /** The box outline, rounded only at corners where neither meeting edge is connected
        (juce::Button::ConnectedEdgeFlags). */
    juce::Path createBoxPath (juce::Rectangle<int> bounds, int connectedEdges, bool enabled) const;
    /** Fill, edge shadows (top, left, right; never bottom) except on connected edges, outline. */
    void drawBox (juce::Graphics& g, juce::Rectangle<int> bounds, bool isDown, bool isOver, bool enabled,
                  int connectedEdges) const;
    /** edge: juce::Justification left (1), right (2), top (8) or bottom (16). */
    void drawEdgeShadow (juce::Graphics& g, const juce::Path& path, int edge, bool enabled) const;
    /** Top, left and right. */
    void drawShadows (juce::Graphics& g, const juce::Path& path, bool enabled) const;
    void drawOutline (juce::Graphics& g, const juce::Path& path, bool isDown, bool isOver,
                      bool enabled) const;
    void drawArrow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float scale,
                    float height, bool pointDown) const;
    /** The image as a mask in the current colour, halved until it fits, centred in the area. */
    void drawImageCentred (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area) const;

    /** The size drawImageCentred draws an image of this size at. */
    static juce::Rectangle<int> fittedImageBounds (juce::Rectangle<int> imageBounds,
                                                   juce::Rectangle<int> area);
    /** The path's bounds mapped onto the half-pixel inset rectangle the outline strokes. */
    static juce::AffineTransform outlineTransform (const juce::Path& path);

private:
    std::deque<Configuration> stack;
};

/** Paints a shadow inside a shape instead of around it: the surroundings cast it inward. */
void drawInnerShadow (juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow);

} // namespace ostrel
