/*
 * Checks the integer functions and the FIFO against hand-worked values and against two simple
 * models: a loop that counts waiting samples, and one std::deque per channel. Each test builds its
 * own FIFO, so none depends on another's state. Refused calls are compared by their complete
 * message, so rewording an exception text in the FIFO means changing these tests as well. Several
 * tests also read the fill level after a refusal, to hold the FIFO to its promise of throwing
 * before anything moves.
 */
#include <dsp/framework/MultiChannelFifo.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <random>

using namespace ostrel;
using namespace ostrel::wrappertest;

namespace
{
// Lets a test write a block's samples inline. Integer constants such as {1, 2, 3} are accepted for
// the float list because they convert exactly.
Vector<float> mono (std::initializer_list<float> values)
{
    Vector<float> vector (static_cast<int> (values.size()));
    int i = 0;
    for (float v : values)
        vector[i++] = v;
    return vector;
}

// Fixes the exception type to the one the FIFO throws, so a test hands over the call as a lambda
// and compares only the text.
std::string runtimeText (const std::function<void()>& action)
{
    return textOf<std::runtime_error> (action);
}
} // namespace

TEST (IntegerFunctions, GcdAndLcmInEveryWidth)
{
    struct Case
    {
        long long a, b, gcd, lcm;
    };
    // The operands have to fit an int8_t, since the same rows are cast down to it; 100 is the
    // largest. The rows with a zero cover both special cases: lcm (7, 0) is 7 / 7 * 0 = 0, and lcm
    // (0, 0) returns early because its gcd is 0.
    const Case cases[] = {{12, 18, 6, 36}, {-12, 18, 6, 36}, {7, 0, 7, 0},      {0, -7, 7, 0},
                          {0, 0, 0, 0},    {13, 7, 1, 91},   {100, 10, 10, 100}};
    for (const auto& c : cases)
    {
        EXPECT_EQ (gcd<int> (static_cast<int> (c.a), static_cast<int> (c.b)), c.gcd) << c.a << ", " << c.b;
        EXPECT_EQ (lcm<int> (static_cast<int> (c.a), static_cast<int> (c.b)), c.lcm) << c.a << ", " << c.b;
        EXPECT_EQ (gcd<std::int8_t> (static_cast<std::int8_t> (c.a), static_cast<std::int8_t> (c.b)), c.gcd);
        EXPECT_EQ (gcd<std::int16_t> (static_cast<std::int16_t> (c.a), static_cast<std::int16_t> (c.b)),
                   c.gcd);
        EXPECT_EQ (lcm<std::int64_t> (c.a, c.b), c.lcm);
    }
    // Dividing before multiplying keeps a result that fits the type exact.
    EXPECT_EQ (lcm<int> (65536, 65536 * 2), 65536 * 2);
}

TEST (IntegerFunctions, MaxBlockRemainderIsBlockMinusGcd)
{
    // The gcd is 512, so 2048 - 512 = 1536 samples can wait.
    EXPECT_EQ (maxBlockRemainder (512, 2048), 1536);
    // 441 and 1024 share no factor, so the remainders reach 1023, one short of a block.
    EXPECT_EQ (maxBlockRemainder (441, 1024), 1023);
    EXPECT_EQ (maxBlockRemainder (1024, 1024), 0);
    // The gcd is 8, which gives 1024 - 8 = 1016. Here an arriving block is longer than the block
    // handed out.
    EXPECT_EQ (maxBlockRemainder (3000, 1024), 1016);
    // Lengths whose lcm does not fit an int.
    EXPECT_EQ (maxBlockRemainder (100000, 99999), 99998);
    EXPECT_EQ (maxBlockRemainder (99999, 100000), 99999);
    for (int a = 1; a <= 64; ++a)
        for (int b = 1; b <= 64; ++b)
        {
            // Reference: simulate the FIFO that receives a samples and hands out blocks of b.
            int waiting = 0;
            int largest = 0;
            // The remainders repeat after b / gcd arrivals, which is at most b, so 2 * b arrivals
            // cover at least two periods.
            for (int k = 0; k < 2 * b; ++k)
            {
                waiting += a;
                // Hands out as many whole blocks as have gathered; only the rest keeps waiting.
                waiting %= b;
                largest = std::max (largest, waiting);
            }
            ASSERT_EQ (maxBlockRemainder (a, b), largest) << a << ", " << b;
            ASSERT_EQ (maxBlockRemainder (a, b), b - std::gcd (a, b)) << a << ", " << b;
        }
}

