#include <dsp/tensilo/CTensiloSOLOV3.h>
#include <dsp/tensilo/CTensiloCoreBase.h>
#include <dsp/tensilo/EngineConstants.h>
#include <dsp/tensilo/SampleRateClass.h>

#include <algorithm>
#include <cmath>
#include <new>

using PSOLASynthForTensiloProV3::CPSOLASynthesis;

namespace
{
constexpr int kModeCorrelation = 4;
// Marks are dropped from the front once this many are held, keeping at least kMarksKept.
constexpr int kSoloMarkTrimCount = 1024;
using ostrel::tensilo::detail::kMarksKept;
using ostrel::tensilo::detail::kMinMarkSpacing;
constexpr int kMarkReserve = 64;
// The tracking analysis of mode 3 works with a base length of 2048 frames.
constexpr int kTrackingBaseLength = 2048;
using ostrel::tensilo::detail::kAnalysisType;

bool usableFactor (float f)
{
    return f > 0.0f && std::isfinite (f);
}
} // namespace

int CTensiloSOLOV3::frameSizeFor (float sampleRate)
{
    return 2048 << ostrel::tensilo::sampleRateClassFrom64k (sampleRate);
}

int CTensiloSOLOV3::minBufferFor (int blockSize, int frameSize)
{
    return std::max ({2 * blockSize, frameSize + frameSize / 2, frameSize / 2 + 2 * frameSize});
}

CTensiloSOLOV3::CTensiloSOLOV3 (int blockSize, int numChannels, float sampleRate, float minRatio, int mode)
    : m_blockSize (blockSize), m_maxBlockSize (blockSize),
      m_minBuffer (minBufferFor (blockSize, frameSizeFor (sampleRate))),
      m_frameSize (frameSizeFor (sampleRate)), m_stepSize (blockSize), m_numChannels (numChannels),
      m_sampleRate (sampleRate), m_minRatio (minRatio),
      m_minStretch (std::max (minRatio, 1.0f / CTensiloCoreBase::kMaxRatio)), m_maxInputAhead (m_frameSize),
      m_mode (mode)
{
    ostfInitCpuDispatch (-1);
}

CTensiloSOLOV3::~CTensiloSOLOV3()
{
    release();
}

