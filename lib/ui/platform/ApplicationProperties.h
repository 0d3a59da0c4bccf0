#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel
{

/**
    Properties files with the toolkit's options: "<name>.settings" in the maker's "ostrel" folder of
    the per-user configuration folder (or in "ostrel/<name>" with a folder per application), key
    names ignoring case, every change written at once, compressed binary, no inter-process lock.
    No file is opened yet.
*/
std::unique_ptr<juce::ApplicationProperties> createApplicationProperties (const juce::String& applicationName,
                                                                          bool folderPerApplication);

/** The options createApplicationProperties sets. */
juce::PropertiesFile::Options makePropertiesFileOptions (const juce::String& applicationName,
                                                         bool folderPerApplication);

/**
    Keeps a key-mapping set in the user settings file under "KeyMapping", as the differences from the
    default mappings: restores them at construction and saves on every change of the set. Must not
    outlive the set or the properties; nothing is saved on destruction.
*/
class KeyMappingAutoSaver : public juce::ChangeListener
{
public:
    static constexpr const char* propertyName = "KeyMapping";

    KeyMappingAutoSaver (juce::KeyPressMappingSet& mappings, juce::ApplicationProperties& properties);
    ~KeyMappingAutoSaver() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    juce::KeyPressMappingSet& mappings;
    juce::ApplicationProperties& properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyMappingAutoSaver)
};

/** The per-user configuration folder: an absolute $XDG_CONFIG_HOME, else ~/.config. */
juce::File getUserConfigurationFolder();

} // namespace ostrel
