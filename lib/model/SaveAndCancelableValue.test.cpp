/*
 * Checks the edit buffer, mostly with strings over in-memory stores: edits, saves, cancels,
 * reverts and the calls made to listeners. A helper store keeps a second pointer to the object it
 * hands over, so stored and edited values can be compared after a sequence of operations.
 * Recording listeners may share one log, which shows the order they are called in. Listeners are
 * declared before the value they watch, because its destructor still calls them.
 */
#include <model/SaveAndCancelableValue.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

using Value = ostrel::SaveAndCancelableValue<juce::String>;

// Keeps the value seen at each change and, when given a log, adds a tagged entry to it for each
// event.
struct RecordingValueListener : Value::Listener
{
    explicit RecordingValueListener (std::vector<juce::String>* log = nullptr, juce::String tag = {})
        : events (log), name (std::move (tag))
    {
    }

    void valueChanged (Value& v) override
    {
        seen.push_back (v.getValue());
        if (events != nullptr)
            events->push_back (name + " changed");
        // Runs after the recording, so a callback that removes listeners leaves the entry for the
        // current call in place.
        if (onChange)
            onChange();
    }

    void valueBeingDeleted (Value&) override
    {
        if (events != nullptr)
            events->push_back (name + " deleted");
    }

    std::vector<juce::String>* events;
    juce::String name;
    std::vector<juce::String> seen;
    std::function<void()> onChange;
};

/** A store that the test can read after the value has taken ownership of it. */
struct Store
{
    // Not owned. Set by make() and usable only while the value that took the store is alive.
    ostrel::SimpleValue<juce::String>* raw = nullptr;

    std::unique_ptr<ostrel::AbstractValue<juce::String>> make (const juce::String& initial)
    {
        auto store = ostrel::makeSimpleValue (initial);
        raw = store.get();
        return store;
    }
};

TEST (SimpleValue, StartsAtZeroAndHoldsWhatIsSet)
{
    // The default constructor value-initialises, so a float starts at zero instead of being
    // indeterminate.
    ostrel::SimpleValue<float> f;
    EXPECT_EQ (f.get(), 0.0f);
    f.set (2.5f);
    EXPECT_EQ (f.get(), 2.5f);

    auto s = ostrel::makeSimpleValue (juce::String ("text"));
    EXPECT_EQ (s->get(), "text");
}

// In "esesc" the saves write A and then B and remember S and then A. The cancel sets the edited
// value to the stored B, which it already is, so nobody is notified, and puts A back into the
// store. A second cancel sets the edited value to A, the third notification, and restores S.
TEST (SaveAndCancelableValue, SaveCancelAndRevertTable)
{
    // One row per sequence of operations, starting from a store that holds "S".
    struct Row
    {
        const char* operations; // e: edit to the next letter of `edits`; s: save; c: cancel; r: revert
        const char* edits;
        const char* store;
        const char* edited;
        bool changes;
        int notifications;
    };

    const Row rows[] = {
        {"", "", "S", "S", false, 0},
        {"e", "A", "S", "A", true, 1},
        {"es", "A", "A", "A", false, 1},
        {"eses", "AB", "B", "B", false, 2},
        {"esesc", "AB", "A", "B", true, 2},
        {"esescc", "AB", "S", "A", true, 3},
        {"esesccc", "AB", "S", "A", true, 3}, // an empty history: nothing more to undo
        {"c", "", "S", "S", false, 0},
        {"ec", "A", "S", "A", true, 1}, // cancel undoes saves, not edits
        {"er", "A", "S", "S", false, 2},
        {"esescr", "AB", "A", "A", false, 3},  // revert empties the history ...
        {"esescrc", "AB", "A", "A", false, 3}, // ... so a later cancel does nothing
        {"ss", "", "S", "S", false, 0},        // save without changes
        {"escs", "A", "A", "A", false, 1},     // a cancelled save can be saved again
        {"ee", "AA", "S", "A", true, 1},       // an equal edit notifies nobody
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.operations);
        Store store;
        RecordingValueListener listener; // outlives the value, which tells it of its deletion
        Value value ("name", store.make ("S"));
        value.addListener (&listener);

        // Only 'e' consumes a letter, so a row needs at least as many edits as it has 'e'
        // operations.
        const char* nextEdit = row.edits;
        for (const char* op = row.operations; *op != 0; ++op)
        {
            switch (*op)
            {
            case 'e':
                value.setValue (juce::String::charToString (*nextEdit++));
                break;
            case 's':
                value.save();
                break;
            case 'c':
                value.cancel();
                break;
            case 'r':
                value.revert();
                break;
            default:
                // Returns from the whole test, so an unknown letter also skips the remaining rows.
                FAIL();
            }
        }

        EXPECT_EQ (store.raw->get(), row.store);
        EXPECT_EQ (value.getValue(), row.edited);
        EXPECT_EQ (value.hasChanges(), row.changes);
        EXPECT_EQ (static_cast<int> (listener.seen.size()), row.notifications);
    }
}