TEST (MultiChannelFifo, PutAndGetAcrossTheWrap)
{
    MultiChannelFifo fifo;
    fifo.init (4, 1, 0);
    EXPECT_EQ (fifo.getBufferLength(), 4);
    EXPECT_EQ (fifo.getFreeSpace(), 4);
    EXPECT_EQ (fifo.getNumAvailable(), 0);
    EXPECT_EQ (runtimeText (
                   [&] {
                       fifo.put (mono ({1, 2, 3, 4, 5}));
                   }),
               "Block is too big to copy it to the buffer.");
    // The block of 5 was refused before a single sample was copied, not cut down to the 4 that
    // fit.
    EXPECT_EQ (fifo.getNumAvailable(), 0);

    for (int round = 0; round < 3; ++round) // the positions move on, so later rounds wrap
    {
        const float base = 10.0f * static_cast<float> (round);
        fifo.put (mono ({base + 1, base + 2, base + 3}));
        Vector<float> two (2);
        fifo.get (two);
        EXPECT_EQ (contents (two), (std::vector<float>{base + 1, base + 2}));
        // One sample is left and three join it, which fills the buffer of 4. In round 0 this put
        // starts at slot 3 of 5, so it writes slots 3, 4 and 0. A round moves both positions by 6,
        // so the next one starts one slot further on.
        fifo.put (mono ({base + 4, base + 5, base + 6}));
        EXPECT_EQ (fifo.getFreeSpace(), 0);
        EXPECT_FALSE (fifo.canPut (1));
        Vector<float> four (4);
        fifo.get (four);
        EXPECT_EQ (contents (four), (std::vector<float>{base + 3, base + 4, base + 5, base + 6}));
        // The get of four emptied the FIFO, so asking for two more must throw.
        EXPECT_EQ (runtimeText ([&] { fifo.get (two); }), "Not enough samples to fill the block.");
    }
}

TEST (MultiChannelFifo, InitialLatencyComesOutAsZerosFirst)
{
    MultiChannelFifo fifo;
    fifo.init (3, 1, 3);
    EXPECT_EQ (fifo.getNumAvailable(), 3);
    Vector<float> output (5);
    output.fillRamp (9.0f, 9.0f);
    // Three zeros are stored and five samples are asked for, so 1 and 2 go straight to the output.
    // The other three go to slots 3, 0 and 1 of the 4-slot ring. Five in and five out is allowed
    // although the buffer holds only 3, as the fill level does not change.
    fifo.putAndGet (mono ({1, 2, 3, 4, 5}), output);
    EXPECT_EQ (contents (output), (std::vector<float>{0, 0, 0, 1, 2}));
    Vector<float> rest (3);
    fifo.get (rest);
    EXPECT_EQ (contents (rest), (std::vector<float>{3, 4, 5}));
}

