/*
 * Checks the forward and inverse FFT nodes against independent double-precision arithmetic and
 * against each other. Helpers build the parameter sets, sample the window and derive the expected
 * scaling from its definition. The tests then cover requirements before and after prepare, refused
 * sizes and parameters, a naive DFT comparison, and the round trip, which should give back the
 * input times the window. Nodes are prepared first and then run through checkAndProcess, so buffer
 * sizes must fit the requirements.
 */
#include <dsp/framework/FftAlgorithms.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace ostrel;
using namespace ostrel::wrappertest;
namespace SP = ostrel::StandardParameters;

namespace
{
// A zeroPadFactor of 0 leaves that parameter out, which lets a case exercise its default.
Parameters fftParameters (int blockSize, int zeroPadFactor, WindowFunction window,
                          FftNormalizationMethod::Enum method)
{
    Parameters parameters;
    parameters.set (SP::fftBlockSize, blockSize);
    if (zeroPadFactor > 0)
        parameters.set (SP::fftZeroPadFactor, zeroPadFactor);
    parameters.set (SP::fftAnalysisWindow, window);
    parameters.set (SP::fftNormalizationMethod, method);
    return parameters;
}

// Samples the window in float, as the node does, and widens the values so that later sums are done
// in double.
std::vector<double> windowValues (WindowFunction window, int length)
{
    Vector<float> values (length);
    window (values);
    return std::vector<double> (values.getData(), values.getData() + length);
}

/** The normalisation factor from its definition, in double precision. */
double referenceFactor (FftNormalizationMethod::Enum method, const std::vector<double>& w, int fftSize)
{
    double sum = 0.0;
    double squares = 0.0;
    for (double x : w)
    {
        sum += x;
        squares += x * x;
    }
    if (method == FftNormalizationMethod::WindowSum)
        return 2.0 / sum;
    // Sum of squares times the FFT size, so zero padding by 2 lowers the factor by sqrt (2).
    // WindowSum above does not depend on the padding.
    if (method == FftNormalizationMethod::WindowEnergy)
        return 2.0 / std::sqrt (fftSize * squares);
    return 1.0;
}

const FftNormalizationMethod::Enum allMethods[] = {
    FftNormalizationMethod::None, FftNormalizationMethod::WindowSum, FftNormalizationMethod::WindowEnergy};
} // namespace

TEST (FftNodes, RequirementsFollowBlockSizeAndZeroPadding)
{
    struct Case
    {
        int blockSize, zeroPadFactor, bins;
    };
    // Bins are blockSize * zeroPadFactor / 2 + 1: 1024 * 2 gives 1025 and 16 * 4 gives 33. The 0
    // case omits the factor and must behave like 1, giving 513; a block of 4 is the smallest size
    // accepted.
    for (const Case c : {Case{1024, 0, 513}, Case{1024, 2, 1025}, Case{16, 4, 33}, Case{4, 1, 3}})
    {
        Fft fft;
        Ifft ifft;
        // Before prepare there is no transform to take a size from, so nothing is fixed yet.
        EXPECT_FALSE (fft.getOutputRequirements().isFixed());
        EXPECT_FALSE (ifft.getInputRequirements().isFixed());
        const auto parameters =
            fftParameters (c.blockSize, c.zeroPadFactor, hannWindow, FftNormalizationMethod::None);
        fft.prepare (parameters);
        ifft.prepare (parameters);
        EXPECT_EQ (fft.getInputRequirements(), NumElementsSpecification (c.blockSize));
        EXPECT_EQ (fft.getOutputRequirements(), NumElementsSpecification (c.bins));
        EXPECT_EQ (ifft.getInputRequirements(), NumElementsSpecification (c.bins));
        EXPECT_EQ (ifft.getOutputRequirements(), NumElementsSpecification (c.blockSize));
        fft.release();
        // Release drops the transform, and the fixed size must go with it.
        EXPECT_FALSE (fft.getInputRequirements().isFixed());
    }
}

