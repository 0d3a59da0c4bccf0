#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    Gives a component a soft shadow: a click-through shadow component 40 pixels larger on every
    side, kept directly behind the owner and in step with its position, size, visibility, stacking
    order and parent. A desktop owner's shadow is a window of its own.
*/
class DropShadowFX : public juce::ComponentListener
{
public:
    explicit DropShadowFX (const juce::DropShadow& shadow = {});
    ~DropShadowFX() override;

    void setOwner (juce::Component& owner);
    juce::Component* getOwner() const noexcept { return owner.getComponent(); }
    /** The shadow component while the owner is showing with a size, else null. */
    juce::Component* getShadowWindow() const noexcept { return shadowWindow.getComponent(); }

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBroughtToFront (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentChildrenChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;

    /** How far the shadow component reaches beyond the owner on each side. */
    static constexpr int edge = 40;
    /** Temporary, ignoring clicks and key presses. */
    static constexpr int desktopWindowStyle = juce::ComponentPeer::windowIsTemporary |
                                              juce::ComponentPeer::windowIgnoresMouseClicks |
                                              juce::ComponentPeer::windowIgnoresKeyPresses;

    class ShadowWindow : public juce::Component
    {
    public:
        ShadowWindow (juce::Component& owner, const juce::DropShadow& shadow, juce::Point<int> edge);

        void paint (juce::Graphics& g) override;
        void resized() override { repaint(); }
        float getDesktopScaleFactor() const override;

    private:
        juce::Component::SafePointer<juce::Component> owner;
        juce::DropShadow shadow;
        juce::Point<int> edge;
    };

private:
    void update();
    void followParent();
    void deleteShadowWindow();

    // Held safely: an owner deleted before its effect leaves nothing dangling.
    juce::Component::SafePointer<juce::Component> owner;
    juce::DropShadow shadow;
    juce::Component::SafePointer<juce::Component> shadowWindow;
    bool reentrant = false;
    juce::Component::SafePointer<juce::Component> lastParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropShadowFX)
};

} // namespace ostrel
