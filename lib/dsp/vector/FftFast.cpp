/*
 * Implements the accelerated FFT classes as one template over the processor level. LevelPasses
 * supplies the passes and vector width; init allocates the window, the work buffer and the plan,
 * and must run before forward or inverse. Frames that need windowing or padding travel through the
 * work buffer, the rest go straight to the passes.
 */
#include <dsp/vector/Fft.h>

#include <dsp/vector/VectorLib.h>

#include <cstring>

// The level classes share everything but the passes they run and the vector width their plan
// is laid out for.

namespace
{
// Left undefined, so a level without a specialisation below fails to compile.
template <int Level> struct LevelPasses;

template <> struct LevelPasses<ostfCpuLevelSse2>
{
    static constexpr int width = 4;
    static constexpr auto forward = ostf::fft::fastForwardSse2;
    static constexpr auto inverse = ostf::fft::fastInverseSse2;
};

template <> struct LevelPasses<ostfCpuLevelSse3>
{
    static constexpr int width = 4;
    static constexpr auto forward = ostf::fft::fastForwardSse3;
    static constexpr auto inverse = ostf::fft::fastInverseSse3;
};

template <> struct LevelPasses<ostfCpuLevelSse42>
{
    static constexpr int width = 4;
    static constexpr auto forward = ostf::fft::fastForwardSse4;
    static constexpr auto inverse = ostf::fft::fastInverseSse4;
};

template <> struct LevelPasses<ostfCpuLevelAvx>
{
    // Has to equal the width of the vector type in the passes, which otherwise fall back to scalar
    // code.
    static constexpr int width = 8;
    static constexpr auto forward = ostf::fft::fastForwardAvx;
    static constexpr auto inverse = ostf::fft::fastInverseAvx;
};
} // namespace

template <int Level>
CostfFFTFast<Level>::CostfFFTFast (int frameLength_, int zeroPadFactor, int windowType_)
    : CostfFFT_If (frameLength_, zeroPadFactor, windowType_)
{
}

template <int Level> CostfFFTFast<Level>::~CostfFFTFast()
{
    // Also runs after an init that threw halfway, hence the null check on work.
    releasePlan();
    if (work != nullptr)
        ostfFreeFloat (&work);
}

template <int Level> void CostfFFTFast<Level>::init()
{
    allocateWindow();
    work = ostfAllocFloat (fftSize);
    ostfZero (work, fftSize);
    status |= createPlan();
}

template <int Level> int CostfFFTFast<Level>::createPlan()
{
    ostf::fft::buildFastPlan (plan, fftSize, LevelPasses<Level>::width);
    return 0;
}

template <int Level> void CostfFFTFast<Level>::releasePlan()
{
    ostf::fft::releaseFastPlan (plan);
}

template <int Level> void CostfFFTFast<Level>::forward (float* spectrum, const float* frame)
{
    // A full-length rectangular frame goes to the transform as it is.
    if (frameLength == fftSize && windowType == ostfFftWindowRectangular)
    {
        LevelPasses<Level>::forward (plan, spectrum, frame);
        return;
    }
    // The passes read fftSize floats, more than a padded frame holds, so they are given the
    // prepared copy.
    prepareFrame (work, frame);
    LevelPasses<Level>::forward (plan, spectrum, work);
}

template <int Level> void CostfFFTFast<Level>::inverse (float* frame, const float* spectrum)
{
    if (frameLength == fftSize)
    {
        LevelPasses<Level>::inverse (plan, frame, spectrum);
        return;
    }
    // The inverse writes fftSize samples. For a 1024 frame padded twofold that is 2048, of which
    // the caller's array takes only the first 1024.
    LevelPasses<Level>::inverse (plan, work, spectrum);
    std::memcpy (frame, work, sizeof (float) * static_cast<std::size_t> (frameLength));
}

// The member definitions live in this file, so each level other code uses must be instantiated
// here.
template class CostfFFTFast<ostfCpuLevelSse2>;
template class CostfFFTFast<ostfCpuLevelSse3>;
template class CostfFFTFast<ostfCpuLevelSse42>;
template class CostfFFTFast<ostfCpuLevelAvx>;
