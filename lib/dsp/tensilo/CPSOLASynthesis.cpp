/*
 * Builds output by cutting grains from buffered input at pitch marks and overlapping them at a new
 * spacing, so pitch and duration change independently. process() stores input, then calls step()
 * until the requested block is final; takeOutput() hands the block out and moves the rest to the
 * front. A Walk holds the state between grains: the input time, the marks last used and the output
 * write position. getInputNeeded() runs the same step() on a copy of the Walk to predict demand
 * without writing. Mark positions and analysis time are absolute input frames, converted through
 * m_inputOffset, while output positions count from the next block's start.
 */
#include <dsp/tensilo/CPSOLASynthesis.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/tensilo/EngineFactory.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using ostf::MathConstants;

namespace PSOLASynthForTensiloProV3
{
namespace
{
// Fixed-point scale of kernelStep: table entries per input sample times 128.
constexpr float kKernelStepScale = 128.0f;
// The Bessel series stops once a term falls below this share of the sum.
constexpr double kBesselTolerance = 1e-21;
// Dropping old input costs a move of everything held; it waits until this much can go at once.
constexpr int kTrimThreshold = 2048;
// Output beyond the grain being written that may be zeroed: up to one output period beyond.
constexpr int kZeroedPeriods = 2;

// Sums the power series of the modified Bessel function I0, which shapes the Kaiser window in
// init(). Each term comes from the one before, so no factorial is formed: for x = 2 the terms are
// 1, 1, 0.25, 0.028 and so on, adding up to about 2.28.
double besselI0 (double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double halfX = 0.5 * x;
    for (int k = 1; k < 1000; ++k)
    {
        term *= (halfX / k) * (halfX / k);
        sum += term;
        if (term < kBesselTolerance * sum)
            break;
    }
    return sum;
}

// Fade-table step for a fade over n frames: from the first entry to the last.
float fadeStepFor (int n)
{
    // The last frame n - 1 lands on the last table entry. Below two frames that division would
    // have a divisor of zero or less, so a fixed step is returned; a one-frame fade then reads
    // just entry 0.
    return n >= 2 ? static_cast<float> (CPSOLASynthesis::kFadeLength - 1) / static_cast<float> (n - 1)
                  : static_cast<float> (CPSOLASynthesis::kFadeLength);
}

int fadeIndex (int j, float step)
{
    // Rounds to the nearest entry; the clamp keeps float rounding at the end of a long fade inside
    // the table.
    const int i = static_cast<int> (static_cast<float> (j) * step + 0.5f);
    return std::min (i, CPSOLASynthesis::kFadeLength - 1);
}
} // namespace

int CPSOLASynthesis::create (CPSOLASynthesis*& out, CPitchMarksIf* marks, int outputBlock, int numChannels,
                             int capacity, int outputCapacity)
{
    // Cleared before the checks, so refused arguments leave a null pointer. Zero is accepted for
    // either capacity and selects a default in the constructor.
    out = nullptr;
    if (marks == nullptr || numChannels < 1 || numChannels > kMaxChannels || outputBlock < 0 ||
        capacity < 0 || outputCapacity < 0)
        return CTensiloProV3If::kInvalidArgument;
    return createInitialised (out, CTensiloProV3If::kOk, CTensiloProV3If::kOutOfMemory,
                              [&] (CPSOLASynthesis*& p)
                              {
                                  p = new CPSOLASynthesis (marks, outputBlock, numChannels, capacity,
                                                           outputCapacity);
                                  return p->init();
                              });
}

void CPSOLASynthesis::destroy (CPSOLASynthesis*& p)
{
    delete p;
    p = nullptr;
}

// A zero outputCapacity follows the input capacity: 8192 and 0 give 8192 for both, while 0 and 0
// give kDefaultCapacity for both.
CPSOLASynthesis::CPSOLASynthesis (CPitchMarksIf* marks, int outputBlock, int numChannels, int capacity,
                                  int outputCapacity)
    : m_marks (marks), m_numChannels (numChannels),
      m_inputCapacity (capacity > 0 ? capacity : kDefaultCapacity),
      m_outputCapacity (outputCapacity > 0 ? outputCapacity : (capacity > 0 ? capacity : kDefaultCapacity)),
      m_outputBlock (outputBlock)
{
    ostfInitCpuDispatch (-1);
}

CPSOLASynthesis::~CPSOLASynthesis() = default;

int CPSOLASynthesis::init()
{
    // Rows hold the history in front of the part the walk addresses.
    m_input.init (m_numChannels, kHistory + m_inputCapacity, true);
    m_output.init (m_numChannels, kHistory + m_outputCapacity, true);
    for (int c = 0; c < m_numChannels; ++c)
    {
        // These pointers sit kHistory frames into each row, so indices down to -kHistory are
        // valid. Grains use them to reach back before the first held frame or the block start.
        m_inputRows[c] = m_input[c] + kHistory;
        m_outputRows[c] = m_output[c] + kHistory;
    }

    m_tables.init (3, kFadeLength, true);
    m_kernel = m_tables[0];
    m_kernelSlope = m_tables[1];
    m_fadeTable = m_tables[2];

    const double beta = m_kaiserBeta;
    const double i0Beta = besselI0 (beta);
    // The limit of sin (cutoff * x) / x at x = 0, set apart because the loop's formula would
    // divide by zero there.
    m_kernel[0] = m_sincCutoff;
    for (int i = 1; i < kKernelLength; ++i)
    {
        // r runs from just above 0 to 1 across the table, so the window falls from nearly 1 to 1 /
        // I0 (beta). The max() below stops rounding from passing a negative number to sqrt.
        const double r = static_cast<double> (i) / (kKernelLength - 1);
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
        const double x = MathConstants<double>::pi * static_cast<double> (i) / kKernelPhases;
        m_kernel[i] = static_cast<float> (window * std::sin (m_sincCutoff * x) / x);
    }
    // Stored differences let interpolatedAt() blend neighbouring entries with one multiplication.
    // The last entry has no successor, so its slope is 0.
    for (int i = 0; i + 1 < kKernelLength; ++i)
        m_kernelSlope[i] = m_kernel[i + 1] - m_kernel[i];
    m_kernelSlope[kKernelLength - 1] = 0.0f;

    for (int i = 0; i < kFadeLength; ++i)
    {
        // Rises from 0 to 1 as a cubed sine, about 0.354 halfway. Falling sides use one minus this
        // value (0.646 there), so a fall and a rise of equal length over the same frames add up to
        // 1.
        const double s =
            std::sin (MathConstants<double>::pi / 2.0 * static_cast<double> (i) / (kFadeLength - 1));
        m_fadeTable[i] = static_cast<float> (s * s * s);
    }

    reset();
    return CTensiloProV3If::kOk;
}

// Returns to the start of a stream at pitch 1 and stretch 1, leaving the block size and segment
// settings as they are. The freeze is lifted before setStretch(), which would otherwise set the
// inverse stretch to 0.
void CPSOLASynthesis::reset()
{
    m_walk = Walk{};
    m_frozen = false;
    setStretch (1.0f);
    setPitch (1.0f);
    for (int c = 0; c < m_numChannels; ++c)
    {
        // Clearing uses the old fill counts, so it must come before they are set to 0 below.
        ostfZero (m_input[c], kHistory + m_inputFill);
        ostfZero (m_output[c], kHistory + m_outputEnd);
    }
    m_inputFill = 0;
    m_inputOffset = 0;
    m_outputEnd = 0;
    m_fadeStep = 1.0f;
}

// Jumps to a new input position: the next frame fed in counts as `position`, while the walk starts
// at the mark nearest to it. With marks at 900 and 1120 and position 1000 it returns 900, and the
// grain's reads before 1000 find silence. Without marks it returns `position`. Pitch, stretch and
// freeze stay as set.
int CPSOLASynthesis::locate (int position)
{
    const int n = m_marks->getNumMarks();
    const int idx = n > 0 ? nearestMark (0, position) : -1;
    for (int c = 0; c < m_numChannels; ++c)
    {
        ostfZero (m_input[c], kHistory + m_inputFill);
        ostfZero (m_output[c], kHistory + m_outputEnd);
    }
    m_walk = Walk{};
    m_walk.lastMarkIndex = std::max (idx, 0);
    m_walk.markIndex = m_walk.lastMarkIndex;
    m_walk.analysisTime = idx >= 0 ? m_marks->getPosition (idx) : position;
    m_inputFill = 0;
    m_inputOffset = position;
    m_outputEnd = 0;
    return static_cast<int> (m_walk.analysisTime);
}

// Keeps the walk's indices on the same marks after the front of the list was cut; delta is then
// negative. Whoever shortens the list must call this, or the walk would continue from later marks.
void CPSOLASynthesis::shiftMarks (int delta)
{
    // An index that would fall off the front restarts the search at the first mark kept.
    m_walk.markIndex = std::max (0, m_walk.markIndex + delta);
    m_walk.lastMarkIndex = std::max (0, m_walk.lastMarkIndex + delta);
}

void CPSOLASynthesis::trimMarks (int above, int keep)
{
    // Only marks behind the walk go: dropping by count alone could take marks it still stands
    // on or walks over.
    const int count = m_marks->getNumMarks();
    if (count <= above)
        return;
    // At least one mark in front of lastMarkIndex stays. With 100 marks, keep 32 and lastMarkIndex
    // 50, the drop is min (68, 49) = 49, and the walk's index becomes 1.
    const int drop = std::min (count - keep, m_walk.lastMarkIndex - 1);
    if (drop <= 0)
        return;
    m_marks->keepLast (count - drop);
    shiftMarks (-drop);
}

void CPSOLASynthesis::setPitch (float pitch)
{
    // Written as a negated comparison so that NaN is refused too; the previous pitch then stays in
    // force.
    if (!(pitch > 0.0f) || !std::isfinite (pitch))
        return;
    m_pitch = pitch;
    m_invPitch = 1.0f / pitch;
    // At pitch 2 this is 128 * 128 = 16384, or 128 table entries per input sample. At pitch 1 and
    // below it stays at 256 * 128 = 32768.
    m_kernelStep = static_cast<int> (std::min (256.0f, 256.0f * m_invPitch) * kKernelStepScale + 0.5f);
    m_cutoff = 0.99f * std::min (m_invPitch, 1.0f);
    // At pitch 0.5 this becomes 2 and m_pitchAboveOne 0.5; from pitch 1 upwards both are 1.
    m_pitchBelowOne = std::max (m_invPitch, 1.0f);
    m_pitchAboveOne = 1.0f / m_pitchBelowOne;
}

// Input time advances by 1 / stretch per output frame, so stretch 2 moves it half a frame. While
// frozen the new value is only remembered, and setFreeze (false) puts it into effect.
void CPSOLASynthesis::setStretch (float stretch)
{
    if (!(stretch > 0.0f) || !std::isfinite (stretch))
        return;
    m_stretch = stretch;
    m_invStretch = m_frozen ? 0.0f : 1.0f / stretch;
    m_stretchAboveOne = std::max (m_invStretch, 1.0f);
}

// With an inverse stretch of 0 the analysis time stands still, so step() keeps laying grains from
// the same place while output goes on.
void CPSOLASynthesis::setFreeze (bool freeze)
{
    m_frozen = freeze;
    m_invStretch = freeze ? 0.0f : 1.0f / m_stretch;
}

// Gives the input position belonging to the first frame of the next output block, by taking back
// the input time of what is already laid. With analysis time 5000, 400 frames laid and stretch 2,
// the result is 4800.
double CPSOLASynthesis::getLatency() const
{
    return m_walk.analysisTime - static_cast<double> (m_walk.outputFill) * m_invStretch;
}

// The counterpart of getLatency(): t is meant for the next block's first frame, so the time of
// output already laid is added. A move backwards restarts the mark search at index 0, because the
// search only runs forward from lastMarkIndex.
float CPSOLASynthesis::setAnalysisTime (double t)
{
    const double time = t + static_cast<double> (m_walk.outputFill) * m_invStretch;
    if (time < m_walk.analysisTime)
        m_walk.lastMarkIndex = 0;
    m_walk.analysisTime = time;
    return static_cast<float> (time);
}

// Sets how many frames each process() call delivers and returns the input still needed for it, or
// -1 when the walk cannot get that far. The size is checked against the output capacity in
// process(), not here.
int CPSOLASynthesis::setOutputBlock (int frames)
{
    m_outputBlock = frames;
    return getInputNeeded();
}

// Returns the mark closest to `time`, looking from index `from` onwards, or -1 for an empty list.
int CPSOLASynthesis::nearestMark (int from, double time) const
{
    const int n = m_marks->getNumMarks();
    if (n <= 0)
        return -1;
    from = std::clamp (from, 0, n - 1);
    const int target = static_cast<int> (std::floor (time + 0.5));
    int idx = from < n - 1 ? m_marks->findNearestAfter (from, target) : from;
    if (idx < 0 || idx >= n)
        idx = from;
    // Compares with the unrounded time and lets `from` win a tie. For marks at 100 and 101 and
    // time 100.5, the target rounds to 101, yet both lie 0.5 away, so the mark at 100 is kept.
    if (std::abs (static_cast<double> (m_marks->getPosition (from)) - time) <=
        std::abs (static_cast<double> (m_marks->getPosition (idx)) - time))
        idx = from;
    return idx;
}

// Chooses the mark for the next grain, or -1 when the walk has to wait for more marks. Two marks
// are the minimum, since a period is the distance between neighbours.
int CPSOLASynthesis::findMark (const Walk& w) const
{
    const int n = m_marks->getNumMarks();
    if (n < 2)
        return -1;
    int idx = nearestMark (w.lastMarkIndex, w.analysisTime);
    if (idx < 0)
        return -1;
    // The mark after a grain's mark gives its period. The last mark serves before the analysis
    // has placed the next one only while the walk has not passed it, with the period of the
    // grain before (the walk then waits there): a walk that keeps close behind the analysis, as
    // in the hybrid core, would otherwise miss whole hops whenever it comes within half a period
    // of the last mark.
    if (idx >= n - 1 &&
        !(w.outPeriod > 0 && (m_reuseLastMark || w.analysisTime < m_marks->getPosition (idx))))
        return -1;
    // If the mark just before the chosen one is a strong transient, go back to it so that step()
    // starts its segment there instead of skipping the attack. The condition on idx keeps this
    // from going behind lastMarkIndex.
    if (m_segmentMode != 0 && !w.inSegment && idx > std::max (w.lastMarkIndex, 0) &&
        m_marks->getTransient (idx - 1) > m_strengthThreshold)
        --idx;
    return idx;
}

int CPSOLASynthesis::outputReach (int outPeriod) const
{
    return kZeroedPeriods * outPeriod;
}

// Reads one frame by absolute input position. Frames older than the history or not yet arrived
// count as silence, so callers need no range checks.
float CPSOLASynthesis::inputAt (int c, int pos) const
{
    const int i = pos - m_inputOffset;
    if (i < -kHistory || i >= m_inputFill)
        return 0.0f;
    return m_inputRows[c][i];
}

float CPSOLASynthesis::interpolatedAt (int c, double pos) const
{
    // The kernel is read at kernelStep / 128 entries per input sample: 256 at pitch 1 or below,
    // fewer when the grain is read faster, which widens it and lowers its cutoff.
    const double entriesPerSample = static_cast<double> (m_kernelStep) / kKernelStepScale;
    const double reach = (kKernelLength - 1) / entriesPerSample;
    const int first = static_cast<int> (std::ceil (pos - reach));
    const int last = static_cast<int> (std::floor (pos + reach));
    double acc = 0.0;
    for (int k = first; k <= last; ++k)
    {
        const double d = std::abs (static_cast<double> (k) - pos) * entriesPerSample;
        const int i = static_cast<int> (d);
        // At the very edge of the reach the index can hit the last entry, where the kernel ends;
        // such a frame adds nothing.
        if (i >= kKernelLength - 1)
            continue;
        const float f = static_cast<float> (d - i);
        acc += static_cast<double> (inputAt (c, k)) * (m_kernel[i] + f * m_kernelSlope[i]);
    }
    // Keeps the level independent of the kernel's width: at pitch 2 twice as many frames
    // contribute, and this factor is half as large.
    return static_cast<float> (acc * entriesPerSample / kKernelPhases);
}

// Clears space ahead of the last grain, because the next rise is added to whatever stands there.
// Raising m_outputEnd tells takeOutput() how much it must move.
void CPSOLASynthesis::zeroOutput (int from, int to)
{
    to = std::min (to, m_outputCapacity);
    if (to <= from)
        return;
    for (int c = 0; c < m_numChannels; ++c)
        ostfZero (m_outputRows[c] + from, to - from);
    m_outputEnd = std::max (m_outputEnd, to);
}

// Lays a grain at the input's own rate, so pitch changes only through the spacing of the grains.
// The rise before the mark is added to the previous grain's tail, whereas the fall from the mark
// onwards overwrites. Grains must therefore be laid in output order.
void CPSOLASynthesis::layPlainGrain (int mark, int rise, int fall, int writePos)
{
    const float riseStep = fadeStepFor (rise);
    const float fallStep = fadeStepFor (fall);
    const int riseStart = mark - rise - m_inputOffset;
    const int fallEnd = mark + fall - m_inputOffset;
    // When the whole grain lies in held frames it is read straight from the row; otherwise
    // inputAt() supplies silence for what is missing.
    const bool direct = riseStart >= -kHistory && fallEnd <= m_inputFill;
    for (int c = 0; c < m_numChannels; ++c)
    {
        float* out = m_outputRows[c] + writePos;
        const float* in = m_inputRows[c] + (mark - m_inputOffset);
        for (int j = 0; j < rise; ++j)
        {
            const float x = direct ? in[j - rise] : inputAt (c, mark - rise + j);
            out[j - rise] += x * m_fadeTable[fadeIndex (j, riseStep)];
        }
        for (int j = 0; j < fall; ++j)
        {
            const float x = direct ? in[j] : inputAt (c, mark + j);
            out[j] = x * (1.0f - m_fadeTable[fadeIndex (j, fallStep)]);
        }
    }
    m_fadeStep = fallStep;
}

// Lays a grain while reading m_pitch input frames per output frame, which resamples it. At pitch
// 2, a rise of 110 starts 220 input frames before the mark.
void CPSOLASynthesis::layInterpolatedGrain (int mark, int rise, int fall, int writePos)
{
    const float riseStep = fadeStepFor (rise);
    const float fallStep = fadeStepFor (fall);
    for (int c = 0; c < m_numChannels; ++c)
    {
        float* out = m_outputRows[c] + writePos;
        for (int j = 0; j < rise; ++j)
        {
            const double pos = mark - static_cast<double> (rise - j) * m_pitch;
            out[j - rise] += interpolatedAt (c, pos) * m_fadeTable[fadeIndex (j, riseStep)];
        }
        for (int j = 0; j < fall; ++j)
        {
            const double pos = mark + static_cast<double> (j) * m_pitch;
            out[j] = interpolatedAt (c, pos) * (1.0f - m_fadeTable[fadeIndex (j, fallStep)]);
        }
    }
    m_fadeStep = fallStep;
}

void CPSOLASynthesis::copySegment (int mark, int rise, int length, int writePos)
{
    // Fade in over a sixteenth of the period before the mark while what was there fades out,
    // then the run of strong marks as it is.
    const int fade = rise / 16;
    const float step = fadeStepFor (fade);
    for (int c = 0; c < m_numChannels; ++c)
    {
        float* out = m_outputRows[c] + writePos;
        for (int j = 0; j < fade; ++j)
        {
            const float g = m_fadeTable[fadeIndex (j, step)];
            out[j - rise] = out[j - rise] * (1.0f - g) + inputAt (c, mark - rise + j) * g;
        }
        // Overwrites the rest of the previous grain's tail. With a rise of 320 the crossfade
        // covers frames -320 to -301, and the plain copy runs from -300 to the segment's end. A
        // rise below 16 has no crossfade.
        for (int j = fade - rise; j < length; ++j)
            out[j] = inputAt (c, mark + j);
    }
}

// Lays one grain or segment at w.outputFill and moves the walk on. Returns the input position just
// past what it reads, or -1 if a mark, output space or input is lacking. Every -1 comes before w
// or the output is touched, so the same step can be tried again later. With `write` false the
// input check is skipped and only the walk advances.
int CPSOLASynthesis::step (Walk& w, bool write)
{
    const int idx = findMark (w);
    if (idx < 0)
        return -1;

    // The last mark has no next one, so the period is worked back from the previous grain: an
    // output period of 147 at pitch 1.5 gives 221.
    int inPeriod = m_marks->getDistanceToNext (idx);
    if (inPeriod <= 0)
        inPeriod = static_cast<int> (static_cast<float> (w.outPeriod) * m_pitch + 0.5f);
    // A period of at least one frame keeps the walk moving on any mark list.
    inPeriod = std::max (inPeriod, 1);
    const int mark = m_marks->getPosition (idx);
    // The spacing of the output marks: an input period of 220 becomes 110 at pitch 2 and 440 at
    // pitch 0.5.
    const int outPeriod =
        std::max (1, static_cast<int> (std::floor (static_cast<float> (inPeriod) * m_invPitch + 0.5f)));
    const int writePos = w.outputFill;
    int readEnd = 0;

    if (m_segmentMode != 0 && !w.inSegment && m_marks->getTransient (idx) > m_strengthThreshold)
    {
        int end = idx;
        // Moves `end` to the first mark further away than the limit and returns its distance. With
        // marks at 100, 210 and 300 and a limit of 150, a start at 100 gives length 200 and ends
        // at the mark at 300. If no mark lies that far on, a single period is copied.
        int length =
            m_marks->findNextBeyond (end, static_cast<int> (static_cast<float> (m_maxSegment) * m_invPitch));
        if (length <= 0 || end >= m_marks->getNumMarks())
        {
            end = idx + 1;
            length = inPeriod;
        }
        const int rise = std::min (w.outPeriod, writePos + kHistory);
        if (writePos + length + outputReach (outPeriod) > m_outputCapacity)
            return -1;
        if (write && mark + length > m_inputOffset + m_inputFill)
            return -1;
        if (write)
        {
            copySegment (mark, rise, length, writePos);
            zeroOutput (writePos + length, writePos + length + outputReach (outPeriod));
        }
        readEnd = mark + length;
        w.outputFill = writePos + length;
        w.analysisTime += static_cast<double> (m_invStretch) * length;
        w.repeatCount = 1;
        w.previousMarkPosition = w.markPosition;
        w.markPosition = mark;
        w.markIndex = idx;
        // The copy stops exactly at mark `end`, so the search resumes there. This holds even when
        // a stretch above 1 leaves the analysis time nearer to an earlier mark.
        w.lastMarkIndex = end;
        w.inPeriod = inPeriod;
        // The segment ends at full level: the next grain starts at its mark without a rise.
        w.outPeriod = 0;
        // Blocks another segment until an ordinary grain has been laid.
        w.inSegment = true;
        // No rise will be added before the segment's end, so all of it is final at once, unlike an
        // ordinary grain.
        w.outputReady = std::max (w.outputReady, w.outputFill);
        return readEnd;
    }

    const bool interpolated = m_interpolate && m_pitch != 1.0f;
    int rise = w.outPeriod;
    int fall = outPeriod;
    if (!interpolated)
    {
        // Below pitch 1 the output period is longer than the input's, so both sides are cut to
        // about one input period. With 220 in and 440 out, this grain falls over 220 frames and
        // the next rises over the remaining 220.
        if (m_pitch < 1.0f)
            rise = static_cast<int> (std::floor (static_cast<float> (rise) * m_pitch + 0.5f));
        fall = std::min (inPeriod, outPeriod);
        readEnd = mark + fall;
    }
    else
    {
        const double reach = (kKernelLength - 1) / (static_cast<double> (m_kernelStep) / kKernelStepScale);
        readEnd = mark + static_cast<int> (std::ceil (fall * m_pitch + reach)) + 1;
    }
    // Keeps the start of the rise inside the history in front of the output row.
    rise = std::min (rise, writePos + kHistory);
    if (writePos + outputReach (outPeriod) > m_outputCapacity)
        return -1;
    // The grain waits until the input it reads has arrived (the kernel's tail may read silence).
    const int lastRead = interpolated ? mark + static_cast<int> (std::ceil (fall * m_pitch)) : readEnd;
    if (write && lastRead > m_inputOffset + m_inputFill)
        return -1;

    if (write)
    {
        if (interpolated)
            layInterpolatedGrain (mark, rise, fall, writePos);
        else
            layPlainGrain (mark, rise, fall, writePos);
        zeroOutput (writePos + fall, writePos + outputReach (outPeriod));
    }

    // Counts grains laid in a row from one mark, as happens with long stretches or a freeze.
    w.repeatCount = idx == w.markIndex ? w.repeatCount + 1 : 1;
    w.previousMarkPosition = w.markPosition;
    w.markPosition = mark;
    w.markIndex = idx;
    w.lastMarkIndex = idx;
    w.inPeriod = inPeriod;
    w.outPeriod = outPeriod;
    w.inSegment = false;
    w.outputFill = writePos + outPeriod;
    // With output period 110 and stretch 2 the input time moves 55 frames, so marks 220 apart
    // serve about four grains each.
    w.analysisTime += static_cast<double> (m_invStretch) * outPeriod;
    // The next grain's rise is added onto the period before its mark; what lies before is final.
    w.outputReady = std::max (w.outputReady, writePos);
    return readEnd;
}

// Tells how many more input frames the current block takes, or -1 if the marks or the output space
// do not reach. If the steps read up to 5300 while 1000 frames are held from 4096 on, the answer
// is 5300 - 5096 = 204.
int CPSOLASynthesis::getInputNeeded()
{
    Walk w = m_walk;
    int needEnd = 0;
    while (w.outputReady < m_outputBlock)
    {
        const int r = step (w, false);
        if (r < 0)
            return -1;
        needEnd = std::max (needEnd, r);
    }
    return std::max (0, needEnd - (m_inputOffset + m_inputFill));
}

void CPSOLASynthesis::trimInput()
{
    const int n = m_marks->getNumMarks();
    int keepFrom = static_cast<int> (std::floor (m_walk.analysisTime));
    // The last mark may serve again, so its position is kept even when the analysis time is
    // already past it.
    if (n > 0)
        keepFrom = std::min (keepFrom, m_marks->getPosition (std::clamp (m_walk.lastMarkIndex, 0, n - 1)));
    const int drop = std::min (keepFrom - m_inputOffset, m_inputFill);
    if (drop <= 0)
        return;
    if (drop < kTrimThreshold && m_inputFill < m_inputCapacity / 2)
        return;
    // The frames just before the new start stay in the history for grains that reach back.
    const int moved = m_inputFill - drop + kHistory;
    // The source starts `drop` frames into the full row, history included, so the frames just
    // before the new start slide into the history. The regions can overlap, hence memmove.
    for (int c = 0; c < m_numChannels; ++c)
        std::memmove (m_input[c], m_input[c] + drop, sizeof (float) * static_cast<size_t> (moved));
    m_inputFill -= drop;
    m_inputOffset += drop;
}

// Takes in numFrames, lays grains until a block is final and delivers it. Returns 0, or -1 if
// nothing was delivered.
int CPSOLASynthesis::process (const float* const* input, int numFrames, float* const* output)
{
    if (numFrames < 0 || m_outputBlock < 0 || m_outputBlock > m_outputCapacity)
        return -1;
    if (numFrames > 0)
    {
        if (input == nullptr)
            return -1;
        if (m_inputFill + numFrames > m_inputCapacity)
            trimInput();
        // Refused before any frame is copied, so the caller still holds this input.
        if (m_inputFill + numFrames > m_inputCapacity)
            return -1;
        for (int c = 0; c < m_numChannels; ++c)
            std::memcpy (m_inputRows[c] + m_inputFill, input[c],
                         sizeof (float) * static_cast<size_t> (numFrames));
        m_inputFill += numFrames;
    }

    while (m_walk.outputReady < m_outputBlock)
    {
        // The new input and the grains laid so far are kept. A later call goes on from here and
        // must not pass the same frames again; numFrames may be 0.
        if (step (m_walk, true) < 0)
        {
            trimInput();
            return -1;
        }
    }

    if (m_outputBlock > 0)
        takeOutput (output, m_outputBlock);
    trimInput();
    return 0;
}

// Delivers `block` frames, or discards them when output is null, and shifts the remainder to the
// front. With 900 frames in use and a block of 512, 388 stay, and the walk's output positions drop
// by 512 to match.
void CPSOLASynthesis::takeOutput (float* const* output, int block)
{
    const int kept = std::max (0, m_outputEnd - block);
    for (int c = 0; c < m_numChannels; ++c)
    {
        if (output != nullptr)
            std::memcpy (output[c], m_outputRows[c], sizeof (float) * static_cast<size_t> (block));
        std::memmove (m_outputRows[c], m_outputRows[c] + block, sizeof (float) * static_cast<size_t> (kept));
        // The vacated end must be silent again, since later rises are added onto it.
        ostfZero (m_outputRows[c] + kept, m_outputEnd - kept);
    }
    m_outputEnd = kept;
    m_walk.outputFill -= block;
    m_walk.outputReady -= block;
}

// Takes out what is already laid without placing further grains, followed by silence once that
// runs out. Returns the frames delivered, limited to the output capacity.
int CPSOLASynthesis::drainOutput (float* const* output, int frames)
{
    const int n = std::min (std::max (frames, 0), m_outputCapacity);
    if (n == 0)
        return 0;
    takeOutput (output, n);
    // Past what the walk had laid down: nothing stands there any more.
    m_walk.outputFill = std::max (m_walk.outputFill, 0);
    m_walk.outputReady = std::max (m_walk.outputReady, 0);
    return n;
}

// Transient strength of the mark nearest the walk's input time, or -1 when the list is empty.
float CPSOLASynthesis::getCurrentValue() const
{
    const int idx = nearestMark (m_walk.lastMarkIndex, m_walk.analysisTime);
    return idx < 0 ? -1.0f : m_marks->getTransient (idx);
}

float CPSOLASynthesis::getCurrentEnergy() const
{
    const int idx = nearestMark (m_walk.lastMarkIndex, m_walk.analysisTime);
    return idx < 0 ? -1.0f : m_marks->getEnergy (idx);
}

float CPSOLASynthesis::getCurrentFlatness() const
{
    const int idx = nearestMark (m_walk.lastMarkIndex, m_walk.analysisTime);
    // The absolute value keeps a negative result reserved for an empty list.
    return idx < 0 ? -1.0f : std::abs (m_marks->getFlatness (idx));
}
} // namespace PSOLASynthForTensiloProV3