TEST (FftNodes, SizesTheFftCannotHandleAreRefused)
{
    // 1000 and 6 are not powers of two; 2 is one but lies below the minimum of 4.
    for (int blockSize : {1000, 6, 2})
    {
        Fft fft;
        // The constructor's runtime_error has to reach the caller of prepare with its text
        // unchanged, not wrapped in CannotPrepare.
        EXPECT_EQ (
            textOf<std::runtime_error> (
                [&]
                { fft.prepare (fftParameters (blockSize, 1, hannWindow, FftNormalizationMethod::None)); }),
            "Could not instantiate FFT!")
            << blockSize;
        // A failed prepare must leave the node without a transform.
        EXPECT_FALSE (fft.getInputRequirements().isFixed());
    }
    // Here the block size is fine and the zero-pad factor of 3 is what gets refused, this time
    // through the inverse node.
    Ifft ifft;
    EXPECT_EQ (textOf<std::runtime_error> (
                   [&] { ifft.prepare (fftParameters (1024, 3, hannWindow, FftNormalizationMethod::None)); }),
               "Could not instantiate FFT!");
}

TEST (FftNodes, WindowParameterErrors)
{
    Fft fft ("fft");
    Parameters missing;
    missing.set (SP::fftBlockSize, 1024);
    // Going through prepare, the parameter check reports the problem as CannotPrepare with the
    // details in its text. Calling onPrepare directly skips that check, so the read itself throws
    // the more specific exception.
    const std::string viaPrepare =
        textOf<AlgorithmExceptions::CannotPrepare> ([&] { fft.prepare (missing); });
    EXPECT_NE (viaPrepare.find ("Missing required parameter: analysisWindow"), std::string::npos)
        << viaPrepare;
    EXPECT_THROW (fft.onPrepare (missing), AlgorithmExceptions::MissingRequiredParameter);

    Parameters wrongType (missing);
    wrongType["analysisWindow"] = any (3); // not a window function: counts as absent when read
    EXPECT_THROW (fft.onPrepare (wrongType), AlgorithmExceptions::MissingRequiredParameter);

    // A null window has the right type and is present, so it is refused as an invalid value
    // instead of a missing one.
    const auto nullWindow = fftParameters (1024, 1, nullptr, FftNormalizationMethod::None);
    EXPECT_THROW (fft.prepare (nullWindow), AlgorithmExceptions::CannotPrepare);
    EXPECT_THROW (fft.onPrepare (nullWindow), AlgorithmExceptions::InvalidParameterValue);

    // Both buffers have the sizes a 1024-point node would ask for, so the refusal can come just
    // from the missing preparation: every prepare above failed.
    Vector<float> input (1024);
    ComplexVector output (513);
    EXPECT_EQ (fft.canProcess (input, output).getMessage(), "was not prepared");
    // The prefix is the type name "Fft", not the instance name "fft" given above.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { fft.getAnalysisWindow(); }),
               "[Fft] Instance is in an invalid state: was not prepared");
}

TEST (FftNodes, ForwardMatchesANaiveDftOfTheScaledWindowedBlock)
{
    constexpr int blockSize = 64;
    for (int zeroPadFactor : {1, 2})
        for (auto method : allMethods)
        {
            // The padded length sets the bin spacing, while the sums below still run over the 64
            // real samples, because the padding zeros add nothing.
            const int n = blockSize * zeroPadFactor;
            Fft fft;
            fft.prepare (fftParameters (blockSize, zeroPadFactor, hannWindow, method));
            // The node hands back the very function it was prepared with, not a scaled variant.
            EXPECT_EQ (fft.getAnalysisWindow(), &hannWindow);
            const auto x = noise (1, blockSize, 9)[0];
            Vector<float> input (blockSize);
            std::copy (x.begin(), x.end(), input.getData());
            ComplexVector output (n / 2 + 1);
            fft.checkAndProcess (input, output);

            const auto w = windowValues (hannWindow, blockSize);
            // The reference takes the padded length n, which WindowEnergy needs.
            const double s = referenceFactor (method, w, n);
            for (int k = 0; k <= n / 2; ++k)
            {
                std::complex<double> expected;
                // Direct evaluation of the sum of x[i] * w[i] * exp (-2πi k i / n), starting from
                // a zero-initialised complex value. It costs blockSize steps for each bin, hence
                // the small block.
                for (int i = 0; i < blockSize; ++i)
                    expected += static_cast<double> (x[static_cast<std::size_t> (i)]) *
                                w[static_cast<std::size_t> (i)] *
                                std::polar (1.0, -2.0 * ostf::MathConstants<double>::pi * k * i / n);
                expected *= s;
                // Single-precision transform of values of order s·√L: a few ulps of the largest bin.
                const double tolerance = 2e-5 * s * blockSize;
                const auto element = output.getElement (k);
                ASSERT_NEAR (*element.re, expected.real(), tolerance) << "bin " << k << " method " << method;
                ASSERT_NEAR (*element.im, expected.imag(), tolerance) << "bin " << k << " method " << method;
            }
        }
}

