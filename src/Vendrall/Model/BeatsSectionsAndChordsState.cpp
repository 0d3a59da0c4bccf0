#include <Vendrall/Model/Analysis.h>
#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>

#include <ui/async/MessageThreadWait.h>
#include <ui/core/MessageThreadCall.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <future>

namespace ostrel::Vendrall
{

namespace
{
using Impl = BeatsSectionsAndChordsProcessor::Impl;

constexpr int beatTrackerEngine = 1; // the engine with downbeat analysis per window
constexpr float beatTrackerWindowSeconds = 30.0f;
constexpr float chordKeyWeight = 0.038f; // how strongly the song's key steers the chord decoding
constexpr int chordDecodingMode = 1;     // triads, sixths and sevenths

[[noreturn]] void fail()
{
    throw std::exception();
}

void check (int status)
{
    if (status != 0)
        fail();
}

void check (bool accepted)
{
    if (!accepted)
        fail();
}

/** Nearest integer, halves to the even neighbour (44100.5 Hz gives 44100). */
int roundHalfToEven (double value)
{
    const double nearest = std::round (value);
    if (std::abs (value - std::trunc (value)) == 0.5)
        return static_cast<int> (2.0 * std::round (value / 2.0));
    return static_cast<int> (nearest);
}

using BarResultPtr = BeatsSectionsAndChordsProcessor::BarResultPtr;

BarResultPtr makeBarResult()
{
    StavixResultIf* result = nullptr;
    if (!StavixResultIf::createInstance (result) || result == nullptr)
        throw std::bad_alloc();
    return BarResultPtr (result);
}

struct ChordResultDeleter
{
    void operator() (HarvikResultIf* result) const { HarvikResultIf::destroyInstance (result); }
};

/** Hands the beats to the chord step, or none (so that it ends) when the finish is left before. */
class HandOverOnExit
{
public:
    explicit HandOverOnExit (std::promise<const CBatuvelResultIf*>& promiseToUse) : promise (promiseToUse) {}
    ~HandOverOnExit()
    {
        if (!handedOver)
            promise.set_value (nullptr);
    }

    void handOver (const CBatuvelResultIf* beats)
    {
        promise.set_value (beats);
        handedOver = true;
    }

private:
    std::promise<const CBatuvelResultIf*>& promise;
    bool handedOver = false;
};

juce::MemoryBlock saveBarState (const StavixIf& engine)
{
    juce::MemoryBlock block (static_cast<size_t> (std::max (0, engine.getStateSize())), true);
    if (block.getSize() > 0)
        engine.saveState (block.getData());
    return block;
}

juce::MemoryBlock saveChordState (const HarvikIf& engine)
{
    juce::MemoryBlock block (static_cast<size_t> (std::max<std::int64_t> (0, engine.getStateSize())), true);
    if (block.getSize() > 0)
        engine.saveState (block.getData());
    return block;
}
} // namespace

void BeatsSectionsAndChordsProcessor::BarResultDeleter::operator() (StavixResultIf* result) const
{
    StavixResultIf::destroyInstance (result);
}

Impl::Impl (juce::ValueTree treeToUse, bool createEnginesNow, bool withChordRecognizer)
    : ModelObject (std::move (treeToUse), nullptr), sampleRate (tree, sampleRateId, nullptr, 0.0, false, {}),
      numChannels (tree, numChannelsId, nullptr, 0, false, {}),
      fileSizeInSamples (tree, fileSizeInSamplesId, nullptr, 0, false, {}),
      firstDownBeatIndex (tree, firstDownBeatIndexId, nullptr, 0, false, {})
{
    if (!createEnginesNow)
        return;

    // A constructor that throws runs no destructor: the engines made so far are released here.
    try
    {
        createEngines (withChordRecognizer);
    }
    catch (...)
    {
        releaseEngines();
        throw;
    }
}

Impl::Impl (juce::ValueTree treeToUse, bool withChordRecognizer)
    : Impl (std::move (treeToUse), true, withChordRecognizer)
{
}

Impl::Impl (double rate, int channels, long long length) : Impl (juce::ValueTree (treeType), false, false)
{
    sampleRate.set (rate);
    numChannels.set (channels);
    fileSizeInSamples.set (length);
    createEngines (true);
}

Impl::~Impl()
{
    releaseEngines();
}

void Impl::releaseEngines()
{
    if (chordRecognizer != nullptr)
        HarvikIf::destroyInstance (chordRecognizer);
    if (barEngine != nullptr)
        StavixIf::destroyInstance (barEngine);
    if (beatTracker != nullptr)
        CBatuvel_If::destroyInstance (beatTracker);
}

void Impl::createEngines (bool withChordRecognizer)
{
    const double rate = sampleRate.get();
    const int channels = numChannels.get();

    // Each engine replaces the one held; a failed creation leaves nothing usable, so it ends the
    // operation like every other failure.
    CBatuvel_If* tracker = nullptr;
    const int trackerStatus = CBatuvel_If::createInstance (tracker, roundHalfToEven (rate), channels,
                                                           beatTrackerEngine, beatTrackerWindowSeconds);
    if (beatTracker != nullptr)
        CBatuvel_If::destroyInstance (beatTracker);
    beatTracker = tracker;
    if (trackerStatus != 0 || beatTracker == nullptr)
        fail();
    beatTracker->setPreferFourBeatBars (true);

    StavixIf* bars = nullptr;
    const int barStatus = StavixIf::createInstance (bars, static_cast<float> (rate), channels);
    if (barEngine != nullptr)
        StavixIf::destroyInstance (barEngine);
    barEngine = bars;
    if (barStatus != 0 || barEngine == nullptr)
        fail();

    if (withChordRecognizer)
    {
        HarvikIf* chords = nullptr;
        const int chordStatus = HarvikIf::createInstance (
            chords, static_cast<float> (rate), static_cast<int> (fileSizeInSamples.get()), channels);
        if (chordRecognizer != nullptr)
            HarvikIf::destroyInstance (chordRecognizer);
        chordRecognizer = chords;
        if (chordStatus != 0 || chordRecognizer == nullptr)
            fail();
    }
}

void Impl::requireChordRecognizer() const
{
    if (chordRecognizer == nullptr)
        fail();
}

namespace
{
/** Hands the token's cancel to the three engines for as long as the finish runs: their steps look at it. */
class EngineStopRequest
{
public:
    EngineStopRequest (Impl& stateToUse, const CancellationToken* token) : state (stateToUse)
    {
        set (ostf::StopRequest (token != nullptr ? token->getCancelledFlag() : nullptr));
    }
    ~EngineStopRequest() { set ({}); }

private:
    void set (ostf::StopRequest request)
    {
        state.beatTracker->setStopRequest (request);
        state.barEngine->setStopRequest (request);
        state.chordRecognizer->setStopRequest (request);
    }

