/*
 * Drives CBuffSrc through its public calls and checks which frames come out, in what order, and
 * when a call is refused. Block supplies input whose samples name their own channel and frame,
 * Output receives the reads, and expectFrames compares the two from a given first frame. Every
 * test builds its own source, so none depends on another. A Block must outlive its turn as the
 * source's current block, because reads go straight to its memory.
 */
#include <dsp/vector/BuffSrc.h>
#include <dsp/vector/VectorLib.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// A block of channels whose samples encode (channel, frame index) so any misplaced frame shows.
struct Block
{
    // Each pointer is taken after its channel is filled, since push_back may move the storage. A
    // copied Block would still point at the samples of the one it was copied from.
    Block (int channels, int frames, int firstFrame) : data (static_cast<std::size_t> (channels))
    {
        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < frames; ++i)
                data[static_cast<std::size_t> (c)].push_back (value (c, firstFrame + i));
            pointers.push_back (data[static_cast<std::size_t> (c)].data());
        }
    }
    // Channel 1, frame 0 gives 1001. The + 1 keeps 0 out of the valid samples, so cleared ring
    // memory cannot pass for a frame, and channels cannot be confused while frame numbers stay
    // below 1000.
    static float value (int channel, int frame) { return static_cast<float> (1000 * channel + frame + 1); }
    const float* const* channels() const { return pointers.data(); }

    std::vector<std::vector<float>> data;
    std::vector<const float*> pointers;
};

struct Output
{
    // The -1 fill equals no Block sample and no cleared ring sample, so an untouched slot can be
    // recognised.
    Output (int channels, int frames)
        : data (static_cast<std::size_t> (channels),
                std::vector<float> (static_cast<std::size_t> (frames), -1.0f))
    {
        for (auto& d : data)
            pointers.push_back (d.data());
    }
    float* const* channels() { return pointers.data(); }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// ASSERT_EQ in a helper returns only from the helper: after a mismatch the calling test is marked
// failed but continues.
void expectFrames (const Output& out, int count, int firstFrame)
{
    for (std::size_t c = 0; c < out.data.size(); ++c)
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (out.data[c][static_cast<std::size_t> (i)],
                       Block::value (static_cast<int> (c), firstFrame + i))
                << "channel " << c << " frame " << i;
}

TEST (BuffSrc, ReadsFromRingsThenFromTheBlock)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 100, 0, true));
    EXPECT_EQ (src.getNumFramesAvailable(), 0);

    Block first (2, 60, 0);
    ASSERT_TRUE (src.setInput (first.channels(), 60));
    EXPECT_EQ (src.getNumFramesAvailable(), 60);
    Output out (2, 40);
    ASSERT_TRUE (src.read (out.channels(), 40));
    expectFrames (out, 40, 0);

    // The 20 unread frames move to the rings when the next block arrives.
    Block second (2, 60, 60);
    ASSERT_TRUE (src.setInput (second.channels(), 60));
    first.data.assign (2, std::vector<float> (60, 0.0f)); // the old block's memory is no longer read
    EXPECT_EQ (src.getNumFramesAvailable(), 80);
    Output next (2, 30);
    // Takes 20 frames from the rings (40 to 59) and 10 from the block (60 to 69), so the read
    // crosses the boundary between them.
    ASSERT_TRUE (src.read (next.channels(), 30));
    expectFrames (next, 30, 40);
    EXPECT_EQ (src.getNumFramesAvailable(), 50);

    // One more than available. The -1 left in the output shows that the refusal comes before any
    // copying.
    Output tooMany (2, 51);
    EXPECT_FALSE (src.read (tooMany.channels(), 51));
    EXPECT_EQ (tooMany.data[0][0], -1.0f);
    EXPECT_EQ (src.getNumFramesAvailable(), 50);

    Output rest (2, 50);
    ASSERT_TRUE (src.peek (rest.channels(), 50));
    expectFrames (rest, 50, 70);
    EXPECT_EQ (src.getNumFramesAvailable(), 50); // peek consumes nothing
    ASSERT_TRUE (src.peek (rest.channels(), 0));
}

