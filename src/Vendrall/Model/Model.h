#pragma once

#include <Vendrall/Model/File.h>
#include <Vendrall/Model/Mixer.h>
#include <Vendrall/Model/Settings.h>

namespace ostrel::Vendrall::Model
{

/** The root of all application data: settings, the song document and the mixer over one tree
    ("VENDRALL" with "SETTINGS", "FILE" and "MIXER"). The tree as a whole is never written. */
class Model : public ModelObject
{
public:
    explicit Model (juce::UndoManager* undo);

    Settings settings;
    File file;
    Mixer mixer;
};

} // namespace ostrel::Vendrall::Model
