/*
 * Compares the resources compiled into the program with tables typed in by hand. One table gives
 * each icon's name and size and serves both icon sets, with a mark on the names that the dark set
 * lacks. The icon tests look each name up, parse the bytes as SVG and compare the sizes, while the
 * content test parses JSON and walks it beside its own table. A further check runs over all three
 * units and covers terminators and list order. An icon or content change has to be made in these
 * tables as well, or the tests fail.
 */
#include <VendrallContent.h>
#include <VendrallDarkIcons.h>
#include <VendrallIcons.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace
{

namespace Icons = ostrel::Vendrall::Resources::Icons;
namespace DarkIcons = ostrel::Vendrall::Resources::DarkIcons;
namespace Content = ostrel::Vendrall::Resources::Content;

// Whole SVG units; a width and height of -1 mark a document that could not be read.
struct Size
{
    int w, h;
};

/** The icon table typed in by size; a trailing "*" marks the names only the base set holds. */
std::map<std::string, Size> expectedIcons (bool withBaseOnly)
{
    // Names are grouped by size and separated by single spaces. They are written without the
    // "_svg" ending, which is added when the map is built.
    const std::vector<std::pair<Size, const char*>> rows{
        {{6, 6},
         "ChevXSdown0 ChevXSdown1 ChevXSleft0 ChevXSleft1 ChevXSright0 ChevXSright1 ChevXSup0 ChevXSup1"},
        {{17, 7}, "_1bCount1 _2bCount0 _2bCount1 Count0 upbeatCount1"},
        {{29, 7}, "FaderXfadeIcon"},
        {{17, 14}, "UndoArrow0 UndoArrow1"},
        {{16, 16}, "DeleteChord* MoveChordLeft* MoveChordRight* xicon"},
        {{17, 17},
         "_1Star _1StarAct* _2Star _2StarAct* Speaker0 Speaker1 StarDown_Act StarDown StarUp_Act StarUp"},
        {{24, 15}, "sidebar0 sidebar1"},
        {{23, 17}, "HamMen0 HamMen1 L_Menu0* L_Menu1* MinMax0 MinMax1 onTop_0 onTop_1 openFX_0 openFx_1"},
        {{25, 19}, "MetroLoop0 MetroLoop1 MetroLoopOnce0 MetroLoopOnce1*"},
        {{23, 23},
         "FolderA0 FolderA1 FolderA2 FolderB0 FolderB1 FolderB2 FolderL0 FolderL1 FolderL2 History0 "
         "History1 HomeL0 HomeL1 Search0 Search1 Settings0 Settings1"},
        {{20, 27}, "Tuts_Doc_PDF"},
        {{26, 25}, "Stift_Cursor"},
        {{26, 26}, "Crosshair_Cursor"},
        {{27, 27},
         "AudioLoupeOff AudioLoupeOn Chevron_Down_On Chevron_Down Chevron_L_On Chevron_L Chevron_R_On "
         "Chevron_R Chevron_Up_On Chevron_Up EditON EditOff Focus0 Focus1 Focus2 Hamburger_Act Hamburger "
         "Help_0 Help_1 MetroOff MetroOn1 MetroOn2 Minus_Touch* Mixer_0 Mixer_1 OctOff OctOn PinOff PinOn "
         "Plus_Touch RMenu_Act* RMenu* StarOff_Copy StarOff Tuts_Doc0 Tuts_Doc1 Tuts_Vid0 Tuts_Vid1"},
        {{30, 27}, "PlayOff PlayOn Play_to_stop_Off Play_to_stop_On"},
        {{37, 23}, "Fader FaderSpk FaderTouch FaderTouchSpk"},
        {{24, 37}, "FaderVert FaderVertTouch"},
        {{37, 29}, "ApplyLoop0 ApplyLoop1 ApplyLoop_nA Fx_0 Fx_1 Keys_0 Keys_1 Wave_0 Wave_1"},
        {{33, 33}, "ChordPrelisten0 ChordPrelisten1"},
        {{34, 34}, "Point_Cursor Zoom_Cursor"},
        {{36, 36}, "Cancel Cancel_hov Minus Minus_hov OK OK_hov Plus Plus_hov"},
        {{32, 55}, "Left Left_hov Right Right_hov"},
        {{48, 54},
         "Contract_loopL0 Contract_loopL1 Contract_loopL_nA Contract_loopR0 Contract_loopR1 "
         "Contract_loopR_nA Expand_loopL0 Expand_loopL1 Expand_loopL_nA Expand_loopR0 Expand_loopR1 "
         "Expand_loopR_nA"},
        {{90, 84}, "Warn0* WarnRed* WarnYel*"},
        {{190, 190}, "PLUS_190"},
    };

    // A name typed twice would silently overwrite its earlier entry. The callers therefore assert
    // the size of the map first, which exposes such a slip in the table.
    std::map<std::string, Size> result;
    for (const auto& [size, names] : rows)
        for (auto name : juce::StringArray::fromTokens (names, " ", ""))
        {
            // "Warn0*" becomes "Warn0_svg" for the base set and is skipped for the dark one; the
            // star is a mark and must not reach the key.
            const bool baseOnly = name.endsWithChar ('*');
            if (baseOnly && !withBaseOnly)
                continue;
            result[name.trimCharactersAtEnd ("*").toStdString() + "_svg"] = size;
        }
    return result;
}

template <typename Lookup> std::set<std::string> namesOf (const char* const* list, int count, Lookup)
{
    std::set<std::string> names;
    for (int i = 0; i < count; ++i)
        names.insert (list[i]);
    return names;
}

/** Width and height of an SVG document in its own units ("pt" counts as the number given). */
Size svgSize (const char* data, int size, std::unique_ptr<juce::Drawable>* drawableOut = nullptr)
{
    auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
    // Malformed XML and a foreign root element end here with a size that no row of the table has,
    // so the caller's size checks fail. The drawable is left as it was, which is null for the
    // caller below.
    if (xml == nullptr || !xml->hasTagName ("svg"))
        return {-1, -1};
    if (drawableOut != nullptr)
        *drawableOut = juce::Drawable::createFromSVG (*xml);
    // The integer is read from the leading digits, so a unit after the number does no harm: "27pt"
    // gives 27.
    return {xml->getStringAttribute ("width").getIntValue(),
            xml->getStringAttribute ("height").getIntValue()};
}

TEST (Resources, EveryIconOfTheTableIsInTheBaseUnitAndParsesAtItsSize)
{
    const auto expected = expectedIcons (true);
    ASSERT_EQ (expected.size(), 155u);
    // The list length together with the lookups below rules out extra icons: 155 entries that
    // contain 155 different expected names have no room for another.
    EXPECT_EQ (Icons::namedResourceListSize, 155);

    std::set<std::string> listed;
    for (int i = 0; i < Icons::namedResourceListSize; ++i)
        listed.insert (Icons::namedResourceList[i]);

    for (const auto& [name, size] : expected)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (listed.count (name), 1u);

        int bytes = 0;
        const char* data = Icons::getNamedResource (name.c_str(), bytes);
        // Stops the test at the first missing icon, since the parsing below needs valid data.
        ASSERT_NE (data, nullptr);

        std::unique_ptr<juce::Drawable> drawable;
        const auto parsed = svgSize (data, bytes, &drawable);
        EXPECT_EQ (parsed.w, size.w);
        EXPECT_EQ (parsed.h, size.h);
        ASSERT_NE (drawable, nullptr);
        // The drawing stays inside its document.
        const auto bounds = drawable->getDrawableBounds();
        EXPECT_FALSE (bounds.isEmpty());
        // One unit of slack on every side allows for outlines that reach slightly over the edge. A
        // 6 by 6 icon may cover -1 to 7 in both directions.
        EXPECT_TRUE (juce::Rectangle<float> (-1.0f, -1.0f, size.w + 2.0f, size.h + 2.0f).contains (bounds))
            << bounds.toString();
    }
}

