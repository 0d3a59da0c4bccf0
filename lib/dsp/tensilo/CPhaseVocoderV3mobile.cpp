/*
 * Time-scales audio by overlap-adding frames whose partials are turned to stay in phase at a new
 * hop. A caller walks each channel through five stages: input shift and transform, magnitude and
 * phase, peak picking, phase propagation, synthesis. Channel 0 must go first in a frame, since it
 * alone finds the peaks, transients and reference phases that the other channels reuse. The
 * transform, phase and synthesis scratch buffers are shared by the channels, so stage 4 has to
 * follow stage 3 of the same channel before another channel reaches stage 3. Hops, windows and
 * normalisation come from setParameters, which must run after init or reset and before any stage.
 */
#include <dsp/tensilo/CPhaseVocoderV3mobile.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/vector/Assert.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/tensilo/PhaseMath.h>
#include <dsp/tensilo/PhaseVocoderCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using ostf::MathConstants;

using namespace ostrel::tensilo;

namespace
{
// Hamming window coefficients of the base window.
constexpr float kHammingA = 0.53836f;
constexpr float kHammingB = 0.46164f;
// The analysis window is w^2 below this stretch and w^3 from it on: the longer synthesis hops
// of large stretches need the narrower window.
constexpr float kWindowStretchSplit = 1.5f;
using ostrel::tensilo::detail::copyFloats;
using ostrel::tensilo::detail::kFluxFloor;
using ostrel::tensilo::detail::kTiny;
// Normalisation sums below this leave the window tail unscaled.
constexpr double kWindowSumFloor = 1e-6;
// Any value of 3 or more makes frameAnalysedThisCycle() false, so a propagation stage right after
// priming or idling counts as a repeated frame.
constexpr int kPrimingStage = 512;

// Rounds up to a power of two. lower is the largest power not above frameSize, and since frameSize
// is below 2 * lower, the remainder is 0 only when both are equal: 1024 stays 1024, while 1536
// leaves 512 and gives 2048. frameSize must be positive, or the shift by bits - 1 turns negative.
int fftSizeFor (int frameSize)
{
    int bits = 0;
    while ((frameSize >> bits) > 0)
        ++bits;
    const int lower = 1 << (bits - 1);
    return (frameSize % lower == 0) ? lower : lower << 1;
}
} // namespace

CPhaseVocoderV3mobile::CPhaseVocoderV3mobile()
{
    ostfInitCpuDispatch (-1);
}

CPhaseVocoderV3mobile::~CPhaseVocoderV3mobile() = default;

int CPhaseVocoderV3mobile::init (int frameSize, int analysisHop, int synthesisHop, float stretch,
                                 int numChannels)
{
    VENDRALL_ASSERT (frameSize >= 4 && numChannels > 0);
    VENDRALL_ASSERT (analysisHop > 0 && analysisHop <= frameSize && synthesisHop > 0 &&
                     synthesisHop <= frameSize);

    m_frameSize = frameSize;
    m_halfFrame = frameSize / 2;
    m_fftSize = fftSizeFor (frameSize);
    m_numBins = m_fftSize / 2;
    m_numChannels = numChannels;
    m_analysisHop = analysisHop;
    m_synthesisHop = synthesisHop;

    const int n = frameSize;
    const int f = m_fftSize;
    const int bins = f / 2 + 1;
    const int half = f / 2;

    m_inputFrame.init (numChannels, 2 * n, true);
    m_spectrum.init (numChannels, f + 1, true);
    m_magnitude.init (numChannels, bins, true);
    m_analysisPhase.init (numChannels, bins, true);
    m_synthesisPhase.init (numChannels, bins, true);
    m_overlapAdd.init (numChannels, 2 * n, true);

    m_analysisWindow.init (1, n, true);
    m_synthesisWindow.init (1, n, true);
    m_normalisation.init (1, n, true);
    m_cosTable.init (1, n, true);
    m_expectedAdvance.init (1, f, true);
    m_omega.init (1, half, true);
    m_magnitudeHistory.init (kHistoryRows, bins, true);
    // The one-row buffers from here on are shared by all channels. Scratch contents last only
    // until the next channel runs the same stage, whereas peaks, bin map and reference phases must
    // survive from channel 0 to the last channel.
    m_fftBuffer.init (1, f, true);
    m_synthesisBuffer.init (1, f, true);
    m_phaseScratch.init (1, bins, true);
    m_referenceAnalysisPhase.init (1, bins, true);
    m_referenceSynthesisPhase.init (1, bins, true);
    // One spare entry behind the last peak holds the list's terminating 0.
    m_peaks.init (1, half + 1, true);
    m_binMap.init (1, half, true);
    m_scratch.init (1, half, true);
    m_peakPhase.init (1, half, true);
    m_peakRotation.init (1, half, true);
    m_peakSin.init (1, half, true);
    m_peakCos.init (1, half, true);
    m_flux.init (1, half, true);
    m_binRotation.init (1, half, true);
    m_binCos.init (1, half, true);
    m_binSin.init (1, half, true);
    m_state.init (1, half, true);

    // Dividing by N - 1 puts a full cosine period between the first and last sample, which makes
    // the window symmetric with equal ends.
    const float denominator = static_cast<float> (n - 1);
    for (int i = 0; i < n; ++i)
        m_cosTable[0][i] = std::cos (MathConstants<float>::twoPi * static_cast<float> (i) / denominator);

    m_fft.reset (new CFFT());
    if (m_fft->init (f) != 0)
    {
        // Without a transform every frame would silently keep stale buffers.
        m_fft.reset (nullptr);
        return CTensiloProV3If::kOutOfMemory;
    }

    m_frameCount = 0;
    m_numPeaks = 0;
    m_stage = 0;
    m_previousStage = 0;
    m_alphaCurrent = stretch;
    m_alphaNext = stretch;
    m_perBinMode = false;
    m_parametersApplied = false;
    // Matches neither exponent 2 nor 3, so the first setParameters designs the windows.
    m_designedExponent = 0;
    return 0;
}

