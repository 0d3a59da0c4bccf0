#pragma once

#include <model/ListenerArray.h>

#include <juce_core/juce_core.h>

#include <memory>

namespace ostrel
{

/** A place where one value of type T is held. */
template <typename T> class AbstractValue
{
public:
    virtual ~AbstractValue() = default;
    virtual T get() = 0;
    virtual void set (T newValue) = 0;
};

/** The plain in-memory value; nobody is told of changes. */
template <typename T> class SimpleValue : public AbstractValue<T>
{
public:
    SimpleValue() : value() {}
    explicit SimpleValue (T initial) : value (std::move (initial)) {}

    T get() override { return value; }
    void set (T newValue) override { value = std::move (newValue); }

private:
    T value;
};

/** A new SimpleValue holding the given value. */
template <typename T> std::unique_ptr<SimpleValue<T>> makeSimpleValue (T initial)
{
    return std::make_unique<SimpleValue<T>> (std::move (initial));
}

/** Something edited that can be committed or thrown away. */
class SaveAndCancelable
{
public:
    virtual void save() = 0;
    virtual void cancel() {}
    virtual bool hasChanges() = 0;

protected:
    // Not deleted through this interface: it has no virtual destructor of its own.
    ~SaveAndCancelable() = default;
};

/**
    An edit buffer in front of a store: holds an edited copy of the value, tells listeners when the copy
    changes, writes it into the store on save, undoes saves one by one (cancel) and throws the edit away
    (revert).

    Without a store there is nothing to compare with or write to: such a value reports no changes and
    save and revert do nothing.
*/
template <typename T> class SaveAndCancelableValue : public SaveAndCancelable
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void valueChanged (SaveAndCancelableValue& value) = 0;
        virtual void valueBeingDeleted (SaveAndCancelableValue& value) { juce::ignoreUnused (value); }
    };

    SaveAndCancelableValue (juce::String nameToUse, std::unique_ptr<AbstractValue<T>> storeToUse)
        : name (std::move (nameToUse)), store (std::move (storeToUse)),
          current (store != nullptr ? store->get() : T())
    {
    }

    virtual ~SaveAndCancelableValue()
    {
        listeners.call ([this] (Listener& l) { l.valueBeingDeleted (*this); });
    }

    /** Replaces the edited value; listeners hear of it only when it changed. */
    void setValue (T newValue)
    {
        if (newValue == current)
            return;

        current = std::move (newValue);
        notifyListeners();
    }

    /**
        Tells every listener, newest first, that the edited value changed. Editors call it to show the value
        again even when it did not change (after a cancelled input, or when they start).
    */
    void notifyListeners()
    {
        listeners.call ([this] (Listener& l) { l.valueChanged (*this); });
    }

    T getValue() const { return current; }

    const juce::String& getName() const noexcept { return name; }

    /** Commits the edited value, remembering what it replaced. */
    void save() override
    {
        if (!hasChanges())
            return;

        history.add (store->get());
        store->set (current);
    }

    /** Undoes the most recent save; the edited value becomes what that save wrote. */
    void cancel() override
    {
        if (history.isEmpty() || store == nullptr)
            return;

        setValue (store->get());
        store->set (history.getLast());
        history.removeLast();
    }

    /** Discards the edit and the save history. */
    void revert()
    {
        if (store == nullptr)
            return;

        setValue (store->get());
        history.clear();
    }

    bool hasChanges() override { return store != nullptr && !(store->get() == current); }

    /** Null and listeners already present are ignored. */
    void addListener (Listener* listener) { listeners.add (listener); }

    /** Allowed while listeners are being called. */
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    juce::String name;
    std::unique_ptr<AbstractValue<T>> store;
    T current;
    juce::Array<T> history;
    detail::ListenerArray<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (SaveAndCancelableValue)
};

} // namespace ostrel
