#include <dsp/tensilo/CTensiloV3.h>
#include <dsp/tensilo/CTensiloProV3If.h>

#include <algorithm>
#include <cmath>

namespace
{
// Samples beyond +96 dB over full scale are clipped there: larger finite values overflow the
// vocoders' spectra to infinity, and the phases worked out from them become NaN.
constexpr float kMaxInputLevel = 65536.0f;
} // namespace

CTensiloV3::CTensiloV3 (CTensiloCoreBase* core, int maxFrames, int numChannels)
    : m_driver (core, numChannels), m_outFrames (maxFrames), m_maxFrames (maxFrames),
      m_numChannels (numChannels)
{
    ostfInitCpuDispatch (-1);
}

CTensiloV3::~CTensiloV3() = default;

int CTensiloV3::init()
{
    if (m_numChannels < 1 || m_numChannels > kMaxChannels)
        return CTensiloProV3If::kOutOfMemory;
    if (m_driver.init() != 0)
        return CTensiloProV3If::kOutOfMemory;
    const int frameSize = getCore()->getFrameSize();
    m_maxFramesNeeded = std::max (computeMaxFramesNeeded(), 1);
    const int inputCapacity = m_maxFramesNeeded;
    // One block plus the largest hop the driver can deliver (its work rows bound it).
    const int outputCapacity = std::max (frameSize, m_maxFrames) + m_driver.getWorkLength();
    if (!m_input.init (m_numChannels, inputCapacity, 0, true) ||
        !m_output.init (m_numChannels, outputCapacity, 0, true))
        return CTensiloProV3If::kOutOfMemory;
    m_work.init (m_numChannels, std::max (2 * frameSize, inputCapacity), true);
    resetBuffers();
    return 0;
}

void CTensiloV3::resetBuffers()
{
    m_input.reset (false);
    m_output.reset (false);
    for (int c = 0; c < m_work.getNumChannels(); ++c)
        ostfZero (m_work[c], m_work.getLength());
    m_outAccum = 0;
    m_framesNeeded = 0;
    m_firstCall = true;
    m_outputDue = m_outputDelivered = 0.0;
}

int CTensiloV3::reset()
{
    resetBuffers();
    m_stretchSet = m_stretchActive = m_pitch = 1.0f;
    return m_driver.reset();
}

int CTensiloV3::outputPerHop() const
{
    const CTensiloCoreBase* core = getCore();
    const int perHop = static_cast<int> (core->getOutputHop() / core->getEffectivePitch() - 1.0f);
    // A hop always yields at least one frame; a count of 0 would never reach the block.
    return std::max (perHop, 1);
}

int CTensiloV3::computeNeed() const
{
    const int perHop = outputPerHop();
    int have = m_output.getNumFramesAvailable();
    int need = -m_input.getNumFramesAvailable();
    if (m_firstCall)
    {
        have += perHop - m_driver.getStartDelay();
        need += m_driver.getPrimingInput();
    }
    for (int i = 0; have < m_outFrames; ++i)
    {
        need += m_driver.getInputForHop (i);
        have += perHop;
    }
    return need;
}

int CTensiloV3::getFramesNeeded()
{
    // The caller's input buffer holds getMaxFramesNeeded frames. That bound is replayed at
    // minRatio and pitch 1; factors it does not foresee (a high pitch makes the hops short, a
    // drift correction shorter still, mode 0's repeated passes) can count more. Such a block is
    // given the bound, and the hops beyond the input run on silence, as after the end of the
    // input: a gap in the sound instead of a read past the caller's buffer.
    m_framesNeeded = std::clamp (computeNeed(), 0, getMaxFramesNeeded());
    if (m_framesNeeded != 0)
        m_stretchActive = m_stretchSet;
    return m_framesNeeded;
}

int CTensiloV3::getFramesNeeded (int numOutputFrames)
{
    if (numOutputFrames > m_maxFrames)
        return -1;
    m_outFrames = numOutputFrames;
    return getFramesNeeded();
}

int CTensiloV3::getMaxFramesNeeded()
{
    return m_maxFramesNeeded > 0 ? m_maxFramesNeeded : computeMaxFramesNeeded();
}

int CTensiloV3::computeMaxFramesNeeded()
{
    CTensiloCoreBase* core = getCore();
    const CTensiloCoreBase::Hops saved = core->getHops();
    float ratio = core->getMinRatio();
    const int synthesisHop = core->quantiseRatio (&ratio);
    const int perHopIn = core->getAnalysisHop();
    core->setHops (saved);

    const int step = std::max (static_cast<int> (synthesisHop - 1.0f), 1);
    int total = core->getPrimingInput();
    for (int k = -m_driver.getStartDelay(); k < m_maxFrames; k += step)
        total += perHopIn;
    return total;
}

void CTensiloV3::readInput (int count)
{
    const int available = std::min (count, m_input.getNumFramesAvailable());
    if (available > 0)
        m_input.read (m_work.getChannels(), available);
    // A NaN or infinite sample is taken as silence: one would otherwise spread through every
    // later frame of the vocoders and reach their float-to-int conversions.
    for (int c = 0; c < m_numChannels; ++c)
        for (int i = 0; i < available; ++i)
        {
            float& v = m_work[c][i];
            v = std::isfinite (v) ? std::clamp (v, -kMaxInputLevel, kMaxInputLevel) : 0.0f;
        }
    if (count > available)
        for (int c = 0; c < m_numChannels; ++c)
            ostfZero (m_work[c] + available, count - available);
}