void CPhaseVocoderV3mobile::reset()
{
    auto zero = [] (CTBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            ostfZero (b[c], b.getLength());
    };
    // Zero bytes are valid for the state buffer too, because kStationary is 0.
    auto zeroInt = [] (auto& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            std::memset (b[c], 0, sizeof (*b[c]) * static_cast<size_t> (b.getLength()));
    };

    zero (m_inputFrame);
    zero (m_spectrum);
    zero (m_magnitude);
    zero (m_analysisPhase);
    zero (m_synthesisPhase);
    zero (m_overlapAdd);
    zero (m_omega);
    zero (m_magnitudeHistory);
    zero (m_fftBuffer);
    zero (m_synthesisBuffer);
    zero (m_phaseScratch);
    zero (m_referenceAnalysisPhase);
    zero (m_referenceSynthesisPhase);
    zeroInt (m_peaks);
    zeroInt (m_binMap);
    zeroInt (m_scratch);
    zero (m_peakPhase);
    zero (m_peakRotation);
    zero (m_peakSin);
    zero (m_peakCos);
    zero (m_flux);
    zero (m_binRotation);
    zero (m_binCos);
    zero (m_binSin);
    zeroInt (m_state);

    // Undoes an earlier band limit, so a caller that wants one has to call setNumBins again after
    // a reset.
    m_numBins = m_fftSize / 2;
    // Hops of 0 can't equal a valid hop, so the next setParameters gets past its early return.
    // Until then no analysis may run: peak picking and transient detection divide by Ha.
    m_analysisHop = 0;
    m_synthesisHop = 0;
    m_frameCount = 0;
    m_numPeaks = 0;
    m_stage = 0;
    m_previousStage = 0;
    // designWindows takes a current stretch of 0 as the order to design again.
    m_alphaCurrent = 0.0f;
    m_perBinMode = false;
}

void CPhaseVocoderV3mobile::setNumBins (int numBins)
{
    // The lower limit of 1 leaves pickPeaks at least bin 0 to work on; the upper one keeps the
    // indices inside buffers of F/2 entries.
    m_numBins = std::clamp (numBins, 1, m_fftSize / 2);
}

