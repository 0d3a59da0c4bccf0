/*
 * Stretches audio in time, frame by frame in the frequency domain, treating onsets apart from
 * steady sound. stageAnalyse measures where in the frame the energy lies, classify turns this and
 * the spectral change into one state per peak, stagePropagate rebuilds the bins by state, and
 * stageSynthesise overlaps, normalises and emits. Channel 0 produces the timings, masks and
 * normalisation factors that the other channels reuse, so it must go first; the last channel
 * commits the state history. init has to run first, then setParameters, which designs the windows.
 * An auxiliary signal can replace bins above a split through two masks.
 */
#include <dsp/tensilo/CPhaseVocoderV3.h>
#include <dsp/vector/Assert.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/tensilo/PhaseMath.h>
#include <dsp/tensilo/PhaseVocoderCommon.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

using ostf::MathConstants;

using namespace ostrel::tensilo;

namespace
{
using ostrel::tensilo::detail::copyFloats;
using ostrel::tensilo::detail::kFluxFloor;
using ostrel::tensilo::detail::kTiny;
// Below a stretch of 0.75 the synthesis window turns asymmetric: a late, steep rise keeps
// compressed transients from smearing backwards.
constexpr float kAsymmetricStretch = 0.75f;
// From this stretch on a stretch is long: the analysis window takes the third power of the
// Hamming window instead of the fourth, and the frame's per-peak timing limit lies a little earlier.
constexpr float kLongStretch = 1.5f;
// Power of the raised cosine on the rising half of the asymmetric window; the falling half takes
// only the third power. Where the cosine is at 0.5, the rise is about 0.001 and the fall 0.125.
constexpr int kAsymmetricRisePower = 10;
constexpr float kAsymmetricFloor = 1e-20f;
// Multiplies with kMaxTransientGain, so a transient bin is raised by a factor of 6 at the most.
constexpr float kMaxWindowGain = 4.0f;
constexpr float kMaxTransientGain = 1.5f;
// Smallest accumulated window product the running normalisation divides by.
constexpr float kNormFloor = 1e-5f;

// Classification thresholds: flux above which a peak changes at all, flux above which a
// transient is strong, timing limit for masking, and shares of the frame energy.
constexpr float kFluxChange = 0.75f;
constexpr float kFluxStrong = 5.0f;
constexpr float kMaskTimingLimit = 0.3f;
constexpr float kTransientShare = 0.2f;
constexpr float kHoldShare = 0.2f;
constexpr float kTonalShare = 0.4f;
constexpr float kTonalStretch = 0.5f;
// Timing limits of the peaks (their energy's time in the frame, scaled by the hop): earlier than
// the hold limit a peak holds, before the transient limit it may start a transient. The per-bin
// classifier uses symmetric limits; the per-peak one starts transients only close to the centre.
constexpr float kPerBinHoldTiming = -0.5f;
constexpr float kPerPeakHoldTiming = -0.2f;
constexpr float kPerBinTransientTiming = 0.5f;
constexpr float kPerPeakTransientTiming = 0.1f;
// The same for the frame as a whole; the per-peak limit lies a little earlier for stretches of
// kLongStretch and more.
constexpr float kPerBinFrameTiming = -0.5f;
constexpr float kLongStretchFrameTiming = -0.25f;
constexpr float kShortStretchFrameTiming = -0.225f;
// With fewer than this share of the bins above the split left to the vocoder, all go to the
// auxiliary path.
constexpr float kMaskAllShare = 0.25f;

void zeroBuffer (CTBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        ostfZero (b[c], b.getLength());
}
} // namespace

CPhaseVocoderV3::CPhaseVocoderV3()
{
    m_widenLowCandidates = true;
    m_assignBacktrack = 3;
}

CPhaseVocoderV3::~CPhaseVocoderV3() = default;

