/*
 * Collects repaint requests per action and hands the target one rectangle that covers them. A
 * request goes from repaint into the pending map under the current action; a timer tick, or
 * endAction when no timer runs, sends the combined area to the target. The target's own paint must
 * then report back through paint, which moves the covered entries from pending to painted. Without
 * that report the entries stay pending and are sent again on the next tick.
 */
#include "RepaintAreaOptimizer.h"

namespace ostrel
{

bool ComponentTarget::isVisibleOnScreen()
{
    if (!component->isShowing())
        return false;

    auto* top = component->getTopLevelComponent();
    // A component's bounds are in its parent's coordinates, so the parent is the source of this
    // conversion.
    const auto r = top->getLocalArea (component->getParentComponent(), component->getBounds());
    for (const auto corner : {r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight()})
        if (top->getComponentAt (corner) == component)
            return true;
    return false;
}

juce::Rectangle<int> ComponentTarget::localAreaToScreen (juce::Rectangle<int> area)
{
    return component->localAreaToGlobal (area);
}

juce::Rectangle<int> ComponentTarget::screenAreaToLocal (juce::Rectangle<int> area)
{
    // A null source component means that the area is given in screen coordinates.
    return component->getLocalArea (nullptr, area);
}

const juce::String RepaintAreaOptimizer::commonActionId{"commonRepaintActionId"};

class RepaintAreaOptimizer::Impl : public juce::Timer
{
public:
    Impl (std::unique_ptr<RepaintTarget> targetIn, float framesPerSecond) : target (std::move (targetIn))
    {
        setFramesPerSecond (framesPerSecond);
    }

    ~Impl() override { stopTimer(); }

    // Worked out from the interval, not from the rate asked for: 30 gives an interval of 33 ms,
    // reported as about 30.3.
    float getFramesPerSecond() const { return isTimerRunning() ? 1000.0f / (float)getTimerInterval() : 0.0f; }

    void setFramesPerSecond (float framesPerSecond)
    {
        const int rate = juce::roundToInt (framesPerSecond);
        if (rate <= 0)
            stopTimer();
        else
            startTimer (juce::jmax (1, 1000 / rate));
    }

    void record (juce::Rectangle<int> area)
    {
        if (target == nullptr)
            return;
        const auto clipped = area.getIntersection (target->getLocalBounds());
        // Leaving before the map is touched matters: an empty entry would count as pending and
        // pull the action's old painted area into the next repaint.
        if (clipped.isEmpty())
            return;
        auto& pending = pendingAreas[currentActionId];
        pending = pending.getUnion (clipped);
    }

    juce::Rectangle<int> areaToRepaint() const
    {
        // In a union an empty rectangle counts as nothing, wherever it lies.
        juce::Rectangle<int> area;
        for (const auto& [action, pending] : pendingAreas)
        {
            // An old area joins in only while its action has something pending. Painted at (10,
            // 10, 10, 10) and now asked for at (60, 10, 10, 10), an action yields (10, 10, 60,
            // 10), which erases the old place and draws the new.
            if (const auto painted = paintedAreas.find (action); painted != paintedAreas.end())
                area = area.getUnion (painted->second);
            area = area.getUnion (pending);
        }
        return area;
    }

    void repaintPending()
    {
        const auto area = areaToRepaint();
        if (target != nullptr && area.getWidth() > 0 && area.getHeight() > 0)
            target->repaint (area);
    }

    void timerCallback() override { repaintPending(); }

    void painted (juce::Rectangle<int> clip)
    {
        // Only what this paint covered counts as painted; a request outside its clip waits for
        // the paint that covers it, even for an action painted before.
        for (auto it = pendingAreas.begin(); it != pendingAreas.end();)
        {
            // The whole united area must lie inside the clip. With a clip of (0, 0, 50, 50), a
            // pending (40, 40, 20, 20) stays.
            if (clip.contains (it->second))
            {
                paintedAreas[it->first] = it->second;
                // erase returns the following entry, which keeps the loop valid after the removal.
                it = pendingAreas.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    std::unique_ptr<RepaintTarget> target;
    std::map<juce::String, juce::Rectangle<int>> pendingAreas, paintedAreas;
    juce::String currentActionId = commonActionId;
};

RepaintAreaOptimizer::RepaintAreaOptimizer (juce::Component& component, float framesPerSecond)
{
    reset (component, framesPerSecond);
}

RepaintAreaOptimizer::RepaintAreaOptimizer (std::unique_ptr<RepaintTarget> target, float framesPerSecond)
{
    reset (std::move (target), framesPerSecond);
}

RepaintAreaOptimizer::~RepaintAreaOptimizer() = default;

void RepaintAreaOptimizer::reset (juce::Component& component, float framesPerSecond)
{
    reset (std::make_unique<ComponentTarget> (component), framesPerSecond);
}

void RepaintAreaOptimizer::reset (std::unique_ptr<RepaintTarget> target, float framesPerSecond)
{
    // The old timer and target are gone before the new ones are built. Pending and painted areas
    // go with them, and the current action is the common one again.
    impl.reset();
    impl = std::make_unique<Impl> (std::move (target), framesPerSecond);
}

float RepaintAreaOptimizer::getFramesPerSecond() const
{
    return impl != nullptr ? impl->getFramesPerSecond() : 0.0f;
}

void RepaintAreaOptimizer::setFramesPerSecond (float framesPerSecond)
{
    // Skipping an equal rate keeps a running timer from having its countdown restarted.
    if (impl != nullptr && framesPerSecond != impl->getFramesPerSecond())
        impl->setFramesPerSecond (framesPerSecond);
}

void RepaintAreaOptimizer::beginAction (const juce::String& actionId)
{
    if (impl != nullptr)
        impl->currentActionId = actionId;
}

void RepaintAreaOptimizer::endAction (bool repaintNow)
{
    if (impl == nullptr)
        return;
    // There is no stack of actions: this returns to the common one, whatever was current before
    // beginAction.
    impl->currentActionId = commonActionId;
    if (repaintNow && !impl->isTimerRunning())
        impl->repaintPending();
}

void RepaintAreaOptimizer::repaint (juce::Rectangle<int> area)
{
    if (impl != nullptr)
        impl->record (area);
}

void RepaintAreaOptimizer::paint (juce::Graphics& g)
{
    // The clip is compared with areas in the target's local coordinates, so this belongs in its
    // paint before the origin or the clip is changed.
    if (impl != nullptr)
        impl->painted (g.getClipBounds());
}

void RepaintAreaOptimizer::clear()
{
    if (impl != nullptr)
    {
        // The timer, the target and the current action stay as they are.
        impl->pendingAreas.clear();
        impl->paintedAreas.clear();
    }
}

} // namespace ostrel
