#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The application's own hover-and-disable pair. It deliberately differs from the toolkit's twin
// (ostrel::HoverImageEffect): a disabled target is drawn with its alphas unchanged. Both keep their
// objects under the same property names, so a component carries one pair.

namespace ostrel::Vendrall::Appearance
{

/** How far the application's text and icon buttons fade while the mouse is over them. */
inline constexpr float buttonHoverAmount = 0.7f;

class HoverImageEffect : public juce::ImageEffectFilter, public juce::ReferenceCountedObject
{
public:
    static constexpr const char* propertyName = "_Vendrall_HoverImageEffect";

    explicit HoverImageEffect (float amount);

    /** Fades an enabled (or vanished) target's image by the alpha times the amount. */
    void applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;

    /** Gives the component its effect (made once, with this amount), aims it at it, makes it current. */
    static void apply (juce::Component& component, float amount);

    float getAmount() const noexcept { return amount; }

private:
    juce::WeakReference<juce::Component> target;
    float amount;
};

class HoverAndDisableStateEffectSetter : public juce::MouseListener,
                                         public juce::ComponentListener,
                                         public juce::ReferenceCountedObject
{
public:
    static constexpr const char* propertyName = "_Vendrall_HoverAndDisableStateEffectSetter";

    HoverAndDisableStateEffectSetter (juce::Component& target, bool disableEnabled, float amount);
    ~HoverAndDisableStateEffectSetter() override;

    /** Attaches one setter unless the component has one already (whose settings then stay). */
    static void install (juce::Component& component, bool disableEnabled, float amount);

    void update();

    void mouseEnter (const juce::MouseEvent&) override { update(); }
    void mouseExit (const juce::MouseEvent&) override { update(); }
    void componentEnablementChanged (juce::Component&) override { update(); }

    float getAmount() const noexcept { return amount; }

private:
    juce::WeakReference<juce::Component> target;
    bool hoverEnabled = true;
    bool disableEnabled;
    float amount;
};

} // namespace ostrel::Vendrall::Appearance
