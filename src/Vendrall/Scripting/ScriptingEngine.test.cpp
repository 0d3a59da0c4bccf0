#include "ScriptingEngine.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Scripting/ScriptingTestSupport.h>
#include <ui/async/JoiningThreadPool.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace
{

using ostrel::uitest::pumpUntil;
using ostrel::Vendrall::Application;
using ostrel::Vendrall::Scripting::ScriptingEngine;
using ostrel::Vendrall::testing::makeApplication;
using ostrel::Vendrall::testing::ScopedHome;
using ostrel::Vendrall::testing::TestObject;

/** One scriptFinished call as a listener saw it. */
struct Notice
{
    int listener;
    juce::String text;
    bool onMessageThread;
    bool insideStop;
};

struct RecordingListener final : ScriptingEngine::Listener
{
    RecordingListener (int idToUse, std::vector<Notice>& sharedLog, const bool& stopping)
        : id (idToUse), log (sharedLog), insideStop (stopping)
    {
    }

    void scriptFinished (const juce::String& errorText) override
    {
        log.push_back ({id, errorText, juce::MessageManager::existsAndIsCurrentThread(), insideStop});
        if (onFinished)
            onFinished();
    }

    const int id;
    std::vector<Notice>& log;
    const bool& insideStop;
    std::function<void()> onFinished;
};

/** Occupies every thread of a pool until released, so that a job added meanwhile stays queued. */
class PoolBlocker
{
public:
    PoolBlocker (juce::ThreadPool& pool, int threads) : count (threads)
    {
        for (int i = 0; i < count; ++i)
            pool.addJob (
                [this]
                {
                    {
                        std::unique_lock<std::mutex> lock (mutex);
                        ++started;
                        changed.notify_all();
                        changed.wait (lock, [this] { return released; });
                    }
                    const std::lock_guard<std::mutex> lock (mutex);
                    ++finished;
                    changed.notify_all();
                });

        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return started == count; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all();
    }

    ~PoolBlocker()
    {
        release();
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return finished == count; });
    }

private:
    const int count;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0, finished = 0;
    bool released = false;
};

/** The parameter is the number of threads of the pool the engine runs its scripts on. */
class ScriptingEngineTest : public ostrel::uitest::GuiTest, public ::testing::WithParamInterface<int>
{
protected:
    ScriptingEngineTest()
    {
        engine->registerObject ("Test", object.get());
        for (auto& l : listeners)
            engine->addListener (&l);
    }

    ~ScriptingEngineTest() override
    {
        if (engine != nullptr)
            engine->stop();
        engine = nullptr;
        waitUntilPoolIsIdle();
    }

    /** Runs the message loop until the pool has no job left, so that no run can report any more. */
    bool waitUntilPoolIsIdle()
    {
        return pumpUntil ([this] { return pool.getNumJobs() == 0; });
    }

    /** Runs the script to its end. */
    void runToEnd (const juce::String& script)
    {
        const auto before = log.size();
        engine->runScript (script);
        ASSERT_TRUE (pumpUntil ([&] { return log.size() > before; }));
        ASSERT_TRUE (waitUntilPoolIsIdle());
    }

    void stopRecorded()
    {
        stopping = true;
        engine->stop();
        stopping = false;
    }

    /** The references the test and the engine's object map hold; a further one means an interpreter. */
    static constexpr int referencesWithoutInterpreter = 2;

    ScopedHome home;
    std::unique_ptr<Application> application = makeApplication();
    ostrel::JoiningThreadPool pool{GetParam()};
    juce::ReferenceCountedObjectPtr<TestObject> object{new TestObject()};
    std::vector<Notice> log;
    bool stopping = false;
    std::vector<RecordingListener> listeners{{0, log, stopping}, {1, log, stopping}, {2, log, stopping}};
    std::unique_ptr<ScriptingEngine> engine = std::make_unique<ScriptingEngine> (*application, pool);
};

TEST_P (ScriptingEngineTest, ANormalEndReachesEveryListenerOnceOnTheMessageThreadLastAddedFirst)
{
    // Adding again, or adding null, changes nothing.
    engine->addListener (&listeners[0]);
    engine->addListener (nullptr);

    runToEnd ("var sum = 1 + 2; Test.mark (sum);");

    ASSERT_EQ (log.size(), 3u);
    for (size_t i = 0; i < log.size(); ++i)
    {
        EXPECT_EQ (log[i].listener, 2 - static_cast<int> (i));
        EXPECT_EQ (log[i].text, juce::String());
        EXPECT_TRUE (log[i].onMessageThread);
    }
    EXPECT_EQ (object->getMarks(), juce::StringArray ("3"));
    EXPECT_EQ (engine->getLastError(), juce::String());
}

