#pragma once

#include <Vendrall/Appearance/IconButton.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    Six buttons over the loop view that move the loop and change its length by the step size: scroll
    buttons at the left and right edges in the middle, expand and reduce buttons in the bottom corners
    (expand outermost). Each triggers its main-view command through the command manager, so its enabled
    state and tooltip follow the command. Hidden while the beat-grid correction is open. The layer itself
    takes no clicks. Message thread only.
*/
class NavigationButtonsLayer : public juce::Component
{
public:
    /** The buttons in the order they are made (and named). */
    enum ButtonIndex
    {
        scrollLeftButton,
        scrollRightButton,
        expandLeftButton,
        expandRightButton,
        reduceLeftButton,
        reduceRightButton,
        numButtons
    };

    explicit NavigationButtonsLayer (Application& application);
    ~NavigationButtonsLayer() override;

    void resized() override;

    Appearance::IconButton& getButton (ButtonIndex index);

    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (NavigationButtonsLayer)
};

} // namespace ostrel::Vendrall::Features::MainView
