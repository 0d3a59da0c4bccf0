/*
 * Checks the wrapper that puts a spectral algorithm between a forward and an inverse transform.
 * Most cases wrap SpectrumCopy, so that whatever comes out is due to the transforms themselves.
 * The tests cover child order, buffer shapes, the round trip, latency and the errors raised at
 * prepare. An algorithm is set before prepare except where its absence is the point.
 */
#include <dsp/framework/FftDomainAlgorithmWrapper.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::wrappertest;
namespace SP = ostrel::StandardParameters;

namespace
{
// Supplies a complete stereo set without zero padding; the error tests erase single entries from
// it.
Parameters domainParameters (int blockSize, WindowFunction window, FftNormalizationMethod::Enum method)
{
    Parameters parameters;
    parameters.set (SP::fftDomainChannelLayout, stereo);
    parameters.set (SP::fftBlockSize, blockSize);
    parameters.set (SP::fftZeroPadFactor, 1);
    parameters.set (SP::fftAnalysisWindow, window);
    parameters.set (SP::fftNormalizationMethod, method);
    return parameters;
}
} // namespace

TEST (FftDomainWrapper, ShapesItsSpectraAndRequirementsFromTheParameters)
{
    FftDomainAlgorithmWrapper wrapper ("domain");
    auto* spectral = new SpectrumCopy();
    wrapper.setAlgorithm (spectral, true);
    // The two stages are children from construction on, yet the algorithm set later has to come
    // first in the list.
    ASSERT_EQ (wrapper.getChildren().size(), 3u);
    EXPECT_EQ (wrapper.getChildren()[0], spectral);
    EXPECT_EQ (wrapper.getChildren()[1]->getName(), "FFT");
    EXPECT_EQ (wrapper.getChildren()[2]->getName(), "IFFT");
    // The error names Fft because the wrapper passes the question on to its transform.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { wrapper.getAnalysisWindow(); }),
               "[Fft] Instance is in an invalid state: was not prepared");

    wrapper.prepare (domainParameters (2048, hannWindow, FftNormalizationMethod::WindowSum), true);
    // 2048 / 2 + 1 = 1025 bins. The spectra are allocated during prepare, so their shape can be
    // read before any block is processed.
    for (const auto* spectrum : {&wrapper.getInputSpectrum(), &wrapper.getOutputSpectrum()})
    {
        EXPECT_EQ (spectrum->getNumChannels(), 2);
        EXPECT_EQ (spectrum->getLength(), 1025);
    }
    for (const auto& requirement : {wrapper.getInputRequirements(), wrapper.getOutputRequirements()})
    {
        EXPECT_EQ (requirement.elements, NumElementsSpecification (2048));
        // Compares addresses: the requirement must refer to the layout object passed in, not to a
        // copy.
        EXPECT_EQ (&requirement.getChannelLayout(), &stereo);
    }
    EXPECT_EQ (wrapper.getAnalysisWindow(), &hannWindow);
}

TEST (FftDomainWrapper, IdentityReturnsTheBlockTimesTheWindow)
{
    constexpr int blockSize = 512;
    for (auto method : {FftNormalizationMethod::None, FftNormalizationMethod::WindowSum,
                        FftNormalizationMethod::WindowEnergy})
        for (WindowFunction window : {rectangularWindow, hannWindow})
        {
            FftDomainAlgorithmWrapper wrapper;
            wrapper.setAlgorithm (new SpectrumCopy(), true);
            wrapper.prepare (domainParameters (blockSize, window, method), true);
            // Two channels with their own signals, so mixing up channels on the way through the
            // shared transforms would show.
            const Signal x = noise (2, blockSize, 8);
            Buffer input (stereo, NumElementsSpecification (blockSize));
            Buffer output (stereo, NumElementsSpecification (blockSize));
            load (input, x, 0);
            wrapper.checkAndProcess (input, output);
            // The window is sampled unscaled here, since the inverse must cancel the normalisation
            // for every method.
            Vector<float> w (blockSize);
            window (w);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (output.getElement (c, i),
                                 x[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)] * w[i], 2e-6)
                        << "channel " << c << " sample " << i << " method " << method;
        }
}

TEST (FftDomainWrapper, LatencyIsTheSpectralAlgorithmsOwn)
{
    FftDomainAlgorithmWrapper wrapper ("domain");
    // With no algorithm there is nobody to ask for a latency, and this error carries the wrapper's
    // own type name.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { wrapper.getLatency(); }),
               "[FftDomainAlgorithmWrapper] Instance is in an invalid state: no algorithm was set");
    // The same omission stops prepare at the check stage, so it arrives as CannotPrepare with the
    // reason inside a longer text.
    const std::string refused = textOf<AlgorithmExceptions::CannotPrepare> (
        [&] { wrapper.prepare (domainParameters (64, hannWindow, FftNormalizationMethod::None)); });
    EXPECT_NE (refused.find ("no algorithm was set"), std::string::npos) << refused;

    // The copy reports 300 samples, and the wrapper must pass that on unchanged without having
    // been prepared.
    SpectrumCopy spectral (300);
    wrapper.setAlgorithm (&spectral);
    EXPECT_EQ (wrapper.getLatency(), 300);
}

TEST (FftDomainWrapper, TransformErrorsSurfaceAtPrepare)
{
    FftDomainAlgorithmWrapper wrapper;
    wrapper.setAlgorithm (new SpectrumCopy(), true);
    // 1000 is not a power of two. The parameter check lets it through, and the transform's
    // constructor then throws an error that reaches the caller as it is.
    EXPECT_EQ (textOf<std::runtime_error> (
                   [&]
                   { wrapper.prepare (domainParameters (1000, hannWindow, FftNormalizationMethod::None)); }),
               "Could not instantiate FFT!");

    FftDomainAlgorithmWrapper noWindow;
    noWindow.setAlgorithm (new SpectrumCopy(), true);
    Parameters parameters = domainParameters (64, hannWindow, FftNormalizationMethod::None);
    // A missing window is caught earlier, when checkChild asks the Fft about its parameters, so it
    // is reported as CannotPrepare.
    parameters.erase ("analysisWindow");
    const std::string text =
        textOf<AlgorithmExceptions::CannotPrepare> ([&] { noWindow.prepare (parameters); });
    EXPECT_NE (text.find ("Missing required parameter: analysisWindow"), std::string::npos) << text;

    FftDomainAlgorithmWrapper noLayout;
    noLayout.setAlgorithm (new SpectrumCopy(), true);
    parameters = domainParameters (64, hannWindow, FftNormalizationMethod::None);
    // Unlike the window, the layout is not part of the wrapper's check; its absence shows when it
    // is read during preparation.
    parameters.erase ("channelLayout");
    EXPECT_THROW (noLayout.prepare (parameters), AlgorithmExceptions::MissingRequiredParameter);
}
