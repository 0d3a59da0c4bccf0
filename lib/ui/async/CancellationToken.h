#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ostrel
{
namespace detail
{
/**
    The state a token source shares with the tokens it created: the cancelled flag that jobs poll and
    the count of tokens not yet released. The count and the "all released" state change under one lock,
    so a wait can never return while a token counted here is out.
*/
class CancellationTokenSourceContext : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CancellationTokenSourceContext>;

    std::atomic<bool> cancelled{false};

    void addToken();
    /** Returns the number of tokens still out; the last release wakes the waiters. */
    int releaseToken();
    int getNumActiveTokens() const;

    /** Blocks until no token is out or the context was abandoned by its source. */
    void waitUntilAllReleased();
    /** The source moved on to a fresh context: waiters on this one return. */
    void abandon();

private:
    mutable std::mutex lock;
    std::condition_variable allReleased;
    int activeTokens = 0;
    bool abandoned = false;
};
} // namespace detail

/**
    A job's handle on cooperative cancellation. Copies share one release: the first finish() of any
    copy releases the token, later calls do nothing; when no copy ever finished it, the last copy to be
    destroyed releases it (a job dropped from a pool unrun must not block the waiters). An empty token
    (default-constructed) is never cancelled and ignores finish().
*/
class CancellationToken
{
public:
    CancellationToken() = default;

    bool isCancellationRequested() const;
    void finish();
    bool isEmpty() const { return release == nullptr; }
    /** The flag isCancellationRequested() reads, for code that knows no tokens (the analysis engines
        look at it in their long steps); it lives as long as this token or a copy. Null when empty. */
    const std::atomic<bool>* getCancelledFlag() const;

private:
    friend class CancellationTokenSource;
    class Release;
    explicit CancellationToken (detail::CancellationTokenSourceContext::Ptr context);

    std::shared_ptr<Release> release;
};

/**
    The owner's side: hands out tokens, cancels, and waits until all tokens are released.

    The usual sequence to stop all jobs is cancel(), waitForAllTokens(), reset(). reset() (and the
    destructor) move the source to a fresh context: tokens still out keep the old one, so their late
    releases can never let a later wait return while newer jobs run. Callable from any thread.
*/
class CancellationTokenSource
{
public:
    CancellationTokenSource();
    ~CancellationTokenSource();
    CancellationTokenSource (CancellationTokenSource&& other) noexcept;
    CancellationTokenSource& operator= (CancellationTokenSource&&) = delete;
    CancellationTokenSource (const CancellationTokenSource&) = delete;
    CancellationTokenSource& operator= (const CancellationTokenSource&) = delete;

    /** A token that starts cancelled when cancel() came after the last reset; empty when moved from. */
    CancellationToken createToken();
    /** Asks every job holding a current token to stop; does not wait. */
    void cancel();
    bool isCancellationRequested() const;
    /** Blocks without time-out until no current token is out. */
    void waitForAllTokens();
    /** Whether no current token is out, without waiting: for waiters that must keep serving something
        else (the message loop) between looks. */
    bool areAllTokensReleased() const;
    /** Clears the cancelled state and forgets the tokens still out. */
    void reset();

private:
    detail::CancellationTokenSourceContext::Ptr getContext() const;

    mutable std::mutex contextLock;
    detail::CancellationTokenSourceContext::Ptr context;
};

} // namespace ostrel
