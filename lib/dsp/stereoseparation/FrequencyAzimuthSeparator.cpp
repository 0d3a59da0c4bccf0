/*
 * Weights each bin of a stereo spectrum by its frequency and its left-right position, keeping the
 * phases of the input. A frame is split into magnitudes, from which the child estimators derive
 * azimuth and level; the level is multiplied by the weight, spread back over left and right, and
 * joined with the original phases. The selection lives partly here, as the frequency range and the
 * inversion flag, and partly in the azimuth weighting, so the setters keep both in step.
 * Preparation must come first, since it sizes the buffers and sets the sample rate that limits the
 * selection.
 */
#include <dsp/stereoseparation/FrequencyAzimuthSeparator.h>

#include <dsp/stereoseparation/SeparationConstants.h>

#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/framework/Parameter.h>
#include <dsp/framework/StandardParameters.h>

#include <dsp/vector/VectorLib.h>
#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace ostrel
{

namespace
{
using Rectangle = StereoSeparationIf::FrequencyAzimuthRectangle;
using PointList = std::vector<StereoSeparationIf::FrequencyAzimuthPointInfo>;

using separation::kHalfPi;
using separation::kStereo;

// Defaults after a reset.
constexpr float kDefaultAttenuationInDb = 20.0f;
constexpr float kDefaultTransitionLength = 0.5f;

const Parameter<ChannelLayoutReference>
    channelLayoutParameter ("channelLayout", std::make_unique<IsEqualTo<ChannelLayoutReference>> (
                                                 ChannelLayoutReference (SurroundChannelLayout::Stereo)));
const Parameter<float> sampleRateParameter ("sampleRate", std::make_unique<IsGreaterThan<float>> (0.0f));
const Parameter<int> fftLengthParameter ("fftLength", std::make_unique<IsGreaterThan<int>> (0));

// These carry no conditions of their own; limits are enforced by the setters that
// onRuntimeParameter calls.
const Parameter<Rectangle> selectionParameter ("selection");
const Parameter<bool> invertedParameter ("selectionShouldBeInverted");
const Parameter<float> attenuationParameter ("attenuationInDb");
const Parameter<float> transitionParameter ("transitionLength");

const Parameter<const PointList*> pointInfosOutput ("frequencyAndAzimuthPointInfos");

// A value holding another type ends in an exception instead of a silent default. The returned
// reference points into the given holder, so it must not outlive it.
template <class T> const T& valueOf (const any& value)
{
    const T* held = any_cast<T> (&value);
    if (held == nullptr)
        throw bad_any_cast();
    return *held;
}
} // namespace

FrequencyAzimuthSeparator::FrequencyAzimuthSeparator() : Algorithm ("FrequencyAzimuthSeparator", "")
{
    addChild (azimuthEstimator, ChildFlags::allSet());
    addChild (monoAmplitudeEstimator, ChildFlags::allSet());
    declareParameter (channelLayoutParameter);
    declareParameter (sampleRateParameter);
    declareParameter (fftLengthParameter);
    declareRuntimeParameter (selectionParameter);
    declareRuntimeParameter (invertedParameter);
    declareRuntimeParameter (attenuationParameter);
    declareRuntimeParameter (transitionParameter);
    declareAuxOutput (pointInfosOutput);
}

// The children are members and are destroyed after this body but before the base class, so they
// are detached here while they still exist.
FrequencyAzimuthSeparator::~FrequencyAzimuthSeparator()
{
    removeChild (monoAmplitudeEstimator);
    removeChild (azimuthEstimator);
}

// The level estimator gets a fresh set holding one derived entry: an fftLength of 2048 becomes
// 1025 bins. Without an fftLength entry the set stays empty. The azimuth estimator takes the
// framework's usual route.
Parameters FrequencyAzimuthSeparator::parametersForChild (const Parameters& parameters,
                                                          const AlgorithmBase& child)
{
    if (&child != &monoAmplitudeEstimator)
        return Algorithm::parametersForChild (parameters, child);
    Parameters own;
    const auto entry = parameters.findTyped<int> (fftLengthParameter.getKey(), this);
    if (entry != parameters.end())
        own.set (StandardParameters::monoAmplitudeEstimatorMagnitudeVectorLength,
                 any_cast<int> (entry->second) / 2 + 1);
    return own;
}

void FrequencyAzimuthSeparator::prepareChild (const Parameters& parameters, AlgorithmBase& child)
{
    if (&child == &monoAmplitudeEstimator)
        child.prepare (parametersForChild (parameters, child), true);
    else
        Algorithm::prepareChild (parameters, child);
}

void FrequencyAzimuthSeparator::onPrepare (const Parameters& parameters)
{
    sampleRate = parameters.getValue (sampleRateParameter, this);
    const int fftLength = parameters.getValue (fftLengthParameter, this);
    numBins = fftLength / 2 + 1;
    magnitudes.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (numBins));
    azimuths.setSize (numBins, true);
    amplitudes.setSize (numBins, true);
    weightedAmplitudes.setSize (numBins, true);
    binFrequencies.setSize (numBins, true);

    // The ramp runs from 0 to B itself, so the top bin lies a little above half the sample rate (and a
    // single bin gets 0 × ∞, not a number, which no range contains).
    const float step = static_cast<float> (numBins) / static_cast<float> (numBins - 1);
    for (int i = 0; i < numBins; ++i)
        binFrequencies[i] = static_cast<float> (i) * step;
    // With 2048 points at 48000 Hz, bin 1 lies at about 23.46 Hz and bin 1024 at about 24023.4 Hz.
    // That is past the default range, which ends at 24000 Hz, so the top bin gets weight 0 after a
    // reset.
    ostfMulC (binFrequencies.getData(), sampleRate / static_cast<float> (fftLength), numBins);

    // Sized once here so that getPointInfos only overwrites entries and need not allocate.
    points.resize (static_cast<std::size_t> (numBins));
    leftMagnitudes.setSize (numBins, true);
    rightMagnitudes.setSize (numBins, true);
    phases.setSize (numBins, true);
}

