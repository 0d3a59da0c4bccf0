#pragma once

// What the controller tests share: a per-user data folder of their own and a real application object
// (model, undo manager, pool, device manager, command manager) without the framework's start-up.

#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Model/Model.h>
#include <app/testing/ScopedEnvironment.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel::Vendrall::testing
{

using ostrel::testing::ScopedEnvironment;

/** A name in the temporary folder that no other test process picks: the test runner starts the cases of
    one program side by side, each in a process of its own, and a name free for one of them at that moment
    is free for all. */
inline juce::File getProcessTemporaryFolder (const juce::String& prefix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getNonexistentChildFile (prefix + "-" + juce::String (static_cast<int> (::getpid())), {}, false);
}

/** An empty folder that stands in for the user's configuration folder, deleted afterwards. */
class ScopedDataFolder
{
public:
    ScopedDataFolder()
        : folder (getProcessTemporaryFolder ("vendrall-home")), created (folder.createDirectory()),
          environment ("XDG_CONFIG_HOME", folder.getFullPathName())
    {
    }

    ~ScopedDataFolder() { folder.deleteRecursively(); }

    const juce::File folder;

private:
    const bool created;
    ScopedEnvironment environment;
};

/** Every controller test: a fresh data folder, the message manager and an application. */
struct ControllerTest : uitest::GuiTest
{
    ScopedDataFolder dataFolder;
    std::unique_ptr<Application> application = makeApplication();
    std::vector<std::pair<juce::String, juce::String>> errorMessages;

    ControllerTest()
    {
        application->setMessagePresenter (
            [this] (Application::Message&& message)
            {
                if (message.type == Application::Message::error)
                    errorMessages.emplace_back (message.title, message.message);
            });
    }

    ~ControllerTest() override
    {
        application->destroyControllers();
        application = nullptr;
    }

    Model::Model& model() { return application->getModel(); }
};

} // namespace ostrel::Vendrall::testing
