#include <dsp/stereoseparation/FrequencyAzimuthSeparator.h>

#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/vector/MathConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ostrel;

namespace
{
using Spectrum = MultiChannel<ComplexVector>;
using Rectangle = StereoSeparationIf::FrequencyAzimuthRectangle;
constexpr double kPi = ostf::MathConstants<double>::pi;

// fftLength 16 at 16 kHz: 9 bins 1125 Hz apart (the ramp runs to B, so the top bin sits at 9000 Hz, above
// half the sample rate).
constexpr float kRate = 16000.0f;
constexpr int kFftLength = 16;
constexpr int kBins = kFftLength / 2 + 1;

struct Prepared
{
    FrequencyAzimuthSeparator separator;
    Prepared()
    {
        Parameters parameters;
        parameters["channelLayout"] = any (ChannelLayoutReference (SurroundChannelLayout::Stereo));
        parameters["sampleRate"] = any (kRate);
        parameters["fftLength"] = any (kFftLength);
        separator.prepare (parameters, true);
    }
};

void put (const ComplexVector& v, int k, std::complex<double> z)
{
    *v.getElement (k).re = static_cast<float> (z.real());
    *v.getElement (k).im = static_cast<float> (z.imag());
}

std::complex<double> at (const ComplexVector& v, int k)
{
    return {*v.getElement (k).re, *v.getElement (k).im};
}

// A stereo spectrum whose bin k sits at azimuths[k] (magnitudes cos θ and sin θ, θ = (az + 1) π/4) with
// unrelated phases in the two channels.
Spectrum spectrumAt (const std::vector<double>& azimuths)
{
    Spectrum s (SurroundChannelLayout::Stereo, NumElementsSpecification (kBins));
    for (int k = 0; k < kBins; ++k)
    {
        const double theta = (azimuths[static_cast<std::size_t> (k)] + 1.0) * kPi / 4.0;
        const auto left = std::polar (std::cos (theta), 0.3 + k);
        const auto right = std::polar (std::sin (theta), -1.1 + 2.0 * k);
        put (s.getChannel (0), k, left);
        put (s.getChannel (1), k, right);
    }
    return s;
}

// The weight each bin received: out / in, the same real factor in both channels.
std::vector<double> weightsOf (FrequencyAzimuthSeparator& separator, const std::vector<double>& azimuths)
{
    const Spectrum in = spectrumAt (azimuths);
    Spectrum out (SurroundChannelLayout::Stereo, NumElementsSpecification (kBins));
    separator.checkAndProcess (in, out);
    std::vector<double> weights;
    for (int k = 0; k < kBins; ++k)
    {
        // The louder channel gives the better ratio; both must agree.
        const int c = azimuths[static_cast<std::size_t> (k)] < 0.0 ? 0 : 1;
        const std::complex<double> ratio = at (out.getChannel (c), k) / at (in.getChannel (c), k);
        EXPECT_NEAR (ratio.imag(), 0.0, 1e-5) << "bin " << k;
        weights.push_back (ratio.real());
    }
    return weights;
}
} // namespace

TEST (FrequencyAzimuthSeparator, BinFrequenciesRunToTheBinCount)
{
    Prepared p;
    ASSERT_EQ (p.separator.getNumBins(), kBins);
    for (int k = 0; k < kBins; ++k)
        EXPECT_FLOAT_EQ (p.separator.getBinFrequencies()[k], k * 9.0f / 8.0f * 1000.0f);

    // At 44.1 kHz with 4096 points the step is 10.771858 Hz and the top bin lies at 22060.77 Hz.
    FrequencyAzimuthSeparator large;
    Parameters parameters;
    parameters["channelLayout"] = any (ChannelLayoutReference (SurroundChannelLayout::Stereo));
    parameters["sampleRate"] = any (44100.0f);
    parameters["fftLength"] = any (4096);
    large.prepare (parameters, true);
    EXPECT_NEAR (large.getBinFrequencies()[1], 10.771858f, 1e-5f);
    EXPECT_NEAR (large.getBinFrequencies()[2048], 22060.77f, 0.01f);
}