    Impl& state;
};
} // namespace

void Impl::finishAnalysis (IntermediateResults& out, MusicTheory::Frequency tuningFrequency,
                           MusicTheory::Key key)
{
    if (beatTracker == nullptr || barEngine == nullptr)
        fail();
    requireChordRecognizer();

    // The engines' steps over the whole song take seconds on a long one: a cancelled analysis (a new
    // song, the quit) stops within a step, each engine looking at the cancel as it goes, and between steps.
    const auto stopWhenCancelled = [this]
    {
        if (cancellation != nullptr && cancellation->isCancellationRequested())
            fail();
    };
    const auto pauseForTest = [this] (const char* moment)
    {
        if (cancellation != nullptr)
            pauseIfTestAsks (moment, *cancellation);
    };
    const EngineStopRequest stopRequest (*this, cancellation);

    // The three engines share nothing, so their tails run side by side, and each goes on with what it
    // can do before the beats are known: the bar engine saves its features, the chord recognizer
    // folds its chroma frames with the tuning and scores them against its chords with the key, which
    // takes about as long as the beat tracker's tail, then decodes them on the beats handed over.
    // This finish is the longest step after the last block, and nothing else of the analysis waits on
    // it. Every failure throws the same exception, so the order the steps meet them in does not change
    // what is reported; a throw here hands the chord step no beats and joins the steps still running.
    StoredRecords records;
    BeatResultPtr beatResult;
    std::promise<const CBatuvelResultIf*> beatsFound;
    auto barsFinished = std::async (std::launch::async,
                                    [this, &records]
                                    {
                                        check (barEngine->finishProcessing());
                                        records.barState = saveBarState (*barEngine);
                                    });
    auto chordsBuilt = std::async (
        std::launch::async,
        [this, &records, &key, &out, &stopWhenCancelled, &pauseForTest, tuningFrequency,
         beats = beatsFound.get_future()]() mutable
        {
            check (chordRecognizer->finish());
            stopWhenCancelled();
            setChordKey (key);
            check (chordRecognizer->setTuningFrequency (static_cast<float> (tuningFrequency.getHz())));
            check (chordRecognizer->setMode (chordDecodingMode));
            stopWhenCancelled();
            check (chordRecognizer->prepareDecode());

            // The stored block needs no beats: it is written while they are still being tracked, or
            // after the chords when they came first.
            const bool early = beats.wait_for (std::chrono::seconds (0)) != std::future_status::ready;
            if (early)
                records.chordState = saveChordState (*chordRecognizer);
            const auto* found = beats.get();
            if (found == nullptr)
                return;
            pauseForTest ("chord decoding");
            buildChords (*found, out);
            if (!early)
                records.chordState = saveChordState (*chordRecognizer);
        });
    HandOverOnExit handOver{beatsFound};

    pauseForTest ("beat analysis");
    check (beatTracker->analyse (true));
    stopWhenCancelled();
    beatResult = makeBeatResult();
    pauseForTest ("beat tracking");
    check (beatTracker->trackBeats (0.0f, 0, false, false));
    check (beatTracker->getResult (beatResult.get(), beatTrackIndex));
    check (beatResult->setDownbeatIndex (
        beatTracker->getDownbeatIndex (beatResult->getBeatsPerBar(), beatTrackIndex)));
    stopWhenCancelled();
    // Chord decoding reads only the beat times; the bar analysis reads the same beats and fills
    // beats and sections, the chords fill their own part of the output.
    handOver.handOver (beatResult.get());
    barsFinished.get();

    out.tempo = beatResult->getTempo();
    out.numEighthNotesPerBar = beatResult->getBeatsPerBar() != 0 ? beatResult->getBeatsPerBar() : 1;

    auto bars = makeBarResult();
    pauseForTest ("bar analysis");
    const int barStatus = barEngine->analyze (beatResult.get(), false, maxNumSections);
    stopWhenCancelled();
    if (barStatus == 0)
        check (barEngine->getResult (bars.get()));
    firstDownBeatIndex.set (barStatus == 0 ? barEngine->getFirstDownbeatIndex()
                                           : beatResult->getDownbeatIndex());

    buildBeats (*beatResult, out);
    buildSections (*bars, out);

    // The records are written here, so the message thread only takes them into the tree.
    records.preAnalysis = writePreAnalysisResult (PreAnalysisResult::fromTracker (*beatTracker));
    records.beatResult = writeResult (*beatResult);
    chordsBuilt.get();
    stopWhenCancelled();

    const std::function<void()> store = [this, &records, tuningFrequency]
    {
        storeState (records, tuningFrequency);
        if (afterStore)
            afterStore();
    };
    pauseForTest ("analysis store");
    // Refused while the application quits, or given up for a cancellation: nothing was stored.
    if (juce::MessageManager::existsAndIsCurrentThread())
        store();
    else if (!(cancellation != nullptr ? callOnMessageThreadAndWaitUnlessCancelled (store, *cancellation)
                                       : callOnMessageThreadAndWait (store)))
        fail();
}

void Impl::storeState (const StoredRecords& records, MusicTheory::Frequency tuningFrequency)
{
    tree.setProperty (batuvelVersionId, juce::String (CBatuvel_If::getVersion()), nullptr);
    tree.setProperty (batuvelPreAnalysisResultId, records.preAnalysis, nullptr);
    tree.setProperty (initialBatuvelResultId, records.beatResult, nullptr);
    tree.setProperty (batuvelResultId, records.beatResult, nullptr);
    tree.setProperty (stavixVersionId, juce::String (StavixIf::getVersion()), nullptr);
    tree.setProperty (stavixDataChunkId, records.barState, nullptr);
    tree.setProperty (harvikVersionId, juce::String (HarvikIf::getVersion()), nullptr);
    tree.setProperty (harvikDataChunkId, records.chordState, nullptr);
    tree.setProperty (tuningFrequencyId, tuningFrequency.getHz(), nullptr);
}

void Impl::copyStateTo (juce::ValueTree destination) const
{
    if (destination == tree)
        return;
    if (!tree.isValid())
    {
        Model::removeEachProperty (destination, nullptr);
        return;
    }
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        destination.setProperty (name, tree.getProperty (name), nullptr);
    }
}

