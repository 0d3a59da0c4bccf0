#pragma once

#include <ui/async/CancellationToken.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <limits>
#include <memory>

namespace ostrel::Vendrall
{

/**
    The one source of the open song's audio: its URL, its content hash (the key under which the song
    library finds it again), its tags and cover read in the background, and readers of the original
    file or of the decoded working copy. Background jobs keep a raw pointer to the factory: its owner
    cancels and awaits them before it deletes it.
*/
class AudioFormatReaderFactory
{
public:
    struct FileMetadata
    {
        juce::String title;
        juce::String artist;
        juce::String album;
        juce::MemoryBlock coverArt; // the picture's bytes as stored; empty without a cover
    };

    virtual ~AudioFormatReaderFactory() = default;

    virtual juce::URL getURL() const = 0;
    virtual juce::String getContentHash() = 0;
    virtual bool isLocal() const = 0;

    /** The callback runs on the message thread, always, also after a cancellation. */
    virtual void readMetadataAsync (juce::ThreadPool& pool, CancellationToken token,
                                    std::function<void (const FileMetadata&)> callback) = 0;
    /** The callback runs on the message thread unless the token's source was cancelled. */
    virtual void prepareAsync (juce::ThreadPool& pool, CancellationToken token,
                               std::function<void (const juce::Result&)> callback) = 0;

    /** Why the song is refused from what its header alone says (a rate the player does not take, a length
        beyond the longest song), before anything reads or hashes its audio; ok when the header allows it
        or only reading can tell. */
    virtual juce::Result checkHeader() { return juce::Result::ok(); }

    /** A reader of the working copy; none before a successful preparation. */
    virtual std::unique_ptr<juce::AudioFormatReader> createPreparedReader() = 0;
    /** A reader of the original file; none when it cannot be opened or no format accepts it. */
    virtual std::unique_ptr<juce::AudioFormatReader> createReader() = 0;
};

/**
    The factory of a local file. A song that is not a ".wav" file (compared with case) is decoded once
    into "audio.wav" in the temporary folder, which every prepared reader then reads; a ".wav" file is
    read in place when the framework's WAV reader takes it with a length its size holds, and decoded
    too otherwise. Readers of more channels than the engine takes (maxSongChannels) are never made; a
    song of a rate above what it takes is not prepared (the preparation fails naming the rate), nor
    one longer than the longest song (maxSongSeconds unless told): the preparation fails saying so,
    and a decode stops there.
*/
class LocalAudioFormatReaderFactory : public AudioFormatReaderFactory
{
public:
    /**
        None when the URL is not a local file. The manager must outlive the factory. The folder is the
        data folder's "Temp".
    */
    static std::unique_ptr<AudioFormatReaderFactory>
    create (juce::AudioFormatManager& manager, const juce::URL& url, const juce::File& temporaryFolder);
    /** The same with another longest song than maxSongSeconds (tests use a short one). */
    static std::unique_ptr<AudioFormatReaderFactory> create (juce::AudioFormatManager& manager,
                                                             const juce::URL& url,
                                                             const juce::File& temporaryFolder,
                                                             double longestSongSeconds);

    juce::URL getURL() const override { return url; }
    /** The MD5 of the file as 32 lower-case hex digits, computed once; empty for an unreadable file. */
    juce::String getContentHash() override;
    bool isLocal() const override { return true; }
    juce::Result checkHeader() override;

    void readMetadataAsync (juce::ThreadPool& pool, CancellationToken token,
                            std::function<void (const FileMetadata&)> callback) override;
    void prepareAsync (juce::ThreadPool& pool, CancellationToken token,
                       std::function<void (const juce::Result&)> callback) override;

    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override;
    std::unique_ptr<juce::AudioFormatReader> createReader() override;

private:
    LocalAudioFormatReaderFactory (juce::AudioFormatManager& manager, const juce::URL& url,
                                   const juce::File& temporaryFolder, double longestSongSeconds);

    std::unique_ptr<juce::AudioFormatReader> createReaderFor (const juce::URL& source);
    juce::Result checkHeaderOf (const juce::AudioFormatReader& reader) const;
    juce::Result prepare (const CancellationToken& token);

    const juce::URL url;
    const juce::File temporaryFolder;
    const double longestSongSeconds;
    juce::URL workingCopyURL;
    juce::String contentHash;
    bool contentHashKnown = false;
    juce::AudioFormatManager& manager;
    juce::CriticalSection workingCopyLock;
};

/**
    Decodes the reader's audio into a WAV file at the target, up to its length or to where a reader
    that finds the real end of its audio lowers its length. Failures give the texts "Could not open
    file", "Could not delete file" or "Could not decode file" (translated), then ": '", a path and
    "'": "Could not open file" with the source for a reader the engine cannot play, a length beyond
    what the reader's file can hold, a copy that would not fit the free space (checked before it
    starts) and a decode that gives no audio at all. A failed copy leaves no target behind. A
    cancelled decode stops between blocks and reports success. The copy has the given bits per
    sample, or the reader's own for 0. A decode that would pass maxFrames stops there and fails with
    the text of describeTooLongSong for the longest song given and the source (no target is left).
*/
juce::Result decodeToWavFile (juce::AudioFormatReader* reader, const juce::File& source,
                              const juce::File& target, const CancellationToken& token, int bitsPerSample = 0,
                              juce::int64 maxFrames = std::numeric_limits<juce::int64>::max(),
                              double longestSongSeconds = 0.0);

/** The message that refuses a song longer than the longest the program opens, naming that length, then
    ": '", the song's path and "'" as every refusal of a file names it. */
juce::String describeTooLongSong (double longestSongSeconds, const juce::File& song);

/**
    The decoded working copy in the temporary folder: one file for every song, rewritten by each
    decode. No start reads the one an earlier run left (every open decodes its song again).
*/
juce::File getWorkingCopyFile (const juce::File& temporaryFolder);

/** Whether the player can play a song of this rate: above 0 and at most what the stretch engine takes. */
bool isPlayableSampleRate (double sampleRate);
/** The message that refuses a song whose rate is above what the player takes, naming both rates. */
juce::String describeTooHighSampleRate (double sampleRate);

/** The tags and cover of a local song; the reader supplies the format's own values as a fallback. */
AudioFormatReaderFactory::FileMetadata readFileMetadata (const juce::File& file,
                                                         const juce::AudioFormatReader& reader);
/** A picture file next to the song, else the picture embedded in its tags; empty without either. */
juce::MemoryBlock readCoverArt (const juce::File& file);
/** The first "*.jpg" beside the song that one of the name rules accepts, tried in order; none otherwise. */
juce::File findCoverArtFile (const juce::File& file);

} // namespace ostrel::Vendrall
