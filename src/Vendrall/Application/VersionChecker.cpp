/*
 * Answers what the latest version is by handing both the cached look-up and the background request
 * to one DynamicContent, which is set up with the application's product id and running version
 * text.
 */
#include "VersionChecker.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/DynamicContent.h>
#include <Vendrall/Model/ApplicationVersion.h>

namespace ostrel::Vendrall
{

namespace
{
DynamicContent::Setup applicationSetup()
{
    DynamicContent::Setup setup;
    setup.productId = Application::productId;
    setup.runningVersionText = getApplicationVersionText();
    return setup;
}
} // namespace

VersionChecker::VersionChecker (juce::ThreadPool* pool)
    : content (std::make_unique<DynamicContent> (pool, applicationSetup()))
{
}

// Defined here because the header only declares DynamicContent, and the unique_ptr needs the
// complete type to delete it.
VersionChecker::~VersionChecker() = default;

VersionChecker::LatestVersion VersionChecker::getLatestVersion() const
{
    return content->getCachedLatestVersion();
}

void VersionChecker::requestLatestVersion (std::function<void (LatestVersion)> callback)
{
    content->fetchLatestVersion (std::move (callback));
}

} // namespace ostrel::Vendrall
