#pragma once

// Common face of the frame feature extractors. Each extractor provides either the vector pair
// (process / getOutput) or the pointer pair (processFrame / getValues); the rest answer
// notProvided. Callers do not inspect the status values.

#include <dsp/vector/Vector.h>

class CostFeatureBase
{
public:
    enum Status
    {
        ok = 0,
        invalidSettings = 3,
        notProvided = 6,
    };

    CostFeatureBase() = default;
    CostFeatureBase (int sizeIn, float sampleRateIn) : size (sizeIn), sampleRate (sampleRateIn) {}
    virtual ~CostFeatureBase() = default;

    CostFeatureBase (const CostFeatureBase&) = delete;
    CostFeatureBase& operator= (const CostFeatureBase&) = delete;

    // Hooks for extractors that keep state between frames; none of the present ones does.
    virtual int reset() { return notProvided; }
    virtual int flush() { return notProvided; }

    virtual int process (const Vector<float>& input) { return notProvided; }
    virtual int processFrame (const float* values, int count) { return notProvided; }
    virtual int getNumValues() const { return 0; }
    virtual int getOutput (Vector<float>& out) const { return ok; }
    virtual int getValues (float* out) const { return ok; }

    int getSize() const { return size; }
    float getSampleRate() const { return sampleRate; }

protected:
    int size = 0;            // input values expected per frame, 0 where unused
    float sampleRate = 0.0f; // Hz, 0 where unused
};
