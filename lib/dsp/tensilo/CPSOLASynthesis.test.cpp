/*
 * Checks the pitch-synchronous synthesis on a sawtooth whose pitch marks are computed from its
 * known period, so the expected lengths, frequencies and mark indices follow from arithmetic. A
 * typical test builds a MarkedTone, lays a Synth over its mark list, pushes the whole signal in
 * through feedAll and then pulls 512-frame blocks with process calls that carry no input. The
 * synthesis does not own the mark list, so the tone has to be declared before the Synth and is
 * then destroyed after it. Refusal, the exact input demand and allocation are tested with smaller
 * feeds straight into process.
 */
#include <dsp/tensilo/CPSOLASynthesis.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/tensilo/CPitchMarks.h>
#include <dsp/tensilo/PsolaTestSupport.h>
#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ostftest::Partials;
using ostftest::Segment;
using ostftest::Tone;

using ostf::MathConstants;

using namespace PSOLASynthForTensiloProV3;
using namespace psolatest;

namespace
{
constexpr double kSynthesisRate = 44100.0;
// Gives a period of 44100 / 220 = 200.45 frames. It is not a whole number, so mark positions have
// to be rounded, and one 512-frame block spans about 2.55 periods.
constexpr double kF0 = 220.0;
constexpr int kSynthesisBlock = 512;

// Ideal marks of a steady tone: one at every period start, the way the analysis would place them.
struct MarkedTone
{
    std::vector<float> signal;
    CPitchMarksIf* marks = nullptr;

    MarkedTone (double f0, int frames)
        : signal (ostftest::sawtooth (Tone().hz (f0).rate (kSynthesisRate).gain (0.3),
                                      Partials().upTo (12).below (0.5 * kSynthesisRate),
                                      static_cast<std::size_t> (frames)))
    {
        // An ASSERT cannot stand in a constructor because it expands to a return with a value, so
        // a failure here is recorded and the constructor runs on.
        EXPECT_EQ (CPitchMarksIf::createInstance (marks), 0);
        // The longest tone used here, 100000 frames, needs 499 marks.
        marks->allocate (4096);
        const double period = kSynthesisRate / f0;
        // Rounding k * period afresh for each mark keeps its error within half a frame; adding up
        // a rounded period would drift. The marks fall at 0, 200, 401, 601, 802 and so on, while
        // the period itself is handed over unrounded.
        for (int k = 0; k * period < frames; ++k)
            marks->addMark (static_cast<int> (std::lround (k * period)), 12.0f, 0.0f, 0.0f, 0.0f,
                            static_cast<float> (period));
    }
    ~MarkedTone() { CPitchMarksIf::destroyInstance (marks); }
};

// Owns one synthesis for the length of a scope. A capacity of 0 takes the default of 131072
// frames, which holds the longest tone fed in one call; a given capacity sizes the output buffer
// as well.
struct Synth
{
    CPSOLASynthesis* s = nullptr;
    Synth (CPitchMarksIf* marks, int block, int channels = 1, int capacity = 0)
    {
        EXPECT_EQ (CPSOLASynthesis::create (s, marks, block, channels, capacity), 0);
    }
    ~Synth() { CPSOLASynthesis::destroy (s); }
    CPSOLASynthesis* operator->() const { return s; }
};

// Hands the synthesis all input in one call without producing output, then sets it to deliver
// whole blocks; returns the status of the feeding call.
int feedAll (CPSOLASynthesis& s, const float* const* rows, int frames)
{
    // With an output block of 0 and a null output, process just takes the input. The block size
    // must be set back afterwards, or the following process calls would deliver nothing.
    s.setOutputBlockOnly (0);
    const int status = s.process (rows, frames, nullptr);
    s.setOutputBlockOnly (kSynthesisBlock);
    return status;
}

// Feeds the whole signal in one call, then reads blocks until the marks run out.
std::vector<float> render (CPSOLASynthesis& s, const std::vector<float>& in)
{
    const float* inRows[] = {in.data()};
    EXPECT_EQ (feedAll (s, inRows, static_cast<int> (in.size())), 0);
    std::vector<float> out;
    std::vector<float> block (kSynthesisBlock);
    float* outRows[] = {block.data()};
    // All input is already buffered, so each call passes none. The call that returns -1 writes
    // nothing, so the result is made of whole blocks and its length is a multiple of 512.
    while (s.process (nullptr, 0, outRows) == 0)
        out.insert (out.end(), block.begin(), block.end());
    return out;
}

} // namespace

