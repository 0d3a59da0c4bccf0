#pragma once

#include <dsp/stereoseparation/Estimators.h>
#include <dsp/stereoseparation/SmoothRangeWeighting.h>
#include <dsp/stereoseparation/StereoSeparationIf.h>

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/MultiChannel.h>

#include <dsp/vector/ComplexVector.h>
#include <dsp/vector/Vector.h>

#include <vector>

namespace ostrel
{

/** The spectral core of the stereo focus. Every frame it scales each bin of the left and right spectra by one
    real weight that depends on where the bin lies in the frequency × azimuth plane: inside the selection
    rectangle 1 (0 when inverted); outside it along the azimuth axis an attenuation with raised-sine
    transitions; outside it along the frequency axis 0 (1 when inverted). After a frame it offers one point
    per bin for the focus display.

    The audio thread sets the selection and reads the points through the typed members below, which neither
    allocate nor throw for valid values. The keyed runtime parameters and the aux output
    "frequencyAndAzimuthPointInfos" reach the same state through the node tree, but the framework's
    type-erased values allocate a holder per call, so they are for other threads and tests. */
class FrequencyAzimuthSeparator : public Algorithm<MultiChannel<ComplexVector>, MultiChannel<ComplexVector>>
{
public:
    using Spectrum = MultiChannel<ComplexVector>;
    using Rectangle = StereoSeparationIf::FrequencyAzimuthRectangle;
    using PointInfo = StereoSeparationIf::FrequencyAzimuthPointInfo;
    using PointList = std::vector<PointInfo>;

    FrequencyAzimuthSeparator();
    FrequencyAzimuthSeparator (const FrequencyAzimuthSeparator&) = delete;
    FrequencyAzimuthSeparator& operator= (const FrequencyAzimuthSeparator&) = delete;
    ~FrequencyAzimuthSeparator() override;

    /** The mono-amplitude estimator sees only "magnitudeVectorLength" = fftLength / 2 + 1. */
    Parameters parametersForChild (const Parameters& parameters, const AlgorithmBase& child) override;
    /** The mono-amplitude estimator is prepared with a reset afterwards. */
    void prepareChild (const Parameters& parameters, AlgorithmBase& child) override;
    void onPrepare (const Parameters& parameters) override;
    FlaggedCheckResult onRuntimeParameter (const std::string& name, const any& value) override;
    any getAuxOutputValue (const std::string& name) const override;
    /** The buffers zeroed and the selection back to its defaults: frequency [0, sampleRate / 2), azimuth
        [-1, 1), 20 dB, transition 0.5, not inverted. */
    void reset() override;
    void release() override;

    /** Exactly B = fftLength / 2 + 1 bins per channel, stereo. */
    Specification<Spectrum> getInputRequirements() const override;
    Specification<Spectrum> getOutputRequirements() const override;

    void process (const Spectrum& input, Spectrum& output) override;

    /** Throws std::invalid_argument, changing nothing, for a frequency side outside [0, sampleRate / 2] or
        an azimuth side outside [-1, 1]. A start above its end gives an empty side. */
    void setSelection (const Rectangle& selection);
    void setSelectionShouldBeInverted (bool shouldBeInverted);
    /** Throws std::invalid_argument below 0. */
    void setAttenuationInDb (float attenuationInDb);
    /** Throws std::invalid_argument below 0; the transition zones follow at the next selection or reset. */
    void setTransitionLength (float transitionLength);

    /** The points of the last frame under the selection in force now, or null before the first frame
        (or before preparation). Valid until the next frame, reset, preparation or destruction. */
    const PointList* getPointInfos() const;

    /** The weight of one bin under the current selection. */
    float getWeight (float binFrequency, float azimuth) const;

    int getNumBins() const { return numBins; }
    const Vector<float>& getBinFrequencies() const { return binFrequencies; }

private:
    float sampleRate = 0.0f;
    int numBins = 0;
    MultiChannel<Vector<float>> magnitudes;
    AzimuthEstimator azimuthEstimator;
    Vector<float> azimuths;
    MonoAmplitudeEstimator monoAmplitudeEstimator;
    Vector<float> amplitudes;
    Vector<float> weightedAmplitudes;
    HalfOpenRange frequencyRange;
    bool inverted = false;
    Vector<float> binFrequencies;
    SmoothRangeWeighting azimuthWeighting;
    mutable PointList points;
    Vector<float> leftMagnitudes;
    Vector<float> rightMagnitudes;
    Vector<float> phases;
};

} // namespace ostrel