int CTensiloSOLOV3::init()
{
    if (m_numChannels < 1 || m_numChannels > kMaxChannels || m_blockSize < 1)
        return kOutOfMemory;
    try
    {
        const bool correlationOnly = m_mode == kModeCorrelation;
        m_maxInputAhead = CPSOLAAnalysis::getMaxInputAhead (
            m_sampleRate, correlationOnly ? 0 : kTrackingBaseLength, !correlationOnly);
        if (m_maxInputAhead < 0)
            return kOutOfMemory;
        // Everything is sized for the most input getFramesNeeded can ask for, so that
        // processing never has to grow a buffer.
        m_analysisCapacity = getMaxFramesNeeded() + 2 * m_frameSize;
        const int synthesisCapacity =
            std::max (CPSOLASynthesis::kDefaultCapacity, 2 * m_analysisCapacity + CPSOLASynthesis::kHistory);

        if (CPitchMarksIf::createInstance (m_marks) != 0 ||
            m_marks->allocate (kSoloMarkTrimCount + m_analysisCapacity / kMinMarkSpacing + kMarkReserve) != 0)
            return kOutOfMemory;

        m_stepSize = m_blockSize;
        if (CPSOLASynthesis::create (m_synthesis, m_marks, m_blockSize, m_numChannels, synthesisCapacity) !=
            0)
            return kOutOfMemory;

        if (CPSOLAAnalysisIf::createInstance (m_analysis, m_marks, m_sampleRate,
                                              correlationOnly ? 0 : kTrackingBaseLength, m_numChannels,
                                              !correlationOnly, kAnalysisType, m_analysisCapacity) != 0)
            return kOutOfMemory;
        if (!correlationOnly)
            m_synthesis->setPlainGrains (true);
        m_silence.init (1, m_frameSize, true);
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    return kOk;
}

void CTensiloSOLOV3::release()
{
    CPSOLAAnalysisIf::destroyInstance (m_analysis);
    m_analysis = nullptr;
    CPSOLASynthesis::destroy (m_synthesis);
    CPitchMarksIf::destroyInstance (m_marks);
    m_marks = nullptr;
}

int CTensiloSOLOV3::processData (const float* const* input, int numInputFrames, float** output)
{
    if (m_analysis == nullptr || m_synthesis == nullptr || numInputFrames < 0)
        return -1;
    int n = numInputFrames;
    if (input != nullptr)
    {
        // Input that does not fit is refused whole rather than half taken.
        if (n > m_analysis->getFreeSpace() || n > m_synthesis->getInputSpace())
            return -1;
        // A block that needs no input is not the end of the input: only a missing input ends it.
        // An empty call would also let the analysis place marks without its pitch tracker.
        if (n > 0)
        {
            m_analysis->process (input, n);
            m_outputDue += static_cast<double> (n) * m_stretch;
        }
    }
    else
    {
        if (!m_flushed)
        {
            m_analysis->flush();
            m_flushed = true;
            appendSilence();
        }
        n = 0;
        input = nullptr;
    }

    for (int c = 0; c < m_blockSize; c += m_stepSize)
    {
        for (int ch = 0; ch < m_numChannels; ++ch)
            m_channels[ch] = output[ch] + c;
        const bool first = c == 0;
        if (m_synthesis->process (first ? input : nullptr, first ? n : 0, m_channels) == -1)
        {
            // After the end of the input the walk cannot complete another block: the frames it
            // has finished are the end of the sound, delivered as a short block.
            const int ready = m_flushed ? std::min (m_synthesis->getOutputReady(), m_blockSize - c) : 0;
            if (ready > 0)
            {
                m_synthesis->setOutputBlockOnly (ready);
                m_synthesis->process (nullptr, 0, m_channels);
                m_synthesis->setOutputBlockOnly (m_stepSize);
            }
            trimMarks();
            m_outputDelivered += c + ready;
            return c + ready > 0 ? c + ready : -1;
        }
    }
    trimMarks();
    m_outputDelivered += m_blockSize;
    return kOk;
}

void CTensiloSOLOV3::appendSilence()
{
    // Interpolated grains read a little beyond their period and wait until that input arrives;
    // after the end none will, so the synthesis is given silence to read instead.
    const float* rows[kMaxChannels];
    for (int ch = 0; ch < m_numChannels; ++ch)
        rows[ch] = m_silence[0];
    const int frames = std::min (m_silence.getLength(), m_synthesis->getInputSpace());
    m_synthesis->setOutputBlockOnly (0);
    m_synthesis->process (rows, frames, nullptr);
    m_synthesis->setOutputBlockOnly (m_stepSize);
}

void CTensiloSOLOV3::trimMarks()
{
    m_synthesis->trimMarks (kSoloMarkTrimCount, kMarksKept);
}

int CTensiloSOLOV3::getFramesNeeded()
{
    if (m_synthesis == nullptr || m_analysis == nullptr)
        return -1;
    m_stepSize = m_blockSize;
    const int r = m_synthesis->setOutputBlock (2 * m_blockSize);
    int need;
    if (r < 0)
    {
        // The marks do not reach far enough yet: enough input for the analysis to place marks
        // beyond the next two blocks. The analysis holds its look-ahead beyond the last mark it
        // places; the tracking one of mode 3 more than a frame, so a frame alone left the first
        // block without marks.
        const float speed = std::min (1.0f, m_stretch);
        int ahead = m_frameSize;
        if (const auto* full = dynamic_cast<const CPSOLAAnalysis*> (m_analysis))
            ahead = std::max (ahead, full->getInputAhead());
        need = std::max (static_cast<int> (static_cast<float> (m_frameSize) / speed) + ahead + m_blockSize,
                         m_minBuffer);
        // Never more than the buffers take: the rest of the need is asked for next time.
        need = std::min ({need, m_analysis->getFreeSpace(), m_synthesis->getInputSpace()});
    }
    else
    {
        need = r;
    }
    m_synthesis->setOutputBlockOnly (m_stepSize);
    m_framesNeeded = need;
    return need;
}

int CTensiloSOLOV3::getFramesNeeded (int numOutputFrames)
{
    // Two blocks are walked ahead, and a grain may reach two periods beyond them.
    // The caller's rows hold maxFramesPerBlock frames: more would be written past them.
    if (m_synthesis == nullptr || numOutputFrames < 1 || numOutputFrames > m_maxBlockSize ||
        2 * numOutputFrames + 2 * m_frameSize > m_synthesis->getOutputCapacity())
        return -1;
    m_blockSize = numOutputFrames;
    m_minBuffer = minBufferFor (numOutputFrames, m_frameSize);
    return getFramesNeeded();
}

int CTensiloSOLOV3::getMaxFramesNeeded()
{
    // The first need of the input: a frame at the smallest stretch, the analysis' look-ahead
    // beyond it (a frame at least; the tracking analysis looks further) and a block; then room
    // for a frame and a block more, which the synthesis' need for two blocks stays within.
    const double bound = static_cast<double> (m_frameSize) / m_minStretch +
                         std::max (m_frameSize, m_maxInputAhead) + m_frameSize + 2.0 * m_blockSize;
    return static_cast<int> (std::min (std::max (bound, static_cast<double> (m_minBuffer)), 1.0e9));
}

int CTensiloSOLOV3::setFactors (float stretch, float pitch)
{
    if (!usableFactor (stretch) || !usableFactor (pitch))
        return kInvalidArgument;
    // As the other modes: each factor within the cores' range, their product at least minRatio.
    // The input a block needs grows with 1 / stretch alone, so a stretch below the one the
    // buffers are sized for is refused too (a high pitch once let it through, and the need then
    // passed getMaxFramesNeeded).
    if (!CTensiloCoreBase::factorInRange (stretch) || !CTensiloCoreBase::factorInRange (pitch) ||
        !(stretch * pitch >= m_minRatio) || !(stretch >= m_minStretch))
        return kFactorsRejected;
    if (m_synthesis != nullptr)
    {
        m_synthesis->setStretch (stretch);
        m_synthesis->setPitch (pitch);
    }
    m_stretch = stretch;
    m_pitch = pitch;
    return kOk;
}

int CTensiloSOLOV3::setFactorsKeepPitch (float* stretch, float pitch, bool)
{
    if (stretch == nullptr)
        return kInvalidArgument;
    return setFactors (*stretch, pitch);
}

int CTensiloSOLOV3::setFactorsKeepStretch (float stretch, float* pitch, bool)
{
    if (pitch == nullptr)
        return kInvalidArgument;
    return setFactors (stretch, *pitch);
}

void CTensiloSOLOV3::reset()
{
    m_flushed = false;
    m_outputDue = m_outputDelivered = 0.0;
    m_stretch = 1.0f;
    m_pitch = 1.0f;
    if (m_analysis != nullptr)
        m_analysis->reset();
    if (m_synthesis != nullptr)
        m_synthesis->reset();
}

int CTensiloSOLOV3::flushBuffer (float** output)
{
    const double due = std::floor (m_outputDue - m_outputDelivered + 0.5);
    if (m_synthesis == nullptr || due < 1.0)
        return -1;
    const int r = processData (nullptr, 0, output);
    int count = r == kOk ? m_blockSize : std::max (r, 0);
    // The walk ends a grain or two short of the end (the last marks have no period after them):
    // the rest of the last grain's fade, then silence, up to the stretched end of the input.
    const int wanted = static_cast<int> (std::min<double> (due, m_blockSize));
    if (count < wanted)
    {
        for (int ch = 0; ch < m_numChannels; ++ch)
            m_channels[ch] = output[ch] + count;
        const int drained = m_synthesis->drainOutput (m_channels, wanted - count);
        m_outputDelivered += drained;
        count += drained;
    }
    // A full block beyond the end is cut back to the end.
    if (count > wanted)
    {
        m_outputDelivered -= count - wanted;
        count = wanted;
    }
    return count > 0 ? count : -1;
}

int CTensiloSOLOV3::getNumBufferedFrames()
{
    return m_synthesis != nullptr ? m_synthesis->getOutputReady() : 0;
}

int CTensiloSOLOV3::getLatency()
{
    return m_synthesis != nullptr ? static_cast<int> (m_synthesis->getLatency()) : 0;
}
