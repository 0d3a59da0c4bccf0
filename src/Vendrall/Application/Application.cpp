#include "Application.h"

namespace ostrel::Vendrall
{

class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow()
        : juce::DocumentWindow ("Vendrall",
                                juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (
                                    juce::ResizableWindow::backgroundColourId),
                                juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, true);
        centreWithSize (1280, 800);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

Application::Application() = default;
Application::~Application() = default;

void Application::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow>();
}

void Application::shutdown()
{
    juce::Logger::writeToLog ("exiting application");
    mainWindow = nullptr;
}

} // namespace ostrel::Vendrall
