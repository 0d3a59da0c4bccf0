#include <dsp/vector/Fft.h>

#include <dsp/vector/VectorLib.h>

#include <cmath>
#include <cstring>
#include <utility>

// The portable real transform: a half-length complex transform (radix-4 stages on bit-reversed
// data with bit-reversed twiddles) followed by a split step that turns it into the packed
// spectrum. Tables are computed in single precision on the first transform into memory that
// init allocated, so no transform allocates.

namespace
{
// Permutes n floats, read as n/2 complex values, into bit-reversed index order.
void bitReversePairs (float* a, int n)
{
    const int count = n / 2;
    int j = 0;
    for (int i = 0; i < count; ++i)
    {
        if (i < j)
        {
            std::swap (a[2 * i], a[2 * j]);
            std::swap (a[2 * i + 1], a[2 * j + 1]);
        }
        int bit = count >> 1;
        while (bit > 0 && (j & bit) != 0)
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

// Complex twiddles for a transform of 4 * nw floats, stored in bit-reversed pair order.
void makeTwiddles (int nw, int* ip, float* w)
{
    ip[0] = nw;
    ip[1] = 1;
    if (nw <= 2)
        return;
    const int h = nw / 2;
    const float delta = std::atan (1.0f) / static_cast<float> (h);
    w[0] = 1.0f;
    w[1] = 0.0f;
    w[h] = std::cos (delta * static_cast<float> (h));
    w[h + 1] = w[h];
    if (h > 2)
    {
        for (int j = 2; j < h; j += 2)
        {
            const float x = std::cos (delta * static_cast<float> (j));
            const float y = std::sin (delta * static_cast<float> (j));
            w[j] = x;
            w[j + 1] = y;
            w[nw - j] = y;
            w[nw - j + 1] = x;
        }
        bitReversePairs (w, nw);
    }
}

// Half-scaled cosines and sines of the split step.
void makeCosines (int nc, int* ip, float* c)
{
    ip[1] = nc;
    if (nc <= 1)
        return;
    const int h = nc / 2;
    const float delta = std::atan (1.0f) / static_cast<float> (h);
    c[0] = std::cos (delta * static_cast<float> (h));
    c[h] = 0.5f * c[0];
    for (int j = 1; j < h; ++j)
    {
        c[j] = 0.5f * std::cos (delta * static_cast<float> (j));
        c[nc - j] = 0.5f * std::sin (delta * static_cast<float> (j));
    }
}

struct Complex
{
    float re;
    float im;
};

inline Complex mul (Complex x, Complex w)
{
    return {x.re * w.re - x.im * w.im, x.re * w.im + x.im * w.re};
}

// One radix-4 butterfly over the values at j, j+l, j+2l, j+3l, outputs multiplied by the twiddles.
inline void butterfly (float* a, int j, int l, Complex w1, Complex w2, Complex w3)
{
    const int j1 = j + l;
    const int j2 = j1 + l;
    const int j3 = j2 + l;
    const Complex x0{a[j] + a[j1], a[j + 1] + a[j1 + 1]};
    const Complex x1{a[j] - a[j1], a[j + 1] - a[j1 + 1]};
    const Complex x2{a[j2] + a[j3], a[j2 + 1] + a[j3 + 1]};
    const Complex x3{a[j2] - a[j3], a[j2 + 1] - a[j3 + 1]};
    a[j] = x0.re + x2.re;
    a[j + 1] = x0.im + x2.im;
    const Complex d2 = mul ({x0.re - x2.re, x0.im - x2.im}, w2);
    a[j2] = d2.re;
    a[j2 + 1] = d2.im;
    const Complex d1 = mul ({x1.re - x3.im, x1.im + x3.re}, w1); // x1 + i x3
    a[j1] = d1.re;
    a[j1 + 1] = d1.im;
    const Complex d3 = mul ({x1.re + x3.im, x1.im - x3.re}, w3); // x1 - i x3
    a[j3] = d3.re;
    a[j3 + 1] = d3.im;
}

// A radix-4 stage with span l (in floats) over n floats, twiddles in bit-reversed order.
void middleStage (int n, int l, float* a, const float* w)
{
    const int m = 4 * l;
    const Complex one{1.0f, 0.0f};
    for (int j = 0; j < l; j += 2)
        butterfly (a, j, l, one, one, one);

    const float c45 = w[2]; // cos(pi/4)
    const Complex i90{0.0f, 1.0f};
    const Complex w45{c45, c45};
    const Complex w135{-c45, c45};
    for (int j = m; j < l + m; j += 2)
        butterfly (a, j, l, w45, i90, w135);

    int k1 = 0;
    for (int k = 2 * m; k < n; k += 2 * m)
    {
        k1 += 2;
        const int k2 = 2 * k1;
        const Complex w2{w[k1], w[k1 + 1]};
        Complex w1{w[k2], w[k2 + 1]};
        Complex w3{w1.re - 2.0f * w2.im * w1.im, 2.0f * w2.im * w1.re - w1.im};
        for (int j = k; j < l + k; j += 2)
            butterfly (a, j, l, w1, w2, w3);

        const Complex w2q{-w2.im, w2.re}; // turned a quarter
        w1 = {w[k2 + 2], w[k2 + 3]};
        w3 = {w1.re - 2.0f * w2.re * w1.im, 2.0f * w2.re * w1.re - w1.im};
        for (int j = k + m; j < l + k + m; j += 2)
            butterfly (a, j, l, w1, w2q, w3);
    }
}

void lastStageRadix4 (int l, float* a, bool conjugate)
{
    const float sign = conjugate ? -1.0f : 1.0f;
    for (int j = 0; j < l; j += 2)
    {
        const int j1 = j + l;
        const int j2 = j1 + l;
        const int j3 = j2 + l;
        const Complex x0{a[j] + a[j1], a[j + 1] + a[j1 + 1]};
        const Complex x1{a[j] - a[j1], a[j + 1] - a[j1 + 1]};
        const Complex x2{a[j2] + a[j3], a[j2 + 1] + a[j3 + 1]};
        const Complex x3{a[j2] - a[j3], a[j2 + 1] - a[j3 + 1]};
        a[j] = x0.re + x2.re;
        a[j + 1] = sign * (x0.im + x2.im);
        a[j2] = x0.re - x2.re;
        a[j2 + 1] = sign * (x0.im - x2.im);
        a[j1] = x1.re - x3.im;
        a[j1 + 1] = sign * (x1.im + x3.re);
        a[j3] = x1.re + x3.im;
        a[j3 + 1] = sign * (x1.im - x3.re);
    }
}

void lastStageRadix2 (int l, float* a, bool conjugate)
{
    const float sign = conjugate ? -1.0f : 1.0f;
    for (int j = 0; j < l; j += 2)
    {
        const int j1 = j + l;
        const Complex p{a[j], a[j + 1]};
        const Complex q{a[j1], a[j1 + 1]};
        a[j] = p.re + q.re;
        a[j + 1] = sign * (p.im + q.im);
        a[j1] = p.re - q.re;
        a[j1 + 1] = sign * (p.im - q.im);
    }
}
} // namespace

CostfFFTGen::CostfFFTGen (int frameLength_, int zeroPadFactor, int windowType_)
    : CostfFFT_If (frameLength_, zeroPadFactor, windowType_)
{
}

CostfFFTGen::~CostfFFTGen()
{
    ostfFree (bitReversal);
    ostfFree (twiddles);
    ostfFree (scratch);
}

void CostfFFTGen::init()
{
    allocateWindow();
    // 2 + floor(sqrt(N/2)) entries, computed in float as the table has always been sized.
    const int ipLength = 2 + static_cast<int> (std::sqrt (static_cast<float> (fftSize / 2)));
    bitReversal = static_cast<int*> (ostfMalloc (ipLength * static_cast<int> (sizeof (int)), 8));
    bitReversal[0] = 0; // tables not built yet
    bitReversal[1] = 0;
    twiddles =
        static_cast<float*> (ostfMalloc ((5 * fftSize / 4 + 1) * static_cast<int> (sizeof (float)), 8));
    scratch = static_cast<float*> (ostfMalloc (fftSize * static_cast<int> (sizeof (float)), 8));
}

void CostfFFTGen::buildTables()
{
    if (bitReversal[0] * 4 < fftSize)
        makeTwiddles (fftSize / 4, bitReversal, twiddles);
    if (bitReversal[1] * 4 < fftSize)
        makeCosines (fftSize / 4, bitReversal, twiddles + bitReversal[0]);
}

void CostfFFTGen::bitReverse (float* a) const
{
    bitReversePairs (a, fftSize);
}

// Complex transform of fftSize/2 values with the positive exponent, natural order out.
void CostfFFTGen::complexStages (float* a, bool conjugateLast) const
{
    const int n = fftSize;
    int l = 2;
    if (n > 8)
    {
        middleStage (n, l, a, twiddles);
        l = 8;
        while (4 * l < n)
        {
            middleStage (n, l, a, twiddles);
            l *= 4;
        }
    }
    if (4 * l == n)
        lastStageRadix4 (l, a, conjugateLast);
    else
        lastStageRadix2 (l, a, conjugateLast);
}

void CostfFFTGen::realForward (float* a)
{
    buildTables();
    const int n = fftSize;
    const int half = n / 2;
    bitReverse (a);
    complexStages (a, false);
    if (n > 4)
    {
        // Mirrors realInverse's loop; kept apart, since merging them would change the rounding of the output.
        const int nc = bitReversal[1];
        const float* c = twiddles + bitReversal[0];
        const int ks = 2 * nc / half;
        int kk = 0;
        for (int j = 2; j < half; j += 2)
        {
            const int k = n - j;
            kk += ks;
            const float wkr = 0.5f - c[nc - kk];
            const float wki = c[kk];
            const float xr = a[j] - a[k];
            const float xi = a[j + 1] + a[k + 1];
            const float yr = wkr * xr - wki * xi;
            const float yi = wkr * xi + wki * xr;
            a[j] -= yr;
            a[j + 1] = yi - a[j + 1];
            a[k] += yr;
            a[k + 1] = yi - a[k + 1];
        }
    }
    const float difference = a[0] - a[1];
    a[0] += a[1];
    a[1] = difference;
    a[half + 1] = -a[half + 1];
}

// Yields (N/2) * x from a packed spectrum.
void CostfFFTGen::realInverse (float* a)
{
    buildTables();
    const int n = fftSize;
    const int half = n / 2;
    a[half + 1] = -a[half + 1];
    a[1] = 0.5f * (a[0] - a[1]);
    a[0] -= a[1];
    if (n > 4)
    {
        a[1] = -a[1];
        // Mirrors realForward's loop; kept apart, since merging them would change the rounding of the output.
        const int nc = bitReversal[1];
        const float* c = twiddles + bitReversal[0];
        const int ks = 2 * nc / half;
        int kk = 0;
        for (int j = 2; j < half; j += 2)
        {
            const int k = n - j;
            kk += ks;
            const float wkr = 0.5f - c[nc - kk];
            const float wki = c[kk];
            const float xr = a[j] - a[k];
            const float xi = a[j + 1] + a[k + 1];
            const float s = wkr * xi + wki * xr;
            const float yr = wkr * xr - wki * xi;
            a[j + 1] -= s;
            a[j] -= yr;
            a[k] += yr;
            a[k + 1] -= s;
        }
        a[half + 1] = -a[half + 1];
        bitReverse (a);
        complexStages (a, true);
    }
    else
    {
        complexStages (a, false);
    }
}

void CostfFFTGen::forward (float* spectrum, const float* frame)
{
    prepareFrame (spectrum, frame);
    realForward (spectrum);
}

void CostfFFTGen::inverse (float* frame, const float* spectrum)
{
    std::memcpy (scratch, spectrum, sizeof (float) * static_cast<std::size_t> (fftSize));
    realInverse (scratch);
    std::memcpy (frame, scratch, sizeof (float) * static_cast<std::size_t> (frameLength));
    ostfMulC (frame, 2.0f, frameLength); // the inverse core yields (N/2) * x
}
