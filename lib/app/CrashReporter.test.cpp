/*
 * Checks the annotations and number texts within the test process, and the crash handling from
 * outside it. Each handler test creates a temporary CrashFolders, lets runChild start a separate
 * program that crashes or exits as its mode says, and then inspects the wait status, the files in
 * "Pending" and what the reporter left. The reporter is started by the dying child and outlives
 * it, so its results are polled for with waitFor, while the child's own files are there once
 * runChild returns. The annotation tests share the process-wide state, which is not reset between
 * them.
 */
#include "CrashReporter.h"

#include <ui/testing/RecordedArguments.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace crash = ostrel::CrashReporter;

// Other tests in this process may have left annotations behind, so positions are compared with
// each other and not with fixed indices.
TEST (CrashAnnotations, KeysMatchIgnoringCaseAndKeepTheirFirstPlaceAndForm)
{
    crash::setAnnotation ("prod", "Old");
    crash::setAnnotation ("ver", "1.0.0");
    crash::setAnnotation ("prod", "Vendrall");
    crash::setAnnotation ("PROD", "Vendrall 2");
    const auto annotations = crash::getAnnotations();
    const auto keys = annotations.getAllKeys();
    EXPECT_EQ (keys.indexOf ("prod") + 1, keys.indexOf ("ver")); // still before "ver"
    // Counted ignoring case, so that a second entry in another spelling would show up as 2.
    int entries = 0;
    for (const auto& key : keys)
        entries += key.equalsIgnoreCase ("prod") ? 1 : 0;
    EXPECT_EQ (entries, 1);
    // Unlike the annotation lookup, StringArray::contains minds case by default, which is what
    // tells the stored "prod" from "PROD".
    EXPECT_FALSE (keys.contains ("PROD")); // the first form stays
    EXPECT_EQ (annotations["prod"], "Vendrall 2");
    // Works without startReporting: the arguments are built from the current state on each call.
    EXPECT_TRUE (crash::getReporterArguments().contains ("--annotation=prod=\"Vendrall 2\""));
}

TEST (CrashAnnotations, DeviceFiguresAreEmptyWithoutADevice)
{
    crash::setAudioDeviceAnnotations (nullptr);
    const auto annotations = crash::getAnnotations();
    const char* keys[] = {"audioDeviceType",
                          "audioDeviceName",
                          "audioDeviceBitDepth",
                          "audioDeviceBufferSize",
                          "audioDeviceSampleRate",
                          "audioDeviceNumInputChannels",
                          "audioDeviceNumOutputChannels"};
    const auto all = annotations.getAllKeys();
    for (int i = 0; i < 7; ++i)
    {
        // A lookup of a missing key gives an empty text too, so the comparison below proves
        // nothing unless the key is known to be there.
        EXPECT_TRUE (annotations.containsKey (keys[i])) << keys[i];
        EXPECT_EQ (annotations[keys[i]], "") << keys[i];
        if (i > 0)
        {
            // Each key must directly follow the one before it, wherever in the list the group of
            // seven begins.
            EXPECT_EQ (all.indexOf (keys[i]), all.indexOf (keys[i - 1]) + 1) << keys[i];
        }
    }
}

TEST (CrashAnnotations, NumbersInGeneralNotationWithSixSignificantDigits)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // 99.999999 rounds to 100.000 at six digits and loses its trailing zeros. In 0.0123456789 the
    // leading zeros do not count, so the digits 123457 remain. 2.0e7 stays in plain digits, where
    // printf's %g would give 2e+07.
    const Case cases[] = {
        {44100.0, "44100"},       {48000.0, "48000"},  {12.5, "12.5"},     {0.0, "0"},
        {100.0 / 3.0, "33.3333"}, {0.5, "0.5"},        {99.999999, "100"}, {0.0123456789, "0.0123457"},
        {123456.7, "123457"},     {2.0e7, "20000000"}, {-7.25, "-7.25"}};
    for (const auto& c : cases)
        EXPECT_EQ (crash::formatNumber (c.value), c.text) << c.value;
}

