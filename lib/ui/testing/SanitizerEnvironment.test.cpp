// The environment the sanitized tests run in: the leak check at a program's end must survive a thread
// whose dynamic thread-local block sits 16 bytes into a page (see cmake/VendrallTargets.cmake). The
// peer (ThreadLocalPeer.cpp) makes one such block and ends with its thread still running.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{

TEST (SanitizerEnvironment, TheLeakCheckAtExitSurvivesADynamicThreadLocalBlockSixteenBytesIntoAPage)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the AddressSanitizer build runs a leak check at exit";
#else
    juce::ChildProcess peer;
    ASSERT_TRUE (peer.start (juce::StringArray{VENDRALL_THREAD_LOCAL_PEER, VENDRALL_THREAD_LOCAL_BLOCK},
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = peer.readAllProcessOutput();
    ASSERT_TRUE (peer.waitForProcessToFinish (60000)) << output;
    // Elsewhere in a page the check reads the block right anyway, and this test would prove nothing.
    ASSERT_TRUE (output.contains ("offset 16\n")) << output;
    EXPECT_EQ (peer.getExitCode(), 0u) << output;
    EXPECT_FALSE (output.contains ("LeakSanitizer")) << output;
#endif
}

} // namespace