TEST (PSOLASynthesis, StretchAndPitchKeepTheirMeaningOnAHarmonicTone)
{
    struct Case
    {
        float stretch;
        int semitones;
        bool plain;
    };
    // The plain cases vary stretch and pitch alone and together; the last three take the
    // interpolating path at a pitch other than 1, where the kernel comes into play.
    const Case cases[] = {
        {0.5f, 0, true},   {0.75f, 0, true}, {1.0f, 0, true},   {1.5f, 0, true},
        {2.0f, 0, true},   {1.0f, 4, true},  {1.0f, -5, true},  {1.25f, 7, true},
        {0.8f, -12, true}, {1.0f, 4, false}, {1.0f, -5, false}, {2.0f, 3, false},
    };
    const int frames = static_cast<int> (1.5 * kSynthesisRate);
    MarkedTone tone (kF0, frames);
    // The level is taken from frame 4096 on, away from the start of the tone.
    const double inputLevel = ostftest::rms (tone.signal, Segment::fromFor (4096, 16384));

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "stretch " << c.stretch << " semitones " << c.semitones << " plain " << c.plain);
        const float pitch = static_cast<float> (std::pow (2.0, c.semitones / 12.0));
        // A new synthesis per case starts with a fresh walk. The mark list can be shared between
        // the cases because none of them trims it.
        Synth s (tone.marks, kSynthesisBlock);
        s->setPlainGrains (c.plain);
        s->setStretch (c.stretch);
        s->setPitch (pitch);
        const std::vector<float> out = render (*s.s, tone.signal);

        // The walk stops one period short of the last mark; a block may be cut off on top.
        const double expected = c.stretch * frames;
        // Allows two periods, lengthened for pitches below 1 and scaled by the stretch, plus one
        // block. At stretch 1 and pitch 1 that is 401 + 512 = 913 frames; at stretch 0.8 and -12
        // semitones it is 641 + 512 = 1153.
        const double slack =
            2.0 * kSynthesisRate / kF0 / std::min (pitch, 1.0f) * c.stretch + kSynthesisBlock;
        EXPECT_NEAR (static_cast<double> (out.size()), expected, slack);

        const int length = 16384;
        // Centres the window so that the fades at both ends stay out of it. The shortest output,
        // at stretch 0.5, has about 33000 frames, so the start stays positive; a much shorter tone
        // would make it negative.
        const int from = static_cast<int> (out.size()) / 2 - length / 2;
        // The search range of 0.6 to 1.4 times the target leaves out the octaves at 0.5 and 2. An
        // unshifted tone could still lie inside it, which the 0.5 % tolerance below then catches,
        // as one semitone is about 6 %.
        const double f = measureF0 (out, from, length, kSynthesisRate, 0.6 * kF0 * pitch, 1.4 * kF0 * pitch);
        EXPECT_NEAR (f, kF0 * pitch, 0.005 * kF0 * pitch);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
        // Complementary fades keep the level whenever grains meet edge to edge.
        if (c.semitones == 0)
        {
            EXPECT_NEAR (20.0 *
                             std::log10 (ostftest::rms (out, Segment::fromFor (from, length)) / inputLevel),
                         0.0, 1.0);
        }
    }
}

TEST (PSOLASynthesis, AtPitchOneTheKernelIsNotUsed)
{
    // Grains are read at whole frames at pitch 1, with or without interpolation.
    const int frames = 40000;
    MarkedTone tone (kF0, frames);
    std::vector<float> outputs[2];
    for (int plain = 0; plain < 2; ++plain)
    {
        Synth s (tone.marks, kSynthesisBlock);
        s->setPlainGrains (plain != 0);
        s->setStretch (1.4f);
        outputs[plain] = render (*s.s, tone.signal);
    }
    // Two empty renderings would compare equal, so the length is checked first: 1.4 * 40000 is
    // about 56000 frames.
    ASSERT_GT (outputs[0].size(), 40000u);
    EXPECT_EQ (outputs[0], outputs[1]);
}

