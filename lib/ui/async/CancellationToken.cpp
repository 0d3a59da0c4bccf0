/*
 * Counts the tokens that jobs hold and lets an owner cancel them and wait for their release. A
 * source points to a reference-counted context with the flag, the count and the condition
 * variable; each created token counts itself on that context through one Release object that its
 * copies share. reset() swaps in a new context and abandons the old one, which wakes its waiters
 * while old tokens go on using it. Two locks divide the work: contextLock guards which context is
 * current, and the context's own lock guards its count.
 */
#include "CancellationToken.h"

namespace ostrel
{
namespace detail
{
void CancellationTokenSourceContext::addToken()
{
    std::lock_guard<std::mutex> guard (lock);
    ++activeTokens;
}

int CancellationTokenSourceContext::releaseToken()
{
    std::lock_guard<std::mutex> guard (lock);
    --activeTokens;
    jassert (activeTokens >= 0); // every token releases once
    if (activeTokens <= 0)
        allReleased.notify_all();
    return activeTokens;
}

int CancellationTokenSourceContext::getNumActiveTokens() const
{
    std::lock_guard<std::mutex> guard (lock);
    return activeTokens;
}

void CancellationTokenSourceContext::waitUntilAllReleased()
{
    std::unique_lock<std::mutex> guard (lock);
    // The predicate is checked under the lock before sleeping, so a release or an abandonment that
    // came first is not missed.
    allReleased.wait (guard, [this] { return activeTokens <= 0 || abandoned; });
}

void CancellationTokenSourceContext::abandon()
{
    std::lock_guard<std::mutex> guard (lock);
    // Stays set for good: a later wait on this context returns at once, even with tokens out.
    abandoned = true;
    allReleased.notify_all();
}
} // namespace detail

/** Shared by the copies of one created token; releases it once. */
class CancellationToken::Release
{
public:
    explicit Release (detail::CancellationTokenSourceContext::Ptr c) : context (std::move (c))
    {
        context->addToken();
    }

    ~Release() { releaseOnce(); }

    void releaseOnce()
    {
        // The exchange lets just one caller through, even when copies finish on different threads
        // and the destructor follows.
        if (!released.exchange (true))
            context->releaseToken();
    }

    // This reference keeps the flag and the count alive after the source is reset or destroyed.
    const detail::CancellationTokenSourceContext::Ptr context;

private:
    std::atomic<bool> released{false};
};

CancellationToken::CancellationToken (detail::CancellationTokenSourceContext::Ptr context)
    : release (std::make_shared<Release> (std::move (context)))
{
}

bool CancellationToken::isCancellationRequested() const
{
    return release != nullptr && release->context->cancelled.load();
}

const std::atomic<bool>* CancellationToken::getCancelledFlag() const
{
    return release != nullptr ? &release->context->cancelled : nullptr;
}

void CancellationToken::finish()
{
    if (release != nullptr)
        release->releaseOnce();
}

CancellationTokenSource::CancellationTokenSource() : context (new detail::CancellationTokenSourceContext) {}

CancellationTokenSource::~CancellationTokenSource()
{
    // Null after a move; the context then belongs to the new source.
    if (context != nullptr)
        context->abandon();
}

CancellationTokenSource::CancellationTokenSource (CancellationTokenSource&& other) noexcept
{
    std::lock_guard<std::mutex> guard (other.contextLock);
    // Leaves the other source without a context, which its methods take as nothing to cancel or
    // wait for.
    context = std::move (other.context);
}

detail::CancellationTokenSourceContext::Ptr CancellationTokenSource::getContext() const
{
    // Returns a counted reference, so callers can go on using the context without the lock while a
    // reset replaces it.
    std::lock_guard<std::mutex> guard (contextLock);
    return context;
}

CancellationToken CancellationTokenSource::createToken()
{
    // Under the lock, so that a concurrent reset() cannot slip between choosing the context and
    // counting the token on it.
    std::lock_guard<std::mutex> guard (contextLock);
    if (context == nullptr)
        return {};
    return CancellationToken (context);
}

void CancellationTokenSource::cancel()
{
    if (auto c = getContext())
        c->cancelled = true;
}

bool CancellationTokenSource::isCancellationRequested() const
{
    const auto c = getContext();
    return c != nullptr && c->cancelled.load();
}

void CancellationTokenSource::waitForAllTokens()
{
    // A reset during the wait abandons the context waited on; the wait then goes on with the new one.
    for (;;)
    {
        const auto waitedOn = getContext();
        if (waitedOn == nullptr)
            return;
        waitedOn->waitUntilAllReleased();
        // The same context means that the wait ended because its tokens were released, not because
        // of a reset.
        if (getContext() == waitedOn)
            return;
    }
}

bool CancellationTokenSource::areAllTokensReleased() const
{
    const auto c = getContext();
    return c == nullptr || c->getNumActiveTokens() <= 0;
}

void CancellationTokenSource::reset()
{
    detail::CancellationTokenSourceContext::Ptr old;
    {
        std::lock_guard<std::mutex> guard (contextLock);
        if (context == nullptr)
            return;
        // The new context is in place before the old one is abandoned, so a woken waiter finds it
        // and goes on with its tokens.
        old = std::exchange (context, new detail::CancellationTokenSourceContext);
    }
    old->abandon();
}

} // namespace ostrel
