#include <dsp/stavix/StavixEngine.h>

#include <dsp/batuvel/Batuvel.h>
#include <dsp/vector/Fft.h>
#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace ostStavix
{
namespace
{
constexpr float kBoundaryThreshold = 0.001f;
constexpr int kPeakSpan = 32;
constexpr int kTopPeaks = 50;
constexpr int kPeakRadius = 5;
constexpr float kWeakBoundary = 0.8f;
constexpr int kShortSectionSteps = 4;
// The onset strength: the rise of each magnitude of the spectrum since the frame before, summed in
// three ranges: the low band of kick and bass (below 172 Hz, 64 bins of 2.7 Hz), the body of the
// snare, bass and chords (to 1.08 kHz), and the rest (hats, the noise of the snare).
constexpr int kOnsetBins = 2048;
constexpr int kLowOnsetBins = 64;
constexpr int kBodyOnsetBins = 400;

void writeWord (unsigned char*& p, std::uint32_t w)
{
    p[0] = static_cast<unsigned char> (w >> 24);
    p[1] = static_cast<unsigned char> (w >> 16);
    p[2] = static_cast<unsigned char> (w >> 8);
    p[3] = static_cast<unsigned char> (w);
    p += 4;
}

std::uint32_t readWord (const unsigned char*& p)
{
    const std::uint32_t w = (static_cast<std::uint32_t> (p[0]) << 24) |
                            (static_cast<std::uint32_t> (p[1]) << 16) |
                            (static_cast<std::uint32_t> (p[2]) << 8) | static_cast<std::uint32_t> (p[3]);
    p += 4;
    return w;
}

std::uint32_t floatBits (float f)
{
    std::uint32_t w = 0;
    std::memcpy (&w, &f, 4);
    return w;
}

float bitsFloat (std::uint32_t w)
{
    float f = 0.0f;
    std::memcpy (&f, &w, 4);
    return f;
}

// The novelty summed over each phase of the bar, by the beat each phase describes (value i of the
// novelty describes the change at beat i + offset).
std::vector<float> noveltyByPhase (const CTimeSeries<float>& novelty, int bar, int offset)
{
    const int count = novelty.getNumFrames();
    std::vector<float> sums (static_cast<size_t> (bar), 0.0f);
    for (int j = 0; j < bar; ++j)
    {
        float sum = 0.0f;
        for (int i = j; i < count - bar + j; i += bar)
        {
            float v = 0.0f;
            novelty.getValues (i, &v);
            sum += v;
        }
        sums[static_cast<size_t> ((j + offset) % bar)] = sum;
    }
    return sums;
}

// The onset strength at each beat: the strongest rise of the frames within a quarter of a pulse on
// either side, below 1.08 kHz (kick, bass, the body of snare and chords), above the low band, and
// over the whole band. Empty without onset frames.
struct BeatOnsets
{
    std::vector<float> body, upper, whole;
};

BeatOnsets beatOnsets (const CTimeSeries<float>& flux, const float* beatTimes, int beats)
{
    BeatOnsets onsets;
    const int frames = flux.getNumFrames();
    if (frames == 0 || beats < 2)
        return onsets;
    onsets.body.assign (static_cast<size_t> (beats), 0.0f);
    onsets.upper.assign (static_cast<size_t> (beats), 0.0f);
    onsets.whole.assign (static_cast<size_t> (beats), 0.0f);
    int f = 0;
    float rise[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < beats; ++i)
    {
        const float previous = beatTimes[std::max (i - 1, 0)];
        const float next = beatTimes[std::min (i + 1, beats - 1)];
        const float reach = 0.125f * (next - previous); // a quarter of the pulse on either side
        while (f > 0 && flux.getTime (f) > beatTimes[i] - reach)
            --f;
        while (f < frames && flux.getTime (f) < beatTimes[i] - reach)
            ++f;
        const auto at = static_cast<size_t> (i);
        for (int g = f; g < frames && flux.getTime (g) <= beatTimes[i] + reach; ++g)
        {
            flux.getValues (g, rise);
            onsets.body[at] = std::max (onsets.body[at], rise[0] + rise[1]);
            onsets.upper[at] = std::max (onsets.upper[at], rise[1] + rise[2]);
            onsets.whole[at] = std::max (onsets.whole[at], rise[0] + rise[1] + rise[2]);
        }
    }
    return onsets;
}

// The weights of the evidence for a place of the first downbeat, and the margin by which the best
// place must outscore the novelty's choice among the tracker's pulses to replace it. Each term is a
// contrast (a logarithm of a ratio, or the novelty against its mean), capped where more of it says no
// more: a kick 8 dB clear of the other beats marks a bar line no better than one 18 dB clear.
// Set on the generated songs of the accuracy benchmark and checked on the real recordings of its list
// (bench/real-music.tsv); a change was taken only where no song's result got worse. Its notes name the
// songs still wrong and why.
struct DownbeatWeights
{
    // The onsets of a pulse set against the other's: below 1.08 kHz (kick, bass, the body of snare
    // and chords) and half as much over the whole band, where open hats on every "and" give the
    // off-beats up to 1.45 times the onsets of the kick, snare and bass on the beats. The part below
    // 1.08 kHz speaks for the pulses other than the tracker's only where the pulse pairs (each of the
    // tracker's pulses and the one after it) say the same by this many standard deviations above an
    // even split: a bossa nova's or a samba's kick on the "and" of 2 and 4 gives the off-beats 1.1 to
    // 1.7 times the sum while its beats win every other pair, and pushed chords over a bass on every
    // eighth say so by 9. For the tracker's own pulses it always speaks (a short song's off-beat bass
    // under open hats on the "and" wins its pairs by less).
    static constexpr double pulses = 4.0;
    static constexpr double wholeBand = 0.5;
    static constexpr double pairsHeard = 3.0;
    // The drum pattern in a bar of four beats: the kick, the beat whose low band stands clear of the
    // other three (how clear, in the value's units of 2 log10 of an amplitude sum, 0.1 a decibel, up
    // to the cap), is the bar line where its onsets above the low band stand below e^0.2 = 1.2 times
    // those of the beats a quarter of a bar on either side (a kick on 1, the snare on 2 and 4) or of
    // the beat half a bar away, and beat 3 where they stand above both (a snare with the kick: a
    // one-drop's rim shot, 1.5 to 1.7 times its chops on 2 and 4, 4 times the hats without them, 2 to
    // 5 times its beat 1), by the logarithm of the ratio from there, up to 1. The bar line so found
    // gains, every other beat loses. A slow song shown at twice its tempo has its kick on a shown bar
    // line and its snare half a shown bar away, the beats between its "and"s: a kick with a beater's
    // click stands above those, but not above the snare, and is no one-drop's drop.
    static constexpr double kick = 1.0;
    static constexpr double kickCap = 0.8;
    static constexpr double snareWithTheKick = 0.2;
    static constexpr double margin = 0.4;
};

// The mean of one value over the beats of one phase of the bar.
template <typename Value> double meanAtPhase (int phase, int bar, int beats, Value value)
{
    double sum = 0.0;
    int n = 0;
    for (int i = phase; i < beats; i += bar, ++n)
        sum += value (i);
    return n > 0 ? sum / n : 0.0;
}

double logRatio (double a, double b)
{
    constexpr double floor = 1.0e-9; // silence on both sides: no contrast
    return std::log ((a + floor) / (b + floor));
}

// The first downbeat, by one decision over every place in the bar. Each beat's feature frame is the
// 371 ms frame centred on it, so a downbeat's own frame holds half of the old bar and half of the new
// one: the change shows at the downbeat and, almost as high, at the pulse after it (or before it,
// with chords that come in an eighth early), and in an even bar a move by an odd number of pulses
// puts every shown beat and bar line on the "and". So in an even bar the novelty alone chooses only
// among the tracker's pulses; the place it chooses stands unless another place scores higher by the
// margin on all the evidence together: the chord changes (the novelty), which pulses carry the
// onsets, and in a bar of four beats the drum pattern (a kick clear of the other beats, and whether a
// snare sounds with it). No single kind of evidence moves it alone. In an odd bar, with no whole beat
// to keep, each phase is scored with the beat after it, so the pair of beats on either side of the
// downbeat's frame wins.
int chooseFirstDownbeat (const CTimeSeries<float>& novelty, int bar, int offset, int trackerDownbeat,
                         const CTBuffer<float>& beatFrames, int lowValue, const BeatOnsets& onsets)
{
    if (bar < 2)
        return 0;
    const auto sums = noveltyByPhase (novelty, bar, offset);
    const auto at = [&sums, bar] (int phase)
    { return static_cast<double> (sums[static_cast<size_t> (phase % bar)]); };
    if (bar % 2 != 0)
    {
        int best = 0;
        for (int p = 1; p < bar; ++p)
            if (at (p) + at (p + 1) > at (best) + at (best + 1))
                best = p;
        return best;
    }

    // The novelty's choice among the tracker's pulses, the first of equal sums in the order the
    // sums were taken.
    int chosen = -1;
    for (int j = 0; j < bar; ++j)
    {
        const int p = (j + offset) % bar;
        if ((p - trackerDownbeat) % 2 == 0 && (chosen < 0 || at (p) > at (chosen)))
            chosen = p;
    }
    const int beats = static_cast<int> (onsets.whole.size());
    if (beats == 0)
        return chosen; // a restored engine has no onsets: the tracker's pulses and the novelty's bar

    double mean = 0.0, spread = 0.0;
    for (const float s : sums)
    {
        mean += s;
        spread += std::abs (s);
    }
    mean /= bar;
    spread /= bar;
    double pulseSums[2][2] = {{0.0, 0.0}, {0.0, 0.0}}; // body, whole; by parity from beat 0
    for (int i = 0; i < beats; ++i)
    {
        pulseSums[0][i % 2] += onsets.body[static_cast<size_t> (i)];
        pulseSums[1][i % 2] += onsets.whole[static_cast<size_t> (i)];
    }
    // How far the odd pulses win their pairs below 1.08 kHz beyond an even split, in standard
    // deviations.
    int pairs = 0, oddWins = 0;
    for (int i = (trackerDownbeat % 2 + 2) % 2; i + 1 < beats; i += 2, ++pairs)
    {
        const bool later = onsets.body[static_cast<size_t> (i + 1)] > onsets.body[static_cast<size_t> (i)];
        oddWins += (i % 2 == 0) == later ? 1 : 0;
    }
    const double oddPairs =
        pairs > 0 ? (oddWins - 0.5 * pairs) / (0.5 * std::sqrt (static_cast<double> (pairs))) : 0.0;
    using W = DownbeatWeights;
    const auto low = [&] (int p)
    { return meanAtPhase (p % bar, bar, beats, [&] (int i) { return beatFrames[i][lowValue]; }); };
    const auto upper = [&] (int p) {
        return meanAtPhase (p % bar, bar, beats,
                            [&] (int i) { return onsets.upper[static_cast<size_t> (i)]; });
    };
    // How much the drums say the beat p is the bar line, against the other beats of its bar.
    const auto drums = [&] (int p)
    {
        const int quarter = bar / 4;
        int kick = p;
        for (int j = 1; j < 4; ++j)
            if (low (p + j * quarter) > low (kick))
                kick = (p + j * quarter) % bar;
        double next = -std::numeric_limits<double>::infinity();
        for (int j = 1; j < 4; ++j)
            next = std::max (next, low (kick + j * quarter));
        const double clear = std::min (low (kick) - next, W::kickCap) / W::kickCap;
        const double snare =
            logRatio (upper (kick), std::max (0.5 * (upper (kick + quarter) + upper (kick + 3 * quarter)),
                                              upper (kick + 2 * quarter)));
        const double barLine = std::clamp (W::snareWithTheKick - snare, -1.0, 1.0);
        const int line = barLine >= 0.0 ? kick : (kick + bar / 2) % bar;
        return (p % bar == line ? 1.0 : -1.0) * clear * std::abs (barLine);
    };

    const auto score = [&] (int p)
    {
        const double changes = spread > 0.0 ? (at (p) - mean) / spread : 0.0;
        const int parity = p % 2;
        const double body = logRatio (pulseSums[0][parity], pulseSums[0][1 - parity]);
        const double pairsSay = parity == 1 ? oddPairs : -oddPairs;
        const bool trackers = (parity - trackerDownbeat) % 2 == 0;
        const bool forTheOthers = trackers ? body < 0.0 : body > 0.0;
        const bool heard = !forTheOthers || body * pairsSay >= W::pairsHeard * std::abs (body);
        const double pulses =
            (heard ? body : 0.0) + W::wholeBand * logRatio (pulseSums[1][parity], pulseSums[1][1 - parity]);
        return changes + W::pulses * pulses + (bar % 4 == 0 ? W::kick * drums (p) : 0.0);
    };
    int best = chosen;
    double bestScore = score (chosen);
    const double standing = bestScore;
    for (int p = 0; p < bar; ++p)
    {
        const double s = score (p);
        if (s > bestScore)
        {
            best = p;
            bestScore = s;
        }
    }
    return bestScore > standing + W::margin ? best : chosen;
}
} // namespace

// ---------------------------------------------------------------------------------------------

StavixResultIf::Section StavixResult::getSection (int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    return Section{m_times[0][index], m_labels[0][index]};
}

void StavixResult::fill (const int* labels, const float* times, int count)
{
    m_count = std::max (count, 0);
    m_times.init (1, m_count, true);
    m_labels.init (1, m_count, true);
    for (int i = 0; i < m_count; ++i)
    {
        m_times[0][i] = times[i];
        m_labels[0][i] = labels[i];
    }
}

// ---------------------------------------------------------------------------------------------

void* Stavix::operator new (std::size_t size)
{
    return ostfMalloc (static_cast<int> (size), alignof (std::max_align_t));
}

void Stavix::operator delete (void* p)
{
    ostfFree (p);
}

Stavix::~Stavix()
{
    reset();
}

void Stavix::reset()
{
    m_initialised = false;
    m_featuresReady = false;
    m_analysed = false;
    if (m_fft != nullptr)
        ostfFFTDestroyInstance (&m_fft);
    m_source.reset();
    m_resampler.reset();
    m_mfcc.reset();
    m_bassEnergy.reset();
    m_rms.reset();
    m_beatSummary.reset();
    m_unitSummary.reset();
    m_similaritySummary.reset();
    m_maxSections = 65536;
}

int Stavix::initialise (float sampleRate, int channels)
{
    if (!(sampleRate > 0.0f) || channels <= 0)
        return kBadArgument;
    reset();
    m_sampleRate = sampleRate;
    m_channels = channels;

    m_window.init (1, kFrameSize, true);
    constexpr float twoPi = ostf::MathConstants<float>::twoPi;
    for (int i = 0; i < kFrameSize; ++i)
        m_window[0][i] = 0.5f * (1.0f - std::cos (twoPi * static_cast<float> (i) / (kFrameSize - 1)));

    m_source.reset (new CBuffSrc());
    m_source->init (channels, kSourceCapacity, 0, true);
    m_mfcc.reset (new MFCC (kFrameSize / 2, 4.0f, kAnalysisRate));
    m_bassEnergy.reset (new LogBassEnergy (kFrameSize / 2, kAnalysisRate));
    m_rms.reset (new RMS (kFrameSize, kAnalysisRate));
    m_numFeatures = m_rms->getNumValues() + m_bassEnergy->getNumValues() + m_mfcc->getNumValues();

    m_feature.init (1, m_numFeatures, true);
    m_series.init (kSeriesStep, kSeriesStep, m_numFeatures);
    m_flux.init (kSeriesStep, kSeriesStep, 3);
    m_previousSpectrum.init (1, kOnsetBins, true);
    m_resampled.init (channels, kSourceCapacity, true);
    m_analysisFrame.init (channels, kSourceCapacity, true);
    m_mono.init (1, kSourceCapacity, true);
    m_pieceChannels.init (1, channels, true);

    if (ostfFFTCreateInstance (&m_fft, kFrameSize, 1, ostfFftWindowRectangular) != 0 || m_fft == nullptr)
        return kNotInitialised;
    m_initialised = true;

    m_resampler.reset (new CFastResample (channels, 4096, CFastResample::kModeHermite));
    m_resampler->init (kMaxResamplerBlock);
    return kOk;
}

void Stavix::downmix (const float* const* frames, int channels, int n, float* mono)
{
    const float scale = 1.0f / (2.0f * 1.0f);
    for (int j = 0; j < n; ++j)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += frames[c][j];
        mono[j] = sum * scale;
    }
}

