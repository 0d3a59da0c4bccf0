// The copy of a song's original audio that a store keeps in the song's folder, and the check of a copy
// that is there.
//
// Threads and waits: decisions are made on the message thread; the copy and the check (each reads or
// writes the whole song) run on the application's pool as ClaimableJobs that the quit's drain leaves to run
// (AtDrain::finish), and bring their outcome back to the message thread. What deletes or moves the folders
// they write into (waitForAudioCopyJobs) drops the jobs the pool has not begun and waits only for those it
// has, which end once their one file is read or written. The quit begins the copy its store needs before its
// drain, which waits for it while the window is served and says that the song is being stored; once the
// message loop has ended (the shutdown) nothing posted is served any more, and what is still asked for then
// is done on the message thread.

#include "LibraryControllerImpl.h"

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Engine/Files/FileChecksum.h>
#include <model/WritingDoor.h>

#include <algorithm>

namespace ostrel::Vendrall
{

using namespace LibraryFiles;

namespace
{
/** A copy of an original audio is begun at most this often per song and run: once, and once more after a
    failure (a disk that had no room may have some now). */
constexpr int maxAudioCopyAttempts = 2;
/** The room a copy needs beyond the song's own bytes: the folder's entry and the file system's blocks that
    keep track of a file of that size. */
constexpr juce::int64 roomBesideAudioCopy = 1 << 20;

/**
    Copies the original audio into the song's folder, on a thread of the pool: the reason key when it could
    not be made, empty when it was. The room for the whole song is looked at first: a copy that fills the
    disk fails late and takes the last room from everything else.
*/
juce::String copyOriginalAudio (const juce::File& source, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto roomNeeded = source.getSize() + roomBesideAudioCopy;
    if (folder.getBytesFreeOnVolume() < roomNeeded)
        return "reasonNoSpace";
    if (copyFileSafely (source, target, "audio copy"))
        return {};

    // Why, as the folder and the song say it now that the half copy is gone.
    if (folder.getBytesFreeOnVolume() < roomNeeded)
        return "reasonNoSpace";
    if (const auto problem = findWriteProblem (folder); problem.isNotEmpty())
        return problem;
    if (const auto problem = findReadProblem (source); problem.isNotEmpty())
        return problem;
    return "reasonWriteFailed";
}
} // namespace

void LibraryController::Impl::keepOriginalAudioCopy (const LibraryItem& item,
                                                     const AudioFormatReaderFactory& factory, bool isLocal)
{
    if (!isLocal)
        return tellAudioCopyFailure (item.id, describeSong (factory), "reasonNotLocal");

    AudioCopyRequest request;
    request.id = item.id;
    request.checksum = item.fileChecksum;
    request.source = factory.getURL().getLocalFile();
    request.target = getItemFolder (item).getChildFile ("audio" + request.source.getFileExtension());
    continueAudioCopy (request);
}

void LibraryController::Impl::continueAudioCopy (const AudioCopyRequest& request)
{
    const auto& source = request.source;
    const auto& target = request.target;
    if (hasMessageLoopEnded())
    {
        // The shutdown's store goes on from what the pool has done; the outcomes the jobs posted are never
        // served now.
        waitForAudioCopyJobs();
        for (auto& entry : audioCopies)
            entry.second.running = false;
    }
    auto& copy = audioCopies[request.id];
    // One copy per item: a later change of the original is not followed. A song removed or a library moved
    // meanwhile has no folder for it any more.
    if (copy.running || source.getFullPathName() == target.getFullPathName() ||
        !target.getParentDirectory().isDirectory())
        return;

    // The copy is trusted when it is as long as the original, or else when it still holds the song the
    // library knows (its checksum, read once on the pool for each size and time of the copy): a half copy
    // that a crash left before copies went through the one door is made again.
    const bool sourceThere = source.getFullPathName().isNotEmpty() && source.existsAsFile();
    if (target.existsAsFile())
    {
        if (!sourceThere || target.getSize() == source.getSize())
            return;
        const auto checked = checkedCopies.find (target.getFullPathName());
        if (checked == checkedCopies.end() || checked->second.size != target.getSize() ||
            checked->second.modified != target.getLastModificationTime())
            return checkAudioCopy (request);
        if (checked->second.holdsTheSong)
            return;
    }

    if (!sourceThere)
    {
        const auto problem = findReadProblem (source);
        return tellAudioCopyFailure (request.id, source.getFullPathName(),
                                     problem.isNotEmpty() ? problem : juce::String ("reasonNotFound"));
    }
    if (copy.attempts >= maxAudioCopyAttempts)
        return;
    ++copy.attempts;
    makeAudioCopy (request);
}

void LibraryController::Impl::checkAudioCopy (const AudioCopyRequest& request)
{
    runAudioJob (
        request.id, false,
        [request, size = request.target.getSize(), modified = request.target.getLastModificationTime()]
        {
            // A whole song is read here: seconds for a large one, which the window must not wait
            // for.
            const bool holdsTheSong =
                request.checksum.isNotEmpty() && computeFileChecksum (request.target) == request.checksum;
            return [request, checked = CheckedCopy{size, modified, holdsTheSong}] (Impl& impl)
            {
                impl.checkedCopies[request.target.getFullPathName()] = checked;
                impl.continueAudioCopy (request);
            };
        });
}

void LibraryController::Impl::makeAudioCopy (const AudioCopyRequest& request)
{
    runAudioJob (request.id, true,
                 [request]
                 {
                     const auto problem = copyOriginalAudio (request.source, request.target);
                     return [request, problem] (Impl& impl)
                     {
                         if (problem.isNotEmpty())
                             impl.tellAudioCopyFailure (request.id, request.source.getFullPathName(),
                                                        problem);
                     };
                 });
}

void LibraryController::Impl::runAudioJob (const juce::String& id, bool isCopy, std::function<Outcome()> work)
{
    // Once the message loop has ended, what a job posts is never served: the work is done here.
    if (hasMessageLoopEnded())
        return work() (*this);

    audioCopies[id].running = true;
    audioJobs.erase (std::remove_if (audioJobs.begin(), audioJobs.end(),
                                     [] (const AudioJob& job) { return job.job->isOver(); }),
                     audioJobs.end());
    juce::WeakReference<Impl> self (this);
    auto job = std::make_unique<ClaimableJob> (
        [self, id, work]
        {
            auto outcome = work();
            juce::MessageManager::callAsync (
                [self, id, outcome]
                {
                    if (self == nullptr)
                        return;
                    self->audioCopies[id].running = false;
                    outcome (*self);
                    self->audioCopyEnded (id);
                });
        });
    // Left to run by the quit's drain, which waits for it while the window is served: dropped there, the
    // copy would be made by the shutdown's store, on the message thread, with the window frozen.
    job->addTo (application.getThreadPool(), ClaimableJob::AtDrain::finish);
    audioJobs.push_back ({id, isCopy, std::move (job)});
}

void LibraryController::Impl::waitForAudioCopyJobs()
{
    bool dropped = false;
    for (auto& audioJob : audioJobs)
    {
        // A job the pool has not begun is dropped: its song is as if none had been asked for, and the next
        // store asks again. One it has begun is waited for: it ends once its one file is read or written.
        if (!audioJob.job->discard())
            continue;
        auto& copy = audioCopies[audioJob.id];
        copy.running = false;
        if (audioJob.isCopy && copy.attempts > 0)
            --copy.attempts;
        dropped = true;
    }
    audioJobs.clear();
    if (!dropped)
        return;
    // What waits for the copies (an export) goes on, as it would after their outcomes.
    juce::WeakReference<Impl> self (this);
    juce::MessageManager::callAsync (
        [self]
        {
            if (self != nullptr)
                self->audioCopyEnded ({});
        });
}

bool LibraryController::Impl::hasMessageLoopEnded()
{
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

void LibraryController::Impl::beginTheQuitsAudioCopy()
{
    // Only while the message loop still runs: the quit's drain then makes the copy as the window is served.
    auto& file = model.file;
    auto* factory = file.getAudioFormatReaderFactory();
    if (hasMessageLoopEnded() || !library.isDatabaseOpen() || file.getState() != Model::File::analysed ||
        factory == nullptr || !factory->isLocal() || !model.settings.storeOriginalAudioFileInLibrary.get())
        return;
    const auto item = library.getItemById (file.libraryId.get());
    if (item.id.isEmpty())
        return;

    keepOriginalAudioCopy (item, *factory, true);
    quitSawToTheAudioCopy = true;
    if (!isCopyingAudio() || !overlays.showProgress)
        return;
    juce::Logger::writeToLog ("Storing the song in the library as the program quits");
    const auto progress = overlays.showProgress (juce::translate ("labelStoringSongInLibrary"));
    whenAudioCopiesEnded ([progress] { progress.hide(); });
}

void LibraryController::Impl::audioCopyEnded (const juce::String&)
{
    if (isCopyingAudio())
        return;
    auto waiting = std::move (afterAudioCopies);
    afterAudioCopies.clear();
    for (auto& work : waiting)
        work();
}

bool LibraryController::Impl::isCopyingAudio() const
{
    return std::any_of (audioCopies.begin(), audioCopies.end(),
                        [] (const auto& entry) { return entry.second.running; });
}

void LibraryController::Impl::whenAudioCopiesEnded (std::function<void()> work)
{
    if (!isCopyingAudio())
        return work();
    afterAudioCopies.push_back (std::move (work));
}

void LibraryController::Impl::tellAudioCopyFailure (const juce::String& id, const juce::String& song,
                                                    const juce::String& reasonKey)
{
    // Said once a run for each song: a store every ten seconds must not say it again each time.
    auto& copy = audioCopies[id];
    juce::Logger::writeToLog ("Could not copy the original audio of " + song + " (" + reasonKey + ")");
    if (copy.failureTold)
        return;
    copy.failureTold = true;
    application.showWarningMessage (
        juce::translate ("errorCouldNotStoreOriginalAudioFileInLibraryTitle"),
        juce::translate ("errorCouldNotStoreOriginalAudioFileInLibrary").replace ("%", song) + "\n" +
            juce::translate (reasonKey));
}

} // namespace ostrel::Vendrall
