/*
 * Checks the buffer, time series, scoped pointer and ring buffer containers, and counts the heap
 * blocks they take. The fixture swaps the vector library's allocation hooks for counting ones,
 * which record each block in a ledger reached through a global pointer. A test builds its
 * containers in an inner scope, compares them with expected values, and after the scope has closed
 * can require the ledger to be empty, so destructors are covered too. The scoped pointer holds
 * ordinary new objects, so its test runs without the fixture and follows deletions through a log.
 */
#include <dsp/vector/AlignedHeap.h>
#include <dsp/vector/AnalysisBuffers.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

namespace
{
// Allocation hooks that record every live block, so a test can tell whether everything handed
// out by ostfMalloc came back through ostfFree, and that can fail on a chosen allocation.
struct HookLedger
{
    // Being a set, it loses an address on the first free, so a second free of the same block finds
    // nothing to erase and is reported.
    std::set<void*> live;
    // Counts failed requests as well as successful ones, so it doubles as the index of the next
    // allocation.
    int allocations = 0;
    int failAtAllocation = -1; // 0-based index of the allocation that returns null; -1 never
};

// The hooks are plain functions with no context argument, so they find the current test's ledger
// here. It is null outside a running fixture, and the hooks dereference it without a check, so
// they may be installed only while it is set.
HookLedger* g_ledger = nullptr;

void* countingMalloc (int size, int alignment)
{
    // The index is compared before it is incremented: with failAtAllocation 0 the first request
    // fails, and with -1 none does, because the count starts at 0. A refused request is not
    // entered as live.
    if (g_ledger->failAtAllocation == g_ledger->allocations++)
        return nullptr;
    // aligned_alloc is specified for sizes that are a multiple of the alignment, so the size is
    // rounded up: 68 bytes at alignment 8 become (68 + 7) / 8 * 8 = 72.
    void* p = std::aligned_alloc (static_cast<size_t> (alignment),
                                  static_cast<size_t> ((size + alignment - 1) / alignment * alignment));
    g_ledger->live.insert (p);
    return p;
}

// The containers grow by taking new blocks and copying, not by reallocating. Answering null makes
// a reallocation look like a failed one instead of moving a block behind the ledger's back.
void* countingRealloc (void*, int, int)
{
    return nullptr;
}

void countingFree (void* p)
{
    // A half-built buffer still has null channel pointers when it is released. Null was not
    // recorded as a block, so it must leave before the ledger check.
    if (p == nullptr)
        return;
    // erase returns how many entries it removed, so a double free gives 0 here just as a foreign
    // pointer does.
    EXPECT_EQ (g_ledger->live.erase (p), 1u) << "freed a block the hooks never handed out";
    std::free (p);
}

// Installs the counting hooks for the lifetime of the fixture. Objects under test must be
// destroyed inside the test body so their frees are seen.
class AnalysisBuffersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ostfInitCpuDispatch (-1);
        // The ledger must be reachable before the first counting hook is installed, since an
        // allocation through the hook reads it at once.
        g_ledger = &ledger;
        ostfSetMallocHook (countingMalloc);
        ostfSetReallocHook (countingRealloc);
        ostfSetFreeHook (countingFree);
    }

    void TearDown() override
    {
        // The reverse order of SetUp: the default hooks go back first and the ledger pointer is
        // cleared last, so no counting hook is installed while the pointer is null.
        ostfSetMallocHook (ostf::detail::alignedAllocate);
        ostfSetReallocHook (ostf::detail::alignedReallocate);
        ostfSetFreeHook (ostf::detail::alignedFree);
        g_ledger = nullptr;
    }

    // GoogleTest builds a new fixture object for each test, so the counts and the live set start
    // fresh every time.
    HookLedger ledger;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F (AnalysisBuffersTest, BufferInitZeroesReinitReleasesAndFreeIsIdempotent)
{
    {
        CTBuffer<float> buffer;
        buffer.init (3, 17, true);
        ASSERT_EQ (buffer.getNumChannels(), 3);
        ASSERT_EQ (buffer.getLength(), 17);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 17; ++i)
                EXPECT_EQ (buffer[c][i], 0.0f);

        // Channels are separate arrays: writing one leaves the others alone.
        for (int i = 0; i < 17; ++i)
            buffer[1][i] = static_cast<float> (i + 1);
        EXPECT_EQ (buffer[0][16], 0.0f);
        EXPECT_EQ (buffer[2][0], 0.0f);

        // Four blocks are live here, the pointer array and three channels. After the second init
        // it should be three; keeping the old ones would make it seven.
        const size_t liveAfterFirst = ledger.live.size();
        buffer.init (2, 5, true);
        EXPECT_EQ (buffer.getNumChannels(), 2);
        EXPECT_EQ (buffer.getLength(), 5);
        EXPECT_LT (ledger.live.size(), liveAfterFirst) << "the first allocation must be released";
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (buffer[1][i], 0.0f);

        buffer.freeBuffers();
        // The second call finds the pointer array already null and frees nothing. If it freed the
        // old blocks again, countingFree would report it.
        buffer.freeBuffers();
        EXPECT_EQ (buffer.getNumChannels(), 0);
        EXPECT_EQ (buffer.getLength(), 0);
        EXPECT_TRUE (ledger.live.empty());

        // Elements other than float take the ostfMalloc branch of allocateElements, while float
        // goes through ostfAllocFloat, so both paths are counted.
        CTBuffer<int> ints;
        ints.init (2, 4, true);
        ints[1][3] = -7;
        EXPECT_EQ (ints[1][3], -7);
        EXPECT_EQ (ints[0][3], 0);
        CTBuffer<float> neverInitialised;
    }
    EXPECT_TRUE (ledger.live.empty()) << "every block must go back through ostfFree";
}

