#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    Paints the song's analysed waveform into any rectangle for any time range: a filled outline, mirrored
    around the middle or standing on the bottom edge, shaded from colour2 at the context's top to colour1
    at its bottom. The outline is sampled on a lattice fixed in song time (at most a point per two pixels,
    never two per waveform value), so scrolling does not make it shimmer. Keeps no image: callers buffer
    their components. Message thread, inside a paint call.
*/
class WaveformDrawer
{
public:
    explicit WaveformDrawer (Application& application);
    ~WaveformDrawer();

    /** Draws nothing without waveform data, in an area narrower than two pixels or for an empty range. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<double> timeRange,
               juce::Colour colour1, juce::Colour colour2, bool wholeHeight);

    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (WaveformDrawer)
};

} // namespace ostrel::Vendrall::Features::MainView