TEST (PSOLASynthesis, StereoChannelsAreResynthesisedAlike)
{
    const int frames = 40000;
    MarkedTone tone (kF0, frames);
    std::vector<float> right (tone.signal);
    // A different gain and sign per channel makes swapped or mixed channels show up, which two
    // equal channels would hide.
    for (float& v : right)
        v *= -0.5f;
    Synth s (tone.marks, kSynthesisBlock, 2);
    s->setStretch (1.3f);
    const float* inRows[] = {tone.signal.data(), right.data()};
    ASSERT_EQ (feedAll (*s.s, inRows, frames), 0);
    std::vector<float> l (kSynthesisBlock), r (kSynthesisBlock);
    float* outRows[] = {l.data(), r.data()};
    int blocks = 0;
    while (s->process (nullptr, 0, outRows) == 0)
    {
        ++blocks;
        for (int n = 0; n < kSynthesisBlock; ++n)
            ASSERT_NEAR (r[static_cast<size_t> (n)], -0.5f * l[static_cast<size_t> (n)], 1e-6f);
    }
    // Proves that the loop above compared something: 1.3 * 40000 / 512 gives about 101 blocks.
    EXPECT_GT (blocks, 80);
}

TEST (PSOLASynthesis, KernelStepAndCutoffFollowThePitch)
{
    MarkedTone tone (kF0, 4096);
    Synth s (tone.marks, kSynthesisBlock);
    struct Case
    {
        float pitch;
        int kernelStep;
        float cutoff;
    };
    // Step and cutoff are divided by the pitch only above 1: pitch 4 gives 32768 / 4 = 8192 and
    // 0.99 / 4 = 0.2475, while pitch 0.5 leaves both at their full values.
    const Case cases[] = {
        {1.0f, 32768, 0.99f}, {0.5f, 32768, 0.99f}, {2.0f, 16384, 0.495f}, {4.0f, 8192, 0.2475f}};
    for (const Case& c : cases)
    {
        s->setPitch (c.pitch);
        EXPECT_EQ (s->getKernelStep(), c.kernelStep) << c.pitch;
        EXPECT_FLOAT_EQ (s->getCutoff(), c.cutoff) << c.pitch;
    }
    // Refused factors leave the previous ones in force.
    s->setPitch (0.0f);
    // The expected values below rest on what came before: 4 is the pitch of the last case, and the
    // stretch is still its default because no case sets it.
    s->setStretch (std::nanf (""));
    EXPECT_FLOAT_EQ (s->getPitch(), 4.0f);
    EXPECT_FLOAT_EQ (s->getStretch(), 1.0f);
}

TEST (PSOLASynthesis, TablesMatchTheirDoublePrecisionFormulas)
{
    MarkedTone tone (kF0, 4096);
    Synth s (tone.marks, kSynthesisBlock);
    const double beta = 9.0;
    // Modified Bessel function of order zero by its power series. Each term is the one before
    // times (x / 2k) squared, so no factorial is formed that could overflow.
    auto i0 = [] (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 200; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    // Index 0 is checked apart because the formula below would divide zero by zero there; the
    // limit of sin (c * x) / x is the cutoff c itself.
    EXPECT_FLOAT_EQ (s->getKernel()[0], 0.90234375f);
    // 767 is the last entry of the 768, where r is exactly 1 and the root reaches 0 without going
    // negative.
    for (int i : {1, 64, 256, 511, 700, 767})
    {
        const double r = i / 767.0;
        const double x = MathConstants<double>::pi * i / 256.0;
        const double expected =
            i0 (beta * std::sqrt (1.0 - r * r)) / i0 (beta) * std::sin (0.90234375 * x) / x;
        EXPECT_NEAR (s->getKernel()[i], expected, 1e-6) << i;
    }
    // Covers both ends, where the cubed sine is 0 and 1, and the middle, where it is about 0.354
    // rather than one half.
    for (int i : {0, 1000, 8192, 16383})
    {
        const double v = std::sin (MathConstants<double>::pi / 2.0 * i / 16383.0);
        EXPECT_NEAR (s->getFadeTable()[i], v * v * v, 1e-6) << i;
    }
}

TEST (PSOLASynthesis, FreezeHoldsTheAnalysisTimeAndRepeatsTheMark)
{
    MarkedTone tone (kF0, 30000);
    Synth s (tone.marks, kSynthesisBlock);
    const float* inRows[] = {tone.signal.data()};
    std::vector<float> block (kSynthesisBlock);
    float* outRows[] = {block.data()};
    ASSERT_EQ (feedAll (*s.s, inRows, 30000), 0);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ (s->process (nullptr, 0, outRows), 0);

    s->setFreeze (true);
    // The first frozen block runs before the reference values are read, so the comparison covers
    // only blocks that start and end frozen.
    ASSERT_EQ (s->process (nullptr, 0, outRows), 0);
    const double held = s->getAnalysisTime();
    const int index = s->getMarkIndex();
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ (s->process (nullptr, 0, outRows), 0);
        EXPECT_EQ (s->getAnalysisTime(), held);
        EXPECT_EQ (s->getMarkIndex(), index);
    }
    // 20 blocks at about 200 frames per grain.
    EXPECT_GT (s->getRepeatCount(), 40);
    // Looks at the last frozen block alone. It holds just 2.55 periods, hence a tolerance of 5 %
    // instead of the 0.5 % used on long windows.
    EXPECT_NEAR (measureF0 (block, 0, kSynthesisBlock, kSynthesisRate, 150.0, 300.0), kF0, 0.05 * kF0);

    s->setFreeze (false);
    ASSERT_EQ (s->process (nullptr, 0, outRows), 0);
    EXPECT_GT (s->getAnalysisTime(), held);
    EXPECT_EQ (s->getRepeatCount(), 1);
}

