#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>

#include <ui/core/MessageThreadCall.h>

#include <exception>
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
    juce::ValueTree copy;
    onMessageThread ([&] { copy = stored.createCopy(); });

    {
        Impl state (copy, withChordRecognizer);
        operation (state);
    }

    if (!writesBack)
        return;

    onMessageThread (
        [&]
        {
            for (const auto& key : {Impl::firstDownBeatIndexId, Impl::batuvelResultId})
                if (copy.hasProperty (key))
                    stored.setProperty (key, copy.getProperty (key), nullptr);
        });
}
} // namespace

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
    reanalyse (stored, true, false, [&] (Impl& state) { state.recalculateChords (key, out); });
}

} // namespace ostrel::Vendrall
