#include "PluginSettings.h"
#include "SettingValue.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Plugins/PluginController.h>

namespace ostrel::Vendrall::Features::Preferences
{

PluginSettings::PluginSettings (Application& app)
    : application (app), searchPathRow (juce::translate ("labelPluginSearchPath"),
                                        juce::translate ("labelLocatePluginSearchPath"))
{
    searchPathRow.bindToValue (valueOfSetting (application.getModel().settings.pluginSearchPath),
                               [&application = application]
                               {
                                   if (auto* plugins = application.getController<PluginController>())
                                       plugins->scanForPlugins();
                               });
    rows.add (&searchPathRow);
    for (auto* row : rows)
        addAndMakeVisible (row);
}

PluginSettings::~PluginSettings() = default;

int PluginSettings::getContentHeight()
{
    int height = 0;
    for (auto* row : rows)
        height += 2 * rowMargin + (row == &searchPathRow ? SearchPathSetting::height : rowHeight);
    return height;
}

void PluginSettings::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    for (auto* row : rows)
        box.items.add (
            juce::FlexItem (*row)
                .withHeight (
                    static_cast<float> (row == &searchPathRow ? SearchPathSetting::height : rowHeight))
                .withMargin ({static_cast<float> (rowMargin), 0.0f, static_cast<float> (rowMargin), 20.0f}));
    box.performLayout (getLocalBounds());
}

} // namespace ostrel::Vendrall::Features::Preferences
