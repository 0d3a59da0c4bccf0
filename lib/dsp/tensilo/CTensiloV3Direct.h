#pragma once

// The hop driver runs a processing core one analysis hop at a time: it keeps the input the core
// has not consumed yet, hands the core exactly one input hop per hop, runs the core's sub-steps
// and collects the hop's output, and keeps the bookkeeping between input positions, output
// positions and the start-up delay. A caller that accepts a variable number of output frames per
// hop can use it directly; the block adapter turns it into fixed-size output blocks.

#include <dsp/tensilo/CTensiloCoreBase.h>
#include <dsp/tensilo/EngineMemory.h>
#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/BuffSrc.h>

class CTensiloV3DirectIf
{
public:
    virtual ~CTensiloV3DirectIf() = default;
    virtual int prime (const float* const* input, int numFrames, float* const* output) = 0;
    virtual int getStartDelay() const = 0;
    virtual int runStep() = 0;
    virtual int putInput (const float* const* input, int numFrames) = 0;
    virtual int getOutput (float* const* output) = 0;
    virtual int getNumSteps() = 0;
    virtual int getExpectedOutput() const = 0;
    virtual int getPrimingInput() const = 0;
    virtual int getInputForNextHop() const = 0;
    virtual int getMaxInput() const = 0;
    virtual int setFactorsKeepPitch (float* stretch, float pitch, bool continuous) = 0;
    virtual int setFactorsKeepStretch (float stretch, float* pitch, bool continuous) = 0;
    virtual int reset() = 0;
    virtual int getDelay() const = 0;
    virtual int flushHop (float* const* output) = 0;
    virtual int setStereoMode (int mode) = 0;
    virtual int setCutoff (float hz) = 0;
    virtual int setFreeze (bool freeze, bool advanceInput) = 0;
    virtual int syncToTarget (int inputPosition, int outputPosition, float* pitch, bool flag) = 0;
    virtual int getPositions (int* inputPosition, int* outputPosition) const = 0;
    virtual bool isTargetReached() const = 0;
};

class CTensiloV3Direct : public CTensiloV3DirectIf, public COstfAllocated
{
public:
    // Takes ownership of the core.
    CTensiloV3Direct (CTensiloCoreBase* core, int numChannels);
    ~CTensiloV3Direct() override;

    CTensiloV3Direct (const CTensiloV3Direct&) = delete;
    CTensiloV3Direct& operator= (const CTensiloV3Direct&) = delete;

    // Initialises the core and sizes the buffers; 0 or 1000001.
    int init();
    void release();

    int prime (const float* const* input, int numFrames, float* const* output) override;
    int getStartDelay() const override { return m_core->getStartDelay(); }
    int runStep() override;
    int putInput (const float* const* input, int numFrames) override;
    int getOutput (float* const* output) override;
    int getNumSteps() override { return m_core->getNumSteps (0); }
    int getExpectedOutput() const override { return m_hopOut; }
    int getPrimingInput() const override { return m_primed ? 0 : m_core->getPrimingInput(); }
    int getInputForNextHop() const override { return getInputForHop (0); }
    int getMaxInput() const override { return m_core->getMaxInput(); }
    int setFactorsKeepPitch (float* stretch, float pitch, bool continuous) override;
    int setFactorsKeepStretch (float stretch, float* pitch, bool continuous) override;
    int reset() override;
    int getDelay() const override;
    int flushHop (float* const* output) override;
    int setStereoMode (int mode) override;
    int setCutoff (float hz) override;
    int setFreeze (bool freeze, bool advanceInput) override;
    // Picks the stretch that brings input position `inputPosition` out at output position
    // `outputPosition` (both on the scales of getPositions) and arms the core's target there.
    // 5000002 before priming, 5000003 when either target is less than half a frame ahead.
    int syncToTarget (int inputPosition, int outputPosition, float* pitch, bool flag) override;
    int getPositions (int* inputPosition, int* outputPosition) const override;
    bool isTargetReached() const override { return m_core->isTargetReached(); }

    // putInput with a second stream that the core reads beside the main input while it runs the
    // hop; the rows are the caller's and must stay valid until the hop's last sub-step.
    int putInputWithAux (const float* const* input, int numFrames, const float* const* aux);

    // Input frames hop `hopsAhead` will take: 0 for a hop that repeats an analysed frame.
    int getInputForHop (int hopsAhead) const;
    // One whole hop: putInput, every sub-step, then the output stays in the work rows (see
    // getWork) when output is null. Returns the hop's output frames.
    int processHop (const float* const* input, int numFrames, float* const* output);
    // The rows the last hop's output is in.
    float* const* getWork() const { return m_work.getChannels(); }
    int getWorkLength() const { return m_work.getLength(); }
    CTensiloCoreBase* getCore() const { return m_core; }

private:
    void resetDriver();
    // Reads count frames of the pending input into the work rows, zeroing what is missing.
    void readIntoWork (int count);
    void runHop();
    int positionCorrection (int frames) const;

    int m_numChannels;
    CTensiloCoreBase* m_core;
    CBuffSrc m_input;
    CTBuffer<float> m_work;
    const float* const* m_aux = nullptr;
    int m_hopOut = 0;
    int m_flushRemaining = -1;
    int m_delayOffset = 0;
    int m_outCount = 0;
    bool m_primed = false;
    bool m_flushCountPending = true;
};
