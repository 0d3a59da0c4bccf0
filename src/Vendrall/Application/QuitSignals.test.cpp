#include "QuitSignals.h"

#include <model/ModelTestSupport.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <unistd.h>

namespace
{

using ostrel::Vendrall::QuitSignals;

// A logout or a system shutdown (SIGTERM) ended the program at once, without its quit. Each quit signal now
// wakes the message thread, and only there is the quit asked for.
TEST (QuitSignals, EachQuitSignalAsksForTheQuitOnceOnTheMessageThreadAndIsGivenBackAfterwards)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT})
    {
        SCOPED_TRACE (sig);
        int asked = 0;
        bool onMessageThread = false;
        {
            QuitSignals signals (
                [&]
                {
                    ++asked;
                    onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                });
            ASSERT_TRUE (signals.isWatching());
            // Sent to the process, as the system sends it: any thread may take it.
            std::thread ([sig] { ::kill (::getpid(), sig); }).join();
            EXPECT_EQ (asked, 0) << "the handler only wakes the message thread";
            ASSERT_TRUE (ostrel::modeltest::dispatchUntil ([&] { return asked > 0; }));
            EXPECT_TRUE (onMessageThread);
            ostrel::modeltest::serveQueuedMessages();
            EXPECT_EQ (asked, 1);
        }
        struct sigaction now
        {
        };
        ASSERT_EQ (sigaction (sig, nullptr, &now), 0);
        EXPECT_EQ (now.sa_handler, SIG_DFL);
    }
}

TEST (QuitSignalsDeathTest, ASecondSignalWhileTheQuitRunsEndsTheProgramAsTheSignalWould)
{
    // The child starts afresh instead of being a copy of this process and its threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const juce::ScopedJuceInitialiser_GUI juceInitialiser;
            QuitSignals signals ([] {});
            // Delivered to the raising thread before raise returns: the first asks for the quit, which
            // runs no further here, and the second ends the process.
            ::raise (SIGTERM);
            ::raise (SIGTERM);
            std::_Exit (0);
        },
        ::testing::KilledBySignal (SIGTERM), "");
}

} // namespace
