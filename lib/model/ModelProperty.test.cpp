/*
 * Checks typed tree properties and their listeners against real juce trees and undo managers. A
 * typical case builds a property on a fresh tree, changes it through set, the tree itself or an
 * undo, then compares the tree's var, get() and what a RecordingPropertyListener noted. The
 * type-parameterised tests take their values from Sample, so one body covers four value types.
 * Listeners are declared after the properties they subscribe to, which destroys them first, while
 * the properties they must leave still exist.
 */
#include <model/ModelProperty.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{

const juce::Identifier treeType ("MIXER");
const juce::Identifier keyA ("level");
const juce::Identifier keyB ("balance");

/** Records every spec it is told about, and can run an action inside the notification. */
struct RecordingPropertyListener : ostrel::ModelPropertyListener
{
    // Several listeners can share one vector, which then shows the order of calls across them. The
    // vector is not owned and must outlive the notifications.
    explicit RecordingPropertyListener (std::vector<RecordingPropertyListener*>* sharedOrder = nullptr)
        : order (sharedOrder)
    {
    }

    // Records before running the action, so whatever a nested change adds to the shared vector
    // comes after this listener's own entry.
    void propertyChanged (const ostrel::ModelPropertySpec& spec) override
    {
        specs.push_back (spec);
        if (order != nullptr)
            order->push_back (this);
        // Calling an empty std::function would throw, and many tests set no action.
        if (onChange)
            onChange();
    }

    // Each entry copies the tree handle and key, not the value, so a value read through it later
    // is the current one.
    std::vector<ostrel::ModelPropertySpec> specs;
    std::vector<RecordingPropertyListener*>* order;
    std::function<void()> onChange;
};

/** Counts the tree's own change messages for one key. */
struct TreeWriteCounter : juce::ValueTree::Listener
{
    // JUCE registers listeners on one ValueTree handle, not on the data it shares. The counter
    // therefore adds and removes itself on its own member, a copy that refers to the same tree as
    // the caller's.
    TreeWriteCounter (juce::ValueTree t, const juce::Identifier& k) : tree (t), key (k)
    {
        tree.addListener (this);
    }
    ~TreeWriteCounter() override { tree.removeListener (this); }

    // Ignores which tree changed, so the same key in a child tree would count as well. A removal
    // of the key also arrives here.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
    {
        if (id == key)
            ++writes;
    }

    juce::ValueTree tree;
    juce::Identifier key;
    int writes = 0;
};

// ValueTree equality means the same underlying tree, not equal content. This is stricter than the
// ordering of specs, under which two trees of one type with the same key are equivalent.
bool sameSpec (const ostrel::ModelPropertySpec& a, const ostrel::ModelPropertySpec& b)
{
    return a.tree == b.tree && a.property == b.property;
}

// ---------------------------------------------------------------------------------------------------------
// Per value type: two distinct sample values, the var kind a write stores, and how to compare results.

template <typename T> struct Sample;

template <> struct Sample<int>
{
    static int a() { return -42; }
    static int b() { return 7; }
    static bool storedKindIsRight (const juce::var& v) { return v.isInt(); }
    // A string var, so reading it as an int has to parse the text: "123" gives 123.
    static juce::var foreign() { return "123"; }
    static int fromForeign() { return 123; }
    static bool same (int x, int y) { return x == y; }
};

template <> struct Sample<long long>
{
    // Both samples lie outside the 32-bit range (the largest int is 2147483647), so a conversion
    // that passed through int would change them.
    static long long a() { return 5000000000LL; }
    static long long b() { return -9000000000LL; }
    static bool storedKindIsRight (const juce::var& v) { return v.isInt64(); }
    // Converting the double to an integer drops the fraction, so 12.9 reads as 12.
    static juce::var foreign() { return 12.9; }
    static long long fromForeign() { return 12; }
    static bool same (long long x, long long y) { return x == y; }
};

template <> struct Sample<double>
{
    static double a() { return 0.25; }
    static double b() { return -1.5e10; }
    static bool storedKindIsRight (const juce::var& v) { return v.isDouble(); }
    // An int var here, to show that a stored whole number still reads as a double.
    static juce::var foreign() { return 3; }
    static double fromForeign() { return 3.0; }
    static bool same (double x, double y) { return x == y; }
};

