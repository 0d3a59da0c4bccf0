#include <dsp/tensilo/CTensiloProCore.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/EngineConstants.h>

#include <algorithm>
#include <cmath>
#include <new>

using PSOLASynthForTensiloProV3::CPSOLASynthesis;

namespace
{
constexpr int kResamplerFailed = 1;
using ostrel::tensilo::detail::kResamplerBlock;
// The mark analysis of this core runs without pitch tracking at its default analysis length.
constexpr int kAnalysisBaseLength = -1;
using ostrel::tensilo::detail::kAnalysisType;
constexpr float kStrengthThreshold = 0.7f;
// Marks are dropped from the front once this many are held, keeping at least kMarksKept.
constexpr int kMarkTrimCount = 256;
using ostrel::tensilo::detail::kMarksKept;
constexpr int kMinMarkCapacity = 2048;
using ostrel::tensilo::detail::kMinMarkSpacing;
// Above this stretch the split frequency rises with the cube of (stretch - 1).
constexpr float kSplitRiseStretch = 2.0f;
// The sub-steps of a hop: 0 split, 1 mark analysis, 2 PSOLA synthesis, then the inner hops,
// then the resampling.
constexpr int kStepSplit = 0;
constexpr int kStepAnalysis = 1;
constexpr int kStepSynthesis = 2;
constexpr int kFirstInnerStep = 3;
} // namespace

CTensiloProCore::CTensiloProCore (int numChannels, float sampleRate, float minRatio)
    : CTensiloCoreBase (numChannels, sampleRate, minRatio),
      m_resampler (numChannels, kResamplerBlock, CFastResample::kModeHermite)
{
}

CTensiloProCore::~CTensiloProCore()
{
    release();
}

void CTensiloProCore::release()
{
    CPSOLAAnalysisIf::destroyInstance (m_analysis);
    m_analysis = nullptr;
    CPSOLASynthesis::destroy (m_synthesis);
    CPitchMarksIf::destroyInstance (m_marks);
    m_marks = nullptr;
    if (m_splitter != nullptr)
        CFFTSplitV3::destroy (m_splitter);
    delete m_innerDriver; // deletes the inner core
    m_innerDriver = nullptr;
    m_innerCore = nullptr;
}

int CTensiloProCore::initProcessing()
{
    CTensiloCoreBase::reset();
    return CTensiloProV3If::kOk;
}

int CTensiloProCore::getSplitHop() const
{
    return m_splitter != nullptr ? m_splitter->getHop() : m_splitLength / 2;
}

int CTensiloProCore::init()
{
    if (m_numChannels < 1 || m_numChannels > kMaxChannels)
        return CTensiloProV3If::kOutOfMemory;
    CTensiloCoreBase::init();
    try
    {
        m_innerCore = new CTensiloEffV3Core (m_numChannels, m_sampleRate, m_minRatio);
        m_innerDriver = new CTensiloV3Direct (m_innerCore, m_numChannels);
        if (m_innerDriver->init() != 0)
            return CTensiloProV3If::kOutOfMemory;

        m_splitLength = m_frameSize / 4;
        // Room for a hop of every kind: the split band, the PSOLA result and the inner output of
        // up to the largest single-pass ratio.
        const int rows = 2 * m_frameSize;
        m_upperBuffer.init (m_numChannels, rows, true);
        m_fullBuffer.init (m_numChannels, rows, true);
        if (!m_fullQueue.init (m_numChannels, m_frameSize / 2, 0, true))
            return CTensiloProV3If::kOutOfMemory;

        // Sizes for the split hop, which is the outer input hop at every ratio.
        m_inputHop = m_splitLength / 2;
        m_maxInput = getMaxInput();

        // The marks ahead of the synthesis never span more than the input a hop driver holds.
        const int markCapacity =
            std::max (kMinMarkCapacity, kMarkTrimCount + (m_maxInput + m_frameSize) / kMinMarkSpacing);
        if (CPitchMarksIf::createInstance (m_marks) != 0 || m_marks->allocate (markCapacity) != 0)
            return CTensiloProV3If::kOutOfMemory;
        if (m_resampler.init (m_frameSize) != 0)
            return kResamplerFailed;
        if (CPSOLAAnalysisIf::createInstance (m_analysis, m_marks, m_sampleRate, kAnalysisBaseLength,
                                              m_numChannels, false, kAnalysisType, m_maxInput) != 0)
            return CTensiloProV3If::kOutOfMemory;
        // The output rows hold one hop of the largest single-pass ratio and the grains beyond it.
        if (CPSOLASynthesis::create (m_synthesis, m_marks, m_synthesisHop, m_numChannels, 4 * m_maxInput,
                                     4 * m_frameSize) != 0)
            return CTensiloProV3If::kOutOfMemory;
        m_synthesis->setPlainGrains (true);
        m_synthesis->setStrengthThreshold (kStrengthThreshold);
        // Every hop sets the walk's time from the vocoder's, so a walk that reaches the newest
        // mark repeats it for the rest of the hop instead of leaving the hop without its upper
        // band: the switch to the vocoder alone and back cancelled tones above the split.
        m_synthesis->setReuseLastMark (true);

        if (CFFTSplitV3::create (m_splitter, m_sampleRate, m_numChannels, kSplitFrequency, m_splitLength,
                                 m_maxInput) != 0)
            return CTensiloProV3If::kOutOfMemory;
    }
    catch (const std::bad_alloc&)
    {
        return CTensiloProV3If::kOutOfMemory;
    }
    hybridReset();
    return CTensiloProV3If::kOk;
}

