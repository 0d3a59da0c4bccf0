#include "Utf8Text.h"

#include <climits>

namespace ostrel::Vendrall
{

namespace
{
/** The length of the well-formed sequence at the start of the bytes (1 to 4), or 0 when the first byte
    starts none, within the bytes left. */
size_t sequenceLength (const unsigned char* p, size_t left)
{
    const auto lead = p[0];
    if (lead == 0)
        return 0;
    if (lead < 0x80)
        return 1;

    // The allowed range of the second byte narrows for the leads that could start an overlong form,
    // a surrogate or a value above U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    }
    else
        return 0;

    if (length > left || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    return length;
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

    static constexpr unsigned char replacement[] = {0xef, 0xbf, 0xbd};
    juce::MemoryOutputStream repaired (length + sizeof (replacement));
    size_t position = 0;
    while (position < length)
    {
        const auto sequence = sequenceLength (p + position, length - position);
        if (sequence == 0)
        {
            repaired.write (replacement, sizeof (replacement));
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
