/*
 * Checks the byte layout of both beat tracker records and how their readers treat short, foreign
 * and damaged data. ByteWriter assembles the expected bytes independently of the writers, so a
 * layout change that a writer and its reader share still fails. The round-trip tests write,
 * compare the bytes, read back and write again. The others mostly feed hand-built records to the
 * readers and look at which fields survive.
 */
#include <Vendrall/Model/BeatResultTestSupport.h>
#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Processor = ostrel::Vendrall::BeatsSectionsAndChordsProcessor;
using ostrel::Vendrall::Model::modeltest::readBlock;
using Bytes = std::vector<unsigned char>;

// Expected records are assembled here field by field, little-endian, from the record layouts.
struct ByteWriter
{
    Bytes bytes;

    // Returns the writer itself, as the other appending methods do, so that a record can be
    // written as one chain in layout order.
    ByteWriter& tag (const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
        bytes.push_back (0);
        return *this;
    }
    ByteWriter& u32 (std::uint32_t v)
    {
        // Lowest byte first: 300 is 0x12c and becomes 2c 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<unsigned char> (v >> (8 * i)));
        return *this;
    }
    ByteWriter& i32 (std::int32_t v) { return u32 (static_cast<std::uint32_t> (v)); }
    ByteWriter& i64 (long long v)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back (static_cast<unsigned char> (static_cast<unsigned long long> (v) >> (8 * i)));
        return *this;
    }
    ByteWriter& f32 (float v)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, 4);
        return u32 (bits);
    }
    juce::MemoryBlock block() const { return juce::MemoryBlock (bytes.data(), bytes.size()); }
};

Processor::PreAnalysisResult readPreBlock (const juce::MemoryBlock& block)
{
    return Processor::readPreAnalysisResult (&block);
}

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const unsigned char*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// Comparing bits rather than floats lets a NaN equal itself and tells 0 from -0.
std::int32_t bitsOf (float value)
{
    std::int32_t bits;
    std::memcpy (&bits, &value, 4);
    return bits;
}

// The initialiser order is time, tempo, confidence, which follows setBeat and not the record. The
// confidence is given as raw bits so that a test can choose any pattern.
struct Beat
{
    float time, tempo;
    std::int32_t confidence;
};

Processor::BeatResultPtr makeResult (int downbeat, float tempo, int beatsPerBar,
                                     const std::vector<Beat>& beats)
{
    auto result = Processor::makeBeatResult();
    result->setDownbeatIndex (downbeat);
    result->setTempo (tempo);
    result->setBeatsPerBar (beatsPerBar);
    // With no beats allocateBeats is never called, so the beat list is left as makeBeatResult
    // created it.
    if (!beats.empty())
        result->allocateBeats (static_cast<int> (beats.size()));
    for (size_t i = 0; i < beats.size(); ++i)
        result->setBeat (static_cast<int> (i), beats[i].time, beats[i].tempo, beats[i].confidence);
    return result;
}

