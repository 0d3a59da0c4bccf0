/*
 * Checks how the library picks its kernel level and how it hands out memory. Level selection and
 * flag decoding are pure functions tested from tables, so those results don't depend on the
 * processor running them. The dispatch tests change the process-wide level and kernel table, and
 * their fixture puts the best level back afterwards. The memory tests install logging hooks that
 * record calls in one shared log and forward to the default heap, or use the default hooks
 * directly. Byte totals are compared as differences because the counter never goes down.
 */
#include <dsp/vector/AlignedHeap.h>
#include <dsp/vector/FftFactory.h>
#include <dsp/vector/VectorLib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Leaves the process at the best level whatever a test did to the dispatch.
class DispatchTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The reset has to come first: a dispatch call never raises an installed level, so after a
        // test capped at 0 the next line alone would leave it at 0.
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (-1);
    }
};

TEST (CpuLevelSelection, EveryCapForEveryFlagSet)
{
    // Caps 1 and 2 name no level and fall to portable, and 7 lies above the highest level and acts
    // like 6.
    static constexpr int caps[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7};
    struct Row
    {
        const char* what;
        OstfCpuFlags flags;
        int expected[9]; // one per cap above
    };
    // Flag order: sse2, sse3, sse42, avx.
    const Row rows[] = {
        {"nothing", {false, false, false, false}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"sse2", {true, false, false, false}, {3, 0, 0, 0, 3, 3, 3, 3, 3}},
        {"sse3", {true, true, false, false}, {4, 0, 0, 0, 3, 4, 4, 4, 4}},
        {"sse4.2", {true, true, true, false}, {5, 0, 0, 0, 3, 4, 5, 5, 5}},
        {"avx", {true, true, true, true}, {6, 0, 0, 0, 3, 4, 5, 6, 6}},
        // Levels are chosen by the first row that holds, so gaps fall through to lower features.
        {"avx, no sse4.2", {true, true, false, true}, {6, 0, 0, 0, 3, 4, 4, 6, 6}},
        {"avx only", {false, false, false, true}, {6, 0, 0, 0, 0, 0, 0, 6, 6}},
        {"sse4.2 only", {false, false, true, false}, {5, 0, 0, 0, 0, 0, 5, 5, 5}},
        {"sse3 only", {false, true, false, false}, {4, 0, 0, 0, 0, 4, 4, 4, 4}},
    };
    // For example, the row with AVX but no SSE4.2 under cap 5 rules out AVX by the cap and SSE4.2
    // by its flag, which leaves level 4. With AVX alone, the same cap leads down to 0.
    for (const Row& row : rows)
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ (ostfSelectCpuLevel (row.flags, caps[c]), row.expected[c])
                << row.what << ", cap " << caps[c];
}

TEST (CpuLevelSelection, FlagsFromProcessorRegisters)
{
    // Bit positions in the registers of CPUID leaf 1: these four are in ECX, SSE2 is in EDX. The
    // xmm and ymm masks belong to XCR0, where the operating system declares which register state
    // it saves.
    static constexpr std::uint32_t sse3 = 1u << 0, sse42 = 1u << 20, osxsave = 1u << 27, avx = 1u << 28;
    static constexpr std::uint32_t sse2 = 1u << 26;
    static constexpr std::uint64_t xmm = 2, ymm = 4;
    struct Row
    {
        const char* what;
        OstfCpuRegisters regs;
        OstfCpuFlags expected;
    };
    // The avx flag needs the AVX and OSXSAVE bits plus both XCR0 bits; dropping one of them clears
    // only that flag. In the last row 0xe7 contains 2 and 4 among other bits, so the two must be
    // tested as a mask, not by equality. The check after the loop picks rows[5] by position, so a
    // row inserted before it would change what is checked.
    const Row rows[] = {
        {"empty", {0, 0, 0}, {false, false, false, false}},
        {"sse2", {0, sse2, 0}, {true, false, false, false}},
        {"sse3", {sse3, sse2, 0}, {true, true, false, false}},
        {"sse4.2", {sse3 | sse42, sse2, 0}, {true, true, true, false}},
        {"avx with os support", {sse3 | sse42 | avx | osxsave, sse2, xmm | ymm}, {true, true, true, true}},
        {"avx, os saves xmm only", {sse3 | sse42 | avx | osxsave, sse2, xmm}, {true, true, true, false}},
        {"avx, os saves ymm only", {sse3 | sse42 | avx | osxsave, sse2, ymm}, {true, true, true, false}},
        {"avx without osxsave", {sse3 | sse42 | avx, sse2, xmm | ymm}, {true, true, true, false}},
        {"osxsave without avx", {sse3 | sse42 | osxsave, sse2, xmm | ymm}, {true, true, true, false}},
        {"avx with extra xcr0 bits", {avx | osxsave, 0, 0xe7}, {false, false, false, true}},
    };
    for (const Row& row : rows)
    {
        const OstfCpuFlags f = ostfCpuFlagsFromRegisters (row.regs);
        EXPECT_EQ (f.sse2, row.expected.sse2) << row.what;
        EXPECT_EQ (f.sse3, row.expected.sse3) << row.what;
        EXPECT_EQ (f.sse42, row.expected.sse42) << row.what;
        EXPECT_EQ (f.avx, row.expected.avx) << row.what;
    }
    // Without YMM support the best a full SSE machine can get is the SSE4.2 level.
    EXPECT_EQ (ostfSelectCpuLevel (ostfCpuFlagsFromRegisters (rows[5].regs), -1), 5);
}