int CPhaseVocoderV3::init (int frameSize, int analysisHop, int synthesisHop, float stretch, int numChannels)
{
    const int status =
        CPhaseVocoderV3mobile::init (frameSize, analysisHop, synthesisHop, stretch, numChannels);

    const int n = m_frameSize;
    const int f = m_fftSize;
    const int half = f / 2;
    m_previousState.init (1, half, true);
    m_heldMagnitude.init (numChannels, half + 1, true);
    m_ramp.init (1, f, true);
    m_frameCopy.init (1, f, true);
    m_reassignment.init (1, half, true);
    m_peakEnergy.init (1, half, true);
    m_timing.init (1, half, true);
    m_productWindow.init (1, n, true);
    // Row 0 holds the factors applied to the output, row 1 the sum of window products they are
    // derived from.
    m_runningNorm.init (2, n, true);
    m_auxFrame.init (numChannels, 2 * n, true);
    m_auxOverlapAdd.init (numChannels, 2 * n, true);
    m_bump.init (1, f, true);
    m_maskAux.init (1, f, true);
    m_maskMain.init (1, f, true);
    // Points into m_previousState, so it has to be set again whenever that buffer is initialised.
    m_candidateStates = m_previousState[0];

    // Runs from -1 to just below 1, with zero at the middle entry f / 2.
    for (int i = 0; i < f; ++i)
        m_ramp[0][i] = 2.0f * static_cast<float> (i) / static_cast<float> (f) - 1.0f;
    buildBumpSecondHalf (synthesisHop);
    mirrorBump();

    m_splitBin = half;
    m_perBinMode = false;
    m_auxEnabled = false;
    m_maskEnabled = false;
    m_targetEnabled = true;
    m_targetPosition = 0;
    m_targetOffset = 0;
    m_bypass = false;
    m_transientOffset = 0;
    m_normCountdown = 0;
    m_windowGain = 1.0f;
    m_mirrorPending = false;
    m_auxFresh = false;
    m_synthesisDesigned = false;
    m_designedExponent = 0;
    return status;
}

void CPhaseVocoderV3::reset()
{
    // Read before the base reset, so that the bump is rebuilt for the hop in force until now.
    const int hop = m_synthesisHop;
    CPhaseVocoderV3mobile::reset();

    for (int c = 0; c < m_previousState.getNumChannels(); ++c)
        std::memset (m_previousState[c], 0,
                     sizeof (OstTransientState_t) * static_cast<size_t> (m_previousState.getLength()));
    zeroBuffer (m_heldMagnitude);
    zeroBuffer (m_frameCopy);
    zeroBuffer (m_reassignment);
    zeroBuffer (m_peakEnergy);
    zeroBuffer (m_timing);
    zeroBuffer (m_auxFrame);
    zeroBuffer (m_auxOverlapAdd);
    zeroBuffer (m_maskAux);
    zeroBuffer (m_maskMain);
    if (m_runningNorm.getNumChannels() == 2)
    {
        ostfZero (m_runningNorm[0], m_frameSize);
        // Not zero: the first factors divide by it.
        std::fill (m_runningNorm[1], m_runningNorm[1] + m_frameSize, FLT_MIN);
    }

    buildBumpSecondHalf (hop);
    mirrorBump();
    m_splitBin = m_fftSize / 2;
    // Unlike init, a reset starts in bypass: fresh frames are then resynthesised from their own
    // spectrum until a stretch other than 1 or a call of setPerBinMode clears the flag.
    m_bypass = true;
    m_targetEnabled = true;
    m_normCountdown = 0;
    m_targetPosition = 0;
    m_targetOffset = 0;
    m_perBinMode = false;
    m_auxEnabled = false;
    m_auxFresh = false;
    m_mirrorPending = false;
}

// Selects which set of timing limits classify uses. It also ends bypass, so it is not free of
// effect when the mode stays the same.
void CPhaseVocoderV3::setPerBinMode (bool perBin)
{
    m_perBinMode = perBin;
    m_bypass = false;
}

void CPhaseVocoderV3::setSplitBin (int bin)
{
    m_splitBin = std::clamp (bin, 0, m_fftSize / 2);
}

// The position is in samples and counts down by one analysis hop per frame. The offset given here
// stands only until setParameters next applies a change of hop, which derives it anew from the
// position.
void CPhaseVocoderV3::setTarget (int position, int offset, bool enabled)
{
    m_targetPosition = position;
    m_targetOffset = offset;
    m_targetEnabled = enabled;
}

// Writes the falling half of the auxiliary window: just under 1 at the centre, zero after hop
// samples. The window is applied before the forward and after the inverse transform, so its square
// counts, and for long hops the squares of neighbouring frames add up to nearly one. A hop outside
// 1 to half - 1 leaves the old shape in place.
void CPhaseVocoderV3::buildBumpSecondHalf (int hop)
{
    const int f = m_fftSize;
    const int half = f / 2;
    if (hop <= 0 || hop >= half)
        return;
    float* bump = m_bump[0];
    ostfZero (bump + half, half);
    const float denominator = static_cast<float> (2 * hop - 1);
    for (int d = 0; d < hop; ++d)
        bump[half + hop - 1 - d] = std::sin (MathConstants<float>::pi * static_cast<float> (d) / denominator);
}