// The order matters: the windows are designed first because the normalisation is computed from
// them, and the old normalisation has to be applied to the accumulators before
// computeNormalisation overwrites it. A new stretch with both hops unchanged is ignored, and the
// earlier stretch is returned.
float CPhaseVocoderV3mobile::setParameters (int frameSize, int analysisHop, int synthesisHop, float stretch)
{
    VENDRALL_ASSERT (frameSize == m_frameSize);
    VENDRALL_ASSERT (analysisHop > 0 && analysisHop <= m_frameSize && synthesisHop > 0 &&
                     synthesisHop <= m_frameSize);

    // The first call after init goes through even with init's hops: init designs no window.
    if (m_parametersApplied && analysisHop == m_analysisHop && synthesisHop == m_synthesisHop)
        return m_alphaNext;

    const bool hopChanged = analysisHop != m_analysisHop || !m_parametersApplied;
    m_analysisHop = analysisHop;
    if (hopChanged)
        computeExpectedAdvance();

    designWindows (stretch);

    // Keep partially accumulated output at its level: take the old normalisation out first.
    const bool rescale = m_frameCount != 0;
    if (rescale)
        for (int c = 0; c < m_numChannels; ++c)
            ostfMul (m_overlapAdd[c], m_normalisation[0], m_frameSize);

    m_synthesisHop = synthesisHop;
    computeNormalisation();

    // Dividing by the new factor cancels the multiplication at output. A sum of 3 under an old
    // factor of 0.5 becomes 1.5, then 2 for a new factor of 0.75, and later leaves as 1.5 again. A
    // factor of 0 would have no inverse, so its sample is cleared.
    if (rescale)
    {
        const float* g = m_normalisation[0];
        for (int c = 0; c < m_numChannels; ++c)
        {
            float* acc = m_overlapAdd[c];
            for (int i = 0; i < m_frameSize; ++i)
                acc[i] = g[i] != 0.0f ? acc[i] / g[i] : 0.0f;
        }
    }

    m_alphaNext = stretch;
    // Before the first frame there is no earlier phase to continue, so the stretch applies at
    // once. Later it waits in m_alphaNext until stagePropagate has turned the frame in progress.
    if (m_frameCount == 0)
        m_alphaCurrent = stretch;
    m_parametersApplied = true;
    return m_alphaNext;
}

// A sinusoid at the centre of bin k turns by this angle in one analysis hop. With F = 1024 and Ha
// = 256 the step is pi / 2, so bin 1 makes a quarter turn and bin 4 a full one.
void CPhaseVocoderV3mobile::computeExpectedAdvance()
{
    const float step =
        MathConstants<float>::twoPi * static_cast<float> (m_analysisHop) / static_cast<float> (m_fftSize);
    float* e = m_expectedAdvance[0];
    for (int k = 0; k < m_fftSize; ++k)
        e[k] = static_cast<float> (k) * step;
}

// The two coefficients add up to 1, so the window peaks at about 1 for any exponent. Its ends are
// 0.07672, which squared is about 0.0059 and cubed about 0.00045: small, but never 0, so the sums
// of window products stay positive.
void CPhaseVocoderV3mobile::designHammingPower (float* window, int exponent) const
{
    const float* c = m_cosTable[0];
    for (int i = 0; i < m_frameSize; ++i)
    {
        const float w = kHammingA - kHammingB * c[i];
        float v = w;
        for (int e = 1; e < exponent; ++e)
            v *= w;
        window[i] = v;
    }
}

void CPhaseVocoderV3mobile::designWindows (float stretch)
{
    const int exponent = stretch < kWindowStretchSplit ? 2 : 3;
    // Redesign only when the stretch moves between the two classes (or nothing is designed yet).
    if (exponent != m_designedExponent || m_alphaCurrent == 0.0f)
    {
        designHammingPower (m_analysisWindow[0], exponent);
        m_designedExponent = exponent;
    }
    // Both windows are equal, so each sample is weighted by the square of the analysis window
    // after a round trip. computeNormalisation divides by the sum of those products.
    copyFloats (m_synthesisWindow[0], m_analysisWindow[0], m_frameSize);
}

// An output sample i collects the current frame at i, the previous one at i + Hs, the one before
// at i + 2 Hs and so on, so the sum runs over these positions. With N = 8 and Hs = 4, sample 1
// adds the products at 1 and 5 and stops at 9. Up to N/2 the factor is the inverse of the sum;
// above, it is the sample's own share of it.
void CPhaseVocoderV3mobile::computeNormalisation()
{
    const int n = m_frameSize;
    const int hs = m_synthesisHop;
    const float* wa = m_analysisWindow[0];
    const float* ws = m_synthesisWindow[0];
    float* g = m_normalisation[0];
    const int repeats = static_cast<int> (static_cast<double> (n) / hs + 0.5);

    for (int i = 0; i < n; ++i)
    {
        double f = 0.0;
        for (int j = 0; j <= repeats; ++j)
        {
            const int pos = i + j * hs;
            if (pos > n)
                break;
            const int idx = pos % n;
            f += static_cast<double> (wa[idx]) * static_cast<double> (ws[idx]);
        }
        if (i <= n / 2)
            g[i] = f > 0.0 ? static_cast<float> (1.0 / f) : 1.0f;
        else
            g[i] = f < kWindowSumFloor ? 1.0f : static_cast<float> (static_cast<double> (wa[i]) * ws[i] / f);
    }
}

int CPhaseVocoderV3mobile::processStep (const float* const* input, float* const* output, int step)
{
    return dispatchStep (input, nullptr, output, step);
}

