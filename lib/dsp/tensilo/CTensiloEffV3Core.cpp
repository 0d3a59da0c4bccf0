/*
 * Stretches time with a phase vocoder whose synthesis hop differs from its analysis hop, then
 * resamples each finished hop by the pitch factor. After init, setFactors fixes the hops, the
 * passes per frame and the output time line; processStep then runs with the step numbers
 * m_stepIndex gives until a hop is complete. The repeat index ties the parts together: it decides
 * which hops take new input, which steps are skipped and how many steps getNumSteps counts. The
 * gap between actual and nominal output steers the resampling factor of the next hop.
 */
#include <dsp/tensilo/CTensiloEffV3Core.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/EngineConstants.h>

#include <algorithm>
#include <cmath>

namespace
{
using ostrel::tensilo::detail::kResamplerBlock;
constexpr int kHermite = 1;
// From this many passes per frame every bin is its own peak: the repeated frames of a large
// ratio would otherwise lock neighbouring bins to phases that no longer match.
constexpr int kPerBinRepeatCount = 7;
// The largest synthesis-to-analysis hop ratio each analysis hop (a fraction of the frame) serves:
// the synthesis hop must stay short enough that stretched frames still overlap well, so larger
// ratios take shorter analysis hops. Only the light vocoder uses a quarter frame.
constexpr float kQuarterHopMaxRatio = 1.5f;
constexpr float kEighthHopMaxRatio = 2.2f;
constexpr float kSixteenthHopMaxRatio = 3.2f;
constexpr float kThirtySecondHopMaxRatio = 5.2f;
} // namespace

template <typename Vocoder>
CTensiloEffCore<Vocoder>::CTensiloEffCore (int numChannels, float sampleRate, float minRatio)
    : CTensiloCoreBase (numChannels, sampleRate, minRatio),
      m_resampler (numChannels, kResamplerBlock, kHermite)
{
}

template <typename Vocoder> CTensiloEffCore<Vocoder>::~CTensiloEffCore() = default;

template <typename Vocoder> int CTensiloEffCore<Vocoder>::init()
{
    // The base sets the frame size and hops and then calls initProcessing, so the vocoder is set
    // up here; the resampler below needs the frame size too.
    if (CTensiloCoreBase::init() != 0)
        return 1;
    if (m_resampler.init (m_frameSize) != 0)
        return 1;
    m_resampler.reset();
    m_cutoffHz = m_sampleRate / 2.0f;
    m_stepsNext = kStagesPerChannel * m_numChannels;
    return 0;
}

template <typename Vocoder> int CTensiloEffCore<Vocoder>::initProcessing()
{
    if (m_vocoder.init (m_frameSize, m_analysisHop, m_synthesisHop, 1.0f, m_numChannels) != 0)
        return 1;
    // Qualified on purpose: this class's own reset would also reset m_resampler, which init has
    // not initialised yet at this point.
    CTensiloCoreBase::reset();
    return 0;
}

template <typename Vocoder> void CTensiloEffCore<Vocoder>::resetProcessor (int)
{
    m_vocoder.reset();
    if constexpr (kFull)
    {
        // The full vocoder takes its parameters with the mask on, whatever the current setting,
        // which is put back afterwards.
        const bool masked = m_vocoder.getMaskEnabled();
        m_vocoder.setMaskEnabled (true);
        m_vocoder.setParameters (m_frameSize, m_analysisHop, m_synthesisHop, 1.0f);
        m_vocoder.setMaskEnabled (masked);
    }
    else
    {
        m_vocoder.setParameters (m_frameSize, m_analysisHop, m_synthesisHop, 1.0f);
    }
}

template <typename Vocoder> void CTensiloEffCore<Vocoder>::reset()
{
    CTensiloCoreBase::reset();
    m_resampler.reset();
    // A cutoff set by the caller does not survive a reset; the next setFactors starts again from
    // half the sample rate.
    m_cutoffHz = m_sampleRate / 2.0f;
    m_stepsNext = kStagesPerChannel * m_numChannels;
}

