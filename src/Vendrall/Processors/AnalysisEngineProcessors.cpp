#include <Vendrall/Processors/AnalysisEngineProcessors.h>

#include <Vendrall/Model/ValueForms.h>

#include <ui/async/MessageThreadWait.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

namespace ostrel::Vendrall::Processors
{

namespace
{
const juce::Identifier keyChildType ("ClavoraProcessor");
const juce::Identifier initialKeyId ("initialKey");
const juce::Identifier stateChildType ("BeatsPartsAndChordsProcessor");

constexpr int fullKeyProfiles = 1; // the engine's Krumhansl-Kessler profiles

ClavoraIf* makeKeyEngine (float sampleRate, int numChannels)
{
    ClavoraIf* engine = nullptr;
    if (ClavoraIf::createInstance (engine, sampleRate, numChannels) != 0 || engine == nullptr)
    {
        ClavoraIf::destroyInstance (engine);
        throw std::exception();
    }
    return engine;
}

/** Drops the callback when the scope is left, whichever way: it refers to the scope's locals. */
struct ForgetOnExit
{
    std::function<void()>& callback;
    ~ForgetOnExit() { callback = nullptr; }
};

/** Signals the event when the scope is left, whichever way. */
struct SignalOnExit
{
    juce::WaitableEvent& event;
    ~SignalOnExit() { event.signal(); }
};
} // namespace

Clavora::Clavora (float sampleRate, int numChannels, MusicTheory::Frequency& tuningFrequency,
                  MusicTheory::Key& key, juce::WaitableEvent& keyReadyEvent, juce::ValueTree results,
                  const CancellationToken& cancellation)
    : Clavora (makeKeyEngine (sampleRate, numChannels), tuningFrequency, key, keyReadyEvent,
               std::move (results), cancellation)
{
}

Clavora::Clavora (ClavoraIf* engineToUse, MusicTheory::Frequency& tuningFrequency, MusicTheory::Key& key,
                  juce::WaitableEvent& keyReadyEvent, juce::ValueTree results,
                  const CancellationToken& cancellation)
    : engine (engineToUse), tuningOutput (tuningFrequency), keyOutput (key), keyReady (keyReadyEvent),
      resultsTree (std::move (results)), token (cancellation)
{
    if (engine == nullptr)
        throw std::exception();
}

Clavora::~Clavora()
{
    ClavoraIf::destroyInstance (engine);
}

void Clavora::process (const juce::AudioBuffer<float>& block)
{
    const int piece = std::max (1, engine->getBlockSize());
    std::vector<const float*> channels (static_cast<size_t> (block.getNumChannels()));
    for (int start = 0; start < block.getNumSamples(); start += piece)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            channels[static_cast<size_t> (c)] = block.getReadPointer (c, start);
        if (engine->process (channels.data(), std::min (piece, block.getNumSamples() - start)) != 0)
            throw std::exception();
    }
}

void Clavora::finish (AudioBlockProcessor&)
{
    // The beats/sections/chords analysis waits for this signal, also when anything here fails.
    const SignalOnExit signal{keyReady};

    ClavoraResultIf result;
    engine->getResult (result, fullKeyProfiles);
    const auto best = result.getBestKey();
    if (best == nullptr)
    {
        // Nothing to rank: no key, and the engine's reference tuning.
        tuningOutput = MusicTheory::Frequency::fromHz (result.getTuningFrequency());
        return;
    }

    const auto index = best->getKeyIndex();
    tuningOutput = MusicTheory::Frequency::fromHz (result.getTuningFrequency());
    keyOutput =
        MusicTheory::Key (index.getPitchClass(),
                          index.isMinor() ? MusicTheory::KeyType::minor : MusicTheory::KeyType::major, false);

    // Published in the results tree before the signal, so the key is everywhere once the chords start.
    const auto keyText = Model::keyToVar (keyOutput);
    auto results = resultsTree;
    callOnMessageThreadAndWaitUnlessCancelled (
        [&results, &keyText] {
            results.getOrCreateChildWithName (keyChildType, nullptr)
                .setProperty (initialKeyId, keyText, nullptr);
        },
        token);
}

BeatsSectionsAndChords::BeatsSectionsAndChords (std::shared_ptr<BeatsSectionsAndChordsProcessor> stateToUse,
                                                BeatsSectionsAndChordsProcessor::IntermediateResults& out,
                                                juce::WaitableEvent& keyReadyEvent, juce::ValueTree results,
                                                const MusicTheory::Frequency& tuning,
                                                const MusicTheory::Key& keyToUse,
                                                const CancellationToken& cancellation)
    : state (std::move (stateToUse)), output (out), keyReady (keyReadyEvent),
      resultsTree (std::move (results)), tuningFrequency (tuning), key (keyToUse), token (cancellation)
{
    if (state == nullptr)
        throw std::exception();
}

void BeatsSectionsAndChords::process (const juce::AudioBuffer<float>& block)
{
    state->process (block);
}

void BeatsSectionsAndChords::finish (AudioBlockProcessor&)
{
    if (!waitUnlessCancelled (keyReady, token))
        throw std::exception();

    // The key processor wrote both before it signalled and never writes them again.
    const auto keyCopy = key;
    const auto tuning = tuningFrequency;
    auto& analysis = state->getState();
    analysis.cancellation = &token;

    // The state goes into the results in the same visit to the message thread that stores it; a refused
    // or cancelled visit throws out of analyse.
    const auto* analysed = state.get();
    auto results = resultsTree;
    analysis.afterStore = [analysed, &results]
    { analysed->writeStateTo (results.getOrCreateChildWithName (stateChildType, nullptr)); };
    const ForgetOnExit forget{analysis.afterStore};
    state->analyse (output, tuning, keyCopy);
}

} // namespace ostrel::Vendrall::Processors
