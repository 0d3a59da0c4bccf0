#pragma once

#include <Vendrall/Appearance/HelpColourIds.h>
#include <Vendrall/Application/Application.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/**
    The frame the help overlay puts over one explained component: filled and outlined, or outlined in
    the highlight colour while its popup is shown. Its texts are found once, when it is made: those of
    the target, else of the target's nearest ancestor that has any. It holds the target weakly and keeps
    its texts when the target goes; whoever owns it places it.
*/
class TooltipClientMarker : public juce::Component
{
public:
    static constexpr int fillColourId = Appearance::HelpColours::clientMarkerFillColourId;
    static constexpr int outlineColourId = Appearance::HelpColours::clientMarkerOutlineColourId;
    static constexpr int highlightedOutlineColourId = Appearance::HelpColours::highlightedOutlineColourId;
    static constexpr int outlineThickness = 3;

    TooltipClientMarker (Application& application, juce::Component& target);
    ~TooltipClientMarker() override;

    /** Stores the flag and repaints. */
    void setHighlighted (bool shouldBeHighlighted);
    bool isHighlighted() const noexcept { return highlighted; }

    /** Null once the target has been deleted. */
    juce::Component* getTarget() const noexcept { return target.get(); }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getDescription() const noexcept { return description; }

    void paint (juce::Graphics& g) override;

private:
    juce::WeakReference<juce::Component> target;
    juce::String title, description;
    Application& application;
    bool highlighted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipClientMarker)
};

} // namespace ostrel::Vendrall::Features::HelpOverlays
