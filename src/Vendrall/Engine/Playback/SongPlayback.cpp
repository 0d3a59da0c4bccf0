/*
 * Turns the document's tempo, tuning, transposition and focus into plain numbers, reading the
 * model afresh on each call and keeping no state. A tempo or tuning of zero or less counts as
 * unknown and gives a neutral value instead of a division by zero.
 */
#include <Vendrall/Engine/Playback/SongPlayback.h>

#include <algorithm>
#include <cmath>

namespace ostrel::Vendrall::SongPlayback
{

double stretchFactor (Model::Tempo analysed, Model::Tempo playback)
{
    const double a = analysed.getBeatsPerMinute();
    const double p = playback.getBeatsPerMinute();
    // A lower playback tempo stretches the song (factor above 1, slower).
    return a > 0.0 && p > 0.0 ? a / p : 1.0;
}

double stretchFactor (const Model::File& file)
{
    return stretchFactor (file.getAnalysis().tempo.get(), file.getEngineState().tempo.get());
}

double pitchFactor (const Model::Model& model)
{
    const auto& engineState = model.file.getEngineState();
    const double reference = model.settings.tuningFrequency.get().getHz();
    const double songTuning = model.file.getAnalysis().tuningFrequency.get().getHz();
    // A song tuned below the reference is raised to it.
    const double tuning =
        reference > 0.0 && songTuning > 0.0 ? 12.0 * std::log2 (reference / songTuning) : 0.0;
    const double transposition = engineState.transpose.get() + (engineState.octaveUp.get() ? 12 : 0);
    // Semitones add up before the one conversion to a ratio: a song one semitone flat with a
    // transposition of 3 gives 2^(4/12), about 1.26.
    return std::pow (2.0, (tuning + transposition) / 12.0);
}

int focusMode (const Model::Focus& focus)
{
    // A disabled focus gives 0 whatever the bypass flag says.
    if (focus.state.get() == Model::FocusState::disabled)
        return 0;
    return focus.isNotBypassed.get() ? focusActive : 1;
}

juce::Range<double> focusBand (const Model::Focus& focus, MusicTheory::Frequency songSampleRate)
{
    const auto range = focus.frequencyRange.get();
    const double lo = range.getStart().getHz();
    const double hi = range.getEnd().getHz();
    // At a song rate of 32000 Hz, equal ends give 0 to 16000 Hz.
    if (lo == hi)
        return {0.0, std::max (songSampleRate.getHz() / 2.0, 0.0)};
    return {lo, hi};
}

} // namespace ostrel::Vendrall::SongPlayback
