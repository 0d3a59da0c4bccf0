#pragma once

// Iterative harmonic sums on a log-frequency axis: each round the bin whose harmonics carry the
// most weighted energy is credited with the energy it removes from those harmonics, and the
// search continues on the residual.

#include <dsp/features/FeatureBase.h>
#include <dsp/vector/Vector.h>

#include <cfloat>

class IterativeHSS : public CostFeatureBase
{
public:
    // Value for harmonic index k (0 = the fundamental).
    using PartialFunction = float (*) (int k);

    struct Config
    {
        Config (float minFrequencyIn, int binsPerSemitoneIn, int numBinsIn)
            : minFrequency (minFrequencyIn), binsPerSemitone (binsPerSemitoneIn), numBins (numBinsIn)
        {
        }

        float minFrequency; // frequency of bin 0, Hz
        int binsPerSemitone;
        int numBins;        // length of the spectra
        float minF0 = 0.0f; // lowest fundamental, Hz
        float maxF0 = FLT_MAX;
        float maxPartialFrequency = FLT_MAX;
        int numPartials = 20;
        float threshold = 0.01f; // stop share of the input energy
        int numIterations = 30;
        PartialFunction salienceWeight = nullptr; // null: 1 / (k + 1)
        PartialFunction retainedShare = nullptr;  // share left in the residual; null: 0.5

        float getBinFrequency (float bin) const;
    };

    IterativeHSS();

    // Returns invalidSettings, changing nothing, when a setting is out of range; else ok.
    int init (const Config& config);

    // The whitened log-frequency spectrum; values beyond the input's length count as 0.
    int process (const Vector<float>& spectrum) override;
    // The accumulated salience per bin.
    int getOutput (Vector<float>& out) const override;
    // The same, under the name the harmony engines use (not the per-round scores).
    int getSalience (Vector<float>& out) const { return getOutput (out); }
    int getResidual (Vector<float>& out) const;

    int getFirstCandidate() const { return firstCandidate; }
    int getLastCandidate() const { return lastCandidate; }
    int getLastPartialBin() const { return lastPartialBin; }
    int getNumCandidatePartials (int bin) const { return numCandidatePartials[bin]; }
    int getPartialOffset (int k) const { return partialOffsets[k]; }

private:
    Config config{0.0f, 0, 0};
    int firstCandidate = 0;
    int lastCandidate = -1;
    int lastPartialBin = -1;
    Vector<float> residual;
    Vector<float> salience;
    Vector<float> output;
    Vector<float> partialWeights;
    Vector<int> partialOffsets;
    Vector<float> retainedShares;
    Vector<int> numCandidatePartials;
    // With harmonic counts that never grow from one candidate to the next (as every configuration
    // the libraries use gives), the candidates that reach harmonic k are the first candidateEnds[k];
    // the salience is then summed harmonic by harmonic over runs of candidates.
    bool contiguousHarmonics = false;
    Vector<int> candidateEnds;
};
