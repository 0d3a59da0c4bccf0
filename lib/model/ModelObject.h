#pragma once

#include <model/ModelProperty.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

namespace ostrel
{

/** Base of every model class: the class's own handle on its tree and the undo manager it writes through. */
class ModelObject
{
public:
    ModelObject (juce::ValueTree treeToUse, juce::UndoManager* undo)
        : tree (std::move (treeToUse)), undoManager (undo)
    {
    }

    virtual ~ModelObject() = default;

    const juce::ValueTree& getTree() const noexcept { return tree; }
    juce::ValueTree& getTree() noexcept { return tree; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

protected:
    juce::ValueTree tree;
    juce::UndoManager* undoManager;

private:
    JUCE_DECLARE_NON_COPYABLE (ModelObject)
};

/** A model object with a "timestamp"; making one on a tree without it writes 0 seconds there. */
class TimestampedModelObject : public ModelObject
{
public:
    static inline const juce::Identifier timestampId{"timestamp"};

    TimestampedModelObject (juce::ValueTree treeToUse, juce::UndoManager* undo)
        : ModelObject (std::move (treeToUse), undo),
          timestamp (tree, timestampId, undoManager, juce::RelativeTime(), true,
                     Optional<juce::RelativeTime>())
    {
    }

    ModelProperty<juce::RelativeTime> timestamp;
};

/**
    Keeps one object for every child of a given type of its tree, in the children's order, creating and
    destroying objects as children come and go (undo and redo included).

    The most derived class supplies createNewObject and deleteObject, calls rebuildObjects at the end of
    its constructor and freeObjects in its destructor.
*/
template <typename ObjectType, typename CriticalSectionType = juce::DummyCriticalSection>
class ModelObjectList : public ModelObject, public ValueTreeListenerHelper
{
public:
    ModelObjectList (const juce::Identifier& childTypeToUse, juce::ValueTree treeToUse,
                     juce::UndoManager* undo)
        : ModelObject (std::move (treeToUse), undo), childType (childTypeToUse)
    {
        tree.addListener (this);
    }

    ~ModelObjectList() override
    {
        // The most derived class must have called freeObjects(): only it can delete the objects.
        jassert (objects.isEmpty());
        tree.removeListener (this);
    }

    /** Makes the object for a child, or returns none. */
    virtual ObjectType* createNewObject (const juce::ValueTree& child) = 0;

    /** Destroys an object the list no longer holds. */
    virtual void deleteObject (ObjectType* object) = 0;

    /** A property of the object's child changed. */
    virtual void childPropertyChanged (ObjectType* object, const juce::Identifier& property)
    {
        juce::ignoreUnused (object, property);
    }

    /** Creates the objects for the present children of the list's type, in child order. */
    void rebuildObjects()
    {
        for (const auto& child : tree)
            if (child.hasType (childType))
                if (auto* object = makeObjectFor (child))
                {
                    const ScopedLockType lock (arrayLock);
                    objects.add (object);
                }
    }

    /** Destroys all objects, the last first. */
    void freeObjects()
    {
        while (!objects.isEmpty())
        {
            ObjectType* object;
            {
                const ScopedLockType lock (arrayLock);
                object = objects.removeAndReturn (objects.size() - 1);
            }
            deleteObject (object);
        }
    }

    /** Replaces the children by deep copies of another tree's children, through the undo manager. */
    void replaceChildren (const juce::ValueTree& source)
    {
        tree.removeAllChildren (undoManager);

        for (const auto& child : source)
            tree.appendChild (child.createCopy(), undoManager);
    }

    /**
        Replaces the children by deep copies of another tree's children as opening a document does: past
        the undo manager, since an opening is no edit (its caller clears the history), and with each copy
        given the defaults its object writes before it joins the tree, so that no write follows its
        arrival. Time and memory linear in the children.
    */
    void loadChildren (const juce::ValueTree& source)
    {
        tree.removeAllChildren (nullptr);

        for (const auto& child : source)
        {
            auto copy = child.createCopy();
            if (copy.hasType (childType))
                writeDefaultsInto (copy);
            tree.appendChild (copy, nullptr);
        }
    }

