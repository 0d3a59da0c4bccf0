#pragma once

#include <dsp/coloredwaveform/WaveformContainer.h>

namespace ostColoredWaveform
{
// Reduces pushed audio to a WaveformContainer: one waveform sample per channel for every block
// of a fixed number of audio samples.
class ColoredWaveformIf
{
public:
    enum Status
    {
        kNoError = 0,
        kInvalidArgument = 2,
        kAlreadyFinished = 3,
    };

    virtual ~ColoredWaveformIf() = default;

    // Consumes `frames` frames of non-interleaved audio (one pointer per channel). 2 for a null
    // array or a negative count, 3 after finish, else 0; a count of 0 appends nothing.
    virtual int process (const float* const* channels, int frames) = 0;
    // Turns the audio still buffered (less than one waveform sample's worth) into one last
    // waveform sample per channel. 3 when already finished, else 0.
    virtual int finish() = 0;
    // The waveform so far; owned by the extractor.
    virtual const WaveformContainer& getWaveform() const = 0;
};
} // namespace ostColoredWaveform
