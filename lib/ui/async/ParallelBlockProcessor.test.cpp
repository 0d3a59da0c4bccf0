/*
 * Runs the block driver against instrumented providers and processors and compares what they noted
 * with what the pass should have done. Providers number their blocks from 0, so order, gaps and
 * damage show in what a processor saw. The notes live in the test, outside the driver, because the
 * driver owns the processors and destroys them with itself. Callbacks are counted by the fixture
 * once it has pumped the message loop. The first tests run in lock step, the last two with a ring
 * of copies.
 */
#include <ui/async/ParallelBlockProcessor.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using Driver = ostrel::ParallelBlockProcessor<int>;

/** Shared by the recording provider and processors of one pass. */
struct Pass
{
    // Above zero while some processor is inside process(). In lock step the provider must find it
    // at zero, otherwise it would replace a block that is still in use.
    std::atomic<int> busyProcessors{0};
    std::atomic<int> readsWhileBusy{0};
    std::atomic<int> providerCalls{0};
    ostrel::CancellationTokenSource source;
};

// Hands out the numbers 0 to numBlocks - 1 and counts the calls, including the one that reports
// the end: a full pass over 6 blocks makes 7 calls.
struct CountingProvider : Driver::Provider
{
    CountingProvider (Pass& p, int blocks) : pass (p), numBlocks (blocks) {}

    bool getNextBlock (std::unique_ptr<int>& slot) override
    {
        ++pass.providerCalls;
        if (pass.busyProcessors != 0)
            ++pass.readsWhileBusy;
        if (next >= numBlocks)
            return false;
        // Assigning the slot frees the previous block, which lock step workers read directly and
        // not through a copy.
        slot = std::make_unique<int> (next++);
        return true;
    }

    Pass& pass;
    int numBlocks;
    int next = 0;
};

// Filled by one processor on its worker and read by the test after run() has returned, so it needs
// no lock. It must outlive the driver, because the processor's destructor still writes to it.
struct Record
{
    std::vector<int> blocks;
    int finishes = 0;
    bool cancelledFlagSeen = false;
};

struct RecordingProcessor : Driver::Processor
{
    RecordingProcessor (Pass& p, Record& r, int throwAtBlock, int cancelAtBlock, unsigned seed)
        : pass (p), record (r), throwAt (throwAtBlock), cancelAt (cancelAtBlock), random (seed)
    {
    }
    // The flag is set when the pass stops, after the last call to the processor, so the destructor
    // is the place to note it. Tests can read the result only once the driver is gone.
    ~RecordingProcessor() override { record.cancelledFlagSeen = cancelled; }

    void process (const int& block) override
    {
        ++pass.busyProcessors;
        // Noted before the cancel and the throw, so the block that triggers either counts as seen:
        // a throw at block 2 leaves 0, 1 and 2.
        record.blocks.push_back (block);
        // A few microseconds of uneven work, so the workers finish in changing order.
        std::this_thread::sleep_for (std::chrono::microseconds (random() % 200));
        if (block == cancelAt)
            pass.source.cancel();
        // Lowered before the throw, so that a failed processor does not stay counted as busy.
        --pass.busyProcessors;
        if (block == throwAt)
            throw std::runtime_error ("processor failed");
    }

    void finish (Driver&) override { ++record.finishes; }

    Pass& pass;
    Record& record;
    int throwAt, cancelAt;
    // One generator per processor, used only on its worker, so drawing numbers needs no lock.
    std::mt19937 random;
};

class ParallelBlockProcessorTest : public ::testing::Test
{
protected:
    // Returns how many callbacks arrived since the last call and sets the count back to 0, so the
    // cases of a table do not add up. The count is a plain int because the posted callbacks run on
    // this same thread, inside the dispatch loop.
    int deliverCallbacks()
    {
        constexpr int enoughForQueuedMessagesMs = 20; // only our own messages are queued
        juce::MessageManager::getInstance()->runDispatchLoopUntil (enoughForQueuedMessagesMs);
        return std::exchange (callbacks, 0);
    }

    std::function<void()> countCallback()
    {
        return [this] { ++callbacks; };
    }