// With no store, save, cancel and revert all return early, so the single notification comes from
// setValue.
TEST (SaveAndCancelableValue, WithoutAStoreItHasNoChangesAndSavingDoesNothing)
{
    RecordingValueListener listener;
    Value value ("loose", nullptr);
    value.addListener (&listener);
    EXPECT_EQ (value.getValue(), juce::String());

    value.setValue ("edited");
    EXPECT_FALSE (value.hasChanges());
    value.save();
    value.cancel();
    value.revert();

    EXPECT_EQ (value.getValue(), "edited");
    EXPECT_EQ (listener.seen.size(), 1u);
}

TEST (SaveAndCancelableValue, ListenersNewestFirstWithoutDuplicatesAndToldOfDeletion)
{
    std::vector<juce::String> events;
    RecordingValueListener first (&events, "first"), second (&events, "second"), third (&events, "third");
    {
        Value value ("name", ostrel::makeSimpleValue (juce::String ("S")));
        value.addListener (&first);
        value.addListener (&second);
        value.addListener (&second);
        value.addListener (nullptr);
        value.addListener (&third);

        // The newest removes an older one and itself while being called.
        third.onChange = [&]
        {
            value.removeListener (&first);
            value.removeListener (&third);
        };
        // Calls run from third to first. Here third removes first before its turn comes, so only
        // third and second reach the log.
        value.setValue ("A");
        EXPECT_EQ (events, (std::vector<juce::String>{"third changed", "second changed"}));

        events.clear();
        value.setValue ("B");
        EXPECT_EQ (events, (std::vector<juce::String>{"second changed"}));
        events.clear();
    }
    // The value was destroyed at the end of the block, and its destructor told the one listener
    // still registered.
    EXPECT_EQ (events, (std::vector<juce::String>{"second deleted"}));
}

TEST (SaveAndCancelableValue, NotifyListenersTellsEveryListenerOfTheUnchangedValue)
{
    std::vector<juce::String> events;
    RecordingValueListener first (&events, "first"), second (&events, "second");
    Value value ("name", ostrel::makeSimpleValue (juce::String ("S")));
    value.addListener (&first);
    value.addListener (&second);

    // The newest removes itself while being called; the older one is still told.
    second.onChange = [&] { value.removeListener (&second); };
    value.notifyListeners();

    EXPECT_EQ (events, (std::vector<juce::String>{"second changed", "first changed"}));
    EXPECT_EQ (first.seen, (std::vector<juce::String>{"S"}));
    EXPECT_FALSE (value.hasChanges());

    events.clear();
    value.notifyListeners();
    EXPECT_EQ (events, (std::vector<juce::String>{"first changed"}));
}

TEST (SaveAndCancelableValue, FilesCompareByPath)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory);
    ostrel::SaveAndCancelableValue<juce::File> value (
        "folder", std::make_unique<ostrel::SimpleValue<juce::File>> (root.getChildFile ("a")));

    // A separately built File with the same path equals the current one, so setValue returns
    // early. Paths alone are compared, and neither file has to exist.
    value.setValue (root.getChildFile ("a"));
    EXPECT_FALSE (value.hasChanges());
    value.setValue (root.getChildFile ("b"));
    EXPECT_TRUE (value.hasChanges());
    value.save();
    EXPECT_FALSE (value.hasChanges());
    // The store goes back to a while the edited value stays b, so the two differ again.
    value.cancel();
    EXPECT_EQ (value.getValue(), root.getChildFile ("b"));
    EXPECT_TRUE (value.hasChanges());
}

} // namespace