void CTensiloProCore::reset()
{
    CTensiloCoreBase::reset();
    hybridReset();
}

void CTensiloProCore::hybridReset()
{
    if (m_innerDriver == nullptr)
        return;
    m_resampler.reset();
    m_innerDriver->reset();
    m_analysis->reset(); // also empties the mark list
    m_splitter->reset();
    m_synthesis->reset();
    m_synthesis->setStrengthThreshold (kStrengthThreshold);
    m_fullQueue.reset (false);
    for (int c = 0; c < m_numChannels; ++c)
    {
        ostfZero (m_upperBuffer[c], m_upperBuffer.getLength());
        ostfZero (m_fullBuffer[c], m_fullBuffer.getLength());
    }
    m_innerCore->setNoResample (true);
    setInnerSplitFrequency (1.0f);
    m_stepsNext = kFixedSteps;
    m_hopScale = 1.0f;
    m_splitFrames = 0;
    m_auxOffset = 0;
    m_innerStep = 0;
    m_noInput = false;
    m_upperValid = false;
    refreshHops();
}

void CTensiloProCore::refreshHops()
{
    m_analysisHop = m_innerCore->getAnalysisHop();
    m_synthesisHop = m_innerCore->getSynthesisHop();
    m_inputHop = std::max (m_analysisHop, getSplitHop());
    m_outputHop = m_synthesisHop * std::max (1, m_inputHop / std::max (m_analysisHop, 1));
    m_innerSteps = m_innerDriver->getNumSteps();
    m_innerStepsPerHop = countInnerSteps();
    m_stepsNext = m_innerStepsPerHop + kFixedSteps;
}

int CTensiloProCore::countInnerSteps() const
{
    // Each inner hop takes its sub-steps plus one for collecting its output. Only the first inner
    // hop's count is known for certain; the others follow from the repeat cycle.
    const int hops = std::max (1, m_inputHop / std::max (m_analysisHop, 1));
    const int passes = std::max (1, m_innerCore->getRepeatCount());
    const bool frozen = m_innerCore->getFreeze();
    int repeatIndex = m_innerCore->getRepeatIndex();
    int total = 0;
    for (int i = 0; i < hops; ++i)
    {
        int steps;
        if (i == 0)
            steps = m_innerDriver->getNumSteps();
        else
            steps = repeatIndex != 0 ? m_innerCore->getStepsRepeatedHop() : m_innerCore->getStepsFullHop();
        total += steps + 1;
        repeatIndex = frozen ? 1 : (repeatIndex + 1) % passes;
    }
    return total;
}

void CTensiloProCore::setInnerSplitFrequency (float stretch)
{
    float hz = kSplitFrequency;
    if (stretch > kSplitRiseStretch)
    {
        const float over = stretch - 1.0f;
        hz = std::min (kSplitFrequency * over * over * over, m_sampleRate / 2.0f);
    }
    m_innerSplitFrequency = hz;
    m_innerCore->setSplitFrequency (hz);
}

