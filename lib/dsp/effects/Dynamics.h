#pragma once

#include <dsp/effects/DynamicsIf.h>
#include <dsp/vector/AnalysisBuffers.h>

#include <memory>

namespace oDynamics
{
class CDynamics : public CDynamicsIf
{
public:
    CDynamics (float sampleRate, int channels);
    virtual ~CDynamics();

    CDynamics (const CDynamics&) = delete;
    CDynamics& operator= (const CDynamics&) = delete;

    int process (const float* const* input, const float* const* sideChain, float* const* output,
                 int frames) override;
    int getMeters (int channel, float& gainReductionDb, float& levelDb) const override;
    int setMode (int mode) override;
    int getMode() const override { return m_mode; }
    int setStereoLink (bool linked) override;
    bool isStereoLinked() const override { return m_stereoLink; }
    int setParameter (int index, float value) override;
    float getParameter (int index) const override;
    int setBypass (bool bypass) override;
    bool isBypassed() const override { return m_bypass; }
    int reset() override;

    // Samples of look-ahead delay now in force (after the last process call).
    int getLookAheadSamples() const { return m_delaySamples; }
    int getDelayLineLength() const { return m_delayLines[0].getLength(); }

private:
    struct ChannelState
    {
        float meanSquare = 0.0f;
        float peakEnvelope = 0.0f;
        float slopeEstimate = -1.0f;
        float previousTarget = 0.0f;
        float smoothedGain = 0.0f;
        // Meters of the last block.
        float gainReductionDb = 0.0f;
        float levelDb = 0.0f;
        float rmsLevel = 0.0f;  // log10 units
        float peakLevel = 0.0f; // log10 units
    };

    void deriveParameters();
    // One step of the gain smoother towards `target`. A compressor attacks when its gain falls;
    // an expander or gate attacks when its gain rises (`fallingIsAttack` false).
    float smoothGain (ChannelState& state, float target, bool fallingIsAttack) const;
    float gainTarget (float peakLevel, float rmsLevel) const;

    float m_sampleRate;
    int m_channels;
    bool m_bypass = false;
    bool m_stereoLink = false;
    bool m_parametersChanged = true;
    const bool m_outputClip = true; // the limiter's output stays within [-1, 1]
    int m_mode = kCompressor;
    float m_parameters[NumParameters];

    std::unique_ptr<ChannelState[]> m_state;

    // Derived from the parameters at the start of process.
    float m_threshold = 0.0f; // log10 units
    float m_slope = 0.0f;
    float m_makeUp = 0.0f; // log10 units
    float m_lookAhead = 0.0f;
    int m_delaySamples = 0;
    float m_attack = 0.0f, m_attackComplement = 1.0f;
    float m_release = 0.0f, m_releaseComplement = 1.0f;
    // Fixed at construction.
    float m_average, m_averageComplement;
    float m_linkNormalisation;

    std::unique_ptr<CRingBuffer[]> m_delayLines;
};
} // namespace oDynamics
