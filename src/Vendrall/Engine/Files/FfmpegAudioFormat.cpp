#include "FfmpegAudioFormat.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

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

    ~FfmpegReader() override { close(); }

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
        if (channels <= 0 || decoder->sample_rate <= 0)
            return false;

        AVChannelLayout layout;
        av_channel_layout_copy (&layout, &decoder->ch_layout);
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default (&layout, channels);
        const auto made =
            swr_alloc_set_opts2 (&resampler, &layout, AV_SAMPLE_FMT_FLTP, decoder->sample_rate, &layout,
                                 decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        av_channel_layout_uninit (&layout);
        if (made < 0 || swr_init (resampler) < 0)
            return false;

        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr)
            return false;

        sampleRate = decoder->sample_rate;
        numChannels = static_cast<unsigned int> (channels);
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = estimateLength (stream);
        pending.assign (numChannels, {});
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

    /** Appends the next decoded frame to the pending samples; false at the end of the stream. */
    bool decodeMore()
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

    void convertFrame()
    {
        const auto capacity = swr_get_out_samples (resampler, frame->nb_samples);
        if (capacity <= 0)
            return;
        std::vector<uint8_t*> outputs (numChannels);
        const auto oldSize = pending[0].size();
        for (unsigned int c = 0; c < numChannels; ++c)
        {
            pending[c].resize (oldSize + static_cast<size_t> (capacity));
            outputs[c] = reinterpret_cast<uint8_t*> (pending[c].data() + oldSize);
        }
        const auto converted =
            swr_convert (resampler, outputs.data(), capacity,
                         const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);
        for (auto& p : pending)
            p.resize (oldSize + static_cast<size_t> (std::max (converted, 0)));
    }

    void close()
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        swr_free (&resampler);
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
    manager.registerBasicFormats();
    manager.registerFormat (new FfmpegAudioFormat(), false);
}

} // namespace ostrel::Vendrall
