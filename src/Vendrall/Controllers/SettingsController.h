#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <model/ModelPropertyListener.h>

#include <functional>

namespace ostrel::Vendrall
{

/**
    Reads the settings file at start-up, fills in what the application can work out itself (the library
    folder, the ChordPro program), picks the icon theme, installs the English text table, and writes the
    settings file when the user leaves the preferences page, when the song to reopen at the next start
    changes, and when the application quits or restarts.
*/
class SettingsController : public ControllerBase, public ModelPropertyListener, private Application::Listener
{
public:
    /** The wall clock names a damaged settings file set aside; empty for the system's. */
    using WallClock = std::function<juce::Time()>;

    explicit SettingsController (Application& application, WallClock clock = {});
    ~SettingsController() override;

    /**
        Loads the settings file and runs the steps below; settingsFileWasMissing tells whether no file was
        read (the first start). A settings file that cannot be read is moved aside, named with the date, and
        the defaults are used; a data folder that cannot be written is found here too. The user hears of
        both once the application has started.
    */
    void load (bool& settingsFileWasMissing);

    /** Writes device set-up, key mappings and window bounds into the settings, then the settings file. A
        failed write keeps the previous file and is reported through the application. Returns whether the
        file was written. */
    bool save();

    /** Where a settings file that could not be read was moved; none when it was read or not there. */
    juce::File getSetAsideSettingsFile() const { return setAsideSettingsFile; }

    void installEnglishLocalisation();
    void applyIconThemeFromSettings();
    /** Restores the command manager's key mappings from the settings, within ostrel::maxKeyMappings. */
    void restoreKeyMappings();
    void findChordProProgram();
    void checkLibraryDirectory();

    void propertyChanged (const ModelPropertySpec& spec) override;

private:
    void applicationStarted() override;
    void setAsideDamagedSettingsFile (const juce::File& settingsFile);

    const WallClock clock;
    int lastMainWindowContent;
    juce::File setAsideSettingsFile;
    juce::String dataFolderWriteProblem;

    JUCE_DECLARE_NON_COPYABLE (SettingsController)
};

} // namespace ostrel::Vendrall
