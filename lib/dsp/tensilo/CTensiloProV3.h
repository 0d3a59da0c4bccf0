/*
 * Puts one CTensiloV3 behind the public interface and keeps no state besides the pointer to it. An
 * instance is constructed with its core, prepared with init() before use, and given release()
 * before it is deleted.
 */
#pragma once

// The engine's facade: forwards the interface to the block adapter, which owns the hop driver
// and the core.

#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/CTensiloV3.h>
#include <dsp/tensilo/EngineMemory.h>

// The interface's destructor is virtual, so a delete through an interface pointer still uses the
// operator delete chosen here.
class CTensiloProV3 : public CTensiloProV3If, public COstfAllocated
{
public:
    // Takes ownership of the core.
    CTensiloProV3 (CTensiloCoreBase* core, int maxFramesPerBlock, int numChannels);
    ~CTensiloProV3() override;

    // A copy would share m_adapter, and both destructors would delete it.
    CTensiloProV3 (const CTensiloProV3&) = delete;
    CTensiloProV3& operator= (const CTensiloProV3&) = delete;

    using COstfAllocated::operator new;
    using COstfAllocated::operator delete;

    int processData (const float* const* input, int numInputFrames, float** output) override;
    int getFramesNeeded() override { return m_adapter->getFramesNeeded(); }
    int getFramesNeeded (int numOutputFrames) override
    {
        return m_adapter->getFramesNeeded (numOutputFrames);
    }
    int getMaxFramesNeeded() override { return m_adapter->getMaxFramesNeeded(); }
    int setFactorsKeepPitch (float* stretch, float pitch, bool continuous) override;
    int setFactorsKeepStretch (float stretch, float* pitch, bool continuous) override;
    int setFormantFactor (float factor) override;
    int setEnvelopeOrder (int order) override;
    void reset() override { m_adapter->reset(); }
    int flushBuffer (float** output) override { return m_adapter->flushBuffer (output); }
    int getNumBufferedFrames() override { return m_adapter->getNumBufferedFrames(); }
    int setStereoMode (int mode) override { return m_adapter->setStereoMode (mode); }
    int getLatency() override { return m_adapter->getLatency(); }
    int setFreeze (bool freeze, bool advanceInput) override
    {
        return m_adapter->setFreeze (freeze, advanceInput);
    }

    void release() { m_adapter->release(); }
    // Separate from the constructor so that failure comes back as a code; createInstance destroys
    // the facade on a nonzero result.
    int init() { return m_adapter->init(); }
    CTensiloCoreBase* getCore() const { return m_adapter->getCore(); }

private:
    // Owned from constructor to destructor; release() does not delete it.
    CTensiloV3* m_adapter;
};
