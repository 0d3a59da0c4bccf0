#pragma once

// Song files made by the tests: RIFF and AIFF files chunk by chunk (sound ones and hostile ones),
// MP3 frames encoded with FFmpeg's libraries, and FLAC and MP3 headers that lie about the length.

#include <dsp/vector/testing/TestSignals.h>
#include <juce_audio_formats/juce_audio_formats.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace ostrel::Vendrall::enginetest
{
using Bytes = std::vector<std::uint8_t>;

inline void append (Bytes& to, const Bytes& more)
{
    to.insert (to.end(), more.begin(), more.end());
}

inline void appendText (Bytes& to, const std::string& text)
{
    to.insert (to.end(), text.begin(), text.end());
}

inline void appendNumber (Bytes& to, std::uint64_t value, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i)
        to.push_back (static_cast<std::uint8_t> (value >> (8 * (bigEndian ? bytes - 1 - i : i))));
}

inline Bytes le (std::uint64_t value, int bytes)
{
    Bytes b;
    appendNumber (b, value, bytes, false);
    return b;
}

inline Bytes be (std::uint64_t value, int bytes)
{
    Bytes b;
    appendNumber (b, value, bytes, true);
    return b;
}

/** A chunk: its four-character id, the size it announces (its body's own size unless told) and its body. */
struct Chunk
{
    std::string id;
    Bytes body;
    std::int64_t announcedSize = -1;
};

/** "RIFF" <size> "WAVE" and the chunks, each padded to an even size. */
inline Bytes riffFile (const std::vector<Chunk>& chunks)
{
    Bytes inner;
    appendText (inner, "WAVE");
    for (const auto& c : chunks)
    {
        appendText (inner, c.id);
        appendNumber (inner,
                      c.announcedSize >= 0 ? static_cast<std::uint64_t> (c.announcedSize) : c.body.size(), 4,
                      false);
        append (inner, c.body);
        if (c.body.size() % 2 != 0)
            inner.push_back (0);
    }
    Bytes file;
    appendText (file, "RIFF");
    appendNumber (file, inner.size(), 4, false);
    append (file, inner);
    return file;
}

/** "FORM" <size> "AIFF" and the chunks, big-endian, each padded to an even size. */
inline Bytes aiffFile (const std::vector<Chunk>& chunks)
{
    Bytes inner;
    appendText (inner, "AIFF");
    for (const auto& c : chunks)
    {
        appendText (inner, c.id);
        appendNumber (inner,
                      c.announcedSize >= 0 ? static_cast<std::uint64_t> (c.announcedSize) : c.body.size(), 4,
                      true);
        append (inner, c.body);
        if (c.body.size() % 2 != 0)
            inner.push_back (0);
    }
    Bytes file;
    appendText (file, "FORM");
    appendNumber (file, inner.size(), 4, true);
    append (file, inner);
    return file;
}

/** 16-bit samples of a sine per channel (440 Hz, 660 Hz, ...) at a quarter of full scale. */
inline Bytes sinePcm16 (int channels, int frames, double sampleRate, bool bigEndian)
{
    Bytes b;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const auto x = ostftest::Tone().hz (440.0 + 220.0 * c).rate (sampleRate).gain (0.25).valueAt (i);
            appendNumber (b,
                          static_cast<std::uint16_t> (static_cast<std::int16_t> (std::lround (x * 32767.0))),
                          2, bigEndian);
        }
    return b;
}

/** A PCM format chunk. */
inline Chunk wavFormat (int channels, double sampleRate, int bits = 16)
{
    Bytes b;
    const auto rate = static_cast<std::uint32_t> (sampleRate);
    const auto blockAlign = static_cast<std::uint32_t> (channels * bits / 8);
    append (b, le (1, 2));
    append (b, le (static_cast<std::uint64_t> (channels), 2));
    append (b, le (rate, 4));
    append (b, le (rate * blockAlign, 4));
    append (b, le (blockAlign, 2));
    append (b, le (static_cast<std::uint64_t> (bits), 2));
    return {"fmt ", b};
}

/** A 16-bit AIFF common chunk (the rate as an 80-bit float). */
inline Chunk aiffCommon (int channels, int frames, double sampleRate)
{
    Bytes b;
    append (b, be (static_cast<std::uint64_t> (channels), 2));
    append (b, be (static_cast<std::uint64_t> (frames), 4));
    append (b, be (16, 2));
    int exponent = 0;
    const auto mantissa = std::frexp (sampleRate, &exponent); // in [0.5, 1)
    append (b, be (static_cast<std::uint64_t> (16382 + exponent), 2));
    append (b, be (static_cast<std::uint64_t> (std::ldexp (mantissa, 64)), 8));
    return {"COMM", b};
}

/** A sound-data chunk with no offset. */
inline Chunk aiffSound (const Bytes& samples)
{
    Bytes b (8, 0);
    append (b, samples);
    return {"SSND", b};
}

inline void writeBytes (const juce::File& file, const Bytes& bytes)
{
    file.deleteFile();
    file.replaceWithData (bytes.data(), bytes.size());
}

