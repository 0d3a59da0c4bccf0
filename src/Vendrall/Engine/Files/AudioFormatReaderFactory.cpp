#include "AudioFormatReaderFactory.h"

#include <juce_events/juce_events.h>

#include <openssl/evp.h>

#include <exception>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
juce::Result failure (const char* key, const juce::String& path)
{
    return juce::Result::fail (juce::translate (key) + ": '" + path + "'");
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

/** Releases the token however the job ends. */
struct TokenFinisher
{
    CancellationToken& token;
    ~TokenFinisher() { token.finish(); }
};
} // namespace

LocalAudioFormatReaderFactory::LocalAudioFormatReaderFactory (juce::AudioFormatManager& m, const juce::URL& u,
                                                              const juce::File& temp)
    : url (u), temporaryFolder (temp), manager (m)
{
}

std::unique_ptr<AudioFormatReaderFactory>
LocalAudioFormatReaderFactory::create (juce::AudioFormatManager& manager, const juce::URL& url,
                                       const juce::File& temporaryFolder)
{
    if (!url.isLocalFile())
        return nullptr;
    return std::unique_ptr<AudioFormatReaderFactory> (
        new LocalAudioFormatReaderFactory (manager, url, temporaryFolder));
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
    return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (std::move (stream)));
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

juce::Result LocalAudioFormatReaderFactory::prepare (const CancellationToken& token)
{
    const auto file = url.getLocalFile();
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return juce::Result::fail (juce::translate ("errorCouldNotOpenFile"));

    if (file.getFileExtension() != ".wav")
    {
        const auto target = temporaryFolder.getChildFile ("audio.wav");
        {
            const juce::ScopedLock guard (workingCopyLock);
            workingCopyURL = juce::URL (target);
        }
        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (std::move (stream)));
        return decodeToWavFile (reader.get(), file, target, token);
    }

    const juce::ScopedLock guard (workingCopyLock);
    workingCopyURL = url;
    return juce::Result::ok();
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

juce::Result decodeToWavFile (juce::AudioFormatReader* reader, const juce::File& source,
                              const juce::File& target, const CancellationToken& token)
{
    try
    {
        if (reader == nullptr)
            return failure ("errorCouldNotOpenFile", source.getFullPathName());
        if (target.exists() && !target.deleteFile())
            return failure ("errorCouldNotDeleteFile", target.getFullPathName());

        target.getParentDirectory().createDirectory();
        constexpr size_t outputBufferBytes = 32768;
        auto stream = std::make_unique<juce::FileOutputStream> (target, outputBufferBytes);
        if (stream->failedToOpen())
            stream.reset();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        if (stream != nullptr)
        {
            writer.reset (wav.createWriterFor (
                stream.get(), reader->sampleRate,
                juce::AudioChannelSet::canonicalChannelSet (static_cast<int> (reader->numChannels)),
                static_cast<int> (reader->bitsPerSample), reader->metadataValues, 0));
            if (writer != nullptr)
                stream.release(); // the writer owns it now
        }
        if (writer == nullptr)
            return failure ("errorCouldNotOpenFile", target.getFullPathName());

        if (token.isCancellationRequested())
            return juce::Result::ok();

        const bool copied = writer->writeFromAudioReader (*reader, 0, -1);

        if (token.isCancellationRequested())
            return juce::Result::ok();
        if (!copied)
            return failure ("errorCouldNotDecodeFile", source.getFullPathName());
        return juce::Result::ok();
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail (e.what());
    }
}

} // namespace ostrel::Vendrall