TEST (MultiChannelFifo, InitAndResetRefuseBadArguments)
{
    const std::string latencyText =
        "initialLatency must be equal or greater than 0 and less than bufferLength";
    MultiChannelFifo fifo;
    EXPECT_EQ (runtimeText ([&] { fifo.init (4, 0, 0); }), "numChannels must be greater than 0");
    EXPECT_EQ (runtimeText ([&] { fifo.init (0, 1, 0); }), "bufferLength must be greater than 0");
    // A buffer of 4 has a ring of 5 slots, so 5 is the first latency that is refused.
    EXPECT_EQ (runtimeText ([&] { fifo.init (4, 1, 5); }), latencyText);
    EXPECT_EQ (runtimeText ([&] { fifo.init (4, 1, -1); }), latencyText);
    EXPECT_NO_THROW (fifo.init (4, 1, 4)); // equal to the buffer length is still below the ring length
    EXPECT_EQ (fifo.getNumAvailable(), 4);
    EXPECT_EQ (runtimeText ([&] { fifo.reset (5); }), latencyText);
    EXPECT_EQ (fifo.getNumAvailable(), 4); // a refused reset changes nothing

    fifo.put (Vector<float>()); // nothing to put: fine even when full
    fifo.reset (1);
    EXPECT_EQ (fifo.getNumAvailable(), 1);
    fifo.release();
    EXPECT_EQ (fifo.getBufferLength(), 0);
    // A latency of 0 would fail the latency check as well once the ring is gone; this text shows
    // that the check for initialisation runs first.
    EXPECT_EQ (runtimeText ([&] { fifo.reset (0); }), "instance is not initialized");
}

TEST (MultiChannelFifo, ChannelCountErrors)
{
    MultiChannelFifo fifo;
    fifo.init (8, 2, 0);
    Vector<float> monoBlock (2);
    EXPECT_EQ (runtimeText ([&] { fifo.put (monoBlock); }),
               "Instance was initialized with more than one channel. You need to provide multi-mono data.");
    EXPECT_EQ (runtimeText ([&] { fifo.get (monoBlock); }),
               "Instance was initialized with more than one channel. You need to provide multi-mono data.");
    EXPECT_EQ (
        runtimeText ([&] { fifo.putAndGet (monoBlock, monoBlock); }),
        "Instance was initialized with more than one channel. You need to provide multi-channel data.");

    Buffer stereo (MultiChannelLayout::getGenericLayout (2), NumElementsSpecification (2));
    Buffer three (MultiChannelLayout::getGenericLayout (3), NumElementsSpecification (2));
    // Two samples would fit into the empty buffer of 8, so only the channel count can cause the
    // refusal.
    EXPECT_EQ (runtimeText ([&] { fifo.put (three); }), "Block has incorrect number of channels.");
    EXPECT_EQ (runtimeText ([&] { fifo.get (three); }), "Block has incorrect number of channels.");
    EXPECT_EQ (runtimeText ([&] { fifo.putAndGet (three, stereo); }),
               "inputBlock has an invalid number of channels");
    EXPECT_EQ (runtimeText ([&] { fifo.putAndGet (stereo, three); }),
               "outputBlock has an invalid number of channels");

    // 11 is the shortest length refused in both calls below. Against a block of 2 the net change
    // is 9, one more than the 8 free slots for the put; for the get, 9 samples would have to be
    // stored and there are none.
    Buffer big (MultiChannelLayout::getGenericLayout (2), NumElementsSpecification (11));
    EXPECT_EQ (runtimeText ([&] { fifo.putAndGet (big, stereo); }), "Cannot put and get given blocks.");
    EXPECT_EQ (runtimeText ([&] { fifo.putAndGet (stereo, big); }), "Cannot put and get given blocks.");
    EXPECT_EQ (fifo.getNumAvailable(), 0); // refused calls move nothing

    // Never initialised, so its channel count is not 1 and the mono put is refused with the text
    // about too many channels.
    MultiChannelFifo empty;
    EXPECT_EQ (runtimeText ([&] { empty.put (monoBlock); }),
               "Instance was initialized with more than one channel. You need to provide multi-mono data.");
}

TEST (MultiChannelFifo, EmptyPutAndGetChangesNothing)
{
    MultiChannelFifo fifo;
    fifo.init (4, 1, 0);
    Vector<float> none;
    // Both counts are 0, so the call returns before it copies or moves a position.
    fifo.putAndGet (none, none);
    EXPECT_EQ (fifo.getNumAvailable(), 0);
    EXPECT_EQ (fifo.getFreeSpace(), 4);
}