void expectSameResult (const CBatuvelResultIf& a, const CBatuvelResultIf& b)
{
    EXPECT_EQ (a.getDownbeatIndex(), b.getDownbeatIndex());
    EXPECT_EQ (a.getTempo(), b.getTempo());
    EXPECT_EQ (a.getBeatsPerBar(), b.getBeatsPerBar());
    // The fatal check leaves this helper before the loop can ask b for beats it does not have.
    ASSERT_EQ (a.getNumBeats(), b.getNumBeats());
    for (int i = 0; i < a.getNumBeats(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ (bitsOf (a.getBeatValue (i, c)), bitsOf (b.getBeatValue (i, c)))
                << "beat " << i << " c" << c;
}

TEST (BeatTrackerRecords, ResultRecordIsByteExactAndRoundTrips)
{
    // A NaN payload in the confidence must travel unchanged, like any other bit pattern.
    const std::int32_t oddConfidence = 0x7fc01234;
    const auto result =
        makeResult (3, 121.5f, 6, {{0.5f, 120.0f, bitsOf (0.75f)}, {1.0f, 122.25f, oddConfidence}});

    // Each beat is laid out as tempo, confidence, time, so the first one's 0.5, given first above,
    // comes last here.
    const auto expected = ByteWriter()
                              .tag ("BatuvelResult")
                              .i32 (3)
                              .f32 (121.5f)
                              .i32 (6)
                              .i32 (2)
                              .f32 (120.0f)
                              .i32 (bitsOf (0.75f))
                              .f32 (0.5f)
                              .f32 (122.25f)
                              .i32 (oddConfidence)
                              .f32 (1.0f)
                              .bytes;
    const auto written = Processor::writeResult (*result);
    // The header is 14 bytes of tag with its zero byte plus four 4-byte fields, 30 in all, and
    // each beat adds 12.
    ASSERT_EQ (written.getSize(), 30u + 12u * 2u);
    EXPECT_EQ (bytesOf (written), expected);

    const auto read = Processor::readResult (&written);
    expectSameResult (*read, *result);
    EXPECT_EQ (bytesOf (Processor::writeResult (*read)), expected);
}

TEST (BeatTrackerRecords, ResultWithoutBeatsOrTempo)
{
    const auto empty = makeResult (2, 97.0f, 8, {});
    const auto written = Processor::writeResult (*empty);
    EXPECT_EQ (written.getSize(), 30u);
    const auto read = Processor::readResult (&written);
    EXPECT_EQ (read->getDownbeatIndex(), 2);
    EXPECT_EQ (read->getTempo(), 97.0f);
    EXPECT_EQ (read->getBeatsPerBar(), 8);
    EXPECT_EQ (read->getNumBeats(), 0);

    // The tempo setter refuses 0, so the read result keeps its initial 0.
    const auto noTempo =
        readBlock (ByteWriter().tag ("BatuvelResult").i32 (1).f32 (0.0f).i32 (8).i32 (0).block());
    EXPECT_EQ (noTempo->getTempo(), 0.0f);
    EXPECT_EQ (noTempo->getDownbeatIndex(), 1);
}

TEST (BeatTrackerRecords, ShortResultRecordZeroFillsItsMissingBeats)
{
    // The count promises five beats, but only three whole ones and the first 4 bytes of a fourth
    // follow.
    auto writer = ByteWriter().tag ("BatuvelResult").i32 (0).f32 (100.0f).i32 (8).i32 (5);
    for (int i = 0; i < 3; ++i)
        writer.f32 (100.0f + i).i32 (bitsOf (0.5f)).f32 (0.25f * (i + 1));
    writer.f32 (7.0f); // half a beat

    const auto read = readBlock (writer.block());
    ASSERT_EQ (read->getNumBeats(), 5);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (read->getBeatValue (i, CBatuvelResultIf::kTime), 0.25f * (i + 1));
        EXPECT_EQ (read->getBeatValue (i, CBatuvelResultIf::kTempo), 100.0f + i);
        EXPECT_EQ (read->getBeatValue (i, CBatuvelResultIf::kConfidence), 0.5f);
    }
    // Beat 3 gets its tempo from the lone float; its confidence and time, like the whole of beat
    // 4, lie past the end and read as zero.
    EXPECT_EQ (read->getBeatValue (3, CBatuvelResultIf::kTempo), 7.0f);
    EXPECT_EQ (read->getBeatValue (3, CBatuvelResultIf::kTime), 0.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (read->getBeatValue (4, c), 0.0f);
}

TEST (BeatTrackerRecords, UnreadableResultRecordsGiveTheEmptyValue)
{
    const auto preAnalysis = Processor::writePreAnalysisResult ({});
    // The first four cases stop at the tag comparison. The last has the right tag but a count of
    // 2147483647, above the limit of 4194304, so its tempo of 90 must not show either.
    const struct
    {
        const char* what;
        juce::MemoryBlock data;
    } cases[] = {
        {"pre-analysis record", preAnalysis},
        {"tag without its zero byte", ByteWriter().tag ("BatuvelResul").block()},
        {"other case", ByteWriter().tag ("batuvelresult").i32 (1).f32 (90.0f).i32 (8).i32 (0).block()},
        {"nothing", juce::MemoryBlock()},
        {"impossible beat count",
         ByteWriter().tag ("BatuvelResult").i32 (1).f32 (90.0f).i32 (8).i32 (0x7fffffff).block()},
    };
    for (const auto& c : cases)
    {
        const auto read = Processor::readResult (&c.data);
        EXPECT_EQ (read->getNumBeats(), 0) << c.what;
        EXPECT_EQ (read->getTempo(), 0.0f) << c.what;
        EXPECT_EQ (read->getBeatsPerBar(), 0) << c.what;
        EXPECT_EQ (read->getDownbeatIndex(), 0) << c.what;
    }

    // A null block gives an empty result object, not a null one, so it can be dereferenced at
    // once.
    const auto none = Processor::readResult (nullptr);
    EXPECT_EQ (none->getNumBeats(), 0);
    EXPECT_EQ (none->getTempo(), 0.0f);

    // A negative count is refused by the result; the header values stay.
    const auto negative =
        readBlock (ByteWriter().tag ("BatuvelResult").i32 (1).f32 (90.0f).i32 (8).i32 (-3).block());
    EXPECT_EQ (negative->getNumBeats(), 0);
    EXPECT_EQ (negative->getTempo(), 90.0f);
}

TEST (BeatTrackerRecords, PreAnalysisRecordIsByteExactAndRoundTrips)
{
    Processor::PreAnalysisResult pre;
    pre.h0 = 0.125f;
    pre.h1 = -7;
    pre.h2 = 88200;
    // The values within an entry differ in their bits, so a pair of swapped fields changes the
    // record.
    pre.marks = {{1, 1.0f, 2.0f, 3.0f}, {-5, 0.5f, -0.25f, 1e-3f}};
    pre.states = {{11, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f}};

    auto expected = ByteWriter().tag ("BatuvelPreAnalysisResult").f32 (0.125f).i32 (-7).i32 (88200).i64 (2);
    // Marks are stored as m2, m3, m1, m0: the first, {1, 1, 2, 3}, becomes 2, 3, 1 and the integer
    // 1.
    expected.f32 (2.0f).f32 (3.0f).f32 (1.0f).i32 (1);
    expected.f32 (-0.25f).f32 (1e-3f).f32 (0.5f).i32 (-5);
    expected.i64 (1);
    // A state goes out as t6, t5, t2, t7, t3, t4, t1, t8, then the integer t0, here 11.
    for (float v : {6.5f, 5.5f, 2.5f, 7.5f, 3.5f, 4.5f, 1.5f, 8.5f})
        expected.f32 (v);
    expected.i32 (11);

    const auto written = Processor::writePreAnalysisResult (pre);
    // 53 bytes of tag, header and two counts, 32 for two marks and 36 for one state make 121.
    ASSERT_EQ (written.getSize(), 53u + 16u * 2u + 36u);
    EXPECT_EQ (bytesOf (written), expected.bytes);

    const auto read = Processor::readPreAnalysisResult (&written);
    EXPECT_EQ (bytesOf (Processor::writePreAnalysisResult (read)), expected.bytes);
    ASSERT_EQ (read.marks.size(), 2u);
    EXPECT_EQ (read.marks[1].m0, -5);
    EXPECT_EQ (read.marks[1].m3, 1e-3f);
    ASSERT_EQ (read.states.size(), 1u);
    EXPECT_EQ (read.states[0].t0, 11);
    EXPECT_EQ (read.states[0].t6, 6.5f);
    EXPECT_EQ (read.h1, -7);
}

TEST (BeatTrackerRecords, EmptyPreAnalysisRecord)
{
    const auto written = Processor::writePreAnalysisResult ({});
    const auto expected =
        ByteWriter().tag ("BatuvelPreAnalysisResult").f32 (0.0f).i32 (0).i32 (0).i64 (0).i64 (0);
    // The tag takes 25 bytes, the three header values 12 and the two 64-bit counts 16.
    ASSERT_EQ (written.getSize(), 53u);
    EXPECT_EQ (bytesOf (written), expected.bytes);
    EXPECT_EQ (expected.bytes.size() - 16, 37u); // where the first count starts
}

TEST (BeatTrackerRecords, UnreadablePreAnalysisRecordsGiveTheEmptyValue)
{
    const auto result = Processor::writeResult (*makeResult (1, 120.0f, 8, {{0.5f, 120.0f, 0}}));
    // Five marks need 80 bytes and only one mark's 16 follow, so the count is refused.
    auto fiveMarksForOne = ByteWriter().tag ("BatuvelPreAnalysisResult").f32 (1.0f).i32 (2).i32 (3).i64 (5);
    fiveMarksForOne.f32 (1.0f).f32 (1.0f).f32 (1.0f).i32 (1);
    // The zero mark count is valid and leads on to the state count, which at 2 to the power 40
    // exceeds the limit of 2 to the power 22.
    auto hugeStateCount = ByteWriter().tag ("BatuvelPreAnalysisResult").f32 (1.0f).i32 (2).i32 (3).i64 (0);
    hugeStateCount.i64 (1LL << 40);

    const struct
    {
        const char* what;
        juce::MemoryBlock data;
    } cases[] = {
        {"result record", result},
        {"more marks than data", fiveMarksForOne.block()},
        {"impossible state count", hugeStateCount.block()},
    };
    for (const auto& c : cases)
    {
        const auto read = Processor::readPreAnalysisResult (&c.data);
        EXPECT_TRUE (read.marks.empty()) << c.what;
        EXPECT_TRUE (read.states.empty()) << c.what;
        // The last two records hold 1 and 2 in their header, so zeros here show that a refused
        // count discards the header as well.
        EXPECT_EQ (read.h0, 0.0f) << c.what;
        EXPECT_EQ (read.h1, 0) << c.what;
    }
    EXPECT_TRUE (Processor::readPreAnalysisResult (nullptr).marks.empty());

    // Non-positive counts leave a list empty and reading goes on; a record cut after the header keeps it.
    auto negativeMarks =
        ByteWriter().tag ("BatuvelPreAnalysisResult").f32 (1.0f).i32 (2).i32 (3).i64 (-4).i64 (1);
    // The numbers 0 to 7 fill t6, t5, t2, t7, t3, t4, t1 and t8 in turn, so t6 ends as 0 and t8 as
    // 7.
    for (int i = 0; i < 8; ++i)
        negativeMarks.f32 (float (i));
    negativeMarks.i32 (9);
    const auto read = readPreBlock (negativeMarks.block());
    EXPECT_TRUE (read.marks.empty());
    ASSERT_EQ (read.states.size(), 1u);
    EXPECT_EQ (read.states[0].t0, 9);
    EXPECT_EQ (read.states[0].t6, 0.0f);
    EXPECT_EQ (read.states[0].t8, 7.0f);

    // The record ends after h1, so h2 reads as zero and the reader stops before the first count.
    const auto headerOnly =
        readPreBlock (ByteWriter().tag ("BatuvelPreAnalysisResult").f32 (2.0f).i32 (4).block());
    EXPECT_EQ (headerOnly.h0, 2.0f);
    EXPECT_EQ (headerOnly.h1, 4);
    EXPECT_EQ (headerOnly.h2, 0);
}

} // namespace
