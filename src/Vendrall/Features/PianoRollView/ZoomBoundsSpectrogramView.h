#pragma once

#include "CachedSpectrogramImage.h"

#include <Vendrall/Appearance/FrequencyPositionManager.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Model/Model.h>
#include <ui/components/ComponentWithAnimatableDragOffset.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    The piano roll's spectrogram: the loop region ("zoomBounds") over the frequency range
    ("spectrogramRange"), transposed with the playback. While nothing moves it draws the analysis's frames
    directly (the high-resolution lists when the spectrogram controller has made them, else the coarse
    one). While a gesture moves it (its drag offset, fed by the piano roll's gestures) or while a preview
    range differs from its committed range, it stretches the whole-song picture instead, and publishes
    the dragged ranges as "zoomBoundsPreview" and "spectrogramRangePreview" at a rate that follows the
    processor's speed, so the other layers follow.

    The picture is rebuilt on the application's pool after each analysis. imageLock serialises the two
    threads: the rebuild holds it throughout; a paint only tries it and draws nothing while it is busy;
    a reset of the song waits for it. Message thread, apart from the rebuild job.
*/
class ZoomBoundsSpectrogramView : public TouchGestures::ComponentWithAnimatableDragOffset,
                                  public TimePositionManager,
                                  public FrequencyPositionManager,
                                  private Model::File::Listener,
                                  private Model::Analysis::Listener,
                                  private ModelPropertyListener,
                                  private juce::Timer
{
public:
    // The spectrogram's colour ids: the coarse and primary high-resolution peaks, the harmonic sums.
    static constexpr int peakColourId = Appearance::Palette::textColourId;
    static constexpr int harmonicSumColourId = Appearance::Palette::harmonicSumColourId;

    /** The processor speed that counts where none is known (the middle of the preview rates' scale). */
    static constexpr int unknownCpuSpeedMHz = 2500;

    explicit ZoomBoundsSpectrogramView (Application& application);
    ~ZoomBoundsSpectrogramView() override;

    void paint (juce::Graphics& g) override;

    juce::Range<int> getPixelRange() const override;
    juce::Range<double> getTimeRange() const override;
    juce::Range<int> getPositionRange() const override;
    juce::Range<MusicTheory::Frequency> getFrequencyRange() const override;
    MusicTheory::Frequency getTuningFrequency() const override;

    /** The time and frequency ranges the current drag shows. */
    struct DraggedRanges
    {
        juce::Range<double> time;
        juce::Range<MusicTheory::Frequency> frequency;
    };
    DraggedRanges getDraggedRanges() const;

    /** Preview updates a second while dragging, for a processor speed (unknown counts as 2500 MHz); 0 or
        less means none. */
    static int getPreviewRate (int cpuSpeedMHz);
    int getCpuSpeedMHz() const noexcept { return cpuSpeedMHz; }
    /** The preview timer's interval in milliseconds while it runs, else 0. */
    int getPreviewInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }

    const CachedSpectrogramImage& getCachedImage() const noexcept { return cachedImage; }
    /** Held by a running rebuild; whoever holds it keeps the picture still. */
    juce::CriticalSection& getImageLock() noexcept { return imageLock; }
    /** Whether a rebuild is queued or running. */
    bool isRebuildPending() const;

private:
    class RebuildJob;

    void fileResetting() override;
    void fileAnalysed() override;
    void analysisDataChanged() override;
    void propertyChanged (const ModelPropertySpec& spec) override;
    void timerCallback() override;

    void onDragStart() override;
    void onDragReset() override;
    void constrainDragOffset (juce::Point<float>& newOffset, juce::Point<float>& newScale) override;

    void paintWithDragOffset (juce::Graphics& g);
    void paintFrames (juce::Graphics& g);
    void drawPicture (juce::Graphics& g, const DraggedRanges& ranges);
    /** Drops a queued rebuild; waits for a running one. */
    void cancelRebuild();
    double getTransposeSemitones() const;

    Application& application;
    Model::Model& model;
    CachedSpectrogramImage cachedImage;
    juce::CriticalSection imageLock;
    const int cpuSpeedMHz;
    std::unique_ptr<RebuildJob> rebuildJob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomBoundsSpectrogramView)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
