// Tone fidelity of the stretch engine, printed as a table (this program times nothing). Each
// mode 0-4 runs at stretch 0.5, 0.75, 1, 1.25, 2 and pitch -12, -5, 0, +3, +12 semitones on
// three seconds of mono 44.1 kHz input: sines at 110, 440 and 1760 Hz (amplitude 0.5) and a
// harmonic tone (220 Hz, partials at 1/k below 4 kHz), driven as the file player drives it
// (512-frame blocks, factors before every block, then flushBuffer until -1). Rubber Band R3 in
// real-time mode and SoundTouch get the same signals in the same blocks, ending with their own
// final call, as reference rows.
//
// Columns: the fundamental's error in cents against input x pitch, the level error in dB (the
// sine's fitted amplitude, or the harmonics' fitted RMS, against the input's), the SINAD (what a
// harmonic fit at the measured fundamental leaves unexplained), all over 16384 frames in the
// middle of the output; and the output length minus input taken x stretch, in frames.
//
// Arguments (optional): "modes=0,1" and "peers=0" narrow the table; "summary" prints only the
// worst figures per engine and signal (a Markdown table, as kept in lib/dsp/tensilo/README.md).

#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/testing/PlayerRun.h>
#include <dsp/vector/testing/TestSignals.h>

#if VENDRALL_HAVE_RUBBERBAND
#include <rubberband/RubberBandStretcher.h>
#endif
#if VENDRALL_HAVE_SOUNDTOUCH
#include <soundtouch/SoundTouch.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using ostftest::PlayerRun;
using ostftest::Segment;
using ostftest::Tone;

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr std::size_t kInputFrames = 3 * 44100;
constexpr std::size_t kWindow = 16384;
constexpr double kHarmonicsBelowHz = 4000.0;

const float kStretches[] = {0.5f, 0.75f, 1.0f, 1.25f, 2.0f};
const float kSemitones[] = {-12.0f, -5.0f, 0.0f, 3.0f, 12.0f};

struct TestTone
{
    const char* name;
    double hz;
    int partials; // 1 = sine
    double gain;
};

const TestTone kTones[] = {{"sine 110", 110.0, 1, 0.5},
                           {"sine 440", 440.0, 1, 0.5},
                           {"sine 1760", 1760.0, 1, 0.5},
                           {"harm 220", 220.0, 1000, 0.25}};

using Signal = std::vector<std::vector<float>>;

Signal makeInput (const TestTone& t)
{
    const Tone tone = Tone().hz (t.hz).rate (kRate).gain (t.gain);
    if (t.partials == 1)
        return {ostftest::sine (tone, kInputFrames)};
    return {ostftest::sawtooth (tone, ostftest::Partials().below (kHarmonicsBelowHz), kInputFrames)};
}

int partialCount (const TestTone& t)
{
    int k = 0;
    while (t.partials > k && (k + 1) * t.hz < kHarmonicsBelowHz)
        ++k;
    return k;
}

// RMS of the input's harmonic model: partial k at gain / k.
double inputRms (const TestTone& t)
{
    double sum = 0.0;
    for (int k = 1; k <= partialCount (t); ++k)
        sum += 0.5 * (t.gain / k) * (t.gain / k);
    return std::sqrt (sum);
}

struct Row
{
    double cents = 0.0, levelDb = 0.0, sinadDb = 0.0, lengthError = 0.0;
    int status = 0;
    bool measured = false;
};

Row measure (const TestTone& t, const PlayerRun& run, float stretch, float semitones)
{
    Row row;
    row.status = run.failedStatus;
    const auto& out = run.out[0];
    row.lengthError = static_cast<double> (out.size()) - static_cast<double> (run.consumed) * stretch;
    if (run.blockFrames < kWindow + 2 * kBlock)
        return row;
    const std::size_t first = (run.blockFrames - kWindow) / 2;
    const double expected = t.hz * std::pow (2.0, semitones / 12.0);
    const auto fit = ostftest::fitTone (out, Segment::fromFor (first, kWindow),
                                        ostftest::ToneSearch()
                                            .rate (kRate)
                                            .near (expected, 150.0)
                                            .partials (partialCount (t), kHarmonicsBelowHz * 2.0));
    row.cents = ostftest::centsBetween (fit.frequency, expected);
    row.levelDb = t.partials == 1 ? ostftest::amplitudeToDb (fit.amplitude / t.gain)
                                  : ostftest::amplitudeToDb (fit.modelRms / inputRms (t));
    row.sinadDb = fit.sinadDb();
    row.measured = true;
    return row;
}

