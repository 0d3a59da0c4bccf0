#pragma once

// Pitch-synchronous analysis: places one pitch mark per signal period of the mono sum of the
// input and appends it, with its energy, transient strength, voicing and period, to a shared
// mark list that the PSOLA synthesis reads. The spacing of the marks follows a
// cross-correlation between successive segments, steered in tracking mode by the pitch
// tracker.

#include <dsp/tensilo/CPitchMarks.h>
#include <dsp/tensilo/CPitchTrack.h>
#include <dsp/tensilo/EngineMemory.h>
#include <dsp/vector/AnalysisBuffers.h>

class CostfCcf_If;

// y[n] = g x[n] + c x[n - 1] with g = 1 - |c|; the state persists across calls.
class CSimpleFIRFilter : public COstfAllocated
{
public:
    static int createInstance (CSimpleFIRFilter*& out, float coefficient);
    explicit CSimpleFIRFilter (float coefficient);
    virtual ~CSimpleFIRFilter() = default;

    CSimpleFIRFilter (const CSimpleFIRFilter&) = delete;
    CSimpleFIRFilter& operator= (const CSimpleFIRFilter&) = delete;

    void process (const float* in, float* out, int n);
    void process (float* inOut, int n) { process (inOut, inOut, n); }
    float process (float x);

private:
    float m_coefficient;
    float m_gain;
    float m_lastInput = 0.0f;
};

// y[n] = (1 + c) x[n] - c y[n - 1] + 1e-24; the state persists across calls.
class CSimpleIIRFilter : public COstfAllocated
{
public:
    static int createInstance (CSimpleIIRFilter*& out, float coefficient);
    explicit CSimpleIIRFilter (float coefficient);
    virtual ~CSimpleIIRFilter() = default;

    CSimpleIIRFilter (const CSimpleIIRFilter&) = delete;
    CSimpleIIRFilter& operator= (const CSimpleIIRFilter&) = delete;

    void process (const float* in, float* out, int n);
    void process (float* inOut, int n) { process (inOut, inOut, n); }
    float process (float x);

private:
    float m_coefficient;
    float m_lastOutput = 0.0f;
};

namespace ostSPAdapter
{
// Cross-correlation of two segments of up to S / 2 samples, where S is the size given to init,
// laid out so that lag 0 sits at index S / 2 of an S-value output.
class CKKF : public COstfAllocated
{
public:
    // 0, 1000001 when memory is lacking or the size is unusable (below 4).
    static int createInstance (CKKF*& out, int size);
    CKKF() = default;
    virtual ~CKKF();

    CKKF (const CKKF&) = delete;
    CKKF& operator= (const CKKF&) = delete;

    int init (int size);

    // x and y of n <= S / 2 samples; output[S / 2 + tau] = sum x[i + tau] y[i], zero where no
    // lag lands.
    const float* correlate (const float* x, const float* y, int n);
    int getSize() const { return m_size; }

private:
    void release();

    int m_size = 0;
    CostfCcf_If* m_ccf = nullptr;
    CTBuffer<float> m_output;
};
} // namespace ostSPAdapter

class CPSOLAAnalysisIf
{
public:
    // 5000003 without a mark list, for a sample rate that is not positive or at least 512000,
    // a channel count below 1, or (type 1) a base length that gives an analysis length below
    // 32; 1000001 when memory is lacking or the initialisation fails (nothing is left behind).
    // Type 1 is the full analysis; any other type the lightweight CPSOLAAnalysisRT.
    static int createInstance (CPSOLAAnalysisIf*& out, CPitchMarksIf* marks, float sampleRate, int baseLength,
                               int numChannels, bool tracking, int type, int capacity);
    // Deletes the analysis when not null; 0.
    static int destroyInstance (CPSOLAAnalysisIf* p);

    static const char* getVersion();
    static const char* getBuildDate();

    virtual ~CPSOLAAnalysisIf() = default;

    // Back to the start of a stream: one mark at position 0.
    virtual void reset() = 0;
    // Appends numFrames frames (channels may be null: nothing appended) and places every mark
    // the buffered input allows. 0, or 5000003 (nothing appended) for more frames than
    // getFreeSpace().
    virtual int process (const float* const* channels, int numFrames) = 0;
    // Skips the unvoiced step of input and marks its end.
    virtual void skipUnvoiced() = 0;
    // Places the marks up to the end of the buffered input and ends with one mark there.
    virtual void flush() = 0;
    virtual int getFreeSpace() = 0;
};

class CPSOLAAnalysisEnhIf : public CPSOLAAnalysisIf
{
public:
    // The analysis length N, the base of every window and buffer length.
    virtual int getAnalysisLength() const = 0;
    // The correlation window W now in use.
    virtual int getWindowLength() const = 0;
    virtual int getMinWindow() const = 0;
    virtual int getUnvoicedStep() const = 0;
    virtual int getCapacity() const = 0;
    virtual bool isTracking() const = 0;
    // Absolute input position of the last placed mark candidate (the start of the buffer).
    virtual int getCurrentPosition() const = 0;
};

class CPSOLAAnalysis final : public CPSOLAAnalysisEnhIf, public COstfAllocated
{
public:
    CPSOLAAnalysis (CPitchMarksIf* marks, float sampleRate, int baseLength, int numChannels, bool tracking,
                    int capacity);
    ~CPSOLAAnalysis() override;

