/*
 * Turns the left and right magnitudes of each bin into a position between -1 and +1 and a combined
 * level. Both estimators read channel 0 as left and channel 1 as right and write one value per bin
 * into a single output vector. The position is computed directly in the output, while the level
 * needs a scratch vector sized during preparation, whose length also fixes the number of bins that
 * may be processed.
 */
#include <dsp/stereoseparation/Estimators.h>

#include <dsp/stereoseparation/SeparationConstants.h>

#include <dsp/framework/StandardParameters.h>

#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel
{

namespace
{
constexpr float kFourOverPi = 1.2732395f;
using separation::kStereo;

Specification<MultiChannel<Vector<float>>> stereoOf (const NumElementsSpecification& elements)
{
    Specification<MultiChannel<Vector<float>>> specification;
    specification.elements = elements;
    specification.channels.setFixed (kStereo);
    return specification;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// AzimuthEstimator

AzimuthEstimator::AzimuthEstimator() : Algorithm ("AzimuthEstimator", ""), scale (kFourOverPi) {}

AzimuthEstimator::~AzimuthEstimator() = default;

Specification<AzimuthEstimator::Input> AzimuthEstimator::getInputRequirements() const
{
    return stereoOf (NumElementsSpecification());
}

// The framework's check runs first, so its message wins if both fail. The length test is needed
// because the input requirement leaves the length open, while process fills as many values as the
// input has and then scales as many as the output has.
CheckResult AzimuthEstimator::canProcess (const Input& input, const Vector<float>& output) const
{
    CheckResult result = Algorithm::canProcess (input, output);
    if (result.isOk() && output.getLength() != input.getLength())
        return CheckResult (false, "number of samples in of input and output must match");
    return result;
}

void AzimuthEstimator::process (const Input& input, Vector<float>& output)
{
    const int n = input.getLength();
    const float* left = input.getChannel (0).getData();
    const float* right = input.getChannel (1).getData();
    float* out = output.getData();
    // Only the ratio of the magnitudes matters, not their level. Left 3 and right 4 give an angle
    // of 0.9273, which the two steps below turn into 1.1807 and then 0.1807.
    for (int i = 0; i < n; ++i)
        out[i] = std::atan2 (right[i], left[i]);
    ostfMulC (out, scale, output.getLength());
    ostfAddC (out, -1.0f, output.getLength());
}

// ---------------------------------------------------------------------------------------------
// MonoAmplitudeEstimator

MonoAmplitudeEstimator::MonoAmplitudeEstimator() : Algorithm ("MonoAmplitudeEstimator", "")
{
    declareParameter (StandardParameters::monoAmplitudeEstimatorMagnitudeVectorLength);
}

MonoAmplitudeEstimator::~MonoAmplitudeEstimator() = default;

void MonoAmplitudeEstimator::onPrepare (const Parameters& parameters)
{
    const int length =
        parameters.getValue (StandardParameters::monoAmplitudeEstimatorMagnitudeVectorLength, this);
    work.setSize (length, true);
}

void MonoAmplitudeEstimator::release()
{
    work.setSize (0, false);
}

Specification<MonoAmplitudeEstimator::Input> MonoAmplitudeEstimator::getInputRequirements() const
{
    return stereoOf (getOutputRequirements());
}

NumElementsSpecification MonoAmplitudeEstimator::getOutputRequirements() const
{
    // The scratch length doubles as the record of the prepared bin count, and the input
    // requirement is built from this one, so the two cannot disagree.
    return NumElementsSpecification (work.getLength());
}

void MonoAmplitudeEstimator::process (const Input& input, Vector<float>& output)
{
    const int m = work.getLength();
    const int k = output.getLength();
    // Left is squared in the scratch vector and right in the output, which leaves the input
    // untouched: 3 and 4 become 9 and 16, their sum 25, and the root 5.
    std::memcpy (work.getData(), input.getChannel (0).getData(),
                 sizeof (float) * static_cast<std::size_t> (m));
    ostfMul (work.getData(), work.getData(), m);
    std::memcpy (output.getData(), input.getChannel (1).getData(),
                 sizeof (float) * static_cast<std::size_t> (k));
    ostfMul (output.getData(), output.getData(), k);
    ostfAdd (output.getData(), work.getData(), k);
    ostfSqrt (output.getData(), k);
}

} // namespace ostrel