// Makes the rise equal to the fall. This is separate from building the fall because, after a
// change of hop, the two halves must differ for a while.
void CPhaseVocoderV3::mirrorBump()
{
    const int f = m_fftSize;
    float* bump = m_bump[0];
    for (int i = 0; i < f / 2; ++i)
        bump[i] = bump[f - 1 - i];
}

// Expects m_analysisWindow to be designed already, since the symmetric case copies it.
// m_alphaCurrent is still the stretch of the frames before, which is how a move out of the
// compressed range is noticed.
void CPhaseVocoderV3::designSynthesisWindow (float stretch)
{
    const int n = m_frameSize;
    float* ws = m_synthesisWindow[0];
    if (stretch < kAsymmetricStretch)
    {
        if (m_alphaCurrent > 0.0f && m_alphaCurrent < 1.0f && m_synthesisDesigned)
            return;
        const float* c = m_cosTable[0];
        for (int i = 0; i < n / 2; ++i)
        {
            const float h = 0.5f - 0.5f * c[i];
            float rise = h;
            for (int e = 1; e < kAsymmetricRisePower; ++e)
            {
                // Once the power has become negligible it is set to exact zero, which avoids
                // multiplying on into denormal numbers.
                if (rise < kAsymmetricFloor)
                {
                    rise = 0.0f;
                    break;
                }
                rise *= h;
            }
            ws[i] = rise;
            ws[n - 1 - i] = h * h * h;
        }
        m_synthesisDesigned = true;
    }
    else if (m_alphaCurrent < kAsymmetricStretch || !m_synthesisDesigned)
    {
        copyFloats (ws, m_analysisWindow[0], n);
        m_synthesisDesigned = true;
    }
}

// Takes effect only when a hop changes or nothing has been applied yet. With both hops unchanged a
// new stretch is ignored, and the return value is the stretch really in force, which the caller
// should go by.
float CPhaseVocoderV3::setParameters (int frameSize, int analysisHop, int synthesisHop, float stretch)
{
    VENDRALL_ASSERT (frameSize == m_frameSize);
    VENDRALL_ASSERT (analysisHop > 0 && analysisHop <= m_frameSize && synthesisHop > 0 &&
                     synthesisHop <= m_frameSize);

    if (!m_parametersApplied || analysisHop != m_analysisHop || synthesisHop != m_synthesisHop)
    {
        const int n = m_frameSize;
        const int previousHop = m_analysisHop;
        const bool hopChanged = analysisHop != m_analysisHop || !m_parametersApplied;
        const bool synthesisHopChanged = synthesisHop != m_synthesisHop;
        m_analysisHop = analysisHop;
        if (hopChanged)
            computeExpectedAdvance();

        // Short hops afford the narrow windows; long hops need the plain Hamming window.
        const int exponent = analysisHop <= n / 8 ? (stretch < kLongStretch ? 4 : 3) : 1;
        // The plain window, exponent 1, is designed anew each time; a narrow one is kept if its
        // exponent is unchanged and the hop before was below a quarter frame. For n = 2048 and a
        // stretch of 1, a hop of 256 gives exponent 4 and a hop of 257 gives 1.
        const bool keep = exponent == m_designedExponent && exponent != 1 && previousHop < n / 4;
        if (!keep)
        {
            designHammingPower (m_analysisWindow[0], exponent);
            m_designedExponent = exponent;
        }
        designSynthesisWindow (stretch);

        float* p = m_productWindow[0];
        copyFloats (p, m_analysisWindow[0], n);
        ostfMul (p, m_synthesisWindow[0], n);
        // Starts a new measuring phase of the running normalisation. stageSynthesise takes off one
        // synthesis hop per frame and goes on until the count reaches -m_halfFrame, so frames with
        // the old windows have left the overlap by then.
        m_normCountdown = synthesisHop + n / 2;
        if (m_maskEnabled && synthesisHopChanged)
        {
            // Only the fall follows the new hop at once. The rise keeps the old length, because it
            // has to overlap the previous frame's fall; stageSynthesise mirrors it later.
            buildBumpSecondHalf (synthesisHop);
            m_mirrorPending = true;
        }

        m_alphaNext = stretch;
        m_synthesisHop = synthesisHop;

        const float* wa = m_analysisWindow[0];
        float whole = 0.0f;
        float first = 0.0f;
        for (int i = 0; i < n / 2; ++i)
        {
            whole += wa[n / 2 + i];
            if (i < synthesisHop)
                first += wa[n / 2 + i];
        }
        // Share of the window's later half that falls within the first synthesis hop, inverted.
        // The shorter the hop, the larger the gain; a hop of half a frame or more gives 1.
        m_windowGain = first > 0.0f ? std::min (kMaxWindowGain, whole / first) : kMaxWindowGain;

        const int halfHop = analysisHop / 2;
        const int remainder = (m_targetPosition + halfHop) % analysisHop;
        // Finds the position the target will have in the frame where it passes closest to the
        // centre. With a position of 1000 and a hop of 256, the remainder is 1128 % 256 = 104 and
        // the offset 104 - 128 = -24, which is also 1000 less four hops. A target already far
        // behind gives a negative remainder and takes the lower limit.
        m_targetOffset = remainder < 0 ? -halfHop : remainder - halfHop;

        // Before the first frame there is no older stretch to change from, so both values agree
        // and classify sees no change of stretch.
        if (m_frameCount == 0)
            m_alphaCurrent = stretch;
        m_parametersApplied = true;
    }

    if (m_alphaNext != 1.0f)
        m_bypass = false;
    return m_alphaNext;
}