// Decodes the step number. Step -1 primes channel 0 and -2 channel 1, down to -511, as -512 and
// below are idle. From 0 on, step 7 means channel 1, stage 2. Every path returns Hs, even when no
// output is written.
int CPhaseVocoderV3mobile::dispatchStep (const float* const* input, const float* const* aux,
                                         float* const* output, int step)
{
    if (step <= kIdleStep)
    {
        m_stage = kIdleStep;
        m_previousStage = kPrimingStage;
        return m_synthesisHop;
    }
    if (step < 0)
    {
        const int channel = -step - 1;
        if (channel < m_numChannels)
        {
            // Priming only fills the input frame. Nothing is transformed, so the stored phases and
            // peaks stay as they were.
            shiftInput (channel, input[channel]);
            onPrime (channel);
        }
        m_stage = 0;
        m_previousStage = kPrimingStage;
        return m_synthesisHop;
    }

    const int stage = step % kNumSteps;
    const int channel = step / kNumSteps;
    VENDRALL_ASSERT (channel < m_numChannels);
    if (channel < m_numChannels)
    {
        m_stage = stage;
        runStage (stage, channel, input, aux, output);
    }
    // Updated after the stage has run, so that a stage still sees which one came before it. Stage
    // 3 after stage 2 is a newly analysed frame; stage 3 after stage 4 repeats the old one.
    m_previousStage = stage;
    return m_synthesisHop;
}

void CPhaseVocoderV3mobile::runStage (int stage, int channel, const float* const* input,
                                      const float* const* aux, float* const* output)
{
    switch (stage)
    {
    case 0:
        stageAnalyse (channel, input[channel], aux != nullptr ? aux[channel] : nullptr);
        break;
    case 1:
        stageMagnitudePhase (channel, aux != nullptr ? aux[channel] : nullptr);
        break;
    case 2:
        // The other channels pass through this stage without work, since they share channel 0's
        // peaks and bin map.
        if (channel == 0)
            stagePeaks();
        break;
    case 3:
        stagePropagate (channel);
        break;
    default:
        stageSynthesise (channel, output[channel]);
        break;
    }
}

void CPhaseVocoderV3mobile::shiftInput (int channel, const float* input)
{
    float* frame = m_inputFrame[channel];
    // With N = 1024 and Ha = 256 the newest 768 samples move to the front and 256 new ones follow.
    // Source and destination overlap whenever Ha is less than half the frame.
    const int keep = m_frameSize - m_analysisHop;
    copyFloats (frame, frame + m_analysisHop, keep);
    copyFloats (frame + keep, input, m_analysisHop);
}

void CPhaseVocoderV3mobile::analyseFrame (int channel)
{
    const int n = m_frameSize;
    const int h = m_halfFrame;
    // For an odd N the upper part is one sample longer than the lower one. When F exceeds N, the
    // gap between the two parts stays zero and pads the transform.
    const int upper = n - h;
    const int f = m_fftSize;
    float* buf = m_fftBuffer[0];
    const float* frame = m_inputFrame[channel];
    const float* wa = m_analysisWindow[0];

    // Zero-phase placement: the frame centre goes to position 0, so that the phases describe the
    // centre and not the frame start.
    ostfZero (buf, f);
    copyFloats (buf, frame + h, upper);
    ostfMul (buf, wa + h, upper);
    copyFloats (buf + f - h, frame, h);
    ostfMul (buf + f - h, wa, h);

    float* spectrum = m_spectrum[channel];
    m_fft->forward (spectrum, buf);
    // The transform length is compensated here, once; the synthesis stages apply no further factor
    // for it.
    ostfMulC (spectrum, 1.0f / static_cast<float> (f), f);
}

void CPhaseVocoderV3mobile::stageAnalyse (int channel, const float* input, const float*)
{
    shiftInput (channel, input);
    analyseFrame (channel);
}

