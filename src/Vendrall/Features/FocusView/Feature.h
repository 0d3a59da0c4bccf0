#pragma once

#include "Focus.h"

#include <Vendrall/Appearance/ButtonColourIds.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Features/MainView/LoopView/LoopViewFeature.h>
#include <model/ModelProperty.h>
#include <ui/commands/Commands.h>

#include <memory>

namespace ostrel::Vendrall::Features::FocusView
{

/** Expands and collapses the focus view; bound to the view state's "isFocusExpanded". */
class ExpandCollapseButton : public Appearance::IconButtonWithHoverEffect
{
public:
    static constexpr int iconColourId = Appearance::ButtonColours::hoverIconColourId;

    ExpandCollapseButton();

    /** The icon centred one pixel left of the middle and 5 pixels down from its own place. */
    juce::Rectangle<float> getImageBounds() const override;
};

/**
    The focus view's part of the loop view, shown by the main view beside the loop view's content (the main
    view decides its width and when it shows): the expand/collapse button alone while collapsed, else the
    button in a 24-pixel column beside the focus view component. It follows "isFocusExpanded" one
    message-loop turn after the property changed, from the button, a bookmark or undo alike.
*/
class LoopViewContent : public juce::Component
{
public:
    class Impl;

    static constexpr int backgroundColourId = Appearance::Palette::oddRowColourId;
    static constexpr int expandedButtonWidth = 24;

    explicit LoopViewContent (Application& application);
    ~LoopViewContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopViewContent)
};

class LoopViewContent::Impl : public ModelPropertyListener, public Application::Listener
{
public:
    Impl (LoopViewContent& owner, Application& application);
    ~Impl() override;

    void propertyChanged (const ModelPropertySpec& spec) override;
    void applicationAboutToQuit() override;
    void updateLayout();

    LoopViewContent& owner;
    Application& application;
    Model::Model& model;
    Focus focus;
    ExpandCollapseButton expandCollapseButton;
    std::unique_ptr<juce::DropShadower> dropShadower;

private:
    JUCE_DECLARE_NON_COPYABLE (Impl)
};

/**
    The focus view's entry into the application: it owns the focus view's loop-view content and the four
    focus commands ("Toggle focus mode" on F, "Invert focus", "Bypass focus", "Delete selected focus") in a
   command target of its own. Once every feature exists it hands its content to the main view, which shows it
   beside the loop view. Nothing else holds a focus view object.

    Message thread only.
*/
class Feature : public MainView::LoopViewFeature<LoopViewContent>
{
public:
    explicit Feature (Application& application);
    ~Feature() override;

    /** Hands the content to the main view's Main, built by the main-view feature's own initialise. */
    void initialise() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Feature)
};

} // namespace ostrel::Vendrall::Features::FocusView
