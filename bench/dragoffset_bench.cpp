// One frame of a drag over a component with 400 children (a keyboard-like grid of
// labelled keys with shaded faces): drawn from the still picture taken when the gesture started, with the
// children hidden, against the same frame drawn live, every child painted through the drag's transform.

#include <ui/components/ComponentWithAnimatableDragOffset.h>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{

using ostrel::TouchGestures::ComponentWithAnimatableDragOffset;

constexpr int width = 800, height = 600;
constexpr int columns = 20, rows = 20;

struct Key : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat().reduced (1.0f);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white, area.getY(),
                                                           juce::Colours::lightgrey, area.getBottom()));
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (juce::Colours::darkgrey);
        g.drawRoundedRectangle (area, 3.0f, 1.0f);
        g.setColour (juce::Colours::black);
        g.drawText (getName(), getLocalBounds(), juce::Justification::centred);
    }
};

struct Grid : ComponentWithAnimatableDragOffset
{
    explicit Grid (bool snapshot) : ComponentWithAnimatableDragOffset (15, false, snapshot)
    {
        setSize (width, height);
        setOpaque (true);
        for (int i = 0; i < columns * rows; ++i)
        {
            auto& key = *keys.emplace_back (std::make_unique<Key>());
            key.setName (juce::String (i));
            key.setBounds ((i % columns) * width / columns, (i / columns) * height / rows, width / columns,
                           height / rows);
            addAndMakeVisible (key);
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::white);
        ComponentWithAnimatableDragOffset::paint (g);
    }

    /** Gesture 0: one finger dragged by (45, 60) px. Gesture 1: two fingers also spread by a quarter. */
    void startAndMoveGesture (int gesture)
    {
        juce::Array<juce::Point<int>> touches;
        if (gesture == 0)
        {
            touches.add (juce::Point<int> (300, 300));
            setDragOffset (touches);
            touches.set (0, {345, 360});
        }
        else
        {
            touches.add (juce::Point<int> (300, 300), juce::Point<int> (500, 300));
            setDragOffset (touches);
            touches.set (0, {320, 360});
            touches.set (1, {570, 360});
        }
        setDragOffset (touches);
    }

    std::vector<std::unique_ptr<Key>> keys;
};

struct Scope
{
    juce::ScopedJuceInitialiser_GUI gui;
};

void BM_DragFrameFromSnapshot (benchmark::State& state)
{
    Scope scope;
    Grid grid (true);
    grid.startAndMoveGesture (static_cast<int> (state.range (0)));
    juce::Image frame (juce::Image::RGB, width, height, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        grid.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (1, 1));
    }
    if (grid.keys.front()->getAlpha() != 0.0f)
        state.SkipWithError ("children not hidden");
}

void BM_DragFrameLive (benchmark::State& state)
{
    Scope scope;
    Grid grid (false);
    grid.startAndMoveGesture (static_cast<int> (state.range (0)));
    const auto area = grid.getSnapshotBounds();
    const auto transform = juce::AffineTransform::scale (area.getWidth() / width, area.getHeight() / height)
                               .translated (area.getX(), area.getY());
    juce::Image frame (juce::Image::RGB, width, height, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        g.fillAll (juce::Colours::white);
        g.addTransform (transform);
        for (auto& key : grid.keys)
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (key->getPosition());
            key->paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (frame.getPixelAt (1, 1));
    }
}

} // namespace

// Argument 0: a one-finger drag frame (the picture moves by whole pixels); 1: a pinch frame
// (the picture is stretched).
BENCHMARK (BM_DragFrameFromSnapshot)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DragFrameLive)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
