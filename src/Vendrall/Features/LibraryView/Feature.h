#pragma once

#include "MainWindowContent.h"

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/FeatureBase.h>
#include <model/ModelProperty.h>
#include <ui/commands/Commands.h>

#include <memory>

namespace ostrel::Vendrall::Features::LibraryView
{

/**
    The library view's entry into the application: it owns the view's content and its two commands,
    "Project history" (`showProjectHistory`, shows the view) and "Delete selected library item"
    (`deleteSelectedLibraryItem`, asks, then
    deletes), and puts the content into the main window whenever the view state asks for the library view.

    Message thread only.
*/
class Feature : public FeatureBase
{
public:
    class Impl;

    /** Without a clock the list reads the system's time. */
    explicit Feature (Application& application, GroupedItemList::Clock clock = {});
    ~Feature() override;

    /** Shows the content when the view state asks for the library view already. */
    void initialise() override;

    MainWindowContent& getContent() noexcept;
    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Feature)
};

class Feature::Impl : public ModelPropertyListener
{
public:
    Impl (Application& application, GroupedItemList::Clock clock);
    ~Impl() override;

    /** Shows the content when the view state asks for the library view. */
    void propertyChanged (const ModelPropertySpec& spec) override;
    void showContent();

    Application& application;
    CommandTarget commands;
    MainWindowContent content;

private:
    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::LibraryView
