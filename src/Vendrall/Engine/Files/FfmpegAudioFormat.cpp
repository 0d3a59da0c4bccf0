#include "FfmpegAudioFormat.h"

#include "AudioFileChecks.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <limits>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
constexpr int ioBufferBytes = 32768;

/** FFmpeg reads through these callbacks from the JUCE stream it does not own. */
int readPacket (void* opaque, uint8_t* buffer, int size)
{
    auto* stream = static_cast<juce::InputStream*> (opaque);
    const auto n = stream->read (buffer, size);
    return n > 0 ? n : AVERROR_EOF;
}

int64_t seekStream (void* opaque, int64_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (opaque);
    switch (whence & ~AVSEEK_FORCE)
    {
    case AVSEEK_SIZE:
        return stream->getTotalLength();
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += stream->getPosition();
        break;
    case SEEK_END:
        offset += stream->getTotalLength();
        break;
    default:
        return -1;
    }
    return stream->setPosition (offset) ? offset : -1;
}

/**
    Decodes one audio stream sequentially into planar float. Positions are counted in samples from the
    start of the decoded stream; a read before the decode position starts decoding again from the
    beginning, which keeps every position exact (the working-copy decode and the analysis read forward).
*/
class FfmpegReader : public juce::AudioFormatReader
{
public:
    explicit FfmpegReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "FFmpeg") {}

    ~FfmpegReader() override
    {
        close();
        av_channel_layout_uninit (&outputLayout);
    }

    bool open()
    {
        auto* ioBuffer = static_cast<uint8_t*> (av_malloc (ioBufferBytes));
        if (ioBuffer == nullptr)
            return false;
        io = avio_alloc_context (ioBuffer, ioBufferBytes, 0, input, readPacket, nullptr, seekStream);
        if (io == nullptr)
        {
            av_free (ioBuffer);
            return false;
        }

        format = avformat_alloc_context();
        if (format == nullptr)
            return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input (&format, nullptr, nullptr, nullptr) < 0)
            return false; // frees the context on failure
        if (avformat_find_stream_info (format, nullptr) < 0)
            return false;

        const AVCodec* codec = nullptr;
        streamIndex = av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex < 0 || codec == nullptr)
            return false;
        auto* stream = format->streams[streamIndex];

        decoder = avcodec_alloc_context3 (codec);
        if (decoder == nullptr || avcodec_parameters_to_context (decoder, stream->codecpar) < 0 ||
            avcodec_open2 (decoder, codec, nullptr) < 0)
            return false;

        const auto channels = decoder->ch_layout.nb_channels;
        if (channels <= 0 || static_cast<unsigned> (channels) > maxSongChannels || decoder->sample_rate <= 0)
            return false;

        // Every frame is converted to the layout and rate the stream opens with.
        av_channel_layout_uninit (&outputLayout);
        if (!normalisedLayout (decoder->ch_layout, outputLayout))
            return false;

        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr)
            return false;

        sampleRate = decoder->sample_rate;
        numChannels = static_cast<unsigned int> (channels);
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = plausibleLength (stream);
        if (realLength >= 0)
            lengthInSamples = std::min (lengthInSamples, realLength);
        pending.assign (numChannels, {});
        decodedFrames = 0;
        return true;
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (startSampleInFile < pendingPosition && !restart())
            return false;

        // Decode and drop up to the wanted position.
        for (;;)
        {
            const auto available = static_cast<juce::int64> (pending[0].size()) - pendingStart;
            if (startSampleInFile < pendingPosition + available)
            {
                const auto skip =
                    static_cast<int> (std::max<juce::int64> (0, startSampleInFile - pendingPosition));
                pendingStart += skip;
                pendingPosition += skip;
                break;
            }
            pendingPosition += available;
            dropPending();
            if (!decodeMore())
                break;
        }

        // The stream ends at the length the reader announced, whatever the codec pads after it.
        const auto wanted = static_cast<int> (std::clamp<juce::int64> (
            lengthInSamples - startSampleInFile, 0, static_cast<juce::int64> (numSamples)));
        int written = 0;
        while (written < wanted && pendingPosition == startSampleInFile + written)
        {
            const auto available = static_cast<int> (pending[0].size()) - pendingStart;
            if (available <= 0)
            {
                dropPending();
                if (!decodeMore())
                    break;
                continue;
            }
            const auto n = std::min (available, wanted - written);
            for (int c = 0; c < numDestChannels; ++c)
                if (destSamples[c] != nullptr)
                {
                    const auto& from =
                        pending[static_cast<size_t> (std::min (c, static_cast<int> (numChannels) - 1))];
                    std::copy (from.begin() + pendingStart, from.begin() + pendingStart + n,
                               reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer + written);
                }
            pendingStart += n;
            pendingPosition += n;
            written += n;
        }

        // Past the end of the stream: silence, as JUCE's own readers give.
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr && written < numSamples)
                std::fill_n (reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer + written,
                             numSamples - written, 0.0f);
        return true;
    }

