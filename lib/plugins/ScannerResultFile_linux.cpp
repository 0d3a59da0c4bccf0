/*
 * Creates and rewrites the result file through POSIX descriptors, with open flags that make the
 * existence and link checks part of the open itself. A scope guard owns each descriptor, so every
 * return path closes it.
 */
#include <plugins/ScannerResultFile.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel
{

namespace
{
/** Closes the descriptor when the scope ends. */
struct Descriptor
{
    explicit Descriptor (int fdToUse) : fd (fdToUse) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int fd;
};
} // namespace

bool createResultFileExclusively (const juce::File& file)
{
    const Descriptor created (::open (file.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return created.fd >= 0;
}

bool writeExistingResultFile (const juce::File& file, const juce::String& text)
{
    // Non-blocking, so that a FIFO in its place cannot hold the scanner up before fstat turns it down.
    const Descriptor existing (
        ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (existing.fd < 0)
        return false;

    struct stat status;
    // The type is checked on the open descriptor, so it holds for the very file written below, and
    // truncation waits until that check has passed.
    if (::fstat (existing.fd, &status) != 0 || !S_ISREG (status.st_mode) || ::ftruncate (existing.fd, 0) != 0)
        return false;

    const char* data = text.toRawUTF8();
    size_t remaining = text.getNumBytesAsUTF8();
    while (remaining > 0)
    {
        const auto written = ::write (existing.fd, data, remaining);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than asked: after 4 of 10, the next pass starts at the
        // fifth byte with 6 left.
        data += written;
        remaining -= static_cast<size_t> (written);
    }

    return true;
}

} // namespace ostrel
