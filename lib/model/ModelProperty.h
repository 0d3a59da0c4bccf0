#pragma once

#include <model/ListenerArray.h>
#include <model/Optional.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel
{

/** A juce::ValueTree::Listener whose callbacks all do nothing, so users override only what they need. */
class ValueTreeListenerHelper : public juce::ValueTree::Listener
{
public:
    ~ValueTreeListenerHelper() override = default;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}
};

/**
    Names one model property: a tree handle and the property's key.

    Specs are ordered by the tree's type name followed by the property name, compared as text, so two
    properties with the same key on different trees of one type are equivalent specs.
*/
struct ModelPropertySpec
{
    juce::ValueTree tree;
    juce::Identifier property;

    /** The ordering text: the tree's type name (empty for an invalid tree) then the property name. */
    juce::String getKeyText() const;

    bool operator<(const ModelPropertySpec& other) const;
};

/** Whether a change notification's spec names the given property: the same key on the same tree (not
    only an equivalent one, as the ordering has it). */
inline bool refersTo (const ModelPropertySpec& spec, const ModelPropertySpec& property)
{
    return spec.tree == property.tree && spec.property == property.property;
}

/**
    How a value type is stored in a tree: conversion to and from a juce::var, and the inequality that
    decides whether a new value is written. Each value type specialises this.
*/
template <typename T> struct ModelPropertyTraits;

template <> struct ModelPropertyTraits<int>
{
    static juce::var toVar (int v) { return v; }
    static int fromVar (const juce::var& v) { return static_cast<int> (v); }
    static bool differs (int a, int b) { return a != b; }
};

template <> struct ModelPropertyTraits<long long>
{
    static juce::var toVar (long long v) { return static_cast<juce::int64> (v); }
    static long long fromVar (const juce::var& v) { return static_cast<juce::int64> (v); }
    static bool differs (long long a, long long b) { return a != b; }
};

template <> struct ModelPropertyTraits<double>
{
    static juce::var toVar (double v) { return v; }
    static double fromVar (const juce::var& v) { return static_cast<double> (v); }
    // Written as "not equal" so that a NaN always differs and is always written.
    static bool differs (double a, double b) { return !(a == b); }
};

template <> struct ModelPropertyTraits<juce::RelativeTime>
{
    static juce::var toVar (const juce::RelativeTime& v) { return v.inSeconds(); }
    static juce::RelativeTime fromVar (const juce::var& v)
    {
        return juce::RelativeTime::seconds (static_cast<double> (v));
    }
    static bool differs (const juce::RelativeTime& a, const juce::RelativeTime& b)
    {
        return !(a.inSeconds() == b.inSeconds());
    }
};

template <> struct ModelPropertyTraits<bool>
{
    static juce::var toVar (bool v) { return v; }
    static bool fromVar (const juce::var& v) { return static_cast<bool> (v); }
    static bool differs (bool a, bool b) { return a != b; }
};

template <> struct ModelPropertyTraits<juce::String>
{
    static juce::var toVar (const juce::String& v) { return v; }
    static juce::String fromVar (const juce::var& v) { return v.toString(); }
    // Exact, case-sensitive comparison.
    static bool differs (const juce::String& a, const juce::String& b) { return a != b; }
};

/** Binary data: a var holding a copy of the block; anything else reads as an empty block. */
template <> struct ModelPropertyTraits<juce::MemoryBlock>
{
    static juce::var toVar (const juce::MemoryBlock& v) { return juce::var (v); }
    static juce::MemoryBlock fromVar (const juce::var& v)
    {
        if (const auto* block = v.getBinaryData())
            return *block;
        return {};
    }
    static bool differs (const juce::MemoryBlock& a, const juce::MemoryBlock& b) { return a != b; }
};

template <typename T> class ModelProperty;

