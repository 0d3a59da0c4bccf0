#include "AudioFormatReaderFactory.h"

#include "AudioFileChecks.h"
#include "FfmpegAudioFormat.h"

#include <Vendrall/Model/DataFolders.h>

#include <juce_events/juce_events.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
juce::Result failure (const char* key, const juce::String& path)
{
    return juce::Result::fail (juce::translate (key) + ": '" + path + "'");
}

/** The working copy's folder cannot take it: the message names the song the user chose first (never the
    program's own copy), then the folder and why (a translated text). Without a reason, the folder is asked
    for one. */
juce::Result writeFailure (const juce::File& song, const juce::File& folder, juce::String reason = {})
{
    if (reason.isEmpty())
    {
        const auto key = findWriteProblem (folder);
        reason = juce::translate (key.isNotEmpty() ? key : juce::String ("reasonWriteFailed"));
    }
    return juce::Result::fail (
        juce::translate ("errorCouldNotOpenNamedFile").replace ("%", song.getFullPathName()) + "\n" +
        juce::translate ("errorFolderCannotBeWritten").replace ("%", folder.getFullPathName()) + "\n" +
        reason);
}

juce::String inTheWay (const juce::File& path)
{
    return juce::translate ("reasonInTheWay").replace ("%", path.getFullPathName());
}

/** Why the old working copy could not be removed, with the error number its removal left: a folder in
    its place (that still holds something) is in the way; otherwise what the error number says. */
juce::String whyNotRemoved (const juce::File& target, int errorNumber)
{
    if (target.isDirectory())
        return inTheWay (target);
    const auto key = getWriteProblemKey (errorNumber);
    return key != "reasonWriteFailed" ? juce::translate (key) : juce::String();
}

/** Why the folder could not be made: a file where it or a folder above it should be is in the way. */
juce::String whyNoFolder (const juce::File& folder)
{
    for (auto path = folder; path != path.getParentDirectory(); path = path.getParentDirectory())
        if (path.exists())
            return path.isDirectory() ? juce::String() : inTheWay (path);
    return {};
}

/**
    The file's MD5 as 32 lower-case hex digits, or empty when it cannot be read. OpenSSL's digest over
    large reads keeps pace with md5sum on a song file of hundreds of megabytes.
*/
juce::String md5OfFile (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return {};

    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (context == nullptr || EVP_DigestInit_ex (context.get(), EVP_md5(), nullptr) != 1)
        return {};

    constexpr int chunkBytes = 1 << 20;
    std::vector<char> chunk (chunkBytes);
    for (;;)
    {
        const auto n = stream.read (chunk.data(), chunkBytes);
        if (n < 0)
            return {};
        if (n == 0)
            break;
        EVP_DigestUpdate (context.get(), chunk.data(), static_cast<size_t> (n));
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex (context.get(), digest, &length) != 1)
        return {};
    return juce::String::toHexString (digest, static_cast<int> (length), 0);
}

/** A song the engine can take: at least one and at most the engine's channels, at a rate it plays. */
bool isPlayableFormat (const juce::AudioFormatReader& reader)
{
    return reader.numChannels >= 1 && reader.numChannels <= maxSongChannels &&
           isPlayableSampleRate (reader.sampleRate);
}

/** Readers are made for any rate, so that a refusal can name it; never for more channels than the engine's.
 */
bool isReadableFormat (const juce::AudioFormatReader& reader)
{
    return reader.numChannels >= 1 && reader.numChannels <= maxSongChannels && reader.sampleRate > 0.0 &&
           std::isfinite (reader.sampleRate);
}

/** Whether the announced length fits what the reader's file can hold (unknown for a reader without a stream).
 */
bool isCredibleLength (const juce::AudioFormatReader& reader)
{
    if (reader.lengthInSamples < 0)
        return false;
    const auto fileBytes = reader.input != nullptr ? reader.input->getTotalLength() : -1;
    return fileBytes < 0 || reader.lengthInSamples <= maxFramesInFile (reader, fileBytes);
}

/** Releases the token however the job ends. */
struct TokenFinisher
{
    CancellationToken& token;
    ~TokenFinisher() { token.finish(); }
};
} // namespace

LocalAudioFormatReaderFactory::LocalAudioFormatReaderFactory (juce::AudioFormatManager& m, const juce::URL& u,
                                                              const juce::File& temp, double longest)
    : url (u), temporaryFolder (temp), longestSongSeconds (longest), manager (m)
{
}