int CPhaseVocoderV3::processStep (const float* const* input, const float* const* aux, float* const* output,
                                  int step)
{
    return dispatchStep (input, aux, output, step);
}

void CPhaseVocoderV3::stageAnalyse (int channel, const float* input, const float* aux)
{
    // Done for channel 0 only, so that the target moves once per frame and not once per channel.
    // The countdown stops once the target has left the frame.
    if (channel == 0 && m_targetPosition > -m_halfFrame)
        m_targetPosition -= m_analysisHop;
    shiftInput (channel, input);
    analyseFrame (channel);

    const int f = m_fftSize;
    if (channel != 0 || f < 4)
        return;

    // Time-weighted transform: Re(Y conj X) / |X|^2 is the time of the energy in each bin.
    const int n = m_frameSize;
    const int h = m_halfFrame;
    float* buf = m_fftBuffer[0];
    // Kept before the buffer is transformed, as classify later searches this copy for the largest
    // sample.
    copyFloats (m_frameCopy[0], buf, f);
    // The frame lies in the buffer with its centre at index 0 and its earlier half behind the
    // later one. The ramp is therefore applied in two swapped pieces, which puts its zero at the
    // frame's centre.
    ostfMul (buf, m_ramp[0] + h, h);
    ostfMul (buf + h, m_ramp[0], n - h);
    m_fft->forward (buf, buf);
    ostfMulC (buf, 1.0f / static_cast<float> (f), f);
    ostfMul (buf, m_spectrum[0], f);
    float* r = m_reassignment[0];
    r[0] = 0.0f;
    // The products of the real parts and of the imaginary parts add up to the real part of Y conj
    // X. The division by the energy is left to classify, which sums over whole regions first.
    for (int k = 1; k < f / 2; ++k)
        r[k] = buf[2 * k] + buf[2 * k + 1];
}

void CPhaseVocoderV3::stageMagnitudePhase (int channel, const float* aux)
{
    computeMagnitudePhase (channel);

    m_auxFresh = m_auxEnabled && aux != nullptr;
    if (!m_auxFresh)
        return;

    const int n = m_frameSize;
    const int f = m_fftSize;
    const int hs = m_synthesisHop;
    if (channel == 0)
    {
        // By default all bins come from the vocoder. Set for channel 0 only: stagePropagate alters
        // the masks on that channel, and the later channels must find them as it left them.
        ostfZero (m_maskAux[0], f);
        m_maskAux[0][0] = 1.0f;
        m_maskAux[0][1] = 1.0f;
        std::fill (m_maskMain[0], m_maskMain[0] + f, 1.0f);
    }

    float* frame = m_auxFrame[channel];
    // The new hop goes in right behind the centre, while the hop before it was moved in front of
    // the centre by stageSynthesise. The bump covers just these two hops.
    copyFloats (frame + n / 2, aux, std::min (hs, n - n / 2));
    float* buf = m_fftBuffer[0];
    ostfZero (buf, f);
    copyFloats (buf, frame, n);
    ostfMul (buf, m_bump[0], f);
    // The auxiliary spectrum stays in m_fftBuffer[0] until stageSynthesise inverts it, so nothing
    // in between may use that buffer for this channel.
    m_fft->forward (buf, buf);
    ostfMulC (buf, 1.0f / static_cast<float> (f), f);
}