TEST (FrequencyAzimuthSeparator, WeightsAlongAzimuthAndFrequency)
{
    // Attenuation 20 dB, transition 0.5, azimuth range [-0.2, 0.3): values typed in from the worked example
    // (-10 dB in the middle of a zone: 0.3162; -20 dB: 0.1). The last three bins (6750 Hz and up) lie
    // outside the frequency range [0, 6000): removed whatever their azimuth, or kept when inverted.
    const std::vector<double> azimuths = {0.0, -0.45, -0.7, 0.8, 0.55, 1.0, -1.0, 0.0, 0.0};
    const std::vector<double> plain = {1.0, 0.316228, 0.1, 0.1, 0.316228, 0.1, 0.0, 0.0, 0.0};
    const std::vector<double> inverted = {0.0, 0.683772, 0.9, 0.9, 0.683772, 0.9, 1.0, 1.0, 1.0};
    Prepared p;
    p.separator.setAttenuationInDb (20.0f);
    p.separator.setTransitionLength (0.5f);
    p.separator.setSelection (Rectangle{{0.0f, 6000.0f}, {-0.2f, 0.3f}});
    for (bool invert : {false, true})
    {
        p.separator.setSelectionShouldBeInverted (invert);
        const auto weights = weightsOf (p.separator, azimuths);
        const auto& expected = invert ? inverted : plain;
        for (int k = 0; k < kBins; ++k)
            EXPECT_NEAR (weights[static_cast<std::size_t> (k)], expected[static_cast<std::size_t> (k)], 2e-5)
                << "bin " << k << (invert ? " inverted" : "");
    }
}

TEST (FrequencyAzimuthSeparator, DefaultsPassEverythingBelowHalfTheRate)
{
    // After the reset every bin below 8000 Hz keeps weight 1, also at azimuth +1 (inner edge of the upper
    // zone); the top bin (9000 Hz) is removed.
    Prepared p;
    const auto weights = weightsOf (p.separator, {-1.0, -0.5, 0.0, 0.5, 1.0, 0.99, -0.99, 0.2, 0.0});
    for (int k = 0; k + 1 < kBins; ++k)
        EXPECT_NEAR (weights[static_cast<std::size_t> (k)], 1.0, 2e-6) << k;
    EXPECT_EQ (weights.back(), 0.0);
}

TEST (FrequencyAzimuthSeparator, EdgesOfTheRangeAndTheTransitionLength)
{
    Prepared p;
    p.separator.setSelection (Rectangle{{0.0f, 8000.0f}, {-0.5f, 0.5f}});
    // At the range's end: weight 1 with a transition (inner edge of the zone), but not flagged selected.
    auto weights = weightsOf (p.separator, std::vector<double> (kBins, 0.5));
    EXPECT_NEAR (weights[0], 1.0, 1e-5);
    const auto* points = p.separator.getPointInfos();
    ASSERT_NE (points, nullptr);
    EXPECT_FALSE ((*points)[0].m_IsSelected);

    // A new length waits for the next selection; then the end gets the full attenuation.
    p.separator.setTransitionLength (0.0f);
    weights = weightsOf (p.separator, std::vector<double> (kBins, 0.5));
    EXPECT_NEAR (weights[0], 1.0, 1e-5);
    p.separator.setSelection (Rectangle{{0.0f, 8000.0f}, {-0.5f, 0.5f}});
    weights = weightsOf (p.separator, std::vector<double> (kBins, 0.5));
    EXPECT_NEAR (weights[0], 0.1, 1e-6);

    // An azimuth side given backwards is empty; with a transition the weight peaks at its start.
    p.separator.setTransitionLength (0.5f);
    p.separator.setSelection (Rectangle{{0.0f, 8000.0f}, {0.5f, 0.2f}});
    weights = weightsOf (p.separator, {0.5, 0.25, 0.75, 0.0, 1.0, -1.0, 0.5, 0.5, 0.5});
    EXPECT_NEAR (weights[0], 1.0, 1e-5);
    EXPECT_NEAR (weights[1], 0.316228, 1e-4); // the middle of the lower zone
    EXPECT_NEAR (weights[2], 0.316228, 1e-4); // the middle of the upper zone
    EXPECT_NEAR (weights[3], 0.1, 1e-6);
}

