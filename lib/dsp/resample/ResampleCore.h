#pragma once

#include <dsp/resample/ResampleStatus.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ostf::resample::detail
{
struct SincKernels;
}

// High-quality sample-rate conversion: band-limited interpolation with a Kaiser-windowed sinc
// table (256 entries per zero crossing, linear interpolation between entries) on interleaved
// samples. The cores hold the input history themselves, so a stream is converted block by block;
// the output lags the input by xOff input frames inside the core, and output frame 0 corresponds
// to input frame 0 of the stream (the first call returns correspondingly fewer frames).
//
// Cores are made by createInstance() and destroyed by destroyInstance(); everything they own is
// allocated there, so processInterleaved() never allocates.
class CResampleBase
{
public:
    static constexpr int kTypeFloat = 0;
    static constexpr int kTypeInt16 = 1;
    static constexpr int kMinFilterSize = 1;
    static constexpr int kMaxFilterSize = 120;

    // Largest output/input rate ratio accepted (keeps the output counts in range). The smallest
    // is set by the history reserve: about 1/500 (see processInterleaved()).
    static constexpr float kMaxRatio = 1024.0f;

    // Largest output gain (+96 dB): the int16 core scales its 64-bit sums by the gain, and far
    // larger gains would overflow them. No conversion needs more than a fraction of it.
    static constexpr float kMaxGain = 65536.0f;

    // Builds a float (type 0) or int16 (type 1) core for blocks of up to maxFrames frames of up
    // to `channels` interleaved channels. *out is cleared first and filled only on success.
    // 5000003 for a filter size outside 1 ... 120, an unknown type, or a channel count or frame
    // count that cannot be held; 1000001 when the core cannot be initialised. Throws
    // std::bad_alloc on memory exhaustion. The flag has no effect.
    static int createInstance (CResampleBase** out, int filterSize, int maxFrames, int channels, int type,
                               int flag);
    // Destroys *inout when it is not null and clears it; 5000003 for a null inout.
    static int destroyInstance (CResampleBase** inout);
    // core->processInterleaved(); 0 for a null core.
    static int process (CResampleBase* core, const void* in, void* out, float inRate, float outRate,
                        int channels, int frames);

    // Appends `frames` interleaved input frames and writes the output frames that are now
    // computable, interleaved, to `out`; returns their number. The ratio is outRate / inRate.
    // Refused (0 outputs, state unchanged, getLastStatus() reports 5000003): more frames than
    // maxFrames, a channel count outside 1 ... the created count, a rate that is not positive, a
    // ratio above kMaxRatio, or a ratio so low that the history would outgrow its reserve.
    virtual int processInterleaved (const void* in, void* out, float inRate, float outRate, int channels,
                                    int frames) = 0;
    // Back to the state after creation (silent history, no output delivered yet). 0.
    virtual int reset();
    // Puts frames * channels samples in front of the first input (frame 0 on); returns the number
    // of samples copied, or 0 (status 5000003) when they do not fit the history.
    virtual int setHistory (const void* values, int channels, int frames) = 0;
    // The count the next processInterleaved() with that many frames and rates will return.
    virtual int getNumOutputFrames (int frames, float inRate, float outRate) = 0;
    // Allocates the history, tables and staging buffer and builds the filter; 0 or 1000001.
    virtual int init() = 0;
    virtual void releaseBuffers() = 0;
    virtual ~CResampleBase();

    CResampleBase (const CResampleBase&) = delete;
    CResampleBase& operator= (const CResampleBase&) = delete;

    // Cores live in the vector library's aligned memory like their buffers.
    static void* operator new (std::size_t size);
    static void operator delete (void* p);

    // Input frames the next call needs to return at least outFrames frames.
    int getNumInputFramesNeeded (int outFrames, float inRate, float outRate) const;
    // Delivers up to `wanted` frames per call, keeping the surplus staged for the next call; the
    // staging buffer grows when needed (so this form may allocate). Returns the frames copied.
    int processFixedOutput (const void* in, void* out, float inRate, float outRate, int channels, int frames,
                            int wanted);
    // g <= 0, above kMaxGain (or not a number) gives 5000003 and changes nothing; else the output
    // gain is g.
    int setGain (float g);

    // Status of the last processing call: 0 or an error code.
    int getLastStatus() const { return lastStatus; }

protected:
    CResampleBase (int filterSize, int maxFrames, int channels, bool isInt16);

    virtual void buildFilter (int count) = 0;

    // Output count of a call that advances the filter over nx input frames (the same rounding as
    // the output loop).
    static int countOutputs (long long nx, float ratio);
    // The history margin a ratio needs, in frames.
    int marginFor (float ratio) const;
    // The ratio for a pair of rates, or 0 when the pair is outside the supported range.
    static float ratioFor (float inRate, float outRate);
    // Table steps per input sample (7 fractional bits) for a ratio.
    static int tableStep (float ratio);
    // Whether a ratio keeps the history inside its reserve; gives the margin it needs.
    bool admits (float ratio, int& newXOff) const;

    const int filterSize;
    const int maxFrames;
    const int maxChannels;   // channels the buffer was sized for
    const int nWing;         // table entries of one filter wing
    const int npc;           // table entries per zero crossing
    const int halfLength;    // filterSize + 1
    const int reserveFrames; // frames kept in front of the origin so that xOff can grow

