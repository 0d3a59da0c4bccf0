/*
 * Turns the beat tracker's pre-analysis and its final beat result into tagged little-endian byte
 * records and back. A pre-analysis travels from the tracker through fromTracker and
 * writePreAnalysisResult into a block, and returns through readPreAnalysisResult and
 * applyToTracker. Both readers check the tag first and answer foreign data with an empty value
 * rather than an error. Marks, states and beats are stored in another field order than the code
 * holds them in, so a writer and its reader must change together.
 */
#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>

#include <dsp/batuvel/BeatMarks.h>
#include <dsp/batuvel/BeatTrack.h>

#include <cstring>
#include <new>

namespace ostrel::Vendrall
{

namespace
{
const char* const preAnalysisTag = "BatuvelPreAnalysisResult";
const char* const resultTag = "BatuvelResult";

// Bytes per entry: a mark is three floats and an int, 16, and a state is eight floats and an int,
// 36.
constexpr size_t markEntrySize = 16, stateEntrySize = 36, beatEntrySize = 12;

// More entries than the eighth-note pulses (or onsets) of the longest song the engines take (a 32-bit
// frame count): a larger count can only come from damaged data, and would make the reader allocate
// gigabytes for it.
constexpr long long maxEntries = 1 << 22;

static_assert (sizeof (BeatMark) == markEntrySize && sizeof (TempoHypothesis) == stateEntrySize,
               "the pre-analysis moves the tracker's entries as they are");

/** Little-endian values from a byte range; whatever lies past the end reads as zero. */
class RecordReader
{
public:
    // Keeps a bare pointer into the block, so the block must outlive the reader and stay
    // unresized.
    explicit RecordReader (const juce::MemoryBlock& block)
        : data (static_cast<const unsigned char*> (block.getData())), size (block.getSize())
    {
    }

    /** The text up to the first zero byte (or the end), then past that byte. */
    std::string readTag()
    {
        const auto start = position;
        while (position < size && data[position] != 0)
            ++position;
        std::string tag (reinterpret_cast<const char*> (data + start), position - start);
        if (position < size)
            ++position;
        return tag;
    }

    size_t remaining() const { return size - position; }

    bool canRead (size_t bytes) const { return remaining() >= bytes; }