    int size() const noexcept { return objects.size(); }
    ObjectType* operator[] (int index) const noexcept { return objects[index]; }
    ObjectType* const* begin() const noexcept { return objects.begin(); }
    ObjectType* const* end() const noexcept { return objects.end(); }
    const juce::Array<ObjectType*>& getObjects() const noexcept { return objects; }
    const juce::Identifier& getChildType() const noexcept { return childType; }

    /** The first object whose tree is the given one, or none. */
    ObjectType* findObjectFor (const juce::ValueTree& child) const
    {
        if (child.getParent() == tree)
        {
            const int position = positionOf (child, indexOfChild (child), tree.getNumChildren());
            return position >= 0 ? objects.getUnchecked (position) : nullptr;
        }

        // Not a child (any more): only a search of the objects finds it.
        for (auto* object : objects)
            if (object->getTree() == child)
                return object;

        return nullptr;
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (parent != tree || !child.hasType (childType))
            return;

        auto* object = makeObjectFor (child);
        if (object == nullptr)
            return;

        const int numChildren = tree.getNumChildren();
        const int childIndex = indexOfChild (child);
        const ScopedLockType lock (arrayLock);

        if (childIndex == numChildren - 1)
        {
            objects.add (object);
            return;
        }

        // Every other child has its object: the new one takes its child's place.
        if (objects.size() == numChildren - 1)
        {
            objects.insert (childIndex, object);
            return;
        }

        // The array is in child order: the new object goes before the first one with a later child.
        const auto position =
            std::upper_bound (objects.begin(), objects.end(), childIndex,
                              [this] (int index, ObjectType* o) { return index < indexOf (o); });
        objects.insert (static_cast<int> (position - objects.begin()), object);
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override
    {
        if (parent != tree || !child.hasType (childType))
            return;

        ObjectType* object = nullptr;
        {
            const ScopedLockType lock (arrayLock);
            // Counted as the tree was before the removal, whose object the array still holds.
            const int position = positionOf (child, index, tree.getNumChildren() + 1);
            if (position < 0)
                return;

            object = objects.removeAndReturn (position);
        }
        deleteObject (object);
    }

    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override
    {
        if (parent != tree)
            return;

        const ScopedLockType lock (arrayLock);

        // One child moved and every child has its object: the object moves the same way.
        const int numChildren = tree.getNumChildren();
        if (objects.size() == numChildren && juce::isPositiveAndBelow (oldIndex, numChildren) &&
            juce::isPositiveAndBelow (newIndex, numChildren) &&
            objects.getUnchecked (oldIndex)->getTree() == tree.getChild (newIndex))
        {
            objects.move (oldIndex, newIndex);
            return;
        }

        std::stable_sort (objects.begin(), objects.end(),
                          [this] (ObjectType* a, ObjectType* b) { return indexOf (a) < indexOf (b); });
    }

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override
    {
        if (changedTree.getParent() != tree)
            return;

        // The object being made writes its missing defaults: it is not in the array yet.
        if (childBeingMade != nullptr && *childBeingMade == changedTree)
            return;

        if (auto* object = findObjectFor (changedTree))
            childPropertyChanged (object, property);
    }

protected:
    using ScopedLockType = typename CriticalSectionType::ScopedLockType;

    /** The object's child index in the list's tree; -1 when its tree is not a child. */
    int indexOf (const ObjectType* object) const { return tree.indexOf (object->getTree()); }

    /** The child's index in the list's tree, -1 when it is none; the last child, where a load appends and
        a removal of all starts, found at once. */
    int indexOfChild (const juce::ValueTree& child) const
    {
        const int last = tree.getNumChildren() - 1;
        return last >= 0 && tree.getChild (last) == child ? last : tree.indexOf (child);
    }

    juce::Identifier childType;
    juce::Array<ObjectType*> objects;
    CriticalSectionType arrayLock;

private:
    ObjectType* makeObjectFor (const juce::ValueTree& child)
    {
        const juce::ScopedValueSetter<const juce::ValueTree*> making (childBeingMade, &child);
        return createNewObject (child);
    }

    /** An object made on a tree that lacks a default writes it through the undo manager the list gives
        its objects: made once with none on the loose copy, it leaves the copy complete. */
    void writeDefaultsInto (const juce::ValueTree& looseChild)
    {
        ObjectType* scratch;
        {
            const juce::ScopedValueSetter<juce::UndoManager*> pastUndo (undoManager, nullptr);
            scratch = createNewObject (looseChild);
        }
        if (scratch != nullptr)
            deleteObject (scratch);
    }

    /**
        The array position of the object of the child at childIndex in a tree of numChildren children, or
        -1 when it has none. The array is in child order and holds one object for each child that has
        one, so the object of child i is at most i places in, and at least as many places fewer as there
        are children without an object: for a list whose every child has one, the child's own index.
    */
    int positionOf (const juce::ValueTree& child, int childIndex, int numChildren) const
    {
        const int withoutObject = numChildren - objects.size();
        const int lowest = juce::jmax (0, childIndex - juce::jmax (0, withoutObject));
        for (int p = juce::jmin (childIndex, objects.size() - 1); p >= lowest; --p)
            if (objects.getUnchecked (p)->getTree() == child)
                return p;

        return -1;
    }

    const juce::ValueTree* childBeingMade = nullptr;
};

/**
    A list of timestamped objects whose children are kept sorted by "timestamp": a child whose timestamp
    changes moves to its place, after every other child with the same time.
*/
template <typename ObjectType>
class TimestampedModelObjectList : public ModelObjectList<ObjectType, juce::DummyCriticalSection>
{
public:
    using Base = ModelObjectList<ObjectType, juce::DummyCriticalSection>;
    using Base::Base;