    int callbacks = 0;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

struct PassCase
{
    const char* description;
    int numBlocks;
    int throwAt;  // block at which the second processor throws, -1 never
    int cancelAt; // block during which the first processor cancels, -1 never
    // Blocks that each of the processors must have seen, the one that throws or cancels included.
    int blocksSeen;
    bool finished;
    // Includes the call that returns false, when the pass gets that far.
    int providerCalls;
    bool callbackPosted;
};

TEST_F (ParallelBlockProcessorTest, PassesFollowTheContract)
{
    // A throw at block 2 ends that worker, so the driver stops before asking for block 3: blocks 0
    // to 2 are seen with 3 provider calls. A cancel during block 2 ends no worker; the driver
    // reads block 3 and only then looks at the token, which gives 4 calls for the same 3 blocks.
    // Cancelling in the last block still costs the seventh call, which finds the end of the
    // stream.
    const std::vector<PassCase> cases = {
        {"empty stream", 0, -1, -1, 0, true, 1, true},
        {"complete stream", 6, -1, -1, 6, true, 7, true},
        {"a processor throws at block 2", 6, 2, -1, 3, false, 3, true},
        {"a processor throws at the last block", 6, 5, -1, 6, false, 6, true},
        {"cancelled during block 2: block 3 is read, not handed out", 6, -1, 2, 3, false, 4, false},
        {"cancelled during the last block", 6, -1, 5, 6, false, 7, false},
    };
    constexpr int processors = 3;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        Pass pass;
        // Declared outside the scope of the driver, whose end destroys the processors and so fills
        // in cancelledFlagSeen.
        std::vector<Record> records (processors);
        {
            Driver driver (std::make_unique<CountingProvider> (pass, c.numBlocks), countCallback());
            // Only processor 1 can throw and only processor 0 can cancel, so processor 2 shows
            // what happens to one that did neither.
            for (int p = 0; p < processors; ++p)
                driver.addProcessor (std::make_unique<RecordingProcessor> (
                    pass, records[static_cast<size_t> (p)], p == 1 ? c.throwAt : -1, p == 0 ? c.cancelAt : -1,
                    static_cast<unsigned> (p + 1)));

            const auto token = pass.source.createToken();
            const bool complete = driver.run (token);
            EXPECT_EQ (complete, c.throwAt < 0 && c.cancelAt < 0);
        }

        std::vector<int> expectedBlocks;
        for (int b = 0; b < c.blocksSeen; ++b)
            expectedBlocks.push_back (b);
        for (const auto& r : records)
        {
            EXPECT_EQ (r.blocks, expectedBlocks);
            EXPECT_EQ (r.finishes, c.finished ? 1 : 0);
            EXPECT_TRUE (r.cancelledFlagSeen) << "the driver marks every processor when the pass stops";
        }
        EXPECT_EQ (pass.providerCalls, c.providerCalls);
        EXPECT_EQ (pass.readsWhileBusy, 0);
        // A failed pass still posts its callback; a cancelled one does not.
        EXPECT_EQ (deliverCallbacks(), c.callbackPosted ? 1 : 0);
    }
}

TEST_F (ParallelBlockProcessorTest, WithoutProcessorsOrProviderOnlyTheCallbackIsPosted)
{
    Pass pass;
    Driver noProcessors (std::make_unique<CountingProvider> (pass, 3), countCallback());
    // With nothing to read or nobody to read for, the driver skips the pass and reports it as
    // complete. That also leaves out the finish step, hence 0 finishes below although a processor
    // was added.
    EXPECT_TRUE (noProcessors.run ({}));
    EXPECT_EQ (pass.providerCalls, 0);

    Record record;
    Driver noProvider (nullptr, countCallback());
    noProvider.addProcessor (std::make_unique<RecordingProcessor> (pass, record, -1, -1, 1u));
    EXPECT_TRUE (noProvider.run ({}));
    EXPECT_EQ (record.finishes, 0);
    // One callback from each of the two drivers.
    EXPECT_EQ (deliverCallbacks(), 2);
}