TEST (FftNodes, NormalisedRectangularWindowGivesTwiceTheDcLevel)
{
    for (auto method : {FftNormalizationMethod::WindowSum, FftNormalizationMethod::WindowEnergy})
    {
        Fft fft;
        fft.prepare (fftParameters (1024, 1, rectangularWindow, method));
        Vector<float> input (1024);
        // A ramp with equal ends is a constant 0.25.
        input.fillRamp (0.25f, 0.25f);
        ComplexVector output (513);
        fft.checkAndProcess (input, output);
        // Both methods give 2 / 1024 for a rectangular window, so bin 0 is 0.25 * 1024 * 2 / 1024
        // = 0.5. A constant has nothing in bin 1, which must stay at zero.
        EXPECT_NEAR (*output.getElement (0).re, 0.5f, 1e-6f) << method;
        EXPECT_NEAR (*output.getElement (1).re, 0.0f, 1e-6f) << method;
    }
}

TEST (FftNodes, InverseAfterForwardReturnsTheWindowedBlock)
{
    for (int zeroPadFactor : {1, 2})
        for (auto method : allMethods)
            for (WindowFunction window : {hannWindow, rectangularWindow})
            {
                constexpr int blockSize = 256;
                // Both nodes get the same parameters, because the inverse derives the factor it
                // divides out from its own window and method.
                const auto parameters = fftParameters (blockSize, zeroPadFactor, window, method);
                Fft fft;
                Ifft ifft;
                fft.prepare (parameters);
                ifft.prepare (parameters);
                const auto x = noise (1, blockSize, 4)[0];
                Vector<float> input (blockSize);
                std::copy (x.begin(), x.end(), input.getData());
                // 129 bins without padding and 257 with a factor of 2.
                ComplexVector spectrum (blockSize * zeroPadFactor / 2 + 1);
                Vector<float> output (blockSize);
                fft.checkAndProcess (input, spectrum);
                ifft.checkAndProcess (spectrum, output);
                const auto w = windowValues (window, blockSize);
                // The window appears once in the expected value: forward applies it and the
                // inverse does not. Normalisation and padding must leave no trace.
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (output[i], x[static_cast<std::size_t> (i)] * w[static_cast<std::size_t> (i)],
                                 2e-6)
                        << "sample " << i << " method " << method << " zero pad " << zeroPadFactor;
            }
}

TEST (FftNodes, AnalysisWindowExtension)
{
    Fft fft;
    Ifft ifft;
    fft.prepare (fftParameters (64, 1, hannWindow, FftNormalizationMethod::None));
    EXPECT_EQ (AlgorithmExtensions::getAnalysisWindow (&fft), &hannWindow);
    // Ifft does not implement the extension, so the lookup falls back to the rectangular window,
    // even for an unprepared node.
    EXPECT_EQ (AlgorithmExtensions::getAnalysisWindow (&ifft), &rectangularWindow);
    // Reset rebuilds the transform from the stored parameters.
    fft.reset();
    // 64 / 2 + 1 = 33 bins, so the node is still prepared after the reset.
    EXPECT_EQ (fft.getOutputRequirements(), NumElementsSpecification (33));
}
