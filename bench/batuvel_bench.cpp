// The beat tracker on two generated 4-minute songs (clicks on every beat, softer off-beat clicks,
// accented downbeats with a kick, one chord per bar): song 0 at 112 quarter notes per minute in
// 4/4, song 1 at 96 in 3/4.
//  - onset detection beside aubio's default onset detector (window 1024, hop 512);
//  - tempo tracking (onsets, then the hypothesis tracker's two passes) beside aubio's tempo
//    detector and qm-dsp's tempo tracker (complex spectral difference, hop 512, TempoTrackV2);
//  - the whole beat tracker as the application drives it (engine 1, 30 s windows: feed, analyse,
//    track, read the result), scored on its quarter-note beats (the pulses in the phase of the
//    downbeat), with the song's downbeats scored too.
//
// Counters: found (onsets or beats), f_measure against the song's clicks or beats (a detection
// within 70 ms of an unmatched truth counts), tempo where the method reports one. The tracker
// follows eighth-note pulses; its quarter-note beats are the pulses of the phase whose beats are
// strongest.

#include <dsp/batuvel/Batuvel.h>
#include <dsp/batuvel/BeatTrack.h>
#include <dsp/batuvel/OnsetTracking.h>
#include <dsp/batuvel/TestSongs.h>

#include <benchmark/benchmark.h>
#if VENDRALL_HAVE_AUBIO
#include <aubio/aubio.h>
#endif
#if VENDRALL_HAVE_QMDSP
#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/TempoTrackV2.h>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr int kBlock = 4096;
constexpr double kTolerance = 0.07; // seconds

// Both songs are generated together on the first call and live until the program ends, so the
// returned reference stays valid. The benchmarks call this before their timing loop, which keeps
// generation out of the measured time. The index is not checked: it must be 0 or 1.
const ostBatuvelTest::Song& song (int index)
{
    static const std::vector<ostBatuvelTest::Song> songs = []
    {
        std::vector<ostBatuvelTest::Song> s;
        ostBatuvelTest::SongSpec spec;
        spec.sampleRate = kRate;
        spec.chords = true;
        spec.offbeatLevel = 0.2;
        spec.tempo = 112.0;
        spec.beatsPerBar = 4;
        // A 4/4 bar at 112 lasts 4 * 60 / 112 = 2.14 s, so 240 s hold about 112 bars; the cast
        // drops any fraction.
        spec.bars = static_cast<int> (240.0 / (4 * 60.0 / 112.0));
        s.push_back (ostBatuvelTest::makeSong (spec));
        // The spec is reused, so sample rate, chords and off-beat level carry over from song 0.
        spec.tempo = 96.0;
        spec.beatsPerBar = 3;
        // Here a bar lasts 3 * 60 / 96 = 1.875 s, which gives 128 bars.
        spec.bars = static_cast<int> (240.0 / (3 * 60.0 / 96.0));
        spec.seed = 2;
        s.push_back (ostBatuvelTest::makeSong (spec));
        return s;
    }();
    return songs[static_cast<size_t> (index)];
}

// F-measure of detections against truth, both in seconds and ascending.
double fMeasure (const std::vector<double>& detected, const std::vector<double>& truth)
{
    // Also keeps the two divisions by size below from dividing by zero.
    if (detected.empty() || truth.empty())
        return 0.0;
    // Marks truths already matched, so two detections near one click score one hit and the second
    // lowers precision.
    std::vector<bool> used (truth.size(), false);
    int hits = 0;
    for (const double d : detected)
    {
        // The binary search relies on truth being ascending. A detection at 1.00 s scans truths
        // from 0.93 to 1.07 s and takes the earliest one still free.
        const auto it = std::lower_bound (truth.begin(), truth.end(), d - kTolerance);
        for (auto t = it; t != truth.end() && *t <= d + kTolerance; ++t)
        {
            const auto i = static_cast<size_t> (t - truth.begin());
            if (!used[i])
            {
                used[i] = true;
                ++hits;
                break;
            }
        }
    }
    const double precision = double (hits) / detected.size();
    const double recall = double (hits) / truth.size();
    // Harmonic mean, with a guard for no hits at all. For example, 8 hits among 10 detections and
    // 16 truths give precision 0.8, recall 0.5 and a result of about 0.62.
    return precision + recall > 0.0 ? 2.0 * precision * recall / (precision + recall) : 0.0;
}

