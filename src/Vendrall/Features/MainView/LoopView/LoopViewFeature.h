#pragma once

#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/CommandUtils.h>
#include <Vendrall/Application/FeatureBase.h>
#include <Vendrall/Features/MainView/CommandTable.h>
#include <Vendrall/Model/File.h>
#include <Vendrall/Model/Model.h>
#include <model/ModelProperty.h>
#include <ui/commands/Commands.h>

#include <functional>
#include <initializer_list>
#include <optional>

namespace ostrel::Vendrall::Features::MainView
{

class Feature;

/**
    The skeleton of the features that own a content of the loop view: the waveform and the piano roll,
    which the view state's "loopViewContent" chooses between, and the focus view, which the main view shows
    beside them. Each owns its content and its commands, in a command target of its own that the application
    routes their ids to; the commands' enabled states are asked again whenever the file's state changes.

    A chosen content is put into the main view's loop view whenever an analysed song is loaded and the view
    state chooses it, and taken out again when the feature goes. The main view is found when needed: it is
    built in its own initialise, after every feature exists.

    Message thread only.
*/
class LoopViewFeatureBase : public FeatureBase,
                            protected ModelPropertyListener,
                            protected Model::File::Listener
{
public:
    ~LoopViewFeatureBase() override;

    /** Whether the loaded song is analysed: what the content and most of the commands wait for. */
    static bool isAnalysed (Application& application);

    /** A chosen content follows the choice once every feature, the main view among them, exists. */
    void initialise() override;

protected:
    /** `choice`: the view state's value that puts this content into the loop view; none for a content
        shown beside it. */
    LoopViewFeatureBase (Application& application, std::optional<Model::LoopViewContent> choice);

    /** The content, owned by the derived feature. */
    virtual juce::Component& getContentComponent() noexcept = 0;

    /** Puts the content into the loop view while it is chosen for an analysed song and the loop view shows
        something else. */
    virtual void followChoice();

    /** Hears the file, and the choice when there is one: once the content exists, which hears the
        file before the feature does. */
    void startListening();

    bool isChosen() const;
    /** The main view's feature once its content is built; else null. */
    Feature* findMainView() const;

    /** The feature's commands, written as the main view writes its own. */
    void addCommands (std::initializer_list<CommandTable::Row> rows);
    /** The buttons bound to the commands show their ticked and enabled states: asks for them again. */
    void refreshCommandStates();

    /** Stops hearing the file and the properties, then takes the content out of the loop view: called
        while the content still exists. */
    void leave();

    /** The choice follows itself; every other property heard refreshes the commands' states. */
    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileAnalysed() override;
    void fileStateChanged (int newState) override;

    Application& application;
    Model::Model& model;
    CommandTarget commands;

private:
    const std::optional<Model::LoopViewContent> choice;

    JUCE_DECLARE_NON_COPYABLE (LoopViewFeatureBase)
};

/** The skeleton with its content: built after the skeleton's own parts, gone before them. */
template <typename Content> class LoopViewFeature : public LoopViewFeatureBase
{
public:
    ~LoopViewFeature() override { leave(); }

    Content& getContent() noexcept { return content; }

protected:
    LoopViewFeature (Application& app, std::optional<Model::LoopViewContent> choiceToFollow)
        : LoopViewFeatureBase (app, choiceToFollow), content (app)
    {
        startListening();
    }

    juce::Component& getContentComponent() noexcept override { return content; }

    Content content;
};

} // namespace ostrel::Vendrall::Features::MainView