std::unique_ptr<AudioFormatReaderFactory>
LocalAudioFormatReaderFactory::create (juce::AudioFormatManager& manager, const juce::URL& url,
                                       const juce::File& temporaryFolder)
{
    return create (manager, url, temporaryFolder, maxSongSeconds);
}

std::unique_ptr<AudioFormatReaderFactory>
LocalAudioFormatReaderFactory::create (juce::AudioFormatManager& manager, const juce::URL& url,
                                       const juce::File& temporaryFolder, double longestSongSeconds)
{
    if (!url.isLocalFile())
        return nullptr;
    return std::unique_ptr<AudioFormatReaderFactory> (
        new LocalAudioFormatReaderFactory (manager, url, temporaryFolder, longestSongSeconds));
}

juce::String LocalAudioFormatReaderFactory::getContentHash()
{
    if (!contentHashKnown)
    {
        // An unreadable file has no hash: an all-zero digest would make every such file one library entry.
        contentHash = md5OfFile (url.getLocalFile());
        contentHashKnown = true;
    }
    return contentHash;
}

std::unique_ptr<juce::AudioFormatReader>
LocalAudioFormatReaderFactory::createReaderFor (const juce::URL& source)
{
    if (source.isEmpty())
        return nullptr;
    auto stream = source.getLocalFile().createInputStream();
    if (stream == nullptr)
        return nullptr;
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (std::move (stream)));
    // A song the engine cannot take is refused before anything reads it: more channels than the
    // engine's would also overrun the framework's fixed channel arrays.
    if (reader != nullptr && !isReadableFormat (*reader))
        return nullptr;
    return reader;
}

std::unique_ptr<juce::AudioFormatReader> LocalAudioFormatReaderFactory::createReader()
{
    return createReaderFor (url);
}

std::unique_ptr<juce::AudioFormatReader> LocalAudioFormatReaderFactory::createPreparedReader()
{
    juce::URL copy;
    {
        const juce::ScopedLock guard (workingCopyLock);
        copy = workingCopyURL;
    }
    return createReaderFor (copy);
}

juce::Result LocalAudioFormatReaderFactory::checkHeaderOf (const juce::AudioFormatReader& reader) const
{
    if (!isPlayableSampleRate (reader.sampleRate))
        return juce::Result::fail (describeTooHighSampleRate (reader.sampleRate));
    // The framework's own readers take the length from the header, which a file of its size can
    // hold: a song that says it is too long is refused at once rather than after decoding the most
    // the program takes. FFmpeg's length is an estimate, and that decode ends where the limit is.
    const auto maxFrames = static_cast<juce::int64> (std::ceil (longestSongSeconds * reader.sampleRate));
    if (reader.getFormatName() != "FFmpeg" && isCredibleLength (reader) && reader.lengthInSamples > maxFrames)
        return juce::Result::fail (describeTooLongSong (longestSongSeconds, url.getLocalFile()));
    return juce::Result::ok();
}

juce::Result LocalAudioFormatReaderFactory::checkHeader()
{
    const auto reader = createReader();
    return reader != nullptr ? checkHeaderOf (*reader) : juce::Result::ok();
}

