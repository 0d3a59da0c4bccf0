/*
 * Checks that reads are converted and current, that writes are dropped, that several changes
 * arrive as one posted notice, and that the adapter goes with its last value. Notices are counted
 * before and after serveQueuedMessages, which separates what happens at once from what waits for
 * the message loop.
 */
#include "ValueSourceAdapter.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::modeltest::serveQueuedMessages;

struct CountingListener : juce::Value::Listener
{
    void valueChanged (juce::Value&) override { ++notices; }
    int notices = 0;
};

juce::var withUnit (const juce::var& v)
{
    return v.toString() + " BPM";
}

struct ValueSourceAdapterTest : GuiTest
{
    juce::Value source{juce::var (120)};
};

TEST_F (ValueSourceAdapterTest, ShowsTheSourceThroughItsConverterAndFollowsIt)
{
    auto shown = ostrel::makeValueSourceAdapterValue (source, withUnit);
    EXPECT_EQ (shown.toString(), "120 BPM");

    source = 96;
    // No message is served before this: the read itself converts the source, so it is current
    // without a notice.
    EXPECT_EQ (shown.toString(), "96 BPM");
}

TEST_F (ValueSourceAdapterTest, WritesChangeNeitherTheSourceNorTheShownText)
{
    juce::Label label;
    label.getTextValue().referTo (ostrel::makeValueSourceAdapterValue (source, withUnit));
    serveQueuedMessages();
    ASSERT_EQ (label.getText(), "120 BPM");

    // Writes by two routes, through the label's own text and straight into the value it refers to;
    // both end in the adapter's setValue, which does nothing.
    label.setText ("999", juce::sendNotificationSync);
    label.getTextValue() = "998";
    serveQueuedMessages();

    EXPECT_EQ (source.getValue(), juce::var (120));
    EXPECT_EQ (label.getText(), "120 BPM");
}

TEST_F (ValueSourceAdapterTest, SeveralSourceChangesGiveOneNoticeOneLoopTurnLater)
{
    auto shown = ostrel::makeValueSourceAdapterValue (source, withUnit);
    CountingListener listener;
    shown.addListener (&listener);

    source = 100;
    source = 101;
    source = 102;
    EXPECT_EQ (listener.notices, 0) << "the users hear of it on the message loop, not at once";

    serveQueuedMessages();
    EXPECT_EQ (listener.notices, 1);
    EXPECT_EQ (shown.toString(), "102 BPM");

    serveQueuedMessages();
    EXPECT_EQ (listener.notices, 1) << "nothing more without a change";

    source = 103;
    serveQueuedMessages();
    EXPECT_EQ (listener.notices, 2);
    // The listener is declared after `shown` and destroyed before it, so it has to be taken off
    // here.
    shown.removeListener (&listener);
}

TEST_F (ValueSourceAdapterTest, LivesAsLongAsAValueRefersToItAndThenLeavesTheSource)
{
    CountingListener listener;
    {
        auto shown = ostrel::makeValueSourceAdapterValue (source, withUnit);
        juce::Value copy (shown);
        shown.addListener (&listener);
        shown.removeListener (&listener);
        {
            // A third reference that ends at once; the other two must keep the adapter alive for
            // the read below.
            const juce::Value last (copy);
        }
        EXPECT_EQ (copy.toString(), "120 BPM");
    }
    // The adapter is gone with its last value; a change of the source reaches nobody and nothing breaks.
    source = 80;
    serveQueuedMessages();
    EXPECT_EQ (listener.notices, 0);
}

} // namespace