using Runner = std::function<PlayerRun (const Signal&, float stretch, float semitones)>;

PlayerRun runMode (int mode, const Signal& in, float stretch, float semitones)
{
    CTensiloProV3If* engine = nullptr;
    PlayerRun run;
    if (const int status =
            CTensiloProV3If::createInstance (engine, kBlock, 1, static_cast<float> (kRate), mode, 0.1f);
        status != 0)
    {
        run.out.assign (1, {});
        run.failedStatus = status;
        return run;
    }
    run = ostftest::runAsPlayer (*engine, in, kBlock, stretch, semitones);
    CTensiloProV3If::destroyInstance (engine);
    return run;
}

#if VENDRALL_HAVE_RUBBERBAND
// Rubber Band R3 in real-time mode: input as it asks, in pieces of at most a block, output in
// blocks; the rest after its final call. The start delay it reports is dropped, as ours drops its,
// after the start pad it asks for.
PlayerRun runRubberBand (const Signal& in, float stretch, float semitones)
{
    using RB = RubberBand::RubberBandStretcher;
    RB rb (static_cast<std::size_t> (kRate), 1, RB::OptionProcessRealTime | RB::OptionEngineFiner, stretch,
           std::pow (2.0, semitones / 12.0));
    rb.setMaxProcessSize (kBlock);
    PlayerRun run;
    run.out.assign (1, {});
    std::vector<float> block (kBlock);
    float* outRows[1] = {block.data()};
    auto take = [&] (int n)
    {
        rb.retrieve (outRows, static_cast<std::size_t> (n));
        run.out[0].insert (run.out[0].end(), block.begin(), block.begin() + n);
    };
    // The silence it asks for ahead of the signal lines its start delay up with the signal.
    const std::vector<float> pad (rb.getPreferredStartPad(), 0.0f);
    const float* padRows[1] = {pad.data()};
    rb.process (padRows, pad.size(), false);
    const std::size_t length = in[0].size();
    bool ended = false;
    while (!ended)
    {
        while (rb.available() < kBlock)
        {
            const std::size_t n =
                std::max<std::size_t> (std::min<std::size_t> (rb.getSamplesRequired(), kBlock), 1);
            if (run.consumed + n > length)
            {
                ended = true;
                break;
            }
            const float* inRows[1] = {in[0].data() + run.consumed};
            rb.process (inRows, n, false);
            run.consumed += n;
        }
        if (!ended)
            take (kBlock);
    }
    run.blockFrames = run.out[0].size();
    // The rest of the input goes with the final call; available() says -1 once all is out.
    const float* inRows[1] = {in[0].data() + run.consumed};
    rb.process (inRows, length - run.consumed, true);
    run.consumed = length;
    for (int guard = 0; guard < 100000; ++guard)
    {
        const int a = rb.available();
        if (a < 0)
            break;
        if (a > 0)
            take (std::min (a, kBlock));
        else
            rb.process (inRows, 0, true); // what its full output buffer held back
    }
    const std::size_t delay = std::min (rb.getStartDelay(), run.out[0].size());
    run.out[0].erase (run.out[0].begin(), run.out[0].begin() + static_cast<std::ptrdiff_t> (delay));
    run.blockFrames -= std::min (delay, run.blockFrames);
    return run;
}
#endif

#if VENDRALL_HAVE_SOUNDTOUCH
// SoundTouch: whole input blocks until it holds an output block, output in blocks; the rest
// after its flush.
PlayerRun runSoundTouch (const Signal& in, float stretch, float semitones)
{
    soundtouch::SoundTouch st;
    st.setSampleRate (static_cast<unsigned> (kRate));
    st.setChannels (1);
    st.setTempo (1.0 / stretch);
    st.setPitchSemiTones (semitones);
    PlayerRun run;
    run.out.assign (1, {});
    std::vector<float> block (kBlock);
    auto take = [&] (int n)
    {
        const unsigned got = st.receiveSamples (block.data(), static_cast<unsigned> (n));
        run.out[0].insert (run.out[0].end(), block.begin(), block.begin() + got);
        return got;
    };
    const std::size_t length = in[0].size();
    bool ended = false;
    while (!ended)
    {
        while (st.numSamples() < static_cast<unsigned> (kBlock))
        {
            if (run.consumed + kBlock > length)
            {
                ended = true;
                break;
            }
            st.putSamples (in[0].data() + run.consumed, kBlock);
            run.consumed += kBlock;
        }
        if (!ended)
            take (kBlock);
    }
    run.blockFrames = run.out[0].size();
    st.putSamples (in[0].data() + run.consumed, static_cast<unsigned> (length - run.consumed));
    run.consumed = length;
    st.flush();
    while (take (kBlock) > 0)
    {
    }
    return run;
}
#endif

