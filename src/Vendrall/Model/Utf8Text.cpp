/*
 * Turns raw bytes into a juce::String of well-formed UTF-8. textFromUtf8 cuts the input at its
 * first zero byte and measures the good prefix with validUtf8Prefix; if that covers the whole
 * text, the bytes are converted directly. Otherwise a second walk from the start builds a repaired
 * copy. Both walks step by sequenceLength, where 0 means that no valid sequence starts at that
 * byte.
 */
#include "Utf8Text.h"

#include <model/ReadingDoor.h>

#include <climits>

namespace ostrel::Vendrall
{

namespace
{
size_t sequenceLength (const unsigned char* p, size_t left)
{
    return ReadingDoor::utf8SequenceLength (p, left);
}

/** The end of the text: its first zero byte, or numBytes. */
size_t textLength (const unsigned char* p, size_t numBytes)
{
    size_t length = 0;
    while (length < numBytes && p[length] != 0)
        ++length;
    return length;
}
} // namespace

size_t validUtf8Prefix (const void* bytes, size_t numBytes)
{
    const auto* p = static_cast<const unsigned char*> (bytes);
    size_t position = 0;
    while (position < numBytes)
    {
        const auto length = sequenceLength (p + position, numBytes - position);
        if (length == 0)
            break;
        position += length;
    }
    return position;
}

juce::String textFromUtf8 (const void* bytes, size_t numBytes)
{
    if (bytes == nullptr || numBytes == 0)
        return {};

    const auto* p = static_cast<const unsigned char*> (bytes);
    // The framework's strings count their bytes in an int.
    const auto length = textLength (p, std::min (numBytes, static_cast<size_t> (INT_MAX / 3)));
    const auto valid = validUtf8Prefix (p, length);
    if (valid == length)
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (p), static_cast<int> (length));

    // A bad byte grows from one byte to these three. The cap of INT_MAX / 3 on the length
    // therefore keeps the repaired size within the int cast at the end.
    static constexpr unsigned char replacement[] = {0xef, 0xbf, 0xbd};
    juce::MemoryOutputStream repaired (length + sizeof (replacement));
    size_t position = 0;
    while (position < length)
    {
        const auto sequence = sequenceLength (p + position, length - position);
        if (sequence == 0)
        {
            repaired.write (replacement, sizeof (replacement));
            // Moves on by one byte, not by the supposed length of the broken sequence, so that a
            // good character right after it survives: e2 82 41 gives two replacements and then
            // "A".
            ++position;
            continue;
        }
        repaired.write (p + position, sequence);
        position += sequence;
    }
    return juce::String::fromUTF8 (static_cast<const char*> (repaired.getData()),
                                   static_cast<int> (repaired.getDataSize()));
}

} // namespace ostrel::Vendrall
