/*
 * Wraps one unwindowed, unpadded FFT instance. init releases any earlier instance before it asks
 * for a new one, so a failed init leaves the object empty, and forward and inverse then do
 * nothing.
 */
#include <dsp/tensilo/CFFT.h>

#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/vector/Fft.h>

namespace
{
constexpr int kNoWindow = 0;
constexpr int kNoZeroPadding = 1;
} // namespace

CFFT::CFFT()
{
    ostfInitCpuDispatch (-1);
}

CFFT::~CFFT()
{
    release();
}

int CFFT::init (int size)
{
    release();
    CostfFFT_If* fft = nullptr;
    const int status = ostfFFTCreateInstance (&fft, size, kNoZeroPadding, kNoWindow);
    // A missing instance counts as a failure even when the status is 0.
    if (fft == nullptr)
        return status != 0 ? status : CTensiloProV3If::kOutOfMemory;
    m_fft = fft;
    m_size = size;
    return 0;
}

void CFFT::forward (float* spectrum, const float* frame)
{
    if (m_fft != nullptr)
        m_fft->forward (spectrum, frame);
}

void CFFT::inverse (float* frame, const float* spectrum)
{
    if (m_fft != nullptr)
        m_fft->inverse (frame, spectrum);
}

void CFFT::release()
{
    if (m_fft != nullptr)
        ostfFFTDestroyInstance (&m_fft);
    m_fft = nullptr;
    m_size = 0;
}