// Called after the timing loop, so the counters describe the last iteration. Both lists are in
// seconds; a tempo of 0 means the method reports none and leaves that counter out.
void report (benchmark::State& state, const std::vector<double>& detected, const std::vector<double>& truth,
             double tempo = 0.0)
{
    state.counters["found"] = static_cast<double> (detected.size());
    state.counters["truth"] = static_cast<double> (truth.size());
    state.counters["f_measure"] = fMeasure (detected, truth);
    if (tempo > 0.0)
        state.counters["tempo"] = tempo;
}

// Feeds the samples as one channel in consecutive blocks, then finishes the detector, which must
// happen before its onsets are read.
void runOnsets (COnsetTracking& detector, const std::vector<float>& samples)
{
    for (size_t start = 0; start < samples.size(); start += kBlock)
    {
        const float* channels[] = {samples.data() + start};
        // The last block is cut to what remains: 10,000 samples go in as 4096, 4096 and 1808.
        detector.process (channels, static_cast<int> (std::min<size_t> (kBlock, samples.size() - start)));
    }
    detector.finish();
}

void BM_BatuvelOnsets (benchmark::State& state)
{
    const auto& s = song (static_cast<int> (state.range (0)));
    std::vector<double> onsets;
    for (auto _ : state)
    {
        COnsetTracking* detector = nullptr;
        createOnsetTracker (detector, kRate, 1, 0, 1, nullptr, 0);
        runOnsets (*detector, s.samples);
        // Cleared in each iteration so that onsets from repeated runs do not pile up and spoil the
        // score.
        onsets.clear();
        // Positions are in samples; dividing by the rate gives the seconds that the song's click
        // times use. They are read out before the detector is destroyed.
        for (int i = 0; i < detector->getNumOnsets(); ++i)
            onsets.push_back (detector->getOnsetPosition (i) / double (kRate));
        destroyOnsetTracker (detector);
    }
    report (state, onsets, s.clickTimes);
}
BENCHMARK (BM_BatuvelOnsets)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_BatuvelTempoTracking (benchmark::State& state)
{
    const auto& s = song (static_cast<int> (state.range (0)));
    std::vector<double> beats;
    double tempo = 0.0;
    for (auto _ : state)
    {
        COnsetTracking* detector = nullptr;
        createOnsetTracker (detector, kRate, 1, 0, 1, nullptr, 0);
        runOnsets (*detector, s.samples);
        CBeatMarks pulses;
        pulses.allocate (8192);
        CBeatTrack tracker (detector->getOnsetList(), &pulses, 0.0f, kRate);
        // The tracker works from the detector's onset list and is given the address of pulses,
        // where the beats are read afterwards. The detector is therefore kept until tracking is
        // over.
        tracker.learnHypotheses();
        tracker.learnHypotheses();
        const TempoHypothesis* h = nullptr;
        float sharpness = 1.0f;
        tracker.getHypotheses (&h, &sharpness);
        // Copied so that restart is given hypotheses held here, not a pointer obtained from the
        // tracker that it restarts.
        const std::vector<TempoHypothesis> stored (h, h + CBeatTrackIf::kNumHypotheses);
        tracker.setStrengthWeight (0.05f);
        tracker.restart (0.0f, stored.data(), sharpness, 0, true);
        pulses.reset();
        tracker.trackBackward();
        // Reset again between the passes, so the marks read below are those of the forward pass.
        pulses.reset();
        tracker.trackForward();

        // Of the two ways to take every second pulse, this picks one: phase 1 yields pulses 1, 3,
        // 5 and so on, turning eighth notes into quarter notes.
        const int phase = tracker.getDownbeatPhase (2);
        beats.clear();
        double tempoSum = 0.0;
        for (int i = phase; i < pulses.getNumMarks(); i += 2)
        {
            beats.push_back (pulses.getPosition (i) / double (kRate));
            // The third value of a mark is its tempo; the reported figure is the mean over the
            // chosen pulses.
            tempoSum += pulses.data()[i].third;
        }
        tempo = beats.empty() ? 0.0 : tempoSum / beats.size();
        destroyOnsetTracker (detector);
    }
    report (state, beats, s.beatTimes, tempo);
}
BENCHMARK (BM_BatuvelTempoTracking)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_BatuvelEngine (benchmark::State& state)
{
    const auto& s = song (static_cast<int> (state.range (0)));
    std::vector<double> beats, downbeats;
    double tempo = 0.0;
    for (auto _ : state)
    {
        CBatuvel_If* engine = nullptr;
        CBatuvel_If::createInstance (engine, kRate, 1, 1, 30.0f);
        // Set for both songs, so the 3/4 song is tracked with this preference on as well.
        engine->setPreferFourBeatBars (true);
        for (size_t start = 0; start < s.samples.size(); start += kBlock)
        {
            const float* channels[] = {s.samples.data() + start};
            engine->process (channels,
                             static_cast<int> (std::min<size_t> (kBlock, s.samples.size() - start)));
        }
        engine->analyse (true);
        engine->trackBeats (0.0f, 0, false, false);
        CBatuvelResultIf* result = nullptr;
        CBatuvelResultIf::createInstance (result);
        engine->getResult (result, 0);
        // At least 1, because this is the step of the downbeat loop below, which would never
        // advance with 0.
        const int perBar = std::max (result->getBeatsPerBar(), 1);
        // The index is stored in the result first, since both loops below start from the value
        // read back from it.
        result->setDownbeatIndex (engine->getDownbeatIndex (perBar, 0));
        beats.clear();
        downbeats.clear();
        // Keeps the parity of the downbeat, so the quarter-note beats include it: a downbeat at
        // index 5 gives a start of 1, then 3, 5, 7.
        const int first = result->getDownbeatIndex() % 2;
        for (int i = first; i < result->getNumBeats(); i += 2)
            beats.push_back (result->getBeatValue (i, 0));
        // The step counts the same entries that the loop above takes in twos, so a 4/4 bar
        // followed in eighth notes spans 8 of them.
        for (int i = result->getDownbeatIndex(); i < result->getNumBeats(); i += perBar)
            downbeats.push_back (result->getBeatValue (i, 0));
        tempo = result->getTempo();
        CBatuvelResultIf::destroyInstance (result);
        CBatuvel_If::destroyInstance (engine);
    }
    report (state, beats, s.beatTimes, tempo);
    state.counters["downbeat_f"] = fMeasure (downbeats, s.downbeatTimes);
    // This is the time in seconds between the first two downbeats, not a number of beats. Correct
    // tracking gives about 2.14 for song 0 and 1.875 for song 1; fewer than two downbeats give 0.
    state.counters["per_bar"] = downbeats.size() > 1 ? (downbeats[1] - downbeats[0]) : 0.0;
}
BENCHMARK (BM_BatuvelEngine)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