TEST_F (DispatchTest, StaticInitialisationInstalledTheBestLevel)
{
    // An earlier test of this fixture leaves the same level behind through TearDown, so the
    // expectation holds in any test order.
    EXPECT_EQ (ostfGetCpuLevel(), ostfSelectCpuLevel (ostfQueryCpuFlags(), -1));
}

TEST_F (DispatchTest, CapsLowerButNeverRaiseTheLevel)
{
    const OstfCpuFlags flags = ostfQueryCpuFlags();
    const int best = ostfSelectCpuLevel (flags, -1);

    ostfResetCpuDispatch();
    EXPECT_EQ (ostfGetCpuLevel(), -1);
    ostfInitCpuDispatch (-1);
    EXPECT_EQ (ostfGetCpuLevel(), best);
    ostfInitCpuDispatch (-1);
    EXPECT_EQ (ostfGetCpuLevel(), best);

    // On a processor with nothing above SSE3 this equals the best level, and the checks below
    // still hold.
    const int capped = ostfSelectCpuLevel (flags, 4);
    ostfInitCpuDispatch (4);
    EXPECT_EQ (ostfGetCpuLevel(), capped);
    ostfInitCpuDispatch (6);
    EXPECT_EQ (ostfGetCpuLevel(), capped);
    ostfInitCpuDispatch (-1);
    EXPECT_EQ (ostfGetCpuLevel(), capped);
    // A negative cap other than -1 must not raise the level either.
    ostfInitCpuDispatch (-7);
    EXPECT_EQ (ostfGetCpuLevel(), capped);

    for (int cap : {2, 1, 0})
    {
        // Each cap starts from the uninstalled state; otherwise the level left by the previous
        // step would decide the result.
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (cap);
        EXPECT_EQ (ostfGetCpuLevel(), 0) << "cap " << cap;
    }

    // Only a reset opens the way back up from level 0.
    ostfResetCpuDispatch();
    EXPECT_EQ (ostfGetCpuLevel(), -1);
    ostfInitCpuDispatch (-1);
    EXPECT_EQ (ostfGetCpuLevel(), best);
}

TEST_F (DispatchTest, EachLevelInstallsItsOwnTable)
{
    using Create = int (*) (CostfFFT_If**, int, int, int);
    using Destroy = int (*) (CostfFFT_If**);
    struct Row
    {
        // Each row pairs a level with the FFT functions its table must hold, which identify the
        // installed table, and with the alignment its float allocator must give.
        int level;
        Create create;
        Destroy destroy;
        std::uintptr_t alignment;
    };
    const Row rows[] = {
        {0, ostfFFTCreateGen, ostfFFTDestroyGen, 8},    {3, ostfFFTCreateSSE2, ostfFFTDestroySSE2, 16},
        {4, ostfFFTCreateSSE3, ostfFFTDestroySSE3, 16}, {5, ostfFFTCreateSSE4, ostfFFTDestroySSE4, 16},
        {6, ostfFFTCreateAVX, ostfFFTDestroyAVX, 32},
    };
    const OstfCpuFlags flags = ostfQueryCpuFlags();
    for (const Row& row : rows)
    {
        // Capping at the row's level returns a lower level when the feature is missing: without
        // AVX, cap 6 gives 5 at most, and the row is skipped.
        if (ostfSelectCpuLevel (flags, row.level) != row.level)
            continue; // this processor cannot run the level
        // The rows go upwards, so without this reset the portable level from the first row would
        // stay installed.
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (row.level);
        ASSERT_EQ (ostfGetCpuLevel(), row.level);
        EXPECT_EQ (ostfFFTCreateInstance, row.create) << "level " << row.level;
        EXPECT_EQ (ostfFFTDestroyInstance, row.destroy) << "level " << row.level;
        EXPECT_EQ (ostfRealIndex, &ostfRealIndexInterleaved);
        EXPECT_EQ (ostfImagIndex, &ostfImagIndexInterleaved);
        for (int n : {1, 3, 64})
        {
            float* p = ostfAllocFloat (n);
            EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % row.alignment, 0u) << "level " << row.level;
            // The function takes the address of the pointer so that it can set the caller's copy
            // to null.
            ostfFreeFloat (&p);
            EXPECT_EQ (p, nullptr);
        }
    }
}

