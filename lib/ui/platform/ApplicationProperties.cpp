/*
 * Builds the settings file options and ties a key-mapping set to such a file. The user settings
 * are opened on first request, which the saver makes in its constructor: it loads stored mappings,
 * then listens and writes on each change.
 */
#include "ApplicationProperties.h"

namespace ostrel
{

namespace
{
juce::String settingsFolderName (const juce::String& applicationName, bool folderPerApplication)
{
    auto folder = getUserConfigurationFolder().getChildFile ("ostrel");
    if (folderPerApplication)
        folder = folder.getChildFile (applicationName);
    // An absolute folder name is taken as it is by the properties file.
    return folder.getFullPathName();
}
} // namespace

juce::PropertiesFile::Options makePropertiesFileOptions (const juce::String& applicationName,
                                                         bool folderPerApplication)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "settings";
    options.folderName = settingsFolderName (applicationName, folderPerApplication);
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = nullptr;
    return options;
}

std::unique_ptr<juce::ApplicationProperties> createApplicationProperties (const juce::String& applicationName,
                                                                          bool folderPerApplication)
{
    auto properties = std::make_unique<juce::ApplicationProperties>();
    properties->setStorageParameters (makePropertiesFileOptions (applicationName, folderPerApplication));
    return properties;
}

KeyMappingAutoSaver::KeyMappingAutoSaver (juce::KeyPressMappingSet& m, juce::ApplicationProperties& p)
    : mappings (m), properties (p)
{
    // Without settings, or when the key is absent or its text does not parse as XML, the mappings
    // stay as the caller set them up.
    if (auto* settings = properties.getUserSettings())
        if (auto xml = settings->getXmlValue (propertyName))
            mappings.restoreFromXml (*xml);

    // Registered after the restore: a set without listeners posts no change message, so loading
    // alone does not cause a save.
    mappings.addChangeListener (this);
}

KeyMappingAutoSaver::~KeyMappingAutoSaver()
{
    // The set holds a plain pointer to this listener and would otherwise call a destroyed object.
    mappings.removeChangeListener (this);
}

void KeyMappingAutoSaver::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &mappings)
        return;

    // A set equal to its defaults still gives an element, an empty one, which replaces differences
    // stored earlier. The settings store the XML as text, so the element can be freed here.
    if (auto* settings = properties.getUserSettings())
        if (auto xml = mappings.createXml (true))
            settings->setValue (propertyName, xml.get());
}

} // namespace ostrel
