/*
 * Describes a processor level as a constant table of function pointers, so that one set of vector
 * operations can run on different instruction sets. A slot takes raw float pointers and a count,
 * which makes the cost of choosing a level one indirect call per buffer instead of one per sample.
 * The functions in portable have the signatures of the slots of the same name, so a faster level's
 * table can name them directly. The two transform slots at the end are the ones with no portable
 * function declared here.
 */
#pragma once

// The set of kernels one processor level installs (every slot but the two complex-index
// entries, which the dispatch always sets to the interleaved pair). Internal to the library.

class CostfFFT_If;

namespace ostf::detail
{
// Many neighbouring slots share one signature: add, sub, mul and div, for example, could be
// swapped in a table filled by position and would still compile. Slots added or moved here must be
// added or moved in each level's table in the same order.
struct KernelTable
{
    // Whatever allocator a table installs here, the same table's freeFloat must be able to release
    // its blocks.
    float* (*allocFloat) (int n);
    void (*freeFloat) (float** p);
    void (*zero) (float* p, int n);
    // Ties go to the last maximum here but to the first minimum in minIndex: {1, 3, 3} has its
    // maximum at index 2, {2, 1, 1} its minimum at index 1.
    void (*maxIndex) (const float* src, float* max, int* index, int n);
    void (*minIndex) (const float* src, float* min, int* index, int n);
    void (*mean) (const float* src, float* out, int n);
    // The sample deviation, dividing by n - 1, so a single value gives NaN.
    void (*stdDev) (const float* src, float* out, int n);
    void (*rms) (const float* src, float* out, int n);
    void (*maxEvery) (float* dst, const float* src, int n);
    void (*add) (float* dst, const float* src, int n);
    void (*addC) (float* dst, float c, int n);
    void (*sub) (float* dst, const float* src, int n);
    void (*mul) (float* dst, const float* src, int n);
    void (*mulC) (float* dst, float c, int n);
    void (*div) (float* dst, const float* src, int n);
    void (*addProduct) (float* acc, const float* a, const float* b, int n);
    void (*abs) (float* p, int n);
    void (*exp) (float* p, int n);
    void (*sqrt) (float* p, int n);
    void (*thresholdLn) (float* p, float level, float value, int n);
    void (*dotProduct) (const float* a, const float* b, float* out, int n);
    void (*thresholdLT) (float* p, float level, float value, int n);
    void (*thresholdGT) (float* p, float level, float value, int n);
    // n counts the packed floats: re holds n / 2 + 1 values and im n / 2 - 1, because the first
    // and last bins have no imaginary part.
    void (*splitToPerm) (float* dst, const float* re, const float* im, int n);
    void (*permToSplit) (float* re, float* im, const float* src, int n);
    // Where the count is called bins, a packed buffer holds 2 * bins floats.
    void (*complexAdd) (float* dst, const float* src, int bins);
    void (*complexMul) (float* dst, const float* src, int bins);
    void (*noOp)();
    void (*phase) (float* dst, const float* src, int bins);
    void (*complexMulAdd) (float* acc, const float* a, const float* b, int bins);
    void (*magnitude) (float* dst, const float* src, int bins);
    // Takes the number of floats, unlike its neighbours that count bins.
    void (*conjugate) (float* p, int n);
    void (*wrapPhase) (float* dst, const float* src, int n);
    void (*sinCos) (float* sinOut, float* cosOut, const float* src, int n);
    int (*fftCreateInstance) (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
    int (*fftDestroyInstance) (CostfFFT_If** inout);
};

// One table per level; each is a constant built from that level's kernel file.
extern const KernelTable portableKernels;
extern const KernelTable sse2Kernels;
extern const KernelTable sse3Kernels;
extern const KernelTable sse42Kernels;
extern const KernelTable avxKernels;

// The portable kernels by name, so the accelerated tables can reuse those they do not replace.
namespace portable
{
float* allocFloat (int n);
float* allocFloat16 (int n);
float* allocFloat32 (int n);
void freeFloat (float** p);
void zero (float* p, int n);
void maxIndex (const float* src, float* max, int* index, int n);
void minIndex (const float* src, float* min, int* index, int n);
void mean (const float* src, float* out, int n);
void stdDev (const float* src, float* out, int n);
void rms (const float* src, float* out, int n);
void maxEvery (float* dst, const float* src, int n);
void add (float* dst, const float* src, int n);
void addC (float* dst, float c, int n);
void sub (float* dst, const float* src, int n);
void mul (float* dst, const float* src, int n);
void mulC (float* dst, float c, int n);
void div (float* dst, const float* src, int n);
void addProduct (float* acc, const float* a, const float* b, int n);
void abs (float* p, int n);
void exp (float* p, int n);
void sqrt (float* p, int n);
void thresholdLn (float* p, float level, float value, int n);
void dotProduct (const float* a, const float* b, float* out, int n);
void thresholdLT (float* p, float level, float value, int n);
void thresholdGT (float* p, float level, float value, int n);
void splitToPerm (float* dst, const float* re, const float* im, int n);
void permToSplit (float* re, float* im, const float* src, int n);
void complexAdd (float* dst, const float* src, int bins);
void complexMul (float* dst, const float* src, int bins);
void noOp();
void phase (float* dst, const float* src, int bins);
// The phase of bins [firstBin, endBin) of a packed spectrum (bin 0 excluded by the caller).
void phaseOfBins (float* dst, const float* src, int firstBin, int endBin);
void complexMulAdd (float* acc, const float* a, const float* b, int bins);
void magnitude (float* dst, const float* src, int bins);
void conjugate (float* p, int n);
void wrapPhase (float* dst, const float* src, int n);
void sinCos (float* sinOut, float* cosOut, const float* src, int n);
} // namespace portable
} // namespace ostf::detail