TEST_F (ParallelBlockProcessorTest, AddingAProcessorDuringARunWaitsForItsEnd)
{
    Pass pass;
    Record first, added;
    Driver driver (std::make_unique<CountingProvider> (pass, 4), {});

    // Calls addProcessor from a second thread while the pass is in its first block. The call must
    // come from inside a block, since run() occupies the test thread until the pass is over.
    struct Adder : RecordingProcessor
    {
        using RecordingProcessor::RecordingProcessor;
        void process (const int& block) override
        {
            RecordingProcessor::process (block);
            if (block == 0)
                thread = std::thread (
                    [this]
                    {
                        owner->addProcessor (
                            std::make_unique<RecordingProcessor> (pass, *addedRecord, -1, -1, 9u));
                        // Read after addProcessor has returned. It needs the lock that run() holds
                        // for the whole pass, so the finish step must already be counted here; an
                        // early return would find 0.
                        finishesSeenByAdder = record.finishes;
                    });
            std::this_thread::sleep_for (std::chrono::milliseconds (2)); // give the adder a chance
        }
        Driver* owner = nullptr;
        Record* addedRecord = nullptr;
        std::thread thread;
        // Stays at -1 if the adding thread never got this far.
        int finishesSeenByAdder = -1;
    };

    auto adder = std::make_unique<Adder> (pass, first, -1, -1, 1u);
    auto* adderPtr = adder.get();
    adder->owner = &driver;
    adder->addedRecord = &added;
    driver.addProcessor (std::move (adder));

    EXPECT_TRUE (driver.run ({}));
    // The thread can only end once run() has let go of its lock, and it must be joined before the
    // driver destroys the processor that holds it. The raw pointer is still good because the
    // driver owns that processor.
    adderPtr->thread.join();
    EXPECT_EQ (adderPtr->finishesSeenByAdder, 1) << "addProcessor returned before the run ended";
    EXPECT_TRUE (added.blocks.empty());
    EXPECT_EQ (driver.getNumProcessors(), 2);
}

TEST_F (ParallelBlockProcessorTest, ManyShortPassesWithRandomFailuresAndCancelsNeverHang)
{
    // A fixed seed, so that the streams, processor counts and failure points are drawn the same
    // way on each run; only the thread timing varies.
    std::mt19937 random (2024);
    constexpr int passes = 150;
    for (int i = 0; i < passes; ++i)
    {
        Pass pass;
        const int blocks = static_cast<int> (random() % 6);
        const int processors = 1 + static_cast<int> (random() % 4);
        std::vector<Record> records (static_cast<size_t> (processors));
        Driver driver (std::make_unique<CountingProvider> (pass, blocks), {});
        for (int p = 0; p < processors; ++p)
        {
            // One processor in three gets a block to throw at and one in four a block to cancel
            // at, both from 0 to 5. The block may lie beyond the end of a short stream, in which
            // case nothing happens.
            const int throwAt = random() % 3 == 0 ? static_cast<int> (random() % 6) : -1;
            const int cancelAt = random() % 4 == 0 ? static_cast<int> (random() % 6) : -1;
            driver.addProcessor (std::make_unique<RecordingProcessor> (pass, records[static_cast<size_t> (p)],
                                                                       throwAt, cancelAt, random()));
        }
        const auto token = pass.source.createToken();
        const bool complete = driver.run (token);

        // Lock step: every processor saw the same prefix of the stream.
        for (const auto& r : records)
        {
            // A worker that throws has already noted the block, and the driver lets the others
            // through that same block before it stops, so even failed passes leave equal lists.
            EXPECT_EQ (r.blocks, records.front().blocks);
            EXPECT_EQ (r.finishes, complete ? 1 : 0);
        }
        EXPECT_EQ (pass.readsWhileBusy, 0);
    }
}

TEST_F (ParallelBlockProcessorTest, ATokenCancelledBeforeTheRunHandsOutNothing)
{
    Pass pass;
    Record record;
    Driver driver (std::make_unique<CountingProvider> (pass, 3), countCallback());
    driver.addProcessor (std::make_unique<RecordingProcessor> (pass, record, -1, -1, 1u));
    const auto token = pass.source.createToken();
    pass.source.cancel();
    // The driver still reads block 0 from the provider, but checks the token before publishing it,
    // so no worker sees a block.
    EXPECT_FALSE (driver.run (token));
    EXPECT_TRUE (record.blocks.empty());
    EXPECT_EQ (record.finishes, 0);
    EXPECT_EQ (deliverCallbacks(), 0);
}
//==============================================================================
// Several blocks in flight.

using AudioDriver = ostrel::ParallelBlockProcessor<juce::AudioBuffer<float>>;