    void childPropertyChanged (ObjectType* object, const juce::Identifier& property) override
    {
        if (property != TimestampedModelObject::timestampId)
            return;

        auto& tree = this->tree;
        if (!tree.isValid())
            return;

        const double t = object->timestamp.get().inSeconds();
        const auto& child = object->getTree();
        const int oldIndex = tree.indexOf (child);
        const int numChildren = tree.getNumChildren();

        if (oldIndex < 0)
            return;

        int newIndex = numChildren - 1;
        for (int i = 0; i < numChildren; ++i)
        {
            if (i == oldIndex)
                continue;

            const double other = tree.getChild (i).getProperty (TimestampedModelObject::timestampId, 0.0);
            if (other > t)
            {
                newIndex = i < oldIndex ? i : i - 1;
                break;
            }
        }

        newIndex = juce::jmin (newIndex, numChildren - 1);
        if (newIndex == oldIndex)
            return;

        tree.moveChild (oldIndex, newIndex, this->undoManager);
    }

    /** Removes the object's child from the tree; the object is deleted by the callback. */
    virtual void remove (ObjectType* object)
    {
        const int index = this->indexOfChild (object->getTree());
        if (index >= 0)
            this->tree.removeChild (index, this->undoManager);
    }

    /** Removes every object's child from the tree, as remove() of each in turn does; a list whose
        remove() tells listeners tells them in the objects' order. */
    virtual void removeAll() { removeChildrenOf (this->objects); }

    /**
        Inserts the tree of a new, temporary object (which the caller made on a new tree of the child type
        and destroys afterwards) after every object with an equal or earlier time, and returns the list's
        own object for it; none when createNewObject made none.
    */
    ObjectType* add (ObjectType* newObject, juce::RelativeTime time)
    {
        int position = 0;
        while (position < this->objects.size() && this->objects[position]->timestamp.get() <= time)
            ++position;

        newObject->timestamp.set (time);

        auto newTree = newObject->getTree();
        auto parent = newTree.getParent();
        if (parent.isValid())
            parent.removeChild (newTree, this->undoManager);

        this->tree.addChild (newTree, position, this->undoManager);
        return this->findObjectFor (newTree);
    }

protected:
    /** Takes the children of the given objects (in the list's order) out of the tree, the last first:
        each leaves from the end of the tree's children and of the array and moves none of the others,
        where removing the first of many each time moved all the rest. The callbacks delete the objects
        (and change the list's own array, which is why the objects come as a copy). */
    void removeChildrenOf (const juce::Array<ObjectType*> objectsInOrder)
    {
        for (int i = objectsInOrder.size(); --i >= 0;)
            TimestampedModelObjectList::remove (objectsInOrder.getUnchecked (i));
    }
};

} // namespace ostrel
