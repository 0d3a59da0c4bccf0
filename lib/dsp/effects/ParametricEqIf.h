#pragma once

// One-band parametric equaliser: a single first- or second-order section designed from a
// filter type, a frequency, a quality factor and a gain, applied with the same coefficients to
// every channel of non-interleaved float blocks.

#include <dsp/effects/EffectsPack.h>

class CParametricEqIf
{
public:
    enum FilterType
    {
        LowPass1 = 0,
        LowPass2 = 1,
        HighPass1 = 2,
        HighPass2 = 3,
        BandPass = 4, // 0 dB peak gain
        LowShelf1 = 5,
        LowShelf2 = 6,
        HighShelf1 = 7,
        HighShelf2 = 8,
        Peak = 9,
        Notch = 10,
        AllPass1 = 11,
        AllPass2 = 12,

        NumFilterTypes
    };

    enum Parameter
    {
        kFrequency = 0, // Hz, 10 ... 20000
        kQ = 1,         // 0.1 ... 24
        kGain = 2,      // dB, -96 ... 24; used by the shelf and peaking types

        NumParameters
    };

    // Returns 0 and a new instance in `out`; 2 (and null) for a channel count below 1 or a
    // sample rate that is not a positive finite number, 1 when no memory is left.
    static int createInstance (CParametricEqIf*& out, float sampleRate, int channels);
    // Returns 2 for a null instance; otherwise destroys it, clears the reference and returns 0.
    static int destroyInstance (CParametricEqIf*& instance);

    // One pointer per channel in each array; `input` and `output` may be the same array.
    // Returns 2 for a null array or fewer than one frame (nothing is written), else 0.
    virtual int process (const float* const* input, float* const* output, int frames) = 0;
    // Returns 2 for a type outside FilterType (the previous filter stays), else 0.
    virtual int setFilterType (int type) = 0;
    virtual int getFilterType() const = 0;
    // Returns 2 for an unknown index or a value outside its closed range (nothing is stored).
    virtual int setParameter (int index, float value) = 0;
    // The stored value; 0 for an unknown index.
    virtual float getParameter (int index) const = 0;
    // The current filter's magnitude response in dB at `frequency` Hz.
    virtual float getMagnitudeResponse (float frequency) = 0;
    virtual int setDenormalNoise (bool on) = 0;
    virtual bool isDenormalNoiseOn() const = 0;
    virtual int setBypass (bool bypass) = 0;
    virtual bool isBypassed() const = 0;
    // Clears every channel's filter memory.
    virtual int reset() = 0;

protected:
    // Instances are destroyed only through destroyInstance.
    ~CParametricEqIf() = default;
};