#if VENDRALL_HAVE_AUBIO
constexpr uint_t kAubioWindow = 1024;
constexpr uint_t kAubioHop = 512;

void BM_AubioOnsets (benchmark::State& state)
{
    const auto& s = song (static_cast<int> (state.range (0)));
    std::vector<double> onsets;
    for (auto _ : state)
    {
        aubio_onset_t* onset = new_aubio_onset ("default", kAubioWindow, kAubioHop, kRate);
        fvec_t* in = new_fvec (kAubioHop);
        fvec_t* out = new_fvec (1);
        onsets.clear();
        // Runs on whole hops, as the input vector holds exactly 512 samples; a shorter remainder
        // at the end of the song is left out.
        for (size_t start = 0; start + kAubioHop <= s.samples.size(); start += kAubioHop)
        {
            std::copy_n (s.samples.data() + start, kAubioHop, in->data);
            aubio_onset_do (onset, in, out);
            // A non-zero output flags an onset in this hop. Its time is asked from the detector,
            // because the onset need not lie at the start of the hop.
            if (out->data[0] != 0.0f)
                onsets.push_back (aubio_onset_get_last_s (onset));
        }
        del_fvec (out);
        del_fvec (in);
        del_aubio_onset (onset);
    }
    report (state, onsets, s.clickTimes);
}
BENCHMARK (BM_AubioOnsets)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_AubioTempo (benchmark::State& state)
{
    const auto& s = song (static_cast<int> (state.range (0)));
    std::vector<double> beats;
    double tempo = 0.0;
    for (auto _ : state)
    {
        aubio_tempo_t* tracker = new_aubio_tempo ("default", kAubioWindow, kAubioHop, kRate);
        fvec_t* in = new_fvec (kAubioHop);
        fvec_t* out = new_fvec (1);
        beats.clear();
        for (size_t start = 0; start + kAubioHop <= s.samples.size(); start += kAubioHop)
        {
            std::copy_n (s.samples.data() + start, kAubioHop, in->data);
            aubio_tempo_do (tracker, in, out);
            if (out->data[0] != 0.0f)
                beats.push_back (aubio_tempo_get_last_s (tracker));
        }
        // Read once after the last hop and before the tracker is deleted, so it is the final
        // estimate, not a mean over the beats.
        tempo = aubio_tempo_get_bpm (tracker);
        del_fvec (out);
        del_fvec (in);
        del_aubio_tempo (tracker);
    }
    report (state, beats, s.beatTimes, tempo);
}
BENCHMARK (BM_AubioTempo)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
#endif