template <> struct Sample<juce::RelativeTime>
{
    static juce::RelativeTime a() { return juce::RelativeTime::seconds (1.5); }
    // Stored as seconds, so this becomes 0.25 in the tree. That value and 1.5 are exact in binary,
    // which lets the tests compare with == and no tolerance.
    static juce::RelativeTime b() { return juce::RelativeTime::milliseconds (250); }
    static bool storedKindIsRight (const juce::var& v) { return v.isDouble(); }
    static juce::var foreign() { return "2.5"; }
    static juce::RelativeTime fromForeign() { return juce::RelativeTime::seconds (2.5); }
    static bool same (juce::RelativeTime x, juce::RelativeTime y) { return x.inSeconds() == y.inSeconds(); }
};

// Reads any numeric var as a double, so a single expectation works for all the value types. The
// samples are small enough to be exact as doubles.
double storedNumber (const juce::var& v)
{
    return static_cast<double> (v);
}

double asNumber (int v)
{
    return v;
}
double asNumber (long long v)
{
    return static_cast<double> (v);
}
double asNumber (double v)
{
    return v;
}
// Uses seconds because that is the unit the traits store.
double asNumber (juce::RelativeTime v)
{
    return v.inSeconds();
}

// Holds no state; it only gives the typed tests a suite to be instantiated from, once per entry in
// ValueTypes.
template <typename T> class ModelPropertyTypes : public ::testing::Test
{
};

using ValueTypes = ::testing::Types<int, long long, double, juce::RelativeTime>;
TYPED_TEST_SUITE (ModelPropertyTypes, ValueTypes);

TYPED_TEST (ModelPropertyTypes, StoresReadsAndConvertsEveryValueType)
{
    using T = TypeParam;
    using S = Sample<T>;

    juce::ValueTree tree (treeType);
    juce::UndoManager undo;

    // The tree lacks the key and write-default is on, so the constructor writes a() through the
    // undo manager as one action.
    ostrel::ModelProperty<T> prop (tree, keyA, &undo, S::a(), true, ostrel::Optional<T>());
    ASSERT_TRUE (tree.hasProperty (keyA)) << "write-default writes at construction";
    EXPECT_TRUE (S::storedKindIsRight (tree[keyA]));
    EXPECT_EQ (storedNumber (tree[keyA]), asNumber (S::a()));
    EXPECT_TRUE (undo.canUndo()) << "the default is written through the undo manager";
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);

    prop.set (S::b());
    EXPECT_TRUE (S::storedKindIsRight (tree[keyA]));
    EXPECT_EQ (storedNumber (tree[keyA]), asNumber (S::b()));
    EXPECT_TRUE (S::same (prop.get(), S::b()));

    // Another var type is converted by the var's own rules, never rejected.
    tree.setProperty (keyA, S::foreign(), nullptr);
    // The direct tree write reaches the property through its tree callback, which converts the var
    // again and refreshes the cache that get() returns.
    EXPECT_TRUE (S::same (prop.get(), S::fromForeign()));

    // The short form: zero default, nothing written.
    juce::ValueTree other (treeType);
    // The default is T{}, which is 0 for the numbers and zero seconds for RelativeTime.
    ostrel::ModelProperty<T> shortForm (other, keyA, nullptr);
    EXPECT_FALSE (other.hasProperty (keyA));
    EXPECT_EQ (asNumber (shortForm.get()), 0.0);
}

TYPED_TEST (ModelPropertyTypes, AnEqualValueWritesNothing)
{
    using T = TypeParam;
    using S = Sample<T>;

    juce::ValueTree tree (treeType);
    // With write-default off the cache starts as a() although the tree lacks the key. Setting a()
    // therefore compares equal and leaves the key absent.
    ostrel::ModelProperty<T> prop (tree, keyA, nullptr, S::a(), false, ostrel::Optional<T>());
    RecordingPropertyListener listener;
    listener.listenTo (prop);
    TreeWriteCounter counter (tree, keyA);

    prop.set (S::a());
    EXPECT_EQ (counter.writes, 0) << "the default is the cached value";
    EXPECT_FALSE (tree.hasProperty (keyA));

    prop.set (S::b());
    prop.set (S::b());
    // The first set(b) updates the cache and writes; the second finds value and cache equal and
    // returns before the tree, hence one write and one notification.
    EXPECT_EQ (counter.writes, 1);
    EXPECT_EQ (listener.specs.size(), 1u);
}

