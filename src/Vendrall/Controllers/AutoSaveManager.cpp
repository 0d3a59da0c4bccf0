#include "AutoSaveManager.h"

#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall
{

AutoSaveManager::AutoSaveManager (Application& app, std::function<void()> saveFunction,
                                  int intervalMilliseconds, Countdown::Clock clock)
    : application (&app), save (std::move (saveFunction)), documentTree (app.getModel().file.getTree()),
      interval (juce::jmax (1, intervalMilliseconds)),
      countdown ([this] { countdownEnded(); }, std::move (clock))
{
    documentTree.addListener (this);
}

AutoSaveManager::~AutoSaveManager()
{
    documentTree.removeListener (this);
    save = nullptr;
    countdown.stop();
}

void AutoSaveManager::startIfNeeded()
{
    // A song still loading or being analysed is not the user's work yet. Once a quit is asked for, the
    // quit's own store takes every edit: a save begun now would hand the pool a write its drain drops.
    if (!counting || !application->getModel().file.isAnalysed() || application->isQuitRequested())
        return;

    if (!countdown.isRunning())
        countdown.start (interval);
}

void AutoSaveManager::withoutCounting (const std::function<void()>& change)
{
    const juce::ScopedValueSetter<bool> notCounting (counting, false);
    change();
}

void AutoSaveManager::countdownEnded()
{
    // Without a save function there is nothing to do; throwing out of a timer would end the program.
    if (save && !application->isQuitRequested())
        save();
}

bool AutoSaveManager::isLoopOrTransportValue (const juce::ValueTree& tree,
                                              const juce::Identifier& property) const
{
    auto& file = application->getModel().file;
    auto& view = file.getViewState();
    auto& engine = file.getEngineState();

    for (const ModelPropertySpec* spec : {static_cast<const ModelPropertySpec*> (&engine.loopBounds),
                                          static_cast<const ModelPropertySpec*> (&engine.startPosition),
                                          static_cast<const ModelPropertySpec*> (&view.selectedLoopBounds),
                                          static_cast<const ModelPropertySpec*> (&view.spectrogramRange),
                                          static_cast<const ModelPropertySpec*> (&view.zoomBounds),
                                          static_cast<const ModelPropertySpec*> (&view.zoomStepSize)})
        if (spec->property == property && spec->tree == tree)
            return true;

    return false;
}

void AutoSaveManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (!isLoopOrTransportValue (tree, property))
        startIfNeeded();
}

void AutoSaveManager::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    startIfNeeded();
}

void AutoSaveManager::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    startIfNeeded();
}

void AutoSaveManager::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    startIfNeeded();
}

} // namespace ostrel::Vendrall
