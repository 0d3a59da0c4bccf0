#pragma once

#include "LoopViewContent.h"

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/FeatureBase.h>
#include <Vendrall/Model/File.h>
#include <model/ModelProperty.h>
#include <ui/commands/Commands.h>

#include <memory>

namespace ostrel::Vendrall::Features::WaveformView
{

/**
    The zoomed waveform's entry into the application, created right after the main view's feature. It
    owns the waveform content and the command "Show waveform" (ticked while the loop view shows
    the waveform), and puts the content into the main view's loop view whenever an analysed song is
    loaded and the view state chooses the waveform.

    Message thread only.
*/
class Feature : public FeatureBase
{
public:
    class Impl;

    explicit Feature (Application& application);
    ~Feature() override;

    /** Installs the content when the song is analysed and the waveform chosen already. */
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

    /** Puts the content into the main view's loop view while the waveform is chosen for an analysed
        song and the loop view shows something else. */
    void installContent();

    Application& application;
    Model::Model& model;
    CommandTarget commandTarget;
    LoopViewContent content;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileAnalysed() override;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::WaveformView