void Impl::buildBeats (const CBatuvelResultIf& beatResult, IntermediateResults& out) const
{
    const int n = beatResult.getNumBeats();
    const int beatsPerBar = beatResult.getBeatsPerBar() > 0 ? beatResult.getBeatsPerBar() : 8;
    const int downbeat = firstDownBeatIndex.get();

    out.beats.clear();
    for (int i = 0; i < n; ++i)
    {
        const double time = beatResult.getBeatValue (i, CBatuvelResultIf::kTime);
        const auto offset = static_cast<long long> (i) - downbeat;
        out.beats[time] = static_cast<int> (((offset % beatsPerBar) + beatsPerBar) % beatsPerBar);
    }
}

void Impl::buildSections (const StavixResultIf& bars, IntermediateResults& out)
{
    const int n = bars.getNumSections();
    out.sections.clear();
    if (n <= 0)
    {
        out.sections[0.0] = {0, "A"};
        return;
    }

    std::map<int, int> occurrences;
    std::map<int, juce::juce_wchar> letters;
    for (int i = 0; i < n; ++i)
    {
        const auto section = bars.getSection (i);
        const double start = i == 0 ? 0.0 : static_cast<double> (section.startTime);
        const int number = section.label;
        const int count = ++occurrences[number];
        if (letters.count (number) == 0)
        {
            const auto numDistinct = static_cast<juce::juce_wchar> (letters.size() + 1);
            letters[number] = static_cast<juce::juce_wchar> ('@') + numDistinct; // 'A' for the first class
        }

        juce::String label = juce::String::charToString (letters[number]);
        if (count >= 2)
            label << count;
        out.sections[start] = {number, label};
    }
}

