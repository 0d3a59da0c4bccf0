/*
 * Stores waveform samples in one flat vector behind a private Impl and merges runs of them into
 * display columns. Appending adds one element per channel, so the vector's size stays a multiple
 * of the channel count and the index arithmetic holds. A reader keeps a reference to the Impl and
 * a fractional position counted in waveform samples. Each successful next() fills its per-channel
 * outputs from the samples under the column and moves the position by one step.
 */
#include <dsp/coloredwaveform/WaveformContainer.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ostColoredWaveform
{
class WaveformContainer::Impl
{
public:
    Impl (float sampleRate, int numChannels, int samplesPerWaveformSample, int amplitudeMode)
        : sampleRate (sampleRate), numChannels (numChannels),
          samplesPerWaveformSample (samplesPerWaveformSample), amplitudeMode (amplitudeMode)
    {
        // Written as a negated comparison so that a NaN rate is refused as well.
        if (!(sampleRate > 0.0f))
            throw std::invalid_argument ("Sample rate must be greater than 0.");
        if (numChannels <= 0)
            throw std::invalid_argument ("Number of channels must be greater than 0.");
        if (samplesPerWaveformSample <= 0)
            throw std::invalid_argument (
                "Number of source samples per waveform sample must be greater than 0.");
        if (amplitudeMode < 0 || amplitudeMode >= NumAmplitudeModes)
            throw std::invalid_argument ("Amplitude mode must be 0, 1 or 2.");
    }

    float getSecondsPerWaveformSample() const
    {
        return static_cast<float> (samplesPerWaveformSample) / sampleRate;
    }
    // Channels are divided out: six stored elements of a two-channel container are 3 waveform
    // samples.
    int getNumWaveformSamples() const { return static_cast<int> (samples.size()) / numChannels; }

    float sampleRate;
    int numChannels;
    int samplesPerWaveformSample;
    // Interleaved by channel: waveform sample j of channel c is element j·channels + c.
    std::vector<WaveformSample> samples;
    int amplitudeMode;
};

WaveformContainer::WaveformContainer (float sampleRate, int numChannels, int samplesPerWaveformSample,
                                      int amplitudeMode)
    : m_impl (std::make_unique<Impl> (sampleRate, numChannels, samplesPerWaveformSample, amplitudeMode))
{
}

WaveformContainer::WaveformContainer (const WaveformContainer& other)
    : m_impl (std::make_unique<Impl> (*other.m_impl))
{
}

WaveformContainer& WaveformContainer::operator= (const WaveformContainer& other)
{
    // The copy is built before the old Impl is released, so a failed allocation leaves this
    // container as it was. Readers made earlier refer to the old Impl and must not be used after
    // an assignment from another container.
    if (this != &other)
        m_impl = std::make_unique<Impl> (*other.m_impl);
    return *this;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
WaveformContainer::~WaveformContainer() = default;

bool WaveformContainer::append (const std::vector<WaveformSample>& perChannel)
{
    if (static_cast<int> (perChannel.size()) != m_impl->numChannels)
        return false;
    // Growing the vector may move its elements, which invalidates references obtained from
    // getSample().
    m_impl->samples.insert (m_impl->samples.end(), perChannel.begin(), perChannel.end());
    return true;
}

float WaveformContainer::getSampleRate() const
{
    return m_impl->sampleRate;
}

int WaveformContainer::getNumChannels() const
{
    return m_impl->numChannels;
}

int WaveformContainer::getSamplesPerWaveformSample() const
{
    return m_impl->samplesPerWaveformSample;
}

float WaveformContainer::getSecondsPerWaveformSample() const
{
    return m_impl->getSecondsPerWaveformSample();
}

int WaveformContainer::getNumWaveformSamples() const
{
    return m_impl->getNumWaveformSamples();
}

float WaveformContainer::getDurationSeconds() const
{
    return static_cast<float> (getNumWaveformSamples()) *
           static_cast<float> (m_impl->samplesPerWaveformSample) / m_impl->sampleRate;
}

const WaveformSample& WaveformContainer::getSample (int index, int channel) const
{
    // With two channels, index 2 of channel 1 is element 2 * 2 + 1 = 5.
    return m_impl->samples[static_cast<size_t> (index) * static_cast<size_t> (m_impl->numChannels) +
                           static_cast<size_t> (channel)];
}

std::unique_ptr<WaveformContainer::Reader> WaveformContainer::createReader (float startSeconds,
                                                                            float stepSeconds) const
{
    // The same quotient both times, so a step of exactly one waveform sample gives 1.
    const float secondsPerSample = m_impl->getSecondsPerWaveformSample();
    // Seconds become waveform samples: at 32 Hz with 4 audio samples each, 0.25 s is position 2.
    // Unusable values are not refused here; the reader reports them through isValid().
    return std::make_unique<Reader> (*m_impl, startSeconds / secondsPerSample,
                                     stepSeconds / secondsPerSample);
}

// ---------------------------------------------------------------------------------------------

WaveformContainer::Reader::Reader (const Impl& container, float position, float step)
    : m_container (container), m_position (position), m_step (step),
      m_output (static_cast<size_t> (container.numChannels))
{
}

bool WaveformContainer::Reader::next()
{
    // A NaN position or step fails the comparisons in isValid() and so ends here too.
    if (!isValid())
        return false;
    const int available = m_container.getNumWaveformSamples();
    // The column's end, halves rounded away from zero; compared as a float first so that a far
    // position cannot overflow the conversion.
    const float end = std::round (m_position + m_step);
    if (!(end - 1.0f < static_cast<float> (available)))
        return false;
    // The end is exclusive. From position 0.5 with step 1.5, it is round(2.0) = 2, so the column
    // is sample 1 alone; the next, from 2.0, ends at round(3.5) = 4 and covers 2 and 3.
    const int last = static_cast<int> (end) - 1;
    if (last >= available)
        return false;
    // Truncating after adding one half rounds a non-negative position as std::round does for the
    // end, so neighbouring columns meet without gap or overlap.
    const int first = static_cast<int> (m_position + 0.5f);

    const int channels = m_container.numChannels;
    const int count = last - first + 1;
    for (int c = 0; c < channels; ++c)
    {
        float lowest = 0.0f, highest = 0.0f;
        double squaredMinima = 0.0;
        double red = 0.0, green = 0.0, blue = 0.0;
        for (int j = first; j <= last; ++j)
        {
            const WaveformSample& s =
                m_container.samples[static_cast<size_t> (j) * static_cast<size_t> (channels) +
                                    static_cast<size_t> (c)];
            // The first sample seeds both extremes; starting from the zeros above would stretch a
            // range lying wholly on one side of zero.
            lowest = j == first ? s.getMin() : std::min (lowest, s.getMin());
            highest = j == first ? s.getMax() : std::max (highest, s.getMax());
            squaredMinima += static_cast<double> (s.getMin()) * s.getMin();
            red += s.red;
            green += s.green;
            blue += s.blue;
        }

        WaveformSample& out = m_output[static_cast<size_t> (c)];
        if (m_container.amplitudeMode == kRmsAmplitude)
        {
            // In this mode a minimum is -r, so its square is the block's mean square. Averaging
            // the squares of equally long blocks and then taking the root gives the column's own
            // root mean square, which averaging the r values would not.
            const float r = static_cast<float> (std::sqrt (squaredMinima / count));
            out.amplitude = Range<float> (-r, r);
        }
        else
        {
            out.amplitude = Range<float> (lowest, highest);
        }
        // Stored colours may lie outside 0 to 1, and only the mean is limited.
        out.red = std::clamp (static_cast<float> (red / count), 0.0f, 1.0f);
        out.green = std::clamp (static_cast<float> (green / count), 0.0f, 1.0f);
        out.blue = std::clamp (static_cast<float> (blue / count), 0.0f, 1.0f);
    }
    // Reached only on success: a refused call leaves position and outputs alone, so it can succeed
    // later once enough samples are appended.
    m_position += m_step;
    return true;
}
} // namespace ostColoredWaveform