void Stavix::computeFrame (int count)
{
    float* mono = m_mono[0];
    float* feature = m_feature[0];
    m_rms->processFrame (mono, kFrameSize);
    m_rms->getValues (feature);
    for (int i = 0; i < count && i < kFrameSize; ++i)
        mono[i] *= m_window[0][i];
    m_fft->forward (mono, mono);
    ostfMagnitude (mono, mono, kFrameSize / 2);
    ostfMulC (mono, 1.0f / (kFrameSize / 2), kFrameSize / 2);
    // Onset strength: the rise of each magnitude since the frame before, 46 ms earlier.
    float* previous = m_previousSpectrum[0];
    float rise[3] = {0.0f, 0.0f, 0.0f}; // below 172 Hz, to 1.08 kHz, above
    for (int k = 0; k < kOnsetBins; ++k)
    {
        rise[k < kLowOnsetBins ? 0 : k < kBodyOnsetBins ? 1 : 2] += std::max (mono[k] - previous[k], 0.0f);
        previous[k] = mono[k];
    }
    m_bassEnergy->processFrame (mono, kFrameSize / 2);
    m_bassEnergy->getValues (feature + 1);
    m_mfcc->processFrame (mono, kFrameSize / 2);
    m_mfcc->getValues (feature + 2);
    const float time = static_cast<float> (m_frameCounter * kHop + kTimeOffset) / kAnalysisRate;
    m_series.addFrame (feature, time);
    m_flux.addFrame (rise, time - 0.5f * kHop / kAnalysisRate);
    std::memset (feature, 0, sizeof (float) * static_cast<size_t> (m_numFeatures));
    ++m_frameCounter;
}