// ---------------------------------------------------------------------------------------------------------

TEST (ModelProperty, NaNAlwaysWritesAndNotifies)
{
    juce::ValueTree tree (treeType);
    ostrel::ModelProperty<double> prop (tree, keyA, nullptr);
    RecordingPropertyListener listener;
    listener.listenTo (prop);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    prop.set (nan);
    // A NaN is not equal to itself, so the traits report a difference from the cached NaN and the
    // same value is written again.
    prop.set (nan);

    EXPECT_EQ (listener.specs.size(), 2u);
    EXPECT_TRUE (std::isnan (prop.get()));
    EXPECT_TRUE (std::isnan (static_cast<double> (tree[keyA])));
}

TEST (ModelProperty, WriteDefaultOffReadsTheDefaultWithoutWriting)
{
    juce::ValueTree tree (treeType);
    juce::UndoManager undo;
    ostrel::ModelProperty<int> prop (tree, keyA, &undo, 17, false, ostrel::Optional<int>());
    EXPECT_EQ (prop.get(), 17);
    EXPECT_FALSE (tree.hasProperty (keyA));
    EXPECT_FALSE (undo.canUndo());

    // A tree that already holds the key keeps its value, even with write-default on.
    tree.setProperty (keyB, 3, nullptr);
    // The constructor writes a default only when the key is missing. Here it reads 3, ignores 17
    // and leaves the undo history empty.
    ostrel::ModelProperty<int> present (tree, keyB, &undo, 17, true, ostrel::Optional<int>());
    EXPECT_EQ (present.get(), 3);
    EXPECT_FALSE (undo.canUndo());
}

TEST (ModelProperty, RemovingTheKeyRestoresTheDefault)
{
    for (const bool writeDefault : {true, false})
    {
        SCOPED_TRACE (writeDefault ? "write-default on" : "write-default off");
        juce::ValueTree tree (treeType);
        ostrel::ModelProperty<int> prop (tree, keyA, nullptr, 5, writeDefault, ostrel::Optional<int>());
        RecordingPropertyListener listener;
        listener.listenTo (prop);
        // Moves both cache and tree off the default, so the later return to 5 can only come from
        // the removal.
        prop.set (9);

        int heard = -1;
        // Set after the write above, so only the removal triggers it. It shows that the cache
        // already holds the default when listeners are called; -1 would mean that none was.
        listener.onChange = [&] { heard = prop.get(); };
        // With write-default on, the callback puts 5 back into the tree while detached from it;
        // with it off, the key stays absent and readFromTree supplies 5.
        tree.removeProperty (keyA, nullptr);

        EXPECT_EQ (heard, 5);
        EXPECT_EQ (prop.get(), 5);
        EXPECT_EQ (tree.hasProperty (keyA), writeDefault);
        if (writeDefault)
        {
            EXPECT_EQ (static_cast<int> (tree[keyA]), 5);
        }
    }
}

TEST (ModelProperty, WriteToTreeResetsThroughTheUndoManager)
{
    for (const bool writeDefault : {true, false})
    {
        SCOPED_TRACE (writeDefault ? "write-default on" : "write-default off");
        juce::ValueTree tree (treeType);
        juce::UndoManager undo;
        ostrel::ModelProperty<int> prop (tree, keyA, &undo, 5, writeDefault, ostrel::Optional<int>());
        // Separates the default written at construction, then the set, then the reset into
        // transactions of their own, so that the one undo below reverts the reset alone.
        undo.beginNewTransaction();
        prop.set (9);
        undo.beginNewTransaction();

        // Either writes 5 or removes the key, depending on write-default. Both go through the undo
        // manager, so undoing brings back 9 in both rounds.
        prop.writeToTree();
        EXPECT_EQ (prop.get(), 5);
        EXPECT_EQ (tree.hasProperty (keyA), writeDefault);

        undo.undo();
        EXPECT_EQ (prop.get(), 9);
        EXPECT_EQ (static_cast<int> (tree[keyA]), 9);
    }
}