TEST (MultiChannelFifo, PositionOperations)
{
    MultiChannelFifo fifo;
    fifo.init (5, 1, 0);
    fifo.put (mono ({1, 2, 3}));
    fifo.skip (1);
    EXPECT_EQ (fifo.getNumAvailable(), 2);
    fifo.putZeros (2);
    // Four samples are stored and one slot is free, so two more zeros do not fit.
    EXPECT_EQ (runtimeText ([&] { fifo.putZeros (2); }), "Block is too big to copy it to the buffer.");
    Vector<float> out (4);
    fifo.get (out);
    // skip dropped the 1, and the two zeros from putZeros follow the samples that were put before
    // them.
    EXPECT_EQ (contents (out), (std::vector<float>{2, 3, 0, 0}));
    // From position 5 of a 6-slot ring the write position wraps to 2, giving a fill level of 3
    // without any sample written.
    fifo.advanceWrite (3);
    EXPECT_EQ (fifo.getNumAvailable(), 3);
    fifo.advanceBoth (1, 4); // asks one more than stored: the excess passes by the ring
    EXPECT_EQ (fifo.getNumAvailable(), 0);
}

// A random sequence of puts, gets and put-and-gets on two channels against a reference queue.
TEST (MultiChannelFifo, MatchesAQueueOverRandomBlocks)
{
    // The ring has 38 slots and blocks reach 19 samples, so the positions wrap many times in 3000
    // steps and both refused and accepted calls can occur.
    constexpr int capacity = 37;
    MultiChannelFifo fifo;
    fifo.init (capacity, 2, 5);
    std::deque<float> reference[2];
    // Mirrors the initial latency of 5 passed to init; the two numbers must change together.
    for (auto& q : reference)
        q.assign (5, 0.0f);

    // A fixed seed makes a failure repeatable. The values are reduced with % because the standard
    // fixes the engine's output but not that of its distributions.
    std::mt19937 random (3);
    // Each sample gets a new value, so a lost, repeated or misplaced one shows up. At most 3000 *
    // 19 = 57000 steps keep the count exact in a float.
    float next = 1.0f;
    const auto& layout = MultiChannelLayout::getGenericLayout (2);
    for (int step = 0; step < 3000; ++step)
    {
        const int operation = static_cast<int> (random() % 3);
        const int n = static_cast<int> (random() % 20);
        const int m = static_cast<int> (random() % 20);
        Buffer in (layout, NumElementsSpecification (n));
        Buffer out (layout, NumElementsSpecification (m));
        for (int i = 0; i < n; ++i, next += 1.0f)
        {
            in.getElement (0, i) = next;
            // The opposite sign on the second channel reveals samples that end up in the wrong
            // channel.
            in.getElement (1, i) = -next;
        }
        const int available = static_cast<int> (reference[0].size());
        const int free = capacity - available;
        if (operation == 0)
        {
            // The query is compared with the model before the call; a step it rules out is
            // skipped, so FIFO and queue stay in step.
            ASSERT_EQ (fifo.canPut (n), free >= n);
            if (free < n)
                continue;
            fifo.put (in);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    reference[c].push_back (in.getElement (c, i));
        }
        else if (operation == 1)
        {
            ASSERT_EQ (fifo.canGet (m), available >= m);
            if (available < m)
                continue;
            fifo.get (out);
            for (int i = 0; i < m; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    ASSERT_EQ (out.getElement (c, i), reference[c].front()) << "step " << step;
                    reference[c].pop_front();
                }
        }
        else
        {
            const bool possible = free >= n - m && available >= m - n;
            ASSERT_EQ (fifo.canPutAndGet (n, m), possible);
            if (!possible)
                continue;
            fifo.putAndGet (in, out);
            // The queue takes the whole input before giving up the output, while the FIFO reads
            // first. Both must give the same samples, including those that the FIFO passes
            // straight through.
            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < n; ++i)
                    reference[c].push_back (in.getElement (c, i));
                for (int i = 0; i < m; ++i)
                {
                    ASSERT_EQ (out.getElement (c, i), reference[c].front()) << "step " << step;
                    reference[c].pop_front();
                }
            }
        }
        ASSERT_EQ (fifo.getNumAvailable(), static_cast<int> (reference[0].size()));
    }
}
