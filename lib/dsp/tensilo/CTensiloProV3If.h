#pragma once

#include <dsp/vector/StatusCodes.h>

// The stretch engine: changes the duration of multichannel planar float audio by a stretch
// factor and, independently, its pitch by a pitch factor, block by block on the caller's thread.
// A caller creates an instance, sets the factors, asks getFramesNeeded how many input frames the
// next output block needs and calls processData with that many. Status codes: 0 success, 2
// factors rejected, 1000001 out of memory or a component failed, 5000002 used before priming,
// 5000003 invalid argument or state, 5000004 sample rate, 5000005 channel count; frame-count
// operations return -1 where they have no count. Nothing allocates or locks after creation.

class CTensiloProV3If
{
public:
    static int createInstance (CTensiloProV3If*& instance, int maxFramesPerBlock, int numChannels,
                               float sampleRate, int mode, float minRatio);
    static int destroyInstance (CTensiloProV3If* instance);
    static const char* getVersion();
    static const char* getBuildDate();

    virtual ~CTensiloProV3If() = default;

    virtual int processData (const float* const* input, int numInputFrames, float** output) = 0;
    virtual int getFramesNeeded() = 0;
    virtual int getFramesNeeded (int numOutputFrames) = 0;
    virtual int getMaxFramesNeeded() = 0;
    virtual int setFactorsKeepPitch (float* stretch, float pitch, bool continuous) = 0;
    virtual int setFactorsKeepStretch (float stretch, float* pitch, bool continuous) = 0;
    virtual int setFormantFactor (float factor) = 0;
    virtual int setEnvelopeOrder (int order) = 0;
    virtual void reset() = 0;
    virtual int flushBuffer (float** output) = 0;
    virtual int getNumBufferedFrames() = 0;
    virtual int setStereoMode (int mode) = 0;
    virtual int getLatency() = 0;
    virtual int setFreeze (bool freeze, bool advanceInput) = 0;

    static constexpr int kOk = ostf::status::ok;
    static constexpr int kFactorsRejected = 2;
    static constexpr int kOutOfMemory = ostf::status::outOfMemory;
    static constexpr int kNotPrimed = ostf::status::notYetPossible;
    static constexpr int kInvalidArgument = ostf::status::invalidArgument;
    static constexpr int kInvalidSampleRate = ostf::status::invalidSampleRate;
    static constexpr int kInvalidChannelCount = ostf::status::invalidChannelCount;

    // The most channels createInstance takes.
    static constexpr int kMaxChannels = 48;
};
