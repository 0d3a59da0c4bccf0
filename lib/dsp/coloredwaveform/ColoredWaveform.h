#pragma once

#include <dsp/coloredwaveform/ColoredWaveformIf.h>
#include <dsp/coloredwaveform/Extractors.h>
#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/BuffSrc.h>

#include <memory>
#include <vector>

namespace ostColoredWaveform
{
class ColoredWaveform : public ColoredWaveformIf
{
public:
    // Throws std::invalid_argument with "Sample rate must be greater than 0.", "Number of
    // channels must be greater than 0." or "Number of source samples per waveform sample must be
    // greater than 0." (tested in that order), and for an unknown colour or amplitude mode.
    ColoredWaveform (float sampleRate, int numChannels, int samplesPerWaveformSample, int colorMode,
                     int amplitudeMode);
    ~ColoredWaveform() override;

    ColoredWaveform (const ColoredWaveform&) = delete;
    ColoredWaveform& operator= (const ColoredWaveform&) = delete;

    int process (const float* const* channels, int frames) override;
    int finish() override;
    const WaveformContainer& getWaveform() const override { return m_container; }

private:
    void appendFrom (int frames);

    float m_sampleRate;
    int m_numChannels;
    int m_samplesPerWaveformSample;
    bool m_finished = false;
    WaveformContainer m_container;
    CBuffSrc m_source;
    CTBuffer<float> m_work;
    std::vector<std::unique_ptr<WaveformExtractor>> m_extractors;
    std::vector<WaveformSample> m_current;
};
} // namespace ostColoredWaveform