TEST (FrequencyAzimuthSeparator, RefusedValuesChangeNothing)
{
    Prepared p;
    p.separator.setSelection (Rectangle{{0.0f, 8000.0f}, {-0.5f, 0.5f}});
    struct Case
    {
        std::string key;
        any value;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"selection", any (Rectangle{{-1.0f, 100.0f}, {-0.5f, 0.5f}}),
         "m_FrequencyRange must lie entirely within [0, sampleRate/2]"},
        {"selection", any (Rectangle{{0.0f, 8001.0f}, {-0.5f, 0.5f}}),
         "m_FrequencyRange must lie entirely within [0, sampleRate/2]"},
        {"selection", any (Rectangle{{0.0f, 100.0f}, {-1.5f, 0.5f}}),
         "m_AzimuthRange must lie entirely within [-1, 1]"},
        {"selection", any (Rectangle{{0.0f, 100.0f}, {0.0f, 1.01f}}),
         "m_AzimuthRange must lie entirely within [-1, 1]"},
        {"attenuationInDb", any (-0.5f), "fAttenuationInDb must be greater or equal than 0"},
        {"transitionLength", any (-0.1f), "fTransitionLength must be greater or equal than 0"},
    };
    for (const auto& c : cases)
    {
        try
        {
            p.separator.setRuntimeParameter (c.key, c.value);
            ADD_FAILURE() << c.message << ": nothing thrown";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
    EXPECT_THROW (p.separator.setRuntimeParameter ("selectionShouldBeInverted", any (1)), bad_any_cast);
    EXPECT_FALSE (p.separator.setRuntimeParameter ("noSuchKey", any (1.0f)).isOk());
    // Still the selection from before, 20 dB and 0.5.
    EXPECT_NEAR (p.separator.getWeight (100.0f, 0.75f), 0.316228f, 1e-4f);
    // The end exactly at half the rate is accepted.
    EXPECT_TRUE (
        p.separator.setRuntimeParameter ("selection", any (Rectangle{{0.0f, 8000.0f}, {-1.0f, 1.0f}}))
            .isOk());
}

TEST (FrequencyAzimuthSeparator, PointsAfterTheFirstFrame)
{
    Prepared p;
    using PointList = FrequencyAzimuthSeparator::PointList;
    EXPECT_EQ (
        p.separator.queryAuxOutput ("frequencyAndAzimuthPointInfos", &typeid (const PointList*)).getMessage(),
        "process() was not called yet");
    EXPECT_EQ (p.separator.getPointInfos(), nullptr);

    const std::vector<double> azimuths = {-1.0, -0.6, 0.0, 0.4, 1.0, 0.25, -0.25, 0.75, 0.0};
    const Spectrum in = spectrumAt (azimuths);
    Spectrum out (SurroundChannelLayout::Stereo, NumElementsSpecification (kBins));
    p.separator.setSelection (Rectangle{{0.0f, 5000.0f}, {-0.5f, 0.5f}});
    p.separator.checkAndProcess (in, out);
    ASSERT_TRUE (
        p.separator.queryAuxOutput ("frequencyAndAzimuthPointInfos", &typeid (const PointList*)).isOk());
    const auto* points =
        any_cast<const PointList*> (p.separator.getAuxOutput ("frequencyAndAzimuthPointInfos"));
    ASSERT_NE (points, nullptr);
    ASSERT_EQ (points->size(), std::size_t (kBins));
    for (int k = 0; k < kBins; ++k)
    {
        const auto& point = (*points)[static_cast<std::size_t> (k)];
        const double az = azimuths[static_cast<std::size_t> (k)];
        EXPECT_NEAR (point.m_Azimuth, az, 1e-5) << k;
        EXPECT_FLOAT_EQ (point.m_Frequency, k * 1125.0f);
        EXPECT_NEAR (point.m_Amplitude, 1.0, 1e-6) << k; // cos² + sin²: unweighted
        EXPECT_EQ (point.m_IsSelected, az >= -0.5 && az < 0.5 && k * 1125.0 < 5000.0) << k;
    }
}
