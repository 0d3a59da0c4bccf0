#pragma once

#include "Groups.h"
#include "SearchPathSetting.h"

namespace ostrel::Vendrall::Features::Preferences
{

/**
    The page's plug-in group: where plug-ins are looked for, and Scan, which scans that search path in the
    background and replaces the known plug-ins with what it finds.

    Message thread only.
*/
class PluginSettings : public GroupContent
{
public:
    explicit PluginSettings (Application& application);
    ~PluginSettings() override;

    int getContentHeight() override;
    void resized() override;

    SearchPathSetting& getSearchPathRow() noexcept { return searchPathRow; }

private:
    Application& application;
    SearchPathSetting searchPathRow;
    juce::Array<juce::Component*> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSettings)
};

} // namespace ostrel::Vendrall::Features::Preferences
