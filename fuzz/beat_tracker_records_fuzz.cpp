// The beat tracker's two stored records as outside bytes (they come back from a project file):
// reading must take any bytes, what it read must write a record that reads back the same, and a
// pre-analysis read from damaged bytes must leave the tracker able to track beats again, as a
// correction of the user does with it.
//
// The first byte chooses: bit 0 the record (pre-analysis or result), bit 1 whether the record's tag
// is put in front of the rest (so the search reaches the body), bit 2 whether the pre-analysis read
// is handed to a tracker that then tracks the beats.

#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>

#include <dsp/batuvel/Batuvel.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using ostrel::Vendrall::BeatsSectionsAndChordsProcessor;

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "beat_tracker_records_fuzz: %s\n", what);
    std::abort();
}

void checkResult (const juce::MemoryBlock& bytes)
{
    const auto first = BeatsSectionsAndChordsProcessor::readResult (&bytes);
    // A record cut short gives all the beats its count claims, zero past the end of its data (up to
    // the reader's limit of millions); writing millions of beats only makes a run slow, so such a
    // record is checked no further.
    if (static_cast<std::size_t> (first->getNumBeats()) > bytes.getSize() / 12 + 4096)
        return;
    const auto written = BeatsSectionsAndChordsProcessor::writeResult (*first);
    const auto again = BeatsSectionsAndChordsProcessor::readResult (&written);
    if (BeatsSectionsAndChordsProcessor::writeResult (*again) != written)
        fail ("a result record read back differently");
}

void trackBeats (const BeatsSectionsAndChordsProcessor::PreAnalysisResult& preAnalysis, float tempo)
{
    // The application's engine, with a shorter window than the application's (it sizes the
    // engine's buffers, and the usual one made every run four times slower).
    CBatuvel_If* tracker = nullptr;
    if (CBatuvel_If::createInstance (tracker, 44100, 2, 1, 2.0f) != 0 || tracker == nullptr)
        fail ("no tracker");
    tracker->setPreferFourBeatBars (true);
    preAnalysis.applyToTracker (*tracker);
    tracker->setTempo (tempo);
    if (tracker->trackBeats (0.0f, 0, false, false) == 0)
    {
        CBatuvelResultIf* result = nullptr;
        if (CBatuvelResultIf::createInstance (result) && result != nullptr)
        {
            if (tracker->getResult (result, 0) == 0)
            {
                tracker->getDownbeatIndex (result->getBeatsPerBar(), 0);
                BeatsSectionsAndChordsProcessor::writeResult (*result);
            }
            CBatuvelResultIf::destroyInstance (result);
        }
    }
    CBatuvel_If::destroyInstance (tracker);
}

void checkPreAnalysis (const juce::MemoryBlock& bytes, bool track)
{
    const auto first = BeatsSectionsAndChordsProcessor::readPreAnalysisResult (&bytes);
    const auto written = BeatsSectionsAndChordsProcessor::writePreAnalysisResult (first);
    const auto again = BeatsSectionsAndChordsProcessor::readPreAnalysisResult (&written);
    if (BeatsSectionsAndChordsProcessor::writePreAnalysisResult (again) != written)
        fail ("a pre-analysis record read back differently");
    if (track)
        trackBeats (first, first.states.empty() ? 120.0f : first.states.front().t6);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool result = (data[0] & 1) != 0;
    juce::MemoryBlock bytes;
    if ((data[0] & 2) != 0)
    {
        const char* tag = result ? "BatuvelResult" : "BatuvelPreAnalysisResult";
        bytes.append (tag, std::strlen (tag) + 1);
    }
    bytes.append (data + 1, size - 1);
    if (result)
        checkResult (bytes);
    else
        checkPreAnalysis (bytes, (data[0] & 4) != 0);
    return 0;
}
