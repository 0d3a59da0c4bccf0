#pragma once

// The vector library: aligned sample memory with replaceable hooks, and one global table of
// vector kernels filled once for the best instruction-set level of the processor. Every
// caller reaches the kernels through the table, so the rest of the system is written once.

#include <cstdint>

class CostfFFT_If;

// ---------------------------------------------------------------------------------------------
// Memory services
// ---------------------------------------------------------------------------------------------

using OstfMallocHook = void* (*)(int size, int alignment);
using OstfReallocHook = void* (*)(void* p, int size, int alignment);
using OstfFreeHook = void (*) (void* p);

// Allocates through the allocation hook; throws std::bad_alloc when the hook returns null.
void* ostfMalloc (int size, int alignment);
// Resizes through the reallocation hook, keeping alignment and contents; throws std::bad_alloc
// when the hook returns null (the old block is then still valid).
void* ostfRealloc (void* p, int size, int alignment);
// Releases through the free hook; null does nothing with the default hooks.
void ostfFree (void* p);

// A host replaces all three hooks together, before the first allocation. Null restores the
// default hook.
void ostfSetMallocHook (OstfMallocHook hook);
void ostfSetReallocHook (OstfReallocHook hook);
void ostfSetFreeHook (OstfFreeHook hook);

// Total bytes of all successful ostfMalloc calls since start; it never decreases.
std::int64_t ostfGetAllocatedBytes();

// ---------------------------------------------------------------------------------------------
// Processor-level dispatch
// ---------------------------------------------------------------------------------------------

// Levels: -1 not yet installed, 0 portable, 3 SSE2, 4 SSE3, 5 SSE4.2, 6 AVX.
static constexpr int ostfCpuLevelNone = -1;
static constexpr int ostfCpuLevelPortable = 0;
static constexpr int ostfCpuLevelSse2 = 3;
static constexpr int ostfCpuLevelSse3 = 4;
static constexpr int ostfCpuLevelSse42 = 5;
static constexpr int ostfCpuLevelAvx = 6;

// Installs the kernel table for the best level not above maxLevel (-1: no cap). Repeated calls
// never raise the level; a call with a lower cap lowers it.
void ostfInitCpuDispatch (int maxLevel);
int ostfGetCpuLevel();
// Forgets the installed level (reads -1 again); the next ostfInitCpuDispatch installs afresh.
void ostfResetCpuDispatch();

const char* ostfGetVersion();
const char* ostfGetBuildDate();

// The four processor features that decide the level.
struct OstfCpuFlags
{
    bool sse2 = false;
    bool sse3 = false;
    bool sse42 = false;
    bool avx = false; // includes operating-system support for the YMM state
};

// Raw processor registers the flags are derived from, so the rules can be checked from a table.
struct OstfCpuRegisters
{
    std::uint32_t cpuid1Ecx = 0;
    std::uint32_t cpuid1Edx = 0;
    std::uint64_t xcr0 = 0; // XGETBV(0); read only when OSXSAVE is reported
};

OstfCpuFlags ostfCpuFlagsFromRegisters (const OstfCpuRegisters& regs);
// The level the dispatch installs for the given flags and cap (-1: no cap).
int ostfSelectCpuLevel (const OstfCpuFlags& flags, int maxLevel);
// The flags of the processor this runs on.
OstfCpuFlags ostfQueryCpuFlags();

// ---------------------------------------------------------------------------------------------
// The kernel table (never null; the portable kernels are in place before the first dispatch)
// Counts named n count floats, counts named bins count complex pairs.
// ---------------------------------------------------------------------------------------------

extern float* (*ostfAllocFloat) (int n);                                                    // 0
extern void (*ostfFreeFloat) (float** p);                                                   // 1
extern void (*ostfZero) (float* p, int n);                                                  // 2
extern void (*ostfMaxIndex) (const float* src, float* max, int* index, int n);              // 3
extern void (*ostfMinIndex) (const float* src, float* min, int* index, int n);              // 4
extern void (*ostfMean) (const float* src, float* out, int n);                              // 5
extern void (*ostfStdDev) (const float* src, float* out, int n);                            // 6
extern void (*ostfRms) (const float* src, float* out, int n);                               // 7
extern void (*ostfMaxEvery) (float* dst, const float* src, int n);                          // 8
extern void (*ostfAdd) (float* dst, const float* src, int n);                               // 9
extern void (*ostfAddC) (float* dst, float c, int n);                                       // 10
extern void (*ostfSub) (float* dst, const float* src, int n);                               // 11
extern void (*ostfMul) (float* dst, const float* src, int n);                               // 12
extern void (*ostfMulC) (float* dst, float c, int n);                                       // 13
extern void (*ostfDiv) (float* dst, const float* src, int n);                               // 14
extern void (*ostfAddProduct) (float* acc, const float* a, const float* b, int n);          // 15
extern void (*ostfAbs) (float* p, int n);                                                   // 16
extern void (*ostfExp) (float* p, int n);                                                   // 17
extern void (*ostfSqrt) (float* p, int n);                                                  // 18
extern void (*ostfThresholdLn) (float* p, float level, float value, int n);                 // 19
extern void (*ostfDotProduct) (const float* a, const float* b, float* out, int n);          // 20
extern void (*ostfThresholdLT) (float* p, float level, float value, int n);                 // 21
extern void (*ostfThresholdGT) (float* p, float level, float value, int n);                 // 22
extern void (*ostfSplitToPerm) (float* dst, const float* re, const float* im, int n);       // 23
extern void (*ostfPermToSplit) (float* re, float* im, const float* src, int n);             // 24
extern void (*ostfComplexAdd) (float* dst, const float* src, int bins);                     // 25
extern void (*ostfComplexMul) (float* dst, const float* src, int bins);                     // 26
extern void (*ostfNoOp)();                                                                  // 27
extern void (*ostfPhase) (float* dst, const float* src, int bins);                          // 28
extern void (*ostfComplexMulAdd) (float* acc, const float* a, const float* b, int bins);    // 29
extern void (*ostfMagnitude) (float* dst, const float* src, int bins);                      // 30
extern void (*ostfConjugate) (float* p, int n);                                             // 31
extern void (*ostfWrapPhase) (float* dst, const float* src, int n);                         // 32
extern void (*ostfSinCos) (float* sinOut, float* cosOut, const float* src, int n);          // 33
extern int (*ostfRealIndex) (int i, int half);                                              // 34
extern int (*ostfImagIndex) (int i, int half);                                              // 35
extern int (*ostfFFTCreateInstance) (CostfFFT_If** out, int frameLength, int zeroPadFactor, // 36
                                     int windowType);
extern int (*ostfFFTDestroyInstance) (CostfFFT_If** inout); // 37

// Complex-index pairs: interleaved (the one the dispatch installs) and split (offered, unused).
int ostfRealIndexInterleaved (int i, int half);
int ostfImagIndexInterleaved (int i, int half);
int ostfRealIndexSplit (int i, int half);
int ostfImagIndexSplit (int i, int half);
