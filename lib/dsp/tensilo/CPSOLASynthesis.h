#pragma once

// Pitch-synchronous overlap-add resynthesis. The synthesis walks the pitch marks that the PSOLA
// analysis placed on the same input stream: for every output period it takes the grain around
// the mark nearest to the current analysis time, fades it in over the period before the mark
// and out over the period after it, and lays it down one period divided by the pitch factor
// after the previous grain; the analysis time advances by that interval divided by the stretch
// factor. Adjacent grains overlap with complementary fades, so a steady periodic input comes out
// with its waveform intact and its repetition rate scaled by the pitch factor.
//
// Positions are absolute input frames counted from the last reset, as the analysis counts them.
// All buffers are allocated by init; process never allocates. A block that does not fit the input
// buffer, or an output block that does not fit the output buffer, is refused with -1 instead.

#include <dsp/tensilo/CPitchMarks.h>
#include <dsp/tensilo/EngineMemory.h>
#include <dsp/vector/AnalysisBuffers.h>

namespace PSOLASynthForTensiloProV3
{
class CPSOLASynthesisIf
{
public:
    virtual ~CPSOLASynthesisIf() = default;

    // Starts the walk at the mark for `position`; empties the buffers. Returns the analysis time.
    virtual int locate (int position) = 0;
    virtual void reset() = 0;
    // Keeps the mark indices valid after the owner dropped marks from the front of the list.
    virtual void shiftMarks (int delta) = 0;
    // Appends numFrames input frames and writes one output block. 0, or -1 when the marks run out
    // before the block is complete (nothing is written then and the output waits for more marks)
    // or when the block does not fit the buffers (nothing is consumed then). A null output with an
    // output block of 0 only takes the input.
    virtual int process (const float* const* input, int numFrames, float* const* output) = 0;
    virtual int setOutputBlock (int frames) = 0;
    // Input frames the next process needs beyond what is buffered; -1 when the marks run out.
    virtual int getInputNeeded() = 0;
    virtual void setPitch (float pitch) = 0;
    virtual void setPlainGrains (bool plain) = 0;
    virtual void setStretch (float stretch) = 0;
    virtual void setSegmentMode (int mode) = 0;
    virtual void setMaxSegment (int frames) = 0;
    virtual void setStrengthThreshold (float threshold) = 0;
    virtual int getOutputReady() const = 0;
    // Transient strength of the mark at the analysis time, -1 without one.
    virtual float getCurrentValue() const = 0;
    virtual float getCurrentEnergy() const = 0;
    virtual float getCurrentFlatness() const = 0;
    virtual void setFreeze (bool freeze) = 0;
    // Input position of the next output frame to be read.
    virtual double getLatency() const = 0;
    // Anchors the next output frame to be read at input position t; returns the analysis time.
    virtual float setAnalysisTime (double t) = 0;
    virtual void setOutputBlockOnly (int frames) = 0;
    virtual int getMarkIndex() const = 0;
};

class CPSOLASynthesis : public CPSOLASynthesisIf, public COstfAllocated
{
public:
    static constexpr int kMaxChannels = 48;
    // Frames kept before the start of the input and output rows: grains reach back into them.
    static constexpr int kHistory = 8192;
    static constexpr int kDefaultCapacity = 131072;
    static constexpr int kKernelLength = 768;
    static constexpr int kKernelPhases = 256;
    static constexpr int kFadeLength = 16384;

    // Builds and initialises a synthesis over `marks` (not owned). capacity 0 takes the default;
    // it sizes the input and, unless outputCapacity is given, the output. 0, 1000001 when memory
    // is lacking, 5000003 for a missing list or an unusable count.
    static int create (CPSOLASynthesis*& out, CPitchMarksIf* marks, int outputBlock, int numChannels,
                       int capacity, int outputCapacity = 0);
    static void destroy (CPSOLASynthesis*& p);

    ~CPSOLASynthesis() override;

    CPSOLASynthesis (const CPSOLASynthesis&) = delete;
    CPSOLASynthesis& operator= (const CPSOLASynthesis&) = delete;

    int locate (int position) override;
    void reset() override;
    void shiftMarks (int delta) override;
    int process (const float* const* input, int numFrames, float* const* output) override;
    int setOutputBlock (int frames) override;
    int getInputNeeded() override;
    void setPitch (float pitch) override;
    void setPlainGrains (bool plain) override { m_interpolate = !plain; }
    void setStretch (float stretch) override;
    void setSegmentMode (int mode) override { m_segmentMode = mode; }
    void setMaxSegment (int frames) override { m_maxSegment = frames; }
    void setStrengthThreshold (float threshold) override { m_strengthThreshold = threshold; }
    int getOutputReady() const override { return m_walk.outputReady; }
    float getCurrentValue() const override;
    float getCurrentEnergy() const override;
    float getCurrentFlatness() const override;
    void setFreeze (bool freeze) override;
    double getLatency() const override;
    float setAnalysisTime (double t) override;
    void setOutputBlockOnly (int frames) override { m_outputBlock = frames; }
    int getMarkIndex() const override { return m_walk.lastMarkIndex; }

