/*
 * Drives a parameter whose plain values are ten times its normalised ones, and checks conversion,
 * change polling, ignored calls, listener delivery and allocation. Polling and host callbacks are
 * checked right after a call. Listener callbacks need deliver(), which runs the message loop,
 * since they arrive through an asynchronous update. Comparisons on exact floats hold because both
 * sides go through the same single-precision steps or round to the same value.
 */
#include <plugins/AudioParameterFloat.h>

#include <dsp/vector/testing/AllocationCounter.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <tuple>
#include <vector>

namespace
{

using ostrel::AudioParameterFloat;

// Appends its id and both values to a log it shares by reference with other listeners, so the log
// shows the order between them as well as the values. The log has to outlive the listener.
struct RecordingFloatListener : AudioParameterFloat::Listener
{
    RecordingFloatListener (int idToUse, std::vector<std::tuple<int, float, float>>& logToUse)
        : id (idToUse), log (logToUse)
    {
    }
    void parameterChanged (AudioParameterFloat*, float normalised, float plain) override
    {
        log.emplace_back (id, normalised, plain);
    }

    int id;
    std::vector<std::tuple<int, float, float>>& log;
};

class AudioParameterFloatTest : public ::testing::Test
{
protected:
    /** Plain values ten times the normalised ones; the converter itself does not limit them. */
    static std::unique_ptr<AudioParameterFloat> makeParameter (float defaultPlain = 2.5f, int numSteps = 0)
    {
        // convertBack divides by the factor, so the default plain value 2.5 starts the parameter
        // at 0.25.
        return std::make_unique<AudioParameterFloat> (
            "Drive", defaultPlain, "dB", true, std::make_unique<ostrel::MultiplyingConverter<float>> (10.0f),
            numSteps);
    }

    static void deliver() { ostrel::uitest::pump (30); }