// Works on the packed spectrum, where elements 0 and 1 are the real DC and Nyquist values and not
// a complex pair. The general phase and magnitude calls therefore give nothing meaningful for bin
// 0, and both edge bins are set by hand.
void CPhaseVocoderV3mobile::computeMagnitudePhase (int channel)
{
    const int half = m_fftSize / 2;
    const float* spectrum = m_spectrum[channel];
    float* mag = m_magnitude[channel];
    float* phase = m_phaseScratch[0];

    ostfPhase (phase, spectrum, half);
    ostfMagnitude (mag, spectrum, half);
    // Halved so that the real DC and Nyquist values come back as 2 |X| cos(phase).
    mag[0] = 0.5f * std::fabs (spectrum[0]);
    mag[half] = 0.5f * std::fabs (spectrum[1]);

    if (channel == 0)
    {
        // Instantaneous phase advance: the expected advance plus the wrapped deviation.
        float* omega = m_omega[0];
        const float* e = m_expectedAdvance[0];
        // m_analysisPhase still holds the previous frame here, which is why it is overwritten only
        // at the end. For an expected advance of 10 and a measured difference of 4, the deviation
        // -6 wraps to 0.283 and the advance becomes 10.283.
        copyFloats (omega, phase, half);
        ostfSub (omega, m_analysisPhase[0], half);
        ostfSub (omega, e, half);
        ostfWrapPhase (omega, omega, half);
        ostfAdd (omega, e, half);
        omega[0] = 0.0f;

        // Only row pointers move: the oldest row is recycled as row 0 and filled with the new
        // magnitudes, so row r holds those of r frames ago.
        float** rows = m_magnitudeHistory.getChannels();
        float* oldest = rows[kHistoryRows - 1];
        std::memmove (rows + 1, rows, sizeof (float*) * (kHistoryRows - 1));
        rows[0] = oldest;
        copyFloats (rows[0], mag, half + 1);
    }

    // A real value has only a sign, stored as phase 0 or pi. For DC = -3 the magnitude is 1.5 and
    // the phase pi, and 2 * 1.5 * cos(pi) restores -3.
    phase[0] = spectrum[0] >= 0.0f ? 0.0f : MathConstants<float>::pi;
    phase[half] = spectrum[1] >= 0.0f ? 0.0f : MathConstants<float>::pi;
    copyFloats (m_analysisPhase[channel], phase, half + 1);
}

void CPhaseVocoderV3mobile::stageMagnitudePhase (int channel, const float*)
{
    computeMagnitudePhase (channel);
}

void CPhaseVocoderV3mobile::stagePeaks()
{
    pickPeaks();
    // Counted before propagation, so transient detection sees 1 on the first frame.
    ++m_frameCount;
}

