/*
 * Checks that object lists mirror the children of their value tree while children are added,
 * moved, removed, loaded, undone and redone. The tests change the tree or a timestamp, the tree's
 * callbacks make the list update its array, and the array is then compared with names read
 * straight from the tree or with a written-out order. One small list type records deletions and
 * property calls, the other keeps its children sorted by time. Both need rebuildObjects to pick up
 * children that were there before them, and both free their objects in their own destructors.
 */
#include <model/ModelObject.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

const juce::Identifier listType ("LIST");
const juce::Identifier itemType ("ITEM");
const juce::Identifier otherType ("OTHER");
const juce::Identifier nameId ("name");
const juce::Identifier skipId ("skip");

struct Item : ostrel::ModelObject
{
    using ModelObject::ModelObject;
    // Read from the tree at each call, so a renamed child shows its new name, and a removed one
    // still has a name while its object lives.
    std::string name() const { return tree[nameId].toString().toStdString(); }
};

/** A list over ITEM children; a child with "skip" gets no object. Records deletions and property calls. */
struct ItemList : ostrel::ModelObjectList<Item>
{
    // Leaves rebuildObjects to the caller, which lets a test see the list before it is filled.
    ItemList (juce::ValueTree t, juce::UndoManager* u) : ModelObjectList (itemType, t, u) {}
    // Freeing has to happen here: once the base destructor runs, this class's deleteObject can no
    // longer be reached, and the base asserts that the array is empty.
    ~ItemList() override { freeObjects(); }

    Item* createNewObject (const juce::ValueTree& child) override
    {
        // A child without an object makes array positions fall behind child indexes, which the
        // list's searches have to allow for.
        if (child.hasProperty (skipId))
            return nullptr;
        return new Item (child, undoManager);
    }

    void deleteObject (Item* object) override
    {
        // The name is read through the object, so it must be taken before the delete.
        deleted.push_back (object->name());
        delete object;
    }

    void childPropertyChanged (Item* object, const juce::Identifier& property) override
    {
        changes.push_back (object->name() + "." + property.toString().toStdString());
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (auto* item : *this)
            result.push_back (item->name());
        return result;
    }

    std::vector<std::string> deleted;
    std::vector<std::string> changes;
};

juce::ValueTree makeChild (const juce::Identifier& type, const std::string& name)
{
    juce::ValueTree child (type);
    child.setProperty (nameId, juce::String (name), nullptr);
    return child;
}

/** The names of the tree's ITEM children without "skip", in tree order: what the list must mirror. */
std::vector<std::string> expectedNames (const juce::ValueTree& tree)
{
    std::vector<std::string> result;
    for (const auto& child : tree)
        if (child.hasType (itemType) && !child.hasProperty (skipId))
            result.push_back (child[nameId].toString().toStdString());
    return result;
}

struct ListFixture : ::testing::Test
{
    static juce::ValueTree makeTree()
    {
        juce::ValueTree t (listType);
        for (const char* n : {"a", "b", "c"})
            t.appendChild (makeChild (itemType, n), nullptr);
        // The tree becomes a, x, b, c, so b is child 2 but object 1.
        t.addChild (makeChild (otherType, "x"), 1, nullptr);
        return t;
    }

    ListFixture() { list.rebuildObjects(); }

    juce::ValueTree tree = makeTree();
    juce::UndoManager undo;
    // Declared last, so it is built on the finished tree and undo manager and destroyed before
    // them.
    ItemList list{tree, &undo};
};

