// Sample-rate conversion of one second of 44.1 kHz audio in streaming blocks of 512 input frames:
// the cubic converter and the windowed-sinc cores against libsamplerate (SRC_SINC_FASTEST,
// SRC_SINC_MEDIUM, SRC_LINEAR) and libsoxr (quick, low and high quality) in the same run. The
// sinc cores run at the best processor level and, for the filter sizes the system uses (3 and 6)
// and size 32, also at the portable level (the "_portable" entries: the scalar reference loops).
//
// Counters: per_second is the time per second of audio (one iteration), per_block the time per
// 512-frame block; snr_db is the quality figure, the signal-to-error ratio of a converted
// logarithmic sine sweep (20 Hz to 0.45 of the input rate) against the ideal band-limited sweep
// at the output rate; snr_clock_fitted_db the same with the output clock's rate fitted too, and
// rate_error_ppb that rate's offset from the nominal one (see sweepSnr()). The float sinc core
// steps by the single-precision reciprocal of the ratio, a few parts per billion off at ratios
// such as 48000 / 44100, which over the one-second sweep costs it up to 20 dB of snr_db; the
// fitted figure shows its filter alone.

#include <dsp/resample/FastResample.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/resample/ResampleCore.h>
#include <dsp/vector/VectorLib.h>

#include <benchmark/benchmark.h>
#include <samplerate.h>
#if VENDRALL_HAVE_SOXR
#include <soxr.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
constexpr int kBlock = 512;
constexpr double kInRate = 44100.0;
constexpr int kFrames = 44100; // one second
constexpr double kAmplitude = 0.5;

struct Job
{
    double outRate;
    int channels;
};

// Ratios 0.5, 0.9, 1.1 and 2 in stereo, then 44.1 -> 48 kHz stereo and 44.1 -> 11.025 kHz mono.
const Job kJobs[] = {{22050.0, 2}, {39690.0, 2}, {48510.0, 2}, {88200.0, 2}, {48000.0, 2}, {11025.0, 1}};

// Logarithmic sweep from 20 Hz to 0.45 of the input rate over the second.
struct Sweep
{
    double f0 = 20.0, f1 = 0.45 * kInRate, duration = kFrames / kInRate;
    double growth = std::log (f1 / f0);
    double phaseAt (double t) const
    {
        return ostf::MathConstants<double>::twoPi * f0 * duration / growth *
               (std::exp (growth * t / duration) - 1.0);
    }
    double at (double t) const { return kAmplitude * std::sin (phaseAt (t)); }
    double frequencyAt (double t) const { return f0 * std::exp (growth * t / duration); }
    // The derivative of at() by t.
    double slopeAt (double t) const
    {
        return kAmplitude * std::cos (phaseAt (t)) * ostf::MathConstants<double>::twoPi * frequencyAt (t);
    }
};

// The input in the layouts the converters take, and room for their output.
struct Buffers
{
    int channels;
    std::vector<float> interleaved;
    std::vector<std::int16_t> interleaved16;
    std::vector<std::vector<float>> planar;
    std::vector<float> outInterleaved;
    std::vector<std::int16_t> outInterleaved16;
    std::vector<std::vector<float>> outPlanar;

    Buffers (const Job& job) : channels (job.channels)
    {
        const Sweep sweep;
        planar.assign (std::size_t (channels), std::vector<float> (kFrames));
        interleaved.resize (std::size_t (kFrames) * channels);
        interleaved16.resize (interleaved.size());
        for (int n = 0; n < kFrames; ++n)
        {
            const float v = static_cast<float> (sweep.at (n / kInRate));
            for (int c = 0; c < channels; ++c)
            {
                planar[std::size_t (c)][std::size_t (n)] = v;
                interleaved[std::size_t (n) * channels + c] = v;
                interleaved16[std::size_t (n) * channels + c] =
                    static_cast<std::int16_t> (std::lrint (v * 32767.0));
            }
        }
        const std::size_t outFrames = std::size_t (kFrames * job.outRate / kInRate) + 4 * kBlock;
        outPlanar.assign (std::size_t (channels), std::vector<float> (outFrames));
        outInterleaved.resize (outFrames * channels);
        outInterleaved16.resize (outFrames * channels);
    }
};