void FrequencyAzimuthSeparator::reset()
{
    azimuths.setZero();
    amplitudes.setZero();
    weightedAmplitudes.setZero();
    // Uses the sample rate stored by onPrepare; before any preparation that is 0 and the range is
    // empty.
    frequencyRange = HalfOpenRange (0.0f, std::max (sampleRate * 0.5f, 0.0f));
    // Replacing the whole weighting brings range, attenuation and transition into force together.
    // Its last argument must agree with the inverted flag set below.
    azimuthWeighting = SmoothRangeWeighting (HalfOpenRange (-1.0f, 1.0f), kDefaultAttenuationInDb,
                                             kDefaultTransitionLength, false);
    inverted = false;
    leftMagnitudes.setZero();
    rightMagnitudes.setZero();
    phases.setZero();
}

void FrequencyAzimuthSeparator::release()
{
    binFrequencies.setSize (0, false);
    azimuths.setSize (0, false);
    amplitudes.setSize (0, false);
    leftMagnitudes.setSize (0, false);
    rightMagnitudes.setSize (0, false);
    phases.setSize (0, false);
    magnitudes.allocate (MultiChannelLayout::Empty, NumElementsSpecification (0));
    weightedAmplitudes.setZero();
}

Specification<FrequencyAzimuthSeparator::Spectrum> FrequencyAzimuthSeparator::getInputRequirements() const
{
    Specification<Spectrum> specification;
    specification.elements.setFixed (numBins);
    specification.channels.setFixed (kStereo);
    return specification;
}

Specification<FrequencyAzimuthSeparator::Spectrum> FrequencyAzimuthSeparator::getOutputRequirements() const
{
    return getInputRequirements();
}

// The frequency edges are hard and are tested first, so outside them the azimuth has no influence:
// with a range of 0 to 4000 Hz, a bin at 5000 Hz gets 0, or 1 when inverted, wherever it lies.
// Inside the range the azimuth weighting decides, applying the inversion itself.
float FrequencyAzimuthSeparator::getWeight (float binFrequency, float azimuth) const
{
    if (!frequencyRange.contains (binFrequency))
        return inverted ? 1.0f : 0.0f;
    return azimuthWeighting.getGain (azimuth);
}

void FrequencyAzimuthSeparator::process (const Spectrum& input, Spectrum& output)
{
    // Both channels must be converted before the estimators run, because each of them combines
    // left and right.
    for (int c = 0; c < kStereo; ++c)
    {
        auto magnitude = magnitudes.getChannel (c);
        input.getChannel (c).convertTo (magnitude);
    }
    azimuthEstimator.checkAndProcess (magnitudes, azimuths);
    monoAmplitudeEstimator.checkAndProcess (magnitudes, amplitudes);

    // The weight goes onto a copy, so the unweighted levels remain available to getPointInfos.
    std::copy_n (amplitudes.getData(), numBins, weightedAmplitudes.getData());
    for (int k = 0; k < numBins; ++k)
        weightedAmplitudes[k] *= getWeight (binFrequencies[k], azimuths[k]);

    // Each bin re-panned to its own azimuth at constant power: since the angle is atan2 (right, left),
    // this gives back the two input magnitudes times the weight.
    for (int k = 0; k < numBins; ++k)
    {
        // Undoes the estimator's scaling, so azimuth 0 becomes π/4. For left 3, right 4 and weight
        // 0.5, the weighted level is 2.5 and the angle 0.9273, whose cosine 0.6 and sine 0.8 give
        // 1.5 and 2.
        const float angle = (azimuths[k] + 1.0f) * 0.5f * kHalfPi;
        leftMagnitudes[k] = std::cos (angle) * weightedAmplitudes[k];
        rightMagnitudes[k] = std::sin (angle) * weightedAmplitudes[k];
    }

    const Vector<float>* channelMagnitudes[kStereo] = {&leftMagnitudes, &rightMagnitudes};
    for (int c = 0; c < kStereo; ++c)
    {
        // One phase buffer serves both channels, so each channel's output must be written before
        // the next channel's phases are read.
        input.getChannel (c).convertPhaseTo (phases);
        output.getChannel (c).setPolar (*channelMagnitudes[c], phases);
    }
}

