// The crash path on Linux. Everything after a signal arrives uses only system calls and the fixed
// buffers below: no allocation, no lock, no stdio, nothing of the framework.

#include "CrashPath.h"

#include "CrashReporter.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace ostrel::CrashReporter::detail
{

namespace
{
constexpr size_t argumentBytes = 64 * 1024;
constexpr int maxArguments = 256;
constexpr int crashTimeArguments = 16;

struct ArgumentBlock
{
    char text[argumentBytes];
    char* argv[maxArguments + 1];
    int count;
};

// Two copies: the message thread fills the one not published, then publishes it.
ArgumentBlock blocks[2];
std::atomic<int> publishedBlock{-1};
std::atomic<bool> crashing{false};

char pendingPath[4096];
// The record of a crash inside a marked call: its place, the name beside it that it is written under
// first, and its folder. Set once, before the calls are marked.
char callRecordPath[4096];
char callRecordBeside[4200];
char callRecordFolder[4096];
std::uint32_t startMilliseconds = 0;
long processorCount = 1;
long ticksPerSecond = 100;

struct LoadBaseline
{
    std::uint64_t busyTicks = 0, totalTicks = 0; // all processors, from /proc/stat
    std::uint64_t ownTicks = 0;                  // this process, from /proc/self/stat
    std::uint64_t wallMilliseconds = 0;
};
LoadBaseline baseline;

char crashText[8192];
char reportPath[4200];
char* crashArgv[maxArguments + crashTimeArguments + 1];
char fileBuffer[16384];
char reportBuffer[8192];
alignas (16) char alternateStack[64 * 1024];

constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::uint64_t milliseconds (clockid_t clock) noexcept
{
    timespec t{};
    clock_gettime (clock, &t);
    return static_cast<std::uint64_t> (t.tv_sec) * 1000u + static_cast<std::uint64_t> (t.tv_nsec) / 1000000u;
}

/** Reads a small procfs file into fileBuffer; the length read. */
size_t readWhole (const char* path) noexcept
{
    const int fd = open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t used = 0;
    while (used < sizeof (fileBuffer) - 1)
    {
        const auto n = read (fd, fileBuffer + used, sizeof (fileBuffer) - 1 - used);
        if (n <= 0)
            break;
        used += static_cast<size_t> (n);
    }
    close (fd);
    fileBuffer[used] = 0;
    return used;
}

const char* skipSpaces (const char* p) noexcept
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

std::uint64_t parseUnsigned (const char*& p) noexcept
{
    std::uint64_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + static_cast<std::uint64_t> (*p++ - '0');
    return value;
}

/** The number after "Name:" in fileBuffer (kB for meminfo and status), or 0. */
std::uint64_t field (const char* name) noexcept
{
    const char* found = std::strstr (fileBuffer, name);
    if (found == nullptr)
        return 0;
    const char* p = skipSpaces (found + std::strlen (name));
    return parseUnsigned (p);
}

void readProcessorTicks (LoadBaseline& load) noexcept
{
    if (readWhole ("/proc/stat") == 0)
        return;
    // "cpu  user nice system idle iowait irq softirq steal ..."
    const char* p = fileBuffer + 3;
    std::uint64_t values[8] = {};
    for (auto& v : values)
    {
        p = skipSpaces (p);
        v = parseUnsigned (p);
    }
    std::uint64_t total = 0;
    for (auto v : values)
        total += v;
    load.totalTicks = total;
    load.busyTicks = total - values[3] - values[4];

    if (readWhole ("/proc/self/stat") == 0)
        return;
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const char* close = std::strrchr (fileBuffer, ')');
    if (close == nullptr)
        return;
    p = close + 1;
    // Fields 3 to 13, then utime (14) and stime (15).
    for (int fieldNumber = 3; fieldNumber <= 13; ++fieldNumber)
    {
        p = skipSpaces (p);
        while (*p != ' ' && *p != 0)
            ++p;
    }
    p = skipSpaces (p);
    const auto user = parseUnsigned (p);
    p = skipSpaces (p);
    const auto system = parseUnsigned (p);
    load.ownTicks = user + system;
    load.wallMilliseconds = milliseconds (CLOCK_MONOTONIC);
}

/** Zero-ended "--annotation=key=\"value\"" texts in crashText, one pointer each. */
struct CrashArguments
{
    TextBuffer text{crashText, sizeof (crashText)};
    char* argv[crashTimeArguments] = {};
    int count = 0;
    size_t start = 0;

    void begin (const char* key) noexcept
    {
        start = text.size();
        text.append ("--annotation=");
        text.append (key);
        text.append ("=\"");
    }

    void end() noexcept
    {
        text.append ("\"");
        const char zero = 0;
        text.append (&zero, 1); // the next argument starts after this one's end
        // An argument cut short by a full buffer is left out.
        if (count < crashTimeArguments && text.size() < sizeof (crashText) - 1)
            argv[count++] = crashText + start;
    }

    void megabytes (const char* key, std::uint64_t kilobytes) noexcept
    {
        begin (key);
        text.appendUnsigned (kilobytes / 1024);
        text.append (" MB");
        end();
    }
};

void addCrashTimeAnnotations (CrashArguments& args) noexcept
{
    args.begin ("processUptime");
    args.text.appendUnsigned (
        (static_cast<std::uint32_t> (milliseconds (CLOCK_MONOTONIC)) - startMilliseconds) / 1000u);
    args.text.append (" sec");
    args.end();

    args.begin ("crashTime");
    args.text.appendUnsigned (milliseconds (CLOCK_REALTIME));
    args.end();

    // Linux has no commit accounting per process: the system's commit limit and committed memory,
    // and the process's private resident memory and whole resident set.
    if (readWhole ("/proc/meminfo") > 0)
    {
        const auto total = field ("MemTotal:"), available = field ("MemAvailable:");
        const auto commitLimit = field ("CommitLimit:"), committed = field ("Committed_AS:");
        std::uint64_t privateKb = 0, residentKb = 0;
        args.megabytes ("totalVirtualMem", commitLimit);
        args.megabytes ("virtualMemUsed", committed);
        if (readWhole ("/proc/self/status") > 0)
        {
            privateKb = field ("RssAnon:");
            residentKb = field ("VmRSS:");
        }
        args.megabytes ("virtualMemUsedByMe", privateKb);
        args.megabytes ("totalPhysMem", total);
        args.megabytes ("physMemUsed", total > available ? total - available : 0);
        args.megabytes ("physMemUsedByMe", residentKb);
    }

    LoadBaseline now;
    readProcessorTicks (now);
    const auto totalDelta = now.totalTicks - baseline.totalTicks;
    const auto busyDelta = now.busyTicks - baseline.busyTicks;
    args.begin ("cpuUsed");
    args.text.appendNumber (
        totalDelta > 0 ? 100.0 * static_cast<double> (busyDelta) / static_cast<double> (totalDelta) : 0.0);
    args.text.append (" %");
    args.end();

    const auto wallSeconds = static_cast<double> (now.wallMilliseconds - baseline.wallMilliseconds) / 1000.0;
    const auto ownSeconds =
        static_cast<double> (now.ownTicks - baseline.ownTicks) / static_cast<double> (ticksPerSecond);
    args.begin ("cpuUsedByMe");
    args.text.appendNumber (
        wallSeconds > 0.0 ? ownSeconds / wallSeconds / static_cast<double> (processorCount) * 100.0 : 0.0);
    args.text.append (" %");
    args.end();
    baseline = now;
}

const char* signalName (int sig) noexcept
{
    switch (sig)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void writeAll (int fd, const char* data, size_t length) noexcept
{
    while (length > 0)
    {
        const auto n = write (fd, data, length);
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<size_t> (n);
    }
}

struct Range
{
    std::uintptr_t from = 0, to = 0;
};
Range executableRanges[1024];
int numExecutableRanges = 0;
Range stackRange;

/** Goes through /proc/self/maps a line at a time; calls back with each line. */
template <typename LineHandler> void forEachMapLine (LineHandler&& handle) noexcept
{
    const int fd = open ("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char line[1024];
    size_t lineLength = 0;
    for (;;)
    {
        const auto n = read (fd, fileBuffer, sizeof (fileBuffer));
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
        {
            const char c = fileBuffer[i];
            if (lineLength < sizeof (line) - 1)
                line[lineLength++] = c;
            if (c == '\n')
            {
                line[lineLength] = 0;
                handle (line, lineLength);
                lineLength = 0;
            }
        }
    }
    close (fd);
}

std::uintptr_t parseHex (const char*& p) noexcept
{
    std::uintptr_t value = 0;
    for (;; ++p)
    {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<std::uintptr_t> (c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<std::uintptr_t> (c - 'a' + 10);
        else
            return value;
    }
}

void findRanges (std::uintptr_t stackPointer) noexcept
{
    numExecutableRanges = 0;
    stackRange = {};
    forEachMapLine (
        [stackPointer] (const char* line, size_t)
        {
            const char* p = line;
            Range r;
            r.from = parseHex (p);
            if (*p == '-')
                ++p;
            r.to = parseHex (p);
            p = skipSpaces (p);
            if (p[0] == 'r' && p[2] == 'x' && numExecutableRanges < 1024)
                executableRanges[numExecutableRanges++] = r;
            if (stackPointer >= r.from && stackPointer < r.to)
                stackRange = r;
        });
}

/** A word of the crashed stack, read as it is: padding the address sanitizer guards included. */
__attribute__ ((no_sanitize_address)) std::uintptr_t readStackWord (std::uintptr_t address) noexcept
{
    return *reinterpret_cast<const std::uintptr_t*> (address);
}

bool isCode (std::uintptr_t address) noexcept
{
    for (int i = 0; i < numExecutableRanges; ++i)
        if (address >= executableRanges[i].from && address < executableRanges[i].to)
            return true;
    return false;
}

void writeReport (int fd, int sig, siginfo_t* info, void* context) noexcept
{
    TextBuffer report (reportBuffer, sizeof (reportBuffer));
    report.append ("signal ");
    report.appendUnsigned (static_cast<std::uint64_t> (sig));
    report.append (" (");
    report.append (signalName (sig));
    report.append (")\ncode ");
    report.appendUnsigned (static_cast<std::uint64_t> (info != nullptr ? info->si_code : 0));
    report.append ("\naddress ");
    report.appendHex (reinterpret_cast<std::uintptr_t> (info != nullptr ? info->si_addr : nullptr));
    report.append ("\n");

    std::uintptr_t pc = 0, sp = 0;
#if defined(__x86_64__)
    if (auto* uc = static_cast<ucontext_t*> (context))
    {
        pc = static_cast<std::uintptr_t> (uc->uc_mcontext.gregs[REG_RIP]);
        sp = static_cast<std::uintptr_t> (uc->uc_mcontext.gregs[REG_RSP]);
    }
#elif defined(__aarch64__)
    if (auto* uc = static_cast<ucontext_t*> (context))
    {
        pc = static_cast<std::uintptr_t> (uc->uc_mcontext.pc);
        sp = static_cast<std::uintptr_t> (uc->uc_mcontext.sp);
    }
#endif

    // The unwinder of the C library may lock the loader, so the backtrace is a scan of the crashed
    // stack for words that point into code: the program counter first, then return-address
    // candidates, nearest frame first. The memory map below turns them into module offsets.
    report.append ("backtrace (stack scan)\n  ");
    report.appendHex (pc);
    report.append ("\n");
    findRanges (sp);
    int found = 0;
    if (sp != 0 && stackRange.to > sp)
    {
        const auto end = stackRange.to - sp > 256 * 1024 ? sp + 256 * 1024 : stackRange.to;
        for (auto word = sp & ~static_cast<std::uintptr_t> (sizeof (void*) - 1);
             word + sizeof (void*) <= end && found < 64; word += sizeof (void*))
        {
            const auto value = readStackWord (word);
            if (isCode (value))
            {
                report.append ("  ");
                report.appendHex (value);
                report.append ("\n");
                ++found;
            }
        }
    }
    report.append ("memory map\n");
    writeAll (fd, report.text(), report.size());

    forEachMapLine ([fd] (const char* line, size_t length) { writeAll (fd, line, length); });
}

/** Whether the whole text went into the file. */
bool writeText (int fd, const char* text) noexcept
{
    size_t length = std::strlen (text);
    while (length > 0)
    {
        const auto n = write (fd, text, length);
        if (n <= 0)
            return false;
        text += n;
        length -= static_cast<size_t> (n);
    }
    return true;
}

/** A crash inside a marked call (this thread's innermost mark) leaves its record, whole or not at all: the
    text goes beside the record, onto the disk, and is renamed over it; the folder then names it on the disk
    too. The next start reads it to know which plug-in's call ended the run. */
void writeCallRecord() noexcept
{
    const auto* mark = ScopedCall::getInnermost();
    if (mark == nullptr || mark->getSubject() == nullptr || callRecordPath[0] == 0)
        return;
    const int fd = open (callRecordBeside, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = writeText (fd, "<CRASHEDIN call=\"") && writeText (fd, mark->getCall()) &&
                         writeText (fd, "\">") && writeText (fd, mark->getSubject()->getText()) &&
                         writeText (fd, "</CRASHEDIN>\n") && fsync (fd) == 0;
    close (fd);
    if (!written || rename (callRecordBeside, callRecordPath) != 0)
    {
        unlink (callRecordBeside);
        return;
    }
    const int folder = open (callRecordFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        fsync (folder);
        close (folder);
    }
}

void launchReporter() noexcept
{
    const int block = publishedBlock.load();
    if (block < 0)
        return;
    const auto& published = blocks[block];

    int n = 0;
    for (; n < published.count; ++n)
        crashArgv[n] = published.argv[n];

    CrashArguments extra;
    addCrashTimeAnnotations (extra);
    for (int i = 0; i < extra.count; ++i)
        crashArgv[n++] = extra.argv[i];
    crashArgv[n] = nullptr;

    // Raw fork: the C library's fork runs handlers registered by others (and the sanitizers'
    // allocator locks), which a crashed process cannot afford.
#if defined(SYS_fork)
    const auto pid = syscall (SYS_fork);
#else
    const auto pid = syscall (SYS_clone, SIGCHLD, 0, 0, 0, 0);
#endif
    if (pid != 0)
        return; // the parent goes on to end with its signal; the reporter runs by itself

    // In the reporter's process: a session of its own and no output tied to the dying process.
    setsid();
    const int devNull = open ("/dev/null", O_RDWR);
    if (devNull >= 0)
    {
        dup2 (devNull, 0);
        dup2 (devNull, 1);
        dup2 (devNull, 2);
        if (devNull > 2)
            close (devNull);
    }
    execve (crashArgv[0], crashArgv, environ);
    _exit (127);
}

void onSignal (int sig, siginfo_t* info, void* context)
{
    if (!crashing.exchange (true))
    {
        writeCallRecord();

        TextBuffer path (reportPath, sizeof (reportPath));
        path.append (pendingPath);
        path.append ("/crash-");
        path.appendUnsigned (static_cast<std::uint64_t> (getpid()));
        path.append ("-");
        path.appendUnsigned (milliseconds (CLOCK_REALTIME));
        path.append (".txt");
        const int fd = open (path.text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            writeReport (fd, sig, info, context);
            close (fd);
        }
        launchReporter();
    }

    // The handler was reset to the default on entry: the signal, raised again, ends the process as
    // it would have without us.
    signal (sig, SIG_DFL);
    raise (sig);
}
} // namespace

void publishArguments (const juce::StringArray& arguments)
{
    if (crashing.load())
        return;
    const int next = publishedBlock.load() == 0 ? 1 : 0;
    auto& block = blocks[next];
    size_t used = 0;
    int n = 0;
    for (const auto& argument : arguments)
    {
        const char* utf8 = argument.toRawUTF8();
        const size_t length = std::strlen (utf8) + 1;
        if (n >= maxArguments || used + length > argumentBytes)
            break; // what does not fit is left out rather than cut
        std::memcpy (block.text + used, utf8, length);
        block.argv[n++] = block.text + used;
        used += length;
    }
    block.argv[n] = nullptr;
    block.count = n;
    publishedBlock.store (next);
}

void setCallRecordPaths (const juce::File& target)
{
    TextBuffer path (callRecordPath, sizeof (callRecordPath));
    TextBuffer beside (callRecordBeside, sizeof (callRecordBeside));
    TextBuffer folder (callRecordFolder, sizeof (callRecordFolder));
    if (target == juce::File())
        return;
    // Hidden beside the record, named as a write through the program's writing door names what it leaves
    // when it is cut off, so that a start clears it like theirs.
    const auto besideName = "." + target.getFileNameWithoutExtension() + "_temp" +
                            juce::String::toHexString (static_cast<int> (getpid())) +
                            target.getFileExtension();
    const auto fits = [] (const juce::String& text, size_t room) { return text.getNumBytesAsUTF8() < room; };
    const auto besideFile = target.getSiblingFile (besideName);
    const auto parent = target.getParentDirectory();
    if (!fits (target.getFullPathName(), sizeof (callRecordPath)) ||
        !fits (besideFile.getFullPathName(), sizeof (callRecordBeside)) ||
        !fits (parent.getFullPathName(), sizeof (callRecordFolder)))
        return;
    folder.append (parent.getFullPathName().toRawUTF8());
    beside.append (besideFile.getFullPathName().toRawUTF8());
    path.append (target.getFullPathName().toRawUTF8());
}

void installHandlers (const juce::File& pendingFolder)
{
    TextBuffer path (pendingPath, sizeof (pendingPath));
    path.append (pendingFolder.getFullPathName().toRawUTF8());

    startMilliseconds = static_cast<std::uint32_t> (milliseconds (CLOCK_MONOTONIC));
    processorCount = juce::jmax (1L, sysconf (_SC_NPROCESSORS_ONLN));
    ticksPerSecond = juce::jmax (1L, sysconf (_SC_CLK_TCK));
    readProcessorTicks (baseline);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof (alternateStack);
    sigaltstack (&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    for (int sig : handledSignals)
        sigaction (sig, &action, nullptr);
}

} // namespace ostrel::CrashReporter::detail