template <typename Vocoder>
int CTensiloEffCore<Vocoder>::processStep (float* const* input, const float* const* auxInput,
                                           float* const* output, int step)
{
    const int stepsPerHop = kStagesPerChannel * m_numChannels;
    m_stepIndex = step;
    if (step == 0)
    {
        m_analysisPosition += m_inputHop;
        encodeChannels (input, m_inputHop);
    }
    // A repeated hop starts behind step 0 and so takes no input by itself. While frozen with
    // advancing input, the hop is consumed here instead, once per output hop.
    if (m_advanceInputWhileFrozen && m_repeatIndex != 0 && step == m_firstStep)
        consumeHop (input);

    if constexpr (kFull)
        m_vocoder.processStep (input, auxInput, output, step);
    else
        m_vocoder.processStep (input, output, step);

    // The index moves on before m_firstStep is worked out, because that must describe the coming
    // hop. A freeze holds it at 1, so the same analysed frame is repeated until the freeze ends.
    if (step % stepsPerHop == stepsPerHop - 1)
        m_repeatIndex = m_freeze ? 1 : (m_repeatIndex + 1) % m_repeatCount;
    if (m_repeatIndex != 0)
    {
        // The next channel reuses its analysed frame: straight to its phase propagation.
        if (step % kStagesPerChannel == kStagesPerChannel - 1)
            step += m_skippedStages;
        m_firstStep = m_skippedStages;
    }
    else
    {
        m_firstStep = 0;
    }
    // With two channels a full hop runs steps 0 to 9. A repeated one runs 3, 4, 8, 9: after step 4
    // the skip makes it 7 and the next index 8; after step 9 it makes 12, and 13 % 10 = 3 is the
    // first step again, which marks the end of the hop.
    m_stepIndex = (step + 1) % stepsPerHop;
    if (m_stepIndex != m_firstStep)
        return 0;

    m_stepsNext = (kStagesPerChannel - m_firstStep) * m_numChannels;
    // The drift is read before this hop is added. Nominal output then grows by the exact pitch and
    // actual output by the corrected one, so their difference is what the next hop corrects.
    const float f = getDriftCorrectedPitch (m_actualOutput - m_nominalOutput);
    m_firstAfterReset = false;
    m_effectivePitch = f;
    m_outputTotal += m_outputHop / m_pitch;
    m_nominalOutput += m_outputHop / m_pitch;
    m_actualOutput += m_outputHop / f;
    decodeChannels (output, m_outputHop);
    // The time line above has already advanced as if the hop were resampled; the caller gets the
    // raw synthesis hop and must resample it itself.
    if (m_noResample)
        return m_outputHop;
    return resample (output, m_outputHop, output, f);
}

template <typename Vocoder>
int CTensiloEffCore<Vocoder>::resample (float* const* input, int numFrames, float* const* output,
                                        float factor)
{
    // Never more output than the caller's rows hold (the resampler delays by two frames).
    const int fitting =
        static_cast<int> ((m_outputCapacity - kResamplerDelay - 1) * static_cast<double> (factor));
    const int frames = std::max (0, std::min (numFrames, fitting));
    return m_resampler.process (const_cast<float**> (input), frames, const_cast<float**> (output), factor);
}

template <typename Vocoder> void CTensiloEffCore<Vocoder>::consumeHop (float* const* input)
{
    encodeChannels (input, m_inputHop);
    m_analysisPosition += m_inputHop;
    for (int c = 0; c < m_numChannels; ++c)
    {
        // Negative steps number the channels from -1, since channel 0 as plain 0 would be the
        // ordinary first step.
        if constexpr (kFull)
            m_vocoder.processStep (input, nullptr, input, -(c + 1));
        else
            m_vocoder.processStep (input, input, -(c + 1));
    }
}

template <typename Vocoder> int CTensiloEffCore<Vocoder>::getNumSteps (int outputDeficit)
{
    if (outputDeficit == 0)
        return m_stepsNext;
    // Simulates coming hops on local copies of the time line until the output exceeds the deficit
    // by at least one whole frame. With hops of 64 frames at factor 1, a deficit of 100 takes two
    // hops, but 128 takes three, as x only reaches 0 after two.
    double x = -outputDeficit;
    double actual = m_actualOutput;
    double nominal = m_nominalOutput;
    int steps = 0;
    for (int k = 0; static_cast<int> (x) < 1; ++k)
    {
        steps += ((m_repeatIndex + k) % m_repeatCount == 0) ? getStepsFullHop() : getStepsRepeatedHop();
        const float f = getDriftCorrectedPitch (actual - nominal);
        actual += m_outputHop / f;
        nominal += m_outputHop / m_pitch;
        x += m_outputHop / f;
    }
    return steps;
}

// Changes the core's hops as well as the ratio passed in, so a caller that only wants an answer
// must save and restore them. It reads m_repeatCount, which therefore has to be up to date.
template <typename Vocoder> int CTensiloEffCore<Vocoder>::quantiseRatio (float* ratio)
{
    const float r = *ratio;
    const int n = m_frameSize;
    int hop = n / 4;
    if (m_repeatCount > 1 || r > m_maxSinglePassRatio)
        hop = n / 32;
    else if (!kFull && r <= kQuarterHopMaxRatio)
        hop = n / 4;
    else if (r <= kEighthHopMaxRatio)
        hop = n / 8;
    else if (r <= kSixteenthHopMaxRatio)
        hop = n / 16;
    else if (r <= kThirtySecondHopMaxRatio)
        hop = n / 32;
    else
        hop = n / 64;
    m_analysisHop = hop;
    // Cutting to whole frames shifts the ratio: with a frame of 4096 and a ratio of 1.9, the hop
    // is 512, the synthesis hop 972 and the realised ratio 1.8984375. The floor of 1 keeps the
    // ratio above zero, as setFactors divides by it.
    m_synthesisHop = std::max (1, static_cast<int> (static_cast<float> (hop) * r));
    *ratio = static_cast<float> (m_synthesisHop) / static_cast<float> (m_analysisHop);
    if constexpr (!kFull)
    {
        m_inputHop = m_analysisHop;
        m_outputHop = m_synthesisHop;
    }
    return m_synthesisHop;
}

