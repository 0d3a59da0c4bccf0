#include <dsp/features/PeakSpectrum.h>

#include <dsp/vector/Fft.h>
#include <dsp/vector/VectorLib.h>

#include <dsp/vector/Assert.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

// ---------------------------------------------------------------------------------------------
// PeakPicking
// ---------------------------------------------------------------------------------------------

#if defined(__SSE2__)
namespace
{
// For each mask of four comparisons: the positions of its set bits, packed to the front, and their count.
const __m128i maskPositions[16] = {
    _mm_setr_epi32 (0, 0, 0, 0), _mm_setr_epi32 (0, 0, 0, 0), _mm_setr_epi32 (1, 0, 0, 0),
    _mm_setr_epi32 (0, 1, 0, 0), _mm_setr_epi32 (2, 0, 0, 0), _mm_setr_epi32 (0, 2, 0, 0),
    _mm_setr_epi32 (1, 2, 0, 0), _mm_setr_epi32 (0, 1, 2, 0), _mm_setr_epi32 (3, 0, 0, 0),
    _mm_setr_epi32 (0, 3, 0, 0), _mm_setr_epi32 (1, 3, 0, 0), _mm_setr_epi32 (0, 1, 3, 0),
    _mm_setr_epi32 (2, 3, 0, 0), _mm_setr_epi32 (0, 2, 3, 0), _mm_setr_epi32 (1, 2, 3, 0),
    _mm_setr_epi32 (0, 1, 2, 3)};
const int maskCounts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
} // namespace
#endif

PeakPicking::PeakPicking (int newLength)
{
    setLength (newLength);
}

void PeakPicking::setLength (int newLength)
{
    if (newLength <= 0)
        throw std::invalid_argument ("iLengthOfDataInput < 0");
    length = newLength;
}

int PeakPicking::process (const Vector<float>& dataInput, Vector<int>& peakIndices) const
{
    if (dataInput.getLength() != length)
        throw std::invalid_argument ("dataInput has invalid size.");
    if (peakIndices.getLength() != getMaxNumPeaks())
        throw std::invalid_argument ("peakIndices has invalid size.");
    if (length <= 2)
        return 0;

    const float* x = dataInput.getData();
    int* out = peakIndices.getData();
    const int maxPeaks = getMaxNumPeaks();
    int count = 0;
    int i = 1;
    // Strict on both sides: plateaus and the two end values never count, so no two maxima are
    // adjacent and getMaxNumPeaks() entries always suffice.
    // Without a branch: on noisy spectra the comparison is a coin toss the predictor loses.
#if defined(__SSE2__)
    // Four values at a time: the maxima among them (at most two) are written as four indices picked from
    // a table by the comparison mask, of which only the maxima are counted, so four entries must be free.
    for (; i + 4 < length && count + 4 <= maxPeaks; i += 4)
    {
        const __m128 centre = _mm_loadu_ps (x + i);
        const __m128 above = _mm_and_ps (_mm_cmpgt_ps (centre, _mm_loadu_ps (x + i - 1)),
                                         _mm_cmpgt_ps (centre, _mm_loadu_ps (x + i + 1)));
        const int mask = _mm_movemask_ps (above);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + count),
                          _mm_add_epi32 (_mm_set1_epi32 (i), maskPositions[mask]));
        count += maskCounts[mask];
    }
