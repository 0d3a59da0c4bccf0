// The sample-rate converter's public calls with any arguments: every call is refused or answered
// in range, and nothing is read or written outside the buffers the caller describes.

#include "FuzzInput.h"

#include <dsp/resample/ResampleCore.h>

#include <cstdint>
#include <vector>

using vendrallfuzz::FuzzInput;

// Makes one converter from the first values of the input and spends the rest on up to 32 calls to
// it, so whatever state one call leaves meets the next. The order in which values are drawn
// defines the input's form: moving a draw changes what every saved input means.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzInput in (data, size);
    const int filterSize = in.integer (0, 121);
    const int maxFrames = in.integer (0, 2048);
    const int channels = in.integer (0, 9);
    const int type = in.integer (0, 2);
    CResampleBase* core = nullptr;
    if (CResampleBase::createInstance (&core, filterSize, maxFrames, channels, type, 0) != 0 ||
        core == nullptr)
        return 0;

    const int sampleBytes = type == CResampleBase::kTypeInt16 ? 2 : 4;
    // Room for any call the core accepts: maxFrames input frames, and the outputs a ratio of up to
    // kMaxRatio makes of them.
    const std::size_t inSamples = static_cast<std::size_t> (maxFrames) * static_cast<std::size_t> (channels);
    // The extra 16 bytes keep the buffer from being empty when maxFrames or channels is 0. For
    // 2048 frames of 2 channels at 4 bytes it holds 16400.
    std::vector<std::uint8_t> input (inSamples * sampleBytes + 16);
    for (auto& b : input)
        b = static_cast<std::uint8_t> (in.integer (0, 255));

    for (int step = 0; step < 32 && !in.empty(); ++step)
    {
        const float inRate = in.flag() ? in.pick ({44100.0f, 48000.0f, 22050.0f, 96000.0f}) : in.anyFloat();
        const float outRate = in.flag() ? in.pick ({44100.0f, 48000.0f, 8000.0f, 192000.0f}) : in.anyFloat();
        switch (in.integer (0, 6))
        {
        case 0:
        {
            // Frames and channels reach one step outside what the core was created for, to try the
            // prediction with them.
            const int frames = in.integer (-1, maxFrames + 1);
            const int ch = in.integer (0, channels + 1);
            const int predicted = core->getNumOutputFrames (frames, inRate, outRate);
            // A negative count would wrap when cast to size_t, and more than 8388608 frames would
            // make the allocation too large. The break leaves the switch, so the next step still
            // runs.
            if (predicted < 0 || predicted > 4 * 1024 * 2048)
                break;
            // One frame more than predicted, and at least one channel, so the buffer is never
            // empty: 480 frames of 2 channels at 2 bytes give 481 * 2 * 2 = 1924 bytes.
            std::vector<std::uint8_t> out ((static_cast<std::size_t> (predicted) + 1) *
                                           static_cast<std::size_t> (std::max (ch, 1)) * sampleBytes);
            // Input holds only maxFrames frames of channels channels, so larger values stop here;
            // -1 frames and 0 channels still go through.
            if (frames <= maxFrames && ch <= channels)
                core->processInterleaved (input.data(), out.data(), inRate, outRate, ch, frames);
            break;
        }
        case 1:
            core->getNumInputFramesNeeded (in.integer (-5, 1 << 20), inRate, outRate);
            break;
        case 2:
        {
            const int frames = in.integer (-1, 64);
            const int ch = in.integer (0, channels);
            // Frames are cut to what input holds: with maxFrames 4 and 2 channels of 2 bytes it
            // has 32 bytes, so 64 frames become 8. The max avoids dividing by zero channels.
            core->setHistory (
                in.flag() ? nullptr : input.data(), ch,
                std::min<int> (frames, static_cast<int> (input.size() / (sampleBytes * std::max (ch, 1)))));
            break;
        }
        case 3:
            core->setGain (in.anyFloat());
            break;
        case 4:
            core->reset();
            break;
        case 5:
        {
            const int wanted = in.integer (0, 4096);
            const int frames = in.integer (0, maxFrames);
            // Room for one frame beyond wanted, while frames stays within maxFrames, so input is
            // long enough.
            std::vector<std::uint8_t> out (static_cast<std::size_t> (wanted + 1) * channels * sampleBytes);
            core->processFixedOutput (input.data(), out.data(), inRate, outRate, channels, frames, wanted);
            break;
        }
        default:
            core->getLastStatus();
            break;
        }
    }
    // Reached after every accepted creation, since each break above leaves only the switch.
    CResampleBase::destroyInstance (&core);
    return 0;
}