// Fills the ascending peak list and maps each processed bin to one of its peaks. The bin map first
// holds instantaneous-frequency bins, which the candidate search and the region edges read, and is
// overwritten with peak bins in the last pass.
void CPhaseVocoderV3mobile::pickPeaks()
{
    const int f = m_fftSize;
    const int half = f / 2;
    const int k = m_numBins;
    int* binMap = m_binMap[0];
    int* peaks = m_peaks[0];
    int* cand = m_scratch[0];
    const float* mag = m_magnitude[0];
    int numPeaks = 0;

    if (m_perBinMode)
    {
        for (int b = 0; b < k; ++b)
        {
            peaks[b] = b;
            binMap[b] = b;
        }
        m_numPeaks = k;
        peaks[k] = 0;
        return;
    }

    // 1. Each bin points to the bin of its instantaneous frequency.
    const float* omega = m_omega[0];
    const float toBin =
        static_cast<float> (f) / (MathConstants<float>::twoPi * static_cast<float> (m_analysisHop));
    for (int b = 0; b < k; ++b)
    {
        // Rounds to the nearest bin: with F = 1024 and Ha = 256, an advance of 2 pi * 2.6 gives
        // 10.4 and so bin 10. Results at or below 0 fall back to the bin itself.
        const int m = static_cast<int> (std::floor (omega[b] * toBin + 0.5f));
        binMap[b] = m <= 0 ? b : std::min (m, half - 1);
    }

    // 2. Candidates: every low bin, then downward zero crossings of the frequency offset.
    const int i0 = std::max (f >> 8, 1);
    int numCand = 0;
    for (int b = 1; b < std::min (i0, k); ++b)
        cand[numCand++] = b;
    for (int b = i0; b < k; ++b)
    {
        // Bins below a partial point up to it and bins above point down. If bins 9, 10 and 11 all
        // map to 10, the offsets are 1, 0 and -1 and only bin 10 qualifies; the widened test would
        // also take 11, whose lower neighbour has offset 0.
        const int d = binMap[b] - b;
        // Bin 0 has offset 0 because its advance is forced to 0. Counting it as 1 lets bin 1
        // become a candidate.
        const int dPrev = (b - 1 == 0) ? 1 : binMap[b - 1] - (b - 1);
        const bool wide = m_widenLowCandidates && b < 2 * i0;
        bool isCandidate = d <= 0 && (wide ? dPrev >= 0 : dPrev > 0);
        if (m_candidateStates != nullptr &&
            (m_candidateStates[b] == kTransient || m_candidateStates[b] == kTonal))
            isCandidate = true;
        if (isCandidate)
            cand[numCand++] = b;
    }

    if (numCand == 0)
    {
        // 3. A spectrum without crossings is one region.
        peaks[0] = k - 1;
        numPeaks = 1;
    }
    else
    {
        // A neighbour outside the candidate list counts as silence.
        auto candMag = [&] (int i) { return (i >= 0 && i < numCand) ? mag[cand[i]] : 0.0f; };

        // 4. Low candidates are all kept: the bins there are too wide to hold two partials.
        int u = 0;
        while (u < numCand && cand[u] < (f >> 6))
            peaks[numPeaks++] = cand[u++];

        // 5. Make sure the region search below has a lower neighbour to start from.
        if (u <= 1)
        {
            if (u == 0)
                peaks[numPeaks++] = cand[0];
            // The second candidate is dropped only when it is quieter than the third and not
            // quieter than the first. Moving u to 2 gives the middle band a candidate below it.
            if (numCand > 1 && (candMag (1) >= candMag (2) || candMag (1) < candMag (0)))
                peaks[numPeaks++] = cand[1];
            u = 2;
        }

        // 6. Middle band: a candidate survives when it is not below the edges of its region.
        const int limit = f >> 3;
        if (u < numCand && cand[u] < limit)
        {
            const int first = cand[u];
            const int below = cand[u - 1];
            int lo = first;
            // Finds the lower edge of the first region: bins go to the candidate their frequency
            // is closer to.
            while (lo - 1 > below && std::abs (binMap[lo - 1] - first) < std::abs (binMap[lo - 1] - below))
                --lo;
            while (u < numCand && cand[u] < limit)
            {
                const int g = cand[u];
                const int next = (u + 1 < numCand) ? cand[u + 1] : -1;
                int b = g;
                while (b <= k - 2 && (next < 0 || std::abs (binMap[b] - g) < std::abs (binMap[b] - next)))
                    ++b;
                // If bins 40 to 44 map to candidate 40 and bin 45 to the next candidate 50, b
                // stops at 45, the region ends at 44 and the next one starts at 45. The last
                // candidate has no rival, so its region runs up to the band limit.
                const int hi = std::max (g, std::min (b - 1, k - 2));
                const int loEdge = std::min (lo, g);
                if (mag[g] >= mag[loEdge] && mag[g] >= mag[hi])
                    peaks[numPeaks++] = g;
                lo = hi + 1;
                ++u;
            }
        }

        // 7. Upper band: local maxima among the candidates.
        for (int i = std::max (u, 1); i < numCand; ++i)
        {
            const int g = cand[i];
            // The comparison is with neighbouring candidates, not neighbouring bins, and includes
            // the last candidate of the band below. Equal neighbours both stay.
            bool keep = mag[g] >= candMag (i - 1) && mag[g] >= candMag (i + 1);
            if (m_candidateStates != nullptr &&
                (m_candidateStates[g] == kTransient || m_candidateStates[g] == kTonal))
                keep = true;
            if (keep)
                peaks[numPeaks++] = g;
        }

        // 8. The last region reaches the band limit. At the full band the last kept peak moves
        // to the limit, near Nyquist. A band cut for a pitch shift up ends amid the music,
        // where that peak is often the only partial: moved, it turned by the phase advance of
        // the band's last bin and a sine came out as noise. There the limit is added above it
        // instead (the list has room: numPeaks < k <= half).
        if (numPeaks == 0)
        {
            for (int i = 0; i < numCand; ++i)
                peaks[i] = cand[i];
            numPeaks = numCand;
        }
        if (k == half)
            peaks[numPeaks - 1] = k - 1;
        else if (peaks[numPeaks - 1] != k - 1)
            peaks[numPeaks++] = k - 1;
    }
    peaks[numPeaks] = 0;
    m_numPeaks = numPeaks;

    // 9. Each bin joins the peak nearest to its instantaneous frequency, scanning upward.
    int l = 1;
    for (int b = 0; b < k; ++b)
    {
        const int m = binMap[b];
        // A tie stays with the lower peak: with peaks 10 and 20, a bin mapped to 15 joins 10 and
        // one mapped to 16 joins 20.
        while (l < numPeaks && std::abs (m - peaks[l - 1]) > std::abs (m - peaks[l]))
            ++l;
        binMap[b] = peaks[l - 1];
        // Mapped frequencies need not rise with the bin number, so the search steps back before
        // the next bin and can return to a lower peak.
        l = std::max (l - m_assignBacktrack, 1);
    }
}