#endif
    // Every index is written and kept only when it is a maximum; once getMaxNumPeaks() maxima are found
    // no further one can exist.
    for (; i < length - 1 && count < maxPeaks; ++i)
    {
        out[count] = i;
        count += (x[i] > x[i - 1]) & (x[i] > x[i + 1]);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// QuadraticPeakInterpolation
// ---------------------------------------------------------------------------------------------

namespace
{
// Vertex of the parabola through (x0 - hL, y0 - dL), (x0, y0) and (x0 + hR, y0 + dR), measured
// from x0 in units of hL: y(t) = y0 + dL (a t^2 + (a + 1) t) passes through t = -1 and t = r.
void vertexFromLeft (float x0, float y0, float hL, float hR, float dL, float dR, float& x, float& y)
{
    const float r = hR / hL;
    const float a = (dR / dL - r) / (r * r + r);
    const float t = -(a + 1.0f) / (2.0f * a);
    x = x0 + t * hL;
    y = y0 + dL * (a * t * t + (a + 1.0f) * t);
}
} // namespace

void QuadraticPeakInterpolation::interpolate (Point& out, const Point& centre, const Point& left,
                                              const Point& right) const
{
    const float dR = right.y - centre.y;
    const float dL = centre.y - left.y;
    const float hL = centre.x - left.x;
    const float hR = right.x - centre.x;
    if (dR > dL)
    {
        // Referenced to the right point: the same formula on the mirrored axis. Mirroring swaps the
        // spacings as well as the differences, so the vertex stays exact for unequal spacing.
        float x, y;
        vertexFromLeft (-centre.x, centre.y, hR, hL, -dR, -dL, x, y);
        out.x = -x;
        out.y = y;
        return;
    }
    vertexFromLeft (centre.x, centre.y, hL, hR, dL, dR, out.x, out.y);
}

// ---------------------------------------------------------------------------------------------
// PeakSpectrum
// ---------------------------------------------------------------------------------------------

PeakSpectrum::PeakSpectrum()
{
    ostfInitCpuDispatch (-1);
}

PeakSpectrum::PeakSpectrum (float sampleRate, int newBlockSize, int zeroPaddingFactor, int windowType,
                            float maxFrequency)
    : PeakSpectrum()
{
    init (sampleRate, newBlockSize, zeroPaddingFactor, windowType, maxFrequency);
}

PeakSpectrum::~PeakSpectrum()
{
    release();
}

void PeakSpectrum::release()
{
    if (fft != nullptr)
        ostfFFTDestroyInstance (&fft);
    fft = nullptr;
}

void PeakSpectrum::init (float sampleRate, int newBlockSize, int zeroPaddingFactor, int windowType,
                         float maxFrequency)
{
    release();
    blockSize = newBlockSize;

    if (ostfFFTCreateInstance (&fft, newBlockSize, zeroPaddingFactor, windowType) != 0 || fft == nullptr)
    {
        fft = nullptr;
        throw std::invalid_argument ("One or more arguments of ostfFFTCreateInstance.");
    }

    const int n = fft->getFftSize();
    spectrum.setSize (n, true);

    const float limit = std::min (maxFrequency, sampleRate / 2.0f);
    int numBins = n / 2;
    if (limit > 0.0f)
        numBins = std::min (n / 2, static_cast<int> (static_cast<float> (n) * limit / sampleRate + 0.5f) + 1);

    magnitudes.setSize (numBins, true);
    binFrequencies.setSize (numBins, true);
    binFrequencies.fillRamp (0.0f, static_cast<float> (numBins - 1));
    ostfMulC (binFrequencies.getData(), sampleRate / static_cast<float> (n), numBins);

    picker.setLength (numBins);
    peakIndices.setSize (picker.getMaxNumPeaks(), true);
}

int PeakSpectrum::process (Vector<float>& outFrequencies, Vector<float>& outMagnitudes,
                           const Vector<float>& block)
{
    outFrequencies.setZero();
    outMagnitudes.setZero();
    VENDRALL_ASSERT (fft != nullptr); // init must have succeeded
    if (fft == nullptr)
        return 0;
    // The transform reads blockSize samples whatever the vector's length.
    if (block.getLength() < blockSize)
        throw std::invalid_argument ("block has invalid size.");

    fft->forward (spectrum.getData(), block.getData());
    ostfMagnitude (magnitudes.getData(), spectrum.getData(), magnitudes.getLength());

    const int found = picker.process (magnitudes, peakIndices);
    const int count = std::min ({found, outFrequencies.getLength(), outMagnitudes.getLength()});

    const float* f = binFrequencies.getData();
    const float* m = magnitudes.getData();
    int i = 0;
#if defined(__SSE2__)
    // Four peaks at a time, with the same operations in the same order as interpolate, so the results
    // are the same to the bit; the mirrored case is chosen per lane instead of by a branch.
    // Each peak's three bins are read as four values from the bin before it (the fourth unused), and four
    // peaks' reads transposed into left, centre and right; the last peak may sit too close to the end.
    const int numBins = magnitudes.getLength();
    for (; i + 4 <= count && peakIndices[i + 3] + 2 < numBins; i += 4)
    {
        const int* p = peakIndices.getData() + i;
        __m128 m0 = _mm_loadu_ps (m + p[0] - 1), m1 = _mm_loadu_ps (m + p[1] - 1);
        __m128 m2 = _mm_loadu_ps (m + p[2] - 1), m3 = _mm_loadu_ps (m + p[3] - 1);
        __m128 f0 = _mm_loadu_ps (f + p[0] - 1), f1 = _mm_loadu_ps (f + p[1] - 1);
        __m128 f2 = _mm_loadu_ps (f + p[2] - 1), f3 = _mm_loadu_ps (f + p[3] - 1);
        _MM_TRANSPOSE4_PS (m0, m1, m2, m3);
        _MM_TRANSPOSE4_PS (f0, f1, f2, f3);
        const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f);
        const __m128 signBit = _mm_set1_ps (-0.0f);
        const __m128 vcx = f1, vcy = m1;
        const __m128 vdR = _mm_sub_ps (m2, m1), vdL = _mm_sub_ps (m1, m0);
        const __m128 vhL = _mm_sub_ps (f1, f0), vhR = _mm_sub_ps (f2, f1);
        const __m128 mirrored = _mm_cmpgt_ps (vdR, vdL);
        const auto select = [mirrored] (__m128 ifMirrored, __m128 otherwise)
        { return _mm_or_ps (_mm_and_ps (mirrored, ifMirrored), _mm_andnot_ps (mirrored, otherwise)); };
        const __m128 x0 = select (_mm_xor_ps (vcx, signBit), vcx);
        const __m128 h0 = select (vhR, vhL);
        const __m128 h1 = select (vhL, vhR);
        const __m128 d0 = select (_mm_xor_ps (vdR, signBit), vdL);
        const __m128 d1 = select (_mm_xor_ps (vdL, signBit), vdR);
        const __m128 r = _mm_div_ps (h1, h0);
        const __m128 a = _mm_div_ps (_mm_sub_ps (_mm_div_ps (d1, d0), r), _mm_add_ps (_mm_mul_ps (r, r), r));
        const __m128 aPlusOne = _mm_add_ps (a, one);
        const __m128 t = _mm_div_ps (_mm_xor_ps (aPlusOne, signBit), _mm_mul_ps (two, a));
        const __m128 x = _mm_add_ps (x0, _mm_mul_ps (t, h0));
        const __m128 y = _mm_add_ps (
            vcy, _mm_mul_ps (d0, _mm_add_ps (_mm_mul_ps (_mm_mul_ps (a, t), t), _mm_mul_ps (aPlusOne, t))));
        _mm_storeu_ps (outFrequencies.getData() + i, select (_mm_xor_ps (x, signBit), x));
        _mm_storeu_ps (outMagnitudes.getData() + i, y);
    }
#endif
    for (; i < count; ++i)
    {
        const int p = peakIndices[i];
        QuadraticPeakInterpolation::Point vertex{};
        interpolation.interpolate (vertex, {binFrequencies[p], magnitudes[p]},
                                   {binFrequencies[p - 1], magnitudes[p - 1]},
                                   {binFrequencies[p + 1], magnitudes[p + 1]});
        outFrequencies[i] = vertex.x;
        outMagnitudes[i] = vertex.y;
    }
    return count;
}
