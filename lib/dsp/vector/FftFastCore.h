#pragma once

// The transform behind the accelerated FFT classes. A real transform of N points runs as a
// complex transform of M = N/2 points on split real/imaginary arrays (self-sorting radix-4
// stages, one radix-2 stage when log2 M is odd) plus one pass that turns it into the packed
// spectrum. The plan (tables and buffers) is built once in portable code; the passes are
// compiled once per instruction set, each in a file of its own.

namespace ostf::fft
{
struct FastStage
{
    int radix;         // 4 or 2
    int stride;        // distance between the outputs of one butterfly, in complex values
    int groups;        // twiddle groups (n / radix for a sub-transform length n)
    int twiddleOffset; // into FastPlan::twiddles: w1, w2, w3 as re/im arrays of twiddleLength
    int twiddleLength; // groups, or M/4 when the twiddles are expanded per element (stride < width)
};

struct FastPlan
{
    static constexpr int maxStages = 32;

    int size = 0;  // N
    int half = 0;  // M
    int width = 1; // floats per vector the stages were laid out for; 1 runs the scalar passes
    int numStages = 0;
    FastStage stages[maxStages] = {};
    float* twiddles = nullptr;
    float* postRe = nullptr;  // cos(2 pi k / N), k = 0 ... M/2
    float* postIm = nullptr;  // -sin(2 pi k / N)
    float* bufferA = nullptr; // M real parts, then M imaginary parts
    float* bufferB = nullptr;
};

// Builds the plan for an N-point real transform (N a power of two, at least 4) whose passes use
// vectors of vectorWidth floats. Throws std::bad_alloc; the plan can then be released as it is.
void buildFastPlan (FastPlan& plan, int size, int vectorWidth);
void releaseFastPlan (FastPlan& plan);

// Forward: N real samples in, N floats of packed spectrum out (output may equal input).
// Inverse: N floats of packed spectrum in, N * x out (output may equal input).
void fastForwardSse2 (const FastPlan& plan, float* spectrum, const float* input);
void fastInverseSse2 (const FastPlan& plan, float* output, const float* spectrum);
void fastForwardSse3 (const FastPlan& plan, float* spectrum, const float* input);
void fastInverseSse3 (const FastPlan& plan, float* output, const float* spectrum);
void fastForwardSse4 (const FastPlan& plan, float* spectrum, const float* input);
void fastInverseSse4 (const FastPlan& plan, float* output, const float* spectrum);
void fastForwardAvx (const FastPlan& plan, float* spectrum, const float* input);
void fastInverseAvx (const FastPlan& plan, float* output, const float* spectrum);
} // namespace ostf::fft
