#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel
{

/**
    Shows one owned component, the overlay, over another one, inside a container that covers the
    whole parent. The container keeps the overlay where a coordinates function says (asked again
    whenever the parent moves or is resized), can catch outside clicks and Escape to close it, can
    animate the hiding, calls onHide once, and finally deletes itself with the overlay. Callers
    keep only HideTokens, which become empty when the container is gone.

    Message thread only.
*/
class OverlayPlacer
{
public:
    class Container;

    /** Where the overlay goes: in the parent's coordinates, or on the screen. */
    struct Coordinates
    {
        enum RelativeTo
        {
            parent = 0,
            /** The coordinates of the top-level component that holds the parent. */
            topLevel = 1
        };

        Coordinates() = default;
        explicit Coordinates (juce::Rectangle<int> boundsIn, int relativeToIn = parent)
            : bounds (boundsIn), relativeTo (relativeToIn)
        {
        }

        /** The bounds in the component's own coordinates: converted from its top-level ancestor's when
            asked to; unchanged without a component. */
        juce::Rectangle<int> boundsIn (const juce::Component* component) const;
        juce::Rectangle<int> getBoundsIn (const juce::Component* component) const
        {
            return boundsIn (component);
        }

        juce::Rectangle<int> bounds;
        int relativeTo = parent;
    };

    struct Options
    {
        enum Mode
        {
            /** Only the overlay takes clicks; clicks beside it reach what lies below; keys pass on. */
            passThrough = 0,
            /** The container takes every click that misses the overlay; outside clicks and Escape hide. */
            catchClicks = 1
        };

        int mode = catchClicks;
        std::function<Coordinates (const juce::Component& parent)> coordinates;
        /** Asked before an outside click or a key hides the overlay; exactly one argument is null. */
        std::function<bool (const juce::MouseEvent*, const juce::KeyPress*)> shouldHide;
        std::function<void (juce::Component& container, juce::Graphics&)> paintBackground;
        /** Called once per container, when the overlay starts to hide or is closed. */
        std::function<void()> onHide;

        /** The coordinates function's result for the parent, in the parent's coordinates. */
        juce::Rectangle<int> getBoundsIn (const juce::Component& parent) const;
    };

    /** The hidden state of an overlay, relative to its shown state. */
    struct Animation
    {
        juce::Point<int> offset;
        /** (0, 0): the overlay's own size. */
        juce::Point<int> size;
        float shownAlpha = 1.0f;
        float hiddenAlpha = 1.0f;
        int durationMs = 200;
        bool useProxyComponent = false;
        double startSpeed = 1.0;
        double endSpeed = 0.0;
    };

    /** A weak handle on a container. Empty tokens, and tokens of closed containers, do nothing. */
    class HideToken
    {
    public:
        HideToken() = default;
        explicit HideToken (Container* container);

        /** Starts the container's hide (animated when it has an animation). */
        void hide (bool deleteAsynchronously = true) const;
        /** Closes at once, without animation, when the container exists and is not closing. */
        void closeNow (bool deleteAsynchronously = false) const;

        Container* getContainer() const noexcept;
        bool isEmpty() const noexcept { return getContainer() == nullptr; }
        explicit operator bool() const noexcept { return !isEmpty(); }

    private:
        juce::WeakReference<Container> container;
    };

    /** A base for overlays that re-place or hide themselves; it knows its container. */
    class Overlay
    {
    public:
        /** Places the overlay again; a container that cannot be placed any more is hidden. */
        void updatePlacement();
        void hide (bool deleteAsynchronously = true);
        /** The component the container shows: this overlay itself, while it is shown. */
        juce::WeakReference<juce::Component> getShownComponent() const;
        const HideToken& getHideToken() const noexcept { return hideToken; }

    private:
        friend class Container;
        HideToken hideToken;
    };

    class Container : public juce::Component,
                      public juce::ComponentListener,
                      public juce::DeletedAtShutdown,
                      public juce::ChangeListener,
                      private juce::FocusChangeListener
    {
    public:
        Container (std::unique_ptr<juce::Component> overlay, const Options& options);
        ~Container() override;

        /**
            Puts a new container over the anchor (the content of a window when the anchor is a
            ResizableWindow) and hands it the overlay. Returns null, and leaves the overlay with the
            caller, when there is nothing to show it over. Does not place the overlay.
        */
        static Container* create (std::unique_ptr<juce::Component>& overlay, juce::Component* anchor,
                                  const Options& options);

        /** Starts hiding; a closing container ignores it. */
        void hide (bool deleteAsynchronously, bool immediately);
        /** Closes without animation: onHide (once), then deletion now or through the message queue. */
        void closeNow (bool deleteAsynchronously);
        /** Covers the whole parent and puts the overlay at the given place. */
        void setCoordinates (const Coordinates& coordinates);

        juce::Component* getOverlay() const noexcept { return overlay.get(); }
        /** What hiding animates towards; an opener may change it once the container exists. */
        void setHideAnimation (const Animation& hideAnimation) { animation = hideAnimation; }
        const Animation& getHideAnimation() const noexcept { return animation; }
        const Options& getOptions() const noexcept { return options; }
        bool isClosing() const noexcept { return closing; }

        void mouseUp (const juce::MouseEvent& event) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void paint (juce::Graphics& g) override;
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    private:
        friend class OverlayPlacer;

        bool hideAnimationHasNothingToDo() const;
        void notifyHideOnce();
        void takeFocusWhenTheWindowGetsIt();
        void globalFocusChanged (juce::Component* focused) override;
        void postDeletion();

        std::unique_ptr<juce::Component> overlay;
        Options options;
        Animation animation;
        juce::ComponentAnimator animator;
        bool hideNotified = false;
        bool closing = false;
        bool waitingForFocus = false;
        std::optional<juce::Rectangle<int>> hideTarget;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Container)
        JUCE_DECLARE_NON_COPYABLE (Container)
    };

    /**
        Shows the overlay over the anchor, placed by the options' coordinates function. An empty
        overlay, or nothing to show it over, gives an empty token; an empty coordinates function
        raises std::bad_function_call before anything is shown.
    */
    static HideToken show (std::unique_ptr<juce::Component>& overlay, juce::Component* anchor,
                           const Options& options);

    /** As show, but the overlay moves (and fades) in from the animation's hidden state. */
    static HideToken showAnimated (std::unique_ptr<juce::Component>& overlay, juce::Component* anchor,
                                   const Options& options, const Animation& animation);
};

} // namespace ostrel
