/*
 * Draws the play cursor and moves it along with playback. Play-state and position callbacks from
 * the engine, a new fixed range and a resize of the layer all end in updateCursor, which maps the
 * time to an x and places, shows or hides the one line component. The mapping uses the pixel and
 * time ranges that Impl supplies as a TimePositionManager. The layer must become visible before
 * engine callbacks arrive, since visibilityChanged adds and removes the listener.
 */
#include "PlayCursorLayer.h"

#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>

#include <limits>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
// The shadow beside the line: white mixed halfway with black, at this alpha.
constexpr juce::uint8 shadowAlpha = 102;
// Width of each shadow band and of the white bar (with its 2-pixel corners).
constexpr int shadowWidth = 3;
// Starts under the white bar, which is painted last from 4 to 8, so of this band (5 to 10) mainly
// the last two pixels show.
constexpr int rightShadowStart = 5;
constexpr float barX = 4.0f, barWidth = 4.0f, barCornerSize = 2.0f;
// No cursor has been placed yet.
constexpr int noX = std::numeric_limits<int>::min();
} // namespace

PlayCursorLayer::CursorLine::CursorLine()
{
    setInterceptsMouseClicks (false, false);
    // Moving the line then reuses its cached image instead of painting both gradients at each new
    // position.
    setBufferedToImage (true);
}

void PlayCursorLayer::CursorLine::paint (juce::Graphics& g)
{
    const auto h = static_cast<float> (getHeight());
    const auto shadow =
        juce::Colours::white.interpolatedWith (juce::Colours::black, 0.5f).withAlpha (shadowAlpha);
    const auto clear = juce::Colours::transparentBlack;

    g.setGradientFill (juce::ColourGradient (clear, 0.0f, 0.0f, shadow, (float)shadowWidth, 0.0f, false));
    g.fillRect (0.0f, 0.0f, (float)shadowWidth, h);
    g.setGradientFill (
        juce::ColourGradient (shadow, (float)rightShadowStart, 0.0f, clear, (float)width, 0.0f, false));
    g.fillRect ((float)rightShadowStart, 0.0f, (float)(width - rightShadowStart), h);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (barX, 0.0f, barWidth, h, barCornerSize);
}

class PlayCursorLayer::Impl final : public TimePositionManager, public Model::EngineState::Listener
{
public:
    Impl (Application& app, PlayCursorLayer& ownerToUse)
        : application (app), model (app.getModel()), owner (ownerToUse)
    {
        // Added without being made visible: the line stays hidden until updateCursor finds it
        // playing and in range.
        owner.addChildComponent (line);
    }

    ~Impl() override
    {
        setListening (false);
        owner.removeChildComponent (&line);
    }

    juce::Range<int> getPixelRange() const override { return {0, juce::jmax (0, owner.getWidth())}; }

    juce::Range<double> getTimeRange() const override
    {
        if (followsViewState)
            return model.file.getViewState().zoomBounds.get();
        return {fixedRange.getStart().inSeconds(), fixedRange.getEnd().inSeconds()};
    }

    void setListening (bool shouldListen)
    {
        auto& engineState = model.file.getEngineState();
        if (shouldListen)
            engineState.addListener (this);
        else
            engineState.removeListener (this);
    }

    void setTimeRange (juce::Range<juce::RelativeTime> range)
    {
        followsViewState = false;
        // The first range given is compared with a stored range of zero to zero.
        if (range == fixedRange)
            return;
        fixedRange = range;
        updateCursor (model.file.getEngineState().getPlayPosition());
    }

    void updateCursor (double time)
    {
        // Valid x runs from 0 to width - 1: in a layer 800 wide, 799 shows the line and 800 hides
        // it. lastX starts as noX, which is negative and so never equals a valid x, so the first
        // showing always sets the bounds.
        const int x = getRoundedXForTime (time);
        if (x < 0 || x >= owner.getWidth() || !model.file.getEngineState().isPlaying())
        {
            line.setVisible (false);
            return;
        }
        // Back at the x it had when it was hidden (out of range, or stopped and started again): shown
        // where it stands.
        if (x != lastX || line.getHeight() != owner.getHeight())
        {
            // An x of 100 gives bounds from 97 to 107. At x = 0 they start at -3 and the layer's
            // edge clips the left shadow.
            line.setBounds (x - CursorLine::positionOffset, 0, CursorLine::width, owner.getHeight());
            lastX = x;
        }
        line.setVisible (true);
    }

    // The flag is ignored because updateCursor asks the engine state itself whether it is playing.
    void playingChanged (bool) override { updateCursor (model.file.getEngineState().getPlayPosition()); }
    void playPositionChanged (double seconds) override { updateCursor (seconds); }

    Application& application;
    Model::Model& model;
    bool followsViewState = true;
    juce::Range<juce::RelativeTime> fixedRange;
    PlayCursorLayer& owner;
    CursorLine line;
    int lastX = noX;
};

PlayCursorLayer::PlayCursorLayer (Application& application)
{
    setInterceptsMouseClicks (false, false);
    impl = std::make_unique<Impl> (application, *this);
}

PlayCursorLayer::~PlayCursorLayer()
{
    impl = nullptr;
}

void PlayCursorLayer::setTimeRange (juce::Range<juce::RelativeTime> range)
{
    impl->setTimeRange (range);
}

void PlayCursorLayer::setFollowsViewState (bool shouldFollow)
{
    // Switches the source of the time range without moving the line; the next position, play-state
    // change or resize applies it.
    impl->followsViewState = shouldFollow;
}

void PlayCursorLayer::visibilityChanged()
{
    impl->setListening (isVisible());
}

void PlayCursorLayer::resized()
{
    impl->updateCursor (impl->model.file.getEngineState().getPlayPosition());
}

const PlayCursorLayer::CursorLine& PlayCursorLayer::getCursorLine() const noexcept
{
    return impl->line;
}

} // namespace ostrel::Vendrall::Features::MainView