TEST (BuffSrc, FlushIsLimitedToCapacityAndAFullRingReadsFull)
{
    // Capacity 64 is a power of two: the ring must still tell "full" from "empty".
    for (int capacity : {64, 100})
    {
        CBuffSrc src;
        ASSERT_TRUE (src.init (1, capacity, 0, true));
        // For capacity 64, 54 frames go into the rings and 11 wait in the block, 65 in all and one
        // too many. Reading one leaves 53 + 11 = 64, which fits.
        Block a (1, capacity - 10, 0);
        ASSERT_TRUE (src.setInput (a.channels(), capacity - 10));
        ASSERT_TRUE (src.flushInput());
        Block b (1, 11, capacity - 10);
        ASSERT_TRUE (src.setInput (b.channels(), 11));
        EXPECT_FALSE (src.flushInput()) << "capacity + 1 frames must be refused";
        EXPECT_EQ (src.getNumFramesAvailable(), capacity + 1); // block still current
        Output one (1, 1);
        ASSERT_TRUE (src.read (one.channels(), 1));
        ASSERT_TRUE (src.flushInput()) << "exactly capacity frames fit";
        EXPECT_EQ (src.getNumFramesAvailable(), capacity);
        Output all (1, capacity);
        ASSERT_TRUE (src.read (all.channels(), capacity));
        expectFrames (all, capacity, 1);
        EXPECT_EQ (src.getNumFramesAvailable(), 0);
    }
}

TEST (BuffSrc, RefusedFlushKeepsTheOldBlock)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 16, 0, true));
    Block a (2, 30, 0);
    ASSERT_TRUE (src.setInput (a.channels(), 30));
    Block b (2, 10, 30);
    EXPECT_FALSE (src.setInput (b.channels(), 10)); // 30 unread frames do not fit in 16
    EXPECT_EQ (src.getNumFramesAvailable(), 30);
    Output out (2, 20);
    ASSERT_TRUE (src.read (out.channels(), 20));
    expectFrames (out, 20, 0);
    // Only 10 unread frames of a remain, so they fit in the rings and b becomes current. The final
    // read joins frames 20 to 29 from the rings with 30 to 39 from b.
    ASSERT_TRUE (src.setInput (b.channels(), 10));
    Output rest (2, 20);
    ASSERT_TRUE (src.read (rest.channels(), 20));
    expectFrames (rest, 20, 20);
}

// A long stream through rings that wrap many times: blocks and reads of irregular sizes, some
// blocks flushed at once, others read straight from the caller's memory.
TEST (BuffSrc, StreamOfIrregularBlocksComesOutInOrder)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (3, 50, 0, false));
    // The fixed seed repeats the same sizes on each run with a given standard library.
    std::mt19937 rng (3);
    int produced = 0;
    int consumed = 0;
    std::vector<Block> blocks;
    blocks.reserve (400);
    for (int round = 0; round < 400; ++round)
    {
        const int frames = std::uniform_int_distribution<int> (0, 40) (rng);
        blocks.emplace_back (3, frames, produced);
        const int buffered = src.getNumFramesAvailable();
        // Brings the unread total down to the capacity so that the flush inside setInput cannot be
        // refused: with 62 waiting, 12 are read first.
        if (buffered > 50)
        {
            Output drain (3, buffered - 50);
            ASSERT_TRUE (src.read (drain.channels(), buffered - 50));
            expectFrames (drain, buffered - 50, consumed);
            consumed += buffered - 50;
        }
        ASSERT_TRUE (src.setInput (blocks.back().channels(), frames));
        produced += frames;
        if (round % 3 == 0)
        {
            // A refused flush is accepted only if more than 50 frames are waiting, which can
            // happen because the new block adds up to 40 to what was left.
            ASSERT_TRUE (src.flushInput() || src.getNumFramesAvailable() > 50);
        }
        const int want = std::uniform_int_distribution<int> (0, src.getNumFramesAvailable()) (rng);
        Output out (3, want);
        ASSERT_TRUE (src.read (out.channels(), want));
        expectFrames (out, want, consumed);
        consumed += want;
        ASSERT_EQ (src.getNumFramesAvailable(), produced - consumed);
    }
}

TEST (BuffSrc, LeadInAndReinitialisation)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (1, 64, 32, true));
    EXPECT_EQ (src.getNumFramesAvailable(), 32);
    Output out (1, 32);
    ASSERT_TRUE (src.read (out.channels(), 32));
    for (float v : out.data[0])
        EXPECT_EQ (v, 0.0f);

    // These 40 frames land at indexes 32 to 71, behind the consumed lead-in, in a ring of 128.
    Block a (1, 40, 0);
    ASSERT_TRUE (src.setInput (a.channels(), 40));
    ASSERT_TRUE (src.flushInput());
    Block pending (1, 10, 40);
    ASSERT_TRUE (src.setInput (pending.channels(), 10));

    // Same layout: memory kept, indexes reset, pending block dropped, old contents as lead-in.
    const auto allocatedBefore = ostfGetAllocatedBytes();
    ASSERT_TRUE (src.init (1, 64, 8, false));
    EXPECT_EQ (ostfGetAllocatedBytes(), allocatedBefore);
    EXPECT_EQ (src.getNumFramesAvailable(), 8);
    Output lead (1, 8);
    ASSERT_TRUE (src.read (lead.channels(), 8));
    // The ring was written from index 32 on; index 0 ... 7 still hold the cleared lead-in.
    for (float v : lead.data[0])
        EXPECT_EQ (v, 0.0f);

    // A new layout allocates afresh; a pending block does not survive it either.
    ASSERT_TRUE (src.setInput (pending.channels(), 10));
    ASSERT_TRUE (src.init (2, 20, 100, true)); // lead-in clamped to the capacity
    EXPECT_EQ (src.getNumChannels(), 2);
    EXPECT_EQ (src.getCapacity(), 20);
    // A result of 30 would mean that the 10 pending frames were still counted on top of the
    // lead-in.
    EXPECT_EQ (src.getNumFramesAvailable(), 20);
}