    std::uint64_t readBits (size_t bytes)
    {
        std::uint64_t value = 0;
        if (!canRead (bytes))
        {
            // A value that is only partly there is dropped whole: with 2 of 4 bytes left the
            // result is 0, and moving to the end makes each later read 0 as well, instead of
            // misreading the leftovers as another field.
            position = size;
            return 0;
        }
        // The first byte is the lowest, so 2c 01 00 00 gives 0x2c + 0x01 x 256 = 300 on a machine
        // of either byte order.
        for (size_t i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t> (data[position + i]) << (8 * i);
        position += bytes;
        return value;
    }

    std::int32_t readInt32() { return static_cast<std::int32_t> (static_cast<std::uint32_t> (readBits (4))); }
    long long readInt64() { return static_cast<long long> (readBits (8)); }

    float readFloat()
    {
        const auto bits = static_cast<std::uint32_t> (readBits (4));
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

private:
    const unsigned char* data;
    size_t size;
    size_t position = 0;
};

void writeTag (juce::MemoryOutputStream& out, const char* tag)
{
    // The extra byte is the terminating zero at which readTag stops.
    out.write (tag, std::strlen (tag) + 1);
}

juce::MemoryBlock copyOut (const juce::MemoryOutputStream& out)
{
    // The stream's own buffer can be larger than what was written, so only getDataSize bytes are
    // taken.
    return juce::MemoryBlock (out.getData(), out.getDataSize());
}

/** A list count that the remaining data can hold; anything else marks the record as damaged. */
bool isPlausibleCount (long long count, size_t entrySize, const RecordReader& reader)
{
    // Callers pass positive counts only, as a negative one would turn huge in the cast. The cap is
    // tested first, which holds the product to 4194304 x 36 = 150994944 bytes, so it cannot
    // overflow.
    return count <= maxEntries && static_cast<size_t> (count) * entrySize <= reader.remaining();
}
} // namespace

void BeatsSectionsAndChordsProcessor::BeatResultDeleter::operator() (CBatuvelResultIf* result) const
{
    // Results come from createInstance, so they go back through destroyInstance and not through
    // delete.
    CBatuvelResultIf::destroyInstance (result);
}

BeatsSectionsAndChordsProcessor::BeatResultPtr BeatsSectionsAndChordsProcessor::makeBeatResult()
{
    CBatuvelResultIf* result = nullptr;
    // Either sign of failure throws, so callers can use the returned pointer without a null test.
    if (!CBatuvelResultIf::createInstance (result) || result == nullptr)
        throw std::bad_alloc();
    return BeatResultPtr (result);
}

BeatsSectionsAndChordsProcessor::PreAnalysisResult
BeatsSectionsAndChordsProcessor::PreAnalysisResult::fromTracker (CBatuvel_If& tracker)
{
    const BeatMark* marks = nullptr;
    const TempoHypothesis* states = nullptr;
    int numMarks = 0, numStates = 0;
    std::int32_t h0 = 0;
    int h1 = 0, h2 = 0;

    PreAnalysisResult result;
    if (tracker.getPreAnalysisResult (&marks, &numMarks, &states, &numStates, &h0, &h1, &h2) != 0)
        return result;

    if (marks != nullptr && numMarks > 0)
    {
        result.marks.resize (static_cast<size_t> (numMarks));
        for (int i = 0; i < numMarks; ++i)
            result.marks[static_cast<size_t> (i)] = {marks[i].position, marks[i].strength, marks[i].third,
                                                     marks[i].fourth};
    }
    if (states != nullptr && numStates > 0)
    {
        result.states.resize (static_cast<size_t> (numStates));
        for (int i = 0; i < numStates; ++i)
        {
            // Filled by position: t0 is lastOnset and t8 is match, the same pairing that
            // applyToTracker undoes by name.
            const auto& s = states[i];
            result.states[static_cast<size_t> (i)] = {s.lastOnset,     s.position, s.period, s.next, s.factor,
                                                      s.inverseFactor, s.tempo,    s.score,  s.match};
        }
    }
    // The tracker hands this value over as an integer and the record keeps a float; applyToTracker
    // converts it back with batuvelConfidenceBits.
    result.h0 = batuvelConfidenceValue (h0);
    result.h1 = h1;
    result.h2 = h2;
    return result;
}

void BeatsSectionsAndChordsProcessor::PreAnalysisResult::applyToTracker (CBatuvel_If& tracker) const
{
    std::vector<BeatMark> trackerMarks (marks.size());
    for (size_t i = 0; i < marks.size(); ++i)
        trackerMarks[i] = {marks[i].m0, marks[i].m1, marks[i].m2, marks[i].m3};

    std::vector<TempoHypothesis> trackerStates (states.size());
    for (size_t i = 0; i < states.size(); ++i)
    {
        const auto& s = states[i];
        auto& h = trackerStates[i];
        h.lastOnset = s.t0;
        h.position = s.t1;
        h.period = s.t2;
        h.next = s.t3;
        h.factor = s.t4;
        h.inverseFactor = s.t5;
        h.tempo = s.t6;
        h.score = s.t7;
        h.match = s.t8;
    }

    // The tracker keeps seven hypotheses; a shorter stored list is padded so it never reads past ours.
    if (trackerStates.size() < static_cast<size_t> (CBeatTrackIf::kNumHypotheses))
        trackerStates.resize (static_cast<size_t> (CBeatTrackIf::kNumHypotheses));

    // The count is that of the stored states, not of the padded vector: one stored state gives a
    // vector of seven entries and a count of 1.
    tracker.setPreAnalysisResult (trackerMarks.data(), static_cast<int> (trackerMarks.size()),
                                  trackerStates.data(), static_cast<int> (states.size()),
                                  batuvelConfidenceBits (h0), h1, h2);
}

juce::MemoryBlock BeatsSectionsAndChordsProcessor::writePreAnalysisResult (const PreAnalysisResult& result)
{
    juce::MemoryOutputStream out (256);
    writeTag (out, preAnalysisTag);
    out.writeFloat (result.h0);
    out.writeInt (result.h1);
    out.writeInt (result.h2);

    out.writeInt64 (static_cast<juce::int64> (result.marks.size()));
    for (const auto& m : result.marks)
    {
        out.writeFloat (m.m2);
        out.writeFloat (m.m3);
        out.writeFloat (m.m1);
        out.writeInt (m.m0);
    }

    out.writeInt64 (static_cast<juce::int64> (result.states.size()));
    for (const auto& t : result.states)
    {
        // The integer t0 goes last, after eight floats in the order readPreAnalysisResult expects;
        // reordering either list alone would silently swap fields.
        for (const float value : {t.t6, t.t5, t.t2, t.t7, t.t3, t.t4, t.t1, t.t8})
            out.writeFloat (value);
        out.writeInt (t.t0);
    }
    return copyOut (out);
}

BeatsSectionsAndChordsProcessor::PreAnalysisResult
BeatsSectionsAndChordsProcessor::readPreAnalysisResult (const juce::MemoryBlock* data)
{
    if (data == nullptr)
        return {};

    RecordReader reader (*data);
    if (reader.readTag() != preAnalysisTag)
        return {};

    PreAnalysisResult result;
    result.h0 = reader.readFloat();
    result.h1 = reader.readInt32();
    result.h2 = reader.readInt32();

    // A record that ends before a count keeps what was read so far, while an implausible count
    // further down discards everything, header included.
    if (!reader.canRead (8))
        return result;
    const auto numMarks = reader.readInt64();
    if (numMarks > 0)
    {
        // A count of 5 needs 5 x 16 = 80 bytes; with 16 left the record is refused before any
        // allocation.
        if (!isPlausibleCount (numMarks, markEntrySize, reader))
            return {};
        result.marks.resize (static_cast<size_t> (numMarks));
        for (auto& m : result.marks)
        {
            m.m2 = reader.readFloat();
            m.m3 = reader.readFloat();
            m.m1 = reader.readFloat();
            m.m0 = reader.readInt32();
        }
    }

    if (!reader.canRead (8))
        return result;
    const auto numStates = reader.readInt64();
    if (numStates <= 0)
        return result;
    if (!isPlausibleCount (numStates, stateEntrySize, reader))
        return {};
    result.states.resize (static_cast<size_t> (numStates));
    for (auto& t : result.states)
    {
        for (float* value : {&t.t6, &t.t5, &t.t2, &t.t7, &t.t3, &t.t4, &t.t1, &t.t8})
            *value = reader.readFloat();
        t.t0 = reader.readInt32();
    }
    return result;
}

// Takes 30 bytes plus 12 for each beat: the tag with its zero byte is 14, and four 4-byte header
// fields follow.
juce::MemoryBlock BeatsSectionsAndChordsProcessor::writeResult (const CBatuvelResultIf& result)
{
    juce::MemoryOutputStream out (256);
    writeTag (out, resultTag);
    out.writeInt (result.getDownbeatIndex());
    out.writeFloat (result.getTempo());
    out.writeInt (result.getBeatsPerBar());

    const int numBeats = result.getNumBeats();
    out.writeInt (numBeats);
    for (int i = 0; i < numBeats; ++i)
    {
        out.writeFloat (result.getBeatValue (i, CBatuvelResultIf::kTempo));
        out.writeFloat (result.getBeatValue (i, CBatuvelResultIf::kConfidence));
        out.writeFloat (result.getBeatValue (i, CBatuvelResultIf::kTime));
    }
    return copyOut (out);
}

BeatsSectionsAndChordsProcessor::BeatResultPtr
BeatsSectionsAndChordsProcessor::readResult (const juce::MemoryBlock* data)
{
    auto result = makeBeatResult();
    if (data == nullptr)
        return result;

    RecordReader reader (*data);
    if (reader.readTag() != resultTag)
        return result;

    const auto downbeatIndex = reader.readInt32();
    const auto tempo = reader.readFloat();
    const auto beatsPerBar = reader.readInt32();
    result->setDownbeatIndex (downbeatIndex);
    result->setTempo (tempo);
    result->setBeatsPerBar (beatsPerBar);

    if (!reader.canRead (4))
    {
        result->allocateBeats (0);
        return result;
    }

    const auto numBeats = reader.readInt32();
    // A fresh result drops the header values already set, so a damaged count leaves no half-filled
    // result behind.
    if (numBeats > maxEntries)
        return makeBeatResult();
    // A refused allocation, as for a count of -3, still returns the header values.
    if (!result->allocateBeats (numBeats))
        return result;

    // A record cut short still gives all its beats; those past the end of the data are zero.
    for (int i = 0; i < numBeats; ++i)
    {
        // Separate statements fix the reading order, since C++ leaves the evaluation order of call
        // arguments open. The confidence is read as an integer to carry its bits unchanged, NaN
        // payloads included.
        const auto tempoOfBeat = reader.readFloat();
        const auto confidenceBits = static_cast<std::int32_t> (reader.readInt32());
        const auto time = reader.readFloat();
        result->setBeat (i, time, tempoOfBeat, confidenceBits);
    }
    return result;
}

} // namespace ostrel::Vendrall
