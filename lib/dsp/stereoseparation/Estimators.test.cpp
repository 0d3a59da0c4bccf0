/*
 * Checks both estimators against values worked out by hand, then checks that they refuse
 * unsuitable lengths. Small helpers build a stereo pair from two lists and the single parameter
 * that the level estimator needs. Refusals are tested both as returned check results and as thrown
 * exceptions, and their texts are matched by substring, so wording added around them does not
 * matter.
 */
#include <dsp/stereoseparation/Estimators.h>

#include <dsp/framework/ExceptionTestSupport.h>
#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/vector/MathConstants.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel;

namespace
{
using Pair = MultiChannel<Vector<float>>;

// The length comes from the left list alone, so the right list must have at least as many values.
Pair stereoPair (const std::vector<float>& left, const std::vector<float>& right)
{
    Pair pair (SurroundChannelLayout::Stereo, NumElementsSpecification (static_cast<int> (left.size())));
    for (int i = 0; i < static_cast<int> (left.size()); ++i)
    {
        pair.getElement (0, i) = left[static_cast<std::size_t> (i)];
        pair.getElement (1, i) = right[static_cast<std::size_t> (i)];
    }
    return pair;
}

Parameters lengthParameters (int length)
{
    Parameters parameters;
    parameters.set (StandardParameters::monoAmplitudeEstimatorMagnitudeVectorLength, length);
    return parameters;
}
} // namespace

TEST (Estimators, AzimuthAndAmplitudeOfTypicalBins)
{
    // left, right magnitude -> azimuth, amplitude, worked out by hand.
    struct Case
    {
        float left, right, azimuth, amplitude;
    };
    // The last row is the only one with unequal, non-zero sides. Its azimuth of about 0.1807 is
    // computed in double precision, independently of the single-precision constant used by the
    // estimator.
    const Case cases[] = {
        {0.5f, 0.5f, 0.0f, 0.70710678f}, // equal: centre, a·√2
        {2.0f, 0.0f, -1.0f, 2.0f},       // left only
        {0.0f, 3.0f, 1.0f, 3.0f},        // right only
        {0.0f, 0.0f, -1.0f, 0.0f},       // silent: atan2 (0, 0) = 0
        {3.0f, 4.0f, static_cast<float> (std::atan2 (4.0, 3.0) * 4.0 / ostf::MathConstants<double>::pi - 1.0),
         5.0f},
    };
    std::vector<float> left, right;
    for (const auto& c : cases)
    {
        left.push_back (c.left);
        right.push_back (c.right);
    }
    // All cases go through one call as neighbouring bins, so index i links a result to its case,
    // and the level estimator must be prepared for exactly that many bins.
    const Pair input = stereoPair (left, right);
    const int n = static_cast<int> (left.size());

    AzimuthEstimator azimuth;
    MonoAmplitudeEstimator amplitude;
    azimuth.prepare (Parameters(), true);
    amplitude.prepare (lengthParameters (n), true);
    Vector<float> azimuths (n), amplitudes (n);
    azimuth.checkAndProcess (input, azimuths);
    amplitude.checkAndProcess (input, amplitudes);
    for (int i = 0; i < n; ++i)
    {
        // Single-precision 4/π · π/2 − 1 and one rounding of the square root.
        EXPECT_NEAR (azimuths[i], cases[i].azimuth, 1e-6f) << i;
        // The tolerance grows with the expected level, from 1e-6 for the silent bin to 6e-6 for
        // the level of 5.
        EXPECT_NEAR (amplitudes[i], cases[i].amplitude, 1e-6f * (1.0f + cases[i].amplitude)) << i;
    }
}

TEST (Estimators, ChecksAndTheirTexts)
{
    const Pair input = stereoPair ({1, 2, 3}, {1, 2, 3});
    AzimuthEstimator azimuth;
    azimuth.prepare (Parameters(), true);
    // The input has three samples, so these lengths cover an output one too short and one too
    // long.
    for (int length : {2, 4})
    {
        Vector<float> output (length);
        const CheckResult result = azimuth.canProcess (input, output);
        EXPECT_FALSE (result.isOk());
        EXPECT_NE (result.getMessage().find ("number of samples in of input and output must match"),
                   std::string::npos);
        // The same text must survive the path through the exception, not only the returned result.
        const std::string text = frameworktest::textOf<AlgorithmExceptions::CannotProcess> (
            [&] { azimuth.checkAndProcess (input, output); });
        EXPECT_NE (text.find ("number of samples in of input and output must match"), std::string::npos)
            << text;
    }

    MonoAmplitudeEstimator amplitude;
    amplitude.prepare (lengthParameters (4), true);
    Vector<float> four (4);
    // The output has the prepared four bins, so the three-sample input is the only mismatch and
    // the message must be about the input.
    const CheckResult wrongLength = amplitude.canProcess (input, four);
    EXPECT_FALSE (wrongLength.isOk());
    EXPECT_NE (wrongLength.getMessage().find ("invalid input"), std::string::npos)
        << wrongLength.getMessage();

    // Zero is the largest length that the condition refuses, and the refusal must already come
    // from preparation.
    MonoAmplitudeEstimator refused;
    const std::string text = frameworktest::textOf<AlgorithmExceptions::CannotPrepare> (
        [&] { refused.prepare (lengthParameters (0), true); });
    EXPECT_NE (text.find ("value: 0; violated condition: > 0"), std::string::npos) << text;
}