    int xOff = 0;      // history margin in frames; only grows (until reset)
    int xRead = 0;     // frame at which new input is appended (plus pending)
    int xP = 0;        // frame where processing starts
    int pending = 0;   // frames appended but not yet processed
    int creep = 0;     // last whole-frame correction of the time
    double time = 0.0; // filter position in frames relative to the buffer origin
    int outCount = 0;  // output frames of the current call
    int shift = 0;     // samples the origin has moved back into the reserve
    int channels = 1;  // interleave stride of the current call
    bool firstCall = true;

    const float rolloff; // cutoff relative to the lower Nyquist frequency
    const float beta;    // Kaiser window parameter
    float gain = 0.99f;
    const std::uint8_t isInt16;

    int staged = 0;        // frames waiting in the staging buffer
    int stageCapacity = 0; // samples
    void* stage = nullptr; // staging buffer of processFixedOutput()
    int lastStatus = kResampleOk;
};

// The float and int16 (Q15) cores share their bookkeeping; only the sample type of the tables
// and buffers and the inner products differ.
template <typename Sample> class CResampleCore : public CResampleBase
{
public:
    CResampleCore (int filterSize, int maxFrames, int channels);
    ~CResampleCore() override;

    int processInterleaved (const void* in, void* out, float inRate, float outRate, int channels,
                            int frames) override;
    int reset() override;
    int setHistory (const void* values, int channels, int frames) override;
    int getNumOutputFrames (int frames, float inRate, float outRate) override;
    int init() override;
    void releaseBuffers() override;

protected:
    void buildFilter (int count) override;

private:
    // Coefficient type of the inner products: float, or Q15 in 32 bits for the int16 core.
    using Coef = typename std::conditional<sizeof (Sample) == 2, std::int32_t, float>::type;

    Sample* frameAt (int frame) const { return origin + static_cast<std::ptrdiff_t> (frame) * channels; }
    // Writes `count` outputs from the current time on.
    void produce (Sample* out, int count, float ratio, int dh);
    // Fills the coefficient scratch for one output at the given time (15 fractional bits).
    void computeWings (long long fixedTime, int dh);
    // produce() through the kernels of an accelerated level, on the span layout they need.
    void produceAccelerated (Sample* out, int count, float ratio, int dh);
    // The polyphase rows and the {entry, difference} pairs the accelerated kernels read.
    void buildKernelTables();

    Sample* imp = nullptr;     // filter wing, nWing entries
    Sample* impDiff = nullptr; // differences to the next entry
    Sample* buffer = nullptr;  // true start of the interleaved history
    Sample* origin = nullptr;  // frame 0 of the history
    int bufferSamples = 0;     // reserve + length behind the origin
    Coef* coefLeft = nullptr;  // scratch: coefficients of the current output
    Coef* coefRight = nullptr;
    int coefCapacity = 0;
    int numLeft = 0;
    int numRight = 0;

    // Accelerated levels only (null at the portable level). At ratios of 1 and above the table
    // step is one zero crossing, so the coefficients of an output are the rows of one phase:
    // left rows (256, reversed) and right rows (257, entries past the wing zero) hold entries
    // and differences side by side in memory. Below 1 the kernels gather from the pairs.
    const ostf::resample::detail::SincKernels* kernels = nullptr;
    int rowStride = 0; // filterSize rounded up to the kernels' row multiple
    Coef* leftRows = nullptr;
    Coef* leftRowDiffs = nullptr;
    Coef* rightRows = nullptr;
    Coef* rightRowDiffs = nullptr;
    Coef* pairs = nullptr; // nWing {entry, difference} pairs, then zero pairs
    Coef* span = nullptr;  // one output's coefficients: left wing reversed, centre, right wing
    int spanCentre = 0;
    long long* channelSums = nullptr; // int16 core: one sum per channel
    // A span depends only on the filter phase and the table step, so spans are kept per phase: at
    // ratios whose phases repeat (44.1 -> 11.025 kHz: one phase, 2: two, 44.1 -> 48 kHz: 160) each
    // is computed once. Slot s holds a phase with phase >> kSlotShift == s; wings too long for a
    // slot use `span` as a slot of its own.
    struct SpanSlot
    {
        long long phase = -1; // -1: empty
        int left = 0;         // wing lengths
        int right = 0;
    };
    void fillSpan (Coef* centre, long long phase, int dh, double inverseStep, SpanSlot& slot);
    SpanSlot* slots = nullptr;
    Coef* slotSpans = nullptr;
    SpanSlot wideSlot;
    int slotStep = 0; // the table step the slots hold spans of; 0: none
};

class CResampleFloat final : public CResampleCore<float>
{
public:
    using CResampleCore<float>::CResampleCore;
};

class CResampleInt final : public CResampleCore<std::int16_t>
{
public:
    using CResampleCore<std::int16_t>::CResampleCore;
};

// One float core per channel for non-interleaved data.
class CHQResample
{
public:
    CHQResample (int numChannels, int maxFrames, int filterSize);
    ~CHQResample();

    CHQResample (const CHQResample&) = delete;
    CHQResample& operator= (const CHQResample&) = delete;

    // Creates the cores; 0 or the first failing status of CResampleBase::createInstance().
    int init (int maxFrames);
    // Converts every channel with `ratio` input samples per output sample; returns the count of
    // the last channel.
    int process (float** in, int frames, float** out, float ratio);
    void reset();

private:
    void destroyCores();

    int numChannels;
    int maxFrames;
    int filterSize;
    CResampleBase** cores = nullptr;
};
