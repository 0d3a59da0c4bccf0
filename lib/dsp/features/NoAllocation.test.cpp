// The per-block operations of the feature code must not allocate: tables belong to the
// constructors, init and prepare.

#include <dsp/features/FrameFeatures.h>
#include <dsp/features/HarmonicSum.h>
#include <dsp/features/IterativeHSS.h>
#include <dsp/features/LogFreqSpectrum.h>
#include <dsp/features/PeakSpectrum.h>
#include <dsp/features/SpectralWhitening.h>
#include <dsp/features/TuningFrequencyEstimation.h>
#include <dsp/vector/Fft.h>
#include <dsp/vector/VectorLib.h>
#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>

using ostftest::AllocationProbe;

namespace
{
Vector<float> tone (int n, double frequency, double sampleRate)
{
    // Allocates its result, so the tests call it before their probe starts. The six harmonics at
    // 0.2 / h give the peak, harmonic and tuning stages several partials to work on.
    Vector<float> v (n);
    for (int i = 0; i < n; ++i)
    {
        double x = 0.0;
        for (int h = 1; h <= 6; ++h)
            x += ostftest::Tone().hz (frequency * h).rate (sampleRate).gain (0.2 / h).valueAt (i);
        v[i] = static_cast<float> (x);
    }
    return v;
}

TEST (FeaturesNoAllocation, PeaksAndHarmonicSums)
{
    PeakSpectrum analyser (44100.0f, 4096, 1, ostfFftWindowHann, 0.0f);
    ostrel::Vendrall::HarmonicSumSettings settings;
    settings.prepare (ostrel::Vendrall::HarmonicSumSettings::Config());
    const Vector<float> block = tone (4096, 220.0, 44100.0);
    // Sized for the largest possible number of peaks before the probe starts, as the actual count
    // is known only after process has run.
    Vector<float> frequencies (analyser.getMaxNumPeaks());
    Vector<float> magnitudes (analyser.getMaxNumPeaks());
    Vector<float> sums (analyser.getMaxNumPeaks());

    // Allocations are checked from here to expectNone, so every object and buffer has to exist by
    // this point.
    const AllocationProbe probe;
    const int count = analyser.process (frequencies, magnitudes, block);
    // The sections are made inside the probed stretch, so creating these views of the first count
    // peaks must not allocate either.
    Vector<float>::Section f = frequencies.getSection (0, count);
    Vector<float>::Section m = magnitudes.getSection (0, count);
    settings.calculate (f, m, sums);
    probe.expectNone ("peak analysis and harmonic sums");
    // Value checks follow expectNone, which keeps anything the test framework allocates out of the
    // probed stretch. They show that the probed calls did real work.
    EXPECT_GT (count, 0);
    EXPECT_GT (sums.sum(), 0.0f);
}

TEST (FeaturesNoAllocation, FrameFeatures)
{
    RMS rms (4096, 11025.0f);
    LogBassEnergy bass (2048, 11025.0f);
    MFCC mfcc (2048, 4.0f, 11025.0f);
    const Vector<float> frame = tone (4096, 110.0, 11025.0);
    // One stack buffer receives all three features' values in turn; they are not checked, as this
    // test is about allocation alone.
    float values[26];

    const AllocationProbe probe;
    rms.processFrame (frame.getData(), 4096);
    rms.getValues (values);
    bass.processFrame (frame.getData(), 2048);
    bass.getValues (values);
    mfcc.processFrame (frame.getData(), 2048);
    mfcc.getValues (values);
    probe.expectNone ("frame features");
}

TEST (FeaturesNoAllocation, LogFrequencyChain)
{
    LogFreqSpectrum::Config config;
    config.sampleRate = 11025.0f;
    config.fftSize = 4096;
    config.minFrequency = 440.0f * std::pow (2.0f, -4.0833335f);
    config.numOctaves = 7.111111f;
    LogFreqSpectrum spectrum;
    ASSERT_TRUE (spectrum.init (config));
    SpectralWhitening whitening;
    ASSERT_TRUE (whitening.init (256, 0.5f, 3));
    IterativeHSS hss;
    ASSERT_EQ (hss.init (IterativeHSS::Config (config.minFrequency, 3, 256)), CostFeatureBase::ok);
    TuningFrequencyEstimation tuning (config.minFrequency, 3, 256);
    Vector<float> frequencies (256);
    for (int n = 0; n < 256; ++n)
        frequencies[n] = config.getBandFrequency (n);
    SimpleChroma chroma (frequencies, 440.0f);
    const Vector<float> block = tone (4096, 220.0, 11025.0);
    // Given their full lengths up front: the getters size an empty vector, which would need memory
    // inside the probe.
    Vector<float> bands (256), salience (256), residual (256), pitchClasses (12);

    const AllocationProbe probe;
    spectrum.process (bands, block);
    // Tuning and chroma read the plain band levels, so they run before whitening replaces bands in
    // place.
    const float reference = tuning.estimate (bands);
    chroma.process (bands);
    chroma.getOutput (pitchClasses);
    whitening.process (bands, bands);
    hss.process (bands);
    hss.getOutput (salience);
    hss.getResidual (residual);
    probe.expectNone ("log-frequency chain");
    // 5 Hz is about 20 cents. That leaves room for the fifth harmonic, 1100 Hz, which lies some 14
    // cents below the nearest tempered note and pulls on the estimate.
    EXPECT_NEAR (reference, 440.0f, 5.0f);
    EXPECT_GT (salience.sum(), 0.0f);
}
} // namespace
