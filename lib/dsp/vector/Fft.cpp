/*
 * Holds what the FFT classes share: sizes, the window and the preparation of a frame before the
 * transform. The constructor only records the settings; allocateWindow must run before setWindow,
 * getWindow or a windowed prepareFrame, since these use the buffer without checking it. Memory and
 * arithmetic go through the vector library, so the installed kernels do the work.
 */
#include <dsp/vector/Fft.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/vector/VectorLib.h>

#include <cmath>
#include <cstring>

using ostf::MathConstants;

namespace
{
// The window formulas run in single precision with the float values of the constants.

void fillTriangle (float* w, int length, bool squared)
{
    // h is the distance from either end to the centre, and each pass sets a mirrored pair. For
    // length 4, h = 1.5 and the window is 0, 1/3, 1/3, 0, or 0, 1/9, 1/9, 0 when squared.
    const float h = static_cast<float> (length - 1) / 2.0f;
    for (int i = 0; i < length / 2; ++i)
    {
        float v = 1.0f - (h - static_cast<float> (i)) / h;
        if (squared)
            v *= v;
        w[i] = v;
        w[length - 1 - i] = v;
    }
}

void fillWindow (float* w, int length, int type)
{
    // Sine and Hann count from i + 1 over length + 1, so their end samples stay above zero.
    // Hamming and Blackman span length - 1 and reach their minimum at both ends, 0.54 - 0.46 =
    // 0.08 for Hamming.
    const float lengthPlusOne = static_cast<float> (length + 1);
    const float lengthMinusOne = static_cast<float> (length - 1);
    switch (type)
    {
    case ostfFftWindowSine:
        for (int i = 0; i < length; ++i)
            w[i] = std::sin (MathConstants<float>::pi * static_cast<float> (i + 1) / lengthPlusOne);
        break;
    case ostfFftWindowHann:
        for (int i = 0; i < length; ++i)
            w[i] =
                (1.0f - std::cos (MathConstants<float>::twoPi * static_cast<float> (i + 1) / lengthPlusOne)) *
                0.5f;
        break;
    case ostfFftWindowHamming:
        for (int i = 0; i < length; ++i)
            w[i] = 0.54f -
                   0.46f * std::cos (MathConstants<float>::twoPi * static_cast<float> (i) / lengthMinusOne);
        break;
    case ostfFftWindowBlackman:
        for (int i = 0; i < length; ++i)
            w[i] =
                0.42f -
                0.5f * std::cos (MathConstants<float>::twoPi * static_cast<float> (i) / lengthMinusOne) +
                0.08f * std::cos (MathConstants<float>::twoPi * static_cast<float> (2 * i) / lengthMinusOne);
        break;
    case ostfFftWindowTriangular:
        fillTriangle (w, length, false);
        break;
    case ostfFftWindowSquaredTriangular:
        fillTriangle (w, length, true);
        break;
    case ostfFftWindowCustom:
        std::memset (w, 0, sizeof (float) * static_cast<std::size_t> (length));
        break;
    default: // rectangular, and every unknown type
        for (int i = 0; i < length; ++i)
            w[i] = 1.0f;
        break;
    }
}
} // namespace

CostfFFT_If::CostfFFT_If (int frameLength_, int zeroPadFactor, int windowType_)
    : fftSize (frameLength_ * zeroPadFactor), frameLength (frameLength_),
      // Unknown types are stored as rectangular so that the window is never left unset.
      windowType (windowType_ >= ostfFftWindowRectangular && windowType_ <= ostfFftWindowCustom
                      ? windowType_
                      : ostfFftWindowRectangular)
{
}

CostfFFT_If::~CostfFFT_If()
{
    // The window is still null when the object is destroyed before allocateWindow has run.
    if (window != nullptr)
        ostfFreeFloat (&window);
}

void* CostfFFT_If::operator new (std::size_t size)
{
    return ostfMalloc (static_cast<int> (size), 16);
}

void CostfFFT_If::operator delete (void* p)
{
    ostfFree (p);
}

void CostfFFT_If::allocateWindow()
{
    window = ostfAllocFloat (frameLength);
    fillWindow (window, frameLength, windowType);
}

// On a rectangular instance the values are stored but have no effect, because prepareFrame skips
// the window there.
void CostfFFT_If::setWindow (const float* values)
{
    if (values != nullptr)
        std::memcpy (window, values, sizeof (float) * static_cast<std::size_t> (frameLength));
    else
        std::memset (window, 0, sizeof (float) * static_cast<std::size_t> (frameLength));
}

int CostfFFT_If::getWindow (float* dst) const
{
    if (dst != nullptr)
        std::memcpy (dst, window, sizeof (float) * static_cast<std::size_t> (frameLength));
    return frameLength;
}

void CostfFFT_If::prepareFrame (float* buf, const float* frame) const
{
    // For an in-place call the samples are already there, and memcpy must not be given overlapping
    // ranges.
    if (buf != frame)
        std::memcpy (buf, frame, sizeof (float) * static_cast<std::size_t> (frameLength));
    // With frameLength 64 and fftSize 128 this clears buf[64] to buf[127]; the window then covers
    // only the 64 real samples.
    if (fftSize > frameLength)
        ostfZero (buf + frameLength, fftSize - frameLength);
    if (windowType != ostfFftWindowRectangular)
        ostfMul (buf, window, frameLength);
}