TEST (ModelProperty, UndoRestoresTheValueAndNotifies)
{
    juce::ValueTree tree (treeType);
    juce::UndoManager undo;
    ostrel::ModelProperty<double> prop (tree, keyA, &undo, 0.5, true, ostrel::Optional<double>());
    RecordingPropertyListener listener;
    // Subscribed after construction, so the default's own write is not among the counted
    // notifications.
    listener.listenTo (prop);

    undo.beginNewTransaction();
    prop.set (0.75);
    ASSERT_EQ (listener.specs.size(), 1u);

    // The undo manager changes the tree, not the property. The property learns of it through the
    // tree callback, which reloads the cache and then notifies.
    undo.undo();
    EXPECT_EQ (prop.get(), 0.5);
    EXPECT_EQ (static_cast<double> (tree[keyA]), 0.5);
    ASSERT_EQ (listener.specs.size(), 2u);
    EXPECT_TRUE (sameSpec (listener.specs.back(), prop));

    undo.redo();
    EXPECT_EQ (prop.get(), 0.75);
    EXPECT_EQ (listener.specs.size(), 3u);
}

TEST (ModelProperty, SetUsesTheGivenUndoManagerBeforeItsOwn)
{
    juce::ValueTree tree (treeType);
    juce::UndoManager own, given;
    ostrel::ModelProperty<int> prop (tree, keyA, &own);

    prop.set (1, &given);
    EXPECT_TRUE (given.canUndo());
    EXPECT_FALSE (own.canUndo());

    // Without an argument the undo manager is null, which set takes as "use the property's own".
    // Passing null is therefore no way to bypass the history.
    prop.set (2);
    EXPECT_TRUE (own.canUndo());
}

TEST (ModelProperty, AWriteOutsideTheUndoHistoryIsHeardAndKeepsWhatCanBeRedone)
{
    juce::ValueTree tree (treeType);
    juce::UndoManager undo;
    ostrel::ModelProperty<int> done (tree, keyA, &undo), animated (tree, keyB, &undo);
    RecordingPropertyListener listener;
    listener.listenTo (animated);

    undo.beginNewTransaction();
    done.set (1);
    undo.undo();
    // Goes to the tree with no undo manager. A new action performed through the manager would drop
    // the undone set(1) from what can be redone.
    animated.setOutsideUndoHistory (7);
    EXPECT_EQ (animated.get(), 7);
    EXPECT_EQ (static_cast<int> (tree[keyB]), 7);
    EXPECT_EQ (listener.specs.size(), 1u);

    ASSERT_TRUE (undo.canRedo());
    undo.redo();
    EXPECT_EQ (done.get(), 1);
    // Undoing the user's change leaves the other value where it was put.
    undo.undo();
    // The write of 7 was never part of a transaction, so undoing set(1) again has nothing to
    // revert for this key.
    EXPECT_EQ (animated.get(), 7);
}

TEST (ModelProperty, UndoingTheDefaultWriteKeepsTheDefaultInTheTree)
{
    // The construction write is undoable; undoing it removes the key, which a write-default property
    // puts straight back, so the tree never lacks it.
    juce::ValueTree tree (treeType);
    juce::UndoManager undo;
    ostrel::ModelProperty<int> prop (tree, keyA, &undo, 4, true, ostrel::Optional<int>());
    RecordingPropertyListener listener;
    listener.listenTo (prop);

    // Undo removes the key, and the tree callback writes 4 back directly because the manager is
    // busy undoing. The property is detached from the tree during that write, so its listener
    // hears one change, not two.
    undo.undo();

    EXPECT_TRUE (tree.hasProperty (keyA));
    EXPECT_EQ (static_cast<int> (tree[keyA]), 4);
    EXPECT_EQ (prop.get(), 4);
    EXPECT_EQ (listener.specs.size(), 1u);
}

