#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The play cursor over the loop view: a 10-pixel line that follows the engine's play position while
    playback runs, mapped through the loop ("zoomBounds") or a fixed range. It listens to the engine state
    only while it is visible, and takes no clicks. Message thread only.
*/
class PlayCursorLayer : public juce::Component
{
public:
    /** The line itself: a white bar with a soft shadow on both sides, the play position at x = 3. */
    class CursorLine : public juce::Component
    {
    public:
        static constexpr int width = 10;
        /** Where the play position lies within the line. */
        static constexpr int positionOffset = 3;

        CursorLine();
        void paint (juce::Graphics& g) override;
    };

    explicit PlayCursorLayer (Application& application);
    ~PlayCursorLayer() override;

    /** Stops following the view state; a range that differs from the stored one re-places the cursor. */
    void setTimeRange (juce::Range<juce::RelativeTime> range);
    void setFollowsViewState (bool shouldFollow);

    void visibilityChanged() override;
    void resized() override;

    class Impl;
    Impl& getImpl() noexcept { return *impl; }
    const CursorLine& getCursorLine() const noexcept;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PlayCursorLayer)
};

} // namespace ostrel::Vendrall::Features::MainView