int Stavix::processPiece (const float* const* channels, int frames)
{
    const int produced = m_resampler->process (const_cast<float**> (channels), frames,
                                               m_resampled.getChannels(), m_sampleRate / kAnalysisRate);
    if (!m_source->setInput (m_resampled.getChannels(), produced))
        return kOk;
    while (m_source->getNumFramesAvailable() >= kFrameSize)
    {
        m_source->peek (m_analysisFrame.getChannels(), kFrameSize);
        // The mix fills the whole frame, and a frame's analysis touches nothing beyond it, so the rest of
        // the buffer stays as zeroed at creation.
        downmix (m_analysisFrame.getChannels(), m_channels, kFrameSize, m_mono[0]);
        computeFrame (kFrameSize);
        m_source->advance (kHop);
    }
    m_source->flushInput();
    return kOk;
}

int Stavix::process (const float* const* channels, int frames)
{
    if (!m_initialised)
        return kNotInitialised;
    if (channels == nullptr || frames <= 0)
        return kOk;
    // Pieces the resampler takes at once and whose output fits the 16384-frame source.
    const int limit =
        std::clamp (static_cast<int> (16000.0 * m_sampleRate / kAnalysisRate), 1, kMaxResamplerBlock);
    const float** offset = m_pieceChannels[0];
    for (int done = 0; done < frames; done += limit)
    {
        for (int c = 0; c < m_channels; ++c)
            offset[c] = channels[c] + done;
        processPiece (offset, std::min (limit, frames - done));
    }
    return kOk;
}

