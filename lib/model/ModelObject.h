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
                if (auto* object = createNewObject (child))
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

    int size() const noexcept { return objects.size(); }
    ObjectType* operator[] (int index) const noexcept { return objects[index]; }
    ObjectType* const* begin() const noexcept { return objects.begin(); }
    ObjectType* const* end() const noexcept { return objects.end(); }
    const juce::Array<ObjectType*>& getObjects() const noexcept { return objects; }
    const juce::Identifier& getChildType() const noexcept { return childType; }

    /** The first object whose tree is the given one, or none. */
    ObjectType* findObjectFor (const juce::ValueTree& child) const
    {
        for (auto* object : objects)
            if (object->getTree() == child)
                return object;

        return nullptr;
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (parent != tree || !child.hasType (childType))
            return;

        auto* object = createNewObject (child);
        if (object == nullptr)
            return;

        const int childIndex = tree.indexOf (child);
        const ScopedLockType lock (arrayLock);

        if (childIndex == tree.getNumChildren() - 1)
        {
            objects.add (object);
            return;
        }

        // The array is in child order: the new object goes before the first one with a later child.
        const auto position =
            std::upper_bound (objects.begin(), objects.end(), childIndex,
                              [this] (int index, ObjectType* o) { return index < indexOf (o); });
        objects.insert (static_cast<int> (position - objects.begin()), object);
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override
    {
        if (parent != tree || !child.hasType (childType))
            return;

        ObjectType* object = nullptr;
        {
            const ScopedLockType lock (arrayLock);
            const int index = objects.indexOf (findObjectFor (child));
            if (index < 0)
                return;

            object = objects.removeAndReturn (index);
        }
        deleteObject (object);
    }

    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override
    {
        if (parent != tree)
            return;

        const ScopedLockType lock (arrayLock);
        std::stable_sort (objects.begin(), objects.end(),
                          [this] (ObjectType* a, ObjectType* b) { return indexOf (a) < indexOf (b); });
    }

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override
    {
        if (changedTree.getParent() != tree)
            return;

        if (auto* object = findObjectFor (changedTree))
            childPropertyChanged (object, property);
    }

protected:
    using ScopedLockType = typename CriticalSectionType::ScopedLockType;

    /** The object's child index in the list's tree; -1 when its tree is not a child. */
    int indexOf (const ObjectType* object) const { return tree.indexOf (object->getTree()); }

    juce::Identifier childType;
    juce::Array<ObjectType*> objects;
    CriticalSectionType arrayLock;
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
        const int index = this->tree.indexOf (object->getTree());
        if (index >= 0)
            this->tree.removeChild (index, this->undoManager);
    }

    /** Removes every object's child from the tree. */
    void removeAll()
    {
        const auto copy = this->objects;
        for (auto* object : copy)
            remove (object);
    }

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
};

} // namespace ostrel
