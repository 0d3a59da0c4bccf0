/*
 * Drives a ConsecutiveClickAggregator with synthetic mouse and pen input on a real window and
 * compares the callbacks it makes with an expected log. Input enters through the window's peer,
 * reaches the aggregator as a mouse listener and ends as one string per callback in the recorder.
 * The tests choose the event time stamps, while the aggregator's timer runs in real time and can
 * fire only while messages are pumped, so whatever is logged before a pump was reported
 * synchronously. A test calls make first, then sends events, then either checks at once or waits
 * for the timer.
 */
#include "ConsecutiveClickAggregator.h"

#include "GestureTestWindow.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel;
using namespace ostrel::gesturetest;
using Type = juce::MouseInputSource::InputSourceType;

// Presses are logged with their press position, drags and releases with the current one, so an
// entry shows which of two joined presses a position came from.
struct ClickRecorder : ConsecutiveClickAggregator::Listener
{
    static std::string at (juce::Point<int> p)
    {
        return "@" + std::to_string (p.x) + "," + std::to_string (p.y);
    }

    void clickSequenceStarted (const ConsecutiveClickAggregator::ClickEvent& c) override
    {
        log.push_back ("start" + at (c.screenDownPosition));
    }
    void mouseDown (const ConsecutiveClickAggregator::ClickEvent& c) override
    {
        log.push_back ("down " + std::to_string (c.event.getNumberOfClicks()) + at (c.screenDownPosition));
    }
    void mouseDrag (const ConsecutiveClickAggregator::ClickEvent& c) override
    {
        log.push_back ("drag " + std::to_string (c.event.getNumberOfClicks()) + at (c.screenPosition));
    }
    void mouseUp (const ConsecutiveClickAggregator::ClickEvent& c) override
    {
        log.push_back ("up " + std::to_string (c.event.getNumberOfClicks()) + at (c.screenPosition));
    }

    std::vector<std::string> log;
};

// Short enough to keep the tests quick, long enough for a burst of events sent at once.
constexpr int clickInterval = 80;

struct ClickAggregation : GestureWindowTest
{
    void SetUp() override
    {
        ASSERT_TRUE (hasDisplay);
        window = std::make_unique<TestWindow>();
    }
    void TearDown() override
    {
        // The window refers to its listener by plain pointer, so the aggregator is detached before
        // either is destroyed. If SetUp stopped at the missing display, window is null too, and
        // this check skips it.
        if (aggregator != nullptr)
            window->removeMouseListener (aggregator.get());
    }

    void make (int maxClicks)
    {
        aggregator = std::make_unique<ConsecutiveClickAggregator> (maxClicks);
        aggregator->clickIntervalMs = clickInterval;
        aggregator->addListener (&recorder);
        window->addMouseListener (aggregator.get(), true);
    }

    // The extra 40 ms of pumping let surplus entries arrive, so a comparison of the whole log
    // afterwards catches them. With n = 0 the condition holds at once and only that pumping
    // remains.
    void waitForEntries (size_t n)
    {
        pumpUntil ([&] { return recorder.log.size() >= n; });
        pump (clickInterval / 2); // and nothing more
    }

    std::unique_ptr<TestWindow> window;
    ScopedDisplayDensity density{96.0,
                                 1.0}; // 10 mm = 37.8 px, so a press 37 px away joins and 38 px does not
    ClickRecorder recorder;
    std::unique_ptr<ConsecutiveClickAggregator> aggregator;
};

