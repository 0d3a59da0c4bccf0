#pragma once

#include <Vendrall/Model/LibraryItem.h>
#include <ui/async/CancellationToken.h>

#include <functional>
#include <vector>

namespace ostrel::Vendrall
{

/**
    A source of library items that can be searched in the background. Every search hands each found
    item to the item callback on the message thread, then calls the finished callback exactly once, on
    the message thread, after all of them; it releases the token once when its work is done, and stops
    delivering items once the token's source has been cancelled.
*/
class LibraryProvider
{
public:
    using ItemCallback = std::function<void (LibraryItem)>;
    using FinishedCallback = std::function<void()>;

    virtual ~LibraryProvider() = default;

    virtual juce::String getName() const = 0;

    /** Words as splitSearchText gives them; no words find every item. */
    virtual void search (const std::vector<juce::String>& words, CancellationToken token,
                         const ItemCallback& onItem, const FinishedCallback& onFinished) = 0;
};

} // namespace ostrel::Vendrall