TEST_P (ScriptingEngineTest, FailuresReportTheInterpretersTextWhichGetLastErrorKeeps)
{
    const struct
    {
        const char* what;
        const char* script;
    } cases[] = {
        {"syntax error", "Test.mark ('never'); var = ;"},
        {"error raised while running", "Test.mark ('before'); missingFunction (1);"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The interpreter's own text for the same script, from an interpreter run here.
        juce::JavascriptEngine reference;
        reference.registerNativeObject ("Test", new TestObject());
        const auto expected = reference.execute (c.script).getErrorMessage();
        ASSERT_TRUE (expected.isNotEmpty());

        log.clear();
        runToEnd (c.script);

        ASSERT_EQ (log.size(), 3u);
        for (const auto& notice : log)
            EXPECT_EQ (notice.text, expected);
        EXPECT_EQ (engine->getLastError(), expected);
    }

    // The syntax error stopped the first script before it ran; the second failed after its first call.
    EXPECT_EQ (object->getMarks(), juce::StringArray ("before"));
}

TEST_P (ScriptingEngineTest, StopWhileIdleDoesNothing)
{
    stopRecorded();
    stopRecorded();

    EXPECT_EQ (object->interrupts, 0);
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (object->getReferenceCount(), referencesWithoutInterpreter);
}

TEST_P (ScriptingEngineTest, StopWhileBlockedInANativeEndsTheRunAndReportsItFromInsideStop)
{
    engine->runScript ("Test.mark ('before'); Test.block(); Test.mark ('after');");
    ASSERT_TRUE (object->waitUntilEntered());

    stopRecorded();

    // The native returned, the interpreter aborted at its next check, and the listeners heard the empty
    // text while stop() still ran; afterwards the interpreter is gone.
    EXPECT_EQ (object->interrupts, 1);
    ASSERT_EQ (log.size(), 3u);
    for (const auto& notice : log)
    {
        EXPECT_EQ (notice.text, juce::String());
        EXPECT_TRUE (notice.insideStop);
        EXPECT_TRUE (notice.onMessageThread);
    }
    EXPECT_EQ (object->getMarks(), juce::StringArray ("before"));
    EXPECT_EQ (object->getReferenceCount(), referencesWithoutInterpreter);
    EXPECT_EQ (engine->getLastError(), juce::String());

    // A second stop finds nothing to do.
    stopRecorded();
    EXPECT_EQ (object->interrupts, 1);
    EXPECT_EQ (log.size(), 3u);
}

TEST_P (ScriptingEngineTest, StopEndsAScriptThatRunsWithoutEverWaiting)
{
    engine->runScript ("Test.mark ('looping'); var n = 0; while (true) { n = n + 1; }");
    ASSERT_TRUE (pumpUntil ([this] { return !object->getMarks().isEmpty(); }));

    stopRecorded();

    ASSERT_EQ (log.size(), 3u);
    for (const auto& notice : log)
    {
        EXPECT_EQ (notice.text, juce::String());
        EXPECT_TRUE (notice.insideStop);
    }
    EXPECT_EQ (object->getReferenceCount(), referencesWithoutInterpreter);
}

TEST_P (ScriptingEngineTest, StopAfterTheEndDiscardsTheInterpreterAndTellsNobody)
{
    runToEnd ("Test.mark ('ran');");
    ASSERT_EQ (log.size(), 3u);
    // The ended run's interpreter stays until the next stop or run.
    EXPECT_EQ (object->getReferenceCount(), referencesWithoutInterpreter + 1);

    stopRecorded();

    EXPECT_EQ (object->interrupts, 1);
    EXPECT_EQ (log.size(), 3u);
    EXPECT_EQ (object->getReferenceCount(), referencesWithoutInterpreter);
}

TEST_P (ScriptingEngineTest, StopWhileQueuedBehindABusyPoolLeavesARunThatNeverExecutes)
{
    PoolBlocker blocker (pool, GetParam());
    engine->runScript ("Test.mark ('ran');");

    stopRecorded();

    EXPECT_EQ (object->interrupts, 1);
    EXPECT_EQ (object->getReferenceCount(), referencesWithoutInterpreter);

    // The run leaves the queue now, finds its interpreter gone, and ends without executing or telling.
    blocker.release();
    ASSERT_TRUE (waitUntilPoolIsIdle());
    EXPECT_TRUE (object->getMarks().isEmpty());
    EXPECT_TRUE (log.empty());
}

TEST_P (ScriptingEngineTest, RunScriptDuringARunReportsTheFirstRunBeforeQueuingTheSecond)
{
    engine->runScript ("Test.block(); Test.mark ('first');");
    ASSERT_TRUE (object->waitUntilEntered());

    engine->runScript ("Test.mark ('second');");
    ASSERT_EQ (log.size(), 3u);
    EXPECT_EQ (log[0].text, juce::String());

    ASSERT_TRUE (pumpUntil ([this] { return log.size() == 6u; }));
    ASSERT_TRUE (waitUntilPoolIsIdle());
    EXPECT_EQ (log.size(), 6u);
    EXPECT_EQ (object->getMarks(), juce::StringArray ("second"));
}

TEST_P (ScriptingEngineTest, AListenerMayRemoveItselfOrAnotherDuringTheNotification)
{
    // Called last added first: 2 removes itself and 1, so only 0 follows it.
    listeners[2].onFinished = [this]
    {
        engine->removeListener (&listeners[2]);
        engine->removeListener (&listeners[1]);
    };

    runToEnd ("Test.mark ('one');");
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].listener, 2);
    EXPECT_EQ (log[1].listener, 0);

    runToEnd ("Test.mark ('two');");
    ASSERT_EQ (log.size(), 3u);
    EXPECT_EQ (log[2].listener, 0);
}

