/*
 * Follows the order in which a component, the helper attached to it, the helper's listener and the
 * owned object die. Destructors and the listener callback append lines to one shared log, which
 * most tests compare before or after the queued messages are served. With a working message
 * manager the object dies last, once the queue is served; without one, or after a request to quit,
 * it dies during the component's destruction, ahead of the listener.
 */
#include <model/ComponentOwnedObject.h>
#include <model/ModelTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Global, because the entries come from destructors of objects the test can no longer reach. It
// has to be empty when a test starts: the fixture clears it, and the test without a fixture does
// so itself.
std::vector<std::string> events;

struct Owned
{
    explicit Owned (std::string n) : name (std::move (n)) {}
    ~Owned() { events.push_back (name + " deleted"); }
    std::string name;
};

struct OwnerListener : ostrel::ComponentOwnedObjectDeleteHelper<Owned>::Listener
{
    ~OwnerListener() override { events.push_back ("listener deleted"); }

    void ownerBeingDeleted (juce::Component&, Owned* object) override
    {
        events.push_back ("owner of " + object->name + " being deleted");
    }
};

struct RecordingComponent : juce::Component
{
    ~RecordingComponent() override
    {
        // Runs before juce::Component's own destructor, which tells the listeners.
        events.push_back ("component destructor");
    }
};

class DeferredDeletion : public ::testing::Test
{
protected:
    void SetUp() override { events.clear(); }

    static void runMessageLoop() { ostrel::modeltest::serveQueuedMessages(); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST_F (DeferredDeletion, TheObjectOutlivesTheComponentUntilTheLoopRuns)
{
    {
        RecordingComponent component;
        ostrel::makeComponentOwned (component, std::make_unique<Owned> ("object"), new OwnerListener);
    }
    // componentBeingDeleted tells the listener, hands the object to the queue and then deletes the
    // helper, which takes the listener with it; hence the listener goes before the object.
    EXPECT_EQ (events, (std::vector<std::string>{"component destructor", "owner of object being deleted",
                                                 "listener deleted"}));

    runMessageLoop();
    EXPECT_EQ (events.back(), "object deleted");
    EXPECT_EQ (std::count (events.begin(), events.end(), "object deleted"), 1);
}

TEST_F (DeferredDeletion, TwoHelpersOnOneComponentDeleteBothObjects)
{
    {
        juce::Component component;
        ostrel::makeComponentOwned (component, std::make_unique<Owned> ("one"));
        ostrel::makeComponentOwned (component, std::make_unique<Owned> ("two"));
    }
    EXPECT_TRUE (events.empty());

    runMessageLoop();
    std::sort (events.begin(), events.end());
    EXPECT_EQ (events, (std::vector<std::string>{"one deleted", "two deleted"}));
}

TEST_F (DeferredDeletion, DeleteAsynchronouslyQueuesTheDeletion)
{
    EXPECT_TRUE (ostrel::deleteAsynchronously (new Owned ("queued")));
    EXPECT_TRUE (events.empty());
    runMessageLoop();
    EXPECT_EQ (events, (std::vector<std::string>{"queued deleted"}));
}

TEST_F (DeferredDeletion, ALookAndFeelIsTakenOffBeforeItIsQueued)
{
    struct Detacher : ostrel::ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::Listener
    {
        void ownerBeingDeleted (juce::Component& owner, juce::LookAndFeel* lookAndFeel) override
        {
            wasSet = &owner.getLookAndFeel() == lookAndFeel;
            owner.setLookAndFeel (nullptr);
            detached = &owner.getLookAndFeel() != lookAndFeel;
        }
        // References, because the helper deletes this listener along with itself, before the test
        // reads the results.
        bool& wasSet;
        bool& detached;
        Detacher (bool& w, bool& d) : wasSet (w), detached (d) {}
    };

    bool wasSet = false, detached = false;
    juce::WeakReference<juce::LookAndFeel> watch;
    {
        juce::Component component;
        auto lookAndFeel = std::make_unique<juce::LookAndFeel_V4>();
        watch = lookAndFeel.get();
        component.setLookAndFeel (lookAndFeel.get());
        // The type is spelled out: deduction from the pointer would give LookAndFeel_V4, whose
        // helper has a different Listener class from the one Detacher extends.
        ostrel::makeComponentOwned<juce::LookAndFeel> (component, std::move (lookAndFeel),
                                                       new Detacher (wasSet, detached));
    }
    EXPECT_TRUE (wasSet);
    EXPECT_TRUE (detached);
    EXPECT_NE (watch.get(), nullptr) << "still alive after the component";

    runMessageLoop();
    EXPECT_EQ (watch.get(), nullptr);
}

TEST (DeferredDeletionWithoutMessageManager, TheObjectIsDeletedAtOnce)
{
    // The direct path needs a process without a message manager, which is why this test uses no
    // fixture. If a manager exists, the checks below would prove nothing, so the test stops here.
    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    events.clear();

    EXPECT_FALSE (ostrel::deleteAsynchronously (new Owned ("direct")));
    EXPECT_EQ (events, (std::vector<std::string>{"direct deleted"}));

    events.clear();
    {
        RecordingComponent component;
        ostrel::makeComponentOwned (component, std::make_unique<Owned> ("object"), new OwnerListener);
    }
    // post() fails and frees the message at once, and the object with it, still inside
    // componentBeingDeleted; the listener follows when the helper deletes itself.
    EXPECT_EQ (events, (std::vector<std::string>{"component destructor", "owner of object being deleted",
                                                 "object deleted", "listener deleted"}));
}

TEST_F (DeferredDeletion, AfterTheLoopWasToldToQuitTheObjectIsDeletedAtOnce)
{
    // The manager still exists but takes no further messages after this call, so deletion falls
    // back to the direct path and no loop has to run.
    juce::MessageManager::getInstance()->stopDispatchLoop();
    {
        RecordingComponent component;
        ostrel::makeComponentOwned (component, std::make_unique<Owned> ("object"), new OwnerListener);
    }
    EXPECT_EQ (events, (std::vector<std::string>{"component destructor", "owner of object being deleted",
                                                 "object deleted", "listener deleted"}));
}

} // namespace
