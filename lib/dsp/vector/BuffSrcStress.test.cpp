// Randomised sequences of operations on the buffered source, checked step by step against a plain
// model (a queue per channel and the unread rest of the current block). Fixed seeds; sequences
// that once failed stay in the table.

#include <dsp/vector/BuffSrc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace
{
// Every draw comes straight from std::mt19937, whose output the standard fixes for a given seed,
// and no library distribution sits in between, so a row of the table replays the same numbers on
// every platform.
struct Random
{
    explicit Random (uint32_t seed) : gen (seed) {}
    int integer (int lo, int hi)
    {
        // Both ends are included: integer (0, 9) takes the remainder by 10 and gives 0 ... 9. hi
        // must not be lo - 1, as the remainder would then be taken by zero.
        return lo + static_cast<int> (gen() % static_cast<uint32_t> (hi - lo + 1));
    }
    // Uses up one draw even when the answer is false, so adding or removing a call changes
    // everything a seed produces after it.
    bool chance (int oneIn) { return integer (1, oneIn) == 1; }
    std::mt19937 gen;
};

// What the source should hold: the frames in its rings and the unread rest of the block.
struct Model
{
    int channels;
    int capacity;
    // The queues grow and shrink together, which is why ring() can ask the first one only.
    std::vector<std::deque<float>> rings;
    // Borrowed pointers into the test's block list. Empty until a block is accepted; until then
    // rest() is 0 and nothing is read through them.
    std::vector<const float*> block;
    int blockFrames = 0;
    int blockRead = 0;

    int ring() const { return static_cast<int> (rings[0].size()); }
    int rest() const { return blockFrames - blockRead; }
    int available() const { return ring() + rest(); }

    // All or nothing. With capacity 7 and 3 frames in the rings, a rest of 4 is moved, while a
    // rest of 5 returns false and changes nothing.
    bool flush()
    {
        if (ring() + rest() > capacity)
            return false;
        for (int c = 0; c < channels; ++c)
            for (int i = blockRead; i < blockFrames; ++i)
                rings[static_cast<size_t> (c)].push_back (block[static_cast<size_t> (c)][i]);
        // Leaves a rest of 0, so a second flush moves nothing and still returns true.
        blockRead = blockFrames;
        return true;
    }
    // Frame i in reading order, rings first. With 3 ring frames and blockRead 2, i = 4 is block
    // frame 2 + 4 - 3 = 3. i must be below available().
    float at (int c, int i) const
    {
        const auto& r = rings[static_cast<size_t> (c)];
        return i < static_cast<int> (r.size())
                   ? r[static_cast<size_t> (i)]
                   : block[static_cast<size_t> (c)][blockRead + i - static_cast<int> (r.size())];
    }
    void consume (int count)
    {
        // Taken before the loop because ring() shrinks as soon as the first queue is erased.
        // Consuming 5 with 3 ring frames empties the rings and moves blockRead on by 2.
        const int fromRing = std::min (count, ring());
        for (auto& r : rings)
            r.erase (r.begin(), r.begin() + fromRing);
        blockRead += count - fromRing;
    }
};

struct BuffSrcRun
{
    int channels;
    int capacity;
    uint32_t seed;
    int steps;
};

class BuffSrcStress : public ::testing::TestWithParam<BuffSrcRun>
{
};

TEST_P (BuffSrcStress, RandomOperationsMatchTheModel)
{
    const BuffSrcRun& run = GetParam();
    SCOPED_TRACE ("seed " + std::to_string (run.seed));
    CBuffSrc src;
    ASSERT_TRUE (src.init (run.channels, run.capacity, 0, true));
    Model model{
        run.channels, run.capacity, std::vector<std::deque<float>> (static_cast<size_t> (run.channels)), {}};

    Random rng (run.seed);
    // Blocks stay alive for the whole run: the source may read a block until it is flushed.
    std::list<std::vector<std::vector<float>>> blocks;
    // Sample values count up by one across channels and blocks, so a frame from the wrong place
    // can't match. The table allows at most 1000 x 8192 = 8192000 of them in a run, below 2^24, up
    // to which a float holds every integer.
    float next = 1.0f;
    const auto channels = static_cast<size_t> (run.channels);
    // The rings hold up to the capacity, a block up to twice it or 16 frames; counts go 3 beyond.
    const int largest = run.capacity + std::max (2 * run.capacity, 16) + 3;
    std::vector<std::vector<float>> out (channels, std::vector<float> (static_cast<size_t> (largest) + 1));
    std::vector<float*> outPtr (channels);
    for (size_t c = 0; c < channels; ++c)
        outPtr[c] = out[c].data();
    std::vector<float> mono (static_cast<size_t> (largest) + 1);

    // Has to run before model.consume, since at() counts from the current read position. A failed
    // ASSERT leaves only the lambda, not the test.
    auto expectRead = [&] (int count)
    {
        for (int c = 0; c < run.channels; ++c)
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (out[static_cast<size_t> (c)][static_cast<size_t> (i)], model.at (c, i))
                    << "channel " << c << ", frame " << i;
    };
    // The expected value is the mean over the channels; the tolerance follows the sum before the
    // division.
    auto expectMono = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            double sum = 0.0;
            for (int c = 0; c < run.channels; ++c)
                sum += model.at (c, i);
            ASSERT_NEAR (mono[static_cast<size_t> (i)], sum / run.channels, 1.0e-3 * std::fabs (sum) + 1.0e-6)
                << "frame " << i;
        }
    };

    for (int step = 0; step < run.steps; ++step)
    {
        SCOPED_TRACE ("step " + std::to_string (step));
        // Loading a block takes three of the ten values, so the source keeps being refilled; each
        // other operation has one.
        const int op = rng.integer (0, 9);
        // Counts around what is there, sometimes beyond it or negative.
        const int count = rng.chance (8) ? -rng.integer (1, 3) : rng.integer (0, model.available() + 3);
        const bool possible = count >= 0 && count <= model.available();
        if (op <= 2)
        {
            // One block in ten is empty. A quarter of the others may reach twice the capacity,
            // which leaves rests too long for the rings.
            const int frames = rng.chance (10) ? 0 : rng.integer (1, rng.chance (4) ? 2 * run.capacity : 16);
            blocks.emplace_back (channels, std::vector<float> (static_cast<size_t> (frames)));
            std::vector<const float*> ptrs;
            for (auto& row : blocks.back())
            {
                for (auto& v : row)
                    v = next++;
                ptrs.push_back (row.data());
            }
            // The rest of the previous block goes into the rings first; when it does not fit, the
            // previous block stays current.
            const bool fits = model.ring() + model.rest() <= run.capacity;
            ASSERT_EQ (src.setInput (ptrs.data(), frames), fits);
            if (fits)
            {
                // The old rest must be copied out before the block pointers are replaced.
                model.flush();
                model.block = ptrs;
                model.blockFrames = frames;
                model.blockRead = 0;
            }
        }
        else if (op == 3)
        {
            ASSERT_EQ (src.flushInput(), model.flush());
        }
        else if (op == 4)
        {
            // A refused count leaves the model untouched, so the frame count compared at the end
            // of the step also shows that the source took nothing.
            ASSERT_EQ (src.read (outPtr.data(), count), possible);
            if (possible)
            {
                expectRead (count);
                model.consume (count);
            }
        }
        else if (op == 5)
        {
            ASSERT_EQ (src.peek (outPtr.data(), count), possible);
            if (possible)
                expectRead (count);
        }
        else if (op == 6)
        {
            ASSERT_EQ (src.advance (count), possible);
            if (possible)
                model.consume (count);
        }
        else if (op == 7)
        {
            // Kept in a variable because consume changes ring(). The unread rest of the block is
            // not part of this read.
            const int buffered = model.ring();
            ASSERT_EQ (src.readBuffered (outPtr.data()), buffered);
            expectRead (buffered);
            model.consume (buffered);
        }
        else if (op == 8)
        {
            const bool consume = rng.chance (2);
            ASSERT_EQ (consume ? src.readMono (mono.data(), count) : src.peekMono (mono.data(), count),
                       possible);
            if (possible)
            {
                expectMono (count);
                if (consume)
                    model.consume (count);
            }
        }
        else if (rng.chance (4))
        {
            ASSERT_TRUE (src.reset (false));
            for (auto& r : model.rings)
                r.clear();
            model.blockFrames = model.blockRead = 0;
        }
        // Ends the run when a lambda above failed, before later steps bury the first mismatch.
        if (HasFatalFailure())
            return;
        ASSERT_EQ (src.getNumFramesAvailable(), model.available());
    }
}

const BuffSrcRun kBuffSrcRuns[] = {
    {1, 1, 1u, 3000},    {2, 7, 2u, 3000},  {3, 64, 3u, 3000},
    {2, 1000, 4u, 2000}, {8, 31, 5u, 2000}, {1, 4096, 6u, 1000},
};

INSTANTIATE_TEST_SUITE_P (Seeds, BuffSrcStress, ::testing::ValuesIn (kBuffSrcRuns));
} // namespace
