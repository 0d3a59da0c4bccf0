// A song folder of the library without its row, as the rebuild at every start reads it: the project
// file goes into a scratch model without undo, and the row is filled from it (texts, tempo, key,
// bookmark names, the cover made small). A project the document opens must load there in bounded time
// too (a removed property written back looped for ever there); every text of the row is valid UTF-8.
// The first byte says which part the rest is (ProjectInput.h).

#include "ProjectInput.h"
#include "ReadingTime.h"

#include <Vendrall/Library/CoverPicture.h>
#include <Vendrall/Model/ValueForms.h>

#include <cstdint>
#include <cstdlib>

using namespace ostrel::Vendrall::Model;
using ostrel::Vendrall::ProjectFileContent;

namespace
{
struct QuietLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);

    // In the folder the run starts in, which run-briefly removes afterwards: read as a file, as the
    // rebuild reads each folder's project.
    static const auto project = juce::File::getCurrentWorkingDirectory().getChildFile (
        "library-rebuild-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + ".ovt");
    const auto bytes = vendrallfuzz::projectFileOf (data, size);
    if (!project.replaceWithData (bytes.getData(), bytes.getSize()))
        return 0;

    const vendrallfuzz::ReadingTime reading;
    auto content = File::readProjectFile (project);
    if (content.status != ProjectFileContent::ok)
        return 0;
    const auto identity = content.tree.getChildWithName ("LIBRARYITEM");
    Model scratch (nullptr);
    if (scratch.file.loadFromTree (std::move (content)) != 0)
        return 0;
    reading.check ("project");

    auto& metadata = scratch.file.getMetadata();
    const juce::String row[] = {
        metadata.album.get(),
        metadata.artist.get(),
        metadata.trackName.get(),
        juce::var (scratch.file.getAnalysis().tempo.get().getBeatsPerMinute()).toString(),
        keyToVar (scratch.file.getAnalysis().key.get()).toString(),
        identity.getProperty ("fileChecksum").toString(),
        identity.getProperty ("originalURLs").toString()};
    for (const auto& text : row)
        if (!vendrallfuzz::isValidText (text))
            std::abort(); // a text of the project reached the row unchecked
    for (auto* bookmark : scratch.file.getBookmarks())
        if (!vendrallfuzz::isValidText (bookmark->label.get()))
            std::abort();

    const auto cover = metadata.coverArt.get();
    const auto picture = ostrel::Vendrall::decodeCoverPicture (cover.getData(), cover.getSize());
    if (picture.isValid()) [[maybe_unused]]
        const auto small = picture.rescaled (150, 150, juce::Graphics::mediumResamplingQuality);
    return 0;
}