TEST_F (AnalysisBuffersTest, BufferInterruptedByAllocationFailureCanStillBeReleased)
{
    // Allocation order: channel-pointer array, then one block per channel. Fail each in turn.
    for (int failAt = 0; failAt < 4; ++failAt)
    {
        // The failure index is relative to this round, so the count left by the previous round has
        // to be cleared.
        ledger.allocations = 0;
        ledger.failAtAllocation = failAt;
        {
            // The destructor must clean up after the throw. With failAt 2 the pointer array and
            // channel 0 are live while channels 1 and 2 are still null, because init zeroes the
            // pointer array before filling it.
            CTBuffer<float> buffer;
            EXPECT_THROW (buffer.init (3, 8, true), std::bad_alloc) << "failing allocation " << failAt;
        }
        EXPECT_TRUE (ledger.live.empty()) << "leak after failing allocation " << failAt;
    }
}

TEST_F (AnalysisBuffersTest, ShrinkableBufferLowersLengthWithoutReallocating)
{
    ostStavix::CShrinkableTBuffer<int> buffer;
    buffer.init (1, 10, true);
    int* before = buffer[0];
    buffer[0][7] = 42;
    const int allocationsBefore = ledger.allocations;
    buffer.shrink (4);
    EXPECT_EQ (buffer.getLength(), 4);
    EXPECT_EQ (buffer[0], before);
    EXPECT_EQ (ledger.allocations, allocationsBefore);
    EXPECT_EQ (before[7], 42) << "elements beyond the new length stay allocated";
    // 9 would still fit in the ten elements allocated, but shrink compares with the current length
    // of 4 and ignores the call.
    buffer.shrink (9);
    EXPECT_EQ (buffer.getLength(), 4) << "shrink never raises the length";
}

// ---------------------------------------------------------------------------------------------

namespace
{
// The frame i of these tests holds values (100·i + v) for v in 0..values-1 and time 0.5·i.
std::vector<float> frameValues (int frame, int valuesPerFrame)
{
    // The values differ between frames and between positions, as long as a frame has at most 100
    // values, so a mixed-up frame or channel shows. Frame 4, value 2 is 402.
    std::vector<float> values (static_cast<size_t> (valuesPerFrame));
    for (int v = 0; v < valuesPerFrame; ++v)
        values[static_cast<size_t> (v)] = static_cast<float> (100 * frame + v);
    return values;
}

void expectFramesIntact (const CTimeSeries<float>& series, int frames, int valuesPerFrame)
{
    // ASSERT leaves this helper when the count is wrong, so the loop below does not read frames
    // that were not stored. It does not stop the calling test.
    ASSERT_EQ (series.getNumFrames(), frames);
    std::vector<float> got (static_cast<size_t> (valuesPerFrame));
    for (int i = 0; i < frames; ++i)
    {
        series.getValues (i, got.data());
        EXPECT_EQ (got, frameValues (i, valuesPerFrame)) << "frame " << i;
        EXPECT_EQ (series.getTime (i), 0.5f * static_cast<float> (i)) << "frame " << i;
    }
}
} // namespace