// Signal-to-error ratios of channel 0 of the output. While the sweep is below 0.4 of the lower
// rate the output should be the sweep; once it is above 0.6 of the output rate (for
// downsampling) its aliases would land in that band and the output should be silent. The band
// between is left out, as are the first and last 5 % of the output.
//
// `exact`: the output clock runs at the nominal rate; the gain and the delay are fitted to the
// passband part (a coarse search over +-12 input frames, then Gauss-Newton, since a delay off by
// 1e-5 frames alone limits the ratio to about 100 dB at the top of the band). `clockFitted`: the
// clock's rate is fitted as well, so a converter whose time step is a few parts per billion off
// the nominal ratio (the float core steps by a single-precision reciprocal) is measured by its
// filter alone; `rateError` is that fitted rate offset.
struct Snr
{
    double exact = 0.0;
    double clockFitted = 0.0;
    double rateError = 0.0;
};

Snr sweepSnr (const std::vector<float>& y, double outRate)
{
    const Sweep sweep;
    const double passband = 0.4 * std::min (kInRate, outRate);
    const double stopband = 0.6 * outRate;
    const std::size_t first = y.size() / 20, last = y.size() - y.size() / 20;
    // Output frame k stands for input time k / outRate * (1 + rate) - delay / kInRate.
    const auto timeOf = [&] (std::size_t k, double delay, double rate)
    { return k / outRate * (1.0 + rate) - delay / kInRate; };
    // error = yy - yr^2 / rr over the passband part, plus all the energy in the stopband part.
    auto measure = [&] (double delay, double rate, double* signal)
    {
        double yr = 0, rr = 0, yy = 0, stop = 0;
        for (std::size_t k = first; k < last; ++k)
        {
            const double t = timeOf (k, delay, rate);
            const double f = sweep.frequencyAt (t);
            if (f <= passband)
            {
                const double r = sweep.at (t);
                yr += y[k] * r;
                rr += r * r;
                yy += double (y[k]) * y[k];
            }
            else if (f >= stopband)
            {
                stop += double (y[k]) * y[k];
            }
        }
        if (signal != nullptr)
            *signal = yr * yr / rr;
        return yy - yr * yr / rr + stop;
    };
    double coarse = 0, coarseError = 1e300;
    for (double d = -12; d <= 12; d += 0.25)
    {
        const double e = measure (d, 0.0, nullptr);
        if (e < coarseError)
        {
            coarseError = e;
            coarse = d;
        }
    }

    // Gauss-Newton on the model gain * sweep (timeOf (k, delay, rate)) over the passband part;
    // the rate stays 0 unless fitted. Columns are scaled to unit norm for the solve. Starts from
    // and returns in gain and delay the best point met (by measure()), gives its ratio in dB.
    const auto refine = [&] (bool fitRate, double& gain, double& delay, double* rateOut)
    {
        const int unknowns = fitRate ? 3 : 2;
        double rate = 0.0;
        double bestSignal = 0.0;
        double bestError = measure (delay, rate, &bestSignal);
        double bestGain = gain, bestDelay = delay;
        *rateOut = 0.0;
        for (int iteration = 0; iteration < 10; ++iteration)
        {
            double jj[3][3] = {}, je[3] = {};
            for (std::size_t k = first; k < last; ++k)
            {
                const double t = timeOf (k, delay, rate);
                if (sweep.frequencyAt (t) > passband)
                    continue;
                const double r = sweep.at (t);
                const double slope = sweep.slopeAt (t);
                const double column[3] = {r, -gain * slope / kInRate, gain * slope * (k / outRate)};
                const double e = y[k] - gain * r;
                for (int i = 0; i < unknowns; ++i)
                {
                    je[i] += column[i] * e;
                    for (int j = 0; j < unknowns; ++j)
                        jj[i][j] += column[i] * column[j];
                }
            }
            double scale[3] = {1.0, 1.0, 1.0};
            double m[3][4] = {};
            for (int i = 0; i < unknowns; ++i)
                scale[i] = jj[i][i] > 0 ? 1.0 / std::sqrt (jj[i][i]) : 1.0;
            for (int i = 0; i < unknowns; ++i)
            {
                for (int j = 0; j < unknowns; ++j)
                    m[i][j] = jj[i][j] * scale[i] * scale[j];
                m[i][3] = je[i] * scale[i];
            }
            // Gaussian elimination with partial pivoting, then back substitution.
            for (int c = 0; c < unknowns; ++c)
            {
                int pivot = c;
                for (int r = c + 1; r < unknowns; ++r)
                    if (std::fabs (m[r][c]) > std::fabs (m[pivot][c]))
                        pivot = r;
                for (int j = 0; j < 4; ++j)
                    std::swap (m[c][j], m[pivot][j]);
                for (int r = c + 1; r < unknowns && m[c][c] != 0.0; ++r)
                {
                    const double factor = m[r][c] / m[c][c];
                    for (int j = c; j < 4; ++j)
                        m[r][j] -= factor * m[c][j];
                }
            }
            double step[3] = {};
            for (int i = unknowns - 1; i >= 0; --i)
            {
                double v = m[i][3];
                for (int j = i + 1; j < unknowns; ++j)
                    v -= m[i][j] * step[j];
                step[i] = m[i][i] != 0.0 ? v / m[i][i] : 0.0;
            }
            gain += step[0] * scale[0];
            delay += step[1] * scale[1];
            rate += step[2] * scale[2];
            double signal = 0.0;
            const double error = measure (delay, rate, &signal);
            if (error < bestError)
            {
                bestError = error;
                bestSignal = signal;
                bestGain = gain;
                bestDelay = delay;
                *rateOut = rate;
            }
        }
        gain = bestGain;
        delay = bestDelay;
        return 10.0 * std::log10 (bestSignal / std::max (bestError, 1e-30));
    };
    Snr result;
    double gain = 1.0, delay = coarse, unused = 0.0;
    result.exact = refine (false, gain, delay, &unused);
    // From the nominal clock's best fit, so the fitted clock never measures worse.
    result.clockFitted = refine (true, gain, delay, &result.rateError);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Converters behind one shape: reset, convert a block at a frame offset, give channel 0.

class Fast
{
public:
    Fast (const Job& job, int mode) : rs (job.channels, kBlock, mode), step (float (kInRate / job.outRate))
    {
        rs.init (kBlock);
    }
    void reset() { rs.reset(); }
    int process (Buffers& b, int start, int frames, int produced)
    {
        float* in[2];
        float* out[2];
        for (int c = 0; c < b.channels; ++c)
        {
            in[c] = b.planar[std::size_t (c)].data() + start;
            out[c] = b.outPlanar[std::size_t (c)].data() + produced;
        }
        return rs.process (in, frames, out, step);
    }
    std::vector<float> channel0 (const Buffers& b, int produced) const
    {
        return {b.outPlanar[0].begin(), b.outPlanar[0].begin() + produced};
    }

private:
    CFastResample rs;
    float step;
};

class Sinc
{
public:
    // level: the processor level the core is made at (-1: the best one).
    Sinc (const Job& job, int type, int filterSize, int level = -1)
        : type (type), outRate (float (job.outRate))
    {
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (level);
        const int status = CResampleBase::createInstance (&core, filterSize, kBlock, job.channels, type, 0);
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (-1);
        if (status != kResampleOk)
            throw std::runtime_error ("cannot create the core");
    }
    ~Sinc() { CResampleBase::destroyInstance (&core); }
    void reset() { core->reset(); }
    int process (Buffers& b, int start, int frames, int produced)
    {
        const std::size_t in = std::size_t (start) * b.channels, out = std::size_t (produced) * b.channels;
        if (type == CResampleBase::kTypeFloat)
            return core->processInterleaved (b.interleaved.data() + in, b.outInterleaved.data() + out,
                                             float (kInRate), outRate, b.channels, frames);
        return core->processInterleaved (b.interleaved16.data() + in, b.outInterleaved16.data() + out,
                                         float (kInRate), outRate, b.channels, frames);
    }
    std::vector<float> channel0 (const Buffers& b, int produced) const
    {
        std::vector<float> y (static_cast<std::size_t> (produced));
        for (int k = 0; k < produced; ++k)
            y[std::size_t (k)] = type == CResampleBase::kTypeFloat
                                     ? b.outInterleaved[std::size_t (k) * b.channels]
                                     : b.outInterleaved16[std::size_t (k) * b.channels] / 32767.0f;
        return y;
    }

private:
    CResampleBase* core = nullptr;
    int type;
    float outRate;
};

std::vector<float> channel0Of (const Buffers& b, int produced)
{
    std::vector<float> y (static_cast<std::size_t> (produced));
    for (int k = 0; k < produced; ++k)
        y[std::size_t (k)] = b.outInterleaved[std::size_t (k) * b.channels];
    return y;
}

class LibSamplerate
{
public:
    LibSamplerate (const Job& job, int converter) : ratio (job.outRate / kInRate)
    {
        int error = 0;
        state = src_new (converter, job.channels, &error);
        if (state == nullptr)
            throw std::runtime_error (src_strerror (error));
    }
    ~LibSamplerate() { src_delete (state); }
    void reset() { src_reset (state); }
    int process (Buffers& b, int start, int frames, int produced)
    {
        SRC_DATA data{};
        data.data_in = b.interleaved.data() + std::size_t (start) * b.channels;
        data.input_frames = frames;
        data.data_out = b.outInterleaved.data() + std::size_t (produced) * b.channels;
        data.output_frames = long (b.outInterleaved.size() / b.channels) - produced;
        data.src_ratio = ratio;
        data.end_of_input = 0;
        src_process (state, &data);
        return int (data.output_frames_gen);
    }
    std::vector<float> channel0 (const Buffers& b, int produced) const { return channel0Of (b, produced); }

private:
    SRC_STATE* state = nullptr;
    double ratio;
};

#if VENDRALL_HAVE_SOXR
class Soxr
{
public:
    Soxr (const Job& job, unsigned long recipe)
    {
        soxr_error_t error = nullptr;
        const soxr_quality_spec_t quality = soxr_quality_spec (recipe, 0);
        state =
            soxr_create (kInRate, job.outRate, unsigned (job.channels), &error, nullptr, &quality, nullptr);
        if (state == nullptr)
            throw std::runtime_error (error);
    }
    ~Soxr() { soxr_delete (state); }
    void reset() { soxr_clear (state); }
    int process (Buffers& b, int start, int frames, int produced)
    {
        std::size_t used = 0, done = 0;
        soxr_process (state, b.interleaved.data() + std::size_t (start) * b.channels, std::size_t (frames),
                      &used, b.outInterleaved.data() + std::size_t (produced) * b.channels,
                      b.outInterleaved.size() / b.channels - std::size_t (produced), &done);
        return int (done);
    }
    std::vector<float> channel0 (const Buffers& b, int produced) const { return channel0Of (b, produced); }

private:
    soxr_t state = nullptr;
};
#endif

template <typename Converter, typename... Args> void convert (benchmark::State& state, Args... args)
{
    const Job& job = kJobs[state.range (0)];
    Buffers buffers (job);
    Converter converter (job, args...);
    int produced = 0;
    for (auto _ : state)
    {
        converter.reset();
        produced = 0;
        for (int start = 0; start < kFrames; start += kBlock)
            produced += converter.process (buffers, start, std::min (kBlock, kFrames - start), produced);
        benchmark::DoNotOptimize (produced);
        benchmark::ClobberMemory();
    }
    const double blocks = std::ceil (double (kFrames) / kBlock);
    state.SetItemsProcessed (state.iterations() * kFrames * job.channels);
    state.counters["per_second"] =
        benchmark::Counter (double (kFrames) / kInRate,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_block"] = benchmark::Counter (blocks, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
    const Snr snr = sweepSnr (converter.channel0 (buffers, produced), job.outRate);
    state.counters["snr_db"] = snr.exact;
    state.counters["snr_clock_fitted_db"] = snr.clockFitted;
    state.counters["rate_error_ppb"] = snr.rateError * 1e9;
    state.counters["out_rate"] = job.outRate;
    state.counters["channels"] = job.channels;
}

void jobs (benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < int (std::size (kJobs)); ++i)
        b->Arg (i);
    b->Unit (benchmark::kMicrosecond);
}
} // namespace