TEST (ModelProperty, AnOverrideHidesTheTreeButChangesStillNotify)
{
    juce::ValueTree tree (treeType);
    tree.setProperty (keyA, 10, nullptr);
    // The cache starts at the tree's 10, while get() returns 99. The key exists, so write-default
    // has nothing to add.
    ostrel::ModelProperty<int> prop (tree, keyA, nullptr, 0, true, ostrel::Optional<int> (99));
    RecordingPropertyListener listener;
    listener.listenTo (prop);

    EXPECT_EQ (prop.get(), 99);
    // Changes the cache to 20 and stops before the tree. Notifications come from the tree
    // callback, so listeners hear nothing either.
    prop.set (20);
    EXPECT_EQ (static_cast<int> (tree[keyA]), 10) << "an override never writes";
    EXPECT_EQ (prop.get(), 99);
    EXPECT_TRUE (listener.specs.empty());

    // A write by someone else still refreshes the cache and notifies, although get() keeps
    // returning 99. A listener that needs the stored value has to call readFromTree().
    tree.setProperty (keyA, 30, nullptr);
    EXPECT_EQ (listener.specs.size(), 1u);
    EXPECT_EQ (prop.get(), 99);
    EXPECT_EQ (prop.readFromTree(), 30);
}

TEST (ModelProperty, TwoPropertiesOnOneKeyFollowEachOther)
{
    juce::ValueTree tree (treeType);
    ostrel::ModelProperty<int> first (tree, keyA, nullptr);
    ostrel::ModelProperty<int> second (tree, keyA, nullptr);
    RecordingPropertyListener listener;
    listener.listenTo (second);

    // The two properties know nothing of each other. The first writes to the shared tree, and the
    // second hears the tree's callback, updates its own cache and notifies its own listeners.
    first.set (12);

    EXPECT_EQ (second.get(), 12);
    ASSERT_EQ (listener.specs.size(), 1u);
    EXPECT_TRUE (sameSpec (listener.specs[0], second));
}

TEST (ModelProperty, ChangesOfOtherKeysAndChildTreesAreIgnored)
{
    juce::ValueTree tree (treeType);
    juce::ValueTree child ("CHILD");
    tree.appendChild (child, nullptr);
    ostrel::ModelProperty<int> prop (tree, keyA, nullptr);
    RecordingPropertyListener listener;
    listener.listenTo (prop);

    tree.setProperty (keyB, 1, nullptr);
    // JUCE also reports a child's property changes to listeners on its parents. The key matches
    // here, so only the comparison of trees keeps this change out.
    child.setProperty (keyA, 2, nullptr);

    EXPECT_TRUE (listener.specs.empty());
    EXPECT_EQ (prop.get(), 0);
}

TEST (ModelProperty, AnInvalidTreeReadsTheDefaultAndWritesNothing)
{
    juce::UndoManager undo;
    // Write-default is on, but the constructor writes only to a valid tree, so 8 exists only as
    // the default and in the cache.
    ostrel::ModelProperty<int> prop (juce::ValueTree(), keyA, &undo, 8, true, ostrel::Optional<int>());
    EXPECT_EQ (prop.get(), 8);
    prop.set (3);
    prop.writeToTree();
    // With no tree there is no callback to reload the cache, so writeToTree() returns early and
    // leaves it at 3, while readFromTree() gives the default.
    EXPECT_EQ (prop.get(), 3) << "the cache follows set";
    EXPECT_EQ (prop.readFromTree(), 8);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (prop.getKeyText(), juce::String ("level")) << "an invalid tree has an empty type name";
}