TEST_F (DispatchTest, TableStaysCompleteAfterReset)
{
    ostfResetCpuDispatch();
    EXPECT_EQ (ostfGetCpuLevel(), -1);
    // Calls before the next dispatch still reach working kernels.
    float a[3] = {1, 2, 3};
    const float b[3] = {4, 5, 6};
    // A reset forgets the level but leaves the function pointers in place, so 3 + 6 is still
    // computed by a real kernel.
    ostfAdd (a, b, 3);
    EXPECT_EQ (a[2], 9.0f);
    EXPECT_EQ (ostfImagIndex (0, 8), 1);
}

TEST (VersionTexts, IdentifyTheLibrary)
{
    EXPECT_EQ (std::string (ostfGetVersion()), "4.3.3+eff9ed8");
    EXPECT_EQ (std::string (ostfGetBuildDate()), "Oct 17 2023");
}

// --- memory services ------------------------------------------------------------------------

struct HookLog
{
    int mallocCalls = 0, reallocCalls = 0, freeCalls = 0;
    int lastSize = 0, lastAlignment = 0;
    void* lastFreed = nullptr;
    bool failAllocations = false;
};
// Hooks are plain function pointers and carry no state of their own, so their record has to be
// global. Its counters are not atomic, which limits the logging hooks to tests on one thread.
HookLog hookLog;

void* loggingMalloc (int size, int alignment)
{
    ++hookLog.mallocCalls;
    hookLog.lastSize = size;
    hookLog.lastAlignment = alignment;
    // The call is counted even when it is told to fail. Successful blocks come from the default
    // heap, so the default free function can release them too.
    return hookLog.failAllocations ? nullptr : ostf::detail::alignedAllocate (size, alignment);
}
void* loggingRealloc (void* p, int size, int alignment)
{
    ++hookLog.reallocCalls;
    hookLog.lastSize = size;
    hookLog.lastAlignment = alignment;
    return hookLog.failAllocations ? nullptr : ostf::detail::alignedReallocate (p, size, alignment);
}
void loggingFree (void* p)
{
    ++hookLog.freeCalls;
    hookLog.lastFreed = p;
    ostf::detail::alignedFree (p);
}

class HookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing the log before the hooks go in makes the counts start at zero and switches off
        // a failure mode left by an earlier test.
        hookLog = HookLog{};
        ostfSetMallocHook (loggingMalloc);
        ostfSetReallocHook (loggingRealloc);
        ostfSetFreeHook (loggingFree);
    }
    void TearDown() override
    {
        ostfSetMallocHook (ostf::detail::alignedAllocate);
        ostfSetReallocHook (ostf::detail::alignedReallocate);
        ostfSetFreeHook (ostf::detail::alignedFree);
    }
};

TEST_F (HookTest, CounterSumsAllocationsAndIgnoresFreeAndRealloc)
{
    const std::int64_t before = ostfGetAllocatedBytes();
    void* a = ostfMalloc (16, 16);
    void* b = ostfMalloc (32, 16);
    EXPECT_EQ (ostfGetAllocatedBytes() - before, 48);
    EXPECT_EQ (hookLog.mallocCalls, 2);
    EXPECT_EQ (hookLog.lastSize, 32);
    EXPECT_EQ (hookLog.lastAlignment, 16);

    // Growing the block to 4000 bytes reaches the hook but not the counter, which still reads 16 +
    // 32 = 48 at the end.
    b = ostfRealloc (b, 4000, 16);
    EXPECT_EQ (hookLog.reallocCalls, 1);
    EXPECT_EQ (hookLog.lastSize, 4000);
    ostfFree (a);
    EXPECT_EQ (hookLog.lastFreed, a);
    ostfFree (b);
    EXPECT_EQ (hookLog.freeCalls, 2);
    EXPECT_EQ (ostfGetAllocatedBytes() - before, 48);
}