TEST (PSOLASynthesis, AnEarlierAnalysisTimeRestartsTheMarkSearch)
{
    MarkedTone tone (kF0, 30000);
    Synth s (tone.marks, kSynthesisBlock);
    const float* inRows[] = {tone.signal.data()};
    std::vector<float> block (kSynthesisBlock);
    float* outRows[] = {block.data()};
    ASSERT_EQ (feedAll (*s.s, inRows, 30000), 0);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ (s->process (nullptr, 0, outRows), 0);
    // 30 blocks are 15360 frames, or about 76 periods, so the walk stands well past the mark it is
    // sent back to.
    EXPECT_GT (s->getMarkIndex(), 60);

    // The next output frame is anchored at input 2000: marks near 2000 + the pending output.
    s->setAnalysisTime (2000.0);
    EXPECT_NEAR (s->getLatency(), 2000.0, 1e-9);
    ASSERT_EQ (s->process (nullptr, 0, outRows), 0);
    // 2000 / 200.45 rounds to mark 10. The block after the jump covers about 2.55 more periods, so
    // the walk may end on marks 10 to 14.
    const int near = static_cast<int> (std::lround (2000.0 / (kSynthesisRate / kF0)));
    EXPECT_LE (s->getMarkIndex(), near + 4);
    EXPECT_GE (s->getMarkIndex(), near);
}

TEST (PSOLASynthesis, RefusesWhatDoesNotFitAndWaitsForMarks)
{
    MarkedTone tone (kF0, 30000);
    Synth s (tone.marks, kSynthesisBlock, 1, 8192);
    std::vector<float> big (9000, 0.25f);
    const float* bigRows[] = {big.data()};
    // The fill value of 7 lies far outside the tone's range, so finding it afterwards shows that a
    // refused call left the output alone.
    std::vector<float> block (kSynthesisBlock, 7.0f);
    float* outRows[] = {block.data()};

    // Too much input at once: refused and nothing taken.
    EXPECT_EQ (s->process (bigRows, 9000, outRows), -1);
    EXPECT_EQ (block[0], 7.0f);

    // Only 400 frames held: the walk needs the grains' input, so the block waits.
    const float* inRows[] = {tone.signal.data()};
    EXPECT_EQ (s->process (inRows, 400, outRows), -1);
    EXPECT_EQ (block[0], 7.0f);
    // The marks are there, so the walk can say how much more input the block takes.
    const int need = s->getInputNeeded();
    ASSERT_GT (need, 0);
    // The 400 frames of the waiting call were kept although it returned -1, so feeding goes on at
    // frame 400 instead of starting over.
    const float* restRows[] = {tone.signal.data() + 400};
    EXPECT_EQ (s->process (restRows, need - 1, outRows), -1);
    EXPECT_EQ (block[0], 7.0f);
    EXPECT_EQ (s->getInputNeeded(), 1);
    // Continues after the need - 1 frames fed above: with a need of 500 those were frames 400 to
    // 898, and this one is 899. Failing one frame short and succeeding here shows that
    // getInputNeeded is exact.
    const float* lastRows[] = {tone.signal.data() + 399 + need};
    EXPECT_EQ (s->process (lastRows, 1, outRows), 0);
    EXPECT_NE (block[0], 7.0f);

    // An output block larger than the output buffer is refused.
    s->setOutputBlockOnly (9000);
    EXPECT_EQ (s->process (nullptr, 0, outRows), -1);
}

