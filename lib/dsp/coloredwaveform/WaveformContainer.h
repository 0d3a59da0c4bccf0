#pragma once

// The overview waveform of a song: for every block of a fixed number of audio samples and every
// channel one waveform sample, an amplitude range and a colour saying how the block's energy
// divides between bass (red), middle (green) and treble (blue). Views read it through a reader
// that merges consecutive waveform samples into display columns of any width.

#include <memory>
#include <vector>

namespace ostColoredWaveform
{
template <typename T> class Range
{
public:
    Range() = default;
    Range (T minimum, T maximum) : m_min (minimum), m_max (maximum) {}

    T getMin() const { return m_min; }
    T getMax() const { return m_max; }
    void setMin (T v) { m_min = v; }
    void setMax (T v) { m_max = v; }

    bool operator== (const Range& o) const { return m_min == o.m_min && m_max == o.m_max; }

private:
    T m_min{};
    T m_max{};
};

struct WaveformColour
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

struct WaveformSample
{
    Range<float> amplitude;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;

    float getMin() const { return amplitude.getMin(); }
    float getMax() const { return amplitude.getMax(); }
    WaveformColour getColour() const { return {red, green, blue}; }
};

// How a block's amplitude is summarised, and so how columns merge.
enum AmplitudeMode
{
    kAbsMaxAmplitude = 0, // (-m, m), m the largest magnitude
    kMinAndMaxAmplitude = 1,
    kRmsAmplitude = 2, // (-r, r), r the root mean square

    NumAmplitudeModes
};

class WaveformContainer
{
public:
    class Impl;
    class Reader;

    // Throws std::invalid_argument for a sample rate, channel count or number of audio samples
    // per waveform sample that is not positive (tested in that order), or an unknown mode.
    WaveformContainer (float sampleRate, int numChannels, int samplesPerWaveformSample, int amplitudeMode);
    WaveformContainer (const WaveformContainer& other);
    WaveformContainer& operator= (const WaveformContainer& other);
    virtual ~WaveformContainer();

    // Appends one waveform sample per channel, in channel order; false (nothing added) when
    // their number differs from the channel count.
    virtual bool append (const std::vector<WaveformSample>& perChannel);

    float getSampleRate() const;
    int getNumChannels() const;
    int getSamplesPerWaveformSample() const;
    float getSecondsPerWaveformSample() const;
    // Per channel.
    int getNumWaveformSamples() const;
    float getDurationSeconds() const;
    // No bounds check: index below getNumWaveformSamples(), channel below getNumChannels().
    const WaveformSample& getSample (int index, int channel) const;

    // A reader of columns `stepSeconds` wide from `startSeconds`. It refers to this container,
    // which must outlive it.
    std::unique_ptr<Reader> createReader (float startSeconds, float stepSeconds) const;

private:
    std::unique_ptr<Impl> m_impl;
};

class WaveformContainer::Reader
{
public:
    Reader (const Impl& container, float position, float step);

    Reader (const Reader&) = delete;
    Reader& operator= (const Reader&) = delete;

    // A column covers at least one waveform sample and never starts before the first.
    bool isValid() const { return m_step >= 1.0f && m_position >= 0.0f; }
    // Merges the next column into the per-channel outputs and advances; false at the end or
    // when the reader is not valid.
    bool next();
    const std::vector<WaveformSample>& getChannelSamples() const { return m_output; }

    float getPosition() const { return m_position; }
    float getStep() const { return m_step; }

private:
    const Impl& m_container;
    float m_position;
    float m_step;
    std::vector<WaveformSample> m_output;
};
} // namespace ostColoredWaveform
