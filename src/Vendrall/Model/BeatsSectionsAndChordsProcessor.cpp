/*
 * Feeds audio to three engines and runs later re-analyses of a stored result. In a first analysis
 * the blocks go in through process or, once splitIntoProcessors has been called, through the
 * processors it returned, and analyse then finishes the state. The operations on a stored tree go
 * through reanalyse instead, which works on a private copy. An engine that is missing or returns a
 * non-zero status while being fed raises an exception.
 */
#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>

#include <ui/core/MessageThreadCall.h>

#include <algorithm>
#include <exception>
#include <vector>
#include <functional>

namespace ostrel::Vendrall
{

namespace
{
using Impl = BeatsSectionsAndChordsProcessor::Impl;

void onMessageThread (const std::function<void()>& work)
{
    // Refused only while the application quits; the operation then has nothing to work on or for.
    if (!callOnMessageThreadAndWait (work))
        throw std::exception();
}

/**
    Runs one re-analysis on a private copy of the stored state. Only a completed operation writes back,
    so a failure leaves the document's state as it was.
*/
void reanalyse (juce::ValueTree stored, bool withChordRecognizer, bool writesBack,
                const std::function<void (Impl&)>& operation)
{
    // A juce::ValueTree has no locking of its own, so the stored tree is touched here on the
    // message thread alone. The copy is deep, and the operation can change it on the calling
    // thread.
    juce::ValueTree copy;
    onMessageThread ([&] { copy = stored.createCopy(); });

    {
        // The inner block destroys the state before the copy is read back; an exception from the
        // operation skips the write-back.
        Impl state (copy, withChordRecognizer);
        operation (state);
    }

    if (!writesBack)
        return;

    onMessageThread (
        [&]
        {
            // Just these two properties go back, and one missing from the copy leaves the stored
            // value as it is. The null undo manager keeps the change out of the undo history.
            for (const auto& key : {Impl::firstDownBeatIndexId, Impl::batuvelResultId})
                if (copy.hasProperty (key))
                    stored.setProperty (key, copy.getProperty (key), nullptr);
        });
}
} // namespace

namespace
{
using BlockProcessor = BeatsSectionsAndChordsProcessor::BlockProcessor;

// The chord recognizer takes at most this many frames per call.
constexpr int maxFramesPerCall = 16384;

/** Feeds a block in pieces the engine takes; a non-zero status throws. */
template <typename Engine> void feed (Engine& engine, const juce::AudioBuffer<float>& block)
{
    std::vector<const float*> channels (static_cast<size_t> (block.getNumChannels()));
    // A block of 40000 samples goes in as 16384, 16384 and 7232, with the channel pointers moved
    // along for each piece. An empty block makes no call.
    for (int start = 0; start < block.getNumSamples(); start += maxFramesPerCall)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            channels[static_cast<size_t> (c)] = block.getReadPointer (c, start);
        const int n = std::min (maxFramesPerCall, block.getNumSamples() - start);
        if (engine.process (channels.data(), n) != 0)
            throw std::exception();
    }
}

/** One engine of the state on a worker of its own. */
template <typename Engine> class EngineProcessor : public BlockProcessor::Processor
{
public:
    // Borrows the engine and does not delete it; the engine must outlive this object.
    explicit EngineProcessor (Engine* e) : engine (e) {}

    void process (const juce::AudioBuffer<float>& block) override
    {
        // A missing engine shows only here, at the first block, since splitIntoProcessors passes
        // null pointers on without a test.
        if (engine == nullptr)
            throw std::exception();
        feed (*engine, block);
    }

private:
    Engine* engine;
};
} // namespace

BeatsSectionsAndChordsProcessor::BeatsSectionsAndChordsProcessor (double sampleRate, int numChannels,
                                                                  long long lengthInSamples)
    : state (std::make_unique<Impl> (sampleRate, numChannels, lengthInSamples))
{
}

BeatsSectionsAndChordsProcessor::BeatsSectionsAndChordsProcessor (std::unique_ptr<Impl> stateToUse)
    : state (std::move (stateToUse))
{
    jassert (state != nullptr);
}

BeatsSectionsAndChordsProcessor::~BeatsSectionsAndChordsProcessor() = default;

std::vector<std::unique_ptr<BlockProcessor::Processor>> BeatsSectionsAndChordsProcessor::splitIntoProcessors()
{
    std::vector<std::unique_ptr<BlockProcessor::Processor>> processors;
    processors.push_back (std::make_unique<EngineProcessor<CBatuvel_If>> (state->beatTracker));
    processors.push_back (std::make_unique<EngineProcessor<StavixIf>> (state->barEngine));
    processors.push_back (std::make_unique<EngineProcessor<HarvikIf>> (state->chordRecognizer));
    // From here on process returns without feeding, so no engine gets a block twice.
    state->processorsHandedOut = true;
    return processors;
}

void BeatsSectionsAndChordsProcessor::process (const juce::AudioBuffer<float>& block)
{
    if (state->processorsHandedOut)
        return;
    // All three are tested before the first is fed, so a missing engine does not leave the others
    // a block ahead.
    if (state->beatTracker == nullptr || state->barEngine == nullptr || state->chordRecognizer == nullptr)
        throw std::exception();
    feed (*state->beatTracker, block);
    feed (*state->barEngine, block);
    feed (*state->chordRecognizer, block);
}

void BeatsSectionsAndChordsProcessor::analyse (IntermediateResults& out,
                                               MusicTheory::Frequency tuningFrequency, MusicTheory::Key key)
{
    state->finishAnalysis (out, tuningFrequency, std::move (key));
}

void BeatsSectionsAndChordsProcessor::writeStateTo (juce::ValueTree destination) const
{
    if (destination != state->getTree())
        destination.copyPropertiesAndChildrenFrom (state->getTree(), nullptr);
}

// Runs without the chord recognizer and writes the first downbeat and the beat result back if the
// copy holds them.
void BeatsSectionsAndChordsProcessor::changeTimeSignature (juce::ValueTree stored, IntermediateResults& out)
{
    reanalyse (stored, false, true, [&] (Impl& state) { state.changeTimeSignature (out); });
}

void BeatsSectionsAndChordsProcessor::shiftDownbeat (juce::ValueTree stored, int shift,
                                                     MusicTheory::TimeSignature timeSignature,
                                                     IntermediateResults& out)
{
    reanalyse (stored, false, true, [&] (Impl& state) { state.shiftDownbeat (out, shift, timeSignature); });
}

void BeatsSectionsAndChordsProcessor::correctBeatDetection (juce::ValueTree stored, double barStartSeconds,
                                                            double tempo,
                                                            MusicTheory::TimeSignature timeSignature,
                                                            IntermediateResults& out)
{
    // The operation captures its arguments by reference, which holds because reanalyse runs it
    // before returning.
    reanalyse (stored, true, true,
               [&] (Impl& state)
               { state.correctBeatDetection (out, barStartSeconds, tempo, timeSignature); });
}

void BeatsSectionsAndChordsProcessor::resetToInitialResult (juce::ValueTree stored, IntermediateResults& out)
{
    reanalyse (stored, true, true, [&] (Impl& state) { state.resetToInitialResult (out); });
}

void BeatsSectionsAndChordsProcessor::recalculateChords (juce::ValueTree stored, MusicTheory::Key key,
                                                         IntermediateResults& out)
{
    // Write-back is off: the outcome reaches the caller through out alone, and the stored tree is
    // only read.
    reanalyse (stored, true, false, [&] (Impl& state) { state.recalculateChords (key, out); });
}

} // namespace ostrel::Vendrall
