#pragma once

#include <Vendrall/Model/Beats.h>
#include <Vendrall/Model/Chords.h>
#include <Vendrall/Model/Notes.h>
#include <Vendrall/Model/PropertyTypes.h>
#include <Vendrall/Model/Sections.h>

#include <dsp/coloredwaveform/WaveformContainer.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall
{
// The analysis processors' products. The document only holds and releases them, through shared pointers
// that carry their own deleters, so the model does not depend on the processors.
class SpectrogramFrame;
class NormalizationSpectrum;
} // namespace ostrel::Vendrall

namespace ostrel::Vendrall::Model
{

/** The song analysis the user sees and corrects ("ANALYSIS"), the engines' stored states
    ("INTERMEDIATE_RESULTS", created on demand) and the derived display data that is never saved. */
class Analysis : public ModelObject
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void analysisDataChanged() = 0;
    };

    using SpectrogramFrames = std::vector<SpectrogramFrame>;

    Analysis (juce::ValueTree tree, juce::UndoManager* undo);
    ~Analysis() override;

    /** The "INTERMEDIATE_RESULTS" child, created through the undo manager when missing. */
    juce::ValueTree getIntermediateResults();
    /** Copies the given tree's properties and children into "INTERMEDIATE_RESULTS". */
    void setIntermediateResults (const juce::ValueTree& source);

    /** Empties the lists, drops the stored states, resets the five values and releases the derived data. */
    void clear();

    /** Takes over a read "ANALYSIS" tree: lists copied, its "INTERMEDIATE_RESULTS" moved in, properties
        copied (missing ones removed). */
    void loadFromTree (juce::ValueTree readTree);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    void notifyListeners();

    // Derived data, never saved.
    const NormalizationSpectrum* getNormalizationSpectrum() const noexcept
    {
        return normalizationSpectrum.get();
    }
    void setNormalizationSpectrum (std::shared_ptr<NormalizationSpectrum> spectrum);
    std::unique_ptr<ostColoredWaveform::WaveformContainer>& getWaveform() noexcept { return waveform; }
    float getWaveformGain() const noexcept { return waveformGain; }
    void setWaveformGain (float gain) noexcept { waveformGain = gain; }
    /** Each list is held whole; exchange it with the producer's (none until the analysis delivers one). */
    std::shared_ptr<SpectrogramFrames>& getSpectrogram() noexcept { return spectrogram; }
    std::shared_ptr<SpectrogramFrames>& getHighResolutionPeaks() noexcept { return highResolutionPeaks; }
    std::shared_ptr<SpectrogramFrames>& getHarmonicSums() noexcept { return harmonicSums; }

    Sections sections;
    Beats beats;
    Chords chords;
    Notes notes;
    ModelProperty<Tempo> tempo;
    ModelProperty<MusicTheory::Frequency> tuningFrequency;
    ModelProperty<MusicTheory::Key> key;
    ModelProperty<MusicTheory::TimeSignature> timeSignature;
    ModelProperty<Level> rms;

private:
    void releaseDerivedData();

    std::shared_ptr<NormalizationSpectrum> normalizationSpectrum;
    std::unique_ptr<ostColoredWaveform::WaveformContainer> waveform;
    float waveformGain = 1.0f;
    std::shared_ptr<SpectrogramFrames> spectrogram;
    std::shared_ptr<SpectrogramFrames> highResolutionPeaks;
    std::shared_ptr<SpectrogramFrames> harmonicSums;
    ostrel::detail::ListenerArray<Listener> listeners;
};

/** Sets every property of the source on the target and removes the target's others; an invalid source
    removes them all. */
void copyPropertiesFrom (juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undo);

/** Removes each property the tree has when called, once, in bounded time even when a listener writes a
    removed property back; what is written back stays. */
void removeEachProperty (juce::ValueTree& tree, juce::UndoManager* undo);

} // namespace ostrel::Vendrall::Model
