/*
 * Turns the phase of a kernel-weighted spectrum sum into a frequency near standardPitch. init
 * stores the bin grid, derives referencePhase from it and fills the kernel with the same phase
 * step. estimate only reads that state, and getFrequencyForAngle converts the angle to Hz.
 */
#include <dsp/features/TuningFrequencyEstimation.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/framework/StartupConstants.h>
#include <dsp/vector/VectorLib.h>

#include <dsp/vector/Assert.h>

#include <algorithm>
#include <cmath>

using ostf::MathConstants;

namespace
{
constexpr float twentyFourPi = 75.398224f; // a full turn per semitone: 12 semitones x 2 pi
} // namespace

TuningFrequencyEstimation::TuningFrequencyEstimation (float minFrequencyIn, int binsPerSemitoneIn,
                                                      int numBinsIn)
{
    ostfInitCpuDispatch (-1);
    init (minFrequencyIn, binsPerSemitoneIn, numBinsIn);
}

void TuningFrequencyEstimation::init (float minFrequencyIn, int binsPerSemitoneIn, int numBinsIn)
{
    VENDRALL_ASSERT (minFrequencyIn > 0.0f && binsPerSemitoneIn > 0);
    // minFrequency and binsPerSemitone must be stored before the reference phase is computed,
    // because getBinPosition reads both.
    minFrequency = minFrequencyIn;
    binsPerSemitone = binsPerSemitoneIn;
    numBins = std::max (numBinsIn, 0);

    const float step = MathConstants<float>::twoPi / static_cast<float> (binsPerSemitone);
    // The phase that energy exactly on the 440 Hz semitone grid produces, shifted by pi so
    // that estimate measures deviations within -pi ... pi of it.
    referencePhase = std::fmod (-step * getBinPosition (standardPitch) + MathConstants<float>::pi,
                                -MathConstants<float>::twoPi);

    kernel.setSize (static_cast<unsigned int> (numBins));
    kernel.fillExponential (-step, 0.0f);
}

float TuningFrequencyEstimation::estimate (const Vector<float>& spectrum) const
{
    const std::complex<float> c = kernel.weightedSum (spectrum);
    return getFrequencyForAngle (std::atan2 (c.imag(), c.real()));
}

float TuningFrequencyEstimation::getFrequencyForAngle (float angle) const
{
    // fmod keeps the sign of its first argument and a size below 2 pi, so the exponent stays
    // within 1/12 octave either way. A remainder of -pi / 2 gives 440 x 2^(-1/48), about 433.7 Hz.
    return standardPitch * std::pow (2.0f, std::fmod (referencePhase - angle + MathConstants<float>::pi,
                                                      -MathConstants<float>::twoPi) /
                                               twentyFourPi);
}

// The position is fractional, and negative below minFrequency. With minFrequency 110 and 3 bins
// per semitone, 440 Hz sits at 36 x 2 = 72.
float TuningFrequencyEstimation::getBinPosition (float frequency) const
{
    return 12.0f * static_cast<float> (binsPerSemitone) *
           (std::log (frequency / minFrequency) / ostrel::StartupConstants::ln2);
}
