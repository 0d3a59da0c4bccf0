/*
 * Checks how controllers hear of model property changes and how AsyncUpdateHelper defers its
 * callbacks. The subscription tests give each controller a name, change a property and compare one
 * shared log, so both the number and the order of calls count. The async tests count calls instead
 * and pump the message loop by hand, because a triggered callback runs only once the loop turns.
 */
#include <Vendrall/Controllers/AsyncUpdateHelper.h>
#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Application/ControllerTestSupport.h>

#include <gmock/gmock.h>

namespace
{
using namespace ostrel::Vendrall;
using ::testing::ElementsAre;
using Log = std::vector<std::string>;

/** A controller that subscribes as told and records every change it hears of. */
class SubscribingController : public ControllerBase, public ostrel::ModelPropertyListener
{
public:
    SubscribingController (Application& app, Log& logToUse, std::string nameToUse)
        : ControllerBase (app), log (logToUse), name (std::move (nameToUse))
    {
    }

    void propertyChanged (const ostrel::ModelPropertySpec& spec) override
    {
        log.push_back (name + " " + spec.property.toString().toStdString());
    }

    Log& log;
    const std::string name;
};

struct SubscriptionTest : ostrel::Vendrall::testing::ControllerTest
{
    // The controllers hold a reference to log, a member of this fixture that goes before the base
    // class does. They are destroyed here, while log still exists.
    ~SubscriptionTest() override { application->destroyControllers(); }

    SubscribingController& add (const std::string& name)
    {
        return application->addController (std::make_unique<SubscribingController> (*application, log, name));
    }

    Model::ViewState& view() { return model().file.getViewState(); }

    Log log;
};

TEST_F (SubscriptionTest, ARepeatedSubscriptionCountsOnce)
{
    auto& controller = add ("c");
    controller.listenTo (view().areChordsVisible);
    controller.listenTo (view().areChordsVisible);
    // Repeats are tried both across calls and within one call, with one new property at the end to
    // show that the rest of the list still gets through.
    controller.listenTo (view().areChordsVisible, view().areChordsVisible, view().isFocusExpanded);

    view().areChordsVisible.set (!view().areChordsVisible.get());
    view().isFocusExpanded.set (!view().isFocusExpanded.get());

    EXPECT_THAT (log, ElementsAre ("c areChordsVisible", "c isFocusExpanded"));
}

TEST_F (SubscriptionTest, TwoPropertiesOnOneTreeAndKeyAreOneSubscription)
{
    // A second property object over the same tree value: the same key as the model's own.
    ostrel::ModelProperty<bool> twin (view().getTree(), "areChordsVisible", nullptr);

    auto& controller = add ("c");
    controller.listenTo (view().areChordsVisible, twin);

    // The change is made through the twin although the controller named both objects. One entry in
    // the log shows that the tree and the key identify a subscription, not the property object's
    // address.
    twin.set (!twin.get());

    EXPECT_THAT (log, ElementsAre ("c areChordsVisible"));
}

TEST_F (SubscriptionTest, TheLaterSubscriberIsCalledFirst)
{
    auto& first = add ("first");
    auto& second = add ("second");
    first.listenTo (view().zoomBounds);
    second.listenTo (view().zoomBounds);

    view().zoomBounds.set ({1.0, 2.0});

    // The log runs in the reverse order of subscription, so code that depends on who reacts first
    // must mind the order of its listenTo calls.
    EXPECT_THAT (log, ElementsAre ("second zoomBounds", "first zoomBounds"));
}

TEST_F (SubscriptionTest, ADestroyedControllerIsNeverCalled)
{
    // Held by the test instead of the application, so that it can be destroyed midway while the
    // other controller stays subscribed to the same two properties.
    auto gone = std::make_unique<SubscribingController> (*application, log, "gone");
    auto& staying = add ("staying");
    gone->listenTo (view().zoomBounds, model().mixer.chordEnable);
    staying.listenTo (view().zoomBounds, model().mixer.chordEnable);

    gone = nullptr;
    view().zoomBounds.set ({3.0, 4.0});
    model().mixer.chordEnable.set (!model().mixer.chordEnable.get());

    EXPECT_THAT (log, ElementsAre ("staying zoomBounds", "staying chordEnable"));
}

TEST_F (SubscriptionTest, AsyncUpdatesBeforeDeliveryCoalesce)
{
    int calls = 0;
    AsyncUpdateHelper helper ([&calls] { ++calls; });

    helper.triggerAsyncUpdate();
    helper.triggerAsyncUpdate();
    helper.triggerAsyncUpdate();
    // Triggering only marks an update as pending; even on the message thread nothing runs inside
    // the call.
    EXPECT_EQ (calls, 0);

    ostrel::uitest::pump();
    EXPECT_EQ (calls, 1);

    // A delivered update leaves the helper ready for the next trigger, so the count goes from 1 to
    // 2.
    helper.triggerAsyncUpdate();
    ostrel::uitest::pump();
    EXPECT_EQ (calls, 2);
}

TEST_F (SubscriptionTest, AsyncUpdatesAreDroppedWithTheHelperAndEmptyCallbacksDoNothing)
{
    int calls = 0;
    auto helper = std::make_unique<AsyncUpdateHelper> ([&calls] { ++calls; });
    helper->triggerAsyncUpdate();
    // Destroyed with an update still pending; the pump below would deliver it if it outlived the
    // helper.
    helper = nullptr;

    AsyncUpdateHelper empty (nullptr);
    empty.triggerAsyncUpdate();
    EXPECT_NO_THROW (ostrel::uitest::pump());
    EXPECT_EQ (calls, 0);
}

TEST_F (SubscriptionTest, AsyncUpdatesFromAnotherThreadArriveOnTheMessageThread)
{
    std::atomic<int> calls{0};
    std::atomic<bool> onMessageThread{false};
    AsyncUpdateHelper helper (
        [&]
        {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++calls;
        });

    std::thread worker (
        [&helper]
        {
            for (int i = 0; i < 5; ++i)
                helper.triggerAsyncUpdate();
        });
    // Joining before the pump means all five triggers are in while nothing has been delivered,
    // which makes exactly one call certain.
    worker.join();

    ostrel::uitest::pump();
    EXPECT_EQ (calls.load(), 1);
    EXPECT_TRUE (onMessageThread.load());
}

} // namespace