void Impl::buildChordsWithTuning (const CBatuvelResultIf& beatResult, MusicTheory::Frequency tuning,
                                  IntermediateResults& out)
{
    requireChordRecognizer();
    check (chordRecognizer->setTuningFrequency (static_cast<float> (tuning.getHz())));
    buildChords (beatResult, out);
}

void Impl::buildChords (const CBatuvelResultIf& beatResult, IntermediateResults& out)
{
    requireChordRecognizer();
    check (chordRecognizer->setMode (chordDecodingMode));

    // The recognizer takes the beat times only.
    std::vector<float> beatTimes (static_cast<size_t> (std::max (0, beatResult.getNumBeats())));
    for (size_t i = 0; i < beatTimes.size(); ++i)
        beatTimes[i] = beatResult.getBeatValue (static_cast<int> (i), CBatuvelResultIf::kTime);
    check (chordRecognizer->decode (&beatTimes));

    HarvikResultIf* rawResult = nullptr;
    if (!HarvikResultIf::createInstance (rawResult) || rawResult == nullptr)
        throw std::bad_alloc();
    const std::unique_ptr<HarvikResultIf, ChordResultDeleter> chordResult (rawResult);
    check (chordRecognizer->getResult (chordResult.get(), true));

    out.chords.clear();
    for (int i = 0; i < chordResult->getNumChords(); ++i)
    {
        const auto entry = chordResult->getChord (i);
        if (entry == nullptr || !entry->isValid())
            continue;

        const auto recognized = entry->getChord();
        const HarvikGlobals::Chord rebuilt (recognized.getRootIndex(), recognized.getChordTypeIndex());
        auto type = rebuilt.getType();

        // A type of more than three intervals (the unison counted) loses its top interval, once: a seventh
        // or sixth chord is shown as its triad.
        if (type.getNumIntervals() > 3)
        {
            auto intervals = type.getIntervals();
            intervals.pop_back();
            const auto* reduced = MusicTheory::ChordType::find (intervals);
            if (reduced == nullptr)
                continue;
            type = *reduced;
        }

        const auto root = rebuilt.getRoot();
        if (root == MusicTheory::PitchClass::none)
            continue;

        const double start = entry->getTime();
        if (out.chords.count (start) == 0)
            out.chords.emplace (start, MusicTheory::Chord (root, type));
    }
}

void Impl::setChordKey (const MusicTheory::Key& key)
{
    requireChordRecognizer();
    const auto tonic = key.getTonic();
    if (tonic == MusicTheory::PitchClass::none)
    {
        // No key found: the recognizer's own key without tonic, which steers nothing.
        chordRecognizer->setKey (HarvikGlobals::Key(), chordKeyWeight);
        return;
    }
    const bool minor = key.getType() != MusicTheory::KeyType::major;
    chordRecognizer->setKey (HarvikGlobals::Key (tonic.getChromaIndex(), minor ? 1 : 0), chordKeyWeight);
}

const juce::MemoryBlock* Impl::getStoredBlock (const juce::Identifier& key) const
{
    return tree.getProperty (key).getBinaryData();
}

