/*
 * Tests how the application owns its controllers and how it calls its listeners. Small controllers
 * write a line into a shared log when they are created and destroyed, so the order of these events
 * can be compared as a list of strings. The other tests look controllers up by type and check the
 * listener order and the error message box. Since the controllers hold a reference to the log,
 * they have to be gone before it is.
 */
#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/SettingsController.h>

#include <gmock/gmock.h>

namespace
{
using namespace ostrel::Vendrall;
using ::testing::ElementsAre;

using Log = std::vector<std::string>;

/** Records its creation and destruction, and what it could see of the application then. */
class RecordingController : public ControllerBase
{
public:
    RecordingController (Application& app, Log& logToUse, std::string nameToUse)
        : ControllerBase (app), log (logToUse), name (std::move (nameToUse))
    {
        log.push_back ("create " + name);
    }

    // The body runs before the members are destroyed, so the name can still be read here.
    ~RecordingController() override { log.push_back ("destroy " + name); }

    Application* getApplication() const { return application; }
    Model::Model* getModel() const { return model; }

    Log& log;
    const std::string name;
};

class DerivedRecordingController : public RecordingController
{
public:
    using RecordingController::RecordingController;
};

class OtherController : public ControllerBase
{
public:
    using ControllerBase::ControllerBase;
};

// Stands in for the settings controller with a real SettingsController as its base. Its line is
// logged before that base's destructor runs.
class RecordingSettingsController : public SettingsController
{
public:
    RecordingSettingsController (Application& app, Log& logToUse) : SettingsController (app), log (logToUse)
    {
        log.push_back ("create settings");
    }
    ~RecordingSettingsController() override { log.push_back ("destroy settings"); }

    Log& log;
};

struct ControllerBaseTest : ostrel::Vendrall::testing::ControllerTest
{
    // The controllers write into the log until they are gone.
    ~ControllerBaseTest() override { application->destroyControllers(); }

    // A member of this fixture, so it is destroyed before the base fixture's application. That is
    // why the destructor above clears the controllers first.
    Log log;
};

TEST_F (ControllerBaseTest, ControllersReachTheApplicationAndItsOneModel)
{
    auto& first = application->addController (std::make_unique<RecordingController> (*application, log, "a"));
    auto& second =
        application->addController (std::make_unique<RecordingController> (*application, log, "b"));

    EXPECT_EQ (first.getApplication(), application.get());
    EXPECT_EQ (first.getModel(), &application->getModel());
    EXPECT_EQ (second.getModel(), first.getModel());
}

// The settings controller goes first because it is added first. A teardown in reverse order would
// log "destroy audio device" before the others.
TEST_F (ControllerBaseTest, ControllersAreDestroyedInCreationOrderSettingsFirst)
{
    application->addController (std::make_unique<RecordingSettingsController> (*application, log));
    application->addController (std::make_unique<RecordingController> (*application, log, "file"));
    application->addController (std::make_unique<RecordingController> (*application, log, "engine state"));
    application->addController (std::make_unique<RecordingController> (*application, log, "audio device"));

    application->destroyControllers();

    EXPECT_THAT (log, ElementsAre ("create settings", "create file", "create engine state",
                                   "create audio device", "destroy settings", "destroy file",
                                   "destroy engine state", "destroy audio device"));
    EXPECT_EQ (application->getNumControllers(), 0);
}

TEST_F (ControllerBaseTest, DestroyingTheApplicationDestroysItsControllersInCreationOrder)
{
    application->addController (std::make_unique<RecordingController> (*application, log, "first"));
    application->addController (std::make_unique<RecordingController> (*application, log, "second"));

    // Drops the application itself without calling destroyControllers(), so its own teardown has
    // to keep the order.
    application = nullptr;

    EXPECT_THAT (log, ElementsAre ("create first", "create second", "destroy first", "destroy second"));
    // The fixture's destructor calls through this pointer and would dereference null without a new
    // application.
    application = ostrel::Vendrall::testing::makeApplication();
}

TEST_F (ControllerBaseTest, GetControllerReturnsTheFirstMatchInCreationOrder)
{
    EXPECT_EQ (application->getController<RecordingController>(), nullptr);

    auto& derived = application->addController (
        std::make_unique<DerivedRecordingController> (*application, log, "derived"));
    auto& plain =
        application->addController (std::make_unique<RecordingController> (*application, log, "plain"));

    // A derived class counts as a match, so the earlier derived controller wins over the later plain one.
    EXPECT_EQ (application->getController<RecordingController>(), &derived);
    EXPECT_EQ (application->getController<DerivedRecordingController>(), &derived);
    // Both controllers derive from ControllerBase, so the one added first is returned.
    EXPECT_EQ (application->getController<ControllerBase>(), &derived);
    // A lookup with no match gives null even though other controllers are registered.
    EXPECT_EQ (application->getController<OtherController>(), nullptr);
    EXPECT_EQ (application->getController<SettingsController>(), nullptr);

    auto& other = application->addController (std::make_unique<OtherController> (*application));
    EXPECT_EQ (application->getController<OtherController>(), &other);
    EXPECT_NE (&plain, nullptr);
}

TEST_F (ControllerBaseTest, ApplicationListenersAreCalledNewestFirstAndOnlyOnce)
{
    struct Recorder : Application::Listener
    {
        Recorder (Log& l, std::string n) : log (l), name (std::move (n)) {}
        void applicationQuitting() override { log.push_back (name); }
        Log& log;
        std::string name;
    };

    Recorder a (log, "a"), b (log, "b");
    application->addListener (&a);
    application->addListener (&b);
    // The repeated add neither adds a second entry nor moves the first. A second entry would log
    // a, b, a, and a move to the end would log a, b.
    application->addListener (&a);
    // A null entry must not be kept, because the callback below dereferences each listener it is
    // given.
    application->addListener (nullptr);

    application->callListeners ([] (Application::Listener& l) { l.applicationQuitting(); });
    EXPECT_THAT (log, ElementsAre ("b", "a"));

    // The recorders are locals and the application outlives this test body, so they are taken out
    // before they go out of scope.
    application->removeListener (&b);
    application->removeListener (&a);
}

TEST_F (ControllerBaseTest, ErrorMessagesCarryTheTranslatedTitle)
{
    application->showErrorMessage ("Something failed");
    // An assertion that ends the test, since the next lines index the first element.
    ASSERT_EQ (errorMessages.size(), 1u);
    EXPECT_EQ (errorMessages[0].second, "Something failed");
    // Compared with the translated key instead of fixed text, so the test holds in any language.
    EXPECT_EQ (errorMessages[0].first, juce::translate ("errorError"));
}

} // namespace
