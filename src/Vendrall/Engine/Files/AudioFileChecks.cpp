#include "AudioFileChecks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace ostrel::Vendrall
{
namespace
{
// iXML and axml documents nest a handful of levels; the framework's XML parser recurses per level.
constexpr int maxXmlDepth = 64;

// Field offsets and sizes of the chunks the framework's readers interpret.
constexpr juce::int64 chunkHeaderBytes = 8;
constexpr juce::int64 wavFormatBytes = 16, wavExtensibleFormatBytes = 40, wavExtensibleSubFormatAt = 24;
constexpr juce::int64 sampleLoopHeaderBytes = 36, sampleLoopCountAt = 28, sampleLoopBytes = 24;
constexpr juce::int64 cueHeaderBytes = 4, cueBytes = 24;
constexpr juce::int64 ds64MinimumBytes = 28;
constexpr juce::int64 labelHeaderBytes = 4, labelledTextHeaderBytes = 20;
constexpr juce::int64 aiffCommonBytes = 18, aiffCommonWithCompressionBytes = 22;
constexpr juce::int64 aiffSoundHeaderBytes = 8;
constexpr std::uint32_t aiffVersion = 0xa2805140; // the one AIFF-C version the framework reads

bool isOneOf (unsigned value, std::initializer_list<unsigned> allowed)
{
    return std::find (allowed.begin(), allowed.end(), value) != allowed.end();
}

/** Fields at positions relative to where the stream stood; the stream is put back at the end. */
class FileBytes
{
public:
    explicit FileBytes (juce::InputStream& s) : stream (s), start (s.getPosition())
    {
        const auto total = s.getTotalLength();
        size = start >= 0 && total >= start ? total - start : -1;
    }

    ~FileBytes() { stream.setPosition (start); }

    bool sizeKnown() const { return size >= 0; }
    juce::int64 getSize() const { return size; }

    bool read (juce::int64 at, void* destination, juce::int64 count)
    {
        if (at < 0 || count < 0 || count > size - at || count > std::numeric_limits<int>::max())
            return false;
        return stream.setPosition (start + at) &&
               stream.read (destination, static_cast<int> (count)) == count;
    }

    bool is (juce::int64 at, const char* fourCharacters)
    {
        char id[4];
        return read (at, id, 4) && std::memcmp (id, fourCharacters, 4) == 0;
    }

    /** An unsigned field of 2, 4 or 8 bytes; 0 when it lies beyond the end (callers check first). */
    std::uint64_t unsignedAt (juce::int64 at, int bytes, bool bigEndian)
    {
        std::uint8_t b[8] = {};
        if (!read (at, b, bytes))
            return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t> (b[bigEndian ? bytes - 1 - i : i]) << (8 * i);
        return v;
    }

    std::uint32_t le32 (juce::int64 at) { return static_cast<std::uint32_t> (unsignedAt (at, 4, false)); }
    unsigned le16 (juce::int64 at) { return static_cast<unsigned> (unsignedAt (at, 2, false)); }
    std::uint64_t le64 (juce::int64 at) { return unsignedAt (at, 8, false); }
    std::uint32_t be32 (juce::int64 at) { return static_cast<std::uint32_t> (unsignedAt (at, 4, true)); }
    unsigned be16 (juce::int64 at) { return static_cast<unsigned> (unsignedAt (at, 2, true)); }

private:
    juce::InputStream& stream;
    juce::int64 start = 0, size = -1;
};

/**
    Whether the framework's recursive XML parser can read the text within a bounded depth: opening
    tags less closing ones stay at or below the limit, and there is no document type (whose entities
    the parser expands without bound).
*/
bool isShallowXml (const char* text, std::size_t length)
{
    const auto startsWith = [&] (std::size_t at, const char* s)
    {
        const auto n = std::strlen (s);
        return at + n <= length && std::memcmp (text + at, s, n) == 0;
    };
    const auto find = [&] (std::size_t from, const char* s) -> std::size_t
    {
        for (auto at = from; at < length; ++at)
            if (startsWith (at, s))
                return at + std::strlen (s);
        return length;
    };

    int depth = 0;
    for (std::size_t at = 0; at < length;)
    {
        if (text[at] != '<')
        {
            ++at;
            continue;
        }
        if (startsWith (at, "</"))
        {
            depth = std::max (0, depth - 1);
            at = find (at, ">");
        }
        else if (startsWith (at, "<!--"))
            at = find (at + 4, "-->");
        else if (startsWith (at, "<![CDATA["))
            at = find (at, "]]>");
        else if (startsWith (at, "<!"))
            return false;
        else if (startsWith (at, "<?"))
            at = find (at, "?>");
        else
        {
            // An opening tag: to its '>' outside quoted attribute values; "/>" closes it at once.
            char quote = 0;
            auto end = at + 1;
            for (; end < length; ++end)
            {
                const char c = text[end];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (end >= length || text[end - 1] != '/')
                if (++depth > maxXmlDepth)
                    return false;
            at = end + 1;
        }
    }
    return true;
}

bool isShallowXmlChunk (FileBytes& file, juce::int64 body, juce::int64 length)
{
    juce::MemoryBlock text;
    text.setSize (static_cast<std::size_t> (length));
    return file.read (body, text.getData(), length) &&
           isShallowXml (static_cast<const char*> (text.getData()), text.getSize());
}

/** The sub-chunks of an associated-data list lie within the list and hold their fixed fields. */
bool isSoundAssociatedDataList (FileBytes& file, juce::int64 body, juce::int64 length)
{
    const auto end = body + length;
    for (auto at = body + 4; at < end;)
    {
        if (at + chunkHeaderBytes > end)
            return false;
        const auto subLength = static_cast<juce::int64> (file.le32 (at + 4));
        if (subLength > end - at - chunkHeaderBytes)
            return false;
        if ((file.is (at, "labl") || file.is (at, "note")) && subLength < labelHeaderBytes)
            return false;
        if (file.is (at, "ltxt") && subLength < labelledTextHeaderBytes)
            return false;
        at += chunkHeaderBytes + subLength + (subLength & 1);
    }
    return true;
}

/** A format chunk the framework reads as PCM of 8 to 32 bits or 32-bit float. */
bool isReadableWavFormat (FileBytes& file, juce::int64 body, juce::int64 length)
{
    if (length < wavFormatBytes)
        return false;
    const auto tag = file.le16 (body);
    const auto channels = file.le16 (body + 2);
    const auto rate = file.le32 (body + 4);
    const auto bits = file.le16 (body + 14);
    if (channels < 1 || channels > maxSongChannels || rate == 0)
        return false;

    constexpr unsigned pcm = 1, ieeeFloat = 3, extensible = 0xfffe;
    bool isFloat = tag == ieeeFloat;
    if (tag == extensible)
    {
        if (length < wavExtensibleFormatBytes)
            return false;
        const auto subFormat = file.le32 (body + wavExtensibleSubFormatAt);
        if (subFormat != pcm && subFormat != ieeeFloat)
            return false;
        isFloat = subFormat == ieeeFloat;
    }
    else if (tag != pcm && tag != ieeeFloat)
        return false;
    return isFloat ? bits == 32 : isOneOf (bits, {8, 16, 24, 32});
}

/** AIFF's common chunk as the framework reads it. */
bool isReadableAiffCommon (FileBytes& file, juce::int64 body, juce::int64 length)
{
    if (length < aiffCommonBytes || (length > aiffCommonBytes && length < aiffCommonWithCompressionBytes))
        return false;
    const auto channels = file.be16 (body);
    const auto frames = file.be32 (body + 2);
    const auto bits = file.be16 (body + 6);
    if (channels < 1 || channels > maxSongChannels || frames > static_cast<std::uint32_t> (INT32_MAX))
        return false;

    // An 80-bit float the framework turns into an integer rate only in this exponent range.
    std::uint8_t rate[10];
    if (!file.read (body + 8, rate, sizeof (rate)) || rate[0] != 0x40 || rate[1] > 0x1c)
        return false;
    const auto exponent = static_cast<int> (file.be16 (body + 8));
    constexpr int unitExponent = 16414; // 16383 + 31: the mantissa's top 32 bits as an integer
    if ((file.be32 (body + 10) >> (unitExponent - exponent)) == 0)
        return false;

    bool isFloat = false;
    if (length >= aiffCommonWithCompressionBytes)
    {
        const auto at = body + aiffCommonBytes;
        isFloat = file.is (at, "fl32") || file.is (at, "FL32");
        if (!isFloat && !file.is (at, "NONE") && !file.is (at, "twos") && !file.is (at, "sowt"))
            return false;
    }
    return isFloat ? bits == 32 : isOneOf (bits, {8, 16, 24, 32});
}

/**
    Marker (fixed bytes then a Pascal string padded to an even size with its count byte) or comment
    (fixed bytes then a counted string padded to even) entries all within the chunk.
*/
bool holdsItsEntries (FileBytes& file, juce::int64 body, juce::int64 length, bool comments)
{
    if (length < 2)
        return false;
    const auto count = file.be16 (body);
    auto at = body + 2;
    const auto end = body + length;
    for (unsigned i = 0; i < count; ++i)
    {
        const juce::int64 fixedBytes = comments ? 8 : 7;
        if (at + fixedBytes > end)
            return false;
        const juce::int64 textBytes = comments ? file.be16 (at + 6) : file.unsignedAt (at + 6, 1, true);
        const juce::int64 padding = comments ? (textBytes & 1) : ((textBytes & 1) == 0 ? 1 : 0);
        at += fixedBytes + textBytes + padding;
        if (at > end)
            return false;
    }
    return true;
}
} // namespace

juce::int64 maxFramesInFile (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    fileBytes = std::max<juce::int64> (fileBytes, 0);
    const auto name = reader.getFormatName();
    const auto frameBytes = static_cast<juce::int64> (reader.numChannels) * (reader.bitsPerSample / 8);
    if ((name == "WAV file" || name == "AIFF file") && frameBytes > 0)
        return fileBytes / frameBytes;
    constexpr auto highest = std::numeric_limits<juce::int64>::max() / maxFramesPerCompressedByte;
    return std::min (fileBytes, highest) * maxFramesPerCompressedByte;
}

bool isSoundWavFile (juce::InputStream& stream)
{
    FileBytes file (stream);
    if (!file.sizeKnown())
        return false;
    const auto size = file.getSize();
    const bool rf64 = file.is (0, "RF64");
    if ((!rf64 && !file.is (0, "RIFF")) || !file.is (8, "WAVE"))
        return false;

    // The framework walks the chunks up to the end the RIFF size gives (or RF64's own size).
    juce::int64 end = chunkHeaderBytes + file.le32 (4);
    juce::int64 at = 12;
    std::uint64_t rf64DataBytes = 0;
    if (rf64)
    {
        const auto length = static_cast<juce::int64> (file.le32 (16));
        if (!file.is (12, "ds64") || length < ds64MinimumBytes || length > size - 20)
            return false;
        end = chunkHeaderBytes + static_cast<juce::int64> (std::min<std::uint64_t> (file.le64 (20), size));
        rf64DataBytes = file.le64 (28);
        at = 20 + length + (length & 1);
    }

    bool haveFormat = false, haveData = false;
    while (at < end && at + chunkHeaderBytes <= size)
    {
        const auto body = at + chunkHeaderBytes;
        auto length = static_cast<juce::int64> (file.le32 (at + 4));
        const bool data = file.is (at, "data");
        if (data && rf64 && rf64DataBytes > 0)
            length = static_cast<juce::int64> (std::min<std::uint64_t> (rf64DataBytes, size));

        // A chunk that ends beyond the file is cut short or lies about its size.
        if (length > size - body)
            return false;

        if (file.is (at, "fmt "))
        {
            if (!isReadableWavFormat (file, body, length))
                return false;
            haveFormat = true;
        }
        else if (data)
        {
            // Before the format, the framework's reader takes the data for no frames.
            if (!haveFormat)
                return false;
            haveData = true;
        }
        else if (file.is (at, "smpl"))
        {
            if (length < sampleLoopHeaderBytes ||
                file.le32 (body + sampleLoopCountAt) > (length - sampleLoopHeaderBytes) / sampleLoopBytes)
                return false;
        }
        else if (file.is (at, "cue "))
        {
            if (length < cueHeaderBytes || file.le32 (body) > (length - cueHeaderBytes) / cueBytes)
                return false;
        }
        else if (file.is (at, "LIST"))
        {
            if (length < 4 || (file.is (body, "adtl") && !isSoundAssociatedDataList (file, body, length)))
                return false;
        }
        else if (file.is (at, "iXML") || file.is (at, "axml"))
        {
            if (!isShallowXmlChunk (file, body, length))
                return false;
        }
        else if (length == 0 && !file.is (at, "bext") && !file.is (at, "inst") && !file.is (at, "INST") &&
                 !file.is (at, "acid") && !file.is (at, "Trkn"))
        {
            break; // the framework stops at an empty chunk it does not know
        }
        at = body + length + (length & 1);
    }
    return haveFormat && haveData;
}

bool isSoundAiffFile (juce::InputStream& stream)
{
    FileBytes file (stream);
    if (!file.sizeKnown())
        return false;
    const auto size = file.getSize();
    if (!file.is (0, "FORM") || !(file.is (8, "AIFF") || file.is (8, "AIFC")))
        return false;
    const auto formBytes = file.be32 (4);
    if (formBytes > static_cast<std::uint32_t> (INT32_MAX))
        return false; // the framework reads the size as negative and finds no chunks

    const juce::int64 end = chunkHeaderBytes + formBytes;
    bool haveVersion = false, haveCommon = false, haveSound = false;
    for (juce::int64 at = 12; at < end && at + chunkHeaderBytes <= size;)
    {
        const auto body = at + chunkHeaderBytes;
        const auto length = static_cast<juce::int64> (file.be32 (at + 4));
        if (length > size - body)
            return false;

        if (file.is (at, "COMM"))
        {
            if (!isReadableAiffCommon (file, body, length))
                return false;
            haveCommon = true;
        }
        else if (file.is (at, "SSND"))
        {
            // Before the common chunk, the framework's reader would not bound the frames by the data.
            const auto offset = file.be32 (body);
            if (!haveCommon || length < aiffSoundHeaderBytes || offset > length - aiffSoundHeaderBytes)
                return false;
            haveSound = true;
        }
        else if (file.is (at, "FVER"))
        {
            if (length < 4)
                return false;
            haveVersion = true;
            if (const auto version = file.be32 (body); version != 0 && version != aiffVersion)
                break; // the framework stops reading here
        }
        else if (file.is (at, "MARK") || file.is (at, "COMT"))
        {
            if (!holdsItsEntries (file, body, length, file.is (at, "COMT")))
                return false;
        }
        else if (!file.is (at, "INST") && !file.is (at, "basc") && !file.is (at, "cate") && haveVersion &&
                 haveCommon && haveSound)
        {
            break; // the framework stops at an unknown chunk once it has all it needs
        }
        const auto chunkEnd = body + length;
        at = chunkEnd + (chunkEnd & 1);
    }
    return haveCommon && haveSound;
}

juce::AudioFormatReader* CheckedWavAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                 bool deleteStreamIfOpeningFails)
{
    if (sourceStream != nullptr && isSoundWavFile (*sourceStream))
        return juce::WavAudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails);
    if (deleteStreamIfOpeningFails)
        delete sourceStream;
    return nullptr;
}

juce::AudioFormatReader* CheckedAiffAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                  bool deleteStreamIfOpeningFails)
{
    if (sourceStream != nullptr && isSoundAiffFile (*sourceStream))
        return juce::AiffAudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails);
    if (deleteStreamIfOpeningFails)
        delete sourceStream;
    return nullptr;
}

} // namespace ostrel::Vendrall
