#include <Vendrall/Controllers/ExportControllerImpl.h>

#include <Vendrall/Controllers/MidiExport.h>
#include <Vendrall/Engine/Playback/LoopRenderer.h>

namespace ostrel::Vendrall
{
namespace
{
Engine::Impl* findEngine (Application& application)
{
    // The application's device manager is the engine handle.
    if (auto* engine = dynamic_cast<Engine*> (&application.getAudioDeviceManager()))
        return engine->getImpl();
    return nullptr;
}
} // namespace

ExportController::Impl::Impl (Application& app)
    : application (app), model (app.getModel()), engineLookup ([&app] { return findEngine (app); })
{
}

ExportController::Impl::~Impl()
{
    cancelAndWait();
    tokenSource->reset();
    tokenSource = nullptr;
}

void ExportController::Impl::cancelAndWait()
{
    tokenSource->cancel();
    // The rendering looks at its token at every block and ends; its posted calls are not waited for.
    tokenSource->waitForAllTokens();
    tokenSource->reset();
}

bool ExportController::Impl::isWxChordProApp() const
{
    return Vendrall::isWxChordProApp (model.settings.chordProApp.get());
}

void ExportController::Impl::exportAudioLoop (const juce::File& target, Completion onComplete)
{
    cancelAndWait();

    auto& engineState = model.file.getEngineState();
    engineState.setPlaying (false);

    // An earlier export whose restore is still on its way hands its value on, so the last one puts back
    // what the user had before the first.
    const bool previousLooping = shared->loopingToRestore.value_or (engineState.isLooping.get());
    shared->loopingToRestore = previousLooping;
    engineState.isLooping.set (true);
    const int exportNumber = ++shared->latestExport;

    std::function<void()> hide;
    if (progressDisplay)
        hide = progressDisplay (juce::translate ("labelExportingAudioLoop"),
                                [weakSource = std::weak_ptr<CancellationTokenSource> (tokenSource)]
                                {
                                    if (auto source = weakSource.lock())
                                        source->cancel();
                                });

    // Everything the rendering reads is taken now, on the message thread.
    std::shared_ptr<LoopRenderSettings> settings;
    // Without an engine implementation there is nothing to render with.
    if (engineLookup && engineLookup() != nullptr)
        settings = std::make_shared<LoopRenderSettings> (LoopRenderSettings::capture (model));

    // Taken here rather than on the pool, so that a wait that starts before the job runs waits for it.
    auto token = tokenSource->createToken();
    auto* engineStatePointer = &engineState;
    std::weak_ptr<Shared> weakShared = shared;

    application.getThreadPool().addJob (
        [settings, target, onComplete, hide, token, previousLooping, exportNumber, weakShared,
         engineStatePointer]() mutable
        {
            auto error = juce::translate ("errorCouldNotCompleteOperation");
            try
            {
                if (settings != nullptr)
                    error = renderLoopToFile (std::move (*settings), target, token);
                else
                    error = {};
            }
            catch (...)
            {
                // The job ends here; the posts below still tell and hide.
            }
            token.finish();

            juce::MessageManager::callAsync (
                [weakShared, exportNumber, previousLooping, engineStatePointer]
                {
                    auto state = weakShared.lock();
                    // A newer export took the value over and puts it back itself.
                    if (state == nullptr || state->latestExport != exportNumber)
                        return;
                    state->loopingToRestore.reset();
                    engineStatePointer->isLooping.set (previousLooping);
                });
            juce::MessageManager::callAsync (
                [onComplete, error]
                {
                    if (onComplete)
                        onComplete (error);
                });
            juce::MessageManager::callAsync (
                [hide]
                {
                    if (hide)
                        hide();
                });
        });
}

juce::String ExportController::Impl::writeMidiFile (const juce::File& target, bool shownRangeOnly,
                                                    int content)
{
    const auto& file = model.file;
    double start = 0.0, end = std::max (file.length.get().inSeconds(), 0.0);
    if (shownRangeOnly)
    {
        const auto shown = file.getViewState().zoomBounds.get();
        start = shown.getStart();
        end = shown.getEnd();
    }

    const MidiExportContext context (file, start, end);
    const auto sequence =
        buildMidiExportSequence (model, context, content, midiTrackName (target.getFullPathName()));
    return writeMidiSequenceFile (sequence, target);
}

} // namespace ostrel::Vendrall