// Gives each peak a state, stored at the peak's bin; other bins find theirs through m_binMap. Flux
// tells whether a peak changed, timing whether the change is still arriving or has reached the
// centre. A nearby target then overrules the result, otherwise the energy shares may unify the
// frame. Peaks have to be in ascending order.
void CPhaseVocoderV3::classify()
{
    const int n = m_frameCount;
    const int frame = m_frameSize;
    const int ha = m_analysisHop;
    const int f = m_fftSize;
    const int k = m_numBins;
    const int np = m_numPeaks;
    const int* peaks = m_peaks[0];
    const int* binMap = m_binMap[0];
    const OstTransientState_t* prev = m_previousState[0];
    OstTransientState_t* state = m_state[0];
    float* flux = m_flux[0];
    float* energy = m_peakEnergy[0];
    float* timing = m_timing[0];
    const float* r = m_reassignment[0];

    // Shortens the timing limits for hops below an eighth of the frame, since energy then moves
    // less from frame to frame. With a frame of 2048 and a hop of 128, j is 0.5 and the per-peak
    // hold limit becomes -0.1.
    const float j = std::min (static_cast<float> (ha) / static_cast<float> (frame >> 3), 1.0f);
    const float a = m_perBinMode ? kPerBinHoldTiming : kPerPeakHoldTiming;
    const float b = m_perBinMode ? kPerBinTransientTiming : kPerPeakTransientTiming;
    const float lambdaLimit =
        m_perBinMode ? kPerBinFrameTiming
                     : (m_alphaNext >= kLongStretch ? kLongStretchFrameTiming : kShortStretchFrameTiming);

    // Compares with a frame about a quarter of a frame length back. At eight hops per frame this
    // is row 3; the clamp keeps the row within the history for very short hops.
    const int refRow =
        std::clamp (std::min (std::max (n - 1, 2), ((frame / ha) >> 2) + 1), 0, kHistoryRows - 1);
    const float* now = m_magnitudeHistory[0];
    const float* ref = m_magnitudeHistory[refRow];

    // For f = 2048, i0 is 8: bins 1 to 7 share one flux and timing, bins 1 to 4 count towards eLow
    // and 5 to 7 towards eGlob. The first seven peaks receive the shared values.
    const int i0 = std::max (f >> 8, 1);
    const int lowSplit = i0 >> 1;
    float eLow = 0.0f;
    float eGlob = kTiny;
    float tGlob = 0.0f;

    // 1. The low bins are too wide to resolve partials: one flux and one timing for all.
    {
        float num = 0.0f, den = 0.0f, sumR = 0.0f, sumM2 = 0.0f;
        for (int bin = 1; bin < std::min (i0, k); ++bin)
        {
            // The difference is squared, so a loss counts like a gain: a magnitude doubling from 1
            // to 2 and one falling from 1 to 0 both give a flux of 1, above kFluxChange.
            const float d = now[bin] - ref[bin];
            if (d * d > kFluxFloor)
                num += d * d;
            den += ref[bin] * ref[bin];
            const float m2 = now[bin] * now[bin];
            sumM2 += m2;
            sumR += r[bin];
            if (bin <= lowSplit)
                eLow += m2;
            else
            {
                eGlob += m2;
                tGlob -= r[bin];
            }
        }
        const float lowFlux = num / (kTiny + den);
        const float lowTiming = -sumR / (kTiny + sumM2);
        const int lowPeaks = std::min (i0 - 1, np);
        const float lowEnergy = i0 > 1 ? eLow / static_cast<float> (i0 - 1) : 0.0f;
        for (int jj = 0; jj < lowPeaks; ++jj)
        {
            flux[jj] = lowFlux;
            timing[peaks[jj]] = lowTiming;
            energy[jj] = lowEnergy;
        }
    }

    // 2. Every other peak over its own region (the last low peak is recomputed).
    const int first = std::clamp (i0 - 2, 0, np);
    int bin = 0;
    if (first < np)
        while (bin < k && binMap[bin] < peaks[first])
            ++bin;
    for (int jj = first; jj < np; ++jj)
    {
        const int p = peaks[jj];
        float num = 0.0f, den = 0.0f, sumR = 0.0f, sumM2 = 0.0f;
        // The cursor runs on from peak to peak, so each bin is summed once. This relies on
        // m_binMap never decreasing.
        while (bin < k && binMap[bin] <= p)
        {
            const float d = now[bin] - ref[bin];
            if (d * d > kFluxFloor)
                num += d * d;
            den += ref[bin] * ref[bin];
            sumM2 += now[bin] * now[bin];
            sumR += r[bin];
            ++bin;
        }
        flux[jj] = num / (kTiny + den);
        // The sign is turned: energy on the positive side of the ramp gives a negative timing.
        // kTiny keeps a silent region from dividing by zero.
        timing[p] = -sumR / (kTiny + sumM2);
        energy[jj] = kTiny + sumM2;
        eGlob += energy[jj];
        tGlob -= sumR;
    }

    // 3. Whole-frame figures.
    const float total = eGlob + eLow;
    const float lambda = tGlob / (eGlob + kTiny);

    // 4. Per peak.
    const float startUp = static_cast<float> (ha) / static_cast<float> (frame >> 2);
    float holdSum = 0.0f, transientSum = 0.0f, tonalSum = 0.0f;
    bool anyTransient = false;
    for (int jj = 0; jj < np; ++jj)
    {
        const int p = peaks[jj];
        const float phi = flux[jj];
        const float tau = timing[p];
        const OstTransientState_t before = prev[p];
        OstTransientState_t s = kStationary;
        // The order of the cases matters: a peak without enough change is settled before its
        // timing is looked at, as the timing of a steady sound says nothing about an onset.
        if (phi <= kFluxChange)
            s = kStationary;
        else if (tau <= j * a || lambda <= lambdaLimit)
        {
            // On the first frame no steady magnitude has been stored to hold, so the peak is
            // passed on as a transient.
            s = n == 1 ? kTransient : kHold;
            holdSum += energy[jj];
        }
        else if (tau < j * b || before == kHold)
        {
            // A moderate flux of 2 starts a transient only after a hold. A strong flux of 8 does
            // so without one, but not straight after a transient, so one onset does not fire in
            // two frames running.
            const bool strongEnough =
                (phi <= kFluxStrong && before == kHold) || (phi > kFluxStrong && before != kTransient);
            if (strongEnough && startUp < static_cast<float> (n))
            {
                s = kTransient;
                transientSum += energy[jj];
            }
        }
        else if (m_alphaNext != m_alphaCurrent && before == kTransient)
        {
            s = kHold;
            holdSum += energy[jj];
        }
        else if (m_alphaCurrent < kTonalStretch)
        {
            s = kTonal;
            tonalSum += energy[jj];
        }
        else
            s = n == 1 ? kTransient : kStationary;
        state[p] = s;
        anyTransient = anyTransient || s == kTransient;
    }

    auto relabel = [&] (OstTransientState_t from, OstTransientState_t to)
    {
        for (int jj = 0; jj < np; ++jj)
            if (state[peaks[jj]] == from)
                state[peaks[jj]] = to;
    };

    // 5. Where in the frame the transient is: near the centre it is moved to its stretched place.
    int e = 0;
    if (anyTransient && n != 1)
    {
        const float* copy = m_frameCopy[0];
        float best = -1.0f;
        for (int i = 0; i < frame; ++i)
        {
            const float v = std::fabs (copy[i]);
            if (v > best)
            {
                best = v;
                e = i;
            }
        }
        // Index 0 is the frame's centre and the end of the buffer lies before it. With a frame of
        // 2048 and a hop of 256, a maximum at 200 gives 200, one at 1900 gives -148, and one at
        // 1000 is too far off and gives 0.
        if (e <= ha)
        {
        }
        else if (e > frame - ha)
            e -= frame;
        else
            e = 0;
    }
    m_transientOffset = e;

    // 6. A target nearby overrides the measured rules.
    const int halfHop = ha / 2;
    if (m_targetEnabled && m_targetPosition <= frame / 2 && m_targetPosition >= m_targetOffset - halfHop)
    {
        // Within half a hop of its closest position the target is the onset of this frame. While
        // it is still further ahead, transients are held back so that the onset is not played
        // twice.
        if (m_targetPosition <= m_targetOffset + halfHop)
        {
            m_transientOffset = m_targetOffset;
            relabel (kHold, kTransient);
        }
        else
        {
            relabel (kTransient, kHold);
            if (m_alphaNext == 1.0f)
                m_bypass = true;
        }
        return;
    }

    // 7. Frame-wide decisions by energy share.
    bool setBypass = false;
    if (transientSum / total > kTransientShare)
    {
        relabel (kHold, kTransient);
        setBypass = m_alphaNext == 1.0f && m_targetPosition > -m_halfFrame;
    }
    // The sums are those from before any relabelling, so this can overturn the step above. Shares
    // of 0.25 transient and 0.3 hold first make all held peaks transient, then, with an early
    // enough frame timing, all of them hold. The return also drops the pending bypass.
    if (holdSum / total > kHoldShare && lambda < j * a && transientSum < holdSum)
    {
        relabel (kTransient, kHold);
        return;
    }
    if (tonalSum / total > kTonalShare)
        relabel (kStationary, kTonal);
    if (setBypass)
        m_bypass = true;
}

