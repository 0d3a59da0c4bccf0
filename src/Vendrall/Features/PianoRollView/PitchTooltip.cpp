/*
 * Shows a pitch name in a small bubble whose tip points at a screen position. Calling show sets
 * the text, works out the bounds and attaches the one component either to the desktop or to the
 * host's top-level component; hide detaches it from both. Painting goes through static functions
 * that need only a size and a source of colours, so the same drawing works without a bubble on
 * show.
 */
#include "PitchTooltip.h"

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
// The shadow below the bubble: black at half alpha, a little blurred, two pixels down.
constexpr juce::uint8 shadowAlpha = 128;
constexpr int shadowRadius = 6;
const juce::Point<int> shadowOffset (0, 2);
} // namespace

PitchTooltip::PitchTooltip()
{
    shadow.setShadowProperties (
        juce::DropShadow (juce::Colours::black.withAlpha (shadowAlpha), shadowRadius, shadowOffset));
    setComponentEffect (&shadow);
    setOpaque (false);
    // The tip points at the pointer, so the bubble's bounds hold it: the bubble must never catch it.
    setInterceptsMouseClicks (false, false);
}

PitchTooltip::~PitchTooltip()
{
    // The effect is held by pointer and the shadow is destroyed before the Component base, so the
    // link is cut first.
    setComponentEffect (nullptr);
}

bool PitchTooltip::usesDesktopWindow() const
{
    switch (placement)
    {
    case Placement::desktopWindow:
        return true;
    case Placement::insideHost:
        return false;
    case Placement::automatic:
    default:
        return juce::Desktop::canUseSemiTransparentWindows();
    }
}

// For a tip at (500, 400) the small form spans 471 to 531 across and 350 to 408 down.
juce::Rectangle<int> PitchTooltip::getBubbleBounds (juce::Point<int> tip, bool large)
{
    // The tip sits 8 pixels above the bottom (the shadow's margin), centred but for the path's half pixel.
    return large ? juce::Rectangle<int> (tip.x - 51, tip.y - 92, 104, 100)
                 : juce::Rectangle<int> (tip.x - 29, tip.y - 50, 60, 58);
}

// May be called again while the bubble is up: each branch first undoes the other kind of
// placement, then moves or attaches the bubble.
void PitchTooltip::show (const MusicTheory::Pitch& pitch, juce::Point<int> screenPosition, bool large)
{
    const auto pitchClass = pitch.getPitchClass();
    text = juce::String (pitchClass.getName());
    hasAccidentals = pitchClass.getAccidentals() != 0;
    const auto screenBounds = getBubbleBounds (screenPosition, large);

    // Without a host there is nothing to sit in but the desktop.
    if (usesDesktopWindow() || host == nullptr || host->getTopLevelComponent() == nullptr)
    {
        if (getParentComponent() != nullptr)
            getParentComponent()->removeChildComponent (this);
        setBounds (screenBounds);
        // Already on the desktop, the bubble has only been moved by setBounds and needs no new
        // window.
        if (!isOnDesktop())
        {
            setVisible (true);
            addToDesktop (0);
        }
    }
    else
    {
        if (isOnDesktop())
            removeFromDesktop();
        auto* topLevel = host->getTopLevelComponent();
        // Added without being made visible, so the bubble does not appear before its bounds are
        // set.
        if (getParentComponent() != topLevel)
            topLevel->addChildComponent (this);
        // A null source component means screen coordinates, converted here to those of the
        // top-level component.
        setBounds (topLevel->getLocalArea (nullptr, screenBounds));
        setVisible (true);
        toFront (false);
    }
    // A new name at the same place and size changes no bounds, so the repaint has to be asked for.
    repaint();
}

void PitchTooltip::hide()
{
    setVisible (false);
    if (isOnDesktop())
        removeFromDesktop();
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

juce::Rectangle<float> PitchTooltip::getBodyArea (int width, int height)
{
    const float inner = static_cast<float> (juce::jmax (width - 2 * margin, 0));
    const float innerHeight = static_cast<float> (juce::jmax (height - 2 * margin, 0));
    const float c = juce::jmax (inner - 1.0f, 0.0f);
    // The tip takes a fifth of the body's width below it.
    const float f = juce::jmax (innerHeight - c / 5.0f, 0.0f);
    return {static_cast<float> (margin), static_cast<float> (margin), c, f};
}

juce::Path PitchTooltip::createBubblePath (int width, int height)
{
    const auto body = getBodyArea (width, height);
    const float x = body.getX(), y = body.getY(), c = body.getWidth(), f = body.getHeight();
    // Taken from the inner height and not from the body, so the tip stays on the margin's edge
    // even where the body's height was clamped.
    const float tipY = y + static_cast<float> (juce::jmax (height - 2 * margin, 0));
    juce::Path path;
    path.startNewSubPath (x, y);
    path.lineTo (x + c, y);
    path.lineTo (x + c, y + f);
    path.lineTo (x + c - c / 3.0f, y + f);
    path.lineTo (x + c / 2.0f, tipY);
    path.lineTo (x + c / 3.0f, y + f);
    path.lineTo (x, y + f);
    path.closeSubPath();
    // A one-pixel outline on pixel centres.
    path.applyTransform (juce::AffineTransform::translation (0.5f, 0.5f));
    return path;
}

void PitchTooltip::drawBubble (juce::Graphics& g, const juce::Component& colourSource, int width, int height,
                               const juce::String& text, bool hasAccidentals)
{
    const auto path = createBubblePath (width, height);
    g.setColour (colourSource.findColour (hasAccidentals ? accidentalFillColourId : naturalFillColourId));
    g.fillPath (path);
    g.setColour (
        colourSource.findColour (hasAccidentals ? accidentalOutlineColourId : naturalOutlineColourId));
    g.strokePath (path,
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (hasAccidentals ? juce::Colours::white : colourSource.findColour (naturalTextColourId));
    g.setFont (fontHeight);
    // Text too long for the body is cut with an ellipsis, and as the area excludes the tip, the
    // text is centred on the body alone.
    g.drawText (text, getBodyArea (width, height), juce::Justification::centred, true);
}

void PitchTooltip::paint (juce::Graphics& g)
{
    drawBubble (g, *this, getWidth(), getHeight(), text, hasAccidentals);
}

} // namespace ostrel::Vendrall::Features::PianoRollView
