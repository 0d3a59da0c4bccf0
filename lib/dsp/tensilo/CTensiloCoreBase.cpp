#include <dsp/tensilo/CTensiloCoreBase.h>
#include <dsp/tensilo/SampleRateClass.h>

#include <algorithm>
#include <cmath>

namespace
{
// The weights of the stereo coding: a sum channel that leans on the left and a difference
// channel, so that the phase vocoder's peaks (found on channel 0) see both sides.
constexpr float kLeftWeight = 0.6f;
constexpr float kRightWeight = 0.4f;
// The part of a hop the largest ratio of a repeated pass may reach.
constexpr float kMaxPassRatio = 4.0f;
} // namespace

CTensiloCoreBase::CTensiloCoreBase (int numChannels, float sampleRate, float minRatio)
    : m_minRatio (minRatio), m_sampleRate (sampleRate), m_cutoffHz (sampleRate / 2.0f),
      m_numChannels (numChannels)
{
    ostfInitCpuDispatch (-1);
    setSizes();
    m_analysisPosition = -m_frameSize / 2;
}

CTensiloCoreBase::~CTensiloCoreBase() = default;

int CTensiloCoreBase::frameSizeFor (float sampleRate)
{
    return 2048 << ostrel::tensilo::sampleRateClass (sampleRate);
}

void CTensiloCoreBase::setSizes()
{
    m_frameSize = frameSizeFor (m_sampleRate);
    m_halfFrame = m_frameSize / 2;
    // One eighth of the frame: the overlap the vocoder windows are designed for.
    m_analysisHop = m_synthesisHop = m_inputHop = m_outputHop = m_frameSize / 8;
}

int CTensiloCoreBase::init()
{
    setSizes();
    return initProcessing();
}

void CTensiloCoreBase::reset()
{
    m_inputHop = m_outputHop = m_analysisHop = m_synthesisHop = m_frameSize / 8;
    m_halfFrame = m_frameSize / 2;
    m_analysisPosition = -m_frameSize / 2;
    m_ratio = m_pitch = m_effectivePitch = m_invPitch = m_invRatio = m_unity = 1.0f;
    m_repeatCount = 1;
    m_repeatIndex = 0;
    m_firstAfterReset = true;
    m_freeze = false;
    m_advanceInputWhileFrozen = false;
    m_noResample = false;
    m_stepIndex = m_stepsNext = m_firstStep = m_delayChange = 0;
    m_maxDrift = 0.0f;
    m_outputTotal = m_actualOutput = m_nominalOutput = 0.0;
    resetProcessor (-m_frameSize / 2);
}

double CTensiloCoreBase::getAnalysisPosition() const
{
    const int passes = std::max (m_repeatCount, 1);
    const int pass = (m_repeatIndex + passes - 1) % passes;
    return m_analysisPosition + static_cast<double> (pass) / passes * m_inputHop;
}

int CTensiloCoreBase::getRepeatCountFor (float ratio) const
{
    if (!(ratio > m_maxSinglePassRatio))
        return 1;
    // Every count below ratio / kMaxPassRatio leaves a part above it, so the search starts there
    // and ends within a few steps; a ratio the cores refuse is counted as the largest they take.
    const float r = std::min (ratio, kMaxRatio);
    for (int n = std::max (2, static_cast<int> (r / kMaxPassRatio));; ++n)
    {
        const float part = r / static_cast<float> (n);
        if (part <= kMaxPassRatio && part != std::floor (part))
            return n;
    }
}

void CTensiloCoreBase::setOutputReference (double w, bool continuous, bool trackDelay)
{
    const double x = w - m_halfFrame * static_cast<double> (m_invRatio);
    const double shift = w * m_invPitch - w;
    if (!continuous || m_firstAfterReset)
    {
        m_actualOutput = m_nominalOutput = m_outputTotal - shift;
        if (trackDelay)
        {
            if (m_firstAfterReset)
            {
                m_firstDelayTerm = static_cast<int> (x);
                m_delayChange = 0;
            }
            else
            {
                m_delayChange = static_cast<int> (x - m_firstDelayTerm);
            }
        }
        m_effectivePitch = m_pitch;
    }
    else
    {
        m_nominalOutput = m_outputTotal - shift;
        if (trackDelay)
            m_delayChange = static_cast<int> (x - m_firstDelayTerm);
        m_effectivePitch = getDriftCorrectedPitch (m_actualOutput - m_nominalOutput);
    }
}

// encodeChannels and decodeChannels mirror each other; each keeps its own arithmetic for bit-exact output.
void CTensiloCoreBase::encodeChannels (float* const* channels, int numFrames)
{
    if (m_numChannels == 2)
    {
        if (m_stereoMode != 0)
            return;
        float* l = channels[0];
        float* r = channels[1];
        for (int i = 0; i < numFrames; ++i)
        {
            const float a = l[i];
            const float b = r[i];
            l[i] = kLeftWeight * a + kRightWeight * b;
            r[i] = kLeftWeight * a - kRightWeight * b;
        }
    }
    else if (m_numChannels > 2)
    {
        for (int c = m_numChannels - 2; c >= 0; --c)
            ostfAdd (channels[c], channels[c + 1], numFrames);
    }
}

// The mirror of encodeChannels, kept apart for bit-exact output.
void CTensiloCoreBase::decodeChannels (float* const* channels, int numFrames)
{
    if (m_numChannels == 2)
    {
        if (m_stereoMode != 0)
            return;
        float* l = channels[0];
        float* r = channels[1];
        for (int i = 0; i < numFrames; ++i)
        {
            const float s = l[i];
            const float d = r[i];
            l[i] = (s + d) / (2.0f * kLeftWeight);
            r[i] = (s - d) / (2.0f * kRightWeight);
        }
    }
    else if (m_numChannels > 2)
    {
        for (int c = 0; c < m_numChannels - 1; ++c)
            ostfSub (channels[c], channels[c + 1], numFrames);
    }
}

float CTensiloCoreBase::getDriftCorrectedPitch (double drift)
{
    if (static_cast<int> (drift) == 0)
    {
        m_maxDrift = 0.0f;
        return m_pitch;
    }
    m_maxDrift = std::max (m_maxDrift, kDriftMargin * static_cast<float> (std::fabs (drift)));
    const double d = std::max (3.0 * m_outputHop, static_cast<double> (m_maxDrift));
    const double correction =
        std::min<double> (kMaxDriftCorrection, std::max<double> (kMinDriftCorrection, (d + drift) / d));
    return static_cast<float> (m_pitch * correction);
}