void CPhaseVocoderV3::stagePropagate (int channel)
{
    const int f = m_fftSize;
    const int k = m_numBins;
    const int n = m_frameSize;
    float* synth = m_synthesisBuffer[0];

    if (rotateSpectrum (channel))
    {
        // The bins turned with their peaks; held and transient bins are then rebuilt from the
        // magnitudes, and stationary ones may hand their band to the auxiliary input.
        float* phaseS = m_synthesisPhase[channel];
        const float* mag = m_magnitude[channel];
        float* held = m_heldMagnitude[channel];
        const int* binMap = m_binMap[0];
        const OstTransientState_t* state = m_state[0];
        const OstTransientState_t* prev = m_previousState[0];
        const float* timing = m_timing[0];
        const bool masking = channel == 0 && m_maskEnabled && m_auxFresh;
        float* maskAux = m_maskAux[0];
        float* maskMain = m_maskMain[0];
        int counted = 0;

        const int e = m_transientOffset;
        // Moves the onset from e to e times the stretch. For e = 100 and a stretch of 1.5, shift
        // is -50, and the linear phase built from it puts the energy 50 samples later, at 150.
        const float shift = static_cast<float> (e) - static_cast<float> (e) * m_alphaCurrent;
        const float shiftPerBin = MathConstants<float>::twoPi * shift / static_cast<float> (n);
        const float* p = m_productWindow[0];
        const float atOffset = p[n / 2 + e];
        // The first frame after init or reset calls its peaks transients only because there is no
        // history yet. It is no onset: gaining it would lift the start of the output after every
        // reset (every seek) by up to the whole transient gain.
        const bool firstFrame = getFrameCount() <= 1;
        // Makes up for an onset lying off the window's peak, and for the part of the window that
        // reaches beyond one hop.
        const float transientGain =
            firstFrame
                ? 1.0f
                : (atOffset > 0.0f ? std::min (kMaxTransientGain, p[n / 2] / atOffset) : kMaxTransientGain) *
                      m_windowGain;

        for (int bin = 1; bin < k; ++bin)
        {
            const int peak = binMap[bin];
            const OstTransientState_t s = state[peak];
            if (s == kHold)
            {
                // Uses the magnitude stored in the last steady frame, so the level from before the
                // onset goes on while the phases keep advancing.
                synth[2 * bin] = held[bin] * std::cos (phaseS[bin]);
                synth[2 * bin + 1] = held[bin] * std::sin (phaseS[bin]);
            }
            else if (s == kTransient)
            {
                if (shift != 0.0f)
                {
                    // Added to the stored phase and not just to the output, so the following
                    // frames continue from the moved onset.
                    phaseS[bin] += static_cast<float> (bin) * shiftPerBin;
                    synth[2 * bin] = mag[bin] * std::cos (phaseS[bin]);
                    synth[2 * bin + 1] = mag[bin] * std::sin (phaseS[bin]);
                }
                synth[2 * bin] *= transientGain;
                synth[2 * bin + 1] *= transientGain;
            }
            else
            {
                // The bin right after a transient still carries its energy, which would make a
                // later hold too loud, so the older value is kept.
                if (prev[bin] != kTransient)
                    held[bin] = mag[bin];
                if (masking && bin >= m_splitBin && prev[bin] != kTransient &&
                    timing[peak] < kMaskTimingLimit && s == kStationary)
                {
                    maskAux[2 * bin] = maskAux[2 * bin + 1] = 1.0f;
                    maskMain[2 * bin] = maskMain[2 * bin + 1] = 0.0f;
                    ++counted;
                }
            }
        }

        const int split = m_splitBin;
        // With 200 bins above the split and 151 of them masked, 49 / 200 = 0.245 remain, and the
        // rest follow. This avoids a few isolated vocoder bins between auxiliary ones.
        if (masking && split < k &&
            static_cast<float> (k - split - counted) / static_cast<float> (k - split) < kMaskAllShare)
        {
            for (int bin = split; bin < k; ++bin)
            {
                maskAux[2 * bin] = maskAux[2 * bin + 1] = 1.0f;
                maskMain[2 * bin] = maskMain[2 * bin + 1] = 0.0f;
            }
        }
    }

    if (channel == 0)
        storeReferencePhases();
    // Only after the last channel, because each channel still compares with the previous states
    // and uses the old stretch. The states are spread from peaks to bins, as the next frame's
    // peaks may sit elsewhere.
    if (channel == m_numChannels - 1)
    {
        OstTransientState_t* prev = m_previousState[0];
        const OstTransientState_t* state = m_state[0];
        const int* binMap = m_binMap[0];
        for (int bin = 1; bin < k; ++bin)
            prev[bin] = state[binMap[bin]];
        m_alphaCurrent = m_alphaNext;
    }
    if (m_auxFresh)
    {
        ostfMul (m_fftBuffer[0], m_maskAux[0], f);
        ostfMul (synth, m_maskMain[0], f);
    }
}