juce::Result LocalAudioFormatReaderFactory::prepare (const CancellationToken& token)
{
    const auto file = url.getLocalFile();
    if (file.createInputStream() == nullptr)
        return failure ("errorCouldNotOpenFile", file.getFullPathName());

    // A ".wav" file is read in place only as the framework's own WAV reader reads it, with a length
    // its size holds; one left to FFmpeg (damaged, cut short, not PCM) is decoded like any other.
    auto reader = createReaderFor (url);
    if (reader != nullptr)
        if (const auto refused = checkHeaderOf (*reader); refused.failed())
            return refused;
    // Frames up to the longest song; a decode ends once it passes them.
    const auto maxFrames =
        reader != nullptr ? static_cast<juce::int64> (std::ceil (longestSongSeconds * reader->sampleRate))
                          : 0;
    if (file.getFileExtension() == ".wav" && reader != nullptr && reader->getFormatName() == "WAV file" &&
        isCredibleLength (*reader))
    {
        const juce::ScopedLock guard (workingCopyLock);
        workingCopyURL = url;
        return juce::Result::ok();
    }

    const auto target = getWorkingCopyFile (temporaryFolder);
    {
        const juce::ScopedLock guard (workingCopyLock);
        workingCopyURL = juce::URL (target);
    }

    // The framework's FLAC and Ogg readers give silence up to whatever length the header announces,
    // so a header that lies would fill the copy with it; FFmpeg's reader ends where the audio ends.
    // The copy keeps the file's own sample size.
    if (reader != nullptr &&
        (reader->getFormatName() == "FLAC file" || reader->getFormatName() == "Ogg-Vorbis file"))
    {
        FfmpegAudioFormat ffmpeg;
        std::unique_ptr<juce::AudioFormatReader> decoder;
        if (auto stream = file.createInputStream())
            decoder.reset (ffmpeg.createReaderFor (stream.release(), true));
        if (decoder != nullptr && isReadableFormat (*decoder) && decoder->sampleRate == reader->sampleRate &&
            decoder->numChannels == reader->numChannels)
            return decodeToWavFile (decoder.get(), file, target, token,
                                    static_cast<int> (reader->bitsPerSample), maxFrames, longestSongSeconds);
    }
    return decodeToWavFile (reader.get(), file, target, token, 0, maxFrames, longestSongSeconds);
}

void LocalAudioFormatReaderFactory::prepareAsync (juce::ThreadPool& pool, CancellationToken token,
                                                  std::function<void (const juce::Result&)> callback)
{
    pool.addJob (
        [this, token, callback]() mutable
        {
            TokenFinisher finisher{token};
            const auto result = prepare (token);
            if (!token.isCancellationRequested())
                juce::MessageManager::callAsync ([callback, result] { callback (result); });
        });
}

void LocalAudioFormatReaderFactory::readMetadataAsync (juce::ThreadPool& pool, CancellationToken token,
                                                       std::function<void (const FileMetadata&)> callback)
{
    pool.addJob (
        [this, token, callback]() mutable
        {
            TokenFinisher finisher{token};
            FileMetadata metadata;
            if (auto reader = createReader())
                metadata = readFileMetadata (url.getLocalFile(), *reader);
            juce::MessageManager::callAsync ([callback, metadata] { callback (metadata); });
        });
}

juce::File getWorkingCopyFile (const juce::File& temporaryFolder)
{
    return temporaryFolder.getChildFile ("audio.wav");
}

bool isPlayableSampleRate (double sampleRate)
{
    return sampleRate > 0.0 && sampleRate <= maxSongSampleRate;
}

juce::String describeTooHighSampleRate (double sampleRate)
{
    const auto hertz = [] (double rate)
    {
        return rate == std::floor (rate) ? juce::String (static_cast<juce::int64> (rate))
                                         : juce::String (rate, 3);
    };
    return juce::translate ("errorCouldNotOpenFileSampleRateTooHigh")
        .replace ("%1", hertz (sampleRate))
        .replace ("%2", hertz (maxSongSampleRate));
}

juce::String describeTooLongSong (double longestSongSeconds, const juce::File& song)
{
    return juce::translate ("errorCouldNotOpenFileTooLong")
               .replace ("%", juce::String (juce::roundToInt (longestSongSeconds / 60.0))) +
           ": '" + song.getFullPathName() + "'";
}