void CTensiloV3::collect (int produced)
{
    if (produced <= 0)
        return;
    m_outAccum += produced;
    if (m_outAccum < 1)
        return;
    // The first frames of this hop may still belong to the start-up delay.
    const int keep = std::min (m_outAccum, produced);
    const int skip = produced - keep;
    float* rows[kMaxChannels];
    float* const* work = m_driver.getWork();
    for (int c = 0; c < m_numChannels; ++c)
        rows[c] = work[c] + skip;
    m_output.setInput (rows, keep);
    m_output.flushInput();
}

int CTensiloV3::process (const float* const* input, int numInputFrames, float* const* output)
{
    if (numInputFrames < m_framesNeeded || numInputFrames < 0)
        return CTensiloProV3If::kInvalidArgument;
    // Surplus input is kept only while the input buffer has room for it.
    const int consumed = computeNeed();
    if (numInputFrames - consumed > m_input.getCapacity())
        return CTensiloProV3If::kInvalidArgument;

    if (numInputFrames > 0)
        m_input.setInput (input, numInputFrames);

    if (m_firstCall)
    {
        const int priming = m_driver.getPrimingInput();
        readInput (priming);
        const int produced = m_driver.prime (m_work.getChannels(), priming, nullptr);
        if (produced < 0)
        {
            m_input.flushInput();
            return produced;
        }
        collect (produced);
        m_firstCall = false;
    }

    // Bounded: every hop adds at least one frame; the bound only guards against a core that
    // produces nothing.
    const int maxHops = 4 * (m_outFrames + getCore()->getFrameSize());
    for (int hops = 0; m_output.getNumFramesAvailable() < m_outFrames && hops < maxHops; ++hops)
    {
        const int take = m_driver.getInputForNextHop();
        readInput (take);
        collect (m_driver.processHop (m_work.getChannels(), take, nullptr));
    }

    const int available = std::min (m_output.getNumFramesAvailable(), m_outFrames);
    m_output.read (output, available);
    for (int c = 0; c < m_numChannels; ++c)
        if (available < m_outFrames)
            ostfZero (output[c] + available, m_outFrames - available);

    // The check above only estimates what the hops take; input the buffer cannot keep would be
    // lost, and its rest would go on pointing into the caller's rows. Further hops take it while
    // their output fits; that output is served with the next blocks.
    for (int hops = 0; m_input.getNumFramesAvailable() > m_input.getCapacity() && hops < maxHops &&
                       m_output.getCapacity() - m_output.getNumFramesAvailable() >= m_driver.getWorkLength();
         ++hops)
    {
        const int take = m_driver.getInputForNextHop();
        readInput (take);
        collect (m_driver.processHop (m_work.getChannels(), take, nullptr));
    }
    // Never left holding the caller's rows: what still does not fit is dropped, oldest first.
    const int excess = m_input.getNumFramesAvailable() - m_input.getCapacity();
    if (excess > 0)
        m_input.advance (excess);
    m_input.flushInput();
    // A frozen block repeats sound: it stands for itself, not for the input it may pass over.
    m_outputDue += getCore()->getFreeze() ? static_cast<double> (m_outFrames)
                                          : static_cast<double> (numInputFrames) * m_stretchSet;
    m_outputDelivered += m_outFrames;
    return 0;
}

bool CTensiloV3::stretchFits (float stretch) const
{
    // The input a block needs grows with 1 / stretch alone: the buffers are sized for a stretch of
    // at least minRatio (as in the solo modes). A high pitch once let a smaller stretch through,
    // and its blocks needed many times the input bound.
    return stretch >= getCore()->getMinRatio();
}

int CTensiloV3::setFactorsKeepPitch (float* stretch, float pitch, bool continuous)
{
    if (!stretchFits (*stretch))
        return CTensiloProV3If::kFactorsRejected;
    const int status = m_driver.setFactorsKeepPitch (stretch, pitch, continuous);
    if (status != 0)
        return status;
    m_stretchSet = *stretch;
    m_pitch = pitch;
    if (m_firstCall)
        m_outAccum = -m_driver.getStartDelay();
    return 0;
}

int CTensiloV3::setFactorsKeepStretch (float stretch, float* pitch, bool continuous)
{
    if (!stretchFits (stretch))
        return CTensiloProV3If::kFactorsRejected;
    const int status = m_driver.setFactorsKeepStretch (stretch, pitch, continuous);
    if (status != 0)
        return status;
    m_stretchSet = stretch;
    m_pitch = *pitch;
    if (m_firstCall)
        m_outAccum = -m_driver.getStartDelay();
    return 0;
}

int CTensiloV3::flushBuffer (float* const* output)
{
    const double due = std::max (std::floor (m_outputDue - m_outputDelivered + 0.5), 0.0);
    const int wanted = static_cast<int> (std::min<double> (m_outFrames, due));
    while (m_output.getNumFramesAvailable() < wanted)
    {
        const int produced = m_driver.flushHop (nullptr);
        if (produced <= 0)
            break;
        collect (produced);
    }
    const int available = std::min (m_output.getNumFramesAvailable(), wanted);
    if (available == 0)
        return -1;
    const int count = std::min (available, m_outFrames);
    m_output.read (output, count);
    m_outputDelivered += count;
    return count;
}

int CTensiloV3::getLatency() const
{
    return static_cast<int> (static_cast<float> (m_driver.getDelay()) -
                             static_cast<float> (m_output.getNumFramesAvailable()) / m_stretchActive);
}