namespace detail
{
/** Whether a value type's traits offer fromVar (var, fallback), used for stored values that may be
    unreadable: such a reader returns the fallback (the property's default) instead of throwing. */
template <typename Traits, typename T, typename = void> struct HasFallbackRead : std::false_type
{
};

template <typename Traits, typename T>
struct HasFallbackRead<
    Traits, T,
    std::void_t<decltype (Traits::fromVar (std::declval<const juce::var&>(), std::declval<const T&>()))>>
    : std::true_type
{
};
} // namespace detail

/**
    Base of every observer of model properties. It remembers each property it subscribed to, keyed by
    the property's spec, so that it can leave all of them at once, at the latest when it is destroyed.

    Every property a listener subscribed to must outlive the subscription (unlistenAll or destruction).
*/
class ModelPropertyListener
{
public:
    ModelPropertyListener() = default;
    virtual ~ModelPropertyListener();

    /** Called by a subscribed property after its tree value changed, with that property's spec. */
    virtual void propertyChanged (const ModelPropertySpec& spec) = 0;

    /**
        Subscribes to one property. A property whose spec is equivalent to one already subscribed
        (same tree type and key, even on another tree) is ignored.
    */
    template <typename T> void listenTo (ModelProperty<T>& property);

    /** Subscribes to each property in argument order, by the rule of the single form. */
    template <typename T, typename U, typename... Rest>
    void listenTo (ModelProperty<T>& first, ModelProperty<U>& second, Rest&... rest)
    {
        listenTo (first);
        listenTo (second, rest...);
    }

    /** Leaves every subscribed property. */
    void unlistenAll();

private:
    std::map<ModelPropertySpec, std::function<void()>> subscriptions;

    ModelPropertyListener (const ModelPropertyListener&) = delete;
    ModelPropertyListener& operator= (const ModelPropertyListener&) = delete;
};

