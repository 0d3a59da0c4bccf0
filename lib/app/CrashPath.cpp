/*
 * Marks calls per thread and builds text in fixed caller-owned buffers, both for use inside a
 * signal handler. A ScopedCall puts itself at the head of its thread's chain and puts the outer
 * mark back when it ends, so marks must end in reverse order on the thread that made them. The
 * crash handler reads the head through getInnermost. Every TextBuffer append goes through one
 * bounded copy.
 */
#include "CrashPath.h"

#include "CrashReporter.h"

#include <atomic>
#include <cstring>

namespace ostrel::CrashReporter
{
namespace
{
// Read by the crash path of the same thread: initial-exec, so that no access ever allocates.
__attribute__ ((tls_model ("initial-exec"))) thread_local const ScopedCall* innermostCall = nullptr;
} // namespace

// Converted ahead of any crash, because writeCallRecord reads the text in the signal handler,
// where nothing may allocate.
CallSubject::CallSubject (const juce::String& xmlElementText) : text (xmlElementText.toStdString()) {}

ScopedCall::ScopedCall (const CallSubject* subjectToMark, const char* callName) noexcept
    : subject (subjectToMark), call (callName), outer (innermostCall)
{
    // A null subject marks nothing: an enclosing mark stays innermost, and the destructor makes
    // the same test.
    if (subject == nullptr)
        return;
    innermostCall = this;
    // The crash path runs on this thread, between any two of its instructions.
    std::atomic_signal_fence (std::memory_order_seq_cst);
}

ScopedCall::~ScopedCall()
{
    if (subject == nullptr)
        return;
    // Keeps the compiler from moving the marked call's work past the unmarking.
    std::atomic_signal_fence (std::memory_order_seq_cst);
    innermostCall = outer;
}

const ScopedCall* ScopedCall::getInnermost() noexcept
{
    return innermostCall;
}

void setCallRecordFile (const juce::File& file)
{
    detail::setCallRecordPaths (file);
}

} // namespace ostrel::CrashReporter

namespace ostrel::CrashReporter::detail
{

TextBuffer::TextBuffer (char* storage, size_t size) noexcept : data (storage), capacity (size)
{
    if (capacity > 0)
        data[0] = 0;
}

void TextBuffer::append (const char* text, size_t count) noexcept
{
    if (capacity == 0)
        return;
    // length never exceeds capacity - 1, which leaves room for the zero. Text beyond that is
    // dropped, and CrashArguments::end takes a full buffer as the sign of a cut.
    const size_t room = capacity - 1 - length;
    const size_t n = count < room ? count : room;
    std::memcpy (data + length, text, n);
    length += n;
    data[length] = 0;
}

void TextBuffer::append (const char* text) noexcept
{
    append (text, std::strlen (text));
}

void TextBuffer::appendUnsigned (std::uint64_t value) noexcept
{
    char digits[24];
    int n = 0;
    do
    {
        digits[n++] = static_cast<char> ('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        append (&digits[--n], 1);
}

void TextBuffer::appendHex (std::uint64_t value) noexcept
{
    char digits[20];
    int n = 0;
    do
    {
        digits[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    append ("0x");
    while (n > 0)
        append (&digits[--n], 1);
}

void TextBuffer::appendNumber (double value) noexcept
{
    if (value != value)
    {
        append ("nan");
        return;
    }
    if (value < 0.0)
    {
        append ("-");
        value = -value;
    }
    // Beyond what six digits of general notation can show in plain form: whole numbers.
    if (value >= 999999.5)
    {
        // Converting a double of 2^64 or more is undefined, so huge values and infinity print as
        // the largest integer.
        appendUnsigned (value < 1.8e19 ? static_cast<std::uint64_t> (value + 0.5) : UINT64_MAX);
        return;
    }

    // Six significant digits: count the digits before the point, or the zeros after it.
    int decimals = 5;
    for (double limit = 10.0; decimals > 0 && value >= limit - 0.5e-5 * limit; limit *= 10.0)
        --decimals;
    if (value > 0.0 && value < 1.0 - 0.5e-6)
    {
        decimals = 6;
        for (double v = value * 10.0; v < 1.0 && decimals < 14; v *= 10.0)
            ++decimals;
    }

    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // 12.5 gets 4 decimals: scaled is 125000, which splits into 12 and 5000 and prints as 12.5.
    const auto scaled = static_cast<std::uint64_t> (value * static_cast<double> (scale) + 0.5);
    appendUnsigned (scaled / scale);

    auto fraction = scaled % scale;
    if (fraction == 0)
        return;
    char digits[20];
    // Fills every decimal place, so leading zeros survive: 0.05 gets 7 decimals, giving 0500000,
    // trimmed to 05.
    for (int i = decimals; --i >= 0;)
    {
        digits[i] = static_cast<char> ('0' + fraction % 10);
        fraction /= 10;
    }
    int used = decimals;
    while (used > 0 && digits[used - 1] == '0')
        --used;
    append (".");
    append (digits, static_cast<size_t> (used));
}

} // namespace ostrel::CrashReporter::detail