int CTensiloProCore::setFactors (float* stretch, float* pitch, bool keepStretch, bool continuous)
{
    if (m_innerDriver == nullptr)
        return CTensiloProV3If::kInvalidArgument;
    const float s = *stretch;
    const float p = *pitch;
    if (!factorInRange (s) || !factorInRange (p) || !(s * p >= m_minRatio) || !std::isfinite (s * p))
        return CTensiloProV3If::kFactorsRejected;

    float ratio = s * p;
    const bool mask = m_innerCore->getMaskEnabled();
    m_innerCore->setMaskEnabled (true);
    const int status = m_innerDriver->setFactorsKeepPitch (&ratio, 1.0f, false);
    m_innerCore->setMaskEnabled (mask);
    if (status != 0)
        return CTensiloProV3If::kFactorsRejected;

    m_pitch = p;
    m_invPitch = 1.0f / p;
    // ratio now holds the realised stretch of the inner core over all its passes.
    if (keepStretch)
    {
        m_pitch = ratio / s;
        m_invPitch = 1.0f / m_pitch;
        *pitch = m_pitch;
    }
    else
    {
        *stretch = ratio * m_invPitch;
    }
    const float realisedStretch = ratio * m_invPitch;

    // The upper band is stretched by the whole ratio at pitch 1 and resampled with the rest.
    m_synthesis->setStretch (ratio);
    // Nothing above the output's Nyquist frequency when pitching up.
    m_innerCore->setCutoff (m_sampleRate * 0.5f * m_invPitch, true);

    refreshHops();
    m_ratio = m_innerCore->getRatio();
    m_invRatio = 1.0f / m_ratio;
    setInnerSplitFrequency (realisedStretch);

    if (m_firstAfterReset)
    {
        m_firstAnalysisHop = m_analysisHop;
        m_analysisPosition = -m_frameSize / 2;
    }
    setOutputReference (static_cast<double> (m_halfFrame + m_analysisHop - m_firstAnalysisHop), continuous,
                        true);
    return CTensiloProV3If::kOk;
}

void CTensiloProCore::setCutoff (float hz, bool)
{
    if (m_innerDriver != nullptr)
        m_innerDriver->setCutoff (hz);
}

int CTensiloProCore::setFreeze (bool freeze, bool advanceInput)
{
    if (m_innerDriver == nullptr)
        return CTensiloProV3If::kInvalidArgument;
    if (m_innerDriver->setFreeze (freeze, advanceInput) != 0)
        return CTensiloProV3If::kInvalidArgument;
    m_freeze = m_innerCore->getFreeze();
    m_advanceInputWhileFrozen = m_innerCore->getAdvanceInputWhileFrozen();
    refreshHops();
    return CTensiloProV3If::kOk;
}

double CTensiloProCore::getAnalysisPosition() const
{
    return m_innerCore->getAnalysisPosition() - getSplitHop();
}

double CTensiloProCore::getDelay() const
{
    return m_innerDriver->getDelay() - getSplitHop();
}

int CTensiloProCore::setFormantFactor (float factor)
{
    if (m_splitter != nullptr)
        m_splitter->setFormantFactor (factor);
    return CTensiloProV3If::kOk;
}

float CTensiloProCore::getFormantFactor() const
{
    return m_splitter != nullptr ? m_splitter->getFormantFactor() : 0.0f;
}

int CTensiloProCore::setEnvelopeOrder (int order)
{
    if (m_splitter != nullptr)
        m_splitter->setEnvelopeOrder (order);
    return CTensiloProV3If::kOk;
}

int CTensiloProCore::getEnvelopeOrder() const
{
    return m_splitter != nullptr ? m_splitter->getEnvelopeOrder() : 0;
}

void CTensiloProCore::scaleHops (float factor)
{
    m_innerCore->scaleHops (factor);
    m_hopScale = factor;
    refreshHops();
}

int CTensiloProCore::getInputHop() const
{
    return isInputHop (0) ? std::max (m_analysisHop, m_inputHop) : 0;
}

int CTensiloProCore::getRepeatIndex() const
{
    return m_innerCore->getRepeatIndex();
}

int CTensiloProCore::getRepeatCount() const
{
    return m_innerCore->getRepeatCount();
}

bool CTensiloProCore::getAdvanceInputWhileFrozen() const
{
    return m_innerCore->getAdvanceInputWhileFrozen();
}

bool CTensiloProCore::getFreeze() const
{
    return m_innerCore->getFreeze();
}

bool CTensiloProCore::isTargetReached() const
{
    return m_innerCore->isTargetReached();
}

int CTensiloProCore::setTarget (int inputPosition, bool flag)
{
    return m_innerCore->setTarget (inputPosition, flag);
}

int CTensiloProCore::getStartDelay() const
{
    // The inner core's delay in its own output frames, all resampled by the pitch factor; the
    // resampler adds its own two frames. Priming covers the splitter's delay, except that the
    // inner core is primed in split hops: where its own hop is shorter, it has taken the
    // difference more input before its first output.
    const double ratio = static_cast<double> (m_innerCore->getRatio()) * m_innerCore->getRepeatCount();
    const double innerDelay =
        m_innerCore->getStartDelay() + (getSplitHop() - m_innerCore->getAnalysisHop()) * ratio;
    return static_cast<int> (innerDelay * m_invPitch) + kResamplerDelay;
}

