#include <dsp/harvik/Viterbi.h>

#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <new>

Viterbi::Viterbi (int numStatesIn, int numFramesIn, int observationLengthIn, bool normaliseIn)
    : numStates (std::max (numStatesIn, 0)), numFrames (std::max (numFramesIn, 0)),
      observationLength (std::max (observationLengthIn, 0)), normalise (normaliseIn)
{
    ostfInitCpuDispatch (-1);
    if (numFrames > 0)
    {
        emissions.init (numFrames, numStates);
        forward.init (numFrames, numStates);
        backPointers.init (numFrames, numStates);
    }
    initial.init (1, numStates, true);
    for (int s = 0; s < numStates; ++s)
        initial[0][s] = 1.0f;
    observation.init (1, observationLength, true);
    work.init (1, numStates, true);
    normalisedEmissions.init (1, numStates, true);
    moved.init (1, numStates, true);
    movedOrder.init (1, numStates, true);
}

void* Viterbi::operator new (std::size_t size)
{
    void* p = ostfMalloc (static_cast<int> (size), 8);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void Viterbi::operator delete (void* p)
{
    ostfFree (p);
}

void Viterbi::normaliseInPlace (float* v) const
{
    double sum = 0.0;
    for (int s = 0; s < numStates; ++s)
        sum += std::fabs (v[s]);
    ostfMulC (v, 1.0f / static_cast<float> (sum), numStates);
}

void Viterbi::pickBest (const float* w, float& best, int& bestIndex) const
{
    ostfMaxIndex (w, &best, &bestIndex, numStates);
}

void Viterbi::forwardHolding (const float* previous, const float* v, float* current, int* pointers)
{
    // Every other state's work value is 0 · previous · v, a zero when both are finite, so a positive
    // product of the state with itself is the only largest value. Anything else is left to the full
    // comparison, which settles ties and non-finite values as it always does.
    bool finite = true;
    for (int l = 0; l < numStates; ++l)
        finite = finite && std::isfinite (previous[l]);
    float* w = work[0];
    for (int k = 0; k < numStates; ++k)
    {
        const float own = 1.0f * previous[k] * v[k];
        if (finite && std::isfinite (v[k]) && own > 0.0f)
        {
            current[k] = own;
            pointers[k] = k;
            continue;
        }
        for (int l = 0; l < numStates; ++l)
            w[l] = (l == k ? 1.0f : 0.0f) * previous[l] * v[k];
        pickBest (w, current[k], pointers[k]);
    }
}

void Viterbi::forwardStayOrMove (float stay, float move, const float* previous, const float* v,
                                 float* current, int* pointers)
{
    // The full table's work value of l for k is rows[l][k] · previous[l] · v[k], with rows[l][k] = move
    // for l != k: the first product is the same for every k, so it is taken once per frame.
    float* m = moved[0];
    bool ordered = true; // every moved value a finite number of at least 0
    for (int l = 0; l < numStates; ++l)
    {
        m[l] = move * previous[l];
        ordered = ordered && std::isfinite (m[l]) && m[l] >= 0.0f;
    }

    // A rounded product with the same factor v[k] > 0 never falls where the other factor rises, so
    // along the states of falling moved values the products fall or stay equal: the largest is the
    // first state's other than k, and the states of an equal product follow it directly. The last
    // of equal largest values is the pick, as pickBest would make it over the whole row.
    int* order = movedOrder[0];
    const int numLeading = std::min (numStates, numLeadingStates);
    if (ordered)
    {
        for (int l = 0; l < numStates; ++l)
            order[l] = l;
        std::partial_sort (order, order + numLeading, order + numStates,
                           [m] (int a, int b) { return m[a] > m[b]; });
    }

    float* w = work[0];
    for (int k = 0; k < numStates; ++k)
    {
        const float vk = v[k];
        const float own = stay * previous[k] * vk;
        if (ordered && vk > 0.0f && std::isfinite (vk) && std::isfinite (own))
        {
            int best = -1;
            float largest = 0.0f;
            int j = 0;
            for (; j < numLeading; ++j)
            {
                const int l = order[j];
                if (l == k)
                    continue;
                const float product = m[l] * vk;
                if (best < 0)
                    largest = product;
                else if (product != largest)
                    break;
                best = std::max (best, l);
            }
            // Settled when the equal products ended among the leading states or every state leads.
            if (j < numLeading || numLeading == numStates)
            {
                if (best < 0 || own > largest || (own == largest && k > best))
                {
                    current[k] = own;
                    pointers[k] = k;
                }
                else
                {
                    current[k] = m[best] * vk;
                    pointers[k] = best;
                }
                continue;
            }
        }
        for (int l = 0; l < numStates; ++l)
            w[l] = m[l] * vk;
        w[k] = own;
        pickBest (w, current[k], pointers[k]);
    }
}

bool Viterbi::decode (const CTimeSeries<float>& observations, Obs2Emission& emission,
                      StateTransition& transition)
{
    setEmissions (observations, emission);
    return decodeStoredEmissions (transition);
}

void Viterbi::setEmissions (const CTimeSeries<float>& observations, Obs2Emission& emission)
{
    decoded = false;
    numFrames = std::min (numFrames, observations.getNumFrames());
    float* x = observation[0];
    for (int i = 0; i < numFrames && numStates > 0; ++i)
    {
        if (i % stopStride == 0)
            stop.throwIfRequested();
        if (observations.getNumValues() == observationLength)
            observations.getValues (i, x);
        emission.getEmissions (i, x, emissions[i], numStates);
    }
}

bool Viterbi::decodeStoredEmissions (StateTransition& transition)
{
    if (numStates == 0)
    {
        decoded = true;
        return true;
    }

    if (numFrames > 0)
    {
        float* first = forward[0];
        std::copy (emissions[0], emissions[0] + numStates, first);
        if (normalise)
            normaliseInPlace (first);
        ostfMul (first, initial[0], numStates);
    }

    float* v = normalisedEmissions[0];
    float* w = work[0];
    for (int i = 1; i < numFrames; ++i)
    {
        if (i % stopStride == 0)
            stop.throwIfRequested();
        // Normalised here, not stored: on a long song every table of frames and states is tens of
        // megabytes, and this is a pass over each frame's values once.
        std::copy (emissions[i], emissions[i] + numStates, v);
        if (normalise)
            normaliseInPlace (v);
        const float* previous = forward[i - 1];
        float* current = forward[i];
        int* pointers = backPointers[i];
        const auto rule = transition.getFrameRule (i);
        switch (rule.kind)
        {
        case StateTransition::FrameRule::hold:
            forwardHolding (previous, v, current, pointers);
            break;
        case StateTransition::FrameRule::stayOrMove:
            forwardStayOrMove (rule.stay, rule.move, previous, v, current, pointers);
            break;
        case StateTransition::FrameRule::table:
            for (int k = 0; k < numStates; ++k)
            {
                for (int l = 0; l < numStates; ++l)
                    w[l] = rule.rows[l][k] * previous[l] * v[k];
                pickBest (w, current[k], pointers[k]);
            }
            break;
        case StateTransition::FrameRule::perPair:
        default:
            for (int k = 0; k < numStates; ++k)
            {
                for (int l = 0; l < numStates; ++l)
                    w[l] = transition.getTransition (l, k, i) * previous[l] * v[k];
                pickBest (w, current[k], pointers[k]);
            }
            break;
        }
        float sum = 0.0f;
        for (int k = 0; k < numStates; ++k)
            sum += current[k];
        if (sum != 0.0f)
            normaliseInPlace (current);
        else
            // Nothing survived this frame: carry the previous beliefs rather than fail.
            std::copy (previous, previous + numStates, current);
    }
    decoded = true;
    return true;
}

bool Viterbi::getPath (std::vector<int>& path) const
{
    if (!decoded)
        return false;
    path.assign (static_cast<size_t> (numFrames), 0);
    if (numFrames == 0 || numStates == 0)
        return true;
    float best = 0.0f;
    int state = 0;
    ostfMaxIndex (forward[numFrames - 1], &best, &state, numStates);
    path[static_cast<size_t> (numFrames - 1)] = state;
    for (int i = numFrames - 1; i > 0; --i)
    {
        state = backPointers[i][state];
        path[static_cast<size_t> (i - 1)] = state;
    }
    return true;
}

std::vector<Viterbi::Segment> Viterbi::getSegments() const
{
    std::vector<Segment> segments;
    std::vector<int> path;
    if (!getPath (path) || path.empty() || numStates == 0)
        return segments;
    int start = 0;
    for (int i = 1; i <= numFrames; ++i)
        if (i == numFrames || path[static_cast<size_t> (i)] != path[static_cast<size_t> (start)])
        {
            segments.push_back ({start, i - start, path[static_cast<size_t> (start)]});
            start = i;
        }
    return segments;
}

float Viterbi::getSegmentScore (const Segment& segment) const
{
    return getSegmentScore (segment, segment.state);
}

float Viterbi::getSegmentScore (const Segment& segment, int state) const
{
    if (segment.numFrames <= 0)
        return 0.0f;
    float sum = 0.0f;
    for (int i = segment.startFrame; i < segment.startFrame + segment.numFrames; ++i)
        sum += std::log (emissions[i][state]);
    return std::exp (sum / static_cast<float> (segment.numFrames));
}

void Viterbi::getSegmentScores (const Segment& segment, float* scores) const
{
    if (segment.numFrames <= 0)
    {
        std::fill (scores, scores + numStates, 0.0f);
        return;
    }
    // Frame by frame over all states: every state's sum takes its logs in the same order as alone.
    std::fill (scores, scores + numStates, 0.0f);
    for (int i = segment.startFrame; i < segment.startFrame + segment.numFrames; ++i)
    {
        const float* values = emissions[i];
        for (int s = 0; s < numStates; ++s)
            scores[s] += std::log (values[s]);
    }
    for (int s = 0; s < numStates; ++s)
        scores[s] = std::exp (scores[s] / static_cast<float> (segment.numFrames));
}

void Viterbi::getStateProbabilities (float* const* out) const
{
    for (int i = 0; i < numFrames; ++i)
        std::copy (forward[i], forward[i] + numStates, out[i]);
}

void Viterbi::setInitialProbabilities (const float* probabilities)
{
    std::copy (probabilities, probabilities + numStates, initial[0]);
}
