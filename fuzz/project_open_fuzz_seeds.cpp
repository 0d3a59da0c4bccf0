// Writes the seed corpus of project_open_fuzz and library_rebuild_fuzz into the folder given: a stored
// project with a plug-in state and a cover, its tree, its nested plug-in state and covers (each with the
// first byte that says which part it is, ProjectInput.h), and hostile ones: plug-in descriptions with a
// processing instruction or entities, counts beyond the data, projects without one of their children,
// a text that is not UTF-8, a cover whose header announces a huge picture; and projects that a
// quadratic opening path meets at once (the reading-time check stops it): lists of many children without
// properties, a long text to repair at the end of a deep chain of nodes and of arrays, numbers that are
// not finite.
// usage: project_open_fuzz_seeds <folder>

#include "ProjectInput.h"

#include <Vendrall/Model/BoundaryProjects.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>

namespace
{
juce::MemoryBlock withPart (int part, const juce::MemoryBlock& rest)
{
    juce::MemoryBlock seed;
    const auto first = static_cast<char> (part);
    seed.append (&first, 1);
    seed.append (rest.getData(), rest.getSize());
    return seed;
}

juce::MemoryBlock bytesOf (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (auto b : bytes)
    {
        const auto byte = static_cast<char> (b);
        block.append (&byte, 1);
    }
    return block;
}

juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock pluginStateWithDescription (const std::string& description)
{
    juce::ValueTree state ("PluginState");
    state.setProperty ("pluginDescription",
                       juce::String::fromUTF8 (description.data(), (int)description.size()), nullptr);
    state.setProperty ("state", juce::MemoryBlock ("state", 5), nullptr);
    state.setProperty ("stateHash", "h", nullptr);
    return treeBytes (state);
}

juce::MemoryBlock picture (juce::ImageFileFormat&& format)
{
    juce::Image image (juce::Image::RGB, 24, 16, true);
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: project_open_fuzz_seeds <folder>\n";
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    int count = 0;
    const auto write = [&] (const juce::MemoryBlock& seed) {
        folder.getChildFile ("seed-" + juce::String (++count))
            .replaceWithData (seed.getData(), seed.getSize());
    };

    const auto png = picture (juce::PNGImageFormat());
    const auto tree = vendrallfuzz::makeProjectTree (png);
    write (withPart (vendrallfuzz::storedFile, vendrallfuzz::storedProject (tree)));
    write (withPart (vendrallfuzz::treeBytes, treeBytes (tree)));
    for (const auto* missing : {"ANALYSIS", "ENGINESTATE", "VIEWSTATE", "EDITSTATE"})
    {
        auto without = tree.createCopy();
        without.removeChild (without.getChildWithName (missing), nullptr);
        write (withPart (vendrallfuzz::treeBytes, treeBytes (without)));
    }
    auto notUtf8 = treeBytes (tree);
    auto* raw = static_cast<char*> (notUtf8.getData());
    const std::string artist = "Artist";
    if (auto* at = std::search (raw, raw + notUtf8.getSize(), artist.begin(), artist.end());
        at != raw + notUtf8.getSize())
        at[1] = static_cast<char> (0xf0);
    write (withPart (vendrallfuzz::treeBytes, notUtf8));

    const auto state = tree.getChildWithName ("ENGINESTATE").getProperty ("pluginState");
    if (const auto* block = state.getBinaryData())
        write (withPart (vendrallfuzz::nestedPluginState, *block));
    for (const std::string description :
         {"<PLUGIN name=\"x\"><?p?>b</PLUGIN>",
          "<!DOCTYPE PLUGIN [<!ENTITY e \"&e;\">]><PLUGIN name=\"&e;\"/>",
          "<!DOCTYPE PLUGIN [<!ENTITY e \"&#60;?p?>\">]><PLUGIN>&e;b</PLUGIN>",
          "<PLUGIN name=\"a &amp; b &#233;\" format=\"VST3\" file=\"/a.vst3\" uid=\"b\"/>"})
        write (withPart (vendrallfuzz::nestedPluginState, pluginStateWithDescription (description)));
    write (withPart (vendrallfuzz::nestedPluginState, bytesOf ({'P', 0, 4, 0xff, 0xff, 0xff, 0x7f})));
    write (withPart (vendrallfuzz::nestedPluginState, bytesOf ({'P', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f})));

    // Lists of many children without properties and a long text to repair deep down, as many as the
    // linear path reads in well under the reading-time check here (the heavier the objects, the fewer),
    // where a quadratic one took seconds (10,000 beats 8.55 s).
    namespace boundary = ostrel::Vendrall::Model::boundary;
    // Beats (with their grids), chords, notes, sections, bookmarks (of twenty-one properties each).
    constexpr int children[] = {5000, 10000, 10000, 10000, 2500};
    for (size_t i = 0; i < std::size (children); ++i)
        write (withPart (vendrallfuzz::storedFile,
                         boundary::listWithoutProperties (boundary::listKinds[i], children[i])));
    constexpr size_t textBytes = 1024 * 1024;
    for (const auto nesting : {boundary::Nesting::nodes, boundary::Nesting::arrays})
        write (withPart (vendrallfuzz::storedFile, boundary::textToRepair (nesting, textBytes)));
    auto notFinite = tree.createCopy();
    notFinite.setProperty ("app", std::numeric_limits<double>::quiet_NaN(), nullptr);
    notFinite.setProperty ("length", std::numeric_limits<double>::infinity(), nullptr);
    write (withPart (vendrallfuzz::treeBytes, treeBytes (notFinite)));
    notFinite.setProperty ("app", "Vendrall", nullptr);
    write (withPart (vendrallfuzz::treeBytes, treeBytes (notFinite)));

    write (withPart (vendrallfuzz::coverPicture, png));
    write (withPart (vendrallfuzz::coverPicture, picture (juce::JPEGImageFormat())));
    write (withPart (vendrallfuzz::coverPicture,
                     bytesOf ({0xff, 0xd8, 0xff, 0xc0, 0, 11, 8, 0x75, 0x30, 0x75, 0x30, 3, 1, 0x22, 0})));
    write (withPart (vendrallfuzz::coverPicture,
                     bytesOf ({'G', 'I', 'F', '8', '9', 'a', 1,    0,    1,    0,    0, 0,
                               0,   ',', 0,   0,   0,   0,   0xdc, 0xff, 0xdc, 0xff, 0, 2})));
    std::cout << count << " seeds\n";
    return 0;
}