TEST (Resources, TheDarkUnitHoldsExactlyTheIconsNotMarkedBaseOnly)
{
    const auto expected = expectedIcons (false);
    // Fourteen names in the table carry the star, and 155 - 14 = 141.
    ASSERT_EQ (expected.size(), 141u);
    EXPECT_EQ (DarkIcons::namedResourceListSize, 141);

    std::set<std::string> listed;
    for (int i = 0; i < DarkIcons::namedResourceListSize; ++i)
        listed.insert (DarkIcons::namedResourceList[i]);

    std::set<std::string> wanted;
    for (const auto& entry : expected)
        wanted.insert (entry.first);
    // Comparing whole sets works both ways: a missing icon fails, and so does a base-only icon
    // that has slipped into the dark set.
    EXPECT_EQ (listed, wanted);

    // Same sizes as the base set, except the two icons that the dark set draws smaller.
    for (const auto& [name, size] : expected)
    {
        SCOPED_TRACE (name);
        int bytes = 0;
        const char* data = DarkIcons::getNamedResource (name.c_str(), bytes);
        ASSERT_NE (data, nullptr);
        const auto parsed = svgSize (data, bytes);
        // The table gives these two as 36 by 36, which holds for the base set; the dark drawings
        // measure 27 by 27.
        const bool smaller = name == "Minus_svg" || name == "Plus_svg";
        EXPECT_EQ (parsed.w, smaller ? 27 : size.w);
        EXPECT_EQ (parsed.h, smaller ? 27 : size.h);
    }

    // Starts at -1 so that the 0 expected below proves that a failed lookup writes the size
    // itself.
    int bytes = -1;
    EXPECT_EQ (DarkIcons::getNamedResource ("WarnRed_svg", bytes), nullptr);
    EXPECT_EQ (bytes, 0);

    // These four look the same in both themes; the others are drawn in dark-theme colours.
    for (auto name : {"ChordPrelisten0_svg", "Crosshair_Cursor_svg", "Stift_Cursor_svg", "Tuts_Doc_PDF_svg"})
    {
        int lightBytes = 0, darkBytes = 0;
        const juce::String light (juce::CharPointer_UTF8 (Icons::getNamedResource (name, lightBytes)));
        const juce::String dark (juce::CharPointer_UTF8 (DarkIcons::getNamedResource (name, darkBytes)));
        // Compares the text, not the addresses, because each set supplies its own data.
        EXPECT_EQ (light, dark) << name;
    }
    int a = 0, b = 0;
    EXPECT_NE (juce::String (Icons::getNamedResource ("PlayOn_svg", a)),
               juce::String (DarkIcons::getNamedResource ("PlayOn_svg", b)));
}

