#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ostrel::detail
{

/**
    Listeners called newest first. Listeners may add or remove listeners (themselves included) while
    being called: a pass follows removals before its position, so every listener present throughout is
    called exactly once, and listeners added during a pass wait for the next one. Passes may nest.
*/
template <typename ListenerType> class ListenerArray
{
public:
    ListenerArray() = default;

    /** Null and listeners already present are ignored. */
    void add (ListenerType* listener)
    {
        if (listener != nullptr)
            listeners.addIfNotAlreadyThere (listener);
    }

    void remove (ListenerType* listener)
    {
        const int index = listeners.indexOf (listener);
        if (index < 0)
            return;

        listeners.remove (index);

        for (auto& position : passPositions)
            if (index < position)
                --position;
    }

    /** Removes every listener; passes in progress call nobody further. */
    void clear()
    {
        listeners.clear();
        for (auto& position : passPositions)
            position = 0;
    }

    bool contains (ListenerType* listener) const { return listeners.contains (listener); }
    int size() const noexcept { return listeners.size(); }

    template <typename Callback> void call (Callback&& callback)
    {
        const auto depth = passPositions.size();
        passPositions.push_back (listeners.size());

        struct PopOnExit
        {
            std::vector<int>& positions;
            ~PopOnExit() { positions.pop_back(); }
        } popOnExit{passPositions};

        for (;;)
        {
            int& position = passPositions[depth];
            if (position <= 0)
                break;

            if (--position >= listeners.size())
                position = listeners.size() - 1;

            if (position < 0)
                break;

            callback (*listeners.getUnchecked (position));
        }
    }

private:
    juce::Array<ListenerType*> listeners;
    std::vector<int> passPositions; // the position of each pass in progress, outermost first

    JUCE_DECLARE_NON_COPYABLE (ListenerArray)
};

} // namespace ostrel::detail
