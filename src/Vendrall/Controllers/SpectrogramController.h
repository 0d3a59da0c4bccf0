#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Processors/HighResSpectrogram.h>

namespace ostrel::Vendrall
{

/**
    Decides when the high-resolution spectrogram of the loop region is computed (the piano roll shows it
    for loops of up to eight four-bar groups) and holds the frequency arithmetic of the piano roll's
    vertical zoom. The computation runs on the processor's thread, which this controller owns; the job and
    the result buffers are only touched while that thread is stopped. Message thread only.

    Frequencies are reckoned in octaves above 10 Hz; the spectrogram may show C1 to C7 (A4 = 440 Hz).
*/
class SpectrogramController : public ControllerBase,
                              public Model::File::Listener,
                              public ModelPropertyListener
{
public:
    explicit SpectrogramController (Application& application);
    ~SpectrogramController() override;

    void fileAnalysed() override;
    void propertyChanged (const ModelPropertySpec& spec) override;

    /** The band of one row when "spectrogramRange" is split into numRows bands; row 0 is the band around the
        middle, rows count up and down from there. */
    juce::Range<MusicTheory::Frequency> frequencyRangeOfRow (double numRows, double row) const;
    /** Writes frequencyRangeOfRow into "spectrogramRangePreview". */
    void previewRowAsRange (double numRows, double row);
    /** Writes frequencyRangeOfRow into "spectrogramRange". */
    void applyRowAsRange (double numRows, double row);

    /** Moves and sizes a requested zoom (full span / visible span) and offset (the visible band's row)
        so that the band stays within C1 to C7 and spans at least a minor third's worth. */
    void constrainZoom (double& zoom, double& offset) const;

    /** Stops a running computation, empties the buffers and, for a short loop shown in the piano roll,
        starts a new one for the zoom bounds. */
    void updateHighResSpectrogram();
    /** Stops a running computation and empties both result buffers. */
    void clearHighResSpectrogram();

    const HighResSpectrogramProcessor& getProcessor() const noexcept { return processor; }

    /** Octaves above 10 Hz and back. */
    static double toOctaves (MusicTheory::Frequency frequency);
    static MusicTheory::Frequency fromOctaves (double octaves);
    /** C1 and C7 at A4 = 440 Hz. */
    static MusicTheory::Frequency getLowestFrequency();
    static MusicTheory::Frequency getHighestFrequency();

    /** Loops spanning more four-bar grid points than this plus one get no high-resolution spectrogram. */
    static constexpr int maxFourBarGroups = 8;

private:
    bool isPianoRollShowing() const;
    bool isResultEmpty();

    HighResSpectrogramProcessor processor;

    JUCE_DECLARE_NON_COPYABLE (SpectrogramController)
};

} // namespace ostrel::Vendrall