TEST (ModelProperty, ClampsOnSetOnly)
{
    struct Case
    {
        const char* name;
        double in;
        // What the tree holds after set(in); the later steps compute their expectation with clamp.
        double stored;
    };

    // A tempo-like property clamped to [5, 300]: written values are clamped, both through set(v) and
    // set(v, undoManager).
    const Case cases[] = {
        {"above", 1000.0, 300.0},     {"below", 1.0, 5.0},      {"low bound", 5.0, 5.0},
        {"high bound", 300.0, 300.0}, {"inside", 120.5, 120.5},
    };

    using Tempo = ostrel::ConstrainedModelProperty<double, 5, 300>;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree tree (treeType);
        juce::UndoManager undo;
        Tempo tempo (tree, keyA, nullptr, 120.0, true, ostrel::Optional<double>());
        tempo.set (c.in);
        EXPECT_EQ (static_cast<double> (tree[keyA]), c.stored);
        // One more than the input, to cross the upper bound: "high bound" passes 301 and stays at
        // 300, while "inside" passes 121.5 and keeps it. Where the clamped value equals the cached
        // one, as with 300 after 300, nothing is written.
        tempo.set (c.in + 1.0, &undo);
        EXPECT_EQ (static_cast<double> (tree[keyA]), Tempo::clamp (c.in + 1.0));
        // Called through the base type to show that the virtual override still clamps: "low bound"
        // passes 4 and stores 5.
        static_cast<ostrel::ModelProperty<double>&> (tempo).setOutsideUndoHistory (c.in - 1.0);
        EXPECT_EQ (static_cast<double> (tree[keyA]), Tempo::clamp (c.in - 1.0)) << "outside the undo history";
        EXPECT_LE (tempo.get(), 300.0);

        // Through the base class interface too.
        ostrel::ModelProperty<double>& base = tempo;
        base.set (c.in);
        EXPECT_EQ (tempo.get(), c.stored);
    }

    juce::ValueTree tree (treeType);
    // Bounds may be negative, and the range applies to whole numbers as well: -9 becomes -6 and 9
    // becomes 6.
    ostrel::ConstrainedModelProperty<int, -6, 6> transpose (tree, keyA, nullptr);
    transpose.set (-9);
    EXPECT_EQ (static_cast<int> (tree[keyA]), -6);
    transpose.set (9);
    EXPECT_EQ (transpose.get(), 6);

    ostrel::ConstrainedModelProperty<double, 0, 1> level (tree, keyB, nullptr);
    level.set (1.5);
    EXPECT_EQ (level.get(), 1.0);
    level.set (std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (std::isnan (level.get())) << "a NaN is neither below nor above";
}

TEST (ModelProperty, StoredOutOfRangeValuesReadBackUnclamped)
{
    // What a loaded project, another writer or an undo puts into the tree is kept as it is.
    juce::ValueTree tree (treeType);
    tree.setProperty (keyA, 1000.0, nullptr);
    juce::UndoManager undo;
    // The default 2.0 lies below the lower bound of 5 on purpose. It is not used here, because the
    // tree already holds 1000.
    ostrel::ConstrainedModelProperty<double, 5, 300> tempo (tree, keyA, &undo, 2.0, true,
                                                            ostrel::Optional<double>());
    EXPECT_EQ (tempo.get(), 1000.0);

    // Reaches the cache through the tree callback, which converts the var without clamping.
    tree.setProperty (keyA, -3.0, nullptr);
    EXPECT_EQ (tempo.get(), -3.0);

    juce::ValueTree fresh (treeType);
    // The constructor writes the default straight to the tree rather than through set, so 2.0 is
    // stored as it is, below the range.
    ostrel::ConstrainedModelProperty<double, 5, 300> defaulted (fresh, keyA, nullptr, 2.0, true,
                                                                ostrel::Optional<double>());
    EXPECT_EQ (defaulted.get(), 2.0);
    EXPECT_EQ (static_cast<double> (fresh[keyA]), 2.0);
}

// ---------------------------------------------------------------------------------------------------------
// Listener registration

TEST (ModelPropertyListener, NewestListenerIsCalledFirst)
{
    juce::ValueTree tree (treeType);
    ostrel::ModelProperty<int> prop (tree, keyA, nullptr);
    std::vector<RecordingPropertyListener*> order;
    // All three append to one vector, so it holds the order of calls across them.
    RecordingPropertyListener a (&order), b (&order), c (&order);
    a.listenTo (prop);
    b.listenTo (prop);
    c.listenTo (prop);

    prop.set (1);

    EXPECT_EQ (order, (std::vector<RecordingPropertyListener*>{&c, &b, &a}));
}

