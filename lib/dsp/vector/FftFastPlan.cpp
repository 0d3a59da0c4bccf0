/*
 * Splits a transform of size points into radix-4 stages over half as many complex points, with a
 * closing radix-2 stage where needed. The stage layout comes first because it fixes the twiddle
 * offsets and total, then memory is allocated, then the tables are filled from that layout.
 * Releasing frees the same five blocks.
 */
#include <dsp/vector/FftFastCore.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/vector/VectorLib.h>

#include <math.h>

namespace ostf::fft
{
namespace
{
constexpr int bufferAlignment = 32; // the widest vector of any level

float* allocFloats (int count)
{
    return static_cast<float*> (ostfMalloc (count * static_cast<int> (sizeof (float)), bufferAlignment));
}

// e^(-2 pi i j / n), computed in double and rounded once.
void unitRoot (long long j, long long n, float& re, float& im)
{
    const double angle =
        ostf::MathConstants<double>::twoPi * static_cast<double> (j % n) / static_cast<double> (n);
    re = static_cast<float> (::cos (angle));
    im = static_cast<float> (-::sin (angle));
}
} // namespace

// The size must be a power of two, or the radices do not multiply up to half. Pointers are
// overwritten without being freed, so release a built plan before rebuilding it.
void buildFastPlan (FastPlan& plan, int size, int vectorWidth)
{
    plan.size = size;
    plan.half = size / 2;
    const int half = plan.half;
    // The vector passes need every butterfly span of the last stage to fill whole vectors.
    plan.width = half >= 4 * vectorWidth ? vectorWidth : 1;

    int twiddleTotal = 0;
    int length = half; // length of the sub-transforms the next stage works on
    int stride = 1;
    plan.numStages = 0;
    while (length >= 2)
    {
        // For size 64, half is 32 and the stages get radix 4, 4, 2, stride 1, 4, 16 and groups 8,
        // 2, 1.
        FastStage& stage = plan.stages[plan.numStages++];
        stage.radix = length >= 4 ? 4 : 2;
        stage.stride = stride;
        stage.groups = length / stage.radix;
        if (stage.radix == 4)
            stage.twiddleLength = stride < plan.width ? half / 4 : stage.groups;
        else
            stage.twiddleLength = 0; // one group, twiddle 1
        stage.twiddleOffset = twiddleTotal;
        // Six runs of twiddleLength floats: real, then imaginary parts for the first, second and
        // third powers.
        twiddleTotal += 6 * stage.twiddleLength;
        length /= stage.radix;
        stride *= stage.radix;
    }

    plan.twiddles = allocFloats (twiddleTotal > 0 ? twiddleTotal : 1);
    plan.postRe = allocFloats (half / 2 + 1);
    plan.postIm = allocFloats (half / 2 + 1);
    plan.bufferA = allocFloats (2 * half);
    plan.bufferB = allocFloats (2 * half);

    for (int s = 0; s < plan.numStages; ++s)
    {
        const FastStage& stage = plan.stages[s];
        if (stage.twiddleLength == 0)
            continue;
        const long long n = static_cast<long long> (stage.groups) * 4;
        float* w = plan.twiddles + stage.twiddleOffset;
        const int count = stage.twiddleLength;
        const bool expanded = count != stage.groups;
        for (int e = 0; e < count; ++e)
        {
            // Expanded tables repeat each group's twiddle stride times: with half 32 and width 8,
            // the second stage has p = 0, 0, 0, 0, 1, 1, 1, 1.
            const long long p = expanded ? e / stage.stride : e;
            for (int r = 1; r <= 3; ++r)
                unitRoot (r * p, n, w[(2 * r - 2) * count + e], w[(2 * r - 1) * count + e]);
        }
    }
    // Runs through half / 2 inclusive, a quarter turn, hence the extra element allocated.
    for (int k = 0; k <= half / 2; ++k)
        unitRoot (k, size, plan.postRe[k], plan.postIm[k]);
}

void releaseFastPlan (FastPlan& plan)
{
    ostfFree (plan.twiddles);
    ostfFree (plan.postRe);
    ostfFree (plan.postIm);
    ostfFree (plan.bufferA);
    ostfFree (plan.bufferB);
    plan.twiddles = plan.postRe = plan.postIm = plan.bufferA = plan.bufferB = nullptr;
    plan.numStages = 0;
}
} // namespace ostf::fft
