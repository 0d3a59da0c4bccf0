#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace ostrel::Vendrall
{

/**
    The text of bytes read from a file, a database or a settings block, made safe for the framework's
    string code, which reads past the end of an invalid sequence: the text ends at the first zero byte
    (or after numBytes), and every byte that does not belong to a well-formed UTF-8 sequence (a stray
    continuation byte, a truncated, overlong or surrogate sequence, a value above U+10FFFF) becomes
    U+FFFD. Well-formed bytes give the same text as juce::String::fromUTF8.
*/
juce::String textFromUtf8 (const void* bytes, size_t numBytes);

/** The number of leading bytes that are well-formed UTF-8 without a zero byte (all of them for a valid
    text). */
size_t validUtf8Prefix (const void* bytes, size_t numBytes);

} // namespace ostrel::Vendrall
