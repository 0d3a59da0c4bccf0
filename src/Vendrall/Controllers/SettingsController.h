#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <model/ModelPropertyListener.h>

namespace ostrel::Vendrall
{

/**
    Reads the settings file at start-up, fills in what the application can work out itself (the library
    folder, the ChordPro program), picks the icon theme, installs the English text table, and writes the
    settings file when the user leaves the preferences page and when the application quits or restarts.
*/
class SettingsController : public ControllerBase, public ModelPropertyListener
{
public:
    explicit SettingsController (Application& application);
    ~SettingsController() override;

    /** Loads the settings file and runs the steps below; settingsFileWasMissing tells whether no file was
        read (the first start). */
    void load (bool& settingsFileWasMissing);

    /** Writes device set-up, key mappings and window bounds into the settings, then the settings file. A
        failed write keeps the previous file. Returns whether the file was written. */
    bool save();

    void installEnglishLocalisation();
    void applyIconThemeFromSettings();
    void restoreKeyMappings();
    void findChordProProgram();
    void checkLibraryDirectory();

    void propertyChanged (const ModelPropertySpec& spec) override;

private:
    int lastMainWindowContent;

    JUCE_DECLARE_NON_COPYABLE (SettingsController)
};

} // namespace ostrel::Vendrall
