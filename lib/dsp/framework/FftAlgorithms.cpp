/*
 * Computes windowed, zero-padded forward transforms and their inverses, wrapped as two framework
 * nodes. Both nodes build a FftBase in onPrepare from the same four parameters, and that object
 * holds the FFT instance, the pre-scaled window and a work buffer shared by both directions.
 * Forward data goes through the packed buffer into one-sided bins; the inverse goes back the same
 * way and divides the scaling out. A node must be prepared before process, and release returns it
 * to the state without a transform.
 */
#include <dsp/framework/FftAlgorithms.h>

#include <dsp/framework/StandardParameters.h>

#include <dsp/vector/Fft.h>
#include <dsp/vector/VectorLib.h>

#include <cmath>
#include <new>
#include <stdexcept>

namespace ostrel
{

namespace SP = StandardParameters;

namespace
{
struct FftSettings
{
    int blockSize;
    int zeroPadFactor;
    WindowFunction window;
    int method;
};

// Reads through the node, so a missing or wrongly typed parameter throws on its behalf before any
// transform is built. An omitted zero-pad factor reads as 1.
FftSettings readSettings (const Parameters& parameters, const AlgorithmBase* node)
{
    FftSettings settings{};
    settings.blockSize = parameters.getValue (SP::fftBlockSize, node);
    settings.zeroPadFactor = parameters.getValue (SP::fftZeroPadFactor, node);
    settings.window = parameters.getValue (SP::fftAnalysisWindow, node);
    settings.method = parameters.getValue (SP::fftNormalizationMethod, node);
    return settings;
}

/** Returns the instance through the destroy entry of the level that made it. */
void destroyInstance (CostfFFT_If*& instance)
{
    // Takes the pointer by reference and nulls it, so a second call does nothing.
    if (instance != nullptr)
        ostfFFTDestroyInstance (&instance);
    instance = nullptr;
}
} // namespace

// Builds everything or throws. The limit is tested by division because blockSize * zeroPadFactor
// could overflow an int; with a factor of 2, the largest block that passes is 536870912.
FftBase::FftBase (int blockSize, int zeroPadFactor, WindowFunction window, int normalizationMethod)
    : windowFunction (window), method (normalizationMethod)
{
    // Guard the product: the FFT refuses the sizes, but the work buffer is allocated first.
    if (blockSize <= 0 || zeroPadFactor <= 0 || blockSize > (1 << 30) / zeroPadFactor)
        throw std::runtime_error ("Could not instantiate FFT!");
    const int fftSize = blockSize * zeroPadFactor;
    work.setSize (fftSize, true);

    // The instance is created for a custom window, which setWindow supplies below once the
    // normalisation is folded in.
    if (ostfFFTCreateInstance (&instance, blockSize, zeroPadFactor, ostfFftWindowCustom) != 0 ||
        instance == nullptr)
    {
        instance = nullptr;
        throw std::runtime_error ("Could not instantiate FFT!");
    }

    try
    {
        Vector<float> windowValues (blockSize);
        if (windowValues.getData() == nullptr)
            throw std::bad_alloc();
        windowFunction (windowValues);

        if (method == FftNormalizationMethod::WindowSum)
        {
            float sum = 0.0f;
            for (int i = 0; i < blockSize; ++i)
                sum += windowValues[i];
            // For a rectangular window of 1024 ones this is 2 / 1024, so a constant input of 0.25
            // gives 0.25 * 1024 * 2 / 1024 = 0.5 in bin 0.
            normalizationFactor = 2.0f / sum;
        }
        else if (method == FftNormalizationMethod::WindowEnergy)
        {
            float rms = 0.0f;
            ostfRms (windowValues.getData(), &rms, blockSize);
            // Squared RMS times the length recovers the sum of squared window values.
            const float energy = rms * rms * static_cast<float> (blockSize);
            // Multiplied as floats, since block size times energy can pass the int range. A
            // rectangular window of 1024 without padding gives sqrt (1024 * 1024) = 1024, hence a
            // factor of 2 / 1024.
            const float scaledEnergy =
                static_cast<float> (blockSize) * static_cast<float> (zeroPadFactor) * energy;
            normalizationFactor = 2.0f / std::sqrt (scaledEnergy);
        }
        // Scaling the window itself spares forward a separate pass. Other method numbers leave the
        // factor at 1 and the window untouched.
        if (method == FftNormalizationMethod::WindowSum || method == FftNormalizationMethod::WindowEnergy)
            ostfMulC (windowValues.getData(), normalizationFactor, blockSize);

        instance->setWindow (windowValues.getData());
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so the instance has to be given
        // back here.
        destroyInstance (instance);
        throw;
    }
}

FftBase::~FftBase()
{
    destroyInstance (instance);
}

int FftBase::getFftSize() const
{
    return instance->getFftSize();
}

int FftBase::getBlockSize() const
{
    return instance->getFrameLength();
}

int FftBase::getNumBins() const
{
    const int size = getFftSize();
    // The even branch counts DC up to Nyquist, 1024 points giving 513 bins; an odd size has no
    // Nyquist bin, so 5 points would give 3.
    return size % 2 == 0 ? size / 2 + 1 : (size + 1) / 2;
}

void FftBase::forward (const Vector<float>& input, ComplexVector& output)
{
    // The work buffer is overwritten by each call in either direction, so one object cannot serve
    // two threads at once. The instance applies the window, already scaled.
    instance->forward (work.getData(), input.getData());
    output.setFromPerm (work.getData());
}

void FftBase::inverse (const ComplexVector& input, Vector<float>& output)
{
    const int size = work.getLength();
    input.toPerm (work.getData());
    // Undoes the transform's gain of N and the forward normalisation in one pass.
    const float gain = (1.0f / static_cast<float> (size)) * (1.0f / normalizationFactor);
    // With N = 1024 and a factor of 2 / 1024 the gain is 1 / 1024 * 512 = 0.5. It is applied to
    // the packed copy, which leaves the caller's spectrum unchanged.
    ostfMulC (work.getData(), gain, size);
    instance->inverse (output.getData(), work.getData());
}

// ---------------------------------------------------------------------------------------------------------

Fft::Fft (const std::string& instanceName) : Algorithm ("Fft", instanceName)
{
    declareParameter (SP::fftBlockSize);
    declareParameter (SP::fftZeroPadFactor);
    declareParameter (SP::fftAnalysisWindow);
    declareParameter (SP::fftNormalizationMethod);
}

Fft::~Fft() = default;

void Fft::onPrepare (const Parameters& parameters)
{
    // Read before release, so a parameter error leaves an existing transform in place. A
    // constructor failure after release leaves impl null, and the requirements are unbounded
    // again.
    const FftSettings settings = readSettings (parameters, this);
    release();
    impl =
        std::make_unique<Impl> (settings.blockSize, settings.zeroPadFactor, settings.window, settings.method);
}

void Fft::release()
{
    impl.reset();
}

NumElementsSpecification Fft::getInputRequirements() const
{
    return impl != nullptr ? NumElementsSpecification (impl->getBlockSize()) : NumElementsSpecification();
}

NumElementsSpecification Fft::getOutputRequirements() const
{
    return impl != nullptr ? NumElementsSpecification (impl->getNumBins()) : NumElementsSpecification();
}

void Fft::process (const Vector<float>& input, ComplexVector& output)
{
    // Relies on a successful prepare; impl is not tested here.
    impl->forward (input, output);
}

WindowFunction Fft::getAnalysisWindow() const
{
    if (impl == nullptr)
        throw AlgorithmExceptions::InvalidState (this, "was not prepared");
    return impl->getWindowFunction();
}

// ---------------------------------------------------------------------------------------------------------

Ifft::Ifft (const std::string& instanceName) : Algorithm ("Ifft", instanceName)
{
    declareParameter (SP::fftBlockSize);
    declareParameter (SP::fftZeroPadFactor);
    declareParameter (SP::fftAnalysisWindow);
    declareParameter (SP::fftNormalizationMethod);
}

Ifft::~Ifft() = default;

void Ifft::onPrepare (const Parameters& parameters)
{
    // Same order as in Fft: a failed read keeps the old transform, a failed construction leaves
    // none.
    const FftSettings settings = readSettings (parameters, this);
    release();
    impl =
        std::make_unique<Impl> (settings.blockSize, settings.zeroPadFactor, settings.window, settings.method);
}

void Ifft::release()
{
    impl.reset();
}

NumElementsSpecification Ifft::getInputRequirements() const
{
    // Mirrors Fft with the two sides swapped, so bins come in and blockSize samples go out,
    // without the zero-padded tail.
    return impl != nullptr ? NumElementsSpecification (impl->getNumBins()) : NumElementsSpecification();
}

NumElementsSpecification Ifft::getOutputRequirements() const
{
    return impl != nullptr ? NumElementsSpecification (impl->getBlockSize()) : NumElementsSpecification();
}

void Ifft::process (const ComplexVector& input, Vector<float>& output)
{
    impl->inverse (input, output);
}

} // namespace ostrel