TEST_P (ScriptingEngineTest, RegisteringUnderAUsedNameReleasesTheOldObjectAndOnlyTheNextRunSeesTheNew)
{
    runToEnd ("Test.mark ('old');");
    EXPECT_EQ (object->getReferenceCount(), referencesWithoutInterpreter + 1);

    // The same object again changes nothing.
    engine->registerObject ("Test", object.get());
    EXPECT_EQ (object->getReferenceCount(), referencesWithoutInterpreter + 1);

    juce::ReferenceCountedObjectPtr<TestObject> replacement{new TestObject()};
    engine->registerObject ("Test", replacement.get());

    // The map's reference is gone; the ended run's interpreter still holds the old object.
    EXPECT_EQ (object->getReferenceCount(), referencesWithoutInterpreter);
    EXPECT_EQ (replacement->getReferenceCount(), 2);

    runToEnd ("Test.mark ('new');");

    EXPECT_EQ (object->getReferenceCount(), 1);
    EXPECT_EQ (object->getMarks(), juce::StringArray ("old"));
    EXPECT_EQ (replacement->getMarks(), juce::StringArray ("new"));

    // Stops (the one that runScript made among them) reach only the objects in the map.
    const int interruptsBefore = replacement->interrupts;
    stopRecorded();
    EXPECT_EQ (object->interrupts, 0);
    EXPECT_EQ (replacement->interrupts, interruptsBefore + 1);
}

TEST_P (ScriptingEngineTest, DestroyingTheEngineWithItsRunStillQueuedLeavesNothingBehind)
{
    PoolBlocker blocker (pool, GetParam());
    engine->runScript ("Test.mark ('ran');");
    engine = nullptr;

    blocker.release();
    ASSERT_TRUE (waitUntilPoolIsIdle());

    EXPECT_TRUE (object->getMarks().isEmpty());
    EXPECT_TRUE (log.empty());
    // Neither the map nor an interpreter holds the object any more.
    EXPECT_EQ (object->getReferenceCount(), 1);
}

TEST_P (ScriptingEngineTest, AnEngineDestroyedWhileStopWaitsIsLeftAlone)
{
    // "hold" ignores the interrupt, so stop() has to run the message loop, and the message it dispatches
    // destroys the engine and then lets the native go.
    engine->runScript ("Test.hold(); Test.mark ('after');");
    ASSERT_TRUE (object->waitUntilEntered());

    juce::MessageManager::callAsync (
        [this]
        {
            engine = nullptr;
            object->heldUntil.signal();
        });

    // The engine that is stopped here is gone when stop() returns.
    auto* const raw = engine.get();
    stopping = true;
    raw->stop();
    stopping = false;

    EXPECT_EQ (engine, nullptr);
    ASSERT_TRUE (waitUntilPoolIsIdle());
    // The run was aborted and found nobody to tell.
    EXPECT_TRUE (object->getMarks().isEmpty());
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (object->getReferenceCount(), 1);
}

INSTANTIATE_TEST_SUITE_P (PoolSizes, ScriptingEngineTest, ::testing::Values (1, 2),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return "Threads" + std::to_string (info.param); });

} // namespace