int Stavix::finishProcessing()
{
    if (!m_initialised)
        return kNotInitialised;
    if (m_analysed)
        return kAlreadyAnalysed;
    const int buffered = m_source->readBuffered (m_resampled.getChannels());
    for (int c = 0; c < m_channels; ++c)
        std::memset (m_analysisFrame[c], 0, sizeof (float) * static_cast<size_t> (kSourceCapacity));
    const int kept = static_cast<int> (std::trunc ((buffered - 1) / 4.0)) + 1;
    for (int c = 0; c < m_channels; ++c)
        for (int j = 0; j < kept && 4 * j < kSourceCapacity; ++j)
            m_analysisFrame[c][j] = m_resampled[c][4 * j];
    // The tail frame never reaches beyond its 4096 samples, whatever the channel count.
    const int n = std::min ((kept * m_channels) / 2, kFrameSize);
    std::memset (m_mono[0], 0, sizeof (float) * static_cast<size_t> (kSourceCapacity));
    downmix (m_analysisFrame.getChannels(), m_channels, n, m_mono[0]);
    computeFrame (n);
    m_source->reset (true);
    for (int c = 0; c < m_channels; ++c)
        std::memset (m_resampled[c], 0, sizeof (float) * static_cast<size_t> (kSourceCapacity));
    m_featuresReady = true;
    return kOk;
}