TEST_F (AnalysisBuffersTest, SeriesGrowsByItsStepWhenOnlyOneSlotWouldRemain)
{
    struct Case
    {
        int valuesPerFrame;
        int capacity;
        int step;
        // Capacity expected after each addFrame (frames 1, 2, ...).
        std::vector<int> capacityAfter;
    };
    // Growth happens before storing, when frames + 1 reaches the capacity. With capacity 3 and
    // step 2, the third frame finds 2 + 1 = 3 and grows to 5, and the fifth finds 4 + 1 = 5 and
    // grows to 7. The first two cases differ only in values per frame, because one value is copied
    // into a new array while several keep their channels and gain new ones.
    const Case cases[] = {
        {1, 3, 2, {3, 3, 5, 5, 7, 7}},
        {3, 3, 2, {3, 3, 5, 5, 7, 7}},
        {1, 1, 4, {5, 5, 5, 5, 9}},
        // A step of 0 would never make room; growth still adds a slot.
        {2, 2, 0, {2, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message()
                      << "values " << c.valuesPerFrame << " capacity " << c.capacity << " step " << c.step);
        {
            CTimeSeries<float> series;
            series.init (c.capacity, c.step, c.valuesPerFrame);
            for (size_t n = 0; n < c.capacityAfter.size(); ++n)
            {
                const int frame = static_cast<int> (n);
                series.addFrame (frameValues (frame, c.valuesPerFrame).data(),
                                 0.5f * static_cast<float> (frame));
                EXPECT_EQ (series.getCapacity(), c.capacityAfter[n]) << "after frame " << frame;
                EXPECT_LT (series.getNumFrames(), series.getCapacity());
            }
            expectFramesIntact (series, static_cast<int> (c.capacityAfter.size()), c.valuesPerFrame);

            // Every slot beyond the stored frames is zero, values and times alike.
            const CTBuffer<float>& values = series.getValueBuffer();
            const CTBuffer<float>& times = series.getTimeBuffer();
            // The single-value addFrame writes only the first element of a wider frame and relies
            // on the rest of the slot being zero, so growth must leave no stale data here.
            for (int slot = series.getNumFrames(); slot < series.getCapacity(); ++slot)
            {
                EXPECT_EQ (times[0][slot], 0.0f) << "slot " << slot;
                for (int v = 0; v < c.valuesPerFrame; ++v)
                    EXPECT_EQ (c.valuesPerFrame == 1 ? values[0][slot] : values[slot][v], 0.0f)
                        << "slot " << slot;
            }
        }
        EXPECT_TRUE (ledger.live.empty());
    }
}

TEST_F (AnalysisBuffersTest, SeriesLayoutsAgreeBetweenGetValuesAndCopyValuesTo)
{
    for (int valuesPerFrame : {1, 3})
    {
        SCOPED_TRACE (valuesPerFrame);
        CTimeSeries<float> series;
        // The capacity of 4 is also the growth step, so the fourth of the six frames grows the
        // series to 8 and the layout is checked after a growth.
        series.init (4, valuesPerFrame);
        constexpr int kFrames = 6;
        for (int i = 0; i < kFrames; ++i)
            series.addFrame (frameValues (i, valuesPerFrame).data(), 0.5f * static_cast<float> (i));

        const CTBuffer<float>& values = series.getValueBuffer();
        if (valuesPerFrame == 1)
        {
            EXPECT_EQ (values.getNumChannels(), 1);
            EXPECT_EQ (values[0][4], 400.0f) << "frame i is element i of the one channel";
        }
        else
        {
            EXPECT_EQ (values.getLength(), 3);
            EXPECT_EQ (values[4][2], 402.0f) << "frame i is channel i";
        }

        // copyValuesTo allocates nothing, so the destination must be given the series' own layout
        // first: one channel of six elements, or six channels of three.
        CTBuffer<float> copy;
        if (valuesPerFrame == 1)
            copy.init (1, kFrames, true);
        else
            copy.init (kFrames, valuesPerFrame, true);
        series.copyValuesTo (copy);
        std::vector<float> got (static_cast<size_t> (valuesPerFrame));
        for (int i = 0; i < kFrames; ++i)
        {
            series.getValues (i, got.data());
            for (int v = 0; v < valuesPerFrame; ++v)
            {
                const float copied = valuesPerFrame == 1 ? copy[0][i] : copy[i][v];
                EXPECT_EQ (copied, got[static_cast<size_t> (v)]);
                // Agreement between the two accessors would not reveal an error they share, so the
                // copied value is also compared with the known one.
                EXPECT_EQ (copied, static_cast<float> (100 * i + v));
            }
        }

        std::vector<float> times (kFrames);
        series.copyTimesTo (times.data());
        for (int i = 0; i < kFrames; ++i)
            EXPECT_EQ (times[static_cast<size_t> (i)], 0.5f * static_cast<float> (i));
    }
}

TEST_F (AnalysisBuffersTest, NearestFrameKeepsTheEarlierOnTiesAndAnswersEdgeTimes)
{
    CTimeSeries<int> series;
    series.init (8, 1);
    // No frame is compared, so the initial index 0 comes back although frame 0 does not exist.
    // Callers have to check the frame count themselves.
    EXPECT_EQ (series.findNearestFrame (1.0f), 0) << "empty series";

    const float times[] = {0.0f, 1.0f, 2.0f, 4.0f};
    for (int i = 0; i < 4; ++i)
        series.addFrame (10 * i, times[i]);

    struct Case
    {
        float time;
        int frame;
    };
    // A later frame must be strictly closer to win, so at 0.5 frame 0 keeps its place against
    // frame 1. At 3.2 the distances are 1.2 to frame 2 and 0.8 to frame 3. The largest float needs
    // its own branch in the search: every distance to it rounds to that same float, none counts as
    // smaller, and the answer would stay 0.
    const Case cases[] = {
        {-5.0f, 0}, {0.5f, 0}, // halfway between frames 0 and 1
        {1.5f, 1},             // halfway between frames 1 and 2
        {3.0f, 2},             // halfway between frames 2 and 3
        {2.0f, 2},  {3.2f, 3}, {100.0f, 3}, {std::numeric_limits<float>::max(), 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ (series.findNearestFrame (c.time), c.frame) << "time " << c.time;
        // The -1 is not a stored value, so it would show if nothing had been written.
        std::vector<int> value (1, -1);
        series.getValuesNearest (value.data(), c.time);
        EXPECT_EQ (value[0], 10 * c.frame) << "time " << c.time;
    }
}

TEST_F (AnalysisBuffersTest, SetValuesHoldsTheLastValueUncountedAndSetTimesFillsTheFrames)
{
    {
        CTimeSeries<float> series;
        series.init (2, 3); // three values per frame, replaced by one below
        CTBuffer<float> source;
        source.init (1, 10, true);
        CTBuffer<float> times;
        times.init (1, 10, true);
        for (int i = 0; i < 10; ++i)
        {
            source[0][i] = static_cast<float> (i * i);
            times[0][i] = 0.25f * static_cast<float> (i);
        }
        series.setValues (source);
        // The order matters: setTimes copies only as many times as there are stored frames, and
        // before setValues that number is 0. The ten values give nine frames, so nine times are
        // taken.
        series.setTimes (times);
        EXPECT_EQ (series.getNumFrames(), 9);
        EXPECT_EQ (series.getNumValues(), 1);
        for (int i = 0; i < 9; ++i)
        {
            std::vector<float> v (1, -1.0f);
            series.getValues (i, v.data());
            EXPECT_EQ (v[0], static_cast<float> (i * i));
            EXPECT_EQ (series.getTime (i), 0.25f * static_cast<float> (i));
        }

        // The series keeps working after a restore: appending grows past the restored length.
        series.addFrame (81.5f, 9.0f);
        // The first append found 9 + 1 = 10 at capacity 10 and grew by the step of 2 from init,
        // overwriting the slot of the held value. This one fits, since 10 + 1 is below 12.
        series.addFrame (99.0f, 10.0f);
        EXPECT_EQ (series.getNumFrames(), 11);
        std::vector<float> v (1, 0.0f);
        series.getValues (10, v.data());
        EXPECT_EQ (v[0], 99.0f);
        EXPECT_EQ (series.getTime (8), 2.0f);
        EXPECT_EQ (series.getTime (10), 10.0f);

        // An empty source leaves an empty series rather than a negative frame count.
        CTBuffer<float> empty;
        // Length 0 still gets one allocated element, so channel 0 exists. setValues then keeps a
        // capacity of 1 and clamps the frame count from -1 to 0.
        empty.init (1, 0, true);
        series.setValues (empty);
        EXPECT_EQ (series.getNumFrames(), 0);
    }
    EXPECT_TRUE (ledger.live.empty());
}

TEST_F (AnalysisBuffersTest, SeriesDeletesItsInfoObject)
{
    struct CountedInfo : CTimeSeries<float>::TimeSeriesInfo
    {
        explicit CountedInfo (int& deletions) : deletions (deletions) {}
        ~CountedInfo() override { ++deletions; }
        // Refers to the test's counter, which is declared outside the scope of the series and so
        // is still there when the series deletes its info.
        int& deletions;
    };
    int deletions = 0;
    {
        CTimeSeries<float> series;
        series.setInfo (new CountedInfo (deletions));
        series.setInfo (new CountedInfo (deletions));
        EXPECT_EQ (deletions, 1) << "replacing the info deletes the old one";
        EXPECT_NE (series.getInfo(), nullptr);
    }
    EXPECT_EQ (deletions, 2);
}

// ---------------------------------------------------------------------------------------------

TEST (ScopedPtrTest, ResetDeletesOnlyWhatItReplaces)
{
    struct Tracked
    {
        explicit Tracked (std::vector<int>& log, int id) : log (log), id (id) {}
        // Logs the id on destruction, so the log shows both which objects were deleted and in what
        // order.
        virtual ~Tracked() { log.push_back (id); }
        std::vector<int>& log;
        int id;
    };
    struct DerivedTracked : Tracked
    {
        DerivedTracked (std::vector<int>& log, int id, int& derivedDeletions)
            : Tracked (log, id), derivedDeletions (derivedDeletions)
        {
        }
        // The base destructor logs only the id, so this separate count is what proves that the
        // derived part was destroyed too.
        ~DerivedTracked() override { ++derivedDeletions; }
        int& derivedDeletions;
    };

    // Declared outside the holder's scope, because the last object writes to it while the holder
    // is being destroyed.
    std::vector<int> log;
    int derivedDeletions = 0;
    {
        CScopedPtr<Tracked> holder;
        holder.reset (nullptr); // empty to null: nothing happens
        EXPECT_EQ (holder.get(), nullptr);

        auto* first = new Tracked (log, 1);
        holder.reset (first);
        holder.reset (first); // the held pointer again: must not delete it
        EXPECT_TRUE (log.empty());
        EXPECT_EQ (holder->id, 1);

        holder.reset (new DerivedTracked (log, 2, derivedDeletions));
        EXPECT_EQ (log, std::vector<int> ({1}));

        CScopedPtrIf<Tracked>& asInterface = holder;
        asInterface.reset();
        EXPECT_EQ (log, std::vector<int> ({1, 2}));
        EXPECT_EQ (derivedDeletions, 1) << "a polymorphic pointee is deleted through its virtual destructor";

        holder.reset (new Tracked (log, 3));
    }
    EXPECT_EQ (log, std::vector<int> ({1, 2, 3})) << "the destructor deletes the held object";
}

// ---------------------------------------------------------------------------------------------

TEST_F (AnalysisBuffersTest, RingBufferRoundsUpWrapsAndDelays)
{
    // The length doubles from 1 until it is no longer below the request: 443 stops at 512, 512
    // stays as it is, and 513 needs 1024.
    const std::pair<int, int> lengths[] = {{1, 1}, {3, 4}, {443, 512}, {512, 512}, {513, 1024}};
    for (auto [requested, expected] : lengths)
    {
        CRingBuffer ring;
        ring.create (requested);
        EXPECT_EQ (ring.getLength(), expected) << "requested " << requested;
        EXPECT_EQ (ring.getMask(), expected - 1);
    }

    {
        CRingBuffer ring;
        ring.create (7); // 8 samples
        float block[6] = {1, 2, 3, 4, 5, 6};
        ring.write (block, 6);
        EXPECT_EQ (ring.getFillLevel(), 6);
        float out[6] = {};
        ring.read (out, 4);
        EXPECT_EQ (out[3], 4.0f);
        // This block crosses the end of the buffer.
        float more[5] = {7, 8, 9, 10, 11};
        // Writing starts at index 6 of 8, so two samples go to slots 6 and 7 and three to slots 0
        // to 2. With the read index at 4 the fill level is (3 - 4) & 7 = 7, the highest it can
        // report, since eight unread samples would make the indices equal and read as 0.
        ring.write (more, 5);
        EXPECT_EQ (ring.getWriteIndex(), 3);
        EXPECT_EQ (ring.getFillLevel(), 7);
        const float expected[] = {5, 6, 7, 8, 9, 10, 11};
        for (float e : expected)
            EXPECT_EQ (ring.readSample(), e);
        EXPECT_EQ (ring.getFillLevel(), 0);

        // A delay line: read D samples behind the write position.
        constexpr int kDelay = 3;
        ring.clear();
        // This gives 8 + 0 - 3 = 5, so the reader passes the zeros in slots 5 to 7 before it meets
        // the first written sample in slot 0. Adding the length keeps the index from going
        // negative.
        ring.setReadIndex (ring.getLength() + ring.getWriteIndex() - kDelay);
        std::vector<float> delayed;
        for (int n = 0; n < 10; ++n)
        {
            ring.writeSample (static_cast<float> (n + 1));
            delayed.push_back (ring.readSample());
        }
        const std::vector<float> expectedDelayed = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7};
        EXPECT_EQ (delayed, expectedDelayed);
    }
    EXPECT_TRUE (ledger.live.empty());
}

TEST_F (AnalysisBuffersTest, RingBufferBlocksAgreeWithSampleBySampleAccessForAnyLength)
{
    // Blocks shorter than, equal to and longer than the buffer, from various start positions.
    struct Case
    {
        int length, start, count;
    };
    // In {8, 5, 19} the write skips 11 samples, moves the index to (5 + 11) & 7 = 0 and stores the
    // last eight. The read from index 5 then takes pieces of 3, 8 and 8.
    const Case cases[] = {{8, 0, 5},  {8, 6, 5},  {8, 3, 8},  {8, 0, 8},
                          {4, 0, 10}, {4, 3, 10}, {8, 5, 19}, {1, 0, 3}};
    for (const Case& c : cases)
    {
        CRingBuffer blockRing, sampleRing;
        blockRing.create (c.length);
        sampleRing.create (c.length);
        for (int i = 0; i < c.start; ++i)
        {
            // The -1 filler differs from the block's values, which start at 1, and from the
            // initial zeros, so a slot that was wrongly kept or overwritten can be told apart.
            blockRing.writeSample (-1.0f);
            sampleRing.writeSample (-1.0f);
        }
        // Writing moved only the write index. The reader is put where the block will begin, so
        // both rings read from the same slot.
        blockRing.setReadIndex (c.start);
        sampleRing.setReadIndex (c.start);

        std::vector<float> block (static_cast<size_t> (c.count));
        for (int i = 0; i < c.count; ++i)
            block[static_cast<size_t> (i)] = static_cast<float> (i + 1);
        blockRing.write (block.data(), c.count);
        for (float x : block)
            sampleRing.writeSample (x);
        EXPECT_EQ (blockRing.getWriteIndex(), sampleRing.getWriteIndex())
            << "length " << c.length << " start " << c.start << " count " << c.count;

        // One spare slot past the block catches a read that runs beyond it.
        constexpr float kGuard = 12345.0f;
        std::vector<float> fromBlock (static_cast<size_t> (c.count) + 1, kGuard);
        blockRing.read (fromBlock.data(), c.count);
        std::vector<float> fromSamples;
        // A count above the length reads the same slots again. For {4, 0, 10} the ring ends up
        // holding 9, 10, 7, 8, and the ten reads give 9, 10, 7, 8, 9, 10, 7, 8, 9, 10.
        for (int i = 0; i < c.count; ++i)
            fromSamples.push_back (sampleRing.readSample());
        fromSamples.push_back (kGuard);
        EXPECT_EQ (fromBlock, fromSamples)
            << "length " << c.length << " start " << c.start << " count " << c.count;
        EXPECT_EQ (blockRing.getReadIndex(), sampleRing.getReadIndex());
    }
    EXPECT_TRUE (ledger.live.empty());
}