//==============================================================================
/** A data folder with its crash folder, removed afterwards. */
struct CrashFolders
{
    // createTempFile only picks an unused name. The folder itself comes into being in the
    // constructor, as a parent of crashFolder. The members below derive from this one, so it must
    // stay declared first.
    juce::File data = juce::File::createTempFile ("data");
    juce::File crashFolder = data.getChildFile ("Crash Reports");
    juce::File pending = crashFolder.getChildFile ("Pending");
    // Not created here: its appearance is the sign that the recording reporter has run.
    juce::File record = data.getChildFile ("reporter-arguments");

    CrashFolders() { crashFolder.createDirectory(); }
    ~CrashFolders() { data.deleteRecursively(); }
};

struct ChildResult
{
    // The raw value from waitpid, to be read with WIFEXITED, WIFSIGNALED and their companions, not
    // as an exit code.
    int status = 0;
    juce::String errorOutput;
};

/** Runs the crash child in a fresh process (fork and exec at once) and waits for it. */
ChildResult runChild (const juce::String& mode, const CrashFolders& folders, const char* reporter,
                      const juce::File& crashFolder, bool traced = false)
{
    // Named after the mode, so a second run with the same mode in the same folders overwrites the
    // first one's output.
    const auto errors = folders.data.getChildFile ("stderr-" + mode);
    std::vector<std::string> args{VENDRALL_CRASH_CHILD, mode.toStdString(),
                                  crashFolder.getFullPathName().toStdString(),
                                  folders.data.getFullPathName().toStdString(), reporter};
    // Holds pointers into the strings of args, which must therefore not grow or change until
    // execve has run. The same goes for envp and environment.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    const auto recordSetting = "VENDRALL_ARGUMENT_FILE=" + folders.record.getFullPathName().toStdString();
    const auto errorPath = errors.getFullPathName().toStdString();

    std::vector<std::string> environment{recordSetting};
    // The sanitizers' leak checker cannot work in a traced process and would fail it at exit.
    if (traced)
        environment.emplace_back ("LSAN_OPTIONS=detect_leaks=0");
    // Copies the inherited environment but leaves out the variables set above, since with two
    // entries of one name it is uncertain which one the child would see.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string (*e).rfind ("VENDRALL_ARGUMENT_FILE=", 0) != 0 &&
            !(traced && std::string (*e).rfind ("LSAN_OPTIONS=", 0) == 0))
            environment.emplace_back (*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    // Everything that allocates is done by now. The test process may have other threads, and a
    // lock one of them held at the fork would stay locked in the child.
    const pid_t pid = fork();
    if (pid == 0)
    {
        // From here to the exec only async-signal-safe calls are made. If the file cannot be
        // opened, the child goes on with the inherited error output.
        const int fd = open (errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
            dup2 (fd, 2);
        execve (argv[0], argv.data(), envp.data());
        // Reached only if execve failed. _exit skips the exit handlers and stream buffers copied
        // from the test process; 127 is the shell's code for a command that could not be run, and
        // fails the callers' checks of the status.
        _exit (127);
    }
    ChildResult result;
    // Waits for the child alone, not for a reporter that it started.
    waitpid (pid, &result.status, 0);
    result.errorOutput = errors.loadFileAsString();
    return result;
}

/** The reporter runs on after the crashed process: wait for what it leaves. */
template <typename Condition> bool waitFor (Condition&& condition)
{
    // At most 1000 rounds of 10 ms, so about ten seconds before giving up. The condition is
    // evaluated again for the result and must bear being called repeatedly.
    for (int i = 0; i < 1000 && !condition(); ++i)
        juce::Thread::sleep (10);
    return condition();
}

juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false);
}

