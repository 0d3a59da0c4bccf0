/*
 * Checks the parameter from its three sides: the holder, the listeners and the host face. The
 * fixture builds a gain parameter with a default of -6 dB and one recording listener; the tests
 * then set values, run the message loop where a notification is due, and compare holder, log and
 * host calls with what they expect. Holders are handed over by unique_ptr while a raw pointer
 * stays behind for looking inside, so that pointer is good only as long as the parameter keeps the
 * holder.
 */
#include <plugins/PluginParameter.h>

#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using ostrel::PluginParameter;

/** A holder the test can read and change behind the parameter's back, and that says when it goes. */
struct WatchedValue : ostrel::AbstractValue<float>
{
    WatchedValue (float initial, bool* deletedFlag) : value (initial), deleted (deletedFlag) {}
    ~WatchedValue() override
    {
        // The flag belongs to the test and is written from here, so it must outlive the parameter
        // that owns the holder; the tests declare it first for that reason.
        if (deleted != nullptr)
            *deleted = true;
    }
    float get() override { return value; }
    void set (float v) override { value = v; }

    float value;
    bool* deleted;
};

// Logs its name at each call, so that several listeners sharing one log show the order in which
// they were called.
struct RecordingListener : PluginParameter::Listener
{
    RecordingListener (std::string nameToUse, std::vector<std::string>& logToUse)
        : name (std::move (nameToUse)), log (logToUse)
    {
    }
    void parameterChanged (PluginParameter*) override { log.push_back (name); }

    std::string name;
    std::vector<std::string>& log;
};

/** What a host hears from the host face. */
struct HostListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    std::vector<float> values;
    std::vector<bool> gestures;
};

// Member order matters: JUCE is initialised before anything else in the fixture and shut down
// last, and the log exists before the listener that keeps a reference to it.
class PluginParameterTest : public ::testing::Test
{
protected:
    /** Gain in dB over 0..1: -60 at 0, 0 at 0.75, 12 at 1. */
    static ostrel::ScaleDescription gainScale()
    {
        // The top is 12 and the range 72, which puts the bottom at 12 - 72 = -60.
        return ostrel::ScaleDescription (12.0f, 72, {0.0f, 0.75f});
    }

    PluginParameter::Ptr makeParameter (std::unique_ptr<ostrel::AbstractValue<float>> holder = nullptr,
                                        bool automatable = true)
    {
        auto parameter = PluginParameter::Ptr (
            new PluginParameter ("Output gain", std::move (holder), -6.0f, gainScale(), automatable));
        parameter->addListener (&listener);
        // addListener has just called the listener once; clearing leaves the tests to count only
        // what they cause themselves.
        log.clear();
        return parameter;
    }