TEST_F (ClickAggregation, PressesJoinWithinTheDistanceAndTheirInputType)
{
    struct Case
    {
        const char* name;
        int secondDx;
        Type secondType;
        // Logged with no message pumped since the first press, so no timer has had a chance to
        // fire.
        std::vector<std::string> atSecondRelease;
        std::vector<std::string> afterTimers;
    };
    // A joined pair gives one down entry at the first press, 300, and one up entry at the second
    // release, 337.
    const std::vector<Case> cases{
        {"just inside", 37, Type::mouse, {"start@300,300", "down 2@300,300", "up 2@337,300"}, {}},
        {"just outside",
         38,
         Type::mouse,
         {"start@300,300", "start@338,300"},
         {"down 1@300,300", "up 1@300,300", "down 1@338,300", "up 1@338,300"}},
        {"pen after mouse",
         0,
         Type::pen,
         {"start@300,300", "start@300,300"},
         {"down 1@300,300", "up 1@300,300", "down 1@300,300", "up 1@300,300"}},
    };

    juce::int64 t = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The input sources outlive a case, so the stamps of each case start 1000 ms after those
        // of the case before, well apart from its presses.
        t += 1000;
        make (2);
        Pointer first (window->peer(), Type::mouse), second (window->peer(), c.secondType);
        first.down ({300, 300}, t);
        first.up ({300, 300}, t + 20);
        second.down ({300 + c.secondDx, 300}, t + 40);
        second.up ({300 + c.secondDx, 300}, t + 60);
        EXPECT_EQ (recorder.log, c.atSecondRelease);
        recorder.log.clear();
        waitForEntries (c.afterTimers.size());
        EXPECT_EQ (recorder.log, c.afterTimers);
        recorder.log.clear();
        window->removeMouseListener (aggregator.get());
        aggregator.reset();
    }
}

TEST_F (ClickAggregation, SlowSecondPressGivesTwoClicks)
{
    make (2);
    Pointer mouse (window->peer(), Type::mouse);
    mouse.down ({300, 300}, 0);
    mouse.up ({300, 300}, 20);
    // Gives the timer real time to decide the first click. The stamp of 400 then agrees with the
    // clock that the second press comes late, 380 ms after the release.
    waitForEntries (3);
    mouse.down ({300, 300}, 400);
    mouse.up ({300, 300}, 420);
    waitForEntries (6);
    EXPECT_EQ (recorder.log, (std::vector<std::string>{"start@300,300", "down 1@300,300", "up 1@300,300",
                                                       "start@300,300", "down 1@300,300", "up 1@300,300"}));
}

TEST_F (ClickAggregation, LargestClickCountClosesTheSequenceAtRelease)
{
    // One click is already the limit, so the release has nothing to wait for and both entries
    // appear without pumping.
    make (1);
    Pointer mouse (window->peer(), Type::mouse);
    mouse.down ({300, 300}, 0);
    EXPECT_EQ (recorder.log, std::vector<std::string>{"start@300,300"});
    mouse.up ({300, 300}, 20);
    EXPECT_EQ (recorder.log, (std::vector<std::string>{"start@300,300", "down 1@300,300", "up 1@300,300"}));
}

TEST_F (ClickAggregation, TripleClickWithTwoAtMostStartsASecondSequence)
{
    make (2);
    Pointer mouse (window->peer(), Type::mouse);
    for (int i = 0; i < 3; ++i)
    {
        mouse.down ({300, 300}, i * 20);
        mouse.up ({300, 300}, i * 20 + 10);
    }
    // The second release fills the limit of two and is reported at once. The third press has only
    // its start entry until the timer decides it, and then counts from 1 again.
    EXPECT_EQ (recorder.log, (std::vector<std::string>{"start@300,300", "down 2@300,300", "up 2@300,300",
                                                       "start@300,300"}));
    waitForEntries (6);
    EXPECT_EQ (recorder.log.size(), 6u);
    EXPECT_EQ (recorder.log[4], "down 1@300,300");
    EXPECT_EQ (recorder.log[5], "up 1@300,300");
}

TEST_F (ClickAggregation, DragReportsNothingUntilTheFrameworkSeesAMove)
{
    make (2);
    Pointer mouse (window->peer(), Type::mouse);
    mouse.down ({300, 300}, 0);
    mouse.move ({301, 300}, 5); // below the framework's drag threshold: not moved yet
    EXPECT_EQ (recorder.log, std::vector<std::string>{"start@300,300"});
    mouse.move ({310, 300}, 10);
    mouse.up ({310, 300}, 20);
    // A drag decides the press at once and stops the sequence's timer, so the release ends it.
    EXPECT_EQ (recorder.log, (std::vector<std::string>{"start@300,300", "down 1@300,300", "drag 1@310,300",
                                                       "up 1@310,300"}));
}

} // namespace