/**
    A 16-bit PCM WAV file whose header announces the frames, made as long as they need but sparse: only
    the header is written, and the audio reads as silence without taking the disk's room. False when it
    could not be written.
*/
inline bool writeSparseWav (const juce::File& file, int channels, double sampleRate, std::int64_t frames)
{
    const auto dataBytes = static_cast<std::uint64_t> (frames) * static_cast<std::uint64_t> (channels) * 2;
    auto bytes = riffFile (
        {wavFormat (channels, sampleRate), Chunk{"data", {}, static_cast<std::int64_t> (dataBytes)}});
    // The RIFF size covers the announced audio too.
    const auto riffSize = le (bytes.size() - 8 + dataBytes, 4);
    std::copy (riffSize.begin(), riffSize.end(), bytes.begin() + 4);
    writeBytes (file, bytes);
    return file.getSize() == static_cast<juce::int64> (bytes.size()) &&
           ::truncate (file.getFullPathName().toRawUTF8(), static_cast<off_t> (bytes.size() + dataBytes)) ==
               0;
}

/**
    MP3 frames (no tags, no header frame) of the given planar float channels, encoded with FFmpeg's
    LAME wrapper at 128 kbit/s; empty when the encoder is missing.
*/
inline Bytes encodeMp3 (const std::vector<std::vector<float>>& channels, int sampleRate)
{
    Bytes out;
    const AVCodec* codec = avcodec_find_encoder (AV_CODEC_ID_MP3);
    if (codec == nullptr || channels.empty())
        return out;
    AVCodecContext* context = avcodec_alloc_context3 (codec);
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = sampleRate;
    context->bit_rate = 128000;
    av_channel_layout_default (&context->ch_layout, static_cast<int> (channels.size()));
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (avcodec_open2 (context, codec, nullptr) == 0)
    {
        frame->nb_samples = context->frame_size;
        frame->format = context->sample_fmt;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy (&frame->ch_layout, &context->ch_layout);
        av_frame_get_buffer (frame, 0);

        const auto drain = [&]
        {
            while (avcodec_receive_packet (context, packet) == 0)
            {
                out.insert (out.end(), packet->data, packet->data + packet->size);
                av_packet_unref (packet);
            }
        };
        const auto length = channels[0].size();
        for (size_t start = 0; start < length; start += static_cast<size_t> (frame->nb_samples))
        {
            av_frame_make_writable (frame);
            for (size_t c = 0; c < channels.size(); ++c)
            {
                auto* to = reinterpret_cast<float*> (frame->extended_data[c]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    to[i] = start + static_cast<size_t> (i) < length
                                ? channels[c][start + static_cast<size_t> (i)]
                                : 0.0f;
            }
            avcodec_send_frame (context, frame);
            drain();
        }
        avcodec_send_frame (context, nullptr);
        drain();
    }
    av_packet_free (&packet);
    av_frame_free (&frame);
    avcodec_free_context (&context);
    return out;
}

/** A sine of the frequency at a quarter of full scale. */
inline std::vector<float> sine (double hz, int frames, double sampleRate)
{
    return ostftest::sine (ostftest::Tone().hz (hz).rate (sampleRate).gain (0.25),
                           static_cast<std::size_t> (frames));
}

/**
    An MPEG-1 Layer III frame of 417 bytes (128 kbit/s, 44.1 kHz, stereo) that holds only a Xing
    header announcing this many frames, as encoders put before the audio.
*/
inline Bytes xingFrame (std::uint32_t announcedFrames)
{
    constexpr size_t frameBytes = 417;   // 144 * 128000 / 44100
    constexpr size_t sideInfoBytes = 32; // MPEG-1 stereo
    Bytes b (frameBytes, 0);
    b[0] = 0xff;
    b[1] = 0xfb; // MPEG-1, Layer III, no CRC
    b[2] = 0x90; // 128 kbit/s, 44.1 kHz, no padding
    b[3] = 0x00; // stereo
    Bytes tag;
    appendText (tag, "Xing");
    append (tag, be (1, 4)); // the frame count is present
    append (tag, be (announcedFrames, 4));
    std::copy (tag.begin(), tag.end(), b.begin() + 4 + sideInfoBytes);
    return b;
}

/**
    "fLaC" and a STREAMINFO block (42 bytes) for 16-bit stereo at 44.1 kHz announcing this many
    samples, then the given frames.
*/
inline Bytes flacHeader (std::uint64_t announcedSamples)
{
    Bytes b;
    appendText (b, "fLaC");
    b.push_back (0x80); // the last metadata block, STREAMINFO
    append (b, be (34, 3));
    append (b, be (4096, 2)); // block sizes
    append (b, be (4096, 2));
    append (b, be (0, 3)); // frame sizes unknown
    append (b, be (0, 3));
    // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of samples.
    const std::uint64_t packed = (std::uint64_t{44100} << 44) | (std::uint64_t{1} << 41) |
                                 (std::uint64_t{15} << 36) |
                                 (announcedSamples & ((std::uint64_t{1} << 36) - 1));
    append (b, be (packed, 8));
    append (b, Bytes (16, 0)); // no MD5
    return b;
}
} // namespace ostrel::Vendrall::enginetest
