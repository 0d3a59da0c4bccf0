#include <dsp/framework/WindowFunctions.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/vector/Vector.h>
#include <dsp/vector/VectorLib.h>

#include <cmath>

using ostf::MathConstants;

namespace ostrel
{

namespace
{
// 2π rounded to single precision, as every window of the framework computes it.

/** Settles the windows the symmetric formulas cannot fill: an empty one stays as it is, a
    single-element one is {1} (the formulas would divide by zero). True when it did. */
bool fillTrivialWindow (Vector<float>& window)
{
    const int length = window.getLength();
    if (length <= 0 || window.getData() == nullptr)
        return true;
    if (length == 1)
    {
        window[0] = 1.0f;
        return true;
    }
    return false;
}

/** Fills a window given by a cosine formula over i / (L - 1). */
template <class Formula> void fillSymmetricCosineWindow (Vector<float>& window, Formula formula)
{
    if (fillTrivialWindow (window))
        return;
    const int length = window.getLength();
    for (int i = 0; i < length; ++i)
        window[i] =
            formula (MathConstants<float>::twoPi * static_cast<float> (i) / static_cast<float> (length - 1));
}

template <bool squared> void fillTriangularWindow (Vector<float>& window)
{
    if (fillTrivialWindow (window))
        return;
    const int length = window.getLength();
    const float half = static_cast<float> (length - 1) * 0.5f;
    for (int i = 0; static_cast<float> (i) <= half; ++i)
    {
        float value = 1.0f - (half - static_cast<float> (i)) / half;
        if (squared)
            value *= value;
        window[i] = value;
        window[length - 1 - i] = value;
    }
}
} // namespace

void hannWindow (Vector<float>& window)
{
    const int length = window.getLength();
    if (length <= 0 || window.getData() == nullptr)
        return;
    const float denominator = static_cast<float> (length + 1);
    for (int i = 0; i < length; ++i)
        window[i] =
            (1.0f - std::cos ((static_cast<float> (i) + 1.0f) * MathConstants<float>::twoPi / denominator)) *
            0.5f;
}

void rectangularWindow (Vector<float>& window)
{
    if (window.getData() == nullptr || window.getLength() <= 0)
        return;
    window.setZero();
    ostfAddC (window.getData(), 1.0f, window.getLength());
}

void hammingWindow (Vector<float>& window)
{
    fillSymmetricCosineWindow (window, [] (float x) { return 0.54f - 0.46f * std::cos (x); });
}

void blackmanWindow (Vector<float>& window)
{
    fillSymmetricCosineWindow (window, [] (float x)
                               { return 0.42f - 0.5f * std::cos (x) + 0.08f * std::cos (2.0f * x); });
}

void triangularWindow (Vector<float>& window)
{
    fillTriangularWindow<false> (window);
}

void squaredTriangularWindow (Vector<float>& window)
{
    fillTriangularWindow<true> (window);
}

} // namespace ostrel
