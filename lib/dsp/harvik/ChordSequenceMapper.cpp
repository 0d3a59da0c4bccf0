/*
 * Scores each chromagram frame against every chord template, lets a Viterbi decoder find the state
 * path, and turns that path into timed chord entries with ranked alternatives. prepare stores the
 * frame times and emissions, and decodePrepared runs the path search on them, so it can be
 * repeated with other beats. The beat grid, the beat times and the frame times are kept as members
 * because getResult reads them afterwards to date the segments. It must therefore follow a decode
 * and describes the latest one.
 */
#include <dsp/harvik/ChordSequenceMapper.h>

#include <dsp/harvik/HarvikDictionary.h>
#include <dsp/harvik/HarvikResult.h>
#include <dsp/harvik/PitchExtraction.h>
#include <dsp/vector/VectorLib.h>

#include <cmath>
#include <cstring>
#include <new>

namespace
{
using ostrel::MusicTheory::Chord;
using ostrel::MusicTheory::ChordType;
using ostrel::MusicTheory::PitchClass;

constexpr int numPitchClasses = 12;
constexpr int numScaleDegrees = 7;

bool isNoChordName (const Chord& chord)
{
    return chord.getType().getName() == "N";
}

// Equal spelled root, third and fifth.
bool shareTriad (const Chord& a, const Chord& b)
{
    // Chords with fewer than three notes never match, not even themselves, so mergeSegments leaves
    // them as separate segments.
    if (a.getNumNotes() < 3 || b.getNumNotes() < 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (a.getPitchClassAt (i) != b.getPitchClassAt (i))
            return false;
    return true;
}

// Reads 12 values from each pointer, so an offset into an observation must leave a full set of
// pitch classes behind it.
float dot (const float* a, const float* b)
{
    float result = 0.0f;
    ostfDotProduct (a, b, &result, numPitchClasses);
    return result;
}
} // namespace

//==============================================================================
Chromagram2ChordSequenceMapper::Obs2Emission::Obs2Emission (const Harvik::ChordTemplateSet& templatesIn,
                                                            int trebleOffsetIn, int bassOffsetIn,
                                                            float trebleWeightIn,
                                                            const HarvikGlobals::Key& keyIn,
                                                            float keyWeightIn)
    : templates (templatesIn), trebleOffset (trebleOffsetIn), bassOffset (bassOffsetIn),
      trebleWeight (trebleWeightIn), key (keyIn.getTonicIndex(), keyIn.getKeyTypeIndex()),
      keyWeight (keyWeightIn), keyPrior (static_cast<size_t> (templates.getNumChords()), 1.0f)
{
    // A key without a tonic has no scale to favour.
    if (!(keyWeight > keyWeightThreshold) || key.getTonicIndex() == -1)
        return;
    const ostrel::MusicTheory::Key& scaleKey = key.getKey();
    std::vector<Chord> diatonic;
    // Each degree gives a scale seventh chord; their leading notes also stand for the plain triads
    // of the key.
    for (int degree = 1; degree <= numScaleDegrees; ++degree)
        diatonic.push_back (scaleKey.getScaleSeventhChord (ostrel::MusicTheory::ScaleDegree (degree)));

    for (int s = 0; s < templates.getNumChords(); ++s)
    {
        // The no chord is scaled down like a chord outside the key, without comparing notes.
        if (s == templates.getNoChordIndex())
        {
            keyPrior[static_cast<size_t> (s)] = 1.0f - keyWeight;
            continue;
        }
        const Chord& chord = templates.getChord (s);
        const int n = chord.getNumNotes();
        bool inKey = false;
        for (const Chord& scaleChord : diatonic)
        {
            // A chord is in the key when its notes equal the first n notes of a scale chord, in
            // order. A triad thus needs only the first three to agree, while a chord with more
            // notes than the scale chord cannot match it.
            bool same = n <= scaleChord.getNumNotes();
            for (int t = 0; same && t < n; ++t)
                same = chord.getPitchClassAt (t) == scaleChord.getPitchClassAt (t);
            if (same)
            {
                inKey = true;
                break;
            }
        }
        // With a keyWeight of 0.3, chords outside the key keep 0.7 of their emission and chords in
        // the key keep all of it.
        if (!inKey)
            keyPrior[static_cast<size_t> (s)] = 1.0f - keyWeight;
    }
}

// Must run before emissionOf, which takes the total and the norm from the members set here and not
// from x.
void Chromagram2ChordSequenceMapper::Obs2Emission::takeObservation (const float* x)
{
    const float* treble = x + trebleOffset;
    float total = 0.0f;
    // The total covers all 24 values and serves only to detect an empty frame; the norm below
    // covers the treble alone, yet later divides the bass part too.
    for (int k = 0; k < observationLength; ++k)
        total += x[k];
    double squares = 0.0;
    for (int k = 0; k < numPitchClasses; ++k)
        squares += static_cast<double> (treble[k]) * treble[k];
    float norm = static_cast<float> (std::sqrt (squares));
    // Bass without treble: score the bass as it stands rather than divide by zero.
    if (norm == 0.0f)
        norm = 1.0f;
    // The whole observation is copied, not its address, so a reused buffer with new contents is
    // still noticed by getEmission.
    std::memcpy (lastObservation, x, sizeof lastObservation);
    haveLastObservation = true;
    lastTotal = total;
    lastNorm = norm;
}

// Weighted treble and bass matches divided by the treble norm, then scaled by template weight,
// no-chord factor and key prior. With a trebleWeight of 0.5, dot products of 2 and 1 and a norm of
// 2, the sum is 0.5 + 0.25 = 0.75; at template weight 1 the no chord would keep 0.7 of that,
// 0.525.
float Chromagram2ChordSequenceMapper::Obs2Emission::emissionOf (int state, const float* x) const
{
    // An empty frame goes wholly to the no chord; the templates would give it no evidence for any
    // state.
    if (lastTotal == 0.0f)
        return state == templates.getNoChordIndex() ? 1.0f : 0.0f;
    const float* treble = x + trebleOffset;
    const float* bass = x + bassOffset;
    const float norm = lastNorm;
    const Harvik::Chord& chord = templates.getChord (state);
    float e = (dot (treble, chord.getTrebleTemplate().getData()) * trebleWeight) / norm +
              ((1.0f - trebleWeight) * dot (bass, chord.getBassTemplate().getData())) / norm;
    e *= chord.getWeight();
    if (state == templates.getNoChordIndex())
        e *= noChordFactor;
    if (keyWeight > keyWeightThreshold)
        e *= keyPrior[static_cast<size_t> (state)];
    return e;
}

float Chromagram2ChordSequenceMapper::Obs2Emission::getEmission (int state, int, const float* x)
{
    // The comparison is bytewise: 0.0 and -0.0 count as different, which costs only a
    // recalculation.
    if (!haveLastObservation || std::memcmp (x, lastObservation, sizeof lastObservation) != 0)
        takeObservation (x);
    return emissionOf (state, x);
}

void Chromagram2ChordSequenceMapper::Obs2Emission::getEmissions (int, const float* x, float* out,
                                                                 int numStates)
{
    // Taken without a comparison, since one call serves all states of the frame and there is
    // nothing to save.
    takeObservation (x);
    for (int s = 0; s < numStates; ++s)
        out[s] = emissionOf (s, x);
}

//==============================================================================
Chromagram2ChordSequenceMapper::StateTransition::StateTransition (int numStatesIn,
                                                                  const std::vector<int>& beatFramesIn)
    : numStates (numStatesIn), beatFrames (beatFramesIn)
{
    matrix.init (std::max (numStates, 1), std::max (numStates, 1), true);
    // Makes each row sum to 1: one stay plus numStates - 1 moves. With 25 states the denominator
    // is 47.29, so stay is about 0.492 and each move about 0.021.
    const float denominator = static_cast<float> (numStates - 1) + stayWeight;
    stay = stayWeight / denominator;
    move = 1.0f / denominator;
    for (int l = 0; l < numStates; ++l)
        for (int k = 0; k < numStates; ++k)
            matrix[l][k] = l == k ? stay : move;
    // The cursor starts on the first beat, so beatFrames must be filled before construction. It is
    // held by reference and must outlive this object.
    currentBeatFrame = beatFrames.empty() ? 0 : beatFrames.front();
}

// Changes the cursor, which only moves forward and by at most one beat per call, so frames must be
// asked for in rising order. With beats at 0, 4 and 8, frame 1 moves the cursor to 4, frames 2 and
// 3 leave it there, and frame 4 answers true. After the last beat the answer stays false.
bool Chromagram2ChordSequenceMapper::StateTransition::isBeatFrame (int frame)
{
    if (currentBeatFrame < frame && beatCursor < static_cast<int> (beatFrames.size()) - 1)
        currentBeatFrame = beatFrames[static_cast<size_t> (++beatCursor)];
    return frame == currentBeatFrame;
}

float Chromagram2ChordSequenceMapper::StateTransition::getTransition (int fromState, int toState, int frame)
{
    // Without beats every frame may change the chord. With beats, each call may also move the
    // cursor through isBeatFrame.
    if (beatFrames.empty() || isBeatFrame (frame))
        return matrix[fromState][toState];
    // Between beats the chord holds.
    return fromState == toState ? 1.0f : 0.0f;
}

Viterbi::StateTransition::FrameRule Chromagram2ChordSequenceMapper::StateTransition::getFrameRule (int frame)
{
    // The table holds stay on its diagonal and move elsewhere, which the decoder walks faster.
    const FrameRule table{FrameRule::stayOrMove, matrix.getChannels(), stay, move};
    if (beatFrames.empty())
        return table;

    // The frame's first question moves the cursor at most one beat on; when a second would move it
    // again, the answers change within the frame and each pair is asked for.
    const int last = static_cast<int> (beatFrames.size()) - 1;
    // Works on copies so that the early return below leaves the cursor as it was, and the pairwise
    // getTransition calls then start from the right beat. Beats at 0, 0 and 4 show the case: at
    // frame 1 the first step reaches the second 0, and another step is still due.
    int cursor = beatCursor;
    int current = currentBeatFrame;
    if (current < frame && cursor < last)
        current = beatFrames[static_cast<size_t> (++cursor)];
    if (current < frame && cursor < last)
        return {};
    // Stored only once the whole frame has a single answer, so the next frame goes on from here.
    beatCursor = cursor;
    currentBeatFrame = current;
    return current == frame ? table : FrameRule{FrameRule::hold};
}

//==============================================================================
Chromagram2ChordSequenceMapper::Chromagram2ChordSequenceMapper (int numFrames, int mode,
                                                                const HarvikDictionary* dictionary)
    : templates (mode == 2 ? (dictionary != nullptr ? Harvik::ChordTemplateSet (*dictionary)
                                                    : Harvik::ChordTemplateSet (-1, 0))
                           : Harvik::ChordTemplateSet (mode == 0 ? 0 : (mode == 1 ? 3 : -1), 0)),
      decoder (new Viterbi (templates.getNumChords(), numFrames, observationLength, true))
{
}

Chromagram2ChordSequenceMapper::~Chromagram2ChordSequenceMapper() = default;

void* Chromagram2ChordSequenceMapper::operator new (std::size_t size)
{
    // Null becomes an exception because a new expression takes the result of a throwing operator
    // new as valid memory and would construct into it.
    void* p = ostfMalloc (static_cast<int> (size), 8);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Counterpart of the operator new above: the memory came from ostfMalloc and must go back through
// ostfFree. The language also calls this when the constructor throws.
void Chromagram2ChordSequenceMapper::operator delete (void* p)
{
    ostfFree (p);
}

void Chromagram2ChordSequenceMapper::setBeatGrid (const std::vector<float>& beatTimes)
{
    // Relies on the frame times that prepare has filled in; the hop is read from the first two,
    // which takes the frames to be evenly spaced.
    const int numFrames = static_cast<int> (frameTimes.size());
    // Fewer than two frames have no hop of their own: take the analysis hop.
    const float hop = numFrames >= 2
                          ? frameTimes[1] - frameTimes[0]
                          : static_cast<float> (Harvik::PitchGrid::hop) / Harvik::PitchGrid::sampleRate;
    beatFrames.assign (beatTimes.size(), 0);
    frameBeats.assign (static_cast<size_t> (numFrames), -1);
    for (size_t j = 0; j < beatTimes.size(); ++j)
    {
        const float q = beatTimes[j] / hop;
        // Rounds to the nearest frame, halves away from zero, because the cast alone cuts towards
        // zero. At a hop of 0.1, a beat at 0.24 gives 2.4 and frame 2, one at 0.26 gives 2.6 and
        // frame 3.
        const int frame = static_cast<int> (q >= 0.0f ? q + 0.5f : q - 0.5f);
        beatFrames[j] = frame;
        // Beats outside the chromagram stay in beatFrames but get no entry here. When two beats
        // round to the same frame, the later one wins.
        if (frame >= 0 && frame < numFrames)
            frameBeats[static_cast<size_t> (frame)] = static_cast<int> (j);
    }
}

void Chromagram2ChordSequenceMapper::decode (const CTimeSeries<float>& chromagram, int trebleOffsetIn,
                                             int bassOffsetIn, float trebleWeight,
                                             const std::vector<float>* beatTimes, HarvikGlobals::Key key,
                                             float keyWeight)
{
    prepare (chromagram, trebleOffsetIn, bassOffsetIn, trebleWeight, key, keyWeight);
    decodePrepared (beatTimes);
}

void Chromagram2ChordSequenceMapper::prepare (const CTimeSeries<float>& chromagram, int trebleOffsetIn,
                                              int bassOffsetIn, float trebleWeight, HarvikGlobals::Key key,
                                              float keyWeight)
{
    // Sized first because copyTimesTo writes straight into the vector's storage.
    frameTimes.resize (static_cast<size_t> (chromagram.getNumFrames()));
    chromagram.copyTimesTo (frameTimes.data());
    // The emission object lasts only for this call; later decodes work from the values stored in
    // the decoder.
    Obs2Emission emission (templates, trebleOffsetIn, bassOffsetIn, trebleWeight, key, keyWeight);
    decoder->setEmissions (chromagram, emission);
}

void Chromagram2ChordSequenceMapper::decodePrepared (const std::vector<float>* beatTimes)
{
    // Null and an empty list differ: an empty list still sets hasBeats, so getResult dates
    // segments by beats and not by frame times.
    hasBeats = beatTimes != nullptr;
    // Copied because getResult needs the times after the caller's vector may be gone.
    beats = hasBeats ? *beatTimes : std::vector<float>();
    // Clears the grid of an earlier decode; an empty beatFrames is also what tells StateTransition
    // that chords may change at any frame.
    beatFrames.clear();
    frameBeats.clear();
    if (hasBeats)
        setBeatGrid (beats);
    // Built after setBeatGrid and anew for each decode, so that its cursor begins at the first
    // beat.
    StateTransition transition (templates.getNumChords(), beatFrames);
    decoder->decodeStoredEmissions (transition);
}

// Joins runs of neighbours with the same triad into one segment that starts with the first, covers
// all their frames and takes the state of the longest part. Two such segments of 4 and 6 frames
// become one of 10 with the second's state.
std::vector<Viterbi::Segment>
Chromagram2ChordSequenceMapper::mergeSegments (const std::vector<Viterbi::Segment>& input) const
{
    if (input.empty())
        return input;
    std::vector<Viterbi::Segment> segments (input);
    segments.push_back (segments.back()); // sentinel: never output, never joined
    const int m = static_cast<int> (segments.size());
    std::vector<Viterbi::Segment> merged;
    int runLength = 0;
    for (int i = 0; i <= m - 2; ++i)
    {
        const Chord& x = templates.getChord (segments[static_cast<size_t> (i)].state);
        const Chord& y = templates.getChord (segments[static_cast<size_t> (i + 1)].state);
        // No run can be open here: the segment before a no chord fails the test below and closes
        // its run.
        if (isNoChordName (x))
        {
            merged.push_back (segments[static_cast<size_t> (i)]);
            continue;
        }
        // The bound on i keeps the last real segment from joining the sentinel, a copy of itself
        // whose triad would match.
        if (!isNoChordName (y) && shareTriad (x, y) && i < m - 2)
        {
            ++runLength;
            continue;
        }
        if (runLength > 0)
        {
            Viterbi::Segment joined = segments[static_cast<size_t> (i - runLength)];
            // The copy already holds the first part's frames, which the loop adds again.
            joined.numFrames = 0;
            int longest = -1;
            for (int j = i - runLength; j <= i; ++j)
            {
                const auto& part = segments[static_cast<size_t> (j)];
                joined.numFrames += part.numFrames;
                // Strictly greater, so among equally long parts the earliest gives the chord.
                if (part.numFrames > longest)
                {
                    longest = part.numFrames;
                    joined.state = part.state;
                }
            }
            merged.push_back (joined);
            runLength = 0;
        }
        else
        {
            merged.push_back (segments[static_cast<size_t> (i)]);
        }
    }
    return merged;
}

void Chromagram2ChordSequenceMapper::getResult (HarvikResult& result, bool merge) const
{
    std::vector<Viterbi::Segment> segments = decoder->getSegments();
    if (merge)
        segments = mergeSegments (segments);

    // The states' chords are made once; every alternative shares its state's.
    std::vector<HarvikGlobals::Chord> chords;
    // Indexed by state, as addAlternatives expects.
    chords.reserve (static_cast<size_t> (templates.getNumChords()));
    for (int q = 0; q < templates.getNumChords(); ++q)
        chords.emplace_back (static_cast<const Chord&> (templates.getChord (q)));

    for (const auto& segment : segments)
    {
        // With beats, a segment at frame 0 keeps time 0 whether or not a beat falls there; later
        // ones take the exact beat time, not the rounded frame's.
        float time = 0.0f;
        if (!hasBeats)
            time = frameTimes[static_cast<size_t> (segment.startFrame)];
        else if (segment.startFrame != 0)
        {
            const int beat = frameBeats[static_cast<size_t> (segment.startFrame)];
            // A start frame with no beat has no time to report, so the segment is left out
            // together with its alternatives.
            if (beat == -1)
                continue;
            time = beats[static_cast<size_t> (beat)];
        }
        // Both calls run for each reported segment, so chords and alternatives are added in step.
        addChordEntry (result, segment, time);
        addAlternatives (result, segment, time, chords);
    }
}

void Chromagram2ChordSequenceMapper::addChordEntry (HarvikResult& result, const Viterbi::Segment& segment,
                                                    float time) const
{
    const HarvikGlobals::Chord chord (static_cast<const Chord&> (templates.getChord (segment.state)));
    // For a joined segment the score is asked for the full run and the winning state.
    result.addChord (HarvikResult::ChordEntry (time, chord, decoder->getSegmentScore (segment)));
}

void Chromagram2ChordSequenceMapper::addAlternatives (HarvikResult& result, const Viterbi::Segment& segment,
                                                      float time,
                                                      const std::vector<HarvikGlobals::Chord>& chords) const
{
    const int numStates = templates.getNumChords();
    std::vector<float> scores (static_cast<size_t> (numStates));
    std::vector<int> states (static_cast<size_t> (numStates));
    decoder->getSegmentScores (segment, scores.data());
    for (int q = 0; q < numStates; ++q)
        states[static_cast<size_t> (q)] = q;
    // Exchange sort, descending: equal scores keep a fixed, reproducible order. Position i's value is
    // held aside while j runs, exchanged as the sort exchanges positions i and j.
    for (int i = 0; i + 1 < numStates; ++i)
    {
        float held = scores[static_cast<size_t> (i)];
        int heldState = states[static_cast<size_t> (i)];
        for (int j = i + 1; j < numStates; ++j)
        {
            const float other = scores[static_cast<size_t> (j)];
            // The strict comparison leaves equal scores unexchanged, but the result is not that of
            // a stable sort: scores 1, 1, 2 for states 0, 1, 2 end as states 2, 1, 0. Another sort
            // could reorder ties.
            if (held < other)
            {
                scores[static_cast<size_t> (j)] = held;
                std::swap (heldState, states[static_cast<size_t> (j)]);
                held = other;
            }
        }
        scores[static_cast<size_t> (i)] = held;
        states[static_cast<size_t> (i)] = heldState;
    }

    // A single state has nothing to offer besides itself.
    HarvikResult::EntryList alternatives;
    // The lower bound matters for zero states, where -1 would convert to a huge size.
    alternatives.reserve (static_cast<size_t> (std::max (numStates - 1, 0)));
    const Chord& decoded = templates.getChord (segment.state);
    for (int r = 1; r < numStates; ++r)
    {
        int state = states[static_cast<size_t> (r)];
        // The path may settle on a state that does not score highest. The decoded chord is then
        // replaced by the top state, which rank 0 would otherwise leave out. With states 2, 5, 1
        // scoring 0.9, 0.6, 0.3 and 5 decoded, the list is 2 at 0.6 and 1 at 0.3: scores follow
        // the rank and stay in descending order.
        if (static_cast<const Chord&> (templates.getChord (state)) == decoded)
            state = states[0];
        alternatives.push_back (std::make_unique<HarvikResult::ChordEntry> (
            time, chords[static_cast<size_t> (state)], scores[static_cast<size_t> (r)]));
    }
    // The entries are uniquely owned, so the list is moved; it must not be used here afterwards.
    result.addAlternatives (std::move (alternatives));
}
