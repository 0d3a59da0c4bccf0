#include "GroupedItemList.h"

#include <Vendrall/Library/CoverPicture.h>

namespace ostrel::Vendrall::Features::LibraryView
{

/**
    Decodes one entry's cover on a pool thread. The entry owns the job (the pool does not delete it), so
    the entry can take it off the pool while it waits there and knows when the pool is done with it.
*/
class GroupedItemList::Item::CoverJob final : public juce::ThreadPoolJob
{
public:
    CoverJob (juce::WeakReference<Item> entryIn, CancellationToken tokenIn)
        : juce::ThreadPoolJob ("Library cover"), entry (std::move (entryIn)), token (std::move (tokenIn))
    {
    }

    JobStatus runJob() override
    {
        // Released however the decoding ends, so that the entry's destructor never waits in vain.
        struct ReleaseOnExit
        {
            CancellationToken& token;
            ~ReleaseOnExit() { token.finish(); }
        } release{token};

        // The entry outlives a running job: its destructor waits for it. It only reads the bytes here;
        // they change on the message thread, after the result below has arrived there.
        auto* owner = entry.get();
        jassert (owner != nullptr);
        if (owner == nullptr)
            return jobHasFinished;

        const auto decoded = decodeCover (owner->libraryItem.cover);
        juce::MessageManager::callAsync (
            [target = entry, decoded]
            {
                if (auto* e = target.get())
                    e->takeDecodedCover (decoded);
            });
        return jobHasFinished;
    }

private:
    juce::WeakReference<Item> entry;
    CancellationToken token;
};

GroupedItemList::Item::Item (Application& application, const LibraryItem& item,
                             const juce::Image& defaultCover)
    : libraryItem (item), pool (application.getThreadPool())
{
    auto token = cancellationTokenSource.createToken();
    if (libraryItem.cover.getSize() > 0)
    {
        // The weak reference is made here, on the message thread, before any other thread copies it.
        job = std::make_unique<CoverJob> (juce::WeakReference<Item> (this), std::move (token));
        pool.addJob (job.get(), false);
    }
    else
    {
        image = defaultCover;
        coverLoaded = true;
        token.finish();
    }
}

GroupedItemList::Item::~Item()
{
    cancellationTokenSource.cancel();
    if (job != nullptr)
    {
        // A job still queued leaves the pool unrun; a running decode is waited for (it needs nothing of
        // the message thread). Afterwards the pool no longer touches the job, and destroying it
        // releases the token of a job that never ran.
        pool.removeJob (job.get(), false, -1);
        job.reset();
    }
    cancellationTokenSource.waitForAllTokens();
    masterReference.clear();
    cancellationTokenSource.reset();
    listeners.clear();
    image = {};
}

void GroupedItemList::Item::addListener (Listener* listener)
{
    jassert (listener != nullptr);
    listeners.add (listener);
    if (coverLoaded && listener != nullptr)
        listener->coverLoaded();
}

void GroupedItemList::Item::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

juce::Image GroupedItemList::Item::decodeCover (const juce::MemoryBlock& bytes)
{
    const auto decoded = decodeCoverPicture (bytes.getData(), bytes.getSize());
    if (!decoded.isValid())
        return {};
    // Stretched, whatever the aspect ratio: every tile shows a square.
    return decoded.rescaled (coverSize, coverSize, juce::Graphics::mediumResamplingQuality);
}

void GroupedItemList::Item::takeDecodedCover (const juce::Image& decoded)
{
    libraryItem.cover.reset();
    image = decoded;
    coverLoaded = true;
    listeners.call ([] (Listener& l) { l.coverLoaded(); });
}

} // namespace ostrel::Vendrall::Features::LibraryView