private:
    /** A layout with its channel order known: an unspecified one becomes the default for its count. */
    static bool normalisedLayout (const AVChannelLayout& from, AVChannelLayout& to)
    {
        if (from.nb_channels <= 0)
            return false;
        if (from.order == AV_CHANNEL_ORDER_UNSPEC)
        {
            av_channel_layout_default (&to, from.nb_channels);
            return true;
        }
        return av_channel_layout_copy (&to, &from) == 0;
    }

    /**
        The container's length when the file's size can hold it; otherwise (a header that lies, or
        none) the most the file can hold, and decoding finds the real end before that.
    */
    juce::int64 plausibleLength (AVStream* stream) const
    {
        const auto fileBytes = input->getTotalLength();
        const auto bound =
            fileBytes >= 0 ? maxFramesInFile (*this, fileBytes) : std::numeric_limits<juce::int64>::max();
        const auto announced = estimateLength (stream);
        return announced > 0 && announced <= bound ? announced : bound;
    }

    /** From the container's duration, less the decoder delay the demuxer reports as the start time. */
    juce::int64 estimateLength (AVStream* stream) const
    {
        const AVRational perSample{1, decoder->sample_rate};
        juce::int64 length = 0;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        {
            auto duration = stream->duration;
            if (stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0)
                duration -= stream->start_time;
            length = av_rescale_q (duration, stream->time_base, perSample);
        }
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        {
            auto duration = format->duration;
            if (format->start_time != AV_NOPTS_VALUE && format->start_time > 0)
                duration -= format->start_time;
            length = av_rescale_q (duration, AVRational{1, AV_TIME_BASE}, perSample);
        }
        return std::max<juce::int64> (length, 0);
    }

    /** Decoding again from the start is exact for every format, unlike a seek to a key frame. */
    bool restart()
    {
        close();
        flushed = endOfStream = false;
        pendingPosition = 0;
        pendingStart = 0;
        return input->setPosition (0) && open();
    }

    void dropPending()
    {
        pendingStart = 0;
        for (auto& p : pending)
            p.clear();
    }

    /**
        Appends the next decoded frame to the pending samples; false at the end of the stream, where
        the length becomes the real one when the decoder ends before it.
    */
    bool decodeMore()
    {
        if (decodeNextFrame())
            return true;
        if (flushConverter())
            return true;
        realLength = decodedFrames;
        lengthInSamples = std::min (lengthInSamples, realLength);
        return false;
    }

    bool decodeNextFrame()
    {
        while (!endOfStream)
        {
            const auto received = avcodec_receive_frame (decoder, frame);
            if (received == 0)
            {
                convertFrame();
                av_frame_unref (frame);
                return true;
            }
            if (received == AVERROR_EOF)
            {
                endOfStream = true;
                break;
            }
            if (received != AVERROR (EAGAIN))
            {
                endOfStream = true;
                break;
            }
            if (flushed)
            {
                endOfStream = true;
                break;
            }

            const auto read = av_read_frame (format, packet);
            if (read < 0)
            {
                avcodec_send_packet (decoder, nullptr); // drain the decoder
                flushed = true;
                continue;
            }
            if (packet->stream_index == streamIndex)
                avcodec_send_packet (decoder, packet); // a damaged packet is skipped
            av_packet_unref (packet);
        }
        return false;
    }

    /** Whether the converter was made for this frame's layout, sample format and rate. */
    bool converterFits (const AVChannelLayout& layout) const
    {
        return resampler != nullptr && frame->format == converterFormat &&
               frame->sample_rate == converterRate &&
               av_channel_layout_compare (&layout, &converterLayout) == 0;
    }

    /**
        A converter from the frame's layout, format and rate to planar float in the opening layout
        and rate. A mono frame is copied to every channel at its own level, as the readers give mono
        files to stereo users; other layouts are mixed by FFmpeg's rules.
    */
    bool makeConverter (AVChannelLayout& layout) // FFmpeg 5 takes the layouts as not const
    {
        swr_free (&resampler);
        av_channel_layout_uninit (&converterLayout);
        if (swr_alloc_set_opts2 (&resampler, &outputLayout, AV_SAMPLE_FMT_FLTP, static_cast<int> (sampleRate),
                                 &layout, static_cast<AVSampleFormat> (frame->format), frame->sample_rate, 0,
                                 nullptr) < 0)
            return false;
        if (layout.nb_channels == 1 && outputLayout.nb_channels > 1)
        {
            const std::vector<double> everyChannel (static_cast<size_t> (outputLayout.nb_channels), 1.0);
            if (swr_set_matrix (resampler, everyChannel.data(), 1) < 0)
                return false;
        }
        if (swr_init (resampler) < 0 || av_channel_layout_copy (&converterLayout, &layout) < 0)
        {
            swr_free (&resampler);
            return false;
        }
        converterFormat = frame->format;
        converterRate = frame->sample_rate;
        return true;
    }

    /** A frame the converter cannot take (no channels, too many, no rate) is skipped like a damaged packet.
     */
    void convertFrame()
    {
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0 ||
            av_get_bytes_per_sample (static_cast<AVSampleFormat> (frame->format)) <= 0)
            return;
        AVChannelLayout layout{};
        if (!normalisedLayout (frame->ch_layout, layout))
            return;
        const bool fits = converterFits (layout);
        if (!fits)
            flushConverter();
        if (fits || (static_cast<unsigned> (layout.nb_channels) <= maxSongChannels && makeConverter (layout)))
            appendConverted (const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);
        av_channel_layout_uninit (&layout);
    }

    /** What a converter still holds when its input changes or ends (a rate conversion keeps some). */
    bool flushConverter() { return resampler != nullptr && appendConverted (nullptr, 0) > 0; }

    int appendConverted (const uint8_t** in, int inSamples)
    {
        const auto capacity = swr_get_out_samples (resampler, inSamples);
        if (capacity <= 0)
            return 0;
        std::vector<uint8_t*> outputs (numChannels);
        const auto oldSize = pending[0].size();
        for (unsigned int c = 0; c < numChannels; ++c)
        {
            pending[c].resize (oldSize + static_cast<size_t> (capacity));
            outputs[c] = reinterpret_cast<uint8_t*> (pending[c].data() + oldSize);
        }
        const auto converted = std::max (swr_convert (resampler, outputs.data(), capacity, in, inSamples), 0);
        for (auto& p : pending)
            p.resize (oldSize + static_cast<size_t> (converted));
        decodedFrames += converted;
        return converted;
    }

    void close()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        swr_free (&resampler);
        av_channel_layout_uninit (&converterLayout);
        converterFormat = -1;
        converterRate = 0;
        avcodec_free_context (&decoder);
        avformat_close_input (&format);
        if (io != nullptr)
        {
            av_freep (&io->buffer);
            avio_context_free (&io);
        }
    }

    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    bool flushed = false, endOfStream = false;

    AVChannelLayout outputLayout{};    // the stream's opening layout, which every frame is given
    AVChannelLayout converterLayout{}; // what the converter takes: the layout,
    int converterFormat = -1;          // the sample format
    int converterRate = 0;             // and the rate of the frames it was made for

    juce::int64 decodedFrames = 0; // since the stream was opened
    juce::int64 realLength = -1;   // where decoding ended, once it has; kept when decoding starts again

    std::vector<std::vector<float>> pending; // decoded samples per channel, from pendingStart on
    int pendingStart = 0;
    juce::int64 pendingPosition = 0; // the file position of pending[..][pendingStart]
};
} // namespace

FfmpegAudioFormat::FfmpegAudioFormat()
    : juce::AudioFormat ("FFmpeg", juce::StringArray ({".m4a", ".mp4", ".aac", ".wma", ".asf", ".mp3",
                                                       ".opus", ".mka", ".webm", ".ac3", ".amr", ".3gp"}))
{
    // Failures reach callers as missing readers; FFmpeg's own remarks (for example on cover pictures
    // it cannot decode) would only clutter the log.
    av_log_set_level (AV_LOG_FATAL);
}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<FfmpegReader> (sourceStream);
    if (reader->open())
        return reader.release();

    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps its stream
    return nullptr;
}

void registerAudioFormats (juce::AudioFormatManager& manager)
{
    // The framework's basic set on this platform, with WAV and AIFF files that its readers would
    // take too long over or read wrongly left to FFmpeg.
    manager.registerFormat (new CheckedWavAudioFormat(), true);
    manager.registerFormat (new CheckedAiffAudioFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
    manager.registerFormat (new FfmpegAudioFormat(), false);
}

} // namespace ostrel::Vendrall