    // As a fixture member it is created before a test body and destroyed after it, so parameters
    // local to the body live while the message system exists.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST_F (AudioParameterFloatTest, ConvertsThroughItsConverter)
{
    const auto parameter = makeParameter();
    EXPECT_EQ (parameter->getValue(), 0.25f);
    EXPECT_EQ (parameter->getDefaultValue(), 0.25f);
    EXPECT_EQ (parameter->getPlainValue(), 2.5f);
    EXPECT_EQ (parameter->getMinimum(), 0.0f);
    EXPECT_EQ (parameter->getMaximum(), 10.0f);
    EXPECT_EQ (parameter->getText (0.75f, 100), "7.5");
    EXPECT_EQ (parameter->getValueForText ("4"), 0.4f);
    EXPECT_EQ (parameter->getName (3), "Dri");
    EXPECT_EQ (parameter->getLabel(), "dB");
    EXPECT_TRUE (parameter->isAutomatable());

    // A default beyond the range is limited to 0..1 once normalised.
    EXPECT_EQ (makeParameter (20.0f)->getValue(), 1.0f);
    // 20 / 10 is 2, which is limited to 1; the default is limited separately from the current
    // value, so both are checked.
    EXPECT_EQ (makeParameter (20.0f)->getDefaultValue(), 1.0f);
    EXPECT_EQ (makeParameter (-5.0f)->getValue(), 0.0f);

    EXPECT_EQ (makeParameter (1.0f, 0)->getNumSteps(), std::numeric_limits<int>::max()) << "continuous";
    EXPECT_EQ (makeParameter (1.0f, 5)->getNumSteps(), 5);
}

TEST_F (AudioParameterFloatTest, EachChangeIsTakenOnce)
{
    const auto parameter = makeParameter();
    float value = -1.0f;
    // The change flag starts at 1, so a polling reader picks up the initial value without a
    // special case.
    EXPECT_TRUE (parameter->getChangedValue (value)) << "a new parameter counts as changed";
    EXPECT_EQ (value, 0.25f);
    EXPECT_FALSE (parameter->getChangedValue (value));

    parameter->setValue (0.25f);
    // The flag was already taken through getChangedValue above, and setting 0.25 again does not
    // raise it, so the plain getter finds nothing either.
    EXPECT_FALSE (parameter->getChangedPlainValue (value)) << "the same value is no change";

    parameter->setValue (1.5f);
    EXPECT_EQ (parameter->getValue(), 1.0f) << "limited to 0..1";
    EXPECT_TRUE (parameter->getChangedPlainValue (value));
    EXPECT_EQ (value, 10.0f);
    EXPECT_FALSE (parameter->getChangedPlainValue (value));

    // The value goes from 1 to the clamped 0, a real change even though the input lay outside the
    // range.
    parameter->setValue (-0.5f);
    EXPECT_TRUE (parameter->getChangedValue (value));
    EXPECT_EQ (value, 0.0f);
}

TEST_F (AudioParameterFloatTest, IgnoreNextSetValuesIgnoresOneCallFewer)
{
    for (const int count : {0, 1, 2, 3, 5})
    {
        SCOPED_TRACE (count);
        const auto parameter = makeParameter();
        parameter->ignoreNextSetValues (count);

        // Counts 0 and 1 both ignore nothing: 0 skips the counting branch, and 1 is used up by the
        // call that applies. A count of 3 ignores two calls.
        const int ignored = std::max (count - 1, 0);
        for (int i = 0; i < ignored; ++i)
        {
            parameter->setValue (0.9f);
            EXPECT_EQ (parameter->getValue(), 0.25f) << "call " << i + 1 << " is ignored";
        }
        parameter->setValue (0.9f);
        EXPECT_EQ (parameter->getValue(), 0.9f) << "the next one applies";
        parameter->setValue (0.1f);
        EXPECT_EQ (parameter->getValue(), 0.1f) << "and so do the ones after it";
    }
}

TEST_F (AudioParameterFloatTest, ListenersHearTheLatestValueNewestFirstOnTheMessageThread)
{
    const auto parameter = makeParameter();
    std::vector<std::tuple<int, float, float>> log;
    RecordingFloatListener first (1, log), second (2, log);
    parameter->addListener (&first);
    parameter->addListener (&second);
    // Adding the first listener again neither duplicates it nor moves it ahead of the second, as
    // the expected log shows.
    parameter->addListener (&first);

    // Both values are set from another thread before messages run here, so the two triggers merge
    // into one update that carries 0.6.
    std::thread writer (
        [&]
        {
            parameter->setValue (0.2f);
            parameter->setValue (0.6f);
        });
    writer.join();
    EXPECT_TRUE (log.empty());
    deliver();
    using Entry = std::tuple<int, float, float>;
    EXPECT_EQ (log, (std::vector<Entry>{{2, 0.6f, 6.0f}, {1, 0.6f, 6.0f}}));

    log.clear();
    parameter->removeListener (&second);
    // No value changes here; the update is triggered directly, and the removed second listener no
    // longer appears.
    parameter->triggerUpdate();
    deliver();
    EXPECT_EQ (log, (std::vector<Entry>{{1, 0.6f, 6.0f}}));
    parameter->removeListener (&first);
}

TEST_F (AudioParameterFloatTest, APlainValueSetFromTheEditorReachesTheHost)
{
    const auto parameter = makeParameter();
    // This is the framework's own listener type, distinct from AudioParameterFloat::Listener; the
    // pointer type selects the matching addListener overload.
    struct HostListener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    } host;
    parameter->addListener (&host);

    parameter->setPlainValueNotifyingHost (7.5f);
    EXPECT_EQ (parameter->getValue(), 0.75f);
    // The host's listener is called during the set itself, so no deliver() is needed.
    EXPECT_EQ (host.values, (std::vector<float>{0.75f}));
    parameter->removeListener (&host);
}

TEST_F (AudioParameterFloatTest, SetValueAllocatesNothingOnceAnUpdateIsPending)
{
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                   "setValue must not take a lock");
    const auto parameter = makeParameter();
    // Posting a message may allocate, so it happens before the probe is made. Messages aren't run
    // in this test, so the update stays pending and later triggers post nothing new.
    parameter->setValue (0.5f); // posts the one update message

    const ostftest::AllocationProbe probe;
    // Neighbouring values differ, also at the wrap from 0.99 to 0 and from the initial 0.5, so
    // each call takes the full path instead of returning early as unchanged.
    for (int i = 0; i < 1000; ++i)
        parameter->setValue (static_cast<float> (i % 100) / 100.0f);
    probe.expectNone ("AudioParameterFloat::setValue");
}

} // namespace
