/*
 * Turns a block of samples into levels on a logarithmic frequency axis. The expensive part happens
 * once in init, which reduces each band to a short run of weights over adjacent FFT bins; process
 * then needs one transform, one magnitude pass and one dot product per band. The fft pointer
 * doubles as the ready flag: release clears it, a successful init leaves it set, and process
 * returns at once without it. process uses the member buffer work as scratch, so two calls on one
 * object must not overlap.
 */
#include <dsp/features/LogFreqSpectrum.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/vector/Fft.h>
#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>

using ostf::MathConstants;

namespace
{
constexpr double doublePrecisionLn2 = 0.69314718055994530942;
} // namespace

int LogFreqSpectrum::Config::getNumBands() const
{
    // Adding 0.5 before the cast rounds to the nearest count. 7.111111 octaves at 3 bins per
    // semitone give just under 256, which plain truncation could turn into 255.
    return static_cast<int> (numOctaves * 12.0f * static_cast<float> (binsPerSemitone) + 0.5f);
}

float LogFreqSpectrum::Config::getBandFrequency (int band) const
{
    return minFrequency *
           std::pow (2.0f, static_cast<float> (band) / (12.0f * static_cast<float> (binsPerSemitone)));
}

float LogFreqSpectrum::Config::getBandPosition (float frequency) const
{
    // Inverse of getBandFrequency; a frequency below minFrequency gives a negative position.
    return 12.0f * static_cast<float> (binsPerSemitone) * std::log2 (frequency / minFrequency);
}

LogFreqSpectrum::LogFreqSpectrum()
{
    ostfInitCpuDispatch (-1);
}

LogFreqSpectrum::~LogFreqSpectrum()
{
    release();
}

void LogFreqSpectrum::release()
{
    bands.clear();
    if (fft != nullptr)
        ostfFFTDestroyInstance (&fft);
    fft = nullptr;
}

bool LogFreqSpectrum::init (const Config& newConfig)
{
    // The old transform and bands go before the new settings are checked, so a refused init also
    // disables an object that was ready, and getConfig then returns the refused settings.
    release();
    config = newConfig;
    if (!(config.sampleRate > 0.0f) || !(config.minFrequency > 0.0f) || config.binsPerSemitone <= 0 ||
        config.subBinsPerBin <= 0)
        return false;
    if (ostfFFTCreateInstance (&fft, config.fftSize, 1, ostfFftWindowHann) != 0 || fft == nullptr)
    {
        fft = nullptr;
        return false;
    }
    work.setSize (config.fftSize, true);

    const int numBands = std::max (config.getNumBands(), 0);
    const int r = config.subBinsPerBin;
    const double subBins = static_cast<double> (r) * config.fftSize; // sub-bins across the sample rate
    const double sampleRate = config.sampleRate;
    const double bandsPerOctave = 12.0 * config.binsPerSemitone;
    const double q = std::pow (2.0, 1.0 / bandsPerOctave);
    // Magnitudes exist for bins 0 ... fftSize / 2 - 1.
    const int numUsableBins = config.fftSize / 2;

    // Interpolation kernel between FFT bins: a raised cosine two bins wide, 1 at its centre.
    std::vector<float> h (static_cast<size_t> (2 * r - 1));
    // The index runs over offsets -(r - 1) to r - 1 from the bin centre, 159 points for r = 80.
    // The zeros at -r and r are left out.
    for (int i = 0; i < 2 * r - 1; ++i)
        h[static_cast<size_t> (i)] = static_cast<float> (
            0.5 + 0.5 * std::cos (((i + 1) - r) * 2.0 * MathConstants<double>::pi / (2.0 * r)));

    bands.resize (static_cast<size_t> (numBands));
    std::vector<float> shape;
    for (int n = 0; n < numBands; ++n)
    {
        const double fc = config.getBandFrequency (n);
        // The band spans the sub-bins between its neighbours' centres, fc / q and fc * q. At 11025
        // Hz, 4096 points and r = 80, a 27.5 Hz band with 36 bands per octave covers sub-bins 802
        // to 833, hence FFT bins 10 to 11.
        const double mFirst = std::ceil (fc / q * subBins / sampleRate);
        const double oLast = std::floor (fc * q * subBins / sampleRate);
        const int firstBin = static_cast<int> (std::floor (mFirst / r));
        const double lastBin = std::ceil (oLast / r);
        // The negated comparison also refuses a NaN, and it comes before lastBin is converted to
        // int.
        if (!(lastBin < numUsableBins))
        {
            release();
            return false;
        }
        const int m = static_cast<int> (mFirst);
        const int o = static_cast<int> (oLast);
        Band& band = bands[static_cast<size_t> (n)];
        band.firstBin = firstBin;
        band.numBins = static_cast<int> (lastBin) - firstBin + 1;
        band.weights.setSize (band.numBins, true);

        // Raised cosine in log frequency, zero at the neighbouring centres, divided by the band
        // width in hertz at each sub-bin.
        shape.assign (static_cast<size_t> (std::max (o - m + 1, 0)), 0.0f);
        for (int s = m; s <= o; ++s)
        {
            const double f = s * sampleRate / subBins;
            const double cosine = 0.5 + 0.5 * std::cos (MathConstants<double>::pi * bandsPerOctave *
                                                        (std::log2 (f) - std::log2 (fc)));
            // The divisor is the derivative of frequency over band number: at 440 Hz with 36 bands
            // per octave, 440 * 0.693 / 36 = 8.47 Hz.
            shape[static_cast<size_t> (s - m)] =
                static_cast<float> (cosine / (f * doublePrecisionLn2 / bandsPerOctave));
        }

        for (int j = 0; j < band.numBins; ++j)
        {
            // Bin k's kernel covers sub-bins a to b - 1: for k = 10 and r = 80, 721 to 879. lo and
            // hi clip that to the band's own range, both inclusive, and the differences from a and
            // m index h and shape.
            const int k = firstBin + j;
            const int a = (k - 1) * r + 1;
            const int b = (k + 1) * r;
            const int lo = std::max (m, a);
            const int hi = std::min (o + 1, b) - 1;
            if (hi >= lo)
                ostfDotProduct (h.data() + (lo - a), shape.data() + (lo - m), &band.weights[j], hi - lo + 1);
        }
    }
    return true;
}

void LogFreqSpectrum::process (Vector<float>& out, const Vector<float>& block)
{
    if (fft == nullptr || block.getLength() < config.fftSize)
        return;
    const int half = config.fftSize / 2;
    float* magnitudes = work.getData();
    // The spectrum is written to work and the magnitudes then replace it in place, so the complex
    // values are gone after the next call.
    fft->forward (magnitudes, block.getData());
    ostfMagnitude (magnitudes, magnitudes, half);
    ostfMulC (magnitudes, 2.0f / static_cast<float> (config.fftSize), half);

    const int numOut = std::min (getNumBands(), out.getLength());
    for (int n = 0; n < numOut; ++n)
    {
        const Band& band = bands[static_cast<size_t> (n)];
        // init refused bands reaching past the usable bins, so this read stays within the half
        // magnitudes computed above.
        ostfDotProduct (band.weights.getData(), magnitudes + band.firstBin, &out[n], band.numBins);
    }
}