/** Like the file provider: every block is a view into one buffer that the next block overwrites. */
struct ReusingProvider : AudioDriver::Provider
{
    ReusingProvider (int blocks, int size, int lastSize) : numBlocks (blocks), lastBlockSize (lastSize)
    {
        buffer.setSize (2, size);
    }

    /** The sample every block holds at a place: its index, channel and position. */
    static float sampleOf (int block, int channel, int i)
    {
        // Block 3, channel 1, position 20 gives 3120. With two channels and 64 positions the part
        // below the block number reaches at most 163, so dividing by 1000 gives the block back.
        // The values are whole and small enough for a float to hold exactly.
        return (float)(block * 1000 + channel * 100 + i);
    }

    bool getNextBlock (std::unique_ptr<juce::AudioBuffer<float>>& slot) override
    {
        if (next >= numBlocks)
            return false;
        const int n = next == numBlocks - 1 ? lastBlockSize : buffer.getNumSamples();
        // Fills the whole buffer, even for a shorter last block, so that earlier views into it are
        // overwritten completely.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, sampleOf (next, c, i));
        // This constructor refers to the given channels without copying samples. A driver that
        // kept such a block beyond the next call would see the next block's numbers.
        slot = std::make_unique<juce::AudioBuffer<float>> (buffer.getArrayOfWritePointers(), 2, n);
        ++next;
        return true;
    }

    juce::AudioBuffer<float> buffer;
    int numBlocks, lastBlockSize, next = 0;
};

/** Records which block each buffer held (or -1 when any sample is not that block's) and its length. */
struct CheckingProcessor : AudioDriver::Processor
{
    explicit CheckingProcessor (unsigned seed) : random (seed) {}

