#pragma once

// Estimates the concert-pitch reference (the frequency of A4) from a log-frequency spectrum:
// every bin is a unit vector turning once per semitone, so the phase of the magnitude-weighted
// sum tells where within the semitone the energy sits.

#include <dsp/vector/ComplexVector.h>
#include <dsp/vector/Vector.h>

class TuningFrequencyEstimation
{
public:
    static constexpr float standardPitch = 440.0f; // Hz

    // minFrequency: frequency of bin 0 (Hz); binsPerSemitone > 0.
    TuningFrequencyEstimation (float minFrequency, int binsPerSemitone, int numBins);
    virtual ~TuningFrequencyEstimation() = default;

    TuningFrequencyEstimation (const TuningFrequencyEstimation&) = delete;
    TuningFrequencyEstimation& operator= (const TuningFrequencyEstimation&) = delete;

    // Rebuilds the phase reference and the kernel.
    void init (float minFrequency, int binsPerSemitone, int numBins);

    // The tuning frequency in Hz for a log-frequency spectrum (over the shorter of it and numBins).
    float estimate (const Vector<float>& spectrum) const;
    // The tuning frequency for a measured phase of the weighted sum.
    float getFrequencyForAngle (float angle) const;
    // 12 x binsPerSemitone x log2(frequency / minFrequency).
    float getBinPosition (float frequency) const;

    float getReferencePhase() const { return referencePhase; }
    const ComplexVector& getKernel() const { return kernel; }

private:
    float minFrequency = 0.0f;
    int binsPerSemitone = 1;
    int numBins = 0;
    float referencePhase = 0.0f;
    ComplexVector kernel;
};