TEST (ModelObjectList, HoldsNothingUntilRebuiltThenOneObjectPerChildOfItsType)
{
    juce::ValueTree tree (listType);
    tree.appendChild (makeChild (itemType, "a"), nullptr);
    tree.appendChild (makeChild (otherType, "x"), nullptr);
    tree.appendChild (makeChild (itemType, "b"), nullptr);
    auto skipped = makeChild (itemType, "s");
    skipped.setProperty (skipId, true, nullptr);
    tree.appendChild (skipped, nullptr);

    ItemList list (tree, nullptr);
    EXPECT_EQ (list.size(), 0);

    list.rebuildObjects();
    EXPECT_EQ (list.names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ (list[0]->getTree(), tree.getChild (0)) << "objects share the child trees";

    // A child without an object: its removal is ignored.
    tree.removeChild (skipped, nullptr);
    // The skipped child was number 3 of four children, with two objects in the array. The search
    // therefore looks only at position 1, finds b there and gives up, so nothing is deleted.
    EXPECT_TRUE (list.deleted.empty());
}

TEST_F (ListFixture, FollowsChildOrderThroughEveryChangeAndItsUndo)
{
    // The steps share one tree, and each starts from what the redo before it left, so the indexes
    // depend on the order: f at 0 gives f, a, x, b, c, and m at 2 then lands between a and x.
    // Children of another type keep the array shorter than the child list, so a move is followed
    // by sorting the array, not by the shortcut that moves one object.
    struct Step
    {
        const char* name;
        std::function<void (juce::ValueTree&, juce::UndoManager&)> change;
    };

    // Tree starts as a, x, b, c (x is of another type).
    const Step steps[] = {
        {"insert at the front", [] (auto& t, auto& u) { t.addChild (makeChild (itemType, "f"), 0, &u); }},
        {"insert in the middle", [] (auto& t, auto& u) { t.addChild (makeChild (itemType, "m"), 2, &u); }},
        {"insert behind another type",
         [] (auto& t, auto& u) { t.addChild (makeChild (itemType, "n"), 3, &u); }},
        {"append", [] (auto& t, auto& u) { t.appendChild (makeChild (itemType, "z"), &u); }},
        {"insert another type", [] (auto& t, auto& u) { t.addChild (makeChild (otherType, "y"), 0, &u); }},
        {"move first to last", [] (auto& t, auto& u) { t.moveChild (0, t.getNumChildren() - 1, &u); }},
        {"move last to first", [] (auto& t, auto& u) { t.moveChild (t.getNumChildren() - 1, 0, &u); }},
        {"move within", [] (auto& t, auto& u) { t.moveChild (1, 3, &u); }},
        {"sort by name, descending",
         [] (auto& t, auto& u)
         {
             struct Descending
             {
                 int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
                 {
                     return b[nameId].toString().compare (a[nameId].toString());
                 }
             } order;
             // This leaves z, y, x, n, m, f, c, b, a, so child 2, which the next step removes, is
             // x: it has no object, and the list must stay as it is.
             t.sort (order, &u, false);
         }},
        {"remove one", [] (auto& t, auto& u) { t.removeChild (2, &u); }},
        {"remove all", [] (auto& t, auto& u) { t.removeAllChildren (&u); }},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // Taken from the tree, not from the list, so the check after the undo does not rely on the
        // array under test.
        const auto before = expectedNames (tree);
        ASSERT_EQ (list.names(), before);

        // Closes off the earlier steps, so the undo below takes back this step alone, including
        // all the single removals of "remove all".
        undo.beginNewTransaction();
        step.change (tree, undo);
        ASSERT_TRUE (undo.canUndo());
        EXPECT_EQ (list.names(), expectedNames (tree));

        undo.undo();
        EXPECT_EQ (list.names(), before);

        undo.redo();
        EXPECT_EQ (list.names(), expectedNames (tree));

        // Every object sits on its own child.
        for (auto* item : list)
            EXPECT_EQ (item->getTree().getParent(), tree);
    }
}

TEST_F (ListFixture, RemovalsDeleteTheObjectsAndTheDestructorFreesTheRestLastFirst)
{
    tree.removeChild (tree.getChildWithProperty (nameId, "b"), nullptr);
    EXPECT_EQ (list.deleted, (std::vector<std::string>{"b"}));

    tree.appendChild (makeChild (itemType, "d"), nullptr);
    list.deleted.clear();
    // Called by hand because the record of deletions dies with the list. The destructor's second
    // call finds an empty array and does nothing.
    list.freeObjects();
    EXPECT_EQ (list.deleted, (std::vector<std::string>{"d", "c", "a"}));
    EXPECT_EQ (list.size(), 0);
}

TEST_F (ListFixture, ChildPropertyChangesReachTheirObject)
{
    // Child 2 is b. With four children and three objects the search starts at position 2, meets c,
    // and finds b one place lower.
    tree.getChild (2).setProperty (nameId, "B", nullptr);
    tree.getChild (1).setProperty (nameId, "X", nullptr); // another type: no object
    tree.setProperty (nameId, "list", nullptr);           // the list's own tree: not a child

    // The entry says "B", not "b", because the callback comes after the write.
    EXPECT_EQ (list.changes, (std::vector<std::string>{"B.name"}));
}

TEST_F (ListFixture, ReplaceChildrenCopiesAnotherTreesChildren)
{
    juce::ValueTree source (listType);
    source.appendChild (makeChild (itemType, "p"), nullptr);
    source.appendChild (makeChild (itemType, "q"), nullptr);

    // One transaction spans the removals and the appended copies, so a single undo brings the old
    // children back.
    undo.beginNewTransaction();
    list.replaceChildren (source);
    EXPECT_EQ (list.names(), (std::vector<std::string>{"p", "q"}));
    EXPECT_NE (list[0]->getTree(), source.getChild (0)) << "deep copies, not the source's children";

    undo.undo();
    EXPECT_EQ (list.names(), (std::vector<std::string>{"a", "b", "c"}));

    list.replaceChildren (juce::ValueTree (listType));
    EXPECT_EQ (list.size(), 0);
    EXPECT_EQ (tree.getNumChildren(), 0);
}

// ---------------------------------------------------------------------------------------------------------

struct Stamp : ostrel::TimestampedModelObject
{
    using TimestampedModelObject::TimestampedModelObject;
};

struct StampList : ostrel::TimestampedModelObjectList<Stamp>
{
    StampList (juce::ValueTree t, juce::UndoManager* u) : TimestampedModelObjectList (itemType, t, u)
    {
        // Has to run in this constructor: a call from the base constructor would not reach
        // createNewObject below.
        rebuildObjects();
    }
    ~StampList() override { freeObjects(); }

    // The undo manager is read at each call, which matters in a load: the list sets it to null
    // while it makes a scratch object, so the default timestamp leaves no undo step.
    Stamp* createNewObject (const juce::ValueTree& child) override { return new Stamp (child, undoManager); }
    void deleteObject (Stamp* object) override { delete object; }

    std::vector<double> times() const
    {
        std::vector<double> result;
        for (auto* s : *this)
            result.push_back (s->timestamp.get().inSeconds());
        return result;
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (auto* s : *this)
            result.push_back (s->getTree()[nameId].toString().toStdString());
        return result;
    }
};

// Children are appended in the order given, without sorting, so callers pass ascending times. Each
// has its time from the start, so making a list on the tree writes no defaults and leaves the undo
// history empty.
juce::ValueTree stampTree (std::initializer_list<std::pair<const char*, double>> children)
{
    juce::ValueTree tree (listType);
    for (const auto& [name, seconds] : children)
    {
        auto child = makeChild (itemType, name);
        child.setProperty (ostrel::TimestampedModelObject::timestampId, seconds, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

TEST (TimestampedModelObject, WritesAZeroTimestampIntoATreeWithoutOne)
{
    juce::ValueTree child (itemType);
    juce::UndoManager undo;
    Stamp stamp (child, &undo);
    ASSERT_TRUE (child.hasProperty ("timestamp"));
    EXPECT_TRUE (child["timestamp"].isDouble());
    EXPECT_EQ (static_cast<double> (child["timestamp"]), 0.0);
    // The default is written through the object's undo manager, so merely making the object leaves
    // something to undo.
    EXPECT_TRUE (undo.canUndo());
}

TEST (TimestampedModelObjectList, ATimestampChangeMovesTheChildToItsSortedPlace)
{
    // The new place is counted with the changed child taken out. For "first to 6" the first later
    // child is d at index 3, and a leaves from before it, so a goes to 2. For "last to 3" the
    // first later child is c at 2, and d, coming from behind, takes 2 itself. Equal times do not
    // count as later, so the child goes behind them.
    struct Case
    {
        const char* name;
        int changed;
        double newTime;
        std::vector<std::string> order;
    };

    // Children a, b, c, d at 1, 3, 5 and 7 seconds.
    const Case cases[] = {
        {"last to 4", 3, 4.0, {"a", "b", "d", "c"}},
        {"first to 6", 0, 6.0, {"b", "c", "a", "d"}},
        {"first to 5 goes after the other 5", 0, 5.0, {"b", "c", "a", "d"}},
        {"last to 3 goes after the other 3", 3, 3.0, {"a", "b", "d", "c"}},
        {"middle to the end", 1, 9.0, {"a", "c", "d", "b"}},
        {"middle to the start", 2, 0.5, {"c", "a", "b", "d"}},
        {"change that keeps the place", 1, 2.0, {"a", "b", "c", "d"}},
    };

    for (const bool withUndo : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (withUndo ? ", with undo" : ""));
            auto tree = stampTree ({{"a", 1}, {"b", 3}, {"c", 5}, {"d", 7}});
            juce::UndoManager undo;
            StampList list (tree, withUndo ? &undo : nullptr);

            undo.beginNewTransaction();
            // The write itself triggers the move: the list hears the property change and moves the
            // child, and the order callback then moves the object.
            list[c.changed]->timestamp.set (juce::RelativeTime (c.newTime));

            EXPECT_EQ (list.names(), c.order);
            EXPECT_EQ (expectedNames (tree), c.order) << "the tree is sorted, not just the array";

            if (withUndo)
            {
                // The write and the move it caused share one transaction, so one undo restores
                // times and order together.
                undo.undo();
                EXPECT_EQ (list.names(), (std::vector<std::string>{"a", "b", "c", "d"}));
                EXPECT_EQ (list.times(), (std::vector<double>{1, 3, 5, 7}));
            }
        }
}

// Opening a project loads its lists. Each object wrote its missing defaults after its child arrived,
// through the undo manager, and each write made the list look for the object among all made before:
// 75,000 beats without properties took minutes. A load writes past the undo manager (an opening is no
// edit) and gives each copy its defaults before it joins the tree.
TEST (TimestampedModelObjectList, ALoadCopiesTheChildrenWithTheirDefaultsPastTheUndoManager)
{
    // This child has to be gone after the load. Its time is already set, so making the list
    // records nothing, and the canUndo check below speaks for the load alone.
    auto tree = stampTree ({{"old", 1}});
    juce::UndoManager undo;
    StampList list (tree, &undo);

    juce::ValueTree source (listType);
    source.appendChild (makeChild (itemType, "a"), nullptr);
    source.appendChild (makeChild (otherType, "x"), nullptr);
    auto timed = makeChild (itemType, "b");
    timed.setProperty (ostrel::TimestampedModelObject::timestampId, 2.0, nullptr);
    source.appendChild (timed, nullptr);

    // Notes each arriving child, with "@" if it has a timestamp at that moment, and counts the
    // property writes heard through the tree.
    struct Arrivals : ostrel::ValueTreeListenerHelper
    {
        std::vector<std::string> seen;
        int writes = 0;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
        {
            seen.push_back (child[nameId].toString().toStdString() +
                            (child.hasProperty (ostrel::TimestampedModelObject::timestampId) ? "@" : ""));
        }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++writes; }
    } arrivals;
    tree.addListener (&arrivals);
    list.loadChildren (source);
    tree.removeListener (&arrivals);

    EXPECT_EQ (list.names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ (list.times(), (std::vector<double>{0.0, 2.0}));
    EXPECT_EQ (arrivals.seen, (std::vector<std::string>{"a@", "x", "b@"}))
        << "every child of the type arrives whole";
    // The default for a is written to the loose copy, before the tree's listeners can hear of it.
    EXPECT_EQ (arrivals.writes, 0);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_FALSE (source.getChild (0).hasProperty (ostrel::TimestampedModelObject::timestampId))
        << "the source is left as it is";
    EXPECT_EQ (list[0]->getUndoManager(), &undo) << "later edits are undoable";
}

TEST (TimestampedModelObjectList, AddInsertsAfterEqualAndEarlierTimes)
{
    struct Case
    {
        double time;
        int index;
    };
    // The index is the number of children with an equal or earlier time: 3.0 passes a, b and c and
    // lands at 3, as does 4.0, while 0.0 passes none.
    const Case cases[] = {{0.0, 0}, {1.0, 1}, {3.0, 3}, {4.0, 3}, {9.0, 4}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        auto tree = stampTree ({{"a", 1}, {"b", 3}, {"c", 3}, {"d", 7}});
        juce::UndoManager undo;
        StampList list (tree, &undo);

        auto fresh = makeChild (itemType, "new");
        Stamp* added;
        {
            Stamp temporary (fresh, &undo);
            // The result is used after the temporary is gone, so it must be the list's own object,
            // made on the same tree by the child-added callback.
            added = list.add (&temporary, juce::RelativeTime (c.time));
        }

        ASSERT_NE (added, nullptr);
        EXPECT_EQ (list.getObjects().indexOf (added), c.index);
        EXPECT_EQ (tree.indexOf (fresh), c.index);
        EXPECT_EQ (added->timestamp.get().inSeconds(), c.time);
        EXPECT_EQ (list.size(), 5);
    }
}

TEST (TimestampedModelObjectList, AddTakesTheTreeFromAFormerParent)
{
    auto tree = stampTree ({{"a", 1}});
    juce::ValueTree elsewhere (listType);
    auto fresh = makeChild (itemType, "new");
    elsewhere.appendChild (fresh, nullptr);

    StampList list (tree, nullptr);
    Stamp temporary (fresh, nullptr);
    // A value tree can have only one parent, so add takes the child out of the other tree before
    // inserting it here.
    list.add (&temporary, juce::RelativeTime (2.0));

    EXPECT_EQ (elsewhere.getNumChildren(), 0);
    EXPECT_EQ (list.names(), (std::vector<std::string>{"a", "new"}));
}

TEST (TimestampedModelObjectList, RemoveAndRemoveAllAreUndoable)
{
    auto tree = stampTree ({{"a", 1}, {"b", 3}, {"c", 5}});
    juce::UndoManager undo;
    StampList list (tree, &undo);

    undo.beginNewTransaction();
    // The removal callback deletes the object during this call, so a pointer to it must not be
    // used afterwards.
    list.remove (list[1]);
    EXPECT_EQ (list.names(), (std::vector<std::string>{"a", "c"}));

    // With a transaction of its own, removeAll is undone first, bringing back a and c, and the
    // second undo brings back b.
    undo.beginNewTransaction();
    list.removeAll();
    EXPECT_EQ (list.size(), 0);
    EXPECT_EQ (tree.getNumChildren(), 0);

    undo.undo();
    EXPECT_EQ (list.names(), (std::vector<std::string>{"a", "c"}));
    undo.undo();
    EXPECT_EQ (list.names(), (std::vector<std::string>{"a", "b", "c"}));
    // Removed children keep their properties and the undo puts the same children back, so the new
    // objects read the old times.
    EXPECT_EQ (list.times(), (std::vector<double>{1, 3, 5}));

    // An object whose tree is no longer a child: nothing happens.
    juce::ValueTree loose (itemType);
    Stamp stranger (loose, nullptr);
    list.remove (&stranger);
    EXPECT_EQ (list.size(), 3);
}

} // namespace