TEST (CrashHandler, EachSignalWritesAReportAndStartsTheReporterWithEveryAnnotation)
{
    const std::pair<int, const char*> signals[] = {{SIGSEGV, "SIGSEGV"},
                                                   {SIGBUS, "SIGBUS"},
                                                   {SIGILL, "SIGILL"},
                                                   {SIGFPE, "SIGFPE"},
                                                   {SIGABRT, "SIGABRT"}};
    for (const auto& [sig, name] : signals)
    {
        SCOPED_TRACE (name);
        CrashFolders folders;
        // Taken around the whole run, in milliseconds since the epoch, to bracket the child's
        // crashTime below.
        const auto before = juce::Time::currentTimeMillis();
        const auto child =
            runChild (juce::String (sig), folders, VENDRALL_RECORDING_REPORTER, folders.crashFolder);
        const auto after = juce::Time::currentTimeMillis();

        // The process must still die of the signal after the handler has done its work, so that
        // whoever waits for it sees a crash and not an ordinary exit.
        ASSERT_TRUE (WIFSIGNALED (child.status));
        EXPECT_EQ (WTERMSIG (child.status), sig);

        const auto reports = filesIn (folders.pending);
        ASSERT_EQ (reports.size(), 1);
        const auto report = reports[0].loadFileAsString();
        // For SIGSEGV, which is 11 on Linux, the first line is "signal 11 (SIGSEGV)".
        EXPECT_TRUE (report.startsWith ("signal " + juce::String (sig) + " (" + name + ")\n")) << report;
        EXPECT_TRUE (report.contains ("\nbacktrace (stack scan)\n"));
        EXPECT_TRUE (report.contains ("\nmemory map\n"));
        EXPECT_TRUE (report.contains ("app_crash_child")); // the program's own mapping

        // The reporter is not a child of this process, so waitpid cannot be used for it.
        ASSERT_TRUE (waitFor ([&] { return folders.record.existsAsFile(); }));
        const auto arguments = ostrel::uitest::readRecordedArguments (folders.record);
        ASSERT_GE (arguments.size(), 2);
        EXPECT_EQ (arguments[0], VENDRALL_RECORDING_REPORTER);
        EXPECT_EQ (arguments[1], "--dir=\"" + folders.crashFolder.getFullPathName() + "\"");

        juce::StringArray keys, values;
        // The program and "--dir=" take the first two places; the rest must be annotations.
        for (int i = 2; i < arguments.size(); ++i)
        {
            const auto& a = arguments[i];
            ASSERT_TRUE (a.startsWith ("--annotation=")) << a;
            // The key ends at the first "=", so a value may hold more of them. Only the outer
            // quotes are removed below: "Studio "Main" Out 1+2" keeps the pair around Main.
            const auto pair = a.fromFirstOccurrenceOf ("--annotation=", false, false);
            keys.add (pair.upToFirstOccurrenceOf ("=", false, false));
            const auto quoted = pair.fromFirstOccurrenceOf ("=", false, false);
            ASSERT_TRUE (quoted.startsWithChar ('"') && quoted.endsWithChar ('"')) << a;
            values.add (quoted.substring (1, quoted.length() - 1));
        }
        // The order is part of the check: four product entries, the five set by startReporting,
        // the seven of the audio device, then the ten figures added at crash time.
        const juce::StringArray expectedKeys{"prodId",
                                             "prod",
                                             "ver",
                                             "prodCommit",
                                             "os",
                                             "cpu",
                                             "memory",
                                             "JUCE",
                                             "is64Bit",
                                             "audioDeviceType",
                                             "audioDeviceName",
                                             "audioDeviceBitDepth",
                                             "audioDeviceBufferSize",
                                             "audioDeviceSampleRate",
                                             "audioDeviceNumInputChannels",
                                             "audioDeviceNumOutputChannels",
                                             "processUptime",
                                             "crashTime",
                                             "totalVirtualMem",
                                             "virtualMemUsed",
                                             "virtualMemUsedByMe",
                                             "totalPhysMem",
                                             "physMemUsed",
                                             "physMemUsedByMe",
                                             "cpuUsed",
                                             "cpuUsedByMe"};
        EXPECT_EQ (keys.joinIntoString (","), expectedKeys.joinIntoString (","));
        // The lookups below would find no index for a missing key and fail one by one, hiding the
        // real difference; the next signal is tried instead.
        if (keys != expectedKeys)
            continue;

        const auto value = [&] (const char* key) { return values[keys.indexOf (key)]; };
        EXPECT_EQ (value ("prodId"), "{8A1F2E3D-0000-4C6B-9D2A-53A1E2B3C4D5}");
        EXPECT_EQ (value ("prod"), "Vendrall");
        EXPECT_EQ (value ("ver"), "1.3.2+abc1234");
        EXPECT_EQ (value ("os"), juce::SystemStats::getOperatingSystemName());
        EXPECT_EQ (value ("JUCE"), "JUCE v7.0.5");
        EXPECT_EQ (value ("is64Bit"), "true");
        EXPECT_EQ (value ("memory"), juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB");
        EXPECT_EQ (value ("audioDeviceType"), "ALSA");
        EXPECT_EQ (value ("audioDeviceName"), "Studio \"Main\" Out 1+2");
        EXPECT_EQ (value ("audioDeviceBitDepth"), "24");
        EXPECT_EQ (value ("audioDeviceBufferSize"), "256");
        EXPECT_EQ (value ("audioDeviceSampleRate"), "44100");
        EXPECT_EQ (value ("audioDeviceNumInputChannels"), "1");
        EXPECT_EQ (value ("audioDeviceNumOutputChannels"), "2");

        // The child crashes at once: well under ten seconds of uptime, in whole seconds.
        const auto uptime = value ("processUptime");
        // For "3 sec" the part before the space is "3"; a fraction or a sign would fail.
        EXPECT_TRUE (uptime.endsWith (" sec") &&
                     uptime.upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789"))
            << uptime;
        EXPECT_LT (uptime.getIntValue(), 10);
        // Milliseconds since the epoch do not fit into 32 bits, hence the large integer.
        const auto crashTime = value ("crashTime").getLargeIntValue();
        EXPECT_GE (crashTime, before);
        EXPECT_LE (crashTime, after);
        for (auto key : {"totalVirtualMem", "virtualMemUsed", "virtualMemUsedByMe", "totalPhysMem",
                         "physMemUsed", "physMemUsedByMe"})
        {
            // "512 MB" without its last three characters is "512". The length is tested because
            // containsOnly also accepts an empty text, which a bare " MB" would leave.
            const auto text = value (key);
            EXPECT_TRUE (text.endsWith (" MB") && text.dropLastCharacters (3).containsOnly ("0123456789") &&
                         text.length() > 3)
                << key << " " << text;
        }
        // Rules out a total that was never read: with both figures at 0 the next comparison would
        // hold as well.
        EXPECT_GT (value ("totalPhysMem").getIntValue(), 0);
        EXPECT_GE (value ("totalPhysMem").getIntValue(), value ("physMemUsed").getIntValue());
        for (auto key : {"cpuUsed", "cpuUsedByMe"})
        {
            // The point is allowed because a percentage may have decimals. The size of the figure
            // depends on the machine's load and is not checked.
            const auto text = value (key);
            EXPECT_TRUE (text.endsWith (" %") && text.dropLastCharacters (2).containsOnly ("0123456789."))
                << key << " " << text;
        }
    }
}

// A plug-in that ended the program was blamed for every end that was not a quit: the program could not
// tell its crash from a kill, a logout or a crash anywhere else. A crash inside a marked call now says so
// in a record of its own, and only such a crash.
TEST (CrashHandler, OnlyACrashInsideAMarkedCallRecordsTheInnermostCallAndItsSubject)
{
    struct Case
    {
        const char* mode;
        int sig;
        bool recorded;
    };
    const Case cases[] = {
        {"in-call-", SIGABRT, true},    // a plug-in that aborts
        {"in-call-", SIGSEGV, true},    // one that faults
        {"after-call-", SIGSEGV, false} // the calls had returned: the program's own fault
    };
    for (const auto& c : cases)
    {
        // The child gets prefix and signal in one word: "in-call-" and SIGABRT, which is 6, make
        // "in-call-6".
        const auto mode = c.mode + juce::String (c.sig);
        SCOPED_TRACE (mode);
        CrashFolders folders;
        const auto child = runChild (mode, folders, VENDRALL_RECORDING_REPORTER, folders.crashFolder);
        ASSERT_TRUE (WIFSIGNALED (child.status)) << child.errorOutput;
        EXPECT_EQ (WTERMSIG (child.status), c.sig);
        // The crash report is written either way.
        EXPECT_EQ (filesIn (folders.pending).size(), 1);

        // Written by the crashing process itself before it dies, so it needs no waitFor. It lies
        // in the data folder, not among the reports in "Pending".
        const auto record = folders.data.getChildFile ("PluginCrash.xml");
        // Fails both ways: for a missing record and for one written though no call was marked.
        ASSERT_EQ (record.existsAsFile(), c.recorded);
        // Nothing is left beside it.
        EXPECT_TRUE (
            folders.data.findChildFiles (juce::File::findFiles, false, ".PluginCrash_temp*").isEmpty());
        if (!c.recorded)
            continue;
        // The subject's text is expected unchanged: its "&amp;" is already escaped and must not be
        // escaped a second time.
        EXPECT_EQ (
            record.loadFileAsString(),
            "<CRASHEDIN call=\"processing\"><PLUGIN name=\"Amp &amp; Co\" uniqueId=\"b\"/></CRASHEDIN>\n");
        // Also reads the record as XML, where "&amp;" has to turn back into a plain "&".
        const auto xml = juce::parseXML (record);
        ASSERT_NE (xml, nullptr);
        ASSERT_NE (xml->getChildByName ("PLUGIN"), nullptr);
        EXPECT_EQ (xml->getChildByName ("PLUGIN")->getStringAttribute ("name"), "Amp & Co");
    }
}

TEST (CrashHandler, PendingIsEmptiedAtStartOnlyInsideTheDataFolder)
{
    CrashFolders folders;
    folders.pending.createDirectory();
    folders.pending.getChildFile ("old.txt").replaceWithText ("earlier crash");
    // In the "start" mode the child ends normally with 0, so whatever changed in "Pending" was
    // done at the start and not by a crash.
    auto child = runChild ("start", folders, VENDRALL_RECORDING_REPORTER, folders.crashFolder);
    EXPECT_TRUE (WIFEXITED (child.status) && WEXITSTATUS (child.status) == 0);
    // Deleting removes "Pending" itself, so this shows that it was created again.
    EXPECT_TRUE (folders.pending.isDirectory());
    EXPECT_TRUE (filesIn (folders.pending).isEmpty());

    // A crash folder outside the data folder: nothing is deleted.
    const auto outside = folders.data.getSiblingFile (folders.data.getFileName() + "-outside");
    // The file lies in a "Pending" of its own, just where a start would delete. The outside
    // folder's name also begins with the data folder's name, so comparing the paths as plain
    // prefixes would take it for an inner folder.
    const auto kept = outside.getChildFile ("Pending/keep.txt");
    kept.getParentDirectory().createDirectory();
    kept.replaceWithText ("not ours");
    child = runChild ("start", folders, VENDRALL_RECORDING_REPORTER, outside);
    EXPECT_TRUE (WIFEXITED (child.status) && WEXITSTATUS (child.status) == 0);
    EXPECT_TRUE (kept.existsAsFile());
    // Nor through a path that only looks inside.
    const auto sneaky = folders.data.getChildFile ("..").getChildFile (outside.getFileName());
    // The path goes through the data folder and its ".." to the same outside folder, so keep.txt
    // is at stake once more.
    child = runChild ("start", folders, VENDRALL_RECORDING_REPORTER, sneaky);
    EXPECT_TRUE (kept.existsAsFile());
    // Lies beside the data folder, so the destructor of CrashFolders does not remove it.
    outside.deleteRecursively();
}

TEST (CrashHandler, UnderATracerOnlyTheMessageAppears)
{
    CrashFolders folders;
    folders.pending.createDirectory();
    folders.pending.getChildFile ("old.txt").replaceWithText ("left alone");
    const auto child = runChild ("traced", folders, VENDRALL_RECORDING_REPORTER, folders.crashFolder, true);
    ASSERT_TRUE (WIFEXITED (child.status));
    EXPECT_EQ (WEXITSTATUS (child.status), 0); // no handler installed
    // Compared as a whole, so any other line on the error output fails the test; this is why
    // runChild turns the leak checker off for a traced child.
    EXPECT_EQ (child.errorOutput, "While debugging no CrashReporter is available.\n");
    // The start returns before it gets to emptying "Pending".
    EXPECT_TRUE (folders.pending.getChildFile ("old.txt").existsAsFile());
}

TEST (CrashHandler, TheReporterFilesTheReportAwayAndItOutlivesTheNextStart)
{
    // This run uses the real reporter in place of the recording one, so folders.record plays no
    // part.
    CrashFolders folders;
    const auto child =
        runChild (juce::String (SIGSEGV), folders, VENDRALL_CRASH_REPORTER, folders.crashFolder);
    ASSERT_TRUE (WIFSIGNALED (child.status));

    // Lists the folder anew on each call, because the reporter creates its folder while the test
    // is waiting.
    const auto datedFolders = [&]
    {
        juce::Array<juce::File> found;
        for (const auto& f : folders.crashFolder.findChildFiles (juce::File::findDirectories, false))
            if (f.getFileName() != "Pending")
                found.add (f);
        return found;
    };
    ASSERT_TRUE (waitFor (
        [&] {
            // The count is tested first, so that the element 0 exists when it is asked for its
            // file.
            return datedFolders().size() == 1 &&
                   datedFolders()[0].getChildFile ("annotations.txt").existsAsFile();
        }));
    const auto dated = datedFolders()[0];
    const juce::String two ("??");
    EXPECT_TRUE (dated.getFileName().matchesWildcard (
        two + two + "-" + two + "-" + two + "_" + two + "-" + two + "-" + two + "*", false))
        << dated.getFileName();
    const auto annotations = dated.getChildFile ("annotations.txt").loadFileAsString();
    // The file holds one "key: value" line per annotation, without the outer quotes of the
    // arguments.
    EXPECT_TRUE (annotations.startsWith ("prodId: {8A1F2E3D-0000-4C6B-9D2A-53A1E2B3C4D5}\nprod: Vendrall\n"))
        << annotations;
    EXPECT_TRUE (annotations.contains ("\naudioDeviceName: Studio \"Main\" Out 1+2\n")) << annotations;
    ASSERT_EQ (dated.findChildFiles (juce::File::findFiles, false, "crash-*.txt").size(), 1);
    // Together with the count above this shows that the report was moved and not copied.
    EXPECT_TRUE (filesIn (folders.pending).isEmpty());

    // A start empties only "Pending", so a report filed in a dated folder has to survive it.
    runChild ("start", folders, VENDRALL_CRASH_REPORTER, folders.crashFolder);
    EXPECT_EQ (dated.findChildFiles (juce::File::findFiles, false, "crash-*.txt").size(), 1);
}

} // namespace