    // With reuse on, the last mark serves (with the period of the grain before) however far the
    // walk has come, for an owner that sets the analysis time anew before every block; off, it
    // serves only until the walk passes it, and the walk then waits for the next mark.
    void setReuseLastMark (bool reuse) { m_reuseLastMark = reuse; }

    // After the end of the input, when the walk has no mark left: the next `frames` frames of
    // the output as they stand (the fade of the last grain, then silence), without walking on.
    // At most the output capacity; returns the frames written.
    int drainOutput (float* const* output, int frames);

    // Once the list holds more than `above` marks, drops the oldest ones the walk has passed,
    // keeping at least `keep`, and shifts its indices to match.
    void trimMarks (int above, int keep);

    float getStretch() const { return m_stretch; }
    float getPitch() const { return m_pitch; }
    float getCutoff() const { return m_cutoff; }
    int getKernelStep() const { return m_kernelStep; }
    double getAnalysisTime() const { return m_walk.analysisTime; }
    int getInputCapacity() const { return m_inputCapacity; }
    // Input frames the next process can take at least.
    int getInputSpace() const { return m_inputCapacity - m_inputFill; }
    int getOutputCapacity() const { return m_outputCapacity; }
    int getRepeatCount() const { return m_walk.repeatCount; }
    const float* getKernel() const { return m_kernel; }
    const float* getFadeTable() const { return m_fadeTable; }

private:
    CPSOLASynthesis (CPitchMarksIf* marks, int outputBlock, int numChannels, int capacity,
                     int outputCapacity);
    int init();
    // Copies `block` frames of the output rows out (when output is given) and moves the rest up.
    void takeOutput (float* const* output, int block);

    // Where the mark walk stands; getInputNeeded runs it on a copy.
    struct Walk
    {
        double analysisTime = 0.0;
        int outputFill = 0;
        int outputReady = 0;
        int outPeriod = 0;
        int inPeriod = 0;
        int markPosition = 0;
        int previousMarkPosition = 0;
        int markIndex = 0;
        int lastMarkIndex = 0;
        int repeatCount = 1;
        bool inSegment = false;
    };

    // One grain of the walk: finds the mark, lays the grain down when `write` is set and moves the
    // walk on. Returns the last input position the grain reads (exclusive), or -1 when no usable
    // mark is held.
    int step (Walk& w, bool write);
    int findMark (const Walk& w) const;
    int nearestMark (int from, double time) const;
    // Output frames the walk may write beyond its fill position for a grain of the given period.
    int outputReach (int outPeriod) const;

    void layPlainGrain (int mark, int rise, int fall, int writePos);
    void layInterpolatedGrain (int mark, int rise, int fall, int writePos);
    void copySegment (int mark, int rise, int length, int writePos);
    // Input sample at absolute position pos of channel c; zero outside what is held.
    float inputAt (int c, int pos) const;
    float interpolatedAt (int c, double pos) const;
    void zeroOutput (int from, int to);
    void trimInput();

    CPitchMarksIf* m_marks;
    float* m_inputRows[kMaxChannels] = {};
    float* m_outputRows[kMaxChannels] = {};
    CTBuffer<float> m_input;
    CTBuffer<float> m_output;
    float m_fadeStep = 1.0f;
    float m_stretch = 1.0f;
    float m_invStretch = 1.0f;
    float m_pitch = 1.0f;
    float m_invPitch = 1.0f;
    float m_strengthThreshold = 0.7f;
    float m_pitchBelowOne = 1.0f;
    float m_pitchAboveOne = 1.0f;
    float m_stretchAboveOne = 1.0f;
    float m_cutoff = 0.99f;
    float m_kaiserBeta = 9.0f;
    float m_sincCutoff = 0.90234375f;
    float* m_kernel = nullptr;
    float* m_kernelSlope = nullptr;
    float* m_fadeTable = nullptr;
    CTBuffer<float> m_tables;
    Walk m_walk;
    int m_numChannels;
    int m_inputCapacity;
    int m_outputCapacity;
    int m_outputBlock;
    int m_inputFill = 0;
    int m_inputOffset = 0;
    // Output frames written or zeroed so far; everything beyond is zero.
    int m_outputEnd = 0;
    int m_maxSegment = 1024;
    int m_kernelLength = kKernelLength;
    int m_kernelPhases = kKernelPhases;
    int m_kernelStep = 256 * 128;
    int m_fadeLength = kFadeLength;
    bool m_frozen = false;
    bool m_interpolate = true;
    bool m_reuseLastMark = false;
    int m_segmentMode = 0;
};
} // namespace PSOLASynthForTensiloProV3