juce::Result decodeToWavFile (juce::AudioFormatReader* reader, const juce::File& source,
                              const juce::File& target, const CancellationToken& token, int bitsPerSample,
                              juce::int64 maxFrames, double longestSongSeconds)
{
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // Whatever fails once the target exists leaves no file behind: no half copy in the data folder.
    const auto failAndRemove = [&] (const char* key, const juce::File& file)
    {
        writer.reset();
        target.deleteFile();
        return failure (key, file.getFullPathName());
    };

    try
    {
        if (reader == nullptr || !isPlayableFormat (*reader) || !isCredibleLength (*reader))
            return failure ("errorCouldNotOpenFile", source.getFullPathName());
        if (target.exists() && !target.deleteFile())
        {
            const int removal = errno;
            return writeFailure (source, target.getParentDirectory(), whyNotRemoved (target, removal));
        }

        // The copy is not started when it would not fit the free space (the old copy is gone by now).
        const auto channels = static_cast<int> (reader->numChannels);
        const int bits = bitsPerSample > 0 ? bitsPerSample : static_cast<int> (reader->bitsPerSample);
        const auto bytesPerFrame = static_cast<juce::int64> (channels) * std::max (1, bits / 8);
        constexpr juce::int64 headerBytes = 1 << 16; // the format and the metadata chunks, generously
        if (target.getParentDirectory().createDirectory().failed())
            return writeFailure (source, target.getParentDirectory(),
                                 whyNoFolder (target.getParentDirectory()));
        const auto freeBytes = target.getParentDirectory().getBytesFreeOnVolume();
        if (reader->lengthInSamples > (freeBytes - headerBytes) / bytesPerFrame)
            return writeFailure (source, target.getParentDirectory(), juce::translate ("reasonNoSpace"));

        constexpr size_t outputBufferBytes = 32768;
        auto stream = std::make_unique<juce::FileOutputStream> (target, outputBufferBytes);
        if (stream->failedToOpen())
            return writeFailure (source, target.getParentDirectory());

        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), reader->sampleRate,
                                           juce::AudioChannelSet::canonicalChannelSet (channels), bits,
                                           reader->metadataValues, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns it now
        else
            stream.reset();
        if (writer == nullptr)
            return failAndRemove ("errorCouldNotOpenFile", source);

        // Block by block up to the reader's length, which a reader that finds the real end of its
        // audio early lowers while it reads (the FFmpeg reader does): the copy ends there.
        constexpr int blockFrames = 16384;
        juce::AudioBuffer<float> block (channels, blockFrames);
        std::vector<int*> channelData (static_cast<size_t> (channels) + 1, nullptr); // null-terminated
        for (int c = 0; c < channels; ++c)
            channelData[static_cast<size_t> (c)] = reinterpret_cast<int*> (block.getWritePointer (c));

        juce::int64 written = 0;
        while (written < reader->lengthInSamples)
        {
            if (token.isCancellationRequested())
                return juce::Result::ok();
            const auto wanted =
                static_cast<int> (std::min<juce::int64> (blockFrames, reader->lengthInSamples - written));
            if (!reader->read (channelData.data(), channels, written, wanted, false))
                return failAndRemove ("errorCouldNotDecodeFile", source);
            const auto frames =
                static_cast<int> (std::min<juce::int64> (wanted, reader->lengthInSamples - written));
            if (frames <= 0)
                break;
            if (frames > maxFrames - written)
            {
                writer.reset();
                target.deleteFile();
                return juce::Result::fail (describeTooLongSong (longestSongSeconds, source));
            }
            if (reader->usesFloatingPointData != writer->isFloatingPoint())
                for (int c = 0; c < channels; ++c)
                {
                    auto* data = block.getWritePointer (c);
                    if (writer->isFloatingPoint())
                        juce::FloatVectorOperations::convertFixedToFloat (
                            data, reinterpret_cast<const int*> (data), 1.0f / static_cast<float> (0x7fffffff),
                            frames);
                    else
                        for (int i = 0; i < frames; ++i)
                        {
                            // Full scale is 2^31, so that samples from integers come back exactly.
                            const double x =
                                std::isfinite (data[i]) ? juce::jlimit (-1.0f, 1.0f, data[i]) : 0.0;
                            reinterpret_cast<int*> (data)[i] = static_cast<int> (std::clamp<long long> (
                                std::llround (x * 2147483648.0), std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max()));
                        }
                }
            if (!writer->write (const_cast<const int**> (channelData.data()), frames))
            {
                // The song was read; what failed is the copy. Told before the half copy frees its space.
                const auto folder = target.getParentDirectory();
                const auto full = folder.getBytesFreeOnVolume() < headerBytes + bytesPerFrame * blockFrames;
                writer.reset();
                target.deleteFile();
                return writeFailure (source, folder,
                                     full ? juce::translate ("reasonNoSpace") : juce::String());
            }
            written += frames;
        }

        if (token.isCancellationRequested())
            return juce::Result::ok();
        // A file whose decoder gives no audio at all holds no song.
        if (written == 0)
            return failAndRemove ("errorCouldNotOpenFile", source);
        writer.reset(); // completes the WAV file
        return juce::Result::ok();
    }
    catch (const std::exception& e)
    {
        writer.reset();
        target.deleteFile();
        return juce::Result::fail (e.what());
    }
}

} // namespace ostrel::Vendrall