    CPSOLAAnalysis (const CPSOLAAnalysis&) = delete;
    CPSOLAAnalysis& operator= (const CPSOLAAnalysis&) = delete;

    // Allocates the buffers, adapters, filters and (tracking) the pitch tracker. 0 or 1000001.
    int init();

    void reset() override;
    int process (const float* const* channels, int numFrames) override;
    void skipUnvoiced() override;
    void flush() override;
    int getFreeSpace() override;

    int getAnalysisLength() const override { return m_N; }
    int getWindowLength() const override { return m_W; }
    int getMinWindow() const override { return m_minWin; }
    int getUnvoicedStep() const override { return m_unvoicedStep; }
    int getCapacity() const override { return m_capacity; }
    bool isTracking() const override { return m_tracking; }
    int getCurrentPosition() const override { return m_current; }
    // Input it must hold beyond a mark before it places the mark: two analysis lengths, and in
    // tracking mode the tracker's frame ahead of the correlation window and one tracker hop.
    int getInputAhead() const;
    // The most getInputAhead answers for a configuration (-1 when its tracker cannot be made): the
    // window grows to at most twice the analysis length, and the tracker asks the most input for
    // its first hop, when its converter also fills its filter.
    static int getMaxInputAhead (float sampleRate, int baseLength, bool tracking);

    static bool configurationIsUsable (float sampleRate, int baseLength);

private:
    static constexpr int kNumAdapters = 5;

    void setWindow (int w);
    void dropMono (int n);
    void dropTracked (int n);
    ostSPAdapter::CKKF* adapterFor (int w) const;
    int placeMarks (bool inputGiven);
    int findLag();
    int nudgeLag (int lag) const;

    CPitchMarksIf* m_marks;
    float m_sampleRate;
    int m_numChannels;
    bool m_tracking;
    int m_N = 0;
    int m_W = 0, m_W2 = 0, m_W4 = 0, m_m = 0;
    int m_initialW = 0, m_initialW2 = 0, m_initialW4 = 0, m_initialM = 0;
    int m_minWin = 0;
    int m_unvoicedStep = 0;
    int m_capacity = 0;
    int m_padLength = 0; // the zero padding of flush, and the seed of the period estimate

    CTBuffer<float> m_mono;     // m_capacity samples from the current mark on
    CTBuffer<float> m_filtered; // four analysis lengths (4 m_N)
    int m_fill = 0;
    int m_discard = 0; // input still to be skipped after skipUnvoiced

    int m_current = 0;
    int m_next = 0;
    int m_lastPeriod = 0;
    int m_offset = 0; // expected lag
    int m_lastLag = 0;
    int m_frameCount = 0;

    CPitchTrack* m_tracker = nullptr;
    CTBuffer<float> m_tracked; // m_capacity samples from the tracker's position on
    int m_trackedFill = 0;
    int m_trackerPosition = 0;
    PitchTrackResult m_pitch;
    float m_period = 0.0f;

    ostSPAdapter::CKKF* m_adapters[kNumAdapters] = {};
    ostSPAdapter::CKKF* m_adapter = nullptr;

    CSimpleFIRFilter* m_fir = nullptr;
    CSimpleIIRFilter* m_iir = nullptr;
    float m_firPeak = 0.0f;
    float m_iirPeak = 0.0f;
    bool m_transientFlags[2] = {};
};

// Lightweight variant: marks every tracked period, without correlation or transient measures.
class CPSOLAAnalysisRT final : public CPSOLAAnalysisEnhIf, public COstfAllocated
{
public:
    CPSOLAAnalysisRT (CPitchMarksIf* marks, float sampleRate, int numChannels, int capacity);
    ~CPSOLAAnalysisRT() override;

    CPSOLAAnalysisRT (const CPSOLAAnalysisRT&) = delete;
    CPSOLAAnalysisRT& operator= (const CPSOLAAnalysisRT&) = delete;

    // Allocates the mono buffer and the pitch tracker. 0 or 1000001.
    int init();

    void reset() override;
    int process (const float* const* channels, int numFrames) override;
    // Moves the next mark on by half an analysis length and marks there.
    void skipUnvoiced() override;
    void flush() override;
    int getFreeSpace() override { return m_capacity; }

    int getAnalysisLength() const override { return m_N; }
    int getWindowLength() const override { return m_N; }
    int getMinWindow() const override { return m_minWin; }
    int getUnvoicedStep() const override { return m_N / 2; }
    int getCapacity() const override { return m_capacity; }
    bool isTracking() const override { return true; }
    int getCurrentPosition() const override { return static_cast<int> (m_nextMark); }

private:
    void placeMarks();

    CPitchMarksIf* m_marks;
    float m_sampleRate;
    int m_numChannels;
    int m_N;
    int m_capacity;
    int m_minWin;
    CTBuffer<float> m_mono;
    CPitchTrack* m_tracker = nullptr;
    PitchTrackResult m_pitch;
    double m_period = 0.0;
    double m_nextMark = 0.0; // absolute position of the next mark
    int m_received = 0;      // input samples received since reset
};
