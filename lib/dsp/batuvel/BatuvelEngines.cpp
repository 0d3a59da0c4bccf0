/*
 * Turns blocks of multi-channel audio into beats, tempo and a downbeat, through two engines that
 * share one base. Samples first go through process, which feeds the onset detector and keeps a
 * mono sum. Then analyse (or setPreAnalysisResult, from a stored record) has the tracker learn
 * tempo hypotheses, or takes them over, and trackBeats fills the beat lists that the getters read.
 * The tracker works directly on the detector's onset list and on m_beats[0], while the learned
 * hypotheses are copied into the engine, since each analysis replaces the tracker. CBatuvel takes
 * its tempo estimate from a loop finder, CBatuvel3 from overlapping downbeat windows, which may
 * run on a helper thread that must be joined before m_downbeat or its result is touched.
 */
#include <dsp/batuvel/BatuvelEngines.h>

#include <dsp/batuvel/BatuvelResult.h>
#include <dsp/batuvel/ChannelPointers.h>
#include <dsp/batuvel/LoopFinder.h>
#include <dsp/batuvel/TempoLimits.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

using namespace ostBatuvel;

namespace
{
// Each beat list is allocated for this many marks when the engine is built.
constexpr int kBeatListCapacity = 8192;

using ostBatuvel::detail::validChannels;

// Far beyond the slowest beat of any song (over six minutes at 44.1 kHz), far inside the int range.
constexpr float kLongestPeriod = 16777216.0f;
// The tracker keeps every tempo within these; the grid fitted to the beats is worked out from
// their tempi.
using ostBatuvel::detail::kHighestTempo;
using ostBatuvel::detail::kLowestTempo;

// A pre-analysis handed back (it comes from a stored record, so it may be damaged) must be one the
// tracker could have made: onsets at non-negative, non-decreasing positions and finite values
// throughout. Distances between out-of-order positions overflowed, and non-finite values reached
// the tracker's float-to-int conversions.
bool usablePreAnalysis (const BeatMark* marks, int numMarks, const TempoHypothesis* hypotheses,
                        float sharpness)
{
    if (!std::isfinite (sharpness))
        return false;
    for (int i = 0; i < numMarks; ++i)
    {
        const BeatMark& m = marks[i];
        // Equal neighbouring positions pass, only a step backwards is refused.
        if (m.position < 0 || (i > 0 && m.position < marks[i - 1].position) || !std::isfinite (m.strength) ||
            !std::isfinite (m.third) || !std::isfinite (m.fourth))
            return false;
    }
    // Each hypothesis keeps one of the tracker's period factors and a period of at most
    // kLongestPeriod samples: the tracker derives the periods from the factors, and the steps
    // from the periods.
    for (int i = 0; i < CBeatTrackIf::kNumHypotheses; ++i)
    {
        const TempoHypothesis& h = hypotheses[i];
        for (const float v :
             {h.position, h.period, h.next, h.factor, h.inverseFactor, h.tempo, h.score, h.match})
            if (!std::isfinite (v))
                return false;
        // The factor must equal a table entry exactly, with no tolerance.
        if (std::find (std::begin (CBeatTrack::kFactors), std::end (CBeatTrack::kFactors), h.factor) ==
                std::end (CBeatTrack::kFactors) ||
            !(h.period > 0.0f && h.period <= kLongestPeriod) ||
            !(h.tempo >= kLowestTempo && h.tempo <= kHighestTempo))
            return false;
    }
    return true;
}

// Channel sums (not means) of frames [offset, offset + n) into out.
void sumChannels (const float* const* channels, int numChannels, int offset, int n, float* out)
{
    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][offset + i];
        out[i] = sum;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Factory
// ---------------------------------------------------------------------------------------------

int CBatuvel_If::createInstance (CBatuvel_If*& out, int sampleRate, int channels, int engine,
                                 float windowSeconds)
{
    // Cleared before the checks, so after a refusal the caller holds null and not an old pointer.
    out = nullptr;
    if (engine != 0 && engine != 1)
        return kBadArgument;
    // The onset detector refuses these; the factory reports any failure to build as one code.
    if (sampleRate < kMinSampleRate || channels < 1)
        return kNoMemory;
    // The constructors throw bad_alloc for a refused detector or window length as well as for lack
    // of memory, so one handler covers them.
    try
    {
        if (engine == 0)
            out = new CBatuvel (sampleRate, channels);
        else
            out = new CBatuvel3 (sampleRate, channels, windowSeconds);
    }
    catch (const std::bad_alloc&)
    {
        out = nullptr;
        return kNoMemory;
    }
    return kOk;
}

// Deletes through the concrete class and nulls the caller's pointer, so a second call with the
// same variable gets kBadArgument instead of deleting twice.
int CBatuvel_If::destroyInstance (CBatuvel_If*& instance)
{
    if (instance == nullptr)
        return kBadArgument;
    if (auto* engine = dynamic_cast<CBatuvel*> (instance))
    {
        delete engine;
        instance = nullptr;
    }
    else if (auto* engine3 = dynamic_cast<CBatuvel3*> (instance))
    {
        delete engine3;
        instance = nullptr;
    }
    return kOk;
}

const char* CBatuvel_If::getVersion()
{
    return kVersion;
}

const char* CBatuvel_If::getBuildDate()
{
    return kBuildDate;
}

// ---------------------------------------------------------------------------------------------
// Common engine
// ---------------------------------------------------------------------------------------------

CBatuvelEngineBase::CBatuvelEngineBase (int sampleRate, int channels, int anchorForRestart, bool snapOnTrack,
                                        int numBeatLists)
    : m_sampleRate (sampleRate), m_channels (channels), m_restartAnchor (anchorForRestart),
      m_snapOnTrack (snapOnTrack), m_numBeatLists (numBeatLists)
{
    ostfInitCpuDispatch (-1);
    COnsetTracking* detector = nullptr;
    if (createOnsetTracker (detector, sampleRate, channels, 0, 1, nullptr, 0) != kOk)
        throw std::bad_alloc();
    m_detector = static_cast<COnsetTrackingIntern*> (detector);
    try
    {
        for (int i = 0; i < numBeatLists; ++i)
        {
            m_beats[i] = new CBeatMarks();
            if (m_beats[i]->allocate (kBeatListCapacity) != kOk)
                throw std::bad_alloc();
        }
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so the detector and
        // the lists made so far have to be freed here.
        for (auto*& beats : m_beats)
            deleteIfSet (beats);
        COnsetTracking* d = m_detector;
        destroyOnsetTracker (d);
        throw;
    }
}

CBatuvelEngineBase::~CBatuvelEngineBase()
{
    // The tracker goes first because it was built on the detector's onset list and on m_beats[0].
    deleteIfSet (m_tracker);
    COnsetTracking* d = m_detector;
    destroyOnsetTracker (d);
    for (auto*& beats : m_beats)
        deleteIfSet (beats);
}

// Makes the tracker on first need. It reads the detector's onsets and writes its beats to
// m_beats[0], and it must be given the stop request here because one set earlier is known only to
// the engine.
void CBatuvelEngineBase::buildTrackerIfMissing()
{
    if (m_tracker == nullptr)
    {
        m_tracker = new CBeatTrack (m_detector->getOnsetList(), m_beats[0], m_tempo, m_sampleRate);
        m_tracker->setStopRequest (m_stop);
    }
}

// The request is kept as well as passed on, so trackers built later by learn or
// buildTrackerIfMissing receive it too.
void CBatuvelEngineBase::setStopRequest (ostf::StopRequest request)
{
    m_stop = request;
    if (m_tracker != nullptr)
        m_tracker->setStopRequest (request);
}

void CBatuvelEngineBase::clearBeatLists()
{
    // Only the first m_numBeatLists entries were allocated: one for CBatuvel, two for CBatuvel3.
    for (int i = 0; i < m_numBeatLists; ++i)
        m_beats[i]->reset();
}

// Copies the hypotheses into the engine because they must outlive the tracker they came from:
// learn deletes that tracker, and later restarts begin from m_stored.
void CBatuvelEngineBase::storeHypotheses (const TempoHypothesis* hypotheses, float sharpness)
{
    std::copy (hypotheses, hypotheses + CBeatTrackIf::kNumHypotheses, m_stored);
    m_storedSharpness = sharpness;
}

// Learns the tempo hypotheses of the whole song with a fresh tracker, so nothing carries over from
// an earlier one. The detector has to be finished first, as the tracker reads its onset list.
// m_analysed is set last: a stop thrown on the way leaves it as it was.
void CBatuvelEngineBase::learn (float tempo)
{
    m_stop.throwIfRequested();
    m_detector->finish();
    deleteIfSet (m_tracker);
    m_tracker = new CBeatTrack (m_detector->getOnsetList(), m_beats[0], tempo, m_sampleRate);
    m_tracker->setStopRequest (m_stop);
    // Learning runs with weight 0; both analyseSong methods set 0.05 once they are done.
    m_tracker->setStrengthWeight (0.0f);
    m_tracker->setAdaptiveSmoothing (true);
    m_tracker->learnHypotheses(); // initialises
    m_tracker->learnHypotheses(); // the learning pass
    const TempoHypothesis* hypotheses = nullptr;
    float sharpness = 1.0f;
    m_tracker->getHypotheses (&hypotheses, &sharpness);
    storeHypotheses (hypotheses, sharpness);
    m_analysed = true;
}

// A sharpness of 0 asks for the ordinary restart with the stored value. Another value overrides it
// and is remembered in m_sharpnessSetting. Both begin from the hypotheses in m_stored, so repeated
// tracking runs start alike.
void CBatuvelEngineBase::restartTracker (float sharpness, int anchor)
{
    if (sharpness == 0.0f)
    {
        m_tracker->restart (m_tempo, m_stored, m_storedSharpness, anchor, m_snapOnTrack);
    }
    else
    {
        m_sharpnessSetting = sharpness;
        m_tracker->restartWithSharpness (m_tempo, sharpness, m_stored, m_storedSharpness, anchor);
    }
}

// Tracks the song in two passes, backward and then forward. Without an analysis, or with six
// onsets or fewer, it returns kOk and leaves the lists as they are, so kOk alone does not promise
// beats.
int CBatuvelEngineBase::trackBeats (float sharpness, int anchor, bool useAnchor, bool adaptiveSmoothing)
{
    if (!m_analysed || m_detector->getNumOnsets() <= 6)
        return kOk;
    // The engine may swap the anchor and switch useAnchor on here, so this has to come before the
    // first restart and before useAnchor is tested.
    anchor = anchorForTracking (anchor, &useAnchor);
    buildTrackerIfMissing();
    restartTracker (sharpness, anchor);
    clearBeatLists();
    m_tracker->setAdaptiveSmoothing (adaptiveSmoothing);
    try
    {
        m_tracker->trackBackward();
        // With an anchor, both passes start from it and their beats are joined. Without one, the
        // backward beats are dropped and the tracker is not restarted, so the forward pass goes on
        // from the state the backward pass left.
        if (useAnchor)
            restartTracker (sharpness, anchor); // the beats before the anchor stay
        else
            clearBeatLists();
        m_tracker->trackForward();
        // Kept inside the try block, so a stop raised here also empties the lists.
        afterTracking();
    }
    catch (const ostf::Stopped&)
    {
        // Half a track is no result.
        clearBeatLists();
        return kStopped;
    }
    return kOk;
}

// Before an analysis the tempo is only remembered, and trackBeats passes it on when it restarts
// the tracker. After one, the tracker restarts at once from the stored hypotheses.
int CBatuvelEngineBase::setTempo (float tempo)
{
    buildTrackerIfMissing();
    m_tempo = tempo;
    if (m_analysed)
        m_tracker->restart (tempo, m_stored, m_storedSharpness, m_restartAnchor, false);
    return kOk;
}

// Each output is optional and skipped when null. The hypotheses are not copied: the pointer leads
// to m_stored, whose contents change with the next analysis or the next record handed in.
int CBatuvelEngineBase::getPreAnalysisResult (const BeatMark** marks, int* numMarks,
                                              const TempoHypothesis** hypotheses, int* numHypotheses,
                                              std::int32_t* exponent, int* downbeatPosition, int* barLength)
{
    if (!m_analysed)
        return kNotYetPossible;
    if (marks != nullptr)
        *marks = m_detector->getOnsetMarks();
    if (numMarks != nullptr)
        *numMarks = m_detector->getNumOnsets();
    if (hypotheses != nullptr)
        *hypotheses = m_stored;
    if (numHypotheses != nullptr)
        *numHypotheses = CBeatTrackIf::kNumHypotheses;
    // The sharpness travels as an integer bit pattern; setPreAnalysisResult turns it back with
    // batuvelConfidenceValue.
    if (exponent != nullptr)
        *exponent = batuvelConfidenceBits (m_storedSharpness);
    // The base knows no downbeat. CBatuvel3 passes null for these two and fills them itself.
    if (downbeatPosition != nullptr)
        *downbeatPosition = 0;
    if (barLength != nullptr)
        *barLength = 0;
    return kOk;
}

// Averages the tempi around the most frequent one, so outliers do not pull the result. With bins
// of 5 and a window of 10, the tempi 118, 120, 121 and 140 fall into bins 0, 0, 1 and 4. Bin 0 is
// fullest, the window runs from 115.5 to 125.5, and the result is the mean of the first three,
// about 119.7. An empty list gives 0.
float CBatuvelEngineBase::histogramTempo (const CBeatMarks& beats, float binWidth, float windowWidth) const
{
    const int n = beats.getNumMarks();
    if (n == 0)
        return 0.0f;
    const BeatMark* marks = beats.data();
    float lowest = marks[0].third, highest = marks[0].third;
    for (int i = 1; i < n; ++i)
    {
        lowest = std::min (lowest, marks[i].third);
        highest = std::max (highest, marks[i].third);
    }
    // The tracker keeps tempi within 10 ... 1000, so 256 bins of 5 cover any spread.
    std::array<int, 256> counts{};
    const int bins = std::clamp (static_cast<int> ((highest - lowest) / binWidth + 1.5f), 1, 256);
    int fullest = 0;
    for (int i = 0; i < n; ++i)
    {
        const int bin =
            std::clamp (static_cast<int> ((marks[i].third - lowest) / binWidth + 0.5f), 0, bins - 1);
        ++counts[static_cast<size_t> (bin)];
    }
    // The strict comparison lets the slower tempo win when two bins are equally full.
    for (int b = 1; b < bins; ++b)
        if (counts[static_cast<size_t> (b)] > counts[static_cast<size_t> (fullest)])
            fullest = b;
    // A bin is centred on its tempo, so its lower edge lies half a bin below. Both callers pass a
    // window of two bins, which takes in the next higher bin too.
    const float from = lowest + fullest * binWidth - 0.5f * binWidth;
    const float to = from + windowWidth;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (marks[i].third >= from && marks[i].third <= to)
        {
            sum += marks[i].third;
            ++count;
        }
    return count > 0 ? static_cast<float> (sum / count) : 0.0f;
}

int CBatuvelEngineBase::getResult (CBatuvelResultIf* result, int track) const
{
    if (result == nullptr)
        return kBadArgument;
    // Refused values leave the previous ones in the result.
    const int n = getNumBeats (track);
    result->setDownbeatIndex (getDownbeatIndex (0, track));
    result->setTempo (getAverageTempo (track));
    result->setBeatsPerBar (getBeatsPerBar (track));
    // Room for the beats is made before the loop stores them by index.
    result->allocateBeats (n);
    const float rate = static_cast<float> (m_sampleRate);
    for (int i = 0; i < n; ++i)
    {
        Beat beat;
        // Positions leave the engine in seconds here: sample 88200 at 44100 Hz becomes 2.0.
        if (getBeat (&beat, i, track) == kOk)
            result->setBeat (i, static_cast<float> (beat.position) / rate, beat.tempo, beat.confidence);
    }
    return kOk;
}

// ---------------------------------------------------------------------------------------------
// CBatuvel
// ---------------------------------------------------------------------------------------------

CBatuvel::CBatuvel (int sampleRate, int channels)
    : CBatuvelEngineBase (sampleRate, channels, 0, false, 1), m_capacity (kBufferSeconds * sampleRate)
{
    // One channel is enough, since append stores the sum of all input channels.
    m_buffer.init (1, m_capacity, true);
}

CBatuvel::~CBatuvel() = default;

int CBatuvel::reset()
{
    m_tempo = 0.0f;
    m_sharpnessSetting = 1.0f;
    m_buffered = 0;
    m_dropped = 0;
    m_trimmed = false;
    m_analysed = false;
    m_detector->clearOnsets();
    clearBeatLists();
    m_detector->reset();
    // The analysis frees the buffer, so its length tells whether it must be made again.
    if (m_buffer.getLength() != m_capacity)
        m_buffer.init (1, m_capacity, true);
    if (m_tracker != nullptr)
        m_tracker->restart (0.0f, m_stored, m_storedSharpness, m_restartAnchor, false);
    return kOk;
}

// Keeps the mono audio for the loop finder. Until the first onset the buffer slides and holds the
// newest samples; once trimmed it only fills up, and what no longer fits is ignored. The caller
// passes at most m_capacity frames.
void CBatuvel::append (const float* const* channels, int offset, int frames)
{
    if (m_buffer.getLength() != m_capacity)
        return; // freed by analyse
    float* buffer = m_buffer[0];
    if (m_trimmed)
    {
        // Trimmed at the first onset: the buffer fills up to the 24 s that follow it.
        const int n = std::min (frames, m_capacity - m_buffered);
        sumChannels (channels, m_channels, offset, n, buffer + m_buffered);
        m_buffered += n;
        return;
    }
    // With room for 100 samples, 80 held and 50 arriving, the oldest 30 go and the buffer ends up
    // full. As frames never exceeds m_capacity, drop cannot exceed m_buffered.
    if (m_buffered + frames > m_capacity)
    {
        const int drop = m_buffered + frames - m_capacity;
        std::memmove (buffer, buffer + drop, sizeof (float) * static_cast<size_t> (m_buffered - drop));
        m_buffered -= drop;
        // m_dropped is the song position of the buffer's first sample; process needs it to place
        // an onset in the buffer.
        m_dropped += drop;
    }
    sumChannels (channels, m_channels, offset, frames, buffer + m_buffered);
    m_buffered += frames;
}

int CBatuvel::process (const float* const* channels, int frames)
{
    if (frames < 0 || (frames > 0 && !validChannels (channels, m_channels)))
        return kBadArgument;
    for (int done = 0; done < frames;)
    {
        // Slices no longer than the buffer keep the arithmetic in append within range.
        const int n = std::min (frames - done, m_capacity);
        append (channels, done, n);
        std::array<const float*, 64> pointers{};
        const float* const* piece = channels;
        if (done > 0)
        {
            // Offsets into the caller's channels; more than 64 channels are fed whole.
            if (m_channels <= 64)
            {
                for (int c = 0; c < m_channels; ++c)
                    pointers[static_cast<size_t> (c)] = channels[c] + done;
                piece = pointers.data();
            }
        }
        m_detector->process (piece, n);
        done += n;

        // Happens once per song, at the first onset. With the onset at 60000 and m_dropped at
        // 20000, 40000 samples are cut and m_dropped becomes 60000.
        if (!m_trimmed && m_detector->getNumOnsets() > 0 && m_buffer.getLength() == m_capacity)
        {
            // The buffer now starts at the first onset (or at its oldest sample, when the onset
            // lies before what the buffer still holds).
            const long long first = std::clamp (m_detector->getOnsetPosition (0) - m_dropped, 0LL,
                                                static_cast<long long> (m_buffered));
            const int cut = static_cast<int> (first);
            std::memmove (m_buffer[0], m_buffer[0] + cut,
                          sizeof (float) * static_cast<size_t> (m_buffered - cut));
            m_buffered -= cut;
            m_dropped += cut;
            m_trimmed = true;
        }
    }
    return kOk;
}

// True while the buffer is full. This can happen before an onset is found, as the sliding buffer
// fills too; the trim may then make it false again until new audio has refilled it.
bool CBatuvel::isTempoEstimateReady() const
{
    return m_buffered == m_capacity;
}

// Gives 0 for "no tempo": fewer than 4096 samples held, no finder to be had, or the buffer already
// freed by the analysis.
float CBatuvel::loopTempo()
{
    if (m_buffered < 4096 || m_buffer.getLength() != m_capacity)
        return 0.0f;
    CDaLoopa* finder = nullptr;
    createLoopFinder (finder, 3, 2048, 256, m_buffered, m_sampleRate);
    if (finder == nullptr)
        return 0.0f;
    finder->findLoop (m_buffer[0]);
    const float tempo = finder->getLoopTempo();
    deleteLoopFinder (finder);
    return tempo;
}

float CBatuvel::estimateTempo()
{
    m_tempo = loopTempo();
    return m_tempo;
}

// Tracks the beats once and returns their most frequent tempo in whole BPM. It needs learn to have
// run, because trackBeats does nothing before that.
float CBatuvel::measureBeatTempo()
{
    trackBeats (1.1f, 0, false, true);
    const double rate = m_sampleRate;
    // Bins count beat periods in units of 100 samples: 60 * rate / tempo / 100. At 44100 Hz the
    // period for 240 BPM is 110 units and for 50 BPM 529, so offset is 110 and there are 420 bins.
    const int offset = static_cast<int> (std::floor (0.6 * rate / 240.0));
    const int bins = 1 + static_cast<int> (0.6 * rate / 50.0) - offset;
    CTBuffer<int> counts;
    counts.init (1, bins, true);
    bool any = false;
    for (int i = 0; i < m_beats[0]->getNumMarks(); ++i)
    {
        const double tempo = m_beats[0]->data()[i].third;
        if (!(tempo > 50.0 && tempo < 240.0))
            continue;
        // The tempo is cut to one decimal first. At 44100 Hz, 120 BPM gives 26460 / 120 = 220.5,
        // hence 220 units and bin 110.
        const double rounded = std::floor (10.0 * tempo) * 0.1;
        const int bin = static_cast<int> (std::floor (0.6 * rate / rounded)) - offset;
        if (bin >= 0 && bin < bins)
        {
            ++counts[0][bin];
            any = true;
        }
    }
    // No beat between 50 and 240 BPM: the tempo known so far stands.
    if (!any)
        return m_tempo;
    int fullest = 0;
    for (int b = 1; b < bins; ++b)
        if (counts[0][b] > counts[0][fullest])
            fullest = b;
    // Turns the bin back into a tempo. Bin 110 stands for 22000 samples, which is 120.27 BPM at
    // 44100 Hz and is returned as 120.
    return static_cast<float> (std::floor (60.0 * rate / ((fullest + offset) * 100.0)));
}

// Stops travel as exceptions through the steps below and become a status code here.
int CBatuvel::analyse (bool useTempoEstimate)
{
    try
    {
        return analyseSong (useTempoEstimate);
    }
    catch (const ostf::Stopped&)
    {
        return kStopped;
    }
}

int CBatuvel::analyseSong (bool useTempoEstimate)
{
    float tempo = 0.0f;
    if (useTempoEstimate && m_buffered >= 4096)
    {
        // Has to come before the buffer is freed. A slow estimate is doubled, 50 to 100 for
        // example, while 0 stays 0 and means no estimate.
        tempo = loopTempo();
        if (tempo <= 55.0f)
            tempo *= 2.0f;
    }
    // The audio has served its purpose. From here on append returns early and loopTempo gives 0
    // until reset makes the buffer again.
    m_buffer.freeBuffers();
    m_buffered = 0;
    m_tempo = tempo;
    learn (tempo);
    // Halves only the reported tempo; learn has already been given the full one.
    if (m_tempo > 150.0f)
        m_tempo *= 0.5f;
    float beatTempo = measureBeatTempo();
    if (beatTempo > 150.0f)
        beatTempo *= 0.5f;
    // The beats' own tempo replaces the estimate when the two differ by more than 6 %. Against
    // 120, a measured 126 gives 0.95 and changes nothing, while 130 gives about 0.917 and is
    // taken. The test for a positive tempo also guards the division.
    if (m_tempo > 0.0f && 1.0f - std::fabs (m_tempo - beatTempo) / m_tempo < 0.94f)
        m_tempo = beatTempo;
    if (m_tempo <= 55.0f)
        m_tempo *= 2.0f;
    m_tracker->setStrengthWeight (0.05f);
    return kOk;
}

// Takes up a stored analysis in place of analyse. The checks come before the first change, so a
// refused record leaves the engine as it was. The hypotheses must point at kNumHypotheses entries,
// as that many are read whatever count is passed.
int CBatuvel::setPreAnalysisResult (const BeatMark* marks, int numMarks, const TempoHypothesis* hypotheses,
                                    int, std::int32_t exponent, int, int)
{
    if (hypotheses == nullptr || numMarks < 0 || (marks == nullptr && numMarks > 0) ||
        !usablePreAnalysis (marks, numMarks, hypotheses, batuvelConfidenceValue (exponent)))
        return kBadArgument;
    buildTrackerIfMissing();
    // The tracker was built on this same list, so replacing its marks is enough to give it the
    // stored onsets.
    m_detector->getOnsetList()->setMarks (marks, numMarks);
    storeHypotheses (hypotheses, batuvelConfidenceValue (exponent));
    m_tracker->restart (m_tempo, m_stored, m_storedSharpness, m_restartAnchor, false);
    m_analysed = true;
    m_tracker->setStrengthWeight (0.05f);
    return kOk;
}

int CBatuvel::getNumBeats (int) const
{
    return m_analysed ? m_beats[0]->getNumMarks() : 0;
}

float CBatuvel::getAverageTempo (int) const
{
    return histogramTempo (*m_beats[0], 5.0f, 10.0f);
}

int CBatuvel::getDownbeatIndex (int beatsPerBar, int) const
{
    // Here -1 means that there is no downbeat to report; CBatuvel3 answers 0 in that case.
    if (!m_analysed || m_tracker == nullptr)
        return -1;
    return m_tracker->getDownbeatPhase (beatsPerBar);
}

int CBatuvel::getBeat (Beat* beat, int index, int) const
{
    if (beat == nullptr || !m_analysed || index < 0 || index >= m_beats[0]->getNumMarks())
        return kBadArgument;
    // In a beat mark, third holds the tempo and fourth the confidence, which is handed out as a
    // bit pattern.
    const BeatMark& mark = m_beats[0]->data()[index];
    *beat = Beat{mark.position, mark.third, batuvelConfidenceBits (mark.fourth)};
    return kOk;
}

// ---------------------------------------------------------------------------------------------
// CBatuvel3
// ---------------------------------------------------------------------------------------------

CBatuvel3::CBatuvel3 (int sampleRate, int channels, float windowSeconds)
    : CBatuvelEngineBase (sampleRate, channels, 1, true, 2), m_windowSeconds (windowSeconds)
{
    // The negated test refuses NaN as well. The upper bound keeps twice the window, the size of
    // the buffer, within the int range. The base is complete by now, so its destructor frees the
    // detector and the lists when this throws.
    if (!(windowSeconds > 0.0f) || windowSeconds * sampleRate > 1.0e8f)
        throw std::bad_alloc(); // reported as a failure to build
    // For a 10 s window at 44100 Hz the window holds 441000 samples and the buffer 882001. Moving
    // on by 99 % of a window gives the overlap.
    m_windowLength = static_cast<int> (windowSeconds * sampleRate);
    m_windowAdvance = static_cast<int> ((windowSeconds - 0.01f * windowSeconds) * sampleRate);
    m_capacity = static_cast<int> (2.0f * windowSeconds * sampleRate) + 1;
    m_buffer.init (1, m_capacity, true);
    if (CDownbeat::createInstance (m_downbeat, sampleRate, 1, 0) != kOk)
        throw std::bad_alloc();
    m_best.beatsPerBar = 8;
    // The onsets are read only at a window's end and at the analysis, so the detector's spectra can
    // be shared with a helper thread; without a thread to be had it works alone.
    try
    {
        m_detector->setSpectrumThreads (2);
    }
    catch (const std::system_error&)
    {
    }
}

CBatuvel3::~CBatuvel3()
{
    // The helper thread works with m_downbeat, so it must have ended before that is destroyed;
    // destroying a std::thread that is still joinable would end the program.
    abandonWindowAnalysis();
    CDownbeat::destroyInstance (m_downbeat);
}

int CBatuvel3::reset()
{
    // Comes first because the thread may still be using m_downbeat and m_pending. Its result
    // belongs to the old song and is dropped.
    abandonWindowAnalysis();
    m_tempo = 0.0f;
    m_sharpnessSetting = 1.0f;
    m_buffered = 0;
    m_windowOffset = 0;
    m_windows = 0;
    m_downbeatPosition = 0;
    m_analysed = false;
    m_tracked = false;
    m_detector->clearOnsets();
    clearBeatLists();
    m_detector->reset();
    m_downbeat->reset();
    m_best = DownbeatResult{};
    m_gridTempo = 0.0f;
    if (m_tracker != nullptr)
        m_tracker->restart (0.0f, m_stored, m_storedSharpness, m_restartAnchor, false);
    return kOk;
}

// A window already in flight is left alone; append reads the new setting at the next window.
void CBatuvel3::setConcurrentAnalysis (bool concurrent)
{
    m_concurrentWindows = concurrent;
    m_detector->setSpectrumThreads (concurrent ? 2 : 1);
}

void CBatuvel3::append (const float* const* channels, int offset, int frames)
{
    const int limit = static_cast<int> (1.5f * m_windowSeconds * m_sampleRate);
    // A window is analysed once more than one and a half would be held. With a window of 100 and
    // pieces of 50, this happens when 150 are held: samples 0 to 99 are analysed, 99 are moved
    // out, and 51 plus the new 50 remain. A full window is therefore present whenever this branch
    // runs.
    if (m_buffered + frames > limit)
    {
        analyseWindow (m_windowLength, m_concurrentWindows);
        // Consecutive windows overlap by 1 %.
        const int advance = std::min (m_windowAdvance, m_buffered);
        std::memmove (m_buffer[0], m_buffer[0] + advance,
                      sizeof (float) * static_cast<size_t> (m_buffered - advance));
        m_buffered -= advance;
        // Song position of the buffer's first sample, which tells the downbeat analyser where a
        // window lies.
        m_windowOffset += advance;
    }
    const int n = std::min (frames, m_capacity - m_buffered);
    sumChannels (channels, m_channels, offset, n, m_buffer[0] + m_buffered);
    m_buffered += n;
}

int CBatuvel3::process (const float* const* channels, int frames)
{
    if (frames < 0 || (frames > 0 && !validChannels (channels, m_channels)))
        return kBadArgument;
    // The detector gets the whole block before a window is analysed, because analyseWindow hands
    // over the onsets found so far.
    m_detector->process (channels, frames);
    // Pieces of at most half a window keep every append inside the buffer.
    const int piece = std::max (m_windowLength / 2, 1);
    // The step is at least 1 even for a tiny window, otherwise this loop would not move on.
    for (int done = 0; done < frames; done += piece)
        append (channels, done, std::min (piece, frames - done));
    return kOk;
}

// Analyses the first length samples of the buffer, either in place or on a helper thread. At most
// one window is in flight, since the one before is joined first. The range and the onsets are set
// on the calling thread; the helper then only feeds the audio and fetches the result.
void CBatuvel3::analyseWindow (int length, bool concurrently)
{
    // The downbeat analyser is the one in flight.
    completeWindowAnalysis();
    m_detector->flush();
    // Counted even when the range is refused below; analyseSong uses the count to see whether a
    // window was tried at all.
    ++m_windows;
    // The onsets found so far, taken here in both cases, so the window sees the same ones.
    m_downbeat->setBeats (m_detector->getOnsetMarks(), m_detector->getNumOnsets());
    if (length <= 0 || m_downbeat->setRange (m_windowOffset, length) != kOk)
        return;
    if (concurrently)
    {
        // The thread reads its own copy, because append shifts m_buffer as soon as this returns.
        if (m_window.getLength() < m_windowLength)
            m_window.init (1, m_windowLength, false);
        std::memcpy (m_window[0], m_buffer[0], sizeof (float) * static_cast<size_t> (length));
        // Set before the thread starts. Afterwards these fields belong to the thread until it is
        // joined, which is why no lock is needed.
        m_pending.analysed = false;
        m_pending.failure = nullptr;
        try
        {
            m_pending.thread = std::thread (
                [this, length]
                {
                    try
                    {
                        m_pending.analysed = runDownbeat (m_window[0], length, m_pending.result);
                    }
                    catch (...)
                    {
                        // An exception leaving a thread's function would end the program, so it is
                        // carried over to completeWindowAnalysis.
                        m_pending.failure = std::current_exception();
                    }
                });
            return;
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the window is analysed in place, as it would be anyway.
        }
    }
    DownbeatResult result;
    if (runDownbeat (m_buffer[0], length, result))
        takeWindowResult (result);
}

// Feeds the window in blocks of 1024, the last one possibly shorter, and returns true only if both
// the analysis and the fetching of the result succeed. It may run on the helper thread, so it must
// not touch other engine state than m_downbeat.
bool CBatuvel3::runDownbeat (const float* window, int length, DownbeatResult& result)
{
    constexpr int kBlock = 1024;
    for (int done = 0; done < length; done += kBlock)
    {
        const float* channel[] = {window + done};
        m_downbeat->process (channel, std::min (kBlock, length - done));
    }
    return m_downbeat->analyse() == kOk && m_downbeat->getResult (&result) == kOk;
}

// Waits for the window in flight and takes its result into m_best and m_tempo. Code that reads or
// replaces these has to call it first, or the late result would be missed or would overwrite the
// new values. It returns at once when no thread is running.
void CBatuvel3::completeWindowAnalysis() const
{
    if (!m_pending.thread.joinable())
        return;
    m_pending.thread.join();
    // The exchange clears the stored exception, so it is thrown once and does not come back at the
    // next call.
    if (m_pending.failure != nullptr)
        std::rethrow_exception (std::exchange (m_pending.failure, nullptr));
    // Const for the readers of the best window; the engine itself is never a const object.
    if (m_pending.analysed)
        const_cast<CBatuvel3*> (this)->takeWindowResult (m_pending.result);
    m_pending.analysed = false;
}

// Waits like completeWindowAnalysis but drops the result and a carried exception, which the
// destructor and reset need.
void CBatuvel3::abandonWindowAnalysis() noexcept
{
    if (m_pending.thread.joinable())
        m_pending.thread.join();
    m_pending.analysed = false;
    m_pending.failure = nullptr;
}

// The reference leads to m_best itself, so later windows can change what it shows.
const DownbeatResult& CBatuvel3::getBestWindow() const
{
    completeWindowAnalysis();
    return m_best;
}

// Keeps the window with the highest product of confidence and strength; on a tie the earlier one
// stays. The bonus for bars divisible by four is stored with the result, so it also counts against
// later windows: 0.5 times 0.4 gives 0.2 without it and 0.3 with it.
void CBatuvel3::takeWindowResult (DownbeatResult result)
{
    if (m_preferFour && result.beatsPerBar % 4 == 0)
        result.strength *= 1.5f;
    if (result.confidence * result.strength > m_best.confidence * m_best.strength)
    {
        m_best = result;
        // Eight beats in a bar of 176400 samples at 44100 Hz give 120 BPM. A result without a bar
        // length leaves the tempo alone and avoids dividing by zero.
        if (result.barLength > 0)
            m_tempo = result.beatsPerBar * 60.0f * m_sampleRate / result.barLength;
    }
}

int CBatuvel3::analyse (bool useTempoEstimate)
{
    try
    {
        return analyseSong (useTempoEstimate);
    }
    catch (const ostf::Stopped&)
    {
        return kStopped;
    }
}

int CBatuvel3::analyseSong (bool useTempoEstimate)
{
    // The result in flight has to be in before m_best is read. Of the audio left over, only more
    // than a full window is worth another analysis, unless no window was analysed yet, as with a
    // short song.
    completeWindowAnalysis();
    // Before the last window's analysis and the detector's tail: neither looks on its way.
    m_stop.throwIfRequested();
    // Waited for at once: nothing else to do meanwhile.
    if (m_buffered > m_windowLength || m_windows == 0)
        analyseWindow (std::min (m_buffered, m_windowLength), false);
    // With fewer than four onsets learn is not run, so kOk does not mean that there is a result;
    // m_analysed stays as it was.
    if (m_detector->getNumOnsets() < 4)
        return kOk;
    // Becomes the default anchor for trackBeats. It is a copy because a caller's anchor may
    // replace it, while m_best keeps the analysed position.
    m_downbeatPosition = m_best.downbeatPosition;
    float tempo = 0.0f;
    if (useTempoEstimate && m_best.barLength > 0)
    {
        tempo = m_best.beatsPerBar * 60.0f * m_sampleRate / m_best.barLength;
        // Brings the tempo into the range from 65 to 165 by octaves: 200 becomes 100 and 60
        // becomes 120.
        while (tempo > 165.0f)
            tempo *= 0.5f;
        while (tempo < 65.0f)
            tempo *= 2.0f;
    }
    m_tempo = tempo;
    learn (tempo);
    if (m_tempo > 180.0f)
        m_tempo *= 0.5f;
    m_tracker->setStrengthWeight (0.05f);
    // Beats of an earlier tracking do not belong to this analysis; the lists stay empty until
    // trackBeats fills them.
    clearBeatLists();
    return kOk;
}

// May block until the window in flight is done, as its result can still change the tempo.
float CBatuvel3::getTempo() const
{
    completeWindowAnalysis();
    return m_tempo;
}

float CBatuvel3::estimateTempo()
{
    completeWindowAnalysis();
    // Moves m_tempo itself into 65 to 180, so 200 becomes 100 and 50 becomes 100. Zero must stay
    // out, because doubling it would never end.
    if (m_tempo > 0.0f)
    {
        while (m_tempo > 180.0f)
            m_tempo *= 0.5f;
        while (m_tempo < 65.0f)
            m_tempo *= 2.0f;
    }
    return m_tempo;
}

int CBatuvel3::getPreAnalysisResult (const BeatMark** marks, int* numMarks,
                                     const TempoHypothesis** hypotheses, int* numHypotheses,
                                     std::int32_t* exponent, int* downbeatPosition, int* barLength)
{
    completeWindowAnalysis();
    // The base gets null for the last two outputs so that it does not write its zeros. They are
    // filled from m_best and not from m_downbeatPosition, so an anchor passed to trackBeats does
    // not end up in the record.
    const int status = CBatuvelEngineBase::getPreAnalysisResult (marks, numMarks, hypotheses, numHypotheses,
                                                                 exponent, nullptr, nullptr);
    if (status != kOk)
        return status;
    if (downbeatPosition != nullptr)
        *downbeatPosition = m_best.downbeatPosition;
    if (barLength != nullptr)
        *barLength = m_best.barLength;
    return kOk;
}

int CBatuvel3::setPreAnalysisResult (const BeatMark* marks, int numMarks, const TempoHypothesis* hypotheses,
                                     int, std::int32_t exponent, int downbeatPosition, int barLength)
{
    if (hypotheses == nullptr || numMarks < 0 || (marks == nullptr && numMarks > 0) ||
        !usablePreAnalysis (marks, numMarks, hypotheses, batuvelConfidenceValue (exponent)))
        return kBadArgument;
    // A window still in flight could otherwise replace the record's downbeat later on.
    completeWindowAnalysis();
    m_detector->flush();
    buildTrackerIfMissing();
    m_detector->getOnsetList()->setMarks (marks, numMarks);
    storeHypotheses (hypotheses, batuvelConfidenceValue (exponent));
    m_tracker->restart (m_tempo, m_stored, m_storedSharpness, m_restartAnchor, false);
    m_best.downbeatPosition = downbeatPosition;
    m_best.barLength = barLength;
    m_downbeatPosition = downbeatPosition;
    m_analysed = true;
    m_tracker->setStrengthWeight (0.05f);
    return kOk;
}

// An anchor of 0 means that none was given: the known downbeat is used, and anchoring is switched
// on if that is not 0 either. Another anchor becomes the new downbeat position, which
// getBeatsPerBar, getDownbeatIndex and fitGrid then count from.
int CBatuvel3::anchorForTracking (int anchor, bool* useAnchor)
{
    m_tracked = true;
    if (anchor == 0)
    {
        anchor = m_downbeatPosition;
        if (anchor != 0)
            *useAnchor = true;
    }
    m_downbeatPosition = anchor;
    return anchor;
}

// Walks forward until the next beat is no nearer, which relies on rising positions; on a tie the
// earlier beat wins. For beats at 0, 500 and 1000, position 700 gives index 1. An empty list also
// gives 0, so a caller that reads the beat must check the count first.
int CBatuvel3::nearestBeat (const CBeatMarks& beats, int position) const
{
    const int n = beats.getNumMarks();
    const BeatMark* marks = beats.data();
    int i = 0;
    while (i + 1 < n && std::llabs (static_cast<long long> (marks[i + 1].position) - position) <
                            std::llabs (static_cast<long long> (marks[i].position) - position))
        ++i;
    return i;
}

int CBatuvel3::getNumBeats (int track) const
{
    return m_analysed && m_tracked ? list (track).getNumMarks() : 0;
}

float CBatuvel3::getAverageTempo (int track) const
{
    // Track 1 is the fitted grid and has a single tempo; the tracked beats need the histogram.
    if (track == 1)
        return m_gridTempo;
    return histogramTempo (*m_beats[0], 10.0f, 20.0f);
}

int CBatuvel3::getBeatsPerBar (int track) const
{
    const CBeatMarks& beats = list (track);
    if (!m_analysed || beats.getNumMarks() == 0)
        return 0;
    // Counts the beats between the downbeat and the place one bar later. Beats 22050 samples apart
    // and a bar of 88200 give 4.
    const int i = nearestBeat (beats, m_downbeatPosition);
    const int j = nearestBeat (beats, beats.getPosition (i) + m_best.barLength);
    int n = j - i;
    // Zero has to leave here: it is divisible by 12, and the loop below would never end.
    if (n <= 0)
        return 0;
    // Pulses per bar: a bar of 24 pulses counts 8, of 12 counts 4; long bars are halved.
    while (n % 12 == 0)
        n /= 3;
    while (n > 10 && n % 2 == 0)
        n /= 2;
    return n;
}

int CBatuvel3::getDownbeatIndex (int beatsPerBar, int track) const
{
    if (!m_analysed)
        return 0;
    // A count of 0 asks for the engine's own. If the beat nearest the downbeat has index 6 and a
    // bar has 4, the result is 2: bars start at beats 2, 6, 10 and so on.
    if (beatsPerBar == 0)
        beatsPerBar = getBeatsPerBar (track);
    if (beatsPerBar <= 0)
        return 0;
    return nearestBeat (list (track), m_downbeatPosition) % beatsPerBar;
}

int CBatuvel3::getBeat (Beat* beat, int index, int track) const
{
    const CBeatMarks& beats = list (track);
    if (beat == nullptr || !m_analysed || index < 0 || index >= beats.getNumMarks())
        return kBadArgument;
    const BeatMark& mark = beats.data()[index];
    *beat = Beat{mark.position, mark.third, batuvelConfidenceBits (mark.fourth)};
    return kOk;
}

// Lays an evenly spaced grid over the tracked beats and stores it in the second list. It first
// finds the period at which the beats best repeat, then the offset at which the grid meets them
// best, and finally writes marks up to the last tracked beat. It needs the tracked beats in
// m_beats[0].
void CBatuvel3::fitGrid()
{
    CBeatMarks& grid = *m_beats[1];
    // Emptied before the checks, so that when there is nothing to fit no earlier grid is left.
    grid.reset();
    const CBeatMarks& tracked = *m_beats[0];
    const int n = tracked.getNumMarks();
    const float averageTempo = getAverageTempo (0);
    if (n < 2 || !(averageTempo > 0.0f))
        return;
    const BeatMark* beats = tracked.data();
    const double rate = m_sampleRate;
    // At a tempo of 120 and 44100 Hz this is 11025 samples; m_gridTempo is worked out below with
    // the same formula turned round.
    const double basePeriod = 30.0 * rate / averageTempo;
    const double halfWidth = 0.01 * rate; // 10 ms
    // A triangular weight: 1 for an exact hit, 0.5 at 5 ms and 0 from 10 ms on.
    auto window = [halfWidth] (double d)
    { return std::fabs (d) < halfWidth ? 1.0 - std::fabs (d) / halfWidth : 0.0; };

    double meanConfidence = 0.0;
    for (int i = 0; i < n; ++i)
        meanConfidence += beats[i].fourth;
    // Only beats about as confident as the average or better count as a match in score.
    const double threshold = 0.99 * meanConfidence / n;

    // How well the beats repeat after a span of S samples: the nearest beat to each beat + S.
    auto score = [&] (long long span)
    {
        double sum = 0.0;
        int nearest = 0;
        for (int k = 1; k < n; ++k)
        {
            const long long target = beats[k].position + span;
            // The targets rise with k, so nearest never has to go back and one score costs a
            // single walk over the beats.
            while (nearest + 1 < n && std::llabs (beats[nearest + 1].position - target) <
                                          std::llabs (beats[nearest].position - target))
                ++nearest;
            const double d = static_cast<double> (target - beats[nearest].position);
            if (beats[nearest].fourth >= threshold && std::fabs (d) <= halfWidth)
                sum += window (d);
        }
        return sum;
    };

    // Search the span of 32 pulses within +-1 % by narrowing steps.
    long long low = static_cast<long long> (32.0 * basePeriod * 0.99);
    // For a period of 11025 the search starts at 352800 samples and reaches about 3528 to either
    // side.
    long long high = static_cast<long long> (32.0 * basePeriod * 1.01);
    long long mid = (low + high) / 2;
    long long step = mid - low;
    double sLow = score (low), sMid = score (mid), sHigh = score (high);
    do
    {
        // Shrinks the step to three quarters, rounded. Above 2 each round makes it smaller (5, 4,
        // 3, 2), so the loop ends even when the scores never settle.
        step = static_cast<long long> (std::floor (0.75 * step + 0.5));
        // When the middle is best, both ends close in on it. Otherwise the better end wins and the
        // middle moves halfway towards it. If neither end is strictly best, nothing moves and only
        // the step shrinks.
        if (sMid > sHigh && sMid > sLow)
        {
            low = mid - step;
            high = mid + step;
            sLow = score (low);
            sHigh = score (high);
        }
        else
        {
            if (sLow > sMid && sLow > sHigh)
            {
                high = mid;
                sHigh = sMid;
                mid = (mid + low) / 2;
                sMid = score (mid);
            }
            if (sHigh > sMid && sLow < sHigh)
            {
                low = mid;
                sLow = sMid;
                mid = (mid + high) / 2;
                sMid = score (mid);
            }
        }
    } while (std::llabs (low - mid) > 2 && step > 2);

    // Measuring over 32 pulses makes the period accurate to 1/32 of a sample, so the error adds up
    // slowly over a long grid.
    const double period = mid / 32.0;
    // With a period of 0 the loops that set the phase and write the grid would not end.
    if (!(period > 0.0))
        return;
    m_gridTempo = static_cast<float> (30.0 * rate / period);

    // Phase: the offset whose grid lies closest to the tracked beats, counted from the downbeat.
    const int g = nearestBeat (tracked, m_downbeatPosition) + 1;
    const int k = static_cast<int> (m_downbeatPosition / period);
    // Below any possible sum, so offset 0 is taken even if no beat lies near a line.
    double bestSum = -1.0;
    int bestOffset = 0;
    for (int h = 0; h < period + 1; ++h)
    {
        // Each offset goes through every beat: on a long song the search takes a while.
        if (h % kOffsetsBetweenStopLooks == 0)
            m_stop.throwIfRequested();
        double sum = 0.0;
        for (int m = 1; m < n; ++m)
        {
            // Lines that would pair with a beat before the first or after the last one use that
            // end beat.
            const int index = std::clamp (g - k + m - 1, 0, n - 1);
            const long long gridPosition = static_cast<long long> (m * period + h + 0.5);
            sum += window (static_cast<double> (beats[index].position - gridPosition));
        }
        if (sum > bestSum)
        {
            bestSum = sum;
            bestOffset = h;
        }
    }
    // Going back two periods and then forward to the first value not below 0 gives the earliest
    // line in the song. Offset 5900 comes back as 5900, while an offset of one whole period
    // becomes 0.
    double phase = bestOffset - 2.0 * period;
    while (phase < 0.0)
        phase += period;
    phase = std::floor (phase + 0.5);

    // The grid is gathered first and stored at once: the list grows by one mark per added mark,
    // which copied it for every beat of a long grid (a damaged record's grid of a million beats
    // held the program for minutes).
    const int last = beats[n - 1].position;
    std::vector<BeatMark> marks;
    for (int m = 0;; ++m)
    {
        // Each position is computed from the start and not from the previous mark, so rounding
        // does not add up.
        const int position = static_cast<int> (phase + m * period + 0.5);
        marks.push_back (BeatMark{position, 1.0f, m_gridTempo, 1.0f});
        // Checked after the mark is added: the grid has at least one mark and ends at or just
        // after the last tracked beat.
        if (position >= last)
            break;
    }
    // The first mark makes the list's own storage (a planned list takes only its planned count),
    // then the whole grid replaces it in one step.
    grid.addMark (marks[0].position, marks[0].strength, marks[0].third, marks[0].fourth);
    grid.setMarks (marks.data(), static_cast<int> (marks.size()));
}
