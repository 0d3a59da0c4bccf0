#pragma once

// Crash reporting: the annotations that describe the product, the machine and the audio device,
// a handler that writes a report when the process crashes, and the start of the separate
// "CrashReporter" program with the report's folder and the annotations. Nothing is sent anywhere.
//
// Message thread: startReporting, setAnnotation, setAudioDeviceAnnotations. On every change the
// reporter's arguments are rebuilt into a fixed buffer, so the crash path only reads the last
// complete copy: it allocates no memory and takes no lock.

#include <juce_audio_devices/juce_audio_devices.h>

#include <string>

namespace ostrel::CrashReporter
{

/**
    What a marked call calls into (a hosted plug-in), named by the text of one XML element, such as the
    plug-in's description. The text never changes after construction, so that the crash path reads it
    without allocating; keep the object for as long as a call may be marked with it.
*/
class CallSubject
{
public:
    explicit CallSubject (const juce::String& xmlElementText);

    const char* getText() const noexcept { return text.c_str(); }

private:
    const std::string text;

    JUCE_DECLARE_NON_COPYABLE (CallSubject)
};

/**
    Marks the calling thread as being inside a call of the subject's code, from construction to
    destruction. Marks nest: the innermost counts. A crash of this thread while it is marked writes, before
    anything else, the record <CRASHEDIN call="<call>"><subject's element></CRASHEDIN> into the file set
    with setCallRecordFile: beside it first, then put on the disk and renamed over it. A null subject
    marks nothing. Neither allocates nor locks, so it may mark the audio thread's calls too; the call's
    name is a literal made of letters.
*/
class ScopedCall
{
public:
    ScopedCall (const CallSubject* subject, const char* call) noexcept;
    ~ScopedCall();

    const CallSubject* getSubject() const noexcept { return subject; }
    const char* getCall() const noexcept { return call; }

    /** The innermost mark of the calling thread; null outside every marked call. */
    static const ScopedCall* getInnermost() noexcept;

private:
    const CallSubject* const subject;
    const char* const call;
    const ScopedCall* const outer;

    JUCE_DECLARE_NON_COPYABLE (ScopedCall)
    JUCE_DECLARE_NON_MOVEABLE (ScopedCall)
};

/** The file that a crash inside a marked call writes its record into; an empty file (the default) writes
    none. Message thread, before the calls that matter are marked. */
void setCallRecordFile (const juce::File& file);

/**
    Stores a value's text under a key. Keys match ignoring case: a key that is present keeps its
    first form and place and takes the new value; a new key is appended.
*/
void setAnnotation (const juce::String& key, const juce::var& value);

/** The seven "audioDevice..." annotations of a device, all empty without one. */
void setAudioDeviceAnnotations (juce::AudioIODevice* device);

/**
    Starts crash reporting into crashFolder, whose "Pending" sub-folder receives the reports. Under a
    debugger (a tracer) only a message is written and nothing is installed. Reports left in "Pending"
    by an earlier run are deleted, but only when "Pending" is an absolute folder inside dataFolder
    (the per-user data folder); otherwise nothing is deleted.
*/
void startReporting (const juce::File& crashFolder, const juce::File& dataFolder);

/** The program started on a crash: "CrashReporter" beside the running executable unless set. */
void setReporterProgram (const juce::File& program);

/** The annotations in their order. */
juce::StringPairArray getAnnotations();

/**
    The reporter's arguments as they stand: the program, "--dir=" with the quoted crash folder, then
    one "--annotation=key=\"value\"" per annotation. The crash path adds the crash-time annotations.
*/
juce::StringArray getReporterArguments();

/** Whether a tracer (a debugger) is attached: a non-zero TracerPid. */
bool isDebuggerAttached();

/** The number text of the annotations: general notation with at most six significant digits. */
juce::String formatNumber (double value);

} // namespace ostrel::CrashReporter