int CTensiloProCore::getMaxInput() const
{
    // The hops of the inner core at minRatio, without touching its state.
    CTensiloEffV3Core* inner = m_innerCore;
    const Hops saved = inner->getHops();
    float ratio = m_minRatio;
    inner->quantiseRatio (&ratio);
    const int ha = std::max (1, inner->getAnalysisHop());
    const int hs = inner->getSynthesisHop();
    inner->setHops (saved);
    const int inputHop = std::max (ha, getSplitHop());
    const int outputHop = hs * std::max (1, inputHop / ha);
    const double perOutput = (getPrimingInput() + outputHop) / (inputHop * static_cast<double> (m_minRatio));
    return static_cast<int> (inputHop * (perOutput + 1.0));
}

int CTensiloProCore::quantiseRatio (float* ratio)
{
    // Answers for the ratio without changing the inner core, whose hops follow setFactors only.
    const Hops saved = m_innerCore->getHops();
    const int hs = m_innerCore->quantiseRatio (ratio);
    const int ha = std::max (1, m_innerCore->getAnalysisHop());
    m_innerCore->setHops (saved);
    m_analysisHop = ha;
    m_synthesisHop = hs;
    m_inputHop = std::max (ha, getSplitHop());
    m_outputHop = hs * std::max (1, m_inputHop / ha);
    return hs;
}

int CTensiloProCore::getStepsRepeatedHop() const
{
    return m_innerCore->getStepsFullHop() + m_stepsNext + 1;
}

int CTensiloProCore::getStepsFullHop() const
{
    return (getSplitHop() / std::max (1, m_innerCore->getFrameSize64())) *
               (m_innerCore->getStepsFullHop() + 1) +
           m_stepsNext;
}

bool CTensiloProCore::isInputHop (int hopsAhead) const
{
    if (m_innerCore->getAdvanceInputWhileFrozen())
        return true;
    const int n = std::max (1, std::max (m_analysisHop, m_inputHop) / std::max (m_analysisHop, 1));
    bool consumes = false;
    for (int i = hopsAhead * n; i < (hopsAhead + 1) * n && !consumes; ++i)
        consumes = m_innerCore->isInputHop (i);
    return consumes && m_fullQueue.getNumFramesAvailable() < (hopsAhead + 1) * m_inputHop;
}

int CTensiloProCore::getNumSteps (int outputDeficit)
{
    if (outputDeficit == 0)
        return m_innerStepsPerHop + kFixedSteps;
    // Whole hops until their output covers the deficit.
    double x = -outputDeficit;
    double actual = m_actualOutput;
    double nominal = m_nominalOutput;
    int steps = 0;
    for (int k = 0; static_cast<int> (x) < 1 && k < 1 << 16; ++k)
    {
        steps += m_innerStepsPerHop + kFixedSteps;
        const float f = getDriftCorrectedPitch (actual - nominal);
        actual += m_outputHop / f;
        nominal += m_outputHop / m_pitch;
        x += m_outputHop / f;
    }
    return steps;
}

int CTensiloProCore::resample (float* const* input, int numFrames, float* const* output, float factor)
{
    // Never more output than the caller's rows hold (the resampler delays by two frames).
    const int fitting =
        static_cast<int> ((m_outputCapacity - kResamplerDelay - 1) * static_cast<double> (factor));
    const int frames = std::max (0, std::min (numFrames, fitting));
    return m_resampler.process (const_cast<float**> (input), frames, const_cast<float**> (output), factor);
}

float* const* CTensiloProCore::rowsAt (CTBuffer<float>& buffer, int offset, float** rows)
{
    for (int c = 0; c < m_numChannels; ++c)
        rows[c] = buffer[c] + offset;
    return rows;
}

void CTensiloProCore::trimMarks()
{
    m_synthesis->trimMarks (kMarkTrimCount, kMarksKept);
}

void CTensiloProCore::consumeHop (float* const* input)
{
    const int frames = m_splitter->process (input, m_fullBuffer.getChannels(), m_upperBuffer.getChannels(),
                                            m_inputHop, 0.0f);
    if (frames > 0)
    {
        m_analysis->process (m_upperBuffer.getChannels(), frames);
        m_synthesis->setOutputBlockOnly (0);
        m_synthesis->process (m_upperBuffer.getChannels(), frames, nullptr);
        trimMarks();
        m_fullQueue.setInput (m_fullBuffer.getChannels(), frames);
        m_fullQueue.flushInput();
    }
    const int hop = m_innerCore->getAnalysisHop();
    while (m_fullQueue.getNumFramesAvailable() >= hop)
    {
        m_fullQueue.read (m_fullBuffer.getChannels(), hop);
        m_innerCore->consumeHop (m_fullBuffer.getChannels());
    }
}

