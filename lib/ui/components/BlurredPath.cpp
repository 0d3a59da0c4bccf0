#include "BlurredPath.h"

#include <functional>

namespace ostrel
{

BlurredPath::BlurredPath (const juce::Path& pathIn, const juce::DropShadow& shadowIn)
    : path (pathIn), shadow (shadowIn)
{
    updateBounds();
}

BlurredPath::~BlurredPath() = default;

juce::Rectangle<float> BlurredPath::getShadowArea() const
{
    if (path.isEmpty())
        return {};
    // The blur reaches one pixel further than its radius (as the shadow's own image does).
    const auto blurred = path.getBounds()
                             .expanded ((float)shadow.radius + 1.0f)
                             .translated ((float)shadow.offset.x, (float)shadow.offset.y);
    return blurred.getUnion (path.getBounds());
}

void BlurredPath::updateBounds()
{
    // The parent's origin decides where drawable coordinates lie in it, so this runs again
    // whenever the path joins a composite.
    setBoundsToEnclose (getShadowArea());
}

void BlurredPath::parentHierarchyChanged()
{
    juce::Drawable::parentHierarchyChanged();
    updateBounds();
}

void BlurredPath::paint (juce::Graphics& g)
{
    transformContextToCorrectOrigin (g);
    if (!path.isEmpty())
        shadow.drawForPath (g, path);
}

std::unique_ptr<juce::Drawable> BlurredPath::createCopy() const
{
    auto copy = std::make_unique<BlurredPath> (path, shadow);
    copy->setComponentID (getComponentID());
    copy->setTransform (getTransform());
    return copy;
}

namespace
{
bool isVisible (const juce::FillType& fill)
{
    if (fill.isGradient())
    {
        for (int i = 0; i < fill.gradient->getNumColours(); ++i)
            if (!fill.gradient->getColour (i).isTransparent())
                return true;
        return false;
    }
    return !fill.colour.isTransparent() || fill.isTiledImage();
}
} // namespace

int addPathDropShadows (juce::Drawable& drawable, const juce::DropShadow& shadow)
{
    // Only a composite owns (and deletes) children; anything else has no paths to shadow.
    auto* composite = dynamic_cast<juce::DrawableComposite*> (&drawable);
    if (composite == nullptr || shadow.colour.getAlpha() == 0)
        return 0;

    // Depth first, in child order. The SVG reader bakes group transforms into the paths, so every
    // path found below the root is already in the root's coordinates.
    juce::Array<juce::DrawablePath*> found;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* p = dynamic_cast<juce::DrawablePath*> (child))
                found.add (p);
            collect (*child);
        }
    };
    collect (*composite);

    // Inserted at the front in reverse order, so the shadows keep the paths' order.
    for (int i = found.size(); --i >= 0;)
    {
        auto* shape = found.getUnchecked (i);
        juce::Path outline;
        if (isVisible (shape->getFill()))
            outline.addPath (shape->getPath());
        if (isVisible (shape->getStrokeFill()) && shape->getStrokeType().getStrokeThickness() > 0.0f)
            outline.addPath (shape->getStrokePath());
        composite->addAndMakeVisible (new BlurredPath (outline, shadow), 0);
    }
    return found.size();
}

} // namespace ostrel
