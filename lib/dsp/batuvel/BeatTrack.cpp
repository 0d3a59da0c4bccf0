/*
 * Follows the beat through a list of onsets with several tempo hypotheses whose periods are fixed
 * multiples of one base period. A step writes the main hypothesis' pulse as a beat, scores the
 * hypotheses against their nearest onsets, and lets the best one correct the base period and the
 * position that they all share. The learning pass runs as onsets arrive and starts from the first
 * intervals, while a restart takes stored hypotheses instead. The backward pass leaves the
 * hypotheses at the earliest beat it found, ready for the forward pass. None of the passes empties
 * the beat list.
 */
#include <dsp/batuvel/BeatTrack.h>

#include <dsp/batuvel/TempoLimits.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

using namespace ostBatuvel;

namespace
{
using ostBatuvel::detail::kHighestTempo;
using ostBatuvel::detail::kLowestTempo;

// A hypothesis' position as a whole sample, held within the int range: positions come from
// restored pre-analyses too, and one far outside a song must not overflow the conversion.
int samplePosition (float position)
{
    const double x = std::floor (static_cast<double> (position));
    // The negated comparison is also true for NaN, which therefore ends at the lowest int instead
    // of reaching the cast.
    if (!(x > static_cast<double> (std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    return x < static_cast<double> (std::numeric_limits<int>::max()) ? static_cast<int> (x)
                                                                     : std::numeric_limits<int>::max();
}

// A base period is half a quarter note in samples, hence the 30 instead of 60: 120 quarter notes
// per minute at 44100 Hz give 11025. The highest tempo sets the shortest period.
float clampBasePeriod (float basePeriod, float sampleRate)
{
    const float shortest = 30.0f * sampleRate / kHighestTempo;
    const float longest = 30.0f * sampleRate / kLowestTempo;
    if (!(basePeriod >= shortest)) // also catches NaN
        return shortest;
    return std::min (basePeriod, longest);
}

float fractionalPart (float x)
{
    return x - std::floor (x);
}
} // namespace

// Language versions before C++17 need this definition outside the class, because the array's
// elements are accessed at run time.
constexpr float CBeatTrack::kFactors[];

// The factors must be in place before findIndices() looks for them. Starting periods and positions
// are worked out later, by initialise() or a restart.
CBeatTrack::CBeatTrack (CBeatMarks* onsets, CBeatMarks* beats, float tempoHint, int sampleRate)
    : m_onsets (onsets), m_beats (beats), m_sampleRate (static_cast<float> (sampleRate)),
      m_tempoHint (tempoHint)
{
    for (int i = 0; i < kNumHypotheses; ++i)
    {
        m_hyp[i].factor = kFactors[i];
        m_hyp[i].inverseFactor = 1.0f / kFactors[i];
    }
    findIndices();
}

// Turns a failed allocation into a status code; out is null in that case.
int createBeatTrack (CBeatTrack*& out, CBeatMarks* onsets, CBeatMarks* beats, float tempoHint, int sampleRate)
{
    out = nullptr;
    try
    {
        out = new CBeatTrack (onsets, beats, tempoHint, sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return kNoMemory;
    }
    return kOk;
}

// Finds the hypothesis with factor exactly 1, which supplies the beats, and the one with the
// largest factor, whose pulses lie furthest apart. Both indices must be found again whenever the
// hypotheses are replaced. Without a factor of 1, index 0 serves as main.
void CBeatTrack::findIndices()
{
    m_main = 0;
    m_slowest = 0;
    for (int i = 0; i < kNumHypotheses; ++i)
    {
        if (m_hyp[i].factor == 1.0f)
        {
            m_main = i;
            break;
        }
    }
    for (int i = 1; i < kNumHypotheses; ++i)
        if (m_hyp[i].factor > m_hyp[m_slowest].factor)
            m_slowest = i;
}

// Positions must be set before this call, because the next pulse is placed one period away from
// them, in the direction of the pass.
void CBeatTrack::setAllPeriods (float basePeriod, bool backward)
{
    for (auto& h : m_hyp)
    {
        h.period = h.factor * basePeriod;
        h.next = backward ? h.position - h.period : h.position + h.period;
    }
}

// With five onsets or fewer it returns before m_started is set, so the next learnHypotheses()
// tries again.
void CBeatTrack::initialise()
{
    const int count = m_onsets->getNumMarks();
    if (count <= 5)
        return;

    float basePeriod = 0.0f;
    float initialScore = 0.4f;
    if (m_tempoHint != 0.0f)
    {
        basePeriod = 30.0f * m_sampleRate / m_tempoHint;
    }
    else
    {
        // At 44100 Hz an interval of 5000 samples means 264.6 quarter notes per minute; adding a
        // second one gives 132.3 and ends the grouping. With six onsets the interval at index 5
        // does not exist, and its -1 is raised to 0.
        basePeriod = static_cast<float> (m_onsets->getInterval (0));
        // Onsets faster than 180 quarter notes per minute are grouped, by up to five more intervals.
        for (int extra = 1; extra <= 5 && basePeriod > 0.0f && 30.0f * m_sampleRate / basePeriod > 180.0f;
             ++extra)
            basePeriod += static_cast<float> (std::max (m_onsets->getInterval (extra), 0));
        if (basePeriod > 0.0f)
        {
            // Doubling stops at 200 or below, so it cannot fall under 80 and set off the halving.
            // In the other direction, 33000 samples at 44100 Hz (about 40) become 16500 (about
            // 80.2).
            while (30.0f * m_sampleRate / basePeriod > 200.0f)
                basePeriod *= 2.0f;
            while (30.0f * m_sampleRate / basePeriod < 80.0f)
                basePeriod = std::floor (basePeriod * 0.5f);
        }
        // First intervals of 13000 and 10000 give a ratio of 1.3 and a starting score of 0.3; a
        // larger fraction is capped at 0.4.
        const float second = static_cast<float> (m_onsets->getInterval (1));
        if (second > 0.0f)
            initialScore =
                std::min (0.4f, fractionalPart (static_cast<float> (m_onsets->getInterval (0)) / second));
    }
    // Coinciding onsets can leave a period of 0 here. The clamp raises it to the shortest period,
    // which keeps the tempo division below from dividing by zero.
    basePeriod = clampBasePeriod (basePeriod, m_sampleRate);

    const float start = static_cast<float> (m_onsets->getPosition (0));
    for (int i = 0; i < kNumHypotheses; ++i)
    {
        TempoHypothesis& h = m_hyp[i];
        h.lastOnset = 0;
        h.position = start;
        h.factor = kFactors[i];
        h.inverseFactor = 1.0f / kFactors[i];
        h.period = h.factor * basePeriod;
        h.next = h.position + h.period;
        h.tempo = 30.0f * m_sampleRate / basePeriod;
        h.score = initialScore;
        h.match = 0.0f;
    }
    findIndices();
    m_started = true;
}

// The share of the old score that survives a step. In adaptive mode it is 0.98 from tempo 140
// upwards, 0.955 at 120 and 0.9 at 100 or below, so scores react faster at slow tempos.
float CBeatTrack::getScoreSmoothing() const
{
    if (!m_adaptiveSmoothing)
        return 0.98f;
    const float x = std::max (0.0f, 140.0f - m_hyp[m_main].tempo) / 40.0f;
    return std::max (0.9f, 0.98f - 0.1f * x * x);
}

// The share of the old tempo that survives an adaptation: in adaptive mode 0.7 from tempo 160
// upwards, rising to about 0.755 at 100.
float CBeatTrack::getTempoSmoothing (float tempo) const
{
    if (!m_adaptiveSmoothing)
        return 0.9f;
    const float y = std::max (0.0f, 160.0f - tempo) * 0.0039f;
    return y * y + 0.7f;
}

// Updates the scores of the hypotheses and returns the best one whose onset lies beyond start in
// the direction of the pass. The candidate's index stays negative when no hypothesis moves on to a
// new onset.
CBeatTrack::Candidate CBeatTrack::score (int start, Pass pass)
{
    const float beta = getScoreSmoothing();
    const float w = m_strengthWeight;
    const float mainPeriod = m_hyp[m_main].period;
    const bool backward = pass == Pass::backward;

    Candidate best;
    float bestScore = 0.0f;
    for (int i = 0; i < kNumHypotheses; ++i)
    {
        TempoHypothesis& h = m_hyp[i];
        const int target = samplePosition (h.next);
        // The search walks forward only, so the backward pass has to begin at the first onset. A
        // hypothesis without an onset in reach keeps its old score and match.
        const int d = m_onsets->findNearest (backward ? 0 : start, target);
        if (d == -1)
            continue;

        const float delta = static_cast<float> (m_onsets->getPosition (d)) - h.next;
        const float distance = std::fabs (delta);
        float match = 0.0f;
        // An onset counts only within one main period and one period of the hypothesis itself;
        // otherwise the match stays 0 and the score decays. With weight 0.5, strength 0.6 and an
        // onset a tenth of a period off, m is 0.8 * 0.9 = 0.72.
        if (distance < mainPeriod && distance < h.period)
        {
            const float strength = std::max (m_onsets->getStrength (d), 0.0f);
            const float m = (1.0f - w + strength * w) * (1.0f - distance / h.period);
            int exponent = 0;
            // The binary exponent stands in for log2 of m, so its product with the sharpness
            // estimates the exponent of the power before pow is called.
            std::frexp (m, &exponent);
            // pow would underflow to 0 (or overflow) far beyond where the floor value lies.
            if (std::fabs (static_cast<float> (exponent) * m_sharpness) >= 1000.0f)
                match = kTinyMatch;
            else
                match = std::max (std::pow (m, m_sharpness), kTinyMatch);
        }
        h.match = match;
        h.score = (1.0f - beta) * match + beta * h.score;
        if (i == m_main)
            m_currentOnset = d;

        // An onset at or behind start is no progress. The test for a negative index lets the first
        // candidate in even when its score is 0.
        const bool onTheWay = backward ? d < start : d > start;
        if (onTheWay && (best.index < 0 || h.score > bestScore))
        {
            best.index = i;
            // The sign is turned in the backward pass so that a positive delta means "further
            // along than expected" in both directions and lengthens the period.
            best.delta = backward ? -delta : delta;
            bestScore = h.score;
        }
        h.lastOnset = d;
    }
    return best;
}

// Brings the hypotheses to one new position and base period, either by a small correction or by a
// jump. The loops below also write to the hypothesis that best refers to, so the values needed
// from it are read beforehand.
void CBeatTrack::update (const Candidate& candidate, Pass pass)
{
    // Without a candidate the main hypothesis carries on at its own period.
    const int t = candidate.index >= 0 ? candidate.index : m_main;
    const float delta = candidate.index >= 0 ? candidate.delta : 0.0f;
    const TempoHypothesis& best = m_hyp[t];
    const float u = best.score;
    // Dividing out the factor makes the hypotheses comparable: a period of 22050 at factor 2 is a
    // base period of 11025.
    const float basePeriod = std::floor (best.inverseFactor * best.period);
    const bool backward = pass == Pass::backward;
    const bool learning = pass == Pass::learn;

    // The sharpness exponent rises while the scores are high, so good hypotheses sharpen.
    {
        const float scoreForSharpness = learning ? u : m_hyp[m_main].score;
        const float base = learning ? 1.0f : m_baseSharpness;
        // The lower bound keeps the division below finite when the score reaches 1. With score
        // 0.5, base 1 and an old sharpness of 1, the new one is 0.1 / 0.25 + 0.9 = 1.3.
        const float miss = std::max ((1.0f - scoreForSharpness) * (1.0f - scoreForSharpness), 1.0e-12f);
        m_sharpness = std::min (50.0f, 0.1f * base / miss + 0.9f * m_sharpness);
    }
    const float gamma = getTempoSmoothing (best.tempo);

    float correction = 0.0f;
    float error = 0.0f;
    // An uncertain or poorly matched hypothesis corrects the period less, and its delta is scaled
    // to the base period by the inverse factor.
    const float weight = best.inverseFactor * u * best.match;
    if (learning)
    {
        correction = std::floor (delta * weight);
        error = std::fabs (delta) * weight;
    }
    else
    {
        // Unlike in learning, the error ignores score and match here, so a large deviation leads
        // to a jump even if its correction would be small.
        error = std::floor (best.inverseFactor * std::fabs (delta));
        correction = delta * weight;
        if (std::fabs (correction) < kTinyMatch)
            correction = std::copysign (kTinyMatch, correction);
    }

    // The better the score, the less deviation is tolerated: a quarter of the base period up to
    // score 0.2, a tenth at 0.5. Both formulas meet at 0.2.
    const float tolerance = basePeriod * (u > 0.2f ? 0.05f / u : 0.25f);
    if (error > tolerance)
    {
        // Too far off to adapt: jump a whole pulse at the best hypothesis' tempo.
        const float position = std::floor (m_hyp[m_main].next);
        const float tempo = best.tempo;
        // The jump rebuilds the period from the smoothed tempo, so a single odd correction has
        // limited influence on it.
        const float newBase = clampBasePeriod (30.0f * m_sampleRate / tempo, m_sampleRate);
        for (auto& h : m_hyp)
        {
            h.position = position;
            h.tempo = tempo;
        }
        setAllPeriods (newBase, backward);
        if (learning)
            m_sharpness = 1.0f;
    }
    else
    {
        const float position =
            backward ? best.position - basePeriod : std::floor (basePeriod + best.position);
        // A base period of 11025, a delta of 200 and a weight of 0.4 give 11105 samples, about
        // 119.1 quarter notes per minute. The period takes the correction at once, while the tempo
        // is smoothed.
        const float newBase = clampBasePeriod (basePeriod + correction, m_sampleRate);
        const float newTempo = 30.0f * m_sampleRate / newBase;
        for (auto& h : m_hyp)
        {
            h.position = position;
            h.tempo = (1.0f - gamma) * newTempo + gamma * h.tempo;
        }
        setAllPeriods (newBase, backward);
    }
}

// An index without an onset yields a strength of -1, which counts as 0.
float CBeatTrack::currentStrength() const
{
    return std::max (m_onsets->getStrength (m_currentOnset), 0.0f);
}

// Taking the root undoes the sharpening exponent: a score of 0.25 at sharpness 2 becomes 0.5. The
// sharpness must stay above 0.
float CBeatTrack::mainConfidence() const
{
    return std::pow (std::max (m_hyp[m_main].score, 0.0f), 1.0f / m_sharpness);
}

// Weights the onset's strength by the gap that follows it. At 44100 Hz, after a gap of 10000
// samples, a following gap of 20000 gives 1, 13000 gives 0.5 and 12000 gives 0.25. A missing gap
// before the onset, reported as -1, gives 1.
float CBeatTrack::salience() const
{
    const float e = 0.025f * m_sampleRate;
    const float after = static_cast<float> (m_onsets->getInterval (m_currentOnset));
    const float before = static_cast<float> (m_onsets->getInterval (m_currentOnset - 1));
    float v = 0.25f;
    if (before + 1.0f == 0.0f || (after + e + 1.0f) / (before + 1.0f) > 2.0f)
        v = 1.0f;
    else if ((after - 2.0f * e + 1.0f) / (before + 1.0f) > 1.0f)
        v = 0.5f;

    const TempoHypothesis& main = m_hyp[m_main];
    const float onset = static_cast<float> (m_onsets->getPosition (m_currentOnset));
    // An onset half a period or more away from the pulse does not belong to it, and the beat gets
    // salience 0.
    if (m_currentOnset >= 0 && std::fabs (onset - main.position) < 0.5f * main.period)
        return v * currentStrength();
    return 0.0f;
}

// The beat is written before scoring, because m_currentOnset still belongs to the current pulse;
// score() moves it on to the next. Inserting at the front keeps the beats of the backward pass in
// ascending order.
void CBeatTrack::step (Pass pass)
{
    const TempoHypothesis& main = m_hyp[m_main];
    const int position = samplePosition (main.position);
    if (pass == Pass::learn)
        m_beats->addMark (position, currentStrength(), main.tempo, main.match);
    else if (pass == Pass::forward)
        m_beats->addMark (position, salience(), main.tempo, mainConfidence());
    else
        m_beats->insertMark (0, position, salience(), main.tempo, mainConfidence());

    const Candidate best = score (m_hyp[m_main].lastOnset, pass);
    update (best, pass);
}

// The first call only sets up the hypotheses. Later calls continue from where the last one stopped
// and return -1 while the slowest hypothesis' next pulse is not yet before the last onset.
int CBeatTrack::learnHypotheses()
{
    if (!m_started)
    {
        initialise();
        return kOk;
    }
    const int last = m_onsets->getNumMarks() - 1;
    if (last < 0)
        return kOk;
    const float lastPosition = static_cast<float> (m_onsets->getPosition (last));
    if (m_hyp[m_slowest].next >= lastPosition)
        return -1;
    // The slowest hypothesis sets the limit because its pulse reaches furthest ahead; stopping
    // there leaves onsets for the faster ones to match.
    for (int steps = 0; m_hyp[m_slowest].next < lastPosition && m_hyp[m_slowest].lastOnset != last; ++steps)
    {
        if (steps % kStepsBetweenStopLooks == 0)
            m_stop.throwIfRequested();
        step (Pass::learn);
    }
    return kOk;
}

int CBeatTrack::trackForward()
{
    const int count = m_onsets->getNumMarks();
    if (count < 2)
        return kOk;
    const float lastPosition = static_cast<float> (m_onsets->getPosition (count - 1));
    for (int steps = 0; m_hyp[m_main].next < lastPosition; ++steps)
    {
        if (steps % kStepsBetweenStopLooks == 0)
            m_stop.throwIfRequested();
        step (Pass::forward);
    }
    const TempoHypothesis& main = m_hyp[m_main];
    // A step writes the position before moving on, so the pulse reached when the loop ends still
    // has to be added.
    m_beats->addMark (samplePosition (main.position), currentStrength(), main.tempo, mainConfidence());
    return kOk;
}

int CBeatTrack::trackBackward()
{
    const int count = m_onsets->getNumMarks();
    if (count < 2)
        return kOk;
    m_currentOnset = count - 1;
    const float mainPeriod = m_hyp[m_main].period;
    for (auto& h : m_hyp)
    {
        h.lastOnset = count - 1;
        // For the main hypothesis at 100000 with period 10000 and next pulse 110000, this gives
        // position 90000 and next pulse 80000, one period further back.
        h.position -= mainPeriod;
        h.next -= 3.0f * h.period;
    }
    for (int steps = 0; std::floor (m_hyp[m_main].position) >= 0.0f && m_currentOnset != -1; ++steps)
    {
        if (steps % kStepsBetweenStopLooks == 0)
            m_stop.throwIfRequested();
        step (Pass::backward);
    }

    // The forward pass starts at the earliest beat found, or on the song's first pulse.
    float start = 0.0f;
    if (m_beats->getNumMarks() > 0)
    {
        start = static_cast<float> (m_beats->getPosition (0));
    }
    else
    {
        start = m_hyp[m_main].position;
        const float period = std::max (m_hyp[m_main].period, 1.0f);
        // Adds whole periods until the pulse is no longer negative: -2500 with a period of 10000
        // becomes 7500.
        if (start < 0.0f)
            start += std::ceil (-start / period) * period;
    }
    for (auto& h : m_hyp)
    {
        h.position = start;
        h.next = start + h.period;
    }
    return kOk;
}

// Anchor 0 asks for a search and a negative one for the first onset. A positive anchor is kept,
// unless it is to be snapped to the nearest onset.
int CBeatTrack::chooseStart (int anchor, bool snapAnchor, bool alwaysKeepPositiveAnchor) const
{
    const int count = m_onsets->getNumMarks();
    if (count <= 0)
        return std::max (anchor, 0);
    if (anchor == 0)
    {
        // A strong onset early in the song, preferably one followed by a longer gap.
        const int from = static_cast<int> (std::floor (0.05 * count));
        const int to = static_cast<int> (std::floor (0.25 * count));
        const float e = 0.025f * m_sampleRate;
        int best = -1;
        float bestValue = 0.0f;
        for (int i = from; i < to; ++i)
        {
            const float after = static_cast<float> (m_onsets->getInterval (i));
            const float before = static_cast<float> (m_onsets->getInterval (i - 1));
            float factor = 0.25f;
            if (before + 1.0f == 0.0f || (after + e + 1.0f) / (before + 1.0f) > 2.0f)
                factor = 1.0f;
            else if ((after - 2.0f * e + 1.0f) / (before + 1.0f) > 1.0f)
                factor = 0.5f;
            const float value = m_onsets->getStrength (i) * factor;
            if (value > bestValue)
            {
                bestValue = value;
                best = i;
            }
        }
        return m_onsets->getPosition (best >= 0 ? best : 0);
    }
    if (anchor < 0)
        return m_onsets->getPosition (0);
    if (!snapAnchor || alwaysKeepPositiveAnchor)
        return anchor;
    const int nearest = m_onsets->findNearest (0, anchor);
    // At or beyond the last onset the nearest onset is the last one.
    return m_onsets->getPosition (nearest >= 0 ? nearest : count - 1);
}

// Measures how well the mean onset gap fits the main period. The hypotheses must be loaded first,
// because the main period is the yardstick.
float CBeatTrack::deriveBaseSharpness (bool snapAnchor, float* integrality) const
{
    const int count = m_onsets->getNumMarks();
    double sum = 0.0;
    for (int i = 0; i + 1 < count; ++i)
        sum += std::max (m_onsets->getInterval (i), 0);
    double mean = sum / std::max (1, count);
    double squares = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double d = m_onsets->getInterval (i) - std::trunc (mean);
        squares += d * d;
    }
    const double mainPeriod = std::max (1.0, static_cast<double> (m_hyp[m_main].period));
    double a = mean / mainPeriod;

    double base = 0.0;
    if (snapAnchor)
    {
        const double nearestWhole = std::floor (a + 0.5);
        const bool regular = std::sqrt (squares) / std::max (1, count) / mainPeriod < 0.015;
        // A mean gap within a tenth of a whole number of main periods counts as fitting: a = 1.05
        // gives a base of about 22.4, and from a = 2 on it is 200. An irregular a = 1.4 gets 5.
        const bool whole = nearestWhole != 0.0 && std::fabs (a / nearestWhole - 1.0) < 0.1;
        if (regular || whole)
        {
            base = 2.0 * std::pow (10.0, std::min (2.0, a));
            a = std::min (2.0, a);
        }
        else
        {
            base = 5.0;
        }
    }
    else
    {
        // Values below 1 are mirrored to just above it at a quarter of the distance: 0.6 becomes
        // 1.1 and gives a base of about 6.3.
        if (a < 1.0)
            a = 1.0 + 0.25 * (1.0 - a);
        a = std::min (2.0, a);
        base = 0.5 * std::pow (10.0, a);
    }
    // One minus the distance to the nearest whole number, so 1.4 gives 0.6; a perfect fit is
    // capped at 0.95.
    if (integrality != nullptr)
        *integrality = static_cast<float> (std::min (0.95, 1.0 - std::fabs (a - std::floor (a + 0.5))));
    return static_cast<float> (std::max (base, 1.0));
}

// Both restarts take the stored hypotheses, and a given tempo overrides their periods.
void CBeatTrack::loadHypotheses (float tempo, const TempoHypothesis* hypotheses, float sharpness)
{
    // The source must hold kNumHypotheses entries and must not be this object's own array from
    // getHypotheses(), since std::copy does not allow that overlap.
    std::copy (hypotheses, hypotheses + kNumHypotheses, m_hyp);
    m_sharpness = sharpness > 0.0f ? sharpness : 1.0f;
    findIndices();
    if (tempo != 0.0f)
    {
        const float base = clampBasePeriod (30.0f * m_sampleRate / tempo, m_sampleRate);
        for (auto& h : m_hyp)
        {
            h.period = h.factor * base;
            h.tempo = tempo;
        }
    }
}

// Uses the periods already loaded and leaves scores and tempos alone.
void CBeatTrack::placeHypotheses (float start)
{
    for (auto& h : m_hyp)
    {
        h.lastOnset = 0;
        h.match = 0.0f;
        h.position = start;
        h.next = start + h.period;
    }
}

int CBeatTrack::restart (float tempo, const TempoHypothesis* hypotheses, float sharpness, int anchor,
                         bool snapAnchor)
{
    if (hypotheses == nullptr)
        return kBadArgument;
    loadHypotheses (tempo, hypotheses, sharpness);
    const float start = static_cast<float> (chooseStart (anchor, snapAnchor, false));
    float integrality = 0.0f;
    // Must follow loadHypotheses(), which sets the main period. The resulting integrality replaces
    // the stored scores below.
    m_baseSharpness = deriveBaseSharpness (snapAnchor, &integrality);
    placeHypotheses (start);
    for (auto& h : m_hyp)
        h.score = integrality;
    m_currentOnset = 0;
    // A learnHypotheses() after a restart therefore begins again with initialise().
    m_started = false;
    return kOk;
}

// Keeps a positive anchor as given and, unlike restart(), also keeps the stored scores; the base
// sharpness comes from the caller.
int CBeatTrack::restartWithSharpness (float tempo, float baseSharpness, const TempoHypothesis* hypotheses,
                                      float sharpness, int anchor)
{
    if (hypotheses == nullptr)
        return kBadArgument;
    loadHypotheses (tempo, hypotheses, sharpness);
    const float start = static_cast<float> (chooseStart (anchor, false, true));
    m_baseSharpness = std::max (baseSharpness, 0.01f);
    placeHypotheses (start);
    m_started = false;
    return kOk;
}

// The pointer refers to the live array, so its values change with later steps. Either argument may
// be null.
int CBeatTrack::getHypotheses (const TempoHypothesis** hypotheses, float* sharpness) const
{
    if (hypotheses != nullptr)
        *hypotheses = m_hyp;
    if (sharpness != nullptr)
        *sharpness = m_sharpness;
    return kNumHypotheses;
}

// Sums strength times confidence over the beats of each possible bar phase and returns the phase
// with the largest sum. With three beats per bar and products 0.2, 0.9, 0.2, 0.3, 0.8, 0.1 the
// sums are 0.5, 1.7 and 0.3, so the phase is 1. Without beats it is 0.
int CBeatTrack::getDownbeatPhase (int beatsPerBar) const
{
    if (beatsPerBar <= 0)
        return 0;
    BeatMark* marks = nullptr;
    m_beats->getMarks (&marks);
    const int count = m_beats->getNumMarks();
    int best = 0;
    float bestSum = 0.0f;
    for (int phase = 0; phase < beatsPerBar; ++phase)
    {
        float sum = 0.0f;
        for (int i = phase; i < count; i += beatsPerBar)
            sum += marks[i].strength * marks[i].fourth;
        // The first phase of equal sums wins.
        if (phase == 0 || sum > bestSum)
        {
            best = phase;
            bestSum = sum;
        }
    }
    return best;
}
