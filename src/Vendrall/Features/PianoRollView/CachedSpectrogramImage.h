#pragma once

#include <Vendrall/Appearance/FrequencyPositionManager.h>
#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Model/Model.h>

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    A picture of the whole song's coarse spectrogram, 100 pixels a second by 200 pixels for C1 to C7, drawn
    once per analysis on a pool thread and stretched by the spectrogram view while a gesture moves faster
    than the frames can be drawn. A song longer than maxWidth / 100 seconds is spread over maxWidth pixels,
    so a long recording cannot exhaust memory.

    rebuild runs on any one thread; draw and the mappings run on the message thread. The owner serialises
    the two (ZoomBoundsSpectrogramView's imageLock).
*/
class CachedSpectrogramImage : public TimePositionManager, public FrequencyPositionManager
{
public:
    using Frames = Model::Analysis::SpectrogramFrames;

    static constexpr int pixelsPerSecond = 100;
    static constexpr int height = 200;
    // 52 MB of ARGB at 200 pixels high: a bit over ten minutes at 100 pixels a second.
    static constexpr int maxWidth = 65536;

    /** What a rebuild draws, taken on the message thread when the rebuild is queued: clearing or replacing
        the analysis afterwards leaves the picture's frames alive and unchanged. */
    struct Snapshot
    {
        std::shared_ptr<const Frames> frames;
        double length = 0.0; // seconds
    };

    explicit CachedSpectrogramImage (Model::Model& model);

    /** The song's coarse frames and length as they are now (message thread). */
    static Snapshot takeSnapshot (Model::Model& model);

    /** Draws the picture anew: null for a song shorter than a hundredth of a second. */
    void rebuild (const Snapshot& snapshot, juce::Colour colour);

    /** Paints the part of the picture that shows the visible ranges, read at the frequencies that sound at
        the visible ones after the transposition ratio, stretched onto the destination. Nothing without a
        picture. */
    void draw (juce::Graphics& g, juce::Rectangle<int> destination, juce::Range<double> visibleTimeRange,
               juce::Range<MusicTheory::Frequency> visibleFrequencyRange, double transpositionRatio) const;

    const juce::Image& getImage() const noexcept { return image; }

    juce::Range<int> getPixelRange() const override;
    juce::Range<double> getTimeRange() const override { return timeRange; }
    juce::Range<int> getPositionRange() const override { return {0, height}; }
    juce::Range<MusicTheory::Frequency> getFrequencyRange() const override;
    MusicTheory::Frequency getTuningFrequency() const override;

    /** The picture's width for a song length: 100 pixels a second, at most maxWidth, 0 below one pixel. */
    static int getWidthForLength (double seconds);

private:
    Model::Model& model;
    juce::Range<double> timeRange;
    juce::Image image;
    // Message thread: draw's stretched copy of the visible part and its source columns, kept between
    // the frames of a gesture.
    mutable juce::Image stretched;
    mutable std::vector<int> columns;

    JUCE_DECLARE_NON_COPYABLE (CachedSpectrogramImage)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
