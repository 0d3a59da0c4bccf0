#pragma once

#include <dsp/resample/ResampleStatus.h>

#include <cstddef>

// Streaming sample-rate converter for non-interleaved multichannel blocks by four-point cubic
// interpolation. The step (input samples per output sample) may change from block to block; the
// read position and the last three input samples of every channel carry over between blocks.
//
// The output at read position p interpolates between input samples p - 2 and p - 1, so the
// converter delays by two input samples. Runs on the audio thread: process() never allocates.
class CFastResample
{
public:
    // Mode 1 selects the Hermite (Catmull-Rom) form, any other value the plain cubic form.
    static constexpr int kModeHermite = 1;

    // The step range process() accepts. Below the minimum a block would need more than 1024
    // outputs per input frame (and a vanishing step would never advance); above the maximum the
    // read position would leave the 32-bit index range.
    static constexpr float kMinStep = 1.0f / 1024.0f;
    static constexpr float kMaxStep = 65536.0f;

    CFastResample (int numChannels, int blockSize, int mode);
    virtual ~CFastResample();

    CFastResample (const CFastResample&) = delete;
    CFastResample& operator= (const CFastResample&) = delete;

    // Converter objects live in the vector library's aligned memory like their buffers.
    static void* operator new (std::size_t size);
    static void operator delete (void* p);

    // Allocates one zeroed history per channel for blocks of up to blockSize frames. 0, or
    // kResampleErrorOutOfMemory when an allocation fails, or kResampleErrorInvalidArgument for a
    // channel count or block size below 1 (or too large to address).
    int init (int blockSize);
    // Re-initialises with the stored block size.
    int init();

    // Converts one block of `frames` input frames with `step` input samples per output sample
    // (step < 1 raises the rate) and returns the number of output frames written to every output
    // channel. A block larger than the initialised block size, a step outside kMinStep ...
    // kMaxStep, or a call before init() is refused: nothing is read or written, the state is
    // unchanged, 0 is returned and getLastStatus() reports kResampleErrorInvalidArgument.
    int process (float** in, int frames, float** out, float step);

    // Back to the state after init(): read position 0 and silent history.
    void reset();

    // Status of the last init() or process() call: kResampleOk or an error code.
    int getLastStatus() const { return lastStatus; }

    int getNumChannels() const { return numChannels; }
    int getBlockSize() const { return blockSize; }

private:
    // History samples kept in front of index 0 of every channel (index -4 is never read).
    static constexpr int kHistoryMargin = 4;

    void releaseHistory();

    int numChannels = 0;
    int blockSize = 0;
    bool cubic = false; // true for the Hermite form (mode 1)

    // Per channel: pointer to index 0 of a history of kHistoryMargin + blockSize floats.
    float** history = nullptr;

    double position = 0.0; // read position in input samples relative to the current block
    int ipos = 0;          // floor(position)
    float frac = 0.0f;     // position - ipos

    int lastStatus = kResampleOk;
};
