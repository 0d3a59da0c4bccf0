#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel
{

/**
    A message that owns an object and deletes it when the message system has dispatched and released
    it, on the message thread. Dispatching itself does nothing.
*/
template <typename T> class AsyncDeleter : public juce::Message
{
public:
    explicit AsyncDeleter (std::unique_ptr<T> objectToDelete) : object (std::move (objectToDelete)) {}
    ~AsyncDeleter() override { object.reset(); }

private:
    std::unique_ptr<T> object;
};

/**
    Queues the object's deletion on the message thread. Returns whether the message was queued; without a
    message manager, or after it was told to quit, the object is deleted at once in the calling thread.
*/
template <typename T> bool deleteAsynchronously (T* object)
{
    return (new AsyncDeleter<T> (std::unique_ptr<T> (object)))->post();
}

/**
    Owns an object on behalf of a component without being its child. When the component is deleted, the
    optional listener is told first, then the object's deletion is queued on the message loop (it must not
    die inside the component's own destructor), and the helper deletes itself.

    Always made on the heap (see makeComponentOwned); it owns itself from then on.
*/
template <typename T> class ComponentOwnedObjectDeleteHelper : public juce::ComponentListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void ownerBeingDeleted (juce::Component& owner, T* object)
        {
            juce::ignoreUnused (owner, object);
        }
    };

    /** Takes ownership of the object and of the listener (which may be null). */
    ComponentOwnedObjectDeleteHelper (juce::Component& owner, std::unique_ptr<T> objectToOwn,
                                      Listener* listenerToOwn)
        : object (std::move (objectToOwn)), listener (listenerToOwn)
    {
        owner.addComponentListener (this);
    }

    ComponentOwnedObjectDeleteHelper (juce::Component& owner, std::unique_ptr<T> objectToOwn)
        : ComponentOwnedObjectDeleteHelper (owner, std::move (objectToOwn), nullptr)
    {
    }

    ~ComponentOwnedObjectDeleteHelper() override
    {
        listener.reset();
        object.reset();
    }

    void componentBeingDeleted (juce::Component& component) override
    {
        if (listener != nullptr)
            listener->ownerBeingDeleted (component, object.get());

        if (deferred && object != nullptr)
            deleteAsynchronously (object.release());

        // The component is going: there is no need (and no point) to unregister from it.
        delete this;
    }

private:
    const bool deferred = true;
    std::unique_ptr<T> object;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (ComponentOwnedObjectDeleteHelper)
};

/** Makes the object owned by the component: it is deleted on the message loop after the component. */
template <typename T>
void makeComponentOwned (juce::Component& owner, std::unique_ptr<T> object,
                         typename ComponentOwnedObjectDeleteHelper<T>::Listener* listener = nullptr)
{
    new ComponentOwnedObjectDeleteHelper<T> (owner, std::move (object), listener);
}

} // namespace ostrel
