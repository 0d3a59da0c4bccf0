#pragma once

// Multichannel dynamics processor: compressor, peak limiter, downward expander or gate, with a
// look-ahead delay, an optional side-chain input, stereo linking and per-channel meters, on
// non-interleaved float blocks in real time.

#include <dsp/effects/EffectsPack.h>

class CDynamicsIf
{
public:
    enum Mode
    {
        kCompressor = 0,
        kLimiter = 1,
        kExpander = 2,
        kGate = 3,

        NumModes
    };

    enum Parameter
    {
        kThreshold = 0,   // dB, -120 ... 0
        kRatio = 1,       // 1 ... 100 (the limiter ignores it)
        kAttackTime = 2,  // s, 1e-12 ... 0.1
        kReleaseTime = 3, // s, 0.001 ... 4
        kMakeUpGain = 4,  // dB, -80 ... 80
        kLookAhead = 5,   // s, 0 ... 0.01

        NumParameters
    };

    // Returns 0 and a new instance (compressor, defaults) in `out`; 2 (and null) for a channel
    // count below 1 or a sample rate that is not a positive finite audio rate; 1 when no memory
    // is left.
    static int createInstance (CDynamicsIf*& out, float sampleRate, int channels);
    // Returns 2 for a null instance; otherwise destroys it, clears the reference and returns 0.
    static int destroyInstance (CDynamicsIf*& instance);

    // Version and build date of the effects pack, the equaliser included.
    static const char* getVersion();
    static const char* getBuildDate();

    // One pointer per channel; `sideChain` may be null (the detector then listens to `input`);
    // `output` may be the same array as `input`. Returns 2 for a null input or output array or a
    // negative frame count, else 0. Never allocates.
    virtual int process (const float* const* input, const float* const* sideChain, float* const* output,
                         int frames) = 0;
    // The meters of the last process call; 2 for a channel outside 0 ... channels - 1.
    virtual int getMeters (int channel, float& gainReductionDb, float& levelDb) const = 0;
    // Returns 2 for a mode outside Mode (the previous mode stays), else 0.
    virtual int setMode (int mode) = 0;
    virtual int getMode() const = 0;
    virtual int setStereoLink (bool linked) = 0;
    virtual bool isStereoLinked() const = 0;
    // Returns 2 for an unknown index or a value outside its closed range (nothing is stored).
    virtual int setParameter (int index, float value) = 0;
    // The stored value; 0 for an unknown index.
    virtual float getParameter (int index) const = 0;
    virtual int setBypass (bool bypass) = 0;
    virtual bool isBypassed() const = 0;
    // Returns detectors, smoothers and meters to their initial values; the delay lines keep
    // their contents.
    virtual int reset() = 0;

protected:
    // Instances are destroyed only through destroyInstance.
    ~CDynamicsIf() = default;
};