int Stavix::analyze (const CBatuvelResultIf* beats, bool keepDownbeat, int maxSections)
{
    try
    {
        return analyzeSong (beats, keepDownbeat, maxSections);
    }
    catch (const ostf::Stopped&)
    {
        // A stopped analysis leaves nothing to read, not the sections of an earlier one.
        m_analysed = false;
        return kStopped;
    }
}

int Stavix::analyzeSong (const CBatuvelResultIf* beats, bool keepDownbeat, int maxSections)
{
    if (maxSections > 0)
        m_maxSections = maxSections;
    if (!m_featuresReady)
        return kFeaturesNotReady;

    int bar = 1;
    if (beats != nullptr && beats->getNumBeats() > 0)
    {
        m_numBeats = beats->getNumBeats();
        m_beatTimes.init (1, m_numBeats, true);
        for (int i = 0; i < m_numBeats; ++i)
            m_beatTimes[0][i] = beats->getBeatValue (i, CBatuvelResultIf::kTime);
        bar = beats->getBeatsPerBar() < 6 ? 2 * beats->getBeatsPerBar() : beats->getBeatsPerBar();
        m_firstDownbeat = beats->getDownbeatIndex();
    }
    else
    {
        m_numBeats = m_series.getNumFrames();
        m_beatTimes.init (1, std::max (m_numBeats, 1), true);
        m_series.copyTimesTo (m_beatTimes[0]);
        m_firstDownbeat = 0;
        keepDownbeat = false;
    }
    bar = std::max (bar, 1);
    m_firstDownbeat = std::clamp (m_firstDownbeat, 0, std::max (m_numBeats - 1, 0));

    m_stop.throwIfRequested();
    m_beatSummary.reset (new StavixFeatSummary (StavixFeatSummary::kLimitedLags, kKernelSize, kKernelWidth));
    m_beatSummary->setStopRequest (m_stop);
    m_beatSummary->feed (m_series, m_beatTimes[0], m_numBeats, false);
    const int beatNoveltyLength = m_beatSummary->getNoveltyLength();
    if (beatNoveltyLength < 1)
        return kUnsuitable;
    CTimeSeries<float> beatNovelty;
    beatNovelty.init (beatNoveltyLength, beatNoveltyLength, 1);
    m_beatSummary->computeNovelty (beatNovelty);
    if (!keepDownbeat)
    {
        const auto onsets = beatOnsets (m_flux, m_beatTimes[0], m_numBeats);
        m_firstDownbeat =
            chooseFirstDownbeat (beatNovelty, bar, m_beatSummary->getNoveltyOffset(), m_firstDownbeat,
                                 m_beatSummary->getGridFrames(), m_rms->getNumValues(), onsets);
    }

    // Units of two beats from the first downbeat.
    m_numUnits = static_cast<int> (std::floor ((m_numBeats - m_firstDownbeat) * 0.5));
    if (m_numUnits < 1)
        return kUnsuitable;
    m_unitTimes.init (1, m_numUnits, true);
    for (int u = 0; u < m_numUnits; ++u)
        m_unitTimes[0][u] = m_beatTimes[0][m_firstDownbeat + 2 * u];

    m_unitSummary.reset (new StavixFeatSummary (StavixFeatSummary::kLimitedLags, kKernelSize, kKernelWidth));
    m_unitSummary->setStopRequest (m_stop);
    m_unitSummary->feed (m_series, m_unitTimes[0], m_numUnits, true);
    const int unitNoveltyLength = m_unitSummary->getNoveltyLength();
    if (unitNoveltyLength <= bar)
        return kUnsuitable;
    CTimeSeries<float> unitNovelty;
    unitNovelty.init (unitNoveltyLength, unitNoveltyLength, 1);
    m_unitSummary->computeNovelty (unitNovelty);
    if (unitNovelty.getNumFrames() < 2 * kKernelSize)
        return kUnsuitable;

    m_unitGrouping = bar;
    if (findSections (unitNovelty) != kOk)
        return kUnsuitable;
    m_analysed = true;
    return kOk;
}

