// A project file as the program opens it (a shared archive, a synced library, a damaged disk): read,
// loaded into the document, its plug-in's nested state and description read, its cover decoded. It is
// refused or opened, never a crash, a hang or memory without bound; every text that reaches the
// document is valid UTF-8, a decoded cover is within the picture limits, and what was opened writes a
// project that reads back. The first byte says which part the rest is (ProjectInput.h).

#include "ProjectInput.h"
#include "ReadingTime.h"

#include <Vendrall/Library/CoverPicture.h>
#include <model/ReadingDoor.h>

#include <cstdint>
#include <cstdlib>

using namespace ostrel::Vendrall::Model;
using ostrel::Vendrall::ProjectFileContent;

namespace
{
// Loading logs what it upgrades or drops; a fuzzer run needs none of it.
struct QuietLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);

    const auto bytes = vendrallfuzz::projectFileOf (data, size);
    const vendrallfuzz::ReadingTime reading;
    juce::MemoryInputStream in (bytes, false);
    auto content = File::readProject (in);
    if (content.status != ProjectFileContent::ok)
        return 0;
    juce::UndoManager undo;
    Model model (&undo);
    if (model.file.loadFromTree (std::move (content)) != 0)
        return 0;
    // The nested plug-in state is read when it is asked for: part of the reading.
    const auto plugin = model.file.getEngineState().pluginState.get();
    reading.check ("project");
    if (!vendrallfuzz::allTextValid (model.file.getTree()))
        std::abort(); // a text of the file reached the document unchecked

    if (plugin.hasValue())
    {
        const auto& description = plugin.value().pluginDescription;
        for (const auto* text :
             {&description.name, &description.fileOrIdentifier, &description.manufacturerName,
              &description.pluginFormatName, &plugin.value().stateHash})
            if (!vendrallfuzz::isValidText (*text))
                std::abort();
    }

    const auto cover = model.file.getMetadata().coverArt.get();
    const auto picture = ostrel::Vendrall::decodeCoverPicture (cover.getData(), cover.getSize());
    if (picture.isValid() && (picture.getWidth() > ostrel::ReadingDoor::maxPictureSide ||
                              picture.getHeight() > ostrel::ReadingDoor::maxPictureSide))
        std::abort(); // a picture beyond the limits was decoded

    juce::MemoryOutputStream written;
    model.file.writeProject (written);
    juce::MemoryInputStream again (written.getData(), written.getDataSize(), false);
    if (File::readProject (again).status != ProjectFileContent::ok)
        std::abort(); // an opened project wrote a file it cannot read
    return 0;
}
