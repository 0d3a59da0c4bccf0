// Writes the seed corpus of dynamic_content_fuzz into the folder given: the built-in copies of the
// content as cache files and wrapped in server replies, and the texts the client's tests refuse
// (nesting hidden behind a quote, a 19-digit integer).
// usage: dynamic_content_fuzz_seeds <folder>

#include <VendrallContent.h>

#include <juce_core/juce_core.h>

#include <iostream>

namespace Content = ostrel::Vendrall::Resources::Content;

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: dynamic_content_fuzz_seeds <folder>\n";
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    int count = 0;
    // The first byte: 0 a cache file, 1 a reply.
    const auto seed = [&] (const juce::String& name, bool reply, const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeByte (reply ? 1 : 0);
        out.writeText (text, false, false, nullptr);
        folder.getChildFile (name).replaceWithData (out.getData(), out.getDataSize());
        ++count;
    };
    const auto envelope = [] (const juce::String& key, const juce::String& value)
    { return R"({"status": "ok", "key": ")" + key + R"(", "value": )" + value + "}"; };

    const juce::String latest (Content::VendrallLatestVersion_json, Content::VendrallLatestVersion_jsonSize);
    const juce::String tutorials (Content::VendrallFullTutorialVideos_json,
                                  Content::VendrallFullTutorialVideos_jsonSize);
    seed ("cache_latest_version", false, latest.replace ("\n", "\r\n"));
    seed ("cache_tutorial_videos", false, tutorials.replace ("\n", "\r\n"));
    seed ("reply_latest_version", true, envelope ("VendrallLatestVersion", latest));
    seed ("reply_numbers", true,
          envelope ("VendrallLatestVersion", "[-123456789012345678, 0.5e-3, 1.5E+300, true, null]"));
    seed ("reply_status_not_ok", true, R"({"status": "OK", "key": "VendrallLatestVersion", "value": 1})");
    seed ("cache_quote_confused_nesting", false, "['\"'," + juce::String::repeatedString ("[", 20000));
    seed ("reply_integer_of_19_digits", true, envelope ("VendrallLatestVersion", "[9223372036854775808]"));

    std::cout << "dynamic_content_fuzz_seeds: " << count << " seeds in " << folder.getFullPathName() << "\n";
    return 0;
}