int Stavix::findSections (const CTimeSeries<float>& novelty)
{
    const int count = novelty.getNumFrames();
    std::vector<float> values (static_cast<size_t> (count)), times (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
    {
        novelty.getValues (i, &values[static_cast<size_t> (i)]);
        times[static_cast<size_t> (i)] = novelty.getTime (i);
    }
    std::vector<float> peaks (static_cast<size_t> (count)), top (static_cast<size_t> (count));
    StavixSummaryPost::pickPeaks (peaks.data(), values.data(), count, kPeakSpan);
    const int peakFrames = count - 1;
    if (peakFrames < 6)
        return kUnsuitable;
    StavixSummaryPost::selectTopPeaks (top.data(), peaks.data(), peakFrames, kTopPeaks, kPeakRadius);
    const int topFrames = peakFrames - 1;

    // A grid step of one or two bars.
    const int step = m_unitGrouping % 2 == 0 ? m_unitGrouping / 2 : m_unitGrouping;
    m_unitGrouping = step;
    CTimeSeries<float> strengths;
    CTimeSeries<int> units;
    strengths.init (count, count, 1);
    units.init (count, count, 1);
    const int sections = StavixSummaryPost::placeBoundaries (strengths, units, top.data(), times.data(),
                                                             topFrames, step, kBoundaryThreshold, true);

    m_labels.init (1, sections, true);
    m_sectionTimes.init (1, sections, true);
    m_sectionStarts.init (1, sections, true);
    m_strengths.init (1, sections, true);
    for (int s = 0; s < sections; ++s)
    {
        strengths.getValues (s, &m_strengths[0][s]);
        m_sectionTimes[0][s] = strengths.getTime (s);
        units.getValues (s, &m_sectionStarts[0][s]);
    }

    // The full lag matrix and the labelling over it take most of the analysis's time on a long song.
    m_similaritySummary.reset (
        new StavixFeatSummary (StavixFeatSummary::kFullLags, kKernelSize, kKernelWidth));
    m_similaritySummary->setStopRequest (m_stop);
    m_similaritySummary->feed (m_series, m_unitTimes[0], m_numUnits, false);
    int rows = 0, columns = 0;
    m_similaritySummary->getMatrixSize (&rows, &columns);
    m_similarity.init (rows, columns, false);
    StavixSummaryPost::clearRows (m_similarity, m_stop);
    m_similaritySummary->getMatrix (m_similarity);

    std::vector<int> labels (static_cast<size_t> (std::max (sections, 1)), 0);
    m_bestMatch.init (1, m_numUnits, true);
    m_sectionCount = sections;
    m_labelCount = StavixSummaryPost::labelSections (m_bestMatch[0], labels.data(), m_sectionStarts[0],
                                                     sections, m_similarity, m_numUnits, true, m_stop);
    std::copy (labels.begin(), labels.begin() + sections, m_labels[0]);
    postProcess();
    StavixSummaryPost::labelSections (m_bestMatch[0], labels.data(), m_sectionStarts[0], m_sectionCount,
                                      m_similarity, m_numUnits, false, m_stop);
    return kOk;
}

void Stavix::removeSection (int i)
{
    for (int k = i; k + 1 < m_sectionCount; ++k)
    {
        m_labels[0][k] = m_labels[0][k + 1];
        m_sectionTimes[0][k] = m_sectionTimes[0][k + 1];
        m_sectionStarts[0][k] = m_sectionStarts[0][k + 1];
        m_strengths[0][k] = m_strengths[0][k + 1];
    }
    --m_sectionCount;
}

void Stavix::mergeRepeatedLabels()
{
    int previous = -1;
    for (int i = 0; i < m_sectionCount;)
    {
        if (m_labels[0][i] == previous)
            removeSection (i);
        else
            previous = m_labels[0][i++];
    }
}

void Stavix::postProcess()
{
    if (m_labelCount > 2)
        mergeRepeatedLabels();
    if (m_sectionCount > m_maxSections)
    {
        const int limit = kShortSectionSteps * m_unitGrouping;
        float threshold = 0.0f;
        if (m_labelCount > 2)
        {
            double sum = 0.0;
            for (int i = 0; i < m_sectionCount; ++i)
                sum += m_strengths[0][i];
            threshold = static_cast<float> (kWeakBoundary * sum / m_sectionCount);
        }
        // Pass A: sections no longer than the limit go first.
        for (bool found = true; found && m_sectionCount > m_maxSections;)
        {
            found = false;
            for (int i = 1; i < m_sectionCount; ++i)
                if (m_sectionStarts[0][i] - m_sectionStarts[0][i - 1] <= limit)
                {
                    removeSection (i);
                    found = true;
                    break;
                }
        }
        // Pass B: then the weakest boundaries, at least one look.
        do
        {
            int weakest = -1;
            for (int i = 1; i < m_sectionCount; ++i)
                if (m_strengths[0][i] < threshold &&
                    (weakest < 0 || m_strengths[0][i] < m_strengths[0][weakest]))
                    weakest = i;
            if (weakest < 0)
                break;
            removeSection (weakest);
        } while (m_sectionCount > m_maxSections);
    }
    if (m_labelCount > 2)
        mergeRepeatedLabels();
    m_labels.shrink (m_sectionCount);
    m_sectionTimes.shrink (m_sectionCount);
    m_sectionStarts.shrink (m_sectionCount);
    m_strengths.shrink (m_sectionCount);
}

float Stavix::getBestMatchingUnitAt (float time) const
{
    if (!m_analysed || m_numUnits <= 0)
        return -1.0f;
    int i = 0;
    while (i < m_numUnits && !(m_unitTimes[0][i] > time))
        ++i;
    if (i >= m_numUnits)
        i = 0;
    return static_cast<float> (m_bestMatch[0][i]);
}

float Stavix::getMatchingTime (float fromTime, float toTime) const
{
    if (!m_analysed || m_numUnits <= 0)
        return -1.0f;
    auto firstAfter = [this] (float t)
    {
        for (int i = 0; i < m_numUnits; ++i)
            if (m_unitTimes[0][i] > t)
                return i;
        return 0;
    };
    const int a = firstAfter (fromTime);
    const int b = firstAfter (toTime);
    int lo = 0, hi = 0;
    StavixSummaryPost::sectionRange (m_sectionStarts[0], m_sectionCount, m_numUnits, b, &lo, &hi);
    if (lo < a && a < hi)
    {
        if (a < b)
            lo = a;
        else
            hi = a;
    }
    const int best = StavixSummaryPost::findBestMatchInside (a, lo, hi, m_similarity, m_numUnits);
    return m_unitTimes[0][best];
}

int Stavix::getResult (StavixResultIf* result) const
{
    if (!m_analysed)
        return kNotInitialised;
    auto* target = dynamic_cast<StavixResult*> (result);
    if (target == nullptr)
        return kBadArgument;
    target->fill (m_labels[0], m_sectionTimes[0], m_sectionCount);
    return kOk;
}

int Stavix::getStateSize() const
{
    if (!m_featuresReady)
        return 0;
    return kStateHeaderBytes + 4 * m_series.getNumFrames() * (m_numFeatures + 1);
}

void Stavix::saveState (void* destination) const
{
    if (!m_featuresReady || destination == nullptr)
        return;
    auto* p = static_cast<unsigned char*> (destination);
    const int frames = m_series.getNumFrames();
    writeWord (p, kStateMagic);
    writeWord (p, kStateVersion);
    writeWord (p, static_cast<std::uint32_t> (frames));
    std::vector<float> values (static_cast<size_t> (m_numFeatures));
    for (int f = 0; f < frames; ++f)
    {
        m_series.getValues (f, values.data());
        for (const float v : values)
            writeWord (p, floatBits (v));
        writeWord (p, floatBits (m_series.getTime (f)));
    }
}

int Stavix::restoreState (const void* data, unsigned int size)
{
    // Everything is checked before anything is allocated or changed.
    m_featuresReady = false;
    if (data == nullptr || size < static_cast<unsigned int> (kStateHeaderBytes) || m_numFeatures <= 0)
        return kBadState;
    const auto* p = static_cast<const unsigned char*> (data);
    const std::uint32_t magic = readWord (p);
    readWord (p); // the version is not checked
    const std::uint32_t frames = readWord (p);
    if (magic != kStateMagic)
        return kBadState;
    const unsigned long long expected =
        kStateHeaderBytes + 4ULL * frames * static_cast<unsigned long long> (m_numFeatures + 1);
    if (expected != size || frames > 0x7fffffffu)
        return kBadState;

    m_series.init (std::max (static_cast<int> (frames) + 1, kSeriesStep), kSeriesStep, m_numFeatures);
    // The onsets are not stored: a new downbeat choice then keeps the tracker's pulses and the novelty's bar.
    m_flux.init (kSeriesStep, kSeriesStep, 3);
    std::vector<float> values (static_cast<size_t> (m_numFeatures));
    for (std::uint32_t f = 0; f < frames; ++f)
    {
        for (float& v : values)
            v = bitsFloat (readWord (p));
        m_series.addFrame (values.data(), bitsFloat (readWord (p)));
    }
    m_featuresReady = true;
    return kOk;
}
} // namespace ostStavix