TEST (BuffSrc, BufferedReadsTakeOnlyTheRings)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 32, 0, true));
    Block a (2, 12, 0);
    ASSERT_TRUE (src.setInput (a.channels(), 12));
    // 32 frames is the full capacity, the most readBuffered can write per channel.
    Output out (2, 32);
    EXPECT_EQ (src.readBuffered (out.channels()), 0); // empty rings, block untouched
    EXPECT_EQ (src.getNumFramesAvailable(), 12);
    ASSERT_TRUE (src.flushInput());
    Block b (2, 5, 12);
    ASSERT_TRUE (src.setInput (b.channels(), 5));
    EXPECT_EQ (src.readBuffered (out.channels()), 12);
    expectFrames (out, 12, 0);
    EXPECT_EQ (src.getNumFramesAvailable(), 5);
}

TEST (BuffSrc, MonoReadsAverageTheChannels)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 16, 0, true));
    Block a (2, 6, 0);
    ASSERT_TRUE (src.setInput (a.channels(), 6));
    ASSERT_TRUE (src.flushInput());
    Block b (2, 6, 6);
    ASSERT_TRUE (src.setInput (b.channels(), 6));
    std::vector<float> mono (10, -1.0f);
    ASSERT_TRUE (src.readMono (mono.data(), 8)); // 6 from the rings, 2 from the block
    // Frame 0 averages 1 and 1001 to 501.
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (mono[static_cast<std::size_t> (i)],
                         (Block::value (0, i) + Block::value (1, i)) / 2.0f)
            << i;
    EXPECT_EQ (mono[8], -1.0f);
    // 12 frames less 8 leaves 4, so 5 are refused. After the flush those 4, frames 8 to 11, come
    // from the rings, the last being (12 + 1012) / 2 = 512.
    EXPECT_FALSE (src.peekMono (mono.data(), 5));
    ASSERT_TRUE (src.flushInput());
    EXPECT_EQ (src.readBufferedMono (mono.data()), 4);
    EXPECT_FLOAT_EQ (mono[3], (Block::value (0, 11) + Block::value (1, 11)) / 2.0f);
}

TEST (BuffSrc, RefusesUnsafeArgumentsAndResets)
{
    CBuffSrc src;
    Block a (1, 8, 0);
    EXPECT_FALSE (src.setInput (a.channels(), 8)) << "not initialised";
    EXPECT_FALSE (src.init (0, 16, 0, true));
    EXPECT_FALSE (src.init (1, 0, 0, true));
    ASSERT_TRUE (src.init (1, 16, 0, true));
    EXPECT_FALSE (src.setInput (nullptr, 8));
    EXPECT_FALSE (src.setInput (a.channels(), -1));
    ASSERT_TRUE (src.setInput (a.channels(), 8));
    Output out (1, 8);
    EXPECT_FALSE (src.peek (out.channels(), -1));
    EXPECT_FALSE (src.advance (9));
    EXPECT_FALSE (src.advance (-1));
    EXPECT_EQ (src.getNumFramesAvailable(), 8);
    ASSERT_TRUE (src.advance (3));
    // Starts at frame 3: the refused calls moved nothing, and advance (3) skipped frames 0 to 2.
    ASSERT_TRUE (src.read (out.channels(), 5));
    expectFrames (out, 5, 3);

    ASSERT_TRUE (src.setInput (a.channels(), 8));
    ASSERT_TRUE (src.flushInput());
    // reset (false) keeps the rings, so the capacity stays 16; reset (true) releases them and both
    // layout getters fall to 0.
    ASSERT_TRUE (src.reset (false));
    EXPECT_EQ (src.getNumFramesAvailable(), 0);
    EXPECT_EQ (src.getCapacity(), 16);
    ASSERT_TRUE (src.reset (true));
    EXPECT_EQ (src.getCapacity(), 0);
    EXPECT_EQ (src.getNumChannels(), 0);
    EXPECT_EQ (src.getNumFramesAvailable(), 0);
}
} // namespace
