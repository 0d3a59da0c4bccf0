#pragma once

#include "LoopViewContent.h"

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/FeatureBase.h>
#include <Vendrall/Model/File.h>
#include <model/ModelProperty.h>
#include <ui/commands/Commands.h>

#include <memory>

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    The piano roll's entry into the application, created after the waveform view's feature. It owns the
    piano-roll content and two commands: "Show piano roll" (Ctrl+2) and "Toggle note edit mode"
    (P), which also brings the piano roll up before it turns note editing on. It puts the content
    into the main view's loop view whenever an analysed song is loaded and the view state chooses the piano
    roll, and ends note editing whenever another content is chosen.

    Message thread only.
*/
class Feature : public FeatureBase
{
public:
    class Impl;

    explicit Feature (Application& application);
    ~Feature() override;

    /** Installs the content when the song is analysed and the piano roll chosen already. */
    void initialise() override;

    LoopViewContent& getContent() noexcept;
    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Feature)
};

class Feature::Impl : public ModelPropertyListener, public Model::File::Listener
{
public:
    explicit Impl (Application& application);
    ~Impl() override;

    /** Installs the content while the piano roll is chosen, else ends note editing. */
    void followLoopViewContent();

    Application& application;
    Model::Model& model;
    CommandTarget commandTarget;
    LoopViewContent content;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileAnalysed() override;
    void fileStateChanged (int state) override;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