void CPhaseVocoderV3mobile::detectTransients()
{
    const int half = m_fftSize / 2;
    const int k = m_numBins;
    // Four hops per frame look back one frame, eight or more look back two. Below four the row is
    // 0, the current frame itself, and no change is found.
    const int refRow = std::min ((m_frameSize / m_analysisHop) >> 2, 2);
    const float* now = m_magnitudeHistory[0];
    const float* ref = m_magnitudeHistory[refRow];
    const int* peaks = m_peaks[0];
    const int* binMap = m_binMap[0];
    float* flux = m_flux[0];
    OstTransientState_t* state = m_state[0];
    // With N = 1024 and Ha = 32 this is 4, so frames 2 to 4 can't be transients while the input
    // frame is still filling. Frame 1 may be one, which starts the phases from the analysis.
    const int startUp = (m_frameSize >> 3) / m_analysisHop;
    const int n = m_frameCount;

    int b = 0;
    for (int j = 0; j < m_numPeaks; ++j)
    {
        const int p = peaks[j];
        float num = 0.0f;
        float den = 0.0f;
        // b carries on from peak to peak, so no bin is counted twice.
        while (b < std::min (k, half) && binMap[b] <= p)
        {
            const float d = now[b] - ref[b];
            const float d2 = d * d;
            if (d2 > kFluxFloor)
                num += d2;
            den += ref[b] * ref[b];
            ++b;
        }
        flux[j] = num / (kTiny + den);
        state[p] = (flux[j] > 1.0f && (n > startUp || n < 2)) ? kTransient : kStationary;
    }
    state[0] = kStationary;
}

// Computes a new phase for every peak and, from it, the angle by which the peak's bins turn. The
// synthesis phases read here are those of the previous output frame, so this must run before
// rotateSpectrum overwrites them.
void CPhaseVocoderV3mobile::propagatePeakPhases (int channel)
{
    const int np = m_numPeaks;
    const int* peaks = m_peaks[0];
    float* newPhase = m_peakPhase[0];
    float* rotation = m_peakRotation[0];
    const float* phaseA = m_analysisPhase[channel];

    if (channel == 0)
    {
        const float* phaseS = m_synthesisPhase[0];
        float* omega = m_omega[0];
        const float* e = m_expectedAdvance[0];
        OstTransientState_t* state = m_state[0];
        const bool analysed = frameAnalysedThisCycle();
        for (int j = 0; j < np; ++j)
        {
            const int p = peaks[j];
            if (state[p] == kTransient && analysed)
            {
                // Phase reset: land on the analysis phase.
                const float delta = e[p] + princarg (phaseA[p] - phaseS[p] - e[p]);
                omega[p] = delta;
                newPhase[j] = phaseS[p] + delta;
            }
            else
            {
                // A repeated frame brings no new onset; resetting again would land on the same
                // analysis phase, so the peak moves on as an ordinary one.
                if (state[p] == kTransient)
                    state[p] = kStationary;
                newPhase[j] = phaseS[p] + m_alphaCurrent * omega[p];
            }
        }
    }
    else
    {
        // Turn by channel 0's angles so that the phase differences between channels survive.
        const float* refA = m_referenceAnalysisPhase[0];
        const float* refS = m_referenceSynthesisPhase[0];
        for (int j = 0; j < np; ++j)
        {
            const int p = peaks[j];
            // With channel 0 turned from 0.5 to 1.2, a peak at 0.9 here goes to 1.6, and the
            // difference of 0.4 remains.
            newPhase[j] = phaseA[p] - refA[p] + refS[p];
        }
    }

    ostfWrapPhase (newPhase, newPhase, np);
    for (int j = 0; j < np; ++j)
        rotation[j] = newPhase[j] - phaseA[peaks[j]];
    ostfSinCos (m_peakSin[0], m_peakCos[0], rotation, np);

    float* binRot = m_binRotation[0];
    float* binCos = m_binCos[0];
    float* binSin = m_binSin[0];
    // Stored under the peak's bin number, so that rotateSpectrum can look the angle up directly
    // through the bin map. Entries at other bins are stale.
    for (int j = 0; j < np; ++j)
    {
        const int p = peaks[j];
        binRot[p] = rotation[j];
        binCos[p] = m_peakCos[0][j];
        binSin[p] = m_peakSin[0][j];
    }
}

void CPhaseVocoderV3mobile::clearUnprocessedBins()
{
    const int f = m_fftSize;
    const int k = m_numBins;
    // Bins K .. F/2 - 1 stay silent; element 1 (Nyquist) is written separately.
    if (2 * k < f)
        ostfZero (m_synthesisBuffer[0] + 2 * k, f - 2 * k);
}