TEST (PSOLASynthesis, ProcessAllocatesNothing)
{
    MarkedTone tone (kF0, 60000);
    Synth s (tone.marks, kSynthesisBlock, 1);
    s->setStretch (1.7f);
    s->setPitch (1.2f);
    // Interpolated grains at pitch 1.2 bring the kernel into the measured path; at pitch 1 it
    // would not be used.
    s->setPlainGrains (false);
    std::vector<float> block (kSynthesisBlock);
    float* outRows[] = {block.data()};
    // The probe has to come after the tone, the synthesis and the block vector, whose own
    // allocations would otherwise count.
    const ostftest::AllocationProbe probe;
    for (int i = 0; i < 100; ++i)
    {
        const float* inRows[] = {tone.signal.data() + i * 400};
        s->setOutputBlock (kSynthesisBlock);
        // The status is left unchecked, since a call that has to wait for more input must not
        // allocate either.
        s->process (inRows, 400, outRows);
    }
    probe.expectNone ("PSOLA synthesis process");
}

TEST (PSOLASynthesis, TrimmingPassedMarksLeavesTheOutputUnchanged)
{
    // Two walks over the same tone: one list is trimmed after every block, the other never.
    const int frames = 100000;
    // Trimming changes the mark list itself, so each walk needs its own. The two signals are
    // identical, which is why one of them can feed both.
    MarkedTone kept (kF0, frames);
    MarkedTone trimmed (kF0, frames);
    Synth a (kept.marks, kSynthesisBlock);
    Synth b (trimmed.marks, kSynthesisBlock);
    for (CPSOLASynthesis* s : {a.s, b.s})
    {
        s->setStretch (1.4f);
        s->setPitch (0.9f);
    }
    const float* inRows[] = {kept.signal.data()};
    for (CPSOLASynthesis* s : {a.s, b.s})
    {
        ASSERT_EQ (feedAll (*s, inRows, frames), 0);
    }
    std::vector<float> blockA (kSynthesisBlock), blockB (kSynthesisBlock);
    float* rowsA[] = {blockA.data()};
    float* rowsB[] = {blockB.data()};
    int blocks = 0;
    int leastKept = kept.marks->getNumMarks();
    while (a->process (nullptr, 0, rowsA) == 0)
    {
        ASSERT_EQ (b->process (nullptr, 0, rowsB), 0) << blocks;
        ASSERT_EQ (blockA, blockB) << blocks;
        b->trimMarks (64, 16);
        const int count = trimmed.marks->getNumMarks();
        leastKept = std::min (leastKept, count);
        // The walk still stands on the same mark; a list above the limit lost the marks behind it.
        ASSERT_EQ (trimmed.marks->getPosition (b->getMarkIndex()),
                   kept.marks->getPosition (a->getMarkIndex()));
        // Only marks the walk has passed may go, so the list can stay above 64 while many lie
        // ahead; the walk must then stand at the very front. Early on, nearly all 499 marks are
        // still held and the index is 0 or 1.
        ASSERT_TRUE (b->getMarkIndex() <= 1 || count <= 64) << blocks;
        ++blocks;
    }
    EXPECT_EQ (b->process (nullptr, 0, rowsB), -1);
    EXPECT_GT (blocks, 100);
    EXPECT_GE (leastKept, 16);
    // Without this the test would also pass if trimMarks did nothing near the end of the walk.
    EXPECT_LT (trimmed.marks->getNumMarks(), kept.marks->getNumMarks());
}
