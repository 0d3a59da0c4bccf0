// Project and settings files as outside bytes: a file from another machine, another version or
// a damaged disk must be refused or loaded, never crash, hang or exhaust memory. What the model
// loaded it must write again in a form it reads back.
//
// The first byte chooses the file kind (bit 0: project or settings) and what the rest is (bit 1:
// the file as stored, or the bytes of the binary value tree, which are compressed here first so
// that the search reaches the tree's form and contents instead of the compression).

#include "ReadingTime.h"

#include <Vendrall/Model/CompressedTree.h>
#include <Vendrall/Model/Model.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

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

juce::MemoryBlock fileBytes (const std::uint8_t* data, std::size_t size, bool treeBytes)
{
    if (!treeBytes)
        return juce::MemoryBlock (data, size);
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zlib (out);
        zlib.write (data, size);
    }
    return out.getMemoryBlock();
}

void loadProject (const juce::MemoryBlock& bytes)
{
    const vendrallfuzz::ReadingTime reading;
    juce::MemoryInputStream in (bytes, false);
    auto content = File::readProject (in);
    if (content.status != ProjectFileContent::ok)
        return;
    juce::UndoManager undo;
    Model model (&undo);
    if (model.file.loadFromTree (std::move (content)) != 0)
        return;
    reading.check ("project");

    juce::MemoryOutputStream written;
    model.file.writeProject (written);
    juce::MemoryInputStream again (written.getData(), written.getDataSize(), false);
    if (File::readProject (again).status != ProjectFileContent::ok)
        std::abort(); // a loaded project wrote a file it cannot read
}

void loadSettings (const juce::MemoryBlock& bytes)
{
    juce::UndoManager undo;
    Model model (&undo);
    const vendrallfuzz::ReadingTime reading;
    juce::MemoryInputStream in (bytes, false);
    model.settings.upgrade (in, model.mixer);
    reading.check ("settings file");

    juce::MemoryOutputStream written;
    model.settings.save (written, model.mixer);
    Model fresh (&undo);
    juce::MemoryInputStream again (written.getData(), written.getDataSize(), false);
    fresh.settings.upgrade (again, fresh.mixer);
    if (!fresh.settings.getTree().isEquivalentTo (model.settings.getTree()))
        std::abort(); // the settings written do not read back as they were
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    if (size < 1)
        return 0;
    const bool settings = (data[0] & 1) != 0;
    const auto bytes = fileBytes (data + 1, size - 1, (data[0] & 2) != 0);
    if (settings)
        loadSettings (bytes);
    else
        loadProject (bytes);
    return 0;
}
