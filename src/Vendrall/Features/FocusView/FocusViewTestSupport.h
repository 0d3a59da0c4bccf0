#pragma once

// What the focus display's tests share: an application with the colour table, a display of a known size
// and plain colours that tell the layers apart.

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Features/FocusView/AnimatedFocusDisplay.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Features::FocusView::testing
{

struct FocusDisplayTest : Vendrall::testing::ControllerTest
{
    static constexpr int width = 200, height = 120;

    FocusDisplayTest()
    {
        Appearance::applyColourScheme (0, lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        display = std::make_unique<AnimatedFocusDisplay> (*application);
        display->setColour (AnimatedFocusDisplay::backgroundColourId, background);
        display->setColour (AnimatedFocusDisplay::gridColourId, background); // grid tested on its own
        display->setColour (AnimatedFocusDisplay::outlineColourId, outline);
        display->setColour (AnimatedFocusDisplay::topDotColourId, top);
        display->setColour (AnimatedFocusDisplay::bottomDotColourId, bottom);
        display->setSize (width, height);
    }

    ~FocusDisplayTest() override
    {
        display = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    Model::File& file() { return model().file; }
    Model::Focus& focus() { return file().getEngineState().getFocus(); }

    const juce::Colour background{0xff406080}, outline{0xffffff00}, top{0xffff0000}, bottom{0xff0000ff};
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<AnimatedFocusDisplay> display;
};

/** Writes what a test saw into the build folder, for a look after the run. */
inline void keepScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (VENDRALL_FOCUSVIEW_SCREENSHOTS).getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace ostrel::Vendrall::Features::FocusView::testing
