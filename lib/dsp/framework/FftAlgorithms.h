#pragma once

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/AlgorithmExtensions.h>
#include <dsp/framework/FftNormalizationMethod.h>
#include <dsp/framework/WindowFunctions.h>

#include <dsp/vector/ComplexVector.h>
#include <dsp/vector/Vector.h>

#include <memory>
#include <string>

class CostfFFT_If;

namespace ostrel
{

/** The transform behind the FFT nodes: an FFT instance whose window is pre-scaled by the normalisation
    factor, and the packed-spectrum work buffer. An inverse built with the same arguments undoes the
    forward scaling, so inverse (forward (x)) = x · w. */
class FftBase
{
public:
    /** Throws std::runtime_error "Could not instantiate FFT!" for sizes the FFT cannot handle (block sizes
        that are not powers of two of at least 4, zero-pad factors that are not powers of two). */
    FftBase (int blockSize, int zeroPadFactor, WindowFunction window, int normalizationMethod);
    FftBase (const FftBase&) = delete;
    FftBase& operator= (const FftBase&) = delete;
    virtual ~FftBase();

    /** N/2 + 1 for a transform of N points. */
    int getNumBins() const;
    int getBlockSize() const;
    int getFftSize() const;
    WindowFunction getWindowFunction() const { return windowFunction; }
    float getNormalizationFactor() const { return normalizationFactor; }

    /** blockSize samples → one-sided spectrum of getNumBins() bins. */
    void forward (const Vector<float>& input, ComplexVector& output);
    /** One-sided spectrum → blockSize samples; the window is not applied again. */
    void inverse (const ComplexVector& input, Vector<float>& output);

private:
    CostfFFT_If* instance = nullptr;
    Vector<float> work;
    WindowFunction windowFunction;
    int method;
    float normalizationFactor = 1.0f;
};

/** Windows a block of "blockSize" samples, zero-pads it by "zeroPadFactor" and hands on its one-sided
    spectrum, scaled as "normalizationMethod" says. */
class Fft : public Algorithm<Vector<float>, ComplexVector>, public AlgorithmExtensions::AppliesAnalysisWindow
{
public:
    class Impl : public FftBase
    {
    public:
        using FftBase::FftBase;
    };

    explicit Fft (const std::string& instanceName = {});
    Fft (const Fft&) = delete;
    Fft& operator= (const Fft&) = delete;
    ~Fft() override;

    void onPrepare (const Parameters& parameters) override;
    void release() override;

    /** Fixed to the block size once prepared; unbounded before. */
    NumElementsSpecification getInputRequirements() const override;
    /** Fixed to N/2 + 1 bins once prepared; unbounded before. */
    NumElementsSpecification getOutputRequirements() const override;

    void process (const Vector<float>& input, ComplexVector& output) override;

    /** InvalidState "was not prepared" before prepare. */
    WindowFunction getAnalysisWindow() const override;

private:
    std::unique_ptr<Impl> impl;
};

/** Turns a one-sided spectrum of an Fft prepared with the same parameters back into "blockSize" samples. */
class Ifft : public Algorithm<ComplexVector, Vector<float>>
{
public:
    class Impl : public FftBase
    {
    public:
        using FftBase::FftBase;
    };

    explicit Ifft (const std::string& instanceName = {});
    Ifft (const Ifft&) = delete;
    Ifft& operator= (const Ifft&) = delete;
    ~Ifft() override;

    void onPrepare (const Parameters& parameters) override;
    void release() override;

    NumElementsSpecification getInputRequirements() const override;
    NumElementsSpecification getOutputRequirements() const override;

    void process (const ComplexVector& input, Vector<float>& output) override;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace ostrel