    void process (const juce::AudioBuffer<float>& block) override
    {
        // The cast applies before the division: 3000.0 becomes 3000, then 3.
        const int index = (int)block.getSample (0, 0) / 1000;
        bool intact = block.getNumChannels() == 2;
        for (int c = 0; intact && c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                intact = intact && block.getSample (c, i) == ReusingProvider::sampleOf (index, c, i);
        // A sample from another block turns the entry into -1, which the comparison with the
        // expected list then reports.
        seen.push_back (intact ? index : -1);
        lengths.push_back (block.getNumSamples());
        // Called on the worker with the number of blocks seen so far, this one included, so a
        // callback that blocks holds the processor inside its block.
        if (onBlock)
            onBlock ((int)seen.size());
        std::this_thread::sleep_for (std::chrono::microseconds (random() % 100));
    }

    void finish (AudioDriver&) override { ++finishes; }

    std::mt19937 random;
    std::vector<int> seen, lengths;
    int finishes = 0;
    std::function<void (int)> onBlock;
};

TEST_F (ParallelBlockProcessorTest, WithARingEveryProcessorGetsEveryBlockIntactWhileTheyRunApart)
{
    constexpr int depth = 8, blocks = 40, size = 64, lastSize = 5;
    AudioDriver driver (std::make_unique<ReusingProvider> (blocks, size, lastSize), countCallback(), depth);
    EXPECT_EQ (driver.getBlocksInFlight(), depth);

    // The slow processor holds its first block until the fast one is through a whole ring of blocks,
    // which lock step could never allow; the fast one then stops at the ring's end.
    auto slow = std::make_unique<CheckingProcessor> (1u);
    auto fast = std::make_unique<CheckingProcessor> (2u);
    juce::WaitableEvent ringFilled;
    // Written by the fast worker while the slow one reads it, hence atomic; the plain variables
    // below are written by the slow worker alone and read after the run.
    std::atomic<int> fastBlocks{0};
    bool released = false;
    int fastBlocksWhileHeld = -1;
    fast->onBlock = [&] (int count)
    {
        fastBlocks = count;
        if (count == depth)
            ringFilled.signal();
    };
    slow->onBlock = [&] (int count)
    {
        if (count != 1)
            return;
        // The time limit turns a ring that never fills into a failed expectation instead of a
        // hang.
        released = ringFilled.wait (10000);
        // Gives the fast processor time to go past the ring if the driver allowed it. Storing
        // block 8 would reuse the place of block 0, which the slow one still holds, so the count
        // must stay at 8.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        fastBlocksWhileHeld = fastBlocks;
    };
    // Taken before the processors are moved into the driver, which keeps them alive until the end
    // of the test.
    std::vector<CheckingProcessor*> processors{slow.get(), fast.get()};
    driver.addProcessor (std::move (slow));
    driver.addProcessor (std::move (fast));
    for (unsigned seed = 3; seed < 5; ++seed)
    {
        auto other = std::make_unique<CheckingProcessor> (seed);
        processors.push_back (other.get());
        driver.addProcessor (std::move (other));
    }

    EXPECT_TRUE (driver.run ({}));
    EXPECT_TRUE (released);
    EXPECT_EQ (fastBlocksWhileHeld, depth);

    std::vector<int> expected, expectedLengths (blocks, size);
    for (int b = 0; b < blocks; ++b)
        expected.push_back (b);
    expectedLengths.back() = lastSize;
    for (auto* p : processors)
    {
        EXPECT_EQ (p->seen, expected);
        EXPECT_EQ (p->lengths, expectedLengths);
        EXPECT_EQ (p->finishes, 1);
    }
    EXPECT_EQ (deliverCallbacks(), 1);
}

TEST_F (ParallelBlockProcessorTest, WithARingFailuresAndCancelsStopThePassInOrderWithoutFinishing)
{
    std::mt19937 random (77);
    constexpr int passes = 100;
    // Callbacks are added up over the passes and delivered once after the loop. They refer to the
    // fixture and not to a driver, so they may run after their driver is gone.
    int expectedCallbacks = 0;
    for (int i = 0; i < passes; ++i)
    {
        Pass pass;
        const int blocks = static_cast<int> (random() % 30);
        const int processors = 1 + static_cast<int> (random() % 4);
        const int depth = 2 + static_cast<int> (random() % 7);
        SCOPED_TRACE (juce::String (blocks) + " blocks, " + juce::String (processors) +
                      " processors, ring of " + juce::String (depth));
        std::vector<Record> records (static_cast<size_t> (processors));
        std::vector<int> throwAts, cancelAts;
        bool complete = false;
        {
            Driver driver (std::make_unique<CountingProvider> (pass, blocks), countCallback(), depth);
            for (int p = 0; p < processors; ++p)
            {
                throwAts.push_back (random() % 3 == 0 ? static_cast<int> (random() % 30) : -1);
                cancelAts.push_back (random() % 4 == 0 ? static_cast<int> (random() % 30) : -1);
                driver.addProcessor (std::make_unique<RecordingProcessor> (
                    pass, records[static_cast<size_t> (p)], throwAts.back(), cancelAts.back(), random()));
            }
            complete = driver.run (pass.source.createToken());
        }

        // What happened: a processor failed or cancelled when it saw its block.
        bool threw = false, cancelled = false;
        size_t longest = 0;
        for (size_t p = 0; p < records.size(); ++p)
        {
            const auto& seen = records[p].blocks;
            const auto saw = [&seen] (int b)
            { return std::find (seen.begin(), seen.end(), b) != seen.end(); };
            threw = threw || saw (throwAts[p]);
            cancelled = cancelled || saw (cancelAts[p]);
            longest = std::max (longest, seen.size());
        }
        EXPECT_EQ (complete, !threw && !cancelled);
        if (complete)
        {
            EXPECT_EQ (longest, static_cast<size_t> (blocks));
        }

        // Every processor saw the blocks in order.
        for (size_t p = 0; p < records.size(); ++p)
        {
            const auto& r = records[p];
            for (size_t b = 0; b < r.blocks.size(); ++b)
                EXPECT_EQ (r.blocks[b], static_cast<int> (b));
            // A cancellation stops each worker where it is; a failure lets the others finish the ring.
            const bool failed = !r.blocks.empty() && r.blocks.back() == throwAts[p];
            // Without a cancel, the driver waits until the workers still running have taken the
            // blocks handed out, so those that did not fail share the longest list. A failed one
            // may have stopped earlier.
            if (!failed && !cancelled)
            {
                EXPECT_EQ (r.blocks.size(), longest);
            }
            EXPECT_EQ (r.finishes, complete ? 1 : 0);
            EXPECT_TRUE (r.cancelledFlagSeen);
        }
        expectedCallbacks += cancelled ? 0 : 1;
    }
    EXPECT_EQ (deliverCallbacks(), expectedCallbacks);
}

} // namespace