void FrequencyAzimuthSeparator::setSelection (const Rectangle& selection)
{
    const float fs = selection.m_FrequencyRange.start;
    const float fe = selection.m_FrequencyRange.end;
    const float as = selection.m_AzimuthRange.start;
    const float ae = selection.m_AzimuthRange.end;
    // Both sides are checked before anything is assigned, so a refused selection leaves the
    // previous one whole.
    if (fs < 0.0f || fe > sampleRate * 0.5f)
        throw std::invalid_argument ("m_FrequencyRange must lie entirely within [0, sampleRate/2]");
    if (as < -1.0f || ae > 1.0f)
        throw std::invalid_argument ("m_AzimuthRange must lie entirely within [-1, 1]");
    // A reversed side collapses onto its start: azimuths from 0.5 to 0.2 become the empty range
    // from 0.5 to 0.5.
    azimuthWeighting.setRange (HalfOpenRange (as, std::max (as, ae)));
    frequencyRange = HalfOpenRange (fs, std::max (fs, fe));
}

// Both copies must change together: getWeight uses the flag outside the frequency range and the
// weighting inside it.
void FrequencyAzimuthSeparator::setSelectionShouldBeInverted (bool shouldBeInverted)
{
    azimuthWeighting.setInverted (shouldBeInverted);
    inverted = shouldBeInverted;
}

void FrequencyAzimuthSeparator::setAttenuationInDb (float attenuationInDb)
{
    azimuthWeighting.setAttenuationInDb (attenuationInDb);
}

void FrequencyAzimuthSeparator::setTransitionLength (float transitionLength)
{
    azimuthWeighting.setTransitionLength (transitionLength);
}

// A known name takes effect at once through the matching setter, and an unknown one returns a
// failed check. A value of the wrong type or outside the setter's limits leaves by exception, not
// through the result.
AlgorithmBase::FlaggedCheckResult FrequencyAzimuthSeparator::onRuntimeParameter (const std::string& name,
                                                                                 const any& value)
{
    if (name == selectionParameter.getKey())
        setSelection (valueOf<Rectangle> (value));
    else if (name == invertedParameter.getKey())
        setSelectionShouldBeInverted (valueOf<bool> (value));
    else if (name == attenuationParameter.getKey())
        setAttenuationInDb (valueOf<float> (value));
    else if (name == transitionParameter.getKey())
        setTransitionLength (valueOf<float> (value));
    else
        return FlaggedCheckResult (CheckResult (false), true);
    return FlaggedCheckResult (CheckResult (true), true);
}

// Rebuilds the list on each call from the last frame's azimuths and levels, so a selection changed
// since then shows up without a new frame. Although const, it writes the shared list, so calls
// must not overlap each other or process.
const FrequencyAzimuthSeparator::PointList* FrequencyAzimuthSeparator::getPointInfos() const
{
    if (!isPrepared() || !hasProcessed())
        return nullptr;
    const HalfOpenRange& azimuthRange = azimuthWeighting.getRange();
    for (int k = 0; k < numBins; ++k)
    {
        auto& point = points[static_cast<std::size_t> (k)];
        point.m_Frequency = binFrequencies[k];
        point.m_Azimuth = azimuths[k];
        // Plain membership of the rectangle: inversion and the transition zones are ignored, so a
        // bin marked as unselected may still pass with a non-zero weight.
        point.m_IsSelected =
            azimuthRange.contains (azimuths[k]) && frequencyRange.contains (binFrequencies[k]);
        point.m_Amplitude = amplitudes[k];
    }
    return &points;
}

// An unknown name and a missing first frame both give an empty value. Otherwise the holder carries
// only a pointer to the member list, whose contents change with the next call of getPointInfos.
any FrequencyAzimuthSeparator::getAuxOutputValue (const std::string& name) const
{
    if (name != pointInfosOutput.getKey())
        return {};
    const PointList* list = getPointInfos();
    return list != nullptr ? any (list) : any();
}

} // namespace ostrel
