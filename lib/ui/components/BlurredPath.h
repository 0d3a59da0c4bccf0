#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    A drawable that paints only the drop shadow of a path. It sits in a composite drawable next to
    the shape it shadows, in the same coordinates, so its shadow falls under that shape wherever
    the shape lies. Its drawable bounds are the path's own: the shadow never changes how the
    drawable is fitted into a button; its component bounds grow to hold the blur.
*/
class BlurredPath : public juce::Drawable
{
public:
    BlurredPath (const juce::Path& path, const juce::DropShadow& shadow);
    ~BlurredPath() override;

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::Drawable> createCopy() const override;
    juce::Path getOutlineAsPath() const override { return path; }
    juce::Rectangle<float> getDrawableBounds() const override { return path.getBounds(); }
    void parentHierarchyChanged() override;

    const juce::Path& getPath() const noexcept { return path; }
    const juce::DropShadow& getShadow() const noexcept { return shadow; }

    /** The area the shadow can touch, in drawable coordinates. */
    juce::Rectangle<float> getShadowArea() const;

private:
    void updateBounds();

    juce::Path path;
    juce::DropShadow shadow;

    JUCE_LEAK_DETECTOR (BlurredPath)
};

/**
    Gives every path of the drawable, nested ones included, a blurred path of its visible fill and
    outline, placed in front of the root's children so that all shadows lie behind the shapes.
    Nothing is added when the shadow is fully transparent. Returns how many were added.
*/
int addPathDropShadows (juce::Drawable& drawable, const juce::DropShadow& shadow);

} // namespace ostrel