template <typename Vocoder>
int CTensiloEffCore<Vocoder>::setFactors (float* stretch, float* pitch, bool keepStretch, bool continuous)
{
    const float r = *stretch * *pitch;
    // Refuses NaN and infinity with the ratios above kMaxRatio, which would never finish a block.
    if (!factorInRange (*stretch) || !factorInRange (*pitch) || !(r >= m_minRatio) || !(r <= kMaxRatio))
        return CTensiloProV3If::kFactorsRejected;

    int passes = 1;
    if (r <= m_maxSinglePassRatio)
    {
        if (!m_freeze && m_repeatCount != 1)
        {
            m_repeatIndex = 0;
            m_stepIndex = 0;
            m_stepsNext = kStagesPerChannel * m_numChannels;
        }
    }
    else
    {
        passes = getRepeatCountFor (r);
        if (passes != m_repeatCount)
        {
            // Another number of passes starts a new cycle with a full hop, since the old index may
            // lie outside the new count.
            m_repeatIndex = 0;
            m_stepIndex = 0;
            m_stepsNext = kStagesPerChannel * m_numChannels;
        }
    }

    // Must precede quantiseRatio, which picks the hop by this count. While frozen it is the true
    // number of passes here and returns to 2 at the end.
    m_repeatCount = passes;
    m_pitch = *pitch;
    m_invPitch = 1.0f / m_pitch;
    m_ratio = m_pitch * *stretch / static_cast<float> (passes);
    quantiseRatio (&m_ratio);
    m_invRatio = 1.0f / m_ratio;

    // The rounding of the hops has to go into one factor, and the caller's value is overwritten
    // with the one in effect. For stretch 1.9 at pitch 1 realised as 1.8984375, either the pitch
    // becomes about 0.9992 or the stretch becomes 1.8984375.
    if (keepStretch)
    {
        m_pitch = static_cast<float> (passes) * m_ratio / *stretch;
        m_invPitch = 1.0f / m_pitch;
        *pitch = m_pitch;
    }
    else
    {
        *stretch = m_ratio * m_invPitch * static_cast<float> (passes);
    }

    if (m_firstAfterReset)
    {
        if constexpr (kFull)
            m_firstAnalysisHop = m_analysisHop;
        // Consuming the half frame of priming input brings this position to zero.
        m_analysisPosition = -m_frameSize / 2;
    }

    m_vocoder.setParameters (m_frameSize, m_analysisHop, m_synthesisHop, m_ratio);
    // Nothing above the output's Nyquist frequency when pitching up.
    setCutoff (std::min (m_cutoffHz, m_sampleRate * 0.5f * m_invPitch), true);
    if constexpr (kFull)
        m_vocoder.setPerBinMode (passes >= kPerBinRepeatCount || m_freeze);
    else
        m_vocoder.setPerBinMode (passes >= kPerBinRepeatCount);
    m_inputHop = m_analysisHop;
    m_outputHop = m_synthesisHop;

    // The full core allows for hops that changed since the first factors: with a half frame of
    // 2048, a first hop of 512 and now 256, w is 1792.
    const double w = kFull ? static_cast<double> (m_halfFrame - m_firstAnalysisHop + m_analysisHop)
                           : static_cast<double> (m_halfFrame);
    setOutputReference (w, continuous, kFull);

    if (m_freeze)
        m_repeatCount = 2;
    return 0;
}

template <typename Vocoder> void CTensiloEffCore<Vocoder>::setCutoff (float hz, bool internal)
{
    // Only an outside call is remembered. The limit setFactors derives from the pitch is applied
    // but not stored, so the caller's cutoff returns when the pitch drops.
    if (!internal)
        m_cutoffHz = hz;
    const float relative = std::clamp (hz / m_sampleRate, 0.0f, 1.0f);
    m_vocoder.setNumBins (std::min (m_vocoder.getFftSize() / 2, static_cast<int> (relative * m_frameSize)));
}

