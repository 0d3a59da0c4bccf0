// Window tests run side by side, each on a virtual X server of its own (cmake/run-on-own-display).
// Two peers (DisplayPeer.cpp) open a window at the same place and take turns moving the pointer into
// theirs, each checking while the other has it that its own pointer has not moved.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <array>

namespace
{

struct PeerResult
{
    int exitCode = -1;
    juce::String output;
};

/** The display a peer ran on, as it reported it. */
juce::String displayOf (const PeerResult& result)
{
    juce::StringArray lines;
    lines.addLines (result.output);
    for (const auto& line : lines)
        if (line.startsWith ("display "))
            return line.fromFirstOccurrenceOf ("display ", false, false);
    return {};
}

/** Runs the two peers at the same time, each through the launcher when one is given. */
std::array<PeerResult, 2> runPeers (const juce::String& launcher)
{
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    std::array<juce::ChildProcess, 2> peers;
    const char* roles[] = {"first", "second"};
    for (size_t i = 0; i < peers.size(); ++i)
    {
        juce::StringArray arguments;
        if (launcher.isNotEmpty())
            arguments.add (launcher);
        arguments.addArray ({VENDRALL_DISPLAY_PEER, roles[i], folder.getFile().getFullPathName()});
        EXPECT_TRUE (
            peers[i].start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    }

    std::array<PeerResult, 2> results;
    for (size_t i = 0; i < peers.size(); ++i)
    {
        // Only a hang comes near the limit: each peer waits for the other at most 20 s at each step.
        results[i].output = peers[i].readAllProcessOutput();
        if (peers[i].waitForProcessToFinish (120000))
            results[i].exitCode = static_cast<int> (peers[i].getExitCode());
    }
    folder.getFile().deleteRecursively();
    return results;
}

TEST (OwnDisplay, TwoWindowTestsSideBySideNeverSeeEachOthersPointer)
{
    const auto results = runPeers (VENDRALL_RUN_ON_OWN_DISPLAY);
    for (const auto& result : results)
        EXPECT_EQ (result.exitCode, 0) << result.output;
    // Each on a server of its own, not merely on two screens of one.
    EXPECT_NE (displayOf (results[0]).upToLastOccurrenceOf (".", false, false),
               displayOf (results[1]).upToLastOccurrenceOf (".", false, false));
}

TEST (OwnDisplay, OnOneSharedDisplayThePeersDoSeeEachOthersPointer)
{
    // The check above can fail: the same two peers on this test's one display catch each other.
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    const auto results = runPeers ({});
    for (const auto& result : results)
        EXPECT_EQ (result.exitCode, 1) << result.output;
}

} // namespace
