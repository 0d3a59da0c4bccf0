#pragma once

// Harmonic salience of a peak list: every peak between a lowest and a highest fundamental
// collects the peaks near its harmonics, then the strongest candidate is repeatedly credited
// with part of the energy of its partials.

#include <dsp/vector/Vector.h>

#include <cstdint>

namespace ostrel::Vendrall
{

class HarmonicSumSettings
{
public:
    struct Config
    {
        Config() = default;

        int maxNumPeaks = 2048;                   // largest input; at most 65535 are used
        float minF0FrequencyInHz = 20.0f;         // lowest candidate fundamental
        float maxF0FrequencyInHz = 1000.0f;       // highest candidate fundamental
        float maxPartialFrequencyInHz = 10000.0f; // carried; partials are sought among all peaks
        float toleranceInCents = 29.0f;           // half-width of the window around each harmonic
        int numPartials = 40;                     // harmonics per candidate; at most 255 are used
        float thresholdFactor = 0.01f;            // stop at this share of the input energy
        int numIterations = 30;                   // most extraction rounds
        float partialReduction = 0.5f;            // share of a partial's energy taken per win
    };

    // The partials found for one candidate: peak indices and, beside each, harmonic number - 1.
    struct PeakPartials
    {
        PeakPartials() = default;
        ~PeakPartials();
        PeakPartials (const PeakPartials&) = delete;
        PeakPartials& operator= (const PeakPartials&) = delete;

        int count = 0;
        int capacity = 0;
        std::uint16_t* peakIndices = nullptr;
        std::uint8_t* harmonics = nullptr;
        bool owner = false;
    };

    HarmonicSumSettings() = default;
    ~HarmonicSumSettings();
    HarmonicSumSettings (const HarmonicSumSettings&) = delete;
    HarmonicSumSettings& operator= (const HarmonicSumSettings&) = delete;

    // Copies the settings and builds every table; may be repeated. std::bad_alloc on failure.
    void prepare (const Config& newConfig);

    // frequencies ascending (Hz), one magnitude each; writes the harmonic sums of the candidates
    // (0 elsewhere). Peaks beyond maxNumPeaks or beyond the shortest vector are ignored. Before
    // prepare nothing is written. Allocates nothing.
    void calculate (const Vector<float>& frequencies, const Vector<float>& magnitudes,
                    Vector<float>& harmonicSums);

    int getState() const { return state; }
    const Config& getConfig() const { return config; }
    const float* getPartialWeights() const { return partialWeights; }
    // Filled by the last calculate for candidates from the first to the last.
    const PeakPartials& getPeakPartials (int peak) const { return peakPartials[peak]; }

private:
    void releaseTables();

    // The steps of calculate: the candidates' range [first, last], the buckets of the frequencies
    // (false when the list cannot have them), each candidate's partials (with or without the buckets)
    // and its padded row, which candidates hold each peak (true when they fit the bits of one word),
    // then the rounds that credit the winners.
    bool findCandidates (const float* frequencies, int n, int& first, int& last) const;
    bool fillBuckets (const float* frequencies, int n, float& bucketsPerHz);
    int findPartialsByBuckets (const float* frequencies, int n, int candidate, int first, float tolerance,
                               float bucketsPerHz);
    int findPartials (const float* frequencies, int n, int candidate, int first, float tolerance);
    int rowStart (int row) const;
    void padRow (int row, int count);
    bool indexCandidatesOfPeaks (int n, int first, int last);
    void scoreGroup (int group, int first, int last);
    void extract (const Vector<float>& magnitudes, Vector<float>& harmonicSums, int n, int first, int last,
                  bool fewCandidates);

    int state = 0;
    Config config;
    float* partialWeights = nullptr;
    int numWeights = 0;
    PeakPartials* peakPartials = nullptr;
    int numPeakPartials = 0;
    // The storage of every entry's arrays.
    std::uint16_t* partialIndexBlock = nullptr;
    std::uint8_t* partialHarmonicBlock = nullptr;
    float* work = nullptr;
    // Per calculation: each candidate's window edges, and the candidates' scores, which a round only
    // recomputes for the candidates that share a peak with the last winner (peak -> candidates).
    float* lowerEdges = nullptr;
    float* upperEdges = nullptr;
    float* scores = nullptr;
    bool* stale = nullptr;
    int* candidatesStart = nullptr;
    int* candidatesFill = nullptr;
    int* candidatesOfPeak = nullptr;
    // Per calculation: for equal-width frequency buckets, the first peak not in an earlier bucket.
    int* bucketFirst = nullptr;
    // Per candidate: the first peak not below each window's lower and upper edge, and the buckets of
    // those edges.
    int* windowStarts = nullptr;
    int* windowEnds = nullptr;
    int* lowerBuckets = nullptr;
    int* upperBuckets = nullptr;
    // Per calculation: every candidate's partials side by side (numPartials slots each), as peak index
    // and weight, which is what its score reads.
    int* entryPeaks = nullptr;
    float* entryWeights = nullptr;
    // Per peak, with at most 64 candidates: which candidates hold it among their partials (bit i - first).
    std::uint64_t* candidateBitsOfPeak = nullptr;
};

} // namespace ostrel::Vendrall