TEST (Resources, LookupsAnswerByIdentifierOnlyAndMapBackToFileNames)
{
    struct Case
    {
        const char* name;
        const char* fileName; // nullptr: not found
    };
    // The pairs show how an identifier comes from a file name: the dot turns into an underscore, a
    // leading digit gets an underscore in front and the hyphen is dropped, so "x-icon.svg" is
    // found as "xicon_svg". File names themselves and the empty string find nothing.
    const Case cases[]{
        {"Play_to_stop_On_svg", "Play_to_stop_On.svg"},
        {"Play_to_stop_On.svg", nullptr},
        {"_1Star_svg", "1Star.svg"},
        {"_2bCount0_svg", "2bCount0.svg"},
        {"xicon_svg", "x-icon.svg"},
        {"x-icon.svg", nullptr},
        {"StarOff_Copy_svg", "StarOff_Copy.svg"},
        {"", nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int bytes = -1;
        const char* data = Icons::getNamedResource (c.name, bytes);
        const char* fileName = Icons::getNamedResourceOriginalFilename (c.name);
        if (c.fileName == nullptr)
        {
            EXPECT_EQ (data, nullptr);
            EXPECT_EQ (bytes, 0);
            EXPECT_EQ (fileName, nullptr);
        }
        else
        {
            // Both pointers are asserted before use, because the string checks that follow read
            // through them.
            ASSERT_NE (data, nullptr);
            EXPECT_TRUE (juce::String (data).startsWith ("<?xml"));
            ASSERT_NE (fileName, nullptr);
            EXPECT_STREQ (fileName, c.fileName);
        }
    }

    // The named constant and the lookup give the same block.
    int bytes = 0;
    // Compares addresses, so a second copy with the same text would not pass.
    EXPECT_EQ (Icons::getNamedResource ("PlayOn_svg", bytes), Icons::PlayOn_svg);
    EXPECT_EQ (bytes, Icons::PlayOn_svgSize);
}

// Takes the lookup as a parameter so that the same checks serve every unit. A fatal assertion
// leaves only this function, and the calling test still goes on to the next unit.
template <typename Unit>
void expectUnitWellFormed (const char* const* names, const char* const* fileNames, int count, Unit lookup)
{
    // The empty string sorts before every real file name, so the first entry passes without a
    // special case.
    std::string previousFileName;
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE (names[i]);
        int bytes = 0;
        const char* data = lookup (names[i], bytes);
        ASSERT_NE (data, nullptr);
        EXPECT_GT (bytes, 0);
        // Reads one byte past the reported size on purpose. Code that treats a resource as a C
        // string depends on this zero, which the size does not count.
        EXPECT_EQ (data[bytes], 0) << "terminating zero beyond the size";
        // The first zero must be the terminator; an earlier one would cut the text short for
        // readers that go by the zero instead of the size.
        EXPECT_EQ (std::strlen (data), static_cast<size_t> (bytes)) << "no zero inside a text resource";

        // Listed in the byte order of the source file names.
        EXPECT_LT (previousFileName, std::string (fileNames[i]));
        // The strict comparison also rejects duplicates. Byte order puts digits before capitals
        // and capitals before small letters, so "1Star.svg" comes before "AudioLoupeOff.svg", and
        // "x-icon.svg" comes after both.
        previousFileName = fileNames[i];
    }
}

