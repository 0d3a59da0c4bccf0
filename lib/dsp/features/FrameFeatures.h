#pragma once

// Per-frame features of the rhythm and harmony analyses: log bass energy, RMS level, mel
// cepstral coefficients and a twelve-class chroma fold. Tables are built in the constructors;
// the frame operations only copy, multiply and sum, and allocate nothing.

#include <dsp/features/FeatureBase.h>
#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/Vector.h>

// 2 log10 of the summed magnitudes of the bins up to 80 Hz.
class LogBassEnergy : public CostFeatureBase
{
public:
    static constexpr float cutoffFrequency = 80.0f; // Hz

    // size: magnitude bins per frame spanning 0 ... sampleRate / 2.
    LogBassEnergy (int size, float sampleRate);

    // Sums values[0 ... cutoffBin], but never beyond count values; a zero sum gives 0.
    int processFrame (const float* values, int count) override;
    int getNumValues() const override { return 1; }
    int getValues (float* out) const override;

    int getCutoffBin() const { return cutoffBin; }
    float getValue() const { return value; }

private:
    float value = 0.0f;
    int cutoffBin = 0;
};

// 10 log10 of the RMS of a frame of samples (a silent frame gives 0).
class RMS : public CostFeatureBase
{
public:
    RMS (int size, float sampleRate);

    // Uses at most size values.
    int processFrame (const float* values, int count) override;
    int getNumValues() const override { return 1; }
    int getValues (float* out) const override;

    float getValue() const { return value; }

private:
    float value = 0.0f;
    CTBuffer<float> squares;
};

// 26 cepstral coefficients from 40 triangular filters (13 linear, then logarithmic) over a
// magnitude spectrum of size bins spanning 0 ... sampleRate / 2.
class MFCC : public CostFeatureBase
{
public:
    static constexpr int numFilters = 40;
    static constexpr int numCoefficients = 26;

    MFCC (int size, float frequencyScale, float sampleRate);

    // Uses at most size magnitudes.
    int processFrame (const float* magnitudes, int count) override;
    int getNumValues() const override { return numCoefficients; }
    int getValues (float* out) const override;

    const CTBuffer<float>& getFilterBank() const { return filterBank; }
    const CTBuffer<float>& getDctMatrix() const { return dctMatrix; }
    const float* getMelEnergies() const { return melEnergies[0]; }

private:
    float frequencyScale;
    CTBuffer<float> filterBank;
    CTBuffer<float> dctMatrix;
    CTBuffer<float> melEnergies;
    CTBuffer<float> coefficients;
    CTBuffer<float> scratch40;
    CTBuffer<float> scratchBins;
    // The bins where each filter is not zero: [filterStarts[j], filterEnds[j]).
    int filterStarts[numFilters] = {};
    int filterEnds[numFilters] = {};
};

// Folds a spectrum with known bin frequencies into twelve pitch classes (0 = C, 9 = A).
class SimpleChroma : public CostFeatureBase
{
public:
    static constexpr int noChroma = -1; // bins without a pitch (frequency 0 or less)

    SimpleChroma();
    SimpleChroma (const Vector<float>& binFrequencies, float referenceFrequency);

    // Adds every bin's value to its pitch class; uses at most as many bins as both sides hold.
    int process (const Vector<float>& spectrum) override;
    // Resizes out to 12 values when it holds another number, then copies the chroma.
    int getOutput (Vector<float>& out) const override;
    // The same, under the name the harmony engines use.
    int getChroma (Vector<float>& out) const { return getOutput (out); }

    // MIDI-style pitch: 69 at the reference.
    static float getPitch (float frequency, float referenceFrequency);
    // Pitch class in [-0.5, 11.5), 0 at C.
    static float getChroma (float frequency, float referenceFrequency);
    static float wrapChroma (float x);

    const Vector<int>& getChromaIndices() const { return chromaIndex; }
    int getNumBins() const { return numBins; }

private:
    Vector<int> chromaIndex;
    Vector<float> chroma;
    int numChroma = 12;
    int numBins = 0;
};