/**
    Typed, observable view of one property of a juce::ValueTree.

    The tree is the single source of truth: the property caches the converted tree value, writes new
    values back (through an undo manager when one is given) and tells its listeners after every change of
    that tree property, whatever caused it. Listeners are called newest first.
*/
template <typename T> class ModelProperty : public ValueTreeListenerHelper, public ModelPropertySpec
{
public:
    using Traits = ModelPropertyTraits<T>;

    ModelProperty (juce::ValueTree treeToUse, const juce::Identifier& propertyId, juce::UndoManager* undo,
                   const T& defaultValueToUse, bool shouldWriteDefault, Optional<T> overrideToUse)
        : ModelPropertySpec{juce::ValueTree (treeToUse), propertyId}, undoManager (undo),
          writeDefault (shouldWriteDefault), defaultValue (defaultValueToUse), cachedValue (readFromTree())
    {
        if (overrideToUse.hasValue())
            overrideValue = overrideToUse;

        tree.addListener (this);

        if (writeDefault && tree.isValid() && !tree.hasProperty (property))
            tree.setProperty (property, Traits::toVar (defaultValue), undoManager);
    }

    /** The value type's zero value as default, write-default off, no override. */
    ModelProperty (juce::ValueTree treeToUse, const juce::Identifier& propertyId, juce::UndoManager* undo)
        : ModelProperty (std::move (treeToUse), propertyId, undo, T{}, false, Optional<T>())
    {
    }

    ~ModelProperty() override { tree.removeListener (this); }

    /** The override value when one is held, else the cached value. Never throws, never reads the tree. */
    T get() const
    {
        if (overrideValue.hasValue())
            return overrideValue.value();

        return cachedValue;
    }

    virtual void set (const T& value) { set (value, nullptr); }

    /**
        Writes the value through the given undo manager, or the property's own when none is given.
        An equal value writes nothing. Listeners hear of the change through the tree's callback.
    */
    virtual void set (const T& value, juce::UndoManager* undo)
    {
        write (value, undo != nullptr ? undo : undoManager);
    }

    /**
        Writes the value past every undo manager, for changes that are no user's action (animation
        frames, timers): they must neither join an open transaction nor discard what could be redone.
    */
    virtual void setOutsideUndoHistory (const T& value) { write (value, nullptr); }

    /** The tree's current value converted to T; the default when the tree is invalid or lacks the key. */
    T readFromTree() const
    {
        if (!tree.isValid() || !tree.hasProperty (property))
            return defaultValue;

        if constexpr (detail::HasFallbackRead<Traits, T>::value)
            return Traits::fromVar (tree.getProperty (property), defaultValue);
        else
            return Traits::fromVar (tree.getProperty (property));
    }

    /** Resets the tree: writes the default with write-default on, otherwise removes the key. */
    void writeToTree() { writeToTree (undoManager); }

    const T& getDefaultValue() const noexcept { return defaultValue; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedId) override
    {
        if (changedId != property || changedTree != tree)
            return;

        if (!tree.hasProperty (property))
        {
            // Restoring the default must not reach ourselves. An undo or redo in progress would discard
            // a write made through the undo manager, so that one goes to the tree directly.
            auto* undo =
                undoManager != nullptr && undoManager->isPerformingUndoRedo() ? nullptr : undoManager;
            tree.removeListener (this);
            writeToTree (undo);
            tree.addListener (this);
        }

        cachedValue = readFromTree();

        notifyListeners();
    }

private:
    friend class ModelPropertyListener;

    void write (const T& value, juce::UndoManager* undo)
    {
        if (!Traits::differs (value, cachedValue))
            return;

        cachedValue = value;

        // An override keeps the tree untouched; get() goes on returning the override.
        if (overrideValue.hasValue())
            return;

        if (tree.isValid())
            tree.setProperty (property, Traits::toVar (value), undo);
    }

    void notifyListeners()
    {
        const ModelPropertySpec& spec = *this;
        listeners.call ([&spec] (ModelPropertyListener& l) { l.propertyChanged (spec); });
    }

    void writeToTree (juce::UndoManager* undo)
    {
        if (!tree.isValid())
            return;

        if (writeDefault)
            tree.setProperty (property, Traits::toVar (defaultValue), undo);
        else
            tree.removeProperty (property, undo);
    }

    // Newest first; listeners may unsubscribe themselves or others during a notification.
    detail::ListenerArray<ModelPropertyListener> listeners;
    juce::UndoManager* undoManager;
    bool writeDefault;
    T defaultValue;
    T cachedValue;
    Optional<T> overrideValue;

    JUCE_DECLARE_NON_COPYABLE (ModelProperty)
};

/**
    A model property whose writes are clamped to [lo, hi]. Values that arrive in other ways (the default,
    a loaded tree, an undo, another writer) are kept as they are.
*/
template <typename T, int lo, int hi> class ConstrainedModelProperty : public ModelProperty<T>
{
public:
    using ModelProperty<T>::ModelProperty;

    void set (const T& value) override { set (value, nullptr); }

    void set (const T& value, juce::UndoManager* undo) override
    {
        ModelProperty<T>::set (clamp (value), undo);
    }

    void setOutsideUndoHistory (const T& value) override
    {
        ModelProperty<T>::setOutsideUndoHistory (clamp (value));
    }

    /** Below lo gives lo, above hi gives hi; anything else, a NaN included, is kept. */
    static T clamp (const T& value)
    {
        const T low = static_cast<T> (lo);
        const T high = static_cast<T> (hi);

        if (value < low)
            return low;

        if (value > high)
            return high;

        return value;
    }
};

template <typename T> void ModelPropertyListener::listenTo (ModelProperty<T>& modelProperty)
{
    const ModelPropertySpec& spec = modelProperty;

    if (subscriptions.find (spec) != subscriptions.end())
        return;

    modelProperty.listeners.add (this);
    subscriptions.emplace (spec, [this, &modelProperty] { modelProperty.listeners.remove (this); });
}

} // namespace ostrel