int CTensiloProCore::processStep (float* const* input, const float* const*, float* const* output, int step)
{
    return processStep (input, output, step);
}

int CTensiloProCore::processStep (float* const* input, float* const* output, int step)
{
    const int count = m_innerStepsPerHop + kFixedSteps;
    m_stepIndex = (step + 1) % count;

    if (step == kStepSplit)
    {
        m_splitFrames = 0;
        if (isInputHop (0))
            m_splitFrames = m_splitter->process (input, m_fullBuffer.getChannels(),
                                                 m_upperBuffer.getChannels(), m_inputHop, 0.0f);
        if (m_splitFrames > 0)
        {
            m_fullQueue.setInput (m_fullBuffer.getChannels(), m_splitFrames);
            m_fullQueue.flushInput();
        }
        const bool repeating = m_innerCore->getRepeatCount() > 1 || m_innerCore->getAdvanceInputWhileFrozen();
        if (repeating || m_hopScale > 1.0f)
            m_innerCore->setMaskEnabled (false);
        else if (m_innerCore->getRepeatIndex() == 0 && m_hopScale == 1.0f)
            m_innerCore->setMaskEnabled (true);
        m_auxOffset = 0;
        m_innerStep = 0;
        m_noInput = false;
        return 0;
    }
    if (step == kStepAnalysis)
    {
        if (m_splitFrames > 0)
            m_analysis->process (m_upperBuffer.getChannels(), m_splitFrames);
        trimMarks();
        return 0;
    }
    if (step == kStepSynthesis)
    {
        // The PSOLA result starts at the centre of the frame the inner core analyses next.
        m_synthesis->setAnalysisTime (m_innerCore->getAnalysisPosition() + m_innerCore->getAnalysisHop());
        m_synthesis->setOutputBlockOnly (m_outputHop);
        m_upperValid = m_synthesis->process (m_upperBuffer.getChannels(), m_splitFrames,
                                             m_upperBuffer.getChannels()) == 0;
        ++m_hopCount;
        if (!m_upperValid)
            ++m_missedUpperHops;
        // Without a PSOLA result the vocoder resynthesises the whole band itself.
        m_innerCore->setSecondInput (m_upperValid && m_hopScale <= 1.0f);
        m_splitFrames = 0;
        m_stageBase = kFirstInnerStep;
        return 0;
    }
    if (step < count - 1)
    {
        if (m_noInput)
            return 0;
        if (m_innerStep == 0)
        {
            const int need = m_innerDriver->getInputForNextHop();
            float* const* fullRows = m_fullBuffer.getChannels();
            if (need > 0 && !m_fullQueue.read (fullRows, need))
            {
                m_noInput = true;
                return 0;
            }
            float* const* aux = rowsAt (m_upperBuffer, m_auxOffset, m_auxRows);
            // The inner core codes its input channels; the auxiliary rows get the same coding.
            m_innerCore->encodeChannels (aux, m_synthesisHop);
            m_innerSteps = m_innerDriver->getNumSteps();
            m_innerDriver->putInputWithAux (need > 0 ? fullRows : nullptr, need, aux);
        }
        if (m_innerStep < m_innerSteps)
        {
            m_innerDriver->runStep();
            ++m_innerStep;
        }
        else
        {
            finishInnerHop();
        }
        return 0;
    }

    // Last step: the hop's output, resampled by the pitch factor.
    if (m_innerStep > 0 && !m_noInput)
        finishInnerHop();
    m_fullQueue.flushInput();
    const int produced = m_auxOffset;
    refreshHops();
    const float f = getDriftCorrectedPitch (m_actualOutput - m_nominalOutput);
    m_effectivePitch = f;
    m_actualOutput += produced / f;
    m_nominalOutput += produced / m_pitch;
    m_outputTotal += produced / m_pitch;
    m_firstAfterReset = false;
    m_hopScale = std::max (m_hopScale, 1.0f);
    m_stepIndex = 0;
    if (produced <= 0)
        return 0;
    return resample (m_upperBuffer.getChannels(), produced, output, f);
}

void CTensiloProCore::finishInnerHop()
{
    float* const* rows = rowsAt (m_upperBuffer, m_auxOffset, m_rows);
    const int produced = m_innerDriver->getOutput (rows);
    m_auxOffset += produced;
    m_stageBase += m_innerSteps + 1;
    m_innerStep = 0;
}
