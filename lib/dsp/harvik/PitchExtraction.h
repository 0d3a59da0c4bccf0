#pragma once

// Pitch salience of one 4096-sample frame at 11025 Hz on a grid of three bins per semitone from
// G#0: the log-frequency spectrum is whitened and explained by harmonic series. The treble path
// (salience plus what the series leave unexplained, under a Hann window over the bins) is shared
// with the key detector; the bass path adds the salience of low fundamentals only. Before folding,
// both engines clear the partial of the frame's bass note that sounds its major third.

#include <dsp/features/IterativeHSS.h>
#include <dsp/features/LogFreqSpectrum.h>
#include <dsp/features/SpectralWhitening.h>
#include <dsp/vector/Vector.h>

namespace Harvik
{
namespace PitchGrid
{
static constexpr float sampleRate = 11025.0f; // analysis rate, Hz
static constexpr int frameLength = 4096;
static constexpr int hop = 512;
static constexpr int binsPerSemitone = 3;
// Octaves spanned by the bins: int(7.111111 x 36 + 0.5) = 256 bins.
static constexpr float numOctaves = 7.111111f;
// Semitones from A4 down to G#0 (49) in octaves, as the single-precision exponent of bin 0.
static constexpr float lowestExponent = -4.0833335f;
// Top of the bass range, Hz (A3).
static constexpr float bassLimit = 220.0f;

// Centre of bin 0: 440 x 2^-4.0833335 in single precision (25.956539 Hz).
float getLowestFrequency();
// Centre of bin k: lowest x 2^(k / 36).
float getBinFrequency (int bin);
} // namespace PitchGrid

// The treble path on its own: log-frequency spectrum, whitening, harmonic sums with weights
// 1/(h+1)^2 and the windowed salience-plus-residual output.
class TreblePitchAnalysis
{
public:
    TreblePitchAnalysis() = default;
    virtual ~TreblePitchAnalysis() = default;

    TreblePitchAnalysis (const TreblePitchAnalysis&) = delete;
    TreblePitchAnalysis& operator= (const TreblePitchAnalysis&) = delete;

    // Builds the spectrum, whitening and harmonic-sum tables; throws std::bad_alloc when they
    // cannot be built.
    void init();

    // frame: frameLength samples; out: getNumBins() values. The whitened spectrum is kept for
    // the bass path (getWhitenedSpectrum).
    void extract (const Vector<float>& frame, Vector<float>& out);

    int getNumBins() const { return numBins; }
    const Vector<float>& getBinFrequencies() const { return binFrequencies; }
    const Vector<float>& getWhitenedSpectrum() const { return spectrum; }

private:
    LogFreqSpectrum logFreqSpectrum;
    Vector<float> spectrum;
    SpectralWhitening whitening;
    IterativeHSS harmonicSums;
    Vector<float> binFrequencies;
    Vector<float> work;
    Vector<float> residual;
    Vector<float> binWindow;
    int numBins = 0;
};

// The bin of the bass note in a frame's bass salience (numBins values), or -1 where the frame holds
// no bass note.
int findBassNote (const float* salience, int numBins);

// Clears the bins of a treble vector at the bass note's partial that sounds its major third (its 5th,
// within a bin either side) where the bass rules the frame and no chord on its root and fifth sounds
// around that partial; nothing for a bass note of -1. The chord and key engines fold the vector so
// cleared, while their tuning estimates read it whole.
void removeBassThirds (int bassNote, Vector<float>& treble);

class PitchExtraction
{
public:
    PitchExtraction() = default;
    virtual ~PitchExtraction() = default;

    PitchExtraction (const PitchExtraction&) = delete;
    PitchExtraction& operator= (const PitchExtraction&) = delete;

    // Sets everything up; throws std::bad_alloc when the tables cannot be built.
    bool init();

    // frame: 4096 samples; treble: getNumTrebleBins() values; bass: getNumBassBins() values.
    // False, touching nothing, before init.
    bool extract (const Vector<float>& frame, Vector<float>& treble, Vector<float>& bass);

    float getSampleRate() const { return PitchGrid::sampleRate; }
    int getFrameLength() const { return PitchGrid::frameLength; }
    int getBinsPerSemitone() const { return binsPerSemitone; }
    int getNumTrebleBins() const { return treblePath.getNumBins(); }
    int getNumBassBins() const { return numBassBins; }
    float getTrebleBinFrequency (int bin) const { return treblePath.getBinFrequencies()[bin]; }
    const Vector<float>& getTrebleBinFrequencies() const { return treblePath.getBinFrequencies(); }
    // Fill the whole of out from the first bin on (out no longer than the table).
    void copyTrebleBinFrequencies (Vector<float>& out) const;
    void copyBassBinFrequencies (Vector<float>& out) const;

    // B = ceil(36 log2(220 / lowest)) + 1 in single precision: the bins up to A3.
    static int computeNumBassBins();

private:
    int initialised = 0;
    int binsPerSemitone = -1;
    TreblePitchAnalysis treblePath;
    IterativeHSS bassHarmonicSums;
    Vector<float> bassBinFrequencies;
    Vector<float> bassSalience;
    int numBassBins = -1;
};
} // namespace Harvik