// One named entry per converter so the report reads by name.
void CFastResample_cubic (benchmark::State& s)
{
    convert<Fast> (s, 0);
}
void CFastResample_hermite (benchmark::State& s)
{
    convert<Fast> (s, CFastResample::kModeHermite);
}
void CResampleFloat_size3 (benchmark::State& s)
{
    convert<Sinc> (s, CResampleBase::kTypeFloat, 3);
}
void CResampleFloat_size3_portable (benchmark::State& s)
{
    convert<Sinc> (s, CResampleBase::kTypeFloat, 3, ostfCpuLevelPortable);
}
void CResampleFloat_size6 (benchmark::State& s)
{
    convert<Sinc> (s, CResampleBase::kTypeFloat, 6);
}
void CResampleFloat_size6_portable (benchmark::State& s)
{
    convert<Sinc> (s, CResampleBase::kTypeFloat, 6, ostfCpuLevelPortable);
}
void CResampleInt_size6 (benchmark::State& s)
{
    convert<Sinc> (s, CResampleBase::kTypeInt16, 6);
}
void CResampleInt_size6_portable (benchmark::State& s)
{
    convert<Sinc> (s, CResampleBase::kTypeInt16, 6, ostfCpuLevelPortable);
}
void CResampleFloat_size16 (benchmark::State& s)
{
    convert<Sinc> (s, CResampleBase::kTypeFloat, 16);
}
void CResampleFloat_size32 (benchmark::State& s)
{
    convert<Sinc> (s, CResampleBase::kTypeFloat, 32);
}
void CResampleFloat_size32_portable (benchmark::State& s)
{
    convert<Sinc> (s, CResampleBase::kTypeFloat, 32, ostfCpuLevelPortable);
}
void src_SINC_FASTEST (benchmark::State& s)
{
    convert<LibSamplerate> (s, int (SRC_SINC_FASTEST));
}
void src_SINC_MEDIUM (benchmark::State& s)
{
    convert<LibSamplerate> (s, int (SRC_SINC_MEDIUM_QUALITY));
}
void src_LINEAR (benchmark::State& s)
{
    convert<LibSamplerate> (s, int (SRC_LINEAR));
}