struct Engine
{
    std::string name;
    Runner run;
};

struct Worst
{
    double cents = 0.0, levelDb = 0.0, sinadDb = 1e9, lengthError = 0.0;
    int failures = 0;
};

std::string figure (double v, const char* format)
{
    char text[32];
    std::snprintf (text, sizeof text, format, v);
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<int> modes = {0, 1, 2, 3, 4};
    bool peers = true, summaryOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind ("modes=", 0) == 0)
        {
            modes.clear();
            for (std::size_t p = 6; p < arg.size(); p += 2)
                modes.push_back (arg[p] - '0');
        }
        else if (arg == "peers=0")
            peers = false;
        else if (arg == "summary")
            summaryOnly = true;
    }

    std::vector<Engine> engines;
    for (int mode : modes)
        engines.push_back ({"mode " + std::to_string (mode), [mode] (const Signal& in, float s, float p)
                            { return runMode (mode, in, s, p); }});
#if VENDRALL_HAVE_RUBBERBAND
    if (peers)
        engines.push_back ({"rubberband R3", runRubberBand});
#endif
#if VENDRALL_HAVE_SOUNDTOUCH
    if (peers)
        engines.push_back ({"soundtouch", runSoundTouch});
#endif

    const std::size_t numTones = std::size (kTones);
    std::vector<Worst> worst (engines.size() * numTones);
    if (!summaryOnly)
        std::printf ("%-14s %-10s %7s %6s %9s %9s %8s %9s\n", "engine", "signal", "stretch", "semis", "cents",
                     "level dB", "SINAD dB", "length");
    for (std::size_t t = 0; t < numTones; ++t)
    {
        const TestTone& tone = kTones[t];
        const Signal in = makeInput (tone);
        for (float stretch : kStretches)
            for (float semitones : kSemitones)
                for (std::size_t e = 0; e < engines.size(); ++e)
                {
                    const Row row =
                        measure (tone, engines[e].run (in, stretch, semitones), stretch, semitones);
                    Worst& w = worst[e * numTones + t];
                    if (!row.measured || row.status != 0)
                        ++w.failures;
                    if (row.measured)
                    {
                        if (std::abs (row.cents) > std::abs (w.cents))
                            w.cents = row.cents;
                        if (std::abs (row.levelDb) > std::abs (w.levelDb))
                            w.levelDb = row.levelDb;
                        w.sinadDb = std::min (w.sinadDb, row.sinadDb);
                    }
                    if (std::abs (row.lengthError) > std::abs (w.lengthError))
                        w.lengthError = row.lengthError;
                    if (summaryOnly)
                        continue;
                    std::printf ("%-14s %-10s %7.2f %+6.0f %9s %9s %8s %9.0f%s\n", engines[e].name.c_str(),
                                 tone.name, stretch, semitones,
                                 row.measured ? figure (row.cents, "%+.2f").c_str() : "-",
                                 row.measured ? figure (row.levelDb, "%+.2f").c_str() : "-",
                                 row.measured ? figure (row.sinadDb, "%.1f").c_str() : "-", row.lengthError,
                                 row.status != 0 ? (" status " + std::to_string (row.status)).c_str() : "");
                    std::fflush (stdout);
                }
    }
    std::printf ("\nWorst of the 25 settings per engine and signal:\n\n");
    std::printf ("| engine | signal | worst cents | worst level dB | lowest SINAD dB | worst length | failed "
                 "runs |\n");
    std::printf ("|---|---|---:|---:|---:|---:|---:|\n");
    for (std::size_t e = 0; e < engines.size(); ++e)
        for (std::size_t t = 0; t < numTones; ++t)
        {
            const Worst& w = worst[e * numTones + t];
            std::printf ("| %s | %s | %+.2f | %+.2f | %.1f | %+.0f | %d |\n", engines[e].name.c_str(),
                         kTones[t].name, w.cents, w.levelDb, w.sinadDb, w.lengthError, w.failures);
        }
    return 0;
}