void CPhaseVocoderV3::stageSynthesise (int channel, float* output)
{
    const int n = m_frameSize;
    const int f = m_fftSize;
    const int hs = m_synthesisHop;
    // A repeated frame always takes its propagated phases; see the base class.
    inverseAndOverlapAdd (channel, m_bypass && m_freshFrame ? m_spectrum[channel] : m_synthesisBuffer[0]);

    // Running normalisation: the sum of the window products actually overlapped, measured for
    // a while after every change so that transitions keep their level.
    float* factor = m_runningNorm[0];
    // Measured once per frame on channel 0, for all channels. Each pass adds one window product,
    // inverts the first hop, which no later frame can reach, and moves the rest up. After the
    // countdown the last factors stay in use.
    if (channel == 0 && m_normCountdown > -m_halfFrame)
    {
        float* accumulated = m_runningNorm[1];
        ostfAdd (accumulated, m_productWindow[0], n);
        std::fill (factor, factor + hs, 1.0f);
        ostfThresholdLT (accumulated, kNormFloor, kNormFloor, hs);
        ostfDiv (factor, accumulated, hs);
        copyFloats (accumulated, accumulated + hs, n - hs);
        ostfZero (accumulated + n - hs, hs);
        m_normCountdown -= hs;
    }
    float* acc = m_overlapAdd[channel];
    ostfMul (acc, factor, hs);

    if (m_auxFresh)
    {
        float* buf = m_fftBuffer[0];
        float* auxAcc = m_auxOverlapAdd[channel];
        float* frame = m_auxFrame[channel];
        const int h = n / 2;
        m_fft->inverse (buf, buf);
        ostfMul (buf, m_bump[0], n);
        ostfAdd (auxAcc, buf, n);
        // Added after the normalisation, since the auxiliary path has its own window pair. In
        // bypass it is left out of the output, but its buffers move on so that it can return in
        // step.
        if (!m_bypass)
            ostfAdd (acc, auxAcc, hs);
        copyFloats (auxAcc, auxAcc + hs, n - hs);
        // The bump ends one hop behind the centre, so after the move nothing of it lies beyond h.
        ostfZero (auxAcc + h, n - h);
        copyFloats (frame + h - hs, frame + h, n - h);
        ostfZero (frame + h, n - h);
        m_auxFresh = false;
    }
    (void)f;

    emitOutput (channel, output);

    // One frame after a change the count is down to n / 2. The frame with the old rise and the new
    // fall is then done for all channels, and the next one needs a rise that fits the new fall.
    if (channel == m_numChannels - 1 && m_mirrorPending && m_normCountdown <= m_halfFrame)
    {
        mirrorBump();
        m_mirrorPending = false;
    }
}