BeatsSectionsAndChordsProcessor::BarResultPtr Impl::restoreBarAnalysis (const CBatuvelResultIf& beats)
{
    auto bars = makeBarResult();
    int downbeat = beats.getDownbeatIndex();

    if (const auto* block = getStoredBlock (stavixDataChunkId))
    {
        barEngine->restoreState (block->getData(), static_cast<unsigned int> (block->getSize()));
        const int status = barEngine->analyze (&beats, true, maxNumSections);
        if (status == 0)
        {
            check (barEngine->getResult (bars.get()));
            downbeat = barEngine->getFirstDownbeatIndex();
        }
    }

    firstDownBeatIndex.set (downbeat);
    return bars;
}

void Impl::changeTimeSignature (IntermediateResults& out)
{
    auto result = readResult (getStoredBlock (batuvelResultId));
    check (result->setBeatsPerBar (out.numEighthNotesPerBar));
    check (
        result->setDownbeatIndex (beatTracker->getDownbeatIndex (out.numEighthNotesPerBar, beatTrackIndex)));
    const auto bars = restoreBarAnalysis (*result);

    out.tempo = result->getTempo();
    buildBeats (*result, out);
    buildSections (*bars, out);
    tree.setProperty (batuvelResultId, writeResult (*result), nullptr);
}

void Impl::shiftDownbeat (IntermediateResults& out, int shift, MusicTheory::TimeSignature timeSignature)
{
    const int eighths = timeSignature.getNumEighthNotesPerBar();
    if (eighths < 1)
        fail();

    auto result = readResult (getStoredBlock (batuvelResultId));
    result->setBeatsPerBar (eighths);
    int downbeat = static_cast<int> ((static_cast<long long> (firstDownBeatIndex.get()) + shift) % eighths);
    if (downbeat < 0)
        downbeat += eighths;
    check (result->setDownbeatIndex (downbeat));
    const auto bars = restoreBarAnalysis (*result);

    out.tempo = result->getTempo();
    out.numEighthNotesPerBar = eighths;
    buildBeats (*result, out);
    buildSections (*bars, out);
    tree.setProperty (batuvelResultId, writeResult (*result), nullptr);
}

void Impl::correctBeatDetection (IntermediateResults& out, double& barStartSeconds, double tempo,
                                 MusicTheory::TimeSignature timeSignature)
{
    const int eighths = timeSignature.getNumEighthNotesPerBar();

    readPreAnalysisResult (getStoredBlock (batuvelPreAnalysisResultId)).applyToTracker (*beatTracker);
    check (beatTracker->setTempo (static_cast<float> (tempo)));
    check (beatTracker->trackBeats (0.0f, roundHalfToEven (barStartSeconds * sampleRate.get()), true, false));

    auto result = makeBeatResult();
    check (beatTracker->getResult (result.get(), beatTrackIndex));
    check (result->setBeatsPerBar (eighths));
    check (result->setDownbeatIndex (beatTracker->getDownbeatIndex (eighths, beatTrackIndex)));
    const auto bars = restoreBarAnalysis (*result);

    out.tempo = result->getTempo();
    out.numEighthNotesPerBar = eighths;
    buildBeats (*result, out);
    buildSections (*bars, out);
    tree.setProperty (batuvelResultId, writeResult (*result), nullptr);
}

void Impl::resetToInitialResult (IntermediateResults& out)
{
    requireChordRecognizer();
    auto result = readResult (getStoredBlock (initialBatuvelResultId));
    const auto bars = restoreBarAnalysis (*result);
    if (const auto* block = getStoredBlock (harvikDataChunkId))
        check (
            chordRecognizer->restoreState (block->getData(), static_cast<std::uint32_t> (block->getSize())));
    const auto tuning =
        MusicTheory::Frequency::fromHz (static_cast<double> (tree.getProperty (tuningFrequencyId)));

    out.tempo = result->getTempo();
    out.numEighthNotesPerBar = result->getBeatsPerBar();
    buildBeats (*result, out);
    buildSections (*bars, out);
    buildChordsWithTuning (*result, tuning, out);
    tree.setProperty (batuvelResultId, writeResult (*result), nullptr);
}

void Impl::recalculateChords (MusicTheory::Key key, IntermediateResults& out)
{
    requireChordRecognizer();
    const auto result = readResult (getStoredBlock (initialBatuvelResultId));
    if (const auto* block = getStoredBlock (harvikDataChunkId))
        check (
            chordRecognizer->restoreState (block->getData(), static_cast<std::uint32_t> (block->getSize())));
    setChordKey (key);
    buildChords (*result, out);
}

} // namespace ostrel::Vendrall