// ---------------------------------------------------------------------------------------------

std::vector<unsigned char> StavixIf::saveState() const
{
    std::vector<unsigned char> block (static_cast<size_t> (std::max (getStateSize(), 0)));
    if (!block.empty())
        saveState (block.data());
    return block;
}

int StavixIf::createInstance (StavixIf*& out, float sampleRate, int channels)
{
    out = nullptr;
    ostStavix::Stavix* engine = nullptr;
    try
    {
        engine = new ostStavix::Stavix();
        const int status = engine->initialise (sampleRate, channels);
        out = engine;
        return status;
    }
    catch (const std::bad_alloc&)
    {
        delete engine;
        out = nullptr;
        return ostStavix::kNoMemory;
    }
}

int StavixIf::destroyInstance (StavixIf*& instance)
{
    if (instance == nullptr)
        return ostStavix::kBadArgument;
    delete instance;
    instance = nullptr;
    return ostStavix::kOk;
}

const char* StavixIf::getVersion()
{
    return "1.1.4+de22ed3";
}

const char* StavixIf::getBuildDate()
{
    return "Oct 17 2023";
}

bool StavixResultIf::createInstance (StavixResultIf*& out)
{
    out = nullptr;
    try
    {
        out = new ostStavix::StavixResult();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool StavixResultIf::destroyInstance (StavixResultIf*& result)
{
    if (result == nullptr)
        return false;
    delete result;
    result = nullptr;
    return true;
}