template <typename Vocoder> int CTensiloEffCore<Vocoder>::setFreeze (bool freeze, bool advanceInput)
{
    if (freeze != m_freeze)
    {
        if (freeze)
        {
            // Freezing works by repeating a frame through the same counter as large ratios, so the
            // two cannot be combined and the freeze is refused.
            if (m_repeatCount > 1)
            {
                m_freeze = false;
                m_advanceInputWhileFrozen = false;
                return CTensiloProV3If::kInvalidArgument;
            }
            m_vocoder.setPerBinMode (true);
            m_repeatCount = 2;
        }
        else
        {
            m_vocoder.setPerBinMode (false);
            m_repeatIndex = 0;
            m_firstStep = 0;
            m_stepIndex = 0;
            m_repeatCount = 1;
        }
        m_freeze = freeze;
        m_stepsNext = (kStagesPerChannel - m_firstStep) * m_numChannels;
    }
    // Outside the change check, so that input advance can be switched during a running freeze.
    m_advanceInputWhileFrozen = freeze && advanceInput;
    return 0;
}

template <typename Vocoder> void CTensiloEffCore<Vocoder>::scaleHops (float factor)
{
    // Scales the current hops, so repeated calls multiply until new factors set them afresh. The
    // factor must leave both hops at least 1, or getNumSteps would never reach its deficit.
    m_synthesisHop = m_outputHop = static_cast<int> (m_synthesisHop * factor);
    m_analysisHop = m_inputHop = static_cast<int> (m_analysisHop * factor);
    m_vocoder.setParameters (m_frameSize, m_analysisHop, m_synthesisHop, m_ratio);
}

template <typename Vocoder> int CTensiloEffCore<Vocoder>::getStartDelay() const
{
    const int delay =
        m_actualOutput != m_nominalOutput ? m_frameSize / 2 : static_cast<int> (m_frameSize / 2 * m_invPitch);
    return delay + (m_noResample ? 0 : kResamplerDelay);
}

template <typename Vocoder> int CTensiloEffCore<Vocoder>::getMaxInput() const
{
    // Input for the priming and one output hop at the smallest ratio, plus one hop. With priming
    // 2048, both hops 512 and minRatio 0.5 this gives 10 hops, and 5632 frames are returned.
    const double perOutput =
        (getPrimingInput() + m_outputHop) / (m_inputHop * static_cast<double> (m_minRatio));
    return static_cast<int> (m_inputHop * (perOutput + 1.0));
}

template <typename Vocoder> bool CTensiloEffCore<Vocoder>::isInputHop (int hopsAhead) const
{
    return (hopsAhead + m_repeatIndex) % m_repeatCount == 0 || m_advanceInputWhileFrozen;
}

template <typename Vocoder> int CTensiloEffCore<Vocoder>::setTarget (int inputPosition, bool flag)
{
    if constexpr (kFull)
    {
        const int hop = m_vocoder.getAnalysisHop();
        const int half = hop / 2;
        // Splits the position into the nearest hop and a signed rest: 700 with hop 512 gives hop 1
        // and rest 188. The lower bound matters only for negative positions, where % yields a
        // negative value.
        const int remainder = std::max (-half, (inputPosition + half) % hop - half);
        m_vocoder.setTarget (inputPosition, remainder, flag);
        return (inputPosition + half) / hop;
    }
    else
    {
        return CTensiloCoreBase::setTarget (inputPosition, flag);
    }
}

template <typename Vocoder> bool CTensiloEffCore<Vocoder>::isTargetReached() const
{
    if constexpr (kFull)
        return m_vocoder.getTargetPosition() <= m_vocoder.getTargetOffset();
    else
        return CTensiloCoreBase::isTargetReached();
}

template <typename Vocoder> float CTensiloEffCore<Vocoder>::getDriftCorrectedPitch (double drift)
{
    if constexpr (kFull)
        return CTensiloCoreBase::getDriftCorrectedPitch (drift);
    else
    {
        // No running maximum and no dead zone: a steady, gentle pull towards the exact pitch.
        const double d = std::max<double> (m_frameSize / 2, kDriftMargin * std::fabs (drift));
        // Too much output raises the pitch and shortens the next hops. With a frame of 4096 and a
        // drift of 512 frames, d is 2048 and the correction 1.25; at -4096, d is 5120 and the
        // result 0.2 is held at 0.5.
        const double correction =
            std::min<double> (kMaxDriftCorrection, std::max<double> (kMinDriftCorrection, (d + drift) / d));
        return static_cast<float> (m_pitch * correction);
    }
}

void CTensiloEffV3Core::setSplitFrequency (float hz)
{
    const float relative = std::clamp (hz / m_sampleRate, 0.0f, 1.0f);
    m_vocoder.setSplitBin (static_cast<int> (relative * m_frameSize));
}

// The templates are defined in this source file only, so another vocoder type needs its
// instantiation here and the matching extern line in the header.
template class CTensiloEffCore<CPhaseVocoderV3>;
template class CTensiloEffCore<CPhaseVocoderV3mobile>;
