/*
 * Checks how a component comes to own a look-and-feel, using a component that counts its change
 * callbacks and a look-and-feel that raises a flag in its destructor. Each test hands over the
 * look-and-feel, destroys the component, then serves the queued messages and reads the flag. The
 * deletion runs from that queue, so the flag is meaningful only after the loop has been served.
 */
#include <ui/async/ComponentOwnedLookAndFeel.h>
#include <model/ModelTestSupport.h>

#include <gtest/gtest.h>

namespace
{
struct CountingComponent : juce::Component
{
    void lookAndFeelChanged() override { ++changes; }
    int changes = 0;
};

struct RecordedLookAndFeel : juce::LookAndFeel_V4
{
    explicit RecordedLookAndFeel (bool& deletedFlag) : deleted (deletedFlag) {}
    ~RecordedLookAndFeel() override { deleted = true; }
    // Refers to the test's own variable, which can still be read once this object is gone; it must
    // outlive the object.
    bool& deleted;
};

class ComponentOwnedLookAndFeel : public ::testing::Test
{
protected:
    static void runMessageLoopOnce() { ostrel::modeltest::serveQueuedMessages(); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

TEST_F (ComponentOwnedLookAndFeel, ANewLookAndFeelIsSetAndOutlivesTheComponentUntilTheLoopRuns)
{
    bool deleted = false;
    auto component = std::make_unique<CountingComponent>();
    auto lookAndFeel = std::make_unique<RecordedLookAndFeel> (deleted);
    // The move below empties the unique_ptr, so the address is kept for the later checks.
    auto* raw = lookAndFeel.get();

    ostrel::setComponentOwnedLookAndFeel (*component, std::move (lookAndFeel));
    EXPECT_EQ (&component->getLookAndFeel(), raw);
    EXPECT_EQ (component->changes, 1);

    component.reset();
    EXPECT_FALSE (deleted);
    raw->setColour (juce::Label::textColourId, juce::Colours::red); // still alive: ASan would object
    runMessageLoopOnce();
    EXPECT_TRUE (deleted);
}

TEST_F (ComponentOwnedLookAndFeel, TheCurrentLookAndFeelSendsNoChangeButBecomesOwned)
{
    bool deleted = false;
    auto lookAndFeel = std::make_unique<RecordedLookAndFeel> (deleted);
    auto component = std::make_unique<CountingComponent>();
    // Accounts for the one change; the handover below sets the same pointer, so the count stays at
    // 1.
    component->setLookAndFeel (lookAndFeel.get());
    ASSERT_EQ (component->changes, 1);

    ostrel::setComponentOwnedLookAndFeel (*component, std::move (lookAndFeel));
    EXPECT_EQ (component->changes, 1);

    component.reset();
    runMessageLoopOnce();
    EXPECT_TRUE (deleted);
}

TEST_F (ComponentOwnedLookAndFeel, ChildrenLetGoOfTheLookAndFeelBeforeItDies)
{
    bool deleted = false;
    auto parent = std::make_unique<juce::Component>();
    // On the stack because the parent doesn't own its children: it survives the parent's reset.
    juce::Component child;
    parent->addAndMakeVisible (child);
    ostrel::setComponentOwnedLookAndFeel (*parent, std::make_unique<RecordedLookAndFeel> (deleted));
    // The child has no look-and-feel of its own, so the lookup climbs to the parent's.
    EXPECT_TRUE (dynamic_cast<RecordedLookAndFeel*> (&child.getLookAndFeel()) != nullptr);

    parent.reset();
    runMessageLoopOnce();
    EXPECT_TRUE (deleted);
    // The orphaned child falls back to the default look-and-feel instead of a dangling one.
    EXPECT_TRUE (dynamic_cast<RecordedLookAndFeel*> (&child.getLookAndFeel()) == nullptr);
}
} // namespace
