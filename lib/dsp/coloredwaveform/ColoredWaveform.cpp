/*
 * Cuts pushed audio into runs of m_samplesPerWaveformSample frames and appends one waveform sample
 * per channel for each run. Control goes from process through m_source into m_work, and appendFrom
 * hands each channel to its own extractor before the container takes the whole set. Frames short
 * of a run wait in m_source until the next block or until finish, after which both calls are
 * refused.
 */
#include <dsp/coloredwaveform/ColoredWaveform.h>

#include <new>

namespace ostColoredWaveform
{
ColoredWaveform::ColoredWaveform (float sampleRate, int numChannels, int samplesPerWaveformSample,
                                  int colorMode, int amplitudeMode)
    : m_sampleRate (sampleRate), m_numChannels (numChannels),
      m_samplesPerWaveformSample (samplesPerWaveformSample),
      m_container (sampleRate, numChannels, samplesPerWaveformSample, amplitudeMode)
{
    ostfInitCpuDispatch (-1);
    // The rings hold one waveform sample's audio: the rest of a block never reaches that.
    if (!m_source.init (numChannels, samplesPerWaveformSample, 0, true))
        throw std::bad_alloc();
    m_work.init (numChannels, samplesPerWaveformSample, true);
    m_extractors.reserve (static_cast<size_t> (numChannels));
    // Each channel needs its own extractor because the multicoloured rule keeps filter state from
    // run to run.
    for (int c = 0; c < numChannels; ++c)
        m_extractors.push_back (std::make_unique<WaveformExtractor> (sampleRate, colorMode, amplitudeMode));
    m_current.resize (static_cast<size_t> (numChannels));
}

ColoredWaveform::~ColoredWaveform() = default;

void ColoredWaveform::appendFrom (int frames)
{
    for (int c = 0; c < m_numChannels; ++c)
        m_current[static_cast<size_t> (c)] =
            m_extractors[static_cast<size_t> (c)]->extract (m_work[c], frames);
    m_container.append (m_current);
}

int ColoredWaveform::process (const float* const* channels, int frames)
{
    if (m_finished)
        return kAlreadyFinished;
    if (channels == nullptr || frames < 0)
        return kInvalidArgument;
    if (frames == 0)
        return kNoError;

    m_source.setInput (channels, frames);
    // With runs of 30, a block of 29 yields nothing and a following block of 31 yields two
    // samples.
    while (m_source.read (m_work.getChannels(), m_samplesPerWaveformSample))
        appendFrom (m_samplesPerWaveformSample);
    // Less than one waveform sample is left; keep it for the next block.
    m_source.flushInput();
    return kNoError;
}

int ColoredWaveform::finish()
{
    if (m_finished)
        return kAlreadyFinished;
    if (m_source.getNumFramesAvailable() > 0)
    {
        // The shorter count is passed on, so averages divide by the frames really present.
        const int frames = m_source.readBuffered (m_work.getChannels());
        if (frames > 0)
            appendFrom (frames);
    }
    m_finished = true;
    return kNoError;
}
} // namespace ostColoredWaveform
