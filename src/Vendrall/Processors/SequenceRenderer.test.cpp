/*
 * Checks the renderer by comparing the exact events of each block with expected ones, then by
 * counting allocations and by running two threads against it. sequenceOf turns short note lists
 * into sequences, and Renderer wraps renderBlock so that its output comes back as a plain list of
 * events. Most behaviour sits in one table of cases, each a sequence and a list of steps run in
 * order on a fresh renderer. Positions passed to render are block ends, so 0.375 means the window
 * from 0.25 to 0.375.
 */
#include <Vendrall/Processors/SequenceRenderer.h>

#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace
{
using ostrel::Vendrall::SequenceRenderer;

// 1000 Hz and 125-sample blocks: every window is 0.125 s, exact in binary, so times on the grid
// below compare exactly.
constexpr double rate = 1000.0;
constexpr int blockSize = 125;

// One rendered message: its sample offset in the block and its three raw bytes. The status byte
// contains the channel, so comparing events compares channels too.
struct Event
{
    int sample;
    int status, note, velocity;
    bool operator== (const Event& o) const
    {
        return sample == o.sample && status == o.status && note == o.note && velocity == o.velocity;
    }
};

// Lets a failed EXPECT_EQ print readable events; the status is in hex, and the stream is put back
// to decimal for the note and velocity.
std::ostream& operator<< (std::ostream& out, const Event& e)
{
    return out << "{" << e.sample << ": " << std::hex << e.status << std::dec << " " << e.note << " "
               << e.velocity << "}";
}

// Input for sequenceOf. Time is in seconds of song time and the channel counts from 1, as JUCE
// does, so channel 3 shows up as status 0x92 and as row 2 of the note states.
struct Note
{
    double time;
    bool on;
    int note;
    int velocity = 100;
    int channel = 1;
};

// Keeps the order of the list where time stamps are equal and leaves sorting and pairing to
// setSequence. The velocity of a note-off entry is ignored, so its third byte is 0.
juce::MidiMessageSequence sequenceOf (const std::vector<Note>& notes)
{
    juce::MidiMessageSequence sequence;
    for (const auto& n : notes)
        sequence.addEvent (
            (n.on ? juce::MidiMessage::noteOn (n.channel, n.note, static_cast<juce::uint8> (n.velocity))
                  : juce::MidiMessage::noteOff (n.channel, n.note))
                .withTimeStamp (n.time));
    return sequence;
}

/** The renderer with its lock reachable, to make it busy from another thread. */
struct Renderer : SequenceRenderer
{
    Renderer()
    {
        setSampleRate (rate);
        // Reserves room up front so that adding a few events does not grow the buffer.
        buffer.ensureSize (4096);
    }

    std::vector<Event> render (double position, bool* result = nullptr, int samples = blockSize)
    {
        // renderBlock only adds to the buffer, so events of the previous block would otherwise be
        // returned again.
        buffer.clear();
        const bool produced = renderBlock (buffer, position, samples);
        if (result != nullptr)
            *result = produced;
        std::vector<Event> events;
        for (const auto metadata : buffer)
        {
            const auto* d = metadata.data;
            // Reads three bytes without checking the length, which holds because the renderer
            // sends only note messages.
            events.push_back ({metadata.samplePosition, d[0], d[1], d[2]});
        }
        return events;
    }

    /** Holds the sequence lock on another thread while `action` runs. */
    void whileBusy (const std::function<void()>& action)
    {
        std::atomic<bool> locked{false}, release{false};
        // A second thread must hold the lock: juce::CriticalSection is re-entrant, so a try from
        // the owning thread would succeed and the block would not be skipped.
        std::thread holder (
            [&]
            {
                const juce::ScopedLock guard (sequenceLock);
                locked = true;
                while (!release)
                    std::this_thread::yield();
            });
        // Without this wait the action could run before the lock is taken, and the busy case would
        // pass or fail by chance.
        while (!locked)
            std::this_thread::yield();
        // The action must not wait for the lock, as setSequence does, because the holder lets go
        // only after the action returns.
        action();
        release = true;
        holder.join();
    }

    juce::MidiBuffer buffer;
};

// One action of a case. Kind decides which of the other fields are read; the rest keep their
// defaults, so a step such as setPosition needs only a value.
struct Step
{
    enum Kind
    {
        render,
        renderWhileBusy,
        setPosition,
        setPositionWhileBusy,
        setVelocityFactor,
        replaceSequence
    } kind;
    // For a render this is the end of the block, for setPosition the requested song time in
    // seconds.
    double value = 0.0;                 // position or factor
    std::vector<Event> expected = {};   // for renders
    bool expectedResult = false;        // for renders
    std::vector<Note> newSequence = {}; // for replaceSequence
};

// The description is printed with each failure in the case, and the notes form the sequence set
// before the first step.
struct RenderCase
{
    const char* description;
    std::vector<Note> notes;
    std::vector<Step> steps;
};

// Runs the whole table through one interpreter. The steps of a case share a renderer, so each
// expectation depends on the steps before it, such as which notes still sound when a reset comes.
TEST (SequenceRenderer, RenderBlockFollowsPositionsSequencesAndFactors)
{
    using S = Step;
    // Both helpers build events on channel 1; cases that use other channels spell out the status
    // byte.
    const auto on = [] (int sample, int note, int velocity = 100) {
        return Event{sample, 0x90, note, velocity};
    };
    const auto off = [] (int sample, int note) { return Event{sample, 0x80, note, 0}; };

    // Expected samples follow from 1000 samples per second: an event at 0.0625 in the window from
    // 0 to 0.125 gives 62.5, cut to 62. Backward to 0.375, a note-on at 0.3125 mirrors to 0.25 +
    // 0.375 - 0.3125 = 0.3125, again sample 62, while one at 0.125 mirrors past the end and lands
    // on sample 124.
    const std::vector<RenderCase> cases = {
        {"a reset with no sounding note produces without adding; an unchanged position produces nothing",
         {{1.0, true, 60}},
         {{S::render, 0.125, {}, true}, {S::render, 0.125, {}, false}}},
        {"a reset with sounding notes and an empty sequence",
         {{0.0625, true, 60}, {0.0625, true, 64}, {1.0, false, 60}},
         {{S::render, 0.125, {on (62, 60), on (62, 64)}, true},
          {S::replaceSequence, 0, {}, false, {}},
          {S::render, 0.25, {off (0, 60), off (0, 64)}, true},
          {S::render, 0.375, {}, false}}},
        {"catch-up: only a note-on before the window",
         {{0.0625, true, 60}},
         {{S::setPosition, 0.25}, {S::render, 0.375, {on (0, 60)}, true}}},
        {"catch-up: only a note-off before the window",
         {{0.0625, false, 60}},
         {{S::setPosition, 0.25}, {S::render, 0.375, {off (0, 60)}, true}}},
        {"catch-up: the note-on later than its note-off",
         {{0.0625, false, 60}, {0.125, true, 60}},
         {{S::setPosition, 0.25}, {S::render, 0.375, {off (0, 60), on (0, 60)}, true}}},
        {"catch-up: note-on and note-off stamped together",
         {{0.125, true, 60}, {0.125, false, 60}},
         {{S::setPosition, 0.25}, {S::render, 0.375, {off (0, 60), on (0, 60)}, true}}},
        {"catch-up: the note ended before the window",
         {{0.0625, true, 60}, {0.125, false, 60}},
         {{S::setPosition, 0.25}, {S::render, 0.375, {}, true}}},
        {"catch-up across channels and notes, in channel then note order",
         {{0.0625, true, 64, 90, 2}, {0.0625, true, 62, 80, 1}, {0.0625, true, 60, 70, 2}},
         {{S::setPosition, 0.25},
          {S::render,
           0.375,
           {Event{0, 0x90, 62, 80}, Event{0, 0x91, 60, 70}, Event{0, 0x91, 64, 90}},
           true}}},
        {"an event at the window start goes to sample 0, one at the position waits",
         {{0.25, true, 60}, {0.3125, true, 62}, {0.375, true, 64}},
         {{S::render, 0.25, {}, true},
          {S::render, 0.375, {on (0, 60), on (62, 62)}, true},
          {S::render, 0.5, {on (0, 64)}, true}}},
        {"a busy lock adds nothing and the next block catches up as if it had not been asked",
         {{0.0625, true, 60}, {0.1875, true, 62}, {0.3125, true, 64}},
         {{S::render, 0.125, {on (62, 60)}, true},
          {S::renderWhileBusy, 0.25, {}, false},
          {S::render, 0.375, {on (0, 62), on (62, 64)}, true}}},
        {"setting the position never waits, and the next block with the lock applies it first",
         {{0.0625, true, 60}, {0.5, false, 60}, {0.75, true, 62}},
         {{S::render, 0.125, {on (62, 60)}, true},
          {S::setPositionWhileBusy, 0.625},
          {S::render, 0.75, {off (0, 60)}, true},
          {S::render, 0.875, {on (0, 62)}, true}}},
        {"a sequence set after a position request supersedes it",
         {{0.0625, true, 60}},
         {{S::setPosition, 5.0},
          {S::replaceSequence, 0, {}, false, {{0.0625, true, 61}}},
          {S::render, 0.125, {on (62, 61)}, true}}},
        {"backward over a whole note: its note-on, then its note-off, at sample 0",
         {{0.5, true, 60}, {0.5625, false, 60}},
         {{S::setPosition, 0.5},
          {S::render, 0.625, {on (0, 60), off (62, 60)}, true},
          {S::render, 0.375, {on (0, 60), off (0, 60)}, true},
          {S::render, 0.625, {on (0, 60), off (62, 60)}, true}}},
        {"backward over a note-off whose note-on lies before the window: the last sample",
         {{0.125, true, 60}, {0.5, false, 60}},
         {{S::setPosition, 0.125},
          {S::render, 0.625, {on (0, 60), off (0, 60)}, true},
          {S::render, 0.375, {on (124, 60)}, true}}},
        {"backward over a note-off whose note-on lies inside the window",
         {{0.3125, true, 60}, {0.5, false, 60}},
         {{S::setPosition, 0.3125},
          {S::render, 0.625, {on (0, 60), off (0, 60)}, true},
          {S::render, 0.375, {on (62, 60)}, true}}},
        {"velocity factor 1 passes the bytes unchanged",
         {{0.25, true, 60, 101}},
         {{S::setVelocityFactor, 1.0}, {S::setPosition, 0.25}, {S::render, 0.375, {on (0, 60, 101)}, true}}},
        {"velocity factor 0.5: 100 gives 50, 127 gives 64, 1 gives 0 (ties to even)",
         {{0.25, true, 60, 100}, {0.25, true, 62, 127}, {0.25, true, 64, 1}},
         {{S::setVelocityFactor, 0.5},
          {S::setPosition, 0.25},
          {S::render, 0.375, {on (0, 60, 50), on (0, 62, 64), on (0, 64, 0)}, true},
          // The states keep the unscaled velocities, so a reset still ends all three.
          {S::setPosition, 0.0},
          {S::render, 0.125, {off (0, 60), off (0, 62), off (0, 64)}, true}}},
        {"velocity factor 2 holds at 127",
         {{0.25, true, 60, 100}},
         {{S::setVelocityFactor, 2.0}, {S::setPosition, 0.25}, {S::render, 0.375, {on (0, 60, 127)}, true}}},
        {"blocks of zero samples and blocks before the rate is known add nothing",
         {{0.0625, true, 60}},
         {{S::render, 0.125, {on (62, 60)}, true}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A new renderer per case, so that sounding notes, factors and positions do not carry
        // over.
        Renderer renderer;
        // Setting the sequence leaves a reset pending, which is why the first render of a case
        // returns true even when its expected list is empty.
        renderer.setSequence (sequenceOf (c.notes));
        int index = 0;
        for (const auto& step : c.steps)
        {
            SCOPED_TRACE ("step " + std::to_string (index++));
            // Starts as the opposite of the expected result, so a render that failed to write it
            // would be noticed.
            bool result = !step.expectedResult;
            switch (step.kind)
            {
            case S::render:
                EXPECT_EQ (renderer.render (step.value, &result), step.expected);
                EXPECT_EQ (result, step.expectedResult);
                break;
            case S::renderWhileBusy:
                // The render runs on this thread while the other one holds the lock, so
                // renderBlock has to return false and leave its state for the next step.
                renderer.whileBusy ([&]
                                    { EXPECT_EQ (renderer.render (step.value, &result), step.expected); });
                EXPECT_EQ (result, step.expectedResult);
                break;
            case S::setPosition:
                renderer.setPlayPosition (step.value);
                break;
            case S::setPositionWhileBusy:
                // Would hang here if setPlayPosition ever took the sequence lock.
                renderer.whileBusy ([&] { renderer.setPlayPosition (step.value); });
                break;
            case S::setVelocityFactor:
                renderer.setVelocityFactor (static_cast<float> (step.value));
                break;
            case S::replaceSequence:
                renderer.setSequence (sequenceOf (step.newSequence));
                break;
            }
        }
    }
}

// Covers the two early returns of renderBlock, which come before the lock, the position request
// and the reset.
TEST (SequenceRenderer, EmptyBlocksAndAnUnknownRateChangeNothing)
{
    Renderer renderer;
    renderer.setSequence (sequenceOf ({{0.0625, true, 60}}));
    // Starts true so that the false expected below must come from the call.
    bool result = true;
    EXPECT_TRUE (renderer.render (0.125, &result, 0).empty());
    EXPECT_FALSE (result);

    Renderer noRate;
    // Undoes the rate set by the Renderer constructor, back to the value a plain SequenceRenderer
    // starts with.
    noRate.setSampleRate (0.0);
    noRate.setSequence (sequenceOf ({{0.0625, true, 60}}));
    EXPECT_TRUE (noRate.render (0.125, &result).empty());
    EXPECT_FALSE (result);

    // Neither call took the pending reset nor moved the position: a proper block plays as the first.
    EXPECT_EQ (renderer.render (0.125, &result), (std::vector<Event>{{62, 0x90, 60, 100}}));
    EXPECT_TRUE (result);
}

// Follows one note on channel 3 through the state table, from its start to the reset that ends it.
TEST (SequenceRenderer, NoteStatesFollowTheSoundingNotes)
{
    Renderer renderer;
    renderer.setStretchFactor (2.0); // half speed: a block covers half the song time
    renderer.setSequence (sequenceOf ({{0.03125, true, 60, 90, 3}, {0.5, false, 60, 0, 3}}));
    // At stretch 2, one song second takes 2000 samples, so 125 samples cover 0.0625 s and the note
    // at 0.03125 falls on 62.5, cut to 62.
    renderer.render (0.0625); // the window is [0, 0.0625]: the note starts at sample 62
    SequenceRenderer::NoteStates states{};
    renderer.copyNoteStates (states);
    EXPECT_EQ (states[2][60], 90);
    // Counts the non-zero cells of the whole table, so a state written to a wrong channel or note
    // would show.
    int sounding = 0;
    for (auto& row : states)
        for (auto v : row)
            sounding += v != 0;
    EXPECT_EQ (sounding, 1);

    // Request and block share position 0, so neither the forward nor the backward branch runs and
    // nothing can start the note again after the reset.
    renderer.setPlayPosition (0.0);
    renderer.render (0.0); // the reset alone: the position does not move
    renderer.copyNoteStates (states);
    EXPECT_EQ (states[2][60], 0) << "right after the reset";
}

// Everything that may allocate, such as building the sequence and growing the buffer, is done
// before the probe starts counting.
TEST (SequenceRenderer, RenderingNeverAllocates)
{
    // Many notes over many channels, played forward, sought and played backward.
    std::mt19937 random (3);
    std::vector<Note> notes;
    for (int i = 0; i < 5000; ++i)
    {
        // Starts lie between 0 and 99.999 s, and the note-offs follow 0.05 to 1.049 s later, so
        // notes of the same pitch and channel may overlap.
        const double start = (random() % 100000) / 1000.0;
        const int note = 30 + static_cast<int> (random() % 60),
                  channel = 1 + static_cast<int> (random() % 16);
        notes.push_back ({start, true, note, 1 + static_cast<int> (random() % 127), channel});
        notes.push_back ({start + 0.05 + (random() % 1000) / 1000.0, false, note, 0, channel});
    }
    Renderer renderer;
    renderer.setSampleRate (44100.0);
    renderer.setSequence (sequenceOf (notes));
    // Large enough that the buffer itself should not grow while blocks are rendered, which would
    // count as an allocation.
    renderer.buffer.ensureSize (1 << 20);
    renderer.setVelocityFactor (0.7f);

    ostftest::AllocationProbe probe;
    double position = 0.0;
    for (int block = 0; block < 2000; ++block)
    {
        // Blocks advance by 512 / 44100, about 0.0116 s, but every 97th steps back 3 s and so
        // reaches the backward branch.
        position += block % 97 == 96 ? -3.0 : 512.0 / 44100.0;
        // Requests a place 10 s ahead of the block rendered next. That call applies the request,
        // ends the sounding notes and then sees a step backward from event index 0, where there is
        // nothing to walk over.
        if (block % 331 == 330)
            renderer.setPlayPosition (position + 10.0);
        renderer.buffer.clear();
        renderer.renderBlock (renderer.buffer, position, 512);
    }
    probe.expectNone ("rendering blocks");
}

// One thread renders while this one replaces the sequence and changes position and factors. Which
// events come out depends on timing, so only the sample offsets are checked.
TEST (SequenceRenderer, StressRenderingWhileAnotherThreadChangesEverything)
{
    Renderer renderer;
    renderer.setSampleRate (48000.0);
    std::atomic<bool> stop{false};
    std::atomic<int> rendered{0};

    std::thread audio (
        [&]
        {
            // The audio thread has a buffer of its own, so the two threads share only the renderer
            // and the two atomics.
            juce::MidiBuffer buffer;
            buffer.ensureSize (1 << 16);
            double position = 0.0;
            while (!stop)
            {
                buffer.clear();
                position += 256.0 / 48000.0;
                renderer.renderBlock (buffer, position, 256);
                for (const auto metadata : buffer)
                {
                    // Must hold whatever mix of position and stretch a block meets, because
                    // sendEvent clamps the offset.
                    ASSERT_GE (metadata.samplePosition, 0);
                    ASSERT_LT (metadata.samplePosition, 256);
                }
                // Every 50th block also requests a position from this thread, so requests come
                // from both threads at once.
                if (rendered++ % 50 == 49)
                    renderer.setPlayPosition (position / 2); // as the engine does at a loop restart
            }
        });

    std::mt19937 random (11);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<Note> notes;
        // On or off is random, so many events have no partner and pairing meets unmatched notes.
        for (int i = 0; i < 50; ++i)
            notes.push_back (
                {(random() % 5000) / 1000.0, random() % 2 == 0, 40 + static_cast<int> (random() % 40)});
        renderer.setSequence (sequenceOf (notes));
        renderer.setPlayPosition ((random() % 5000) / 1000.0);
        renderer.setVelocityFactor ((random() % 200) / 100.0f);
        // Stays between 0.5 and 1.49, away from 0, because the renderer divides by the stretch.
        renderer.setStretchFactor (0.5 + (random() % 100) / 100.0);
        // The contents are not checked; the point is to read the states while the audio thread may
        // be writing them.
        SequenceRenderer::NoteStates states{};
        renderer.copyNoteStates (states);
    }
    // The 200 rounds may finish quickly, so this waits until at least 1000 blocks have been
    // rendered.
    while (rendered < 1000)
        std::this_thread::yield();
    stop = true;
    // The thread uses locals of this test by reference, so it has to end before they go out of
    // scope.
    audio.join();
}
} // namespace