#if VENDRALL_HAVE_QMDSP
void BM_QmDspTempoTrack (benchmark::State& state)
{
    const auto& s = song (static_cast<int> (state.range (0)));
    constexpr unsigned kStep = 512;
    constexpr unsigned kFrame = 1024;
    std::vector<double> beats;
    double tempo = 0.0;
    for (auto _ : state)
    {
        DFConfig config;
        config.stepSize = kStep;
        config.frameLength = kFrame;
        config.DFType = DF_COMPLEXSD;
        config.dbRise = 3.0;
        config.adaptiveWhitening = false;
        config.whiteningRelaxCoeff = -1.0;
        config.whiteningFloor = -1.0;
        DetectionFunction df (config);
        std::vector<double> frame (kFrame), values;
        // Frames of 1024 samples advance by 512, so neighbours overlap by half and each hop adds
        // one value.
        for (size_t start = 0; start + kFrame <= s.samples.size(); start += kStep)
        {
            std::copy_n (s.samples.data() + start, kFrame, frame.begin());
            const double v = df.processTimeDomain (frame.data());
            // A non-finite value becomes 0 instead of being skipped, which keeps it out of the
            // tracker and keeps the index of each value tied to its time.
            values.push_back (std::isfinite (v) ? v : 0.0);
        }
        // The first two values carry the start-up of the detection function.
        std::vector<double> function (values.begin() + std::min<size_t> (2, values.size()), values.end());
        TempoTrackV2 tracker (static_cast<float> (kRate), kStep);
        // The tracker writes one period per value into a vector of the function's length.
        std::vector<double> periods (function.size(), 0.0), tempi, positions;
        // Must run first: it fills the periods that calculateBeats reads.
        tracker.calculateBeatPeriod (function, periods, tempi);
        tracker.calculateBeats (function, periods, positions);
        beats.clear();
        // Positions count values of the shortened function, so the two dropped ones are added back
        // before converting hops to seconds; half a frame then moves the time to the frame's
        // centre. Position 100 becomes 102 * 512 / 44100 + 512 / 44100, about 1.196 s.
        for (const double p : positions)
            beats.push_back ((p + 2.0) * kStep / kRate + 0.5 * kFrame / kRate);
        // Takes the entry halfway through the list, which is not sorted, so this is the tempo near
        // the middle of the song and not a median.
        tempo = tempi.empty() ? 0.0 : tempi[tempi.size() / 2];
    }
    report (state, beats, s.beatTimes, tempo);
}
BENCHMARK (BM_QmDspTempoTrack)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
#endif
} // namespace
