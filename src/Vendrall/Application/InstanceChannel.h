#pragma once

// The channel through which a second start hands its arguments to the running instance of the same
// user: a local stream socket in the user's runtime folder. The framework's own handover does nothing
// on this platform; which process is the running instance is decided by the InstanceLock below.
//
// One message per connection: UTF-8 text of at most maxMessageBytes, ended by closing the connection.

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{

class InstanceChannel
{
public:
    /** Longer messages are dropped whole: nothing a second start sends comes near it. */
    static constexpr int maxMessageBytes = 1 << 20;

    /**
        The channel's socket for this user and home folder: in $XDG_RUNTIME_DIR when that is a folder of
        this user's that no one else may enter, else in a folder of the user's own in /tmp (mode 0700,
        refused when someone else owns it). The home folder is part of the name, so a process with another
        HOME is another installation. An empty file when there is no safe place.
    */
    static juce::File getSocketFile (const juce::String& applicationName);

    /** The instance lock's file: beside the socket, with the same name and ".lock" in place of ".socket". */
    static juce::File getLockFile (const juce::String& applicationName);

    /**
        Delivers one message; connecting is retried until timeoutMilliseconds have passed, since the
        running instance opens the channel only a moment after it starts. True once it was sent whole.
    */
    static bool send (const juce::File& socketFile, const juce::String& message, int timeoutMilliseconds);

    /** True when a server answers on the socket. */
    static bool isServed (const juce::File& socketFile);

    /**
        Receives messages on the socket and hands each valid one to the callback on the message thread, in
        the order they arrived. Messages that are empty, too long or not UTF-8 are dropped.
    */
    class Server
    {
    public:
        using Callback = std::function<void (const juce::String& message)>;

        Server (const juce::File& socketFile, Callback onMessage);

        /** Stops receiving; messages still on their way to the message thread are dropped. Removes the
            socket unless another server has replaced it meanwhile. */
        ~Server();

        /**
            Opens the socket. A socket left by a process that is gone is replaced; a socket on which
            another server answers is left alone and false is returned.
        */
        bool start();

        bool isRunning() const noexcept;

    private:
        class Impl;
        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE (Server)
    };
};

/**
    One running instance per user and installation. The lock is held on two things at once: the lock file
    beside the channel's socket, and the per-user data folder itself, which holds the song library. The
    second keeps two instances off one library even when they disagree about the runtime folder; a lock file
    that is not this user's (left by a run of another user, or a link to elsewhere) is not used, and the data
    folder still decides. Both are locks of the open files, which the system drops with the process: a lock
    left by a process that was killed is no lock.
*/
class InstanceLock
{
public:
    InstanceLock (const juce::File& lockFile, const juce::File& dataFolder);
    ~InstanceLock();

    enum class Result
    {
        /** This process holds the lock now (or held it already). */
        entered,
        /** Another process holds it: this one is a second start. */
        heldElsewhere,
        /** Neither the lock file nor the data folder could be locked. */
        unusable
    };

    Result tryEnter();

private:
    const juce::File file, folder;
    int fileHandle = -1, folderHandle = -1;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};

} // namespace ostrel::Vendrall