void CPhaseVocoderV3mobile::storeReferencePhases()
{
    const int bins = m_fftSize / 2 + 1;
    copyFloats (m_referenceAnalysisPhase[0], m_analysisPhase[0], bins);
    copyFloats (m_referenceSynthesisPhase[0], m_synthesisPhase[0], bins);
}

bool CPhaseVocoderV3mobile::rotateSpectrum (int channel)
{
    const int half = m_fftSize / 2;
    const int k = m_numBins;
    float* synth = m_synthesisBuffer[0];
    // Remembered for stage 4, where the previous stage is already 3 and the question can no longer
    // be answered.
    m_freshFrame = frameAnalysedThisCycle();

    if (channel == 0 && m_numPeaks > 0 && m_freshFrame)
        analyseTransients();

    if (m_numPeaks == 0)
    {
        ostfZero (synth, m_fftSize);
        return false;
    }
    propagatePeakPhases (channel);

    const float* spectrum = m_spectrum[channel];
    const float* phaseA = m_analysisPhase[channel];
    float* phaseS = m_synthesisPhase[channel];
    const float* mag = m_magnitude[channel];
    const int* binMap = m_binMap[0];
    const float* binRot = m_binRotation[0];
    const float* binCos = m_binCos[0];
    const float* binSin = m_binSin[0];

    // Starts from the analysis phases, to which the loop adds the turn of each bin's peak. DC,
    // Nyquist and the bins above the band limit get no turn.
    copyFloats (phaseS, phaseA, half + 1);
    for (int b = 1; b < k; ++b)
    {
        const int p = binMap[b];
        phaseS[b] += binRot[p];
        const float re = spectrum[2 * b];
        const float im = spectrum[2 * b + 1];
        synth[2 * b] = re * binCos[p] - im * binSin[p];
        synth[2 * b + 1] = re * binSin[p] + im * binCos[p];
    }
    synth[0] = 2.0f * mag[0] * std::cos (phaseS[0]);
    synth[1] = 2.0f * mag[half] * std::cos (phaseS[half]);
    clearUnprocessedBins();
    return true;
}

void CPhaseVocoderV3mobile::stagePropagate (int channel)
{
    rotateSpectrum (channel);
    // Must follow the rotation, so that the references hold this frame's new phases, and must
    // precede stage 3 of the other channels.
    if (channel == 0)
        storeReferencePhases();
    // The stretch is switched only after the peaks have advanced with the old one. The other
    // channels don't depend on it, as they follow the reference phases.
    m_alphaCurrent = m_alphaNext;
}

void CPhaseVocoderV3mobile::inverseAndOverlapAdd (int channel, const float* spectrum)
{
    const int f = m_fftSize;
    const int h = m_halfFrame;
    const int upper = m_frameSize - h;
    float* buf = m_synthesisBuffer[0];
    float* acc = m_overlapAdd[channel];
    const float* ws = m_synthesisWindow[0];

    // The spectrum may be the synthesis buffer itself, in which case the inverse runs in place. In
    // the other case the channel's stored spectrum is the source and the buffer only receives the
    // result.
    m_fft->inverse (buf, spectrum);
    // Undo the zero-phase placement while applying the synthesis window.
    float* tail = buf + f - h;
    ostfMul (tail, ws, h);
    ostfAdd (acc, tail, h);
    ostfMul (buf, ws + h, upper);
    ostfAdd (acc + h, buf, upper);
}

// Hands out the finished start of the accumulator and moves the rest forward. The cleared tail is
// needed because the next frame is added on top of it.
void CPhaseVocoderV3mobile::emitOutput (int channel, float* output)
{
    const int hs = m_synthesisHop;
    float* acc = m_overlapAdd[channel];
    copyFloats (output, acc, hs);
    copyFloats (acc, acc + hs, m_frameSize - hs);
    ostfZero (acc + m_frameSize - hs, hs);
}

void CPhaseVocoderV3mobile::stageSynthesise (int channel, float* output)
{
    // At stretch 1 the unaltered spectrum resynthesises the frame exactly. A repeated frame
    // must move on with its propagated phases: repeating it unchanged would buzz at the hop rate.
    const bool unchanged = m_alphaCurrent == 1.0f && !m_perBinMode && m_freshFrame;
    inverseAndOverlapAdd (channel, unchanged ? m_spectrum[channel] : m_synthesisBuffer[0]);
    // Only the first Hs samples are complete, as later frames still add to the rest. Scaling just
    // these before they leave means each sample is normalised once.
    ostfMul (m_overlapAdd[channel], m_normalisation[0], m_synthesisHop);
    emitOutput (channel, output);
}
