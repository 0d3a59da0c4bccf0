#pragma once

// Per-bin position and level of a stereo pair of magnitude spectra: the two children of the
// frequency-azimuth separator. They run on the audio thread and allocate nothing while processing.

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/MultiChannel.h>

#include <dsp/vector/Vector.h>

namespace ostrel
{

/** azimuth = atan2 (right, left) · 4/π − 1: −1 for a bin only the left channel carries, 0 for equal
    magnitudes, +1 for the right channel only (magnitudes are never negative). */
class AzimuthEstimator : public Algorithm<MultiChannel<Vector<float>>, Vector<float>>
{
public:
    using Input = MultiChannel<Vector<float>>;

    AzimuthEstimator();
    AzimuthEstimator (const AzimuthEstimator&) = delete;
    AzimuthEstimator& operator= (const AzimuthEstimator&) = delete;
    ~AzimuthEstimator() override;

    /** Two channels of any length. */
    Specification<Input> getInputRequirements() const override;
    /** The framework's check, and the output as long as the input channels. */
    CheckResult canProcess (const Input& input, const Vector<float>& output) const override;
    void process (const Input& input, Vector<float>& output) override;

private:
    const float scale; // 4/π: the angle 0 ... π/2 onto 0 ... 2
};

/** amplitude = √(left² + right²) per bin over "magnitudeVectorLength" bins. */
class MonoAmplitudeEstimator : public Algorithm<MultiChannel<Vector<float>>, Vector<float>>
{
public:
    using Input = MultiChannel<Vector<float>>;

    MonoAmplitudeEstimator();
    MonoAmplitudeEstimator (const MonoAmplitudeEstimator&) = delete;
    MonoAmplitudeEstimator& operator= (const MonoAmplitudeEstimator&) = delete;
    ~MonoAmplitudeEstimator() override;

    void onPrepare (const Parameters& parameters) override;
    void release() override;

    Specification<Input> getInputRequirements() const override;
    NumElementsSpecification getOutputRequirements() const override;
    void process (const Input& input, Vector<float>& output) override;

private:
    Vector<float> work; // squared left magnitudes during one call
};

} // namespace ostrel