TEST_F (HookTest, FailingHooksThrowAndLeaveTheCounter)
{
    void* kept = ostfMalloc (64, 16);
    // The pattern makes it possible to tell afterwards that the failed reallocation left the
    // contents alone.
    std::memset (kept, 0x5a, 64);
    const std::int64_t before = ostfGetAllocatedBytes();
    // From here the hooks return null. ostfMalloc throws before it adds to the counter, and
    // ostfRealloc throws without giving up the old block.
    hookLog.failAllocations = true;
    EXPECT_THROW (ostfMalloc (16, 16), std::bad_alloc);
    EXPECT_THROW (ostfRealloc (kept, 128, 16), std::bad_alloc);
    EXPECT_EQ (ostfGetAllocatedBytes(), before);
    hookLog.failAllocations = false;
    // A failed reallocation leaves the old block usable.
    EXPECT_EQ (static_cast<unsigned char*> (kept)[63], 0x5a);
    ostfFree (kept);
}

TEST (DefaultHooks, ConcurrentAllocationsAreAllCounted)
{
    // The expected total is 4 * 2000 * 24 = 192000 bytes; a lost update between threads would make
    // it smaller.
    static constexpr int threads = 4, perThread = 2000, bytes = 24;
    const std::int64_t before = ostfGetAllocatedBytes();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (
            []
            {
                for (int i = 0; i < perThread; ++i)
                    ostfFree (ostfMalloc (bytes, 8));
            });
    // Joining first makes the relaxed additions of the workers visible to the read below.
    for (auto& t : pool)
        t.join();
    EXPECT_EQ (ostfGetAllocatedBytes() - before, std::int64_t{threads} * perThread * bytes);
}

TEST_F (HookTest, NullHooksRestoreTheDefaults)
{
    // Null replaces the logging hooks installed by SetUp, so the log must still be empty after a
    // full allocate, resize and free cycle.
    ostfSetMallocHook (nullptr);
    ostfSetReallocHook (nullptr);
    ostfSetFreeHook (nullptr);
    void* p = ostfMalloc (64, 32);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % 32u, 0u);
    p = ostfRealloc (p, 128, 32);
    ostfFree (p);
    EXPECT_EQ (hookLog.mallocCalls + hookLog.reallocCalls + hookLog.freeCalls, 0);
}

TEST (DefaultHooks, AlignAndRejectWhatTheHeapCannotServe)
{
    // Powers of two are accepted, from 1 up to 4096.
    for (int alignment : {1, 2, 4, 8, 16, 32, 64, 4096})
    {
        void* p = ostfMalloc (100, alignment);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % static_cast<std::uintptr_t> (alignment), 0u);
        ostfFree (p);
    }
    const std::int64_t before = ostfGetAllocatedBytes();
    // Zero, negative values and numbers that are not powers of two make the default hook return
    // null, which surfaces as bad_alloc and adds nothing to the counter.
    for (int alignment : {0, 3, 24, -16})
        EXPECT_THROW (ostfMalloc (16, alignment), std::bad_alloc) << "alignment " << alignment;
    EXPECT_THROW (ostfMalloc (-1, 16), std::bad_alloc);
    EXPECT_EQ (ostfGetAllocatedBytes(), before);
    ostfFree (nullptr);
}

TEST (DefaultHooks, ReallocKeepsAlignmentAndContents)
{
    struct Step
    {
        int size, alignment;
    };
    // The sizes grow and shrink while the alignment changes too. The smallest, 12, still holds the
    // 10 bytes that are checked after each step.
    const Step steps[] = {{100, 64}, {5000, 64}, {40, 32}, {70000, 4096}, {12, 16}};
    // Reallocating null acts as a first allocation.
    auto* p = static_cast<unsigned char*> (ostfRealloc (nullptr, 10, 64));
    for (int i = 0; i < 10; ++i)
        p[i] = static_cast<unsigned char> (i + 1);
    for (const Step& s : steps)
    {
        p = static_cast<unsigned char*> (ostfRealloc (p, s.size, s.alignment));
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % static_cast<std::uintptr_t> (s.alignment), 0u);
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ (p[i], i + 1) << "after resizing to " << s.size;
    }
    ostfFree (p);
}
} // namespace