TEST (ModelPropertyListener, RemovingListenersDuringANotificationIsSafe)
{
    struct Case
    {
        const char* name;
        int remover;              // index of the listener that acts
        std::vector<int> removed; // listeners it unsubscribes
        // Follows from the removals: when 2 acts first and removes 0, the pass goes on to 1 and
        // skips 0, giving {2, 1}. A listener that removes itself has already recorded its call.
        std::vector<int> calledOrder;
    };

    // Listeners 0, 1, 2 subscribed in that order are called 2, 1, 0.
    const Case cases[] = {
        {"removes itself", 1, {1}, {2, 1, 0}},
        {"removes a later one", 2, {0}, {2, 1}},
        {"removes itself and an earlier one", 1, {1, 2}, {2, 1, 0}},
        {"removes everyone", 2, {0, 1, 2}, {2}},
        {"the last called removes all", 0, {0, 1, 2}, {2, 1, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree tree (treeType);
        ostrel::ModelProperty<int> prop (tree, keyA, nullptr);
        std::vector<RecordingPropertyListener*> order;
        RecordingPropertyListener l0 (&order), l1 (&order), l2 (&order);
        RecordingPropertyListener* all[] = {&l0, &l1, &l2};
        for (auto* l : all)
            l->listenTo (prop);

        // Captures by reference, which holds because the case, the array and the listeners all
        // outlive both calls to set below.
        all[c.remover]->onChange = [&]
        {
            for (int i : c.removed)
                all[i]->unlistenAll();
        };

        prop.set (1);

        std::vector<RecordingPropertyListener*> expected;
        for (int i : c.calledOrder)
            expected.push_back (all[i]);
        EXPECT_EQ (order, expected);

        // Starts a second pass to show that the removals last. A remover that is still subscribed
        // runs its action again, which does nothing for listeners with no subscriptions left.
        order.clear();
        prop.set (2);
        for (int i : c.removed)
            EXPECT_EQ (std::count (order.begin(), order.end(), all[i]), 0) << i;
    }
}

TEST (ModelPropertyListener, AChangeMadeDuringANotificationIsAnnouncedInFull)
{
    // The first listener called answers the first change with a second one; the nested pass reaches
    // everybody, and the outer pass then goes on with the listeners it had not called yet.
    juce::ValueTree tree (treeType);
    ostrel::ModelProperty<int> prop (tree, keyA, nullptr);
    std::vector<RecordingPropertyListener*> order;
    RecordingPropertyListener older (&order), newer (&order);
    older.listenTo (prop);
    newer.listenTo (prop);
    newer.onChange = [&]
    {
        // The condition ends the recursion: in the nested pass get() is already 2, so no third
        // change follows.
        if (prop.get() == 1)
            prop.set (2);
    };

    // The outer pass calls newer, whose set(2) runs a whole nested pass over newer and older; then
    // the outer pass reaches older. Both calls to older read 2, so a listener may be told twice of
    // the same value.
    prop.set (1);

    EXPECT_EQ (order, (std::vector<RecordingPropertyListener*>{&newer, &newer, &older, &older}));
    EXPECT_EQ (prop.get(), 2);
}

TEST (ModelPropertyListener, SubscriptionsAreKeyedByTreeTypeAndName)
{
    juce::ValueTree tree (treeType);
    juce::ValueTree sibling (treeType);
    juce::ValueTree otherType ("OTHER");
    ostrel::ModelProperty<int> a (tree, keyA, nullptr);
    ostrel::ModelProperty<int> aAgain (tree, keyA, nullptr);
    // A property of another value type fits in the same map, because each subscription is stored
    // as a plain callback that knows its own property.
    ostrel::ModelProperty<double> b (tree, keyB, nullptr);
    ostrel::ModelProperty<int> siblingA (sibling, keyA, nullptr);
    ostrel::ModelProperty<int> otherA (otherType, keyA, nullptr);

    RecordingPropertyListener listener;
    listener.listenTo (a);
    listener.listenTo (a);
    listener.listenTo (aAgain); // equal key on the same tree: ignored
    listener.listenTo (b);
    listener.listenTo (siblingA); // equal key on another tree of the same type: ignored
    // The key text starts with OTHER instead of MIXER, so this is a separate subscription despite
    // the equal key.
    listener.listenTo (otherA);

    // This also updates and notifies from aAgain, which watches the same key, but the listener was
    // not added there. One entry shows that the duplicates were ignored.
    a.set (1);
    ASSERT_EQ (listener.specs.size(), 1u) << "a second listenTo of the same key is ignored";
    EXPECT_TRUE (sameSpec (listener.specs[0], a));

    b.set (2.0);
    ASSERT_EQ (listener.specs.size(), 2u);
    EXPECT_TRUE (sameSpec (listener.specs[1], b));
    EXPECT_FALSE (sameSpec (listener.specs[1], a));

    // The price of keying by type and name: one listener cannot follow the same key on two trees
    // of one type.
    siblingA.set (3);
    EXPECT_EQ (listener.specs.size(), 2u) << "the sibling's property was never subscribed";

    otherA.set (4);
    ASSERT_EQ (listener.specs.size(), 3u);
    EXPECT_TRUE (sameSpec (listener.specs[2], otherA));
}

TEST (ModelPropertyListener, SpecOrderIsTheTextOfTypeThenName)
{
    struct Case
    {
        const char* typeA;
        const char* nameA;
        const char* typeB;
        const char* nameB;
        // Both false means the specs are equivalent, so a listener's map treats them as a single
        // subscription.
        bool aLess, bLess;
    };
    const Case cases[] = {
        {"A", "b", "B", "a", true, false},
        {"AB", "c", "A", "BC", false, true}, // "ABc" against "ABC": upper case sorts first
        {"X", "y", "X", "y", false, false},
        {"XY", "z", "X", "Yz", false, false}, // the same text from different parts is one key
    };

    for (const auto& c : cases)
    {
        const ostrel::ModelPropertySpec a{juce::ValueTree (c.typeA), c.nameA};
        const ostrel::ModelPropertySpec b{juce::ValueTree (c.typeB), c.nameB};
        // Both directions are checked because equivalence can only be seen as neither being less
        // than the other.
        EXPECT_EQ (a < b, c.aLess) << c.typeA << c.nameA;
        EXPECT_EQ (b < a, c.bLess) << c.typeB << c.nameB;
    }
}

TEST (ModelPropertyListener, UnlistenAllAndDestructionEndEverySubscription)
{
    juce::ValueTree tree (treeType);
    ostrel::ModelProperty<int> a (tree, keyA, nullptr);
    ostrel::ModelProperty<int> b (tree, keyB, nullptr);

    RecordingPropertyListener listener;
    listener.listenTo (a);
    listener.listenTo (b);
    listener.unlistenAll();
    a.set (1);
    b.set (1);
    EXPECT_TRUE (listener.specs.empty());

    // Works because unlistenAll also cleared the map; an entry left behind would make listenTo
    // ignore the property as already subscribed.
    listener.listenTo (a);
    a.set (2);
    EXPECT_EQ (listener.specs.size(), 1u) << "a later listenTo subscribes again";

    std::vector<RecordingPropertyListener*> order;
    RecordingPropertyListener survivor (&order);
    survivor.listenTo (a);
    {
        // Leaves scope before the changes below, and its destructor removes it from both
        // properties while they still exist.
        RecordingPropertyListener temporary (&order);
        temporary.listenTo (a);
        temporary.listenTo (b);
    }
    a.set (3);
    b.set (3);
    // The first listener also hears a.set(3) but was given no shared vector, so only the survivor
    // appears. Nobody is left on b.
    EXPECT_EQ (order, (std::vector<RecordingPropertyListener*>{&survivor}));
}

TEST (ModelPropertyListener, ASubscriptionMadeDuringANotificationWaitsForTheNextChange)
{
    juce::ValueTree tree (treeType);
    ostrel::ModelProperty<int> prop (tree, keyA, nullptr);
    std::vector<RecordingPropertyListener*> order;
    RecordingPropertyListener first (&order), late (&order);
    first.listenTo (prop);
    // Runs at the second change as well, where the repeated listenTo is ignored because the key is
    // already in the map.
    first.onChange = [&] { late.listenTo (prop); };

    prop.set (1);
    // The late listener is subscribed by now but was not called in the pass that was already
    // running.
    EXPECT_EQ (order, (std::vector<RecordingPropertyListener*>{&first}));

    order.clear();
    prop.set (2);
    // Being the newest subscriber, it is called ahead of the one that added it.
    EXPECT_EQ (order, (std::vector<RecordingPropertyListener*>{&late, &first}));
}

} // namespace