BENCHMARK (CFastResample_cubic)->Apply (jobs);
BENCHMARK (CFastResample_hermite)->Apply (jobs);
BENCHMARK (CResampleFloat_size3)->Apply (jobs);
BENCHMARK (CResampleFloat_size3_portable)->Apply (jobs);
BENCHMARK (CResampleFloat_size6)->Apply (jobs);
BENCHMARK (CResampleFloat_size6_portable)->Apply (jobs);
BENCHMARK (CResampleInt_size6)->Apply (jobs);
BENCHMARK (CResampleInt_size6_portable)->Apply (jobs);
BENCHMARK (CResampleFloat_size16)->Apply (jobs);
BENCHMARK (CResampleFloat_size32)->Apply (jobs);
BENCHMARK (CResampleFloat_size32_portable)->Apply (jobs);
BENCHMARK (src_SINC_FASTEST)->Apply (jobs);
BENCHMARK (src_SINC_MEDIUM)->Apply (jobs);
BENCHMARK (src_LINEAR)->Apply (jobs);
#if VENDRALL_HAVE_SOXR
void soxr_QQ (benchmark::State& s)
{
    convert<Soxr> (s, static_cast<unsigned long> (SOXR_QQ));
}
void soxr_LQ (benchmark::State& s)
{
    convert<Soxr> (s, static_cast<unsigned long> (SOXR_LQ));
}
void soxr_HQ (benchmark::State& s)
{
    convert<Soxr> (s, static_cast<unsigned long> (SOXR_HQ));
}
BENCHMARK (soxr_QQ)->Apply (jobs);
BENCHMARK (soxr_LQ)->Apply (jobs);
BENCHMARK (soxr_HQ)->Apply (jobs);
#endif