TEST (Resources, EveryResourceEndsWithAZeroItsSizeLeavesOutAndNamesFollowFileNameOrder)
{
    expectUnitWellFormed (Icons::namedResourceList, Icons::originalFilenames, Icons::namedResourceListSize,
                          Icons::getNamedResource);
    expectUnitWellFormed (DarkIcons::namedResourceList, DarkIcons::originalFilenames,
                          DarkIcons::namedResourceListSize, DarkIcons::getNamedResource);
    expectUnitWellFormed (Content::namedResourceList, Content::originalFilenames,
                          Content::namedResourceListSize, Content::getNamedResource);
}

// An unknown name and text that is not valid JSON both give a void value, which then fails the
// caller's isArray or isObject assertion. The raw text is handed out as well, because line ends
// and indentation are lost in parsing.
juce::var parseContent (const char* name, juce::String* textOut = nullptr)
{
    int bytes = 0;
    const char* data = Content::getNamedResource (name, bytes);
    if (data == nullptr)
        return {};
    const auto text = juce::String::fromUTF8 (data, bytes);
    if (textOut != nullptr)
        *textOut = text;
    return juce::JSON::parse (text);
}

TEST (Resources, ShippedContentHasTheListedStructureWithCrlfAndTwoSpaceIndent)
{
    // The three are the two tutorial lists and the version record.
    EXPECT_EQ (Content::namedResourceListSize, 3);
    EXPECT_STREQ (Content::getNamedResourceOriginalFilename ("VendrallFullTutorialVideos_json"),
                  "VendrallFullTutorialVideos.json");

    struct Item
    {
        const char* title;
        const char* type;
        const char* length; // nullptr: no length property
    };
    struct Section
    {
        const char* title;
        std::vector<Item> items;
    };
    // The order of sections and items counts, since both are compared by position. The titles,
    // types and lengths are exact copies of what the shipped files hold.
    const std::vector<Section> full{
        {"Getting started",
         {{"Getting Started", "Video", "1:02"},
          {"User Interface", "Video", "0:54"},
          {"Navigation basics", "Video", "0:47"},
          {"Navigation advanced", "Video", "0:54"},
          {"Tempo And Pitch Adjustments", "Video", "1:17"},
          {"[v1.1] Input and Plug-Ins", "Video", "1:17"},
          {"Quick Reference Guide PDF", "PDF", nullptr}}},
        {"Advanced Techniques",
         {{"Bookmarks", "Video", "1:06"},
          {"Focus", "Video", "0:51"},
          {"Piano Roll", "Video", "0:41"},
          {"Piano Roll Editing", "Video", "1:32"},
          {"[v1.1] Using temporary loops", "Video", "1:32"},
          {"How Do I Practice", "Video", "2:29"}}},
        {"More stuff",
         {{"Correcting Key and Beats", "Video", "1:31"},
          {"Section Editing", "Video", "0:37"},
          {"Chord Editing", "Video", "1:18"},
          {"[v1.1] Chord Editing 2", "Video", "1:18"},
          {"Export and Settings", "Video", "1:18"},
          {"How-to Playlist", "Video", "-"}}},
    };

    // One table describes both lists: the full one has the PDF guide, the other is the same
    // without it.
    for (const bool withReference : {true, false})
    {
        const char* name = withReference ? "VendrallFullTutorialVideos_json" : "VendrallTutorialVideos_json";
        SCOPED_TRACE (name);
        juce::String text;
        const auto list = parseContent (name, &text);
        ASSERT_TRUE (list.isArray());
        ASSERT_EQ (list.size(), 3);

        // The pattern is a line holding an opening brace indented by two spaces, followed by its
        // first key indented by four.
        EXPECT_TRUE (text.contains ("\r\n  {\r\n    \"title\""));
        // Once every CRLF pair is removed, a newline that remains had no carriage return before
        // it: "a\r\nb\nc" turns into "ab\nc" and fails.
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

        for (int s = 0; s < 3; ++s)
        {
            const auto& section = list[s];
            EXPECT_EQ (section["title"].toString(), full[(size_t)s].title);
            const auto* items = section["items"].getArray();
            // getArray gives null when the property is absent or is not an array.
            ASSERT_NE (items, nullptr);

            std::vector<Item> wanted;
            // Only the PDF entry has a null length, so the first section shrinks from seven items
            // to six and the others keep six. The playlist's "-" is a real string and stays in
            // both lists.
            for (const auto& item : full[(size_t)s].items)
                if (withReference || item.length != nullptr)
                    wanted.push_back (item);
            // Must hold before the loop, which reads the items by index.
            ASSERT_EQ ((size_t)items->size(), wanted.size());

            for (size_t i = 0; i < wanted.size(); ++i)
            {
                const auto& item = items->getReference ((int)i);
                SCOPED_TRACE (wanted[i].title);
                EXPECT_EQ (item["title"].toString(), wanted[i].title);
                EXPECT_EQ (item["type"].toString(), wanted[i].type);
                if (wanted[i].length == nullptr)
                {
                    // A missing property and an empty one would read the same through toString, so
                    // absence is tested directly. The address of this item is a marker, not a web
                    // link.
                    EXPECT_FALSE (item.hasProperty ("length"));
                    EXPECT_EQ (item["url"].toString(), "<<quick-reference>>");
                }
                else
                {
                    EXPECT_EQ (item["length"].toString(), wanted[i].length);
                    EXPECT_TRUE (item["url"].toString().startsWith ("https://"));
                }
            }
        }
    }

    juce::String text;
    const auto latest = parseContent ("VendrallLatestVersion_json", &text);
    ASSERT_TRUE (latest.isObject());
    // The number is fixed here, so a new value in the shipped record has to be entered in this
    // line too.
    EXPECT_EQ (latest["version"].toString(), "1.3.2");
    EXPECT_TRUE (latest["url"].toString().startsWith ("https://"));
    EXPECT_TRUE (text.contains ("{\r\n  \"version\""));
}

} // namespace