    /** Runs the message loop so that pending notifications arrive. */
    static void deliver() { ostrel::uitest::pump (30); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::vector<std::string> log;
    RecordingListener listener{"listener", log};
};

TEST_F (PluginParameterTest, StartsAtItsDefaultAndShowsTheHostTheNormalisedValue)
{
    bool deleted = false;
    // Starts at 99 so that a default left unwritten would show.
    auto* holder = new WatchedValue (99.0f, &deleted);
    auto parameter = makeParameter (std::unique_ptr<ostrel::AbstractValue<float>> (holder));

    EXPECT_EQ (holder->value, -6.0f) << "the default is written into the holder";
    EXPECT_EQ (parameter->getValue(), -6.0f);
    float current = 0.0f;
    EXPECT_FALSE (parameter->getPendingValue (current));
    EXPECT_EQ (current, -6.0f);
    EXPECT_FALSE (parameter->isObserved()) << "a new parameter is not observed";
    EXPECT_EQ (parameter->getLabel(), "");

    auto& host = parameter->getHostParameter();
    EXPECT_FLOAT_EQ (host.getValue(), 0.75f * 54.0f / 60.0f); // -6 dB lies 54 of 60 dB up the first segment
    // The same sum as for the current value: 0.75 * 54 / 60 = 0.675.
    EXPECT_FLOAT_EQ (host.getDefaultValue(), 0.675f);
    EXPECT_EQ (host.getName (6), "Output");
    EXPECT_EQ (host.getName (100), "Output gain");
    EXPECT_EQ (host.getLabel(), "");
    EXPECT_EQ (host.getValueForText ("-12.5"), -12.5f) << "the plain value, not normalised";
    EXPECT_TRUE (host.isAutomatable());
    // The temporary parameter lives until the end of this statement, and its host face with it, so
    // the face must be questioned within the same expression.
    EXPECT_FALSE (makeParameter (nullptr, false)->getHostParameter().isAutomatable());

    // This was the last reference, so the parameter is deleted here and `holder` dangles from now
    // on.
    parameter = nullptr;
    EXPECT_TRUE (deleted) << "the parameter owns its holder";
}

TEST_F (PluginParameterTest, AChangeBelowTheThirdDecimalChangesNothing)
{
    auto parameter = makeParameter();
    // Off by 0.0009, which still counts as equal: the value is discarded, not stored as a smaller
    // step.
    parameter->setValue (-6.0009f);
    float current = 0.0f;
    EXPECT_FALSE (parameter->getPendingValue (current));
    EXPECT_EQ (current, -6.0f);
    deliver();
    EXPECT_TRUE (log.empty());

    // Measured against the -6.0 that was kept, not against the discarded -6.0009, so the
    // difference is 0.0011 and the value is taken.
    parameter->setValue (-6.0011f);
    EXPECT_TRUE (parameter->getPendingValue (current));
    EXPECT_EQ (current, -6.0011f);
    deliver();
    EXPECT_EQ (log.size(), 1u);
}

TEST_F (PluginParameterTest, ASetValueIsPendingUntilCommitted)
{
    bool deleted = false;
    auto* holder = new WatchedValue (0.0f, &deleted);
    auto parameter = makeParameter (std::unique_ptr<ostrel::AbstractValue<float>> (holder));

    parameter->setValue (3.0f);
    parameter->setValue (4.0f);
    EXPECT_EQ (parameter->getValue(), 4.0f);
    // Until the commit the holder still has the default, although getValue already reports 4.
    EXPECT_EQ (holder->value, -6.0f);
    EXPECT_TRUE (log.empty()) << "listeners hear of changes asynchronously";
    deliver();
    EXPECT_EQ (log.size(), 1u) << "two changes before the message loop ran: one notification";

    parameter->commitPendingValue();
    EXPECT_EQ (holder->value, 4.0f);
    float current = 0.0f;
    EXPECT_FALSE (parameter->getPendingValue (current));

    // Without a pending value the holder speaks; committing again writes nothing.
    holder->value = 7.0f;
    // The packed word still says 4, without the flag, so the 7 can only come from the holder.
    EXPECT_EQ (parameter->getValue(), 7.0f);
    parameter->commitPendingValue();
    EXPECT_EQ (holder->value, 7.0f);
}

TEST_F (PluginParameterTest, UpdateFromTheHolder)
{
    bool deleted = false;
    auto* holder = new WatchedValue (0.0f, &deleted);
    auto parameter = makeParameter (std::unique_ptr<ostrel::AbstractValue<float>> (holder));

    struct Case
    {
        float held;
        bool notify;
        float expectedCurrent;
        size_t expectedNotifications;
    };
    // The cases build on each other with one parameter: -6.0004 leaves the current value at -6.0,
    // then -3.0 replaces it silently, and -2.0 is compared with that -3.0.
    const Case cases[] = {
        {-6.0004f, true, -6.0f, 0}, // the same to the third decimal
        {-3.0f, false, -3.0f, 0},
        {-2.0f, true, -2.0f, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.held);
        log.clear();
        holder->value = c.held;
        parameter->updateFromValueHolder (c.notify);
        float current = 0.0f;
        EXPECT_FALSE (parameter->getPendingValue (current));
        EXPECT_EQ (current, c.expectedCurrent);
        deliver();
        EXPECT_EQ (log.size(), c.expectedNotifications);
    }

    // A pending value is replaced by the holder's.
    parameter->setValue (5.0f);
    holder->value = 1.0f;
    parameter->updateFromValueHolder (false);
    // With the flag cleared this reads the holder; had the 5 stayed pending, it would be returned
    // instead.
    EXPECT_EQ (parameter->getValue(), 1.0f);
    float current = 0.0f;
    EXPECT_FALSE (parameter->getPendingValue (current));
}

TEST_F (PluginParameterTest, ANewHolderTakesTheOldHoldersValue)
{
    bool firstDeleted = false, secondDeleted = false;
    auto parameter = makeParameter (std::make_unique<WatchedValue> (0.0f, &firstDeleted));
    parameter->setValue (2.0f);
    // Committed so that the 2 is in the first holder, which is where setValueHolder takes it from;
    // a value still pending would not be passed on by the swap itself.
    parameter->commitPendingValue();

    auto* second = new WatchedValue (99.0f, &secondDeleted);
    parameter->setValueHolder (std::unique_ptr<ostrel::AbstractValue<float>> (second));
    EXPECT_TRUE (firstDeleted);
    EXPECT_EQ (second->value, 2.0f);
    EXPECT_EQ (parameter->getValue(), 2.0f);

    // None given: a plain holder takes the value over.
    parameter->setValueHolder (nullptr);
    EXPECT_TRUE (secondDeleted);
    // Nothing is pending, so the 2 is read from the new SimpleValue, which must have received it
    // from the second holder.
    EXPECT_EQ (parameter->getValue(), 2.0f);
}

TEST_F (PluginParameterTest, ListenersRunNewestFirstOnTheMessageThread)
{
    auto parameter = makeParameter();
    // The fixture's listener writes to the same log and would mix its name into the sequences
    // below.
    parameter->removeListener (&listener);

    RecordingListener a{"a", log}, b{"b", log}, c{"c", log};
    parameter->addListener (&a);
    EXPECT_EQ (log, (std::vector<std::string>{"a"})) << "adding tells every listener at once";
    parameter->addListener (&b);
    parameter->addListener (&c);
    parameter->addListener (&b);
    // The four additions log a, then b a, then c b a, then c b a once more: adding b again neither
    // moves it nor lists it twice, but still tells everyone.
    EXPECT_EQ (log, (std::vector<std::string>{"a", "b", "a", "c", "b", "a", "c", "b", "a"}))
        << "newest first; a listener already there is not added again";

    log.clear();
    const auto messageThread = juce::Thread::getCurrentThreadId();
    juce::Thread::ThreadID notifiedOn = nullptr;
    struct ThreadListener : PluginParameter::Listener
    {
        juce::Thread::ThreadID* notifiedOn;
        void parameterChanged (PluginParameter*) override
        {
            *notifiedOn = juce::Thread::getCurrentThreadId();
        }
    } threadListener;
    // Filled in before addListener, which calls the listener at once and so writes through this
    // pointer.
    threadListener.notifiedOn = &notifiedOn;
    parameter->addListener (&threadListener);
    log.clear();

    std::thread writer ([&] { parameter->setValue (1.0f); });
    // Joined before the message loop runs, so the value is set and the update requested by the
    // time deliver looks for it.
    writer.join();
    deliver();
    EXPECT_EQ (log, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ (notifiedOn, messageThread);

    // A listener that removes another during the call: the removed one is not called any more.
    struct Remover : PluginParameter::Listener
    {
        PluginParameter* parameter;
        PluginParameter::Listener* victim;
        std::vector<std::string>* log;
        void parameterChanged (PluginParameter*) override
        {
            log->push_back ("remover");
            parameter->removeListener (victim);
        }
    } remover;
    // The fields must be complete before the remover is added, because addListener calls it
    // straight away.
    remover.parameter = parameter.get();
    remover.victim = &b;
    remover.log = &log;
    parameter->removeListener (&threadListener);
    // Added last, the remover is called first, ahead of its victim.
    parameter->addListener (&remover);
    log.clear();
    parameter->setValue (2.0f);
    deliver();
    EXPECT_EQ (log, (std::vector<std::string>{"remover", "c", "a"}));
}

TEST_F (PluginParameterTest, HostValuesAreHeldBackDuringAGesture)
{
    auto parameter = makeParameter();
    auto& host = parameter->getHostParameter();
    HostListener hostListener;
    host.addListener (&hostListener);

    // A direct call to the face, as a host would make it: 1 is denormalised to the top of the
    // scale, 12 dB, and the host listener hears nothing.
    host.setValue (1.0f);
    EXPECT_EQ (parameter->getValue(), 12.0f) << "outside a gesture the host sets the value";

    {
        const PluginParameter::ScopedChangeGesture gesture (*parameter);
        EXPECT_EQ (hostListener.gestures, (std::vector<bool>{true}));

        // Would be -60 dB if it were let through.
        host.setValue (0.0f);
        EXPECT_EQ (parameter->getValue(), 12.0f) << "the host's value is ignored during the gesture";

        // The editor's value reaches the host, normalised.
        parameter->setValue (0.0f);
        EXPECT_EQ (parameter->getValue(), 0.0f);
        ASSERT_EQ (hostListener.values.size(), 1u);
        // 0 dB sits at the 0.75 mark of the scale.
        EXPECT_FLOAT_EQ (hostListener.values[0], 0.75f);
    }
    EXPECT_EQ (hostListener.gestures, (std::vector<bool>{true, false}));

    // The same call that was ignored during the gesture now takes effect, which shows that the
    // gesture's end has cleared the flag.
    host.setValue (0.0f);
    EXPECT_EQ (parameter->getValue(), -60.0f);
    EXPECT_EQ (hostListener.values.size(), 1u) << "outside a gesture the host is not told its own value";
    // The host listener is destroyed before the parameter, being declared after it, so it is taken
    // off the face first.
    host.removeListener (&hostListener);
}

TEST_F (PluginParameterTest, AParameterThatIsNotAutomatableTellsTheHostNothing)
{
    auto parameter = makeParameter (nullptr, false);
    auto& host = parameter->getHostParameter();
    HostListener hostListener;
    host.addListener (&hostListener);
    {
        const PluginParameter::ScopedChangeGesture gesture (*parameter);
        host.setValue (1.0f);
        // The gesture flag is set whether or not the parameter is automatable; only the messages
        // to the host depend on that.
        EXPECT_EQ (parameter->getValue(), -6.0f) << "held back all the same";
        parameter->setValue (3.0f);
    }
    EXPECT_TRUE (hostListener.gestures.empty());
    EXPECT_TRUE (hostListener.values.empty());
    // The editor's value is taken as usual, so the empty host lists above are not the result of a
    // value that was refused.
    EXPECT_EQ (parameter->getValue(), 3.0f);
    host.removeListener (&hostListener);
}

} // namespace
