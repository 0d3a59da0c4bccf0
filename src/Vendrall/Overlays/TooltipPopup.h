#pragma once

#include <Vendrall/Appearance/OverlayColourIds.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/**
    The box that shows one help text: the title in capitals above a description of one or more lines, on
    a filled background with a drop shadow and an arrow toward the component it explains.

    Its owner adds it, hidden, to a container and asks it to place itself beside a target: the popup goes
    to the side of the target that faces away from the container edge nearest to the target, stays inside
    the container (5 pixels from its edges) and points its arrow at the target. Its bounds are a 10-pixel
    margin for the shadow on every side, a 10-pixel band for the arrow on the arrow's side, and the box
    in between; only the box takes the mouse.

    Message thread only.
*/
class TooltipPopup : public juce::Component
{
public:
    /** The side of the popup that carries the arrow. */
    enum ArrowSide : int
    {
        /** Below the target, pointing up. */
        top = 0,
        /** Above the target, pointing down. */
        bottom = 1,
        /** Right of the target, pointing left. */
        left = 2,
        /** Left of the target, pointing right. */
        right = 3
    };

    static constexpr int textColourId = Appearance::OverlayColours::tooltipTextColourId;
    static constexpr int backgroundColourId = Appearance::OverlayColours::tooltipBackgroundColourId;

    static constexpr float fontHeight = 17.0f;
    /** The shadow's room around everything, the arrow's band, and the box's own inner margin. */
    static constexpr int margin = 10;
    static constexpr int arrowBand = 10;
    static constexpr int innerMargin = 10;
    /** How far the box stays from the container's edges. */
    static constexpr int containerInset = 5;

    TooltipPopup();
    ~TooltipPopup() override;

    /** The title is shown in capitals. */
    void setContent (const juce::String& title, const juce::String& description);

    /** Makes the popup visible beside the target, inside the container, which must be its parent. */
    void showNextTo (juce::Component& container, juce::Component& target);

    /** The box within the current bounds for the current arrow side. */
    juce::Rectangle<int> getContentBounds() const;
    /** The box's size for the current texts: their size plus the inner margin on every side. */
    juce::Rectangle<int> getPreferredBounds() const;
    /** Sets the side and the target's area (in the parent's coordinates) and the bounds around the box
        as showNextTo does once it has placed the box. */
    void setArrow (ArrowSide side, juce::Rectangle<int> boxBounds, juce::Rectangle<int> targetArea);

    ArrowSide getArrowSide() const noexcept { return arrowSide; }
    juce::Rectangle<int> getTargetArea() const noexcept { return targetArea; }
    const juce::Label& getTitleLabel() const noexcept { return title; }
    const juce::Label& getDescriptionLabel() const noexcept { return description; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool hitTest (int x, int y) override;

private:
    struct Measures
    {
        int titleHeight = 0;
        int gap = 0;
        int descriptionHeight = 0;
        int contentWidth = 0;
    };
    Measures measure() const;

    juce::Label title, description;
    ArrowSide arrowSide = top;
    juce::Rectangle<int> targetArea;
    juce::DropShadowEffect shadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipPopup)
};

} // namespace ostrel::Vendrall::Features::HelpOverlays
