/*
 * Feeds the door's readers with well-formed input, which must come back unchanged, and with
 * damaged, oversized or endless input, which must give an empty result, apart from the parts of a
 * value tree that are repaired or left out. The tests share no state; they meet only in the small
 * builders at the top, which turn text, byte lists, trees and runs of zeros into the bytes a
 * reader is given. Good input mostly comes from the framework's own writers, while damage is
 * spelled out byte by byte, because those writers would not produce it. Where a limit is tested,
 * one input lies within it and another beyond it, so that a limit drifting either way fails a
 * test.
 */
#include <model/ReadingDoor.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <zlib.h>

#include <sys/stat.h>

#include <string>

namespace ReadingDoor = ostrel::ReadingDoor;

namespace
{
// The length comes from the string and not from a terminator, so a zero byte inside the text
// reaches the check as part of it.
std::unique_ptr<juce::XmlElement> xmlOf (const std::string& text)
{
    return ReadingDoor::readXml (text.data(), text.size());
}

// Each level costs 7 bytes, so even 100,000 levels make 700,000 bytes, far below maxXmlBytes: it
// is the depth that refuses such a text and not its size. A depth of 0 gives an empty text.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Takes ints so that values above 0x7f can stand in a braced list beside character literals; as
// chars they would be narrowing conversions, which a braced list does not allow.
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

/** A zlib stream of count zero bytes, made a megabyte at a time. */
juce::MemoryBlock deflatedZeros (size_t count)
{
    // The braces set the allocator fields to null, which deflateInit reads: null makes zlib use
    // its own allocator.
    z_stream stream{};
    deflateInit (&stream, Z_BEST_COMPRESSION);
    const std::vector<Bytef> zeros (1 << 20, 0);
    std::vector<Bytef> out (1 << 20);
    juce::MemoryBlock result;
    size_t left = count;
    int flush = Z_NO_FLUSH;
    // The body runs once even for a count of 0, so that the stream still gets its end and its
    // checksum. For 1000, the first part takes all 1000 bytes, leaves 0 and goes straight to
    // Z_FINISH.
    do
    {
        const auto part = std::min (left, zeros.size());
        left -= part;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // zlib declares its input pointer without const but does not write through it, so the one
        // block of zeros serves every part.
        stream.next_in = const_cast<Bytef*> (zeros.data());
        stream.avail_in = static_cast<uInt> (part);
        // A full output buffer means that deflate may hold more, so it is called again with the
        // same flush value until it leaves room. Stopping after one call could cut off the end of
        // the stream.
        do
        {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt> (out.size());
            deflate (&stream, flush);
            // Only the bytes produced by this call are kept: the buffer's size less the room left
            // in it.
            result.append (out.data(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd (&stream);
    return result;
}

// The uncompressed binary form as the framework writes it, so a test that reads it back compares
// the door with the real writer.
juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}
} // namespace

TEST (ReadingDoor, XmlTheFrameworkWritesIsRead)
{
    juce::XmlElement element ("PLUGIN");
    element.setAttribute ("name", "Amp <\"&'> \xc3\xa9");
    element.createNewChildElement ("CHILD")->addTextElement ("a & b < c");
    const auto written = element.toString();

    // The attribute and the text hold quotes, an ampersand, angle brackets and a character beyond
    // ASCII, so the writer's escapes and its declaration have to pass the check and come back as
    // the same characters.
    const auto read = ReadingDoor::readXml (written);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (&element, false));

    // Inside a comment or a character data section, an ampersand or the start of a processing
    // instruction is plain text. The check therefore has to follow the structure of the XML; a
    // search for forbidden characters would refuse these.
    const struct
    {
        const char* what;
        std::string text;
    } accepted[] = {
        {"without a declaration", "<a b=\"1 &gt; 0\">x &#233; &#x20AC;</a>"},
        {"a byte-order mark and trailing zeros", std::string ("\xef\xbb\xbf<a/>\0\0", 8)},
        {"comments and character data", "<?xml version=\"1.0\"?><!-- <?p?> & --><a><![CDATA[<?p?> & ]]></a>"},
        {"nesting at the limit", nested (ReadingDoor::maxXmlDepth)},
    };
    for (const auto& c : accepted)
        EXPECT_NE (xmlOf (c.text), nullptr) << c.what;
}

TEST (ReadingDoor, HostileXmlIsRefusedBeforeTheParserSeesIt)
{
    // Each of these hung the framework's parser, overflowed its stack or read past the text.
    const struct
    {
        const char* what;
        std::string text;
    } refused[] = {
        {"a processing instruction before text", "<PLUGIN name=\"x\"><?p?>b</PLUGIN>"},
        {"a processing instruction after the declaration", "<?xml version=\"1.0\"?><?p?><a/>"},
        {"an entity that names itself", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>"},
        {"an entity that expands to a processing instruction",
         "<!DOCTYPE a [<!ENTITY e \"&#60;?p?>\">]><a>&e;b</a>"},
        {"an entity undeclared", "<a>&e;</a>"},
        {"an entity in an attribute", "<a b=\"&e;\"/>"},
        {"the character zero", "<a>&#0;</a>"},
        {"a surrogate", "<a>&#xD800;</a>"},
        {"a lead byte at the end", "<a>x</a>\xf0"},
        {"an overlong form", "<a>\xc0\xaf</a>"},
        {"a stray continuation byte in a name", "<a\x80/>"},
        {"a zero byte inside", std::string ("<a>\0</a>", 8)},
        {"an unclosed tag", "<a b=\"1\""},
        {"a closing tag too many", "<a></a></a>"},
        {"nesting beyond the limit", nested (ReadingDoor::maxXmlDepth + 1)},
        {"a deep nesting", nested (100000)},
        {"no element", "text"},
        {"nothing", ""},
    };
    // The check is asked on its own first, because a null element alone could also mean that the
    // parser had seen the text and failed on it.
    for (const auto& c : refused)
    {
        EXPECT_FALSE (ReadingDoor::isAcceptableXml (c.text.data(), c.text.size())) << c.what;
        EXPECT_EQ (xmlOf (c.text), nullptr) << c.what;
    }

    // Well formed but for its size: the tags add 7 bytes to a content that already fills
    // maxXmlBytes.
    std::string large = "<a>" + std::string (ReadingDoor::maxXmlBytes, 'x') + "</a>";
    EXPECT_EQ (xmlOf (large), nullptr);
}

TEST (ReadingDoor, XmlFilesAreReadWithinTheirLimit)
{
    // This only picks a name; no file exists until the first replaceWithText, which is why the
    // first read finds none. The destructor deletes whatever was written.
    const juce::TemporaryFile file;
    EXPECT_EQ (ReadingDoor::readXmlFile (file.getFile()), nullptr); // missing

    ASSERT_TRUE (file.getFile().replaceWithText ("<RECORD state=\"s\"><PLUGIN name=\"x\"/></RECORD>"));
    const auto read = ReadingDoor::readXmlFile (file.getFile());
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getStringAttribute ("state"), "s");

    // The same kind of instruction that is refused in memory, now on disk: the way through a file
    // must not bypass the check of the text.
    ASSERT_TRUE (file.getFile().replaceWithText ("<RECORD><PLUGIN name=\"x\"><?p?>b</PLUGIN></RECORD>"));
    EXPECT_EQ (ReadingDoor::readXmlFile (file.getFile()), nullptr);
}

TEST (ReadingDoor, ValueTreesAreReadOnlyWhenEveryCountFitsTheBytesLeft)
{
    // One tree with a text beyond ASCII, an array of mixed types and a child, so that the round
    // trip passes through properties, nested values and nodes.
    juce::ValueTree tree ("FILE");
    tree.setProperty ("title", "Caf\xc3\xa9", nullptr);
    tree.setProperty ("list", juce::Array<juce::var>{1, "two", 3.0}, nullptr);
    tree.appendChild (juce::ValueTree ("CHILD").setProperty ("x", 1, nullptr), nullptr);
    const auto written = treeBytes (tree);
    EXPECT_TRUE (ReadingDoor::readValueTree (written).isEquivalentTo (tree));

    // A tree "T", its counts of 2^31 - 1 written in the framework's compressed form.
    const int most = 0x7f;
    // A compressed integer is a byte giving how many value bytes follow, then those bytes with the
    // lowest first: 4, 0xff, 0xff, 0xff, 0x7f is 2^31 - 1, and a single 0 is zero. A name ends
    // with a zero byte. So 'T', 0, 0, 0 is already a whole tree without properties or children,
    // and a fifth byte is one too many.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } refused[] = {
        {"a count of properties", bytesOf ({'T', 0, 4, 0xff, 0xff, 0xff, most})},
        {"a count of children", bytesOf ({'T', 0, 0, 4, 0xff, 0xff, 0xff, most})},
        {"a count of array elements", bytesOf ({'T', 0, 1, 'p', 0, 1, 16, 7, 4, 0xff, 0xff, 0xff, most, 0})},
        {"an outermost type that is not UTF-8", bytesOf ({'T', 0xc0, 0, 0, 0})},
        {"a value longer than the data", bytesOf ({'T', 0, 1, 'p', 0, 4, 0xff, 0xff, 0xff, most, 8, 0})},
        {"bytes after the tree", bytesOf ({'T', 0, 0, 0, 0})},
        {"nothing", {}},
    };
    for (const auto& c : refused)
    {
        // Both entry points are asked, so that the check and the reader cannot come to disagree
        // about what is refused.
        EXPECT_FALSE (ReadingDoor::isWholeValueTree (c.bytes.getData(), c.bytes.getSize())) << c.what;
        EXPECT_FALSE (ReadingDoor::readValueTree (c.bytes).isValid()) << c.what;
    }
}

TEST (ReadingDoor, WhatIsNotUtf8IsRepairedOrLeftOutAndTheRestOfTheTreeKept)
{
    // A title of two bytes that start no UTF-8 sequence, once threw a whole project away.
    juce::ValueTree tree ("FILE");
    tree.setProperty ("length", 60.0, nullptr);
    juce::ValueTree metadata ("METADATA");
    metadata.setProperty ("artist", "Artist", nullptr);
    tree.appendChild (metadata, nullptr);
    tree.appendChild (juce::ValueTree ("BEATS"), nullptr);
    // The undamaged form, kept for the last expectation of this test: repairing must not alter a
    // tree that needs no repair.
    auto bytes = treeBytes (tree);

    // The same tree with the damage put in by hand: a text value, a property name, a child's type and
    // a text inside an array.
    juce::MemoryOutputStream damaged;
    damaged.writeString ("FILE");
    // Five properties are announced, the badly named one among them, so the repaired tree has to
    // carry a lower count than the one read here.
    damaged.writeCompressedInt (5);
    damaged.writeString ("length");
    juce::var (60.0).writeToStream (damaged);
    damaged.writeString ("trackName");
    // A text value's length counts its marker byte and its closing zero: 1 for the marker, then
    // 0xff, 0xfe, 'a' and the zero make 5.
    damaged.writeCompressedInt (5);
    damaged.writeByte (5);
    // The literal is split because 'a' is a hexadecimal digit: joined, it would be taken into the
    // escape before it. The expected text below is split for the same reason.
    damaged.write ("\xff\xfe"
                   "a\0",
                   4);
    // The fifth byte is the literal's own terminating zero, which ends the name in the stream.
    damaged.write ("bad\xc0", 5);
    // The value of a property that is left out still has to be walked over, or the reader would
    // not know where the next name starts.
    juce::var ("lost").writeToStream (damaged);
    damaged.writeString ("list");
    // The elements go to a stream of their own because the array's length is written ahead of them
    // and has to be known first.
    juce::MemoryOutputStream elements;
    elements.writeCompressedInt (2);
    juce::var (1).writeToStream (elements);
    // The marker, two bytes and the closing zero. The two bytes begin a surrogate, which UTF-8
    // does not allow, so each is replaced separately and the text read back has two U+FFFD.
    elements.writeCompressedInt (4);
    elements.writeByte (5);
    elements.write ("\xed\xa0\0", 3);
    // The length covers the marker as well as the elements. Here the count takes 2 bytes, the
    // integer 7 and the text 6, so 15 bytes of elements are announced as 16.
    damaged.writeCompressedInt (static_cast<int> (elements.getDataSize() + 1));
    damaged.writeByte (7);
    damaged << elements.getMemoryBlock();
    damaged.writeString ("empty");
    // An empty value is a length of 0 without a marker. It is well formed, so its property stays
    // and is one of the four counted below.
    juce::var().writeToStream (damaged);
    damaged.writeCompressedInt (3);
    metadata.writeToStream (damaged);
    // Six bytes: five of the type, with 0xf5 in the middle, which starts no UTF-8 sequence, and
    // the zero that ends it. The two zero counts after it complete the node.
    damaged.write ("NO\xf5TE\0", 6);
    damaged.writeCompressedInt (0);
    damaged.writeCompressedInt (0);
    // Placed after the damaged child on purpose: it is only found if the reader passes over
    // exactly the bytes of the child it leaves out.
    juce::ValueTree ("BEATS").writeToStream (damaged);

    const auto read = ReadingDoor::readValueTree (damaged.getMemoryBlock());
    ASSERT_TRUE (read.isValid());
    EXPECT_EQ (read.getProperty ("length"), juce::var (60.0));
    EXPECT_EQ (read.getProperty ("trackName").toString(), juce::String::fromUTF8 ("\xef\xbf\xbd\xef\xbf\xbd"
                                                                                  "a"));
    EXPECT_EQ (read.getNumProperties(), 4) << "the property named by bytes that are not UTF-8 is left out";
    const auto* list = read.getProperty ("list").getArray();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 2);
    EXPECT_EQ (list->getReference (0), juce::var (1));
    EXPECT_EQ (list->getReference (1).toString(), juce::String::fromUTF8 ("\xef\xbf\xbd\xef\xbf\xbd"));
    ASSERT_EQ (read.getNumChildren(), 2) << "the child whose type is not UTF-8 is left out";
    EXPECT_TRUE (read.getChild (0).isEquivalentTo (metadata));
    EXPECT_EQ (read.getChild (1).getType().toString(), "BEATS");

    // What is well formed is read as it is.
    EXPECT_TRUE (ReadingDoor::readValueTree (bytes).isEquivalentTo (tree));
}

// Found by the project fuzz target under the undefined-behaviour checks: the framework turns a NaN into
// text, and an infinity into an integer, without defining either. A property whose value holds a number
// that is not finite, itself or in an array, is left out as one whose name is not UTF-8 is, and the
// property's reader keeps its default; a value read alone is refused.
TEST (ReadingDoor, ANumberThatIsNotFiniteIsLeftOutWithItsProperty)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();
    juce::ValueTree tree ("FILE");
    tree.setProperty ("app", nan, nullptr);
    tree.setProperty ("length", 60.0, nullptr);
    // The infinity sits in an array inside the array, so the search has to go down through every
    // level, and the whole property goes, its finite 1.0 included.
    tree.setProperty ("range", juce::Array<juce::var>{1.0, juce::Array<juce::var>{-infinity}}, nullptr);
    tree.setProperty ("big", std::numeric_limits<double>::max(), nullptr);
    juce::ValueTree beat ("BEAT");
    beat.setProperty ("timestamp", infinity, nullptr);
    beat.setProperty ("indexInRelationToDownbeat", 3, nullptr);
    tree.appendChild (beat, nullptr);

    const auto read = ReadingDoor::readValueTree (treeBytes (tree));
    ASSERT_TRUE (read.isValid());
    // Of the four written, the NaN and the array holding an infinity are gone; the length and the
    // largest finite double remain.
    EXPECT_EQ (read.getNumProperties(), 2);
    EXPECT_EQ (read["length"], juce::var (60.0));
    EXPECT_EQ (read["big"], juce::var (std::numeric_limits<double>::max())) << "finite, however large";
    ASSERT_EQ (read.getNumChildren(), 1);
    // Only the property is dropped: its node and the property beside it stay.
    EXPECT_FALSE (read.getChild (0).hasProperty ("timestamp"));
    EXPECT_EQ (read.getChild (0)["indexInRelationToDownbeat"], juce::var (3));

    // The last property taken back: the repaired form ends before the furthest the repair wrote (the
    // block was set back to that length under the reader, found by the address checks).
    juce::ValueTree last ("T");
    // This property comes first so that the one taken back is the last thing in the node.
    last.setProperty ("kept", 1, nullptr);
    last.setProperty (
        "lost",
        juce::Array<juce::var>{juce::var ("a long text that is written, then taken back"), juce::var (nan)},
        nullptr);
    const auto lastRead = ReadingDoor::readValueTree (treeBytes (last));
    ASSERT_TRUE (lastRead.isValid());
    EXPECT_EQ (lastRead.getNumProperties(), 1);
    EXPECT_EQ (lastRead["kept"], juce::var (1));

    for (const auto& value : {juce::var (nan), juce::var (juce::Array<juce::var>{1.0, infinity})})
    {
        juce::MemoryOutputStream alone;
        value.writeToStream (alone);
        EXPECT_FALSE (ReadingDoor::readValue (alone.getData(), alone.getDataSize()).has_value());
    }
}

// A repair turns each byte that is not UTF-8 into the three of U+FFFD, and the reader holds a text twice
// more while it reads it: a repaired form beyond what the door reads unrepaired is refused, one within
// it is read (32 MB of such bytes took 320 MB).
TEST (ReadingDoor, ARepairStaysWithinWhatTheDoorReads)
{
    const auto treeWithText = [] (size_t invalidBytes)
    {
        juce::MemoryOutputStream out;
        out.writeString ("T");
        out.writeCompressedInt (1);
        out.writeString ("text");
        // The marker byte and the closing zero are counted along with the text.
        out.writeCompressedInt (static_cast<int> (invalidBytes + 2));
        out.writeByte (5);
        for (size_t i = 0; i < invalidBytes; ++i)
            out.writeByte (static_cast<char> (0xc0));
        out.writeByte (0);
        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    };
    // The bound is 176 MB, that is 184,549,376 bytes. A third less 64 is 61,516,394 invalid bytes,
    // which grow to 184,549,182 and leave 194 for the names and counts around them. With 64 more
    // than a third they grow to 184,549,566, beyond the bound, although the stream itself has only
    // about a third of that size.
    const size_t withinTheBound = ReadingDoor::maxValueBytes / 3 - 64;
    const auto read = ReadingDoor::readValueTree (treeWithText (withinTheBound));
    ASSERT_TRUE (read.isValid());
    EXPECT_EQ (static_cast<size_t> (read["text"].toString().getNumBytesAsUTF8()), withinTheBound * 3);
    EXPECT_FALSE (ReadingDoor::readValueTree (treeWithText (ReadingDoor::maxValueBytes / 3 + 64)).isValid());
}

// The builders write the binary form by hand so that a single count can be pushed to its limit
// while the others stay low. Changing one of the limits can make another of them refuse a case
// first, so the builders have to be checked together with the constants.
TEST (ReadingDoor, WhatTheReaderWouldSpendTimeOrMemoryOnBeyondItsLimitsIsRefused)
{
    // Each of these small streams kept the framework's reader busy for seconds to minutes, or took
    // hundreds of megabytes to gigabytes, though every count fitted the bytes left.
    const auto properties = [] (int count)
    {
        // Every property has the same name and an empty value, so the limit on distinct names
        // plays no part and only the count in one node grows.
        juce::MemoryOutputStream out;
        out.writeString ("T");
        out.writeCompressedInt (count);
        for (int i = 0; i < count; ++i)
        {
            out.writeString ("p");
            out.writeCompressedInt (0);
        }
        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    };
    // A child without properties or children takes 4 bytes, so 75,000 of them are a stream of
    // about 300 KB and, with the outermost node, 75,001 nodes, half of what a whole tree may have.
    const auto children = [] (int announced, int written)
    {
        juce::MemoryOutputStream out;
        out.writeString ("T");
        out.writeCompressedInt (0);
        out.writeCompressedInt (announced);
        for (int i = 0; i < written; ++i)
        {
            out.writeString ("c");
            out.writeCompressedInt (0);
            out.writeCompressedInt (0);
        }
        return out.getMemoryBlock();
    };
    // A count of children the bytes would allow, the bytes carried by the first child.
    const auto carried = [] (int announced)
    {
        juce::MemoryOutputStream out;
        out.writeString ("T");
        out.writeCompressedInt (0);
        out.writeCompressedInt (announced);
        out.writeString ("c");
        out.writeCompressedInt (1);
        out.writeString ("p");
        // As many zero bytes as there are children announced. They make the announced count fit
        // the bytes left, so a check against the bytes alone would let it through.
        juce::var (juce::MemoryBlock (static_cast<size_t> (announced), true)).writeToStream (out);
        out.writeCompressedInt (0);
        out.writeByte (0); // no further child: the reader stops here
        return out.getMemoryBlock();
    };
    // Names spread over children of a few properties each, "T" and "c" among them.
    const auto names = [] (int count)
    {
        juce::MemoryOutputStream out;
        out.writeString ("T");
        out.writeCompressedInt (0);
        constexpr int perChild = 8;
        // Rounded up, so the last child takes the remainder: 254 names need 32 children, 31 with 8
        // and one with 6. With "T" and "c" that makes 256 distinct names, the limit; 255 names
        // make 257.
        out.writeCompressedInt ((count + perChild - 1) / perChild);
        for (int first = 0; first < count; first += perChild)
        {
            out.writeString ("c");
            out.writeCompressedInt (std::min (perChild, count - first));
            for (int i = first; i < std::min (count, first + perChild); ++i)
            {
                out.writeString ("p" + juce::String (i));
                out.writeCompressedInt (0);
            }
            out.writeCompressedInt (0);
        }
        return out.getMemoryBlock();
    };
    const auto array = [] (int count)
    {
        juce::MemoryOutputStream out;
        out.writeString ("T");
        out.writeCompressedInt (1);
        out.writeString ("p");
        // The length stays at 6 whatever the count, though 20,000 elements take more. The case
        // within the limits expects the tree to be read all the same, so the elements are taken by
        // their count.
        out.writeCompressedInt (6);
        out.writeByte (7);
        out.writeCompressedInt (count);
        // An empty value is one zero byte, the smallest element there is.
        for (int i = 0; i < count; ++i)
            out.writeCompressedInt (0);
        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    };
    // Children of the given types in groups "G" under "T".
    const auto inGroups = [] (int groups, int count, const std::function<juce::String (int)>& typeOf)
    {
        juce::MemoryOutputStream out;
        out.writeString ("T");
        out.writeCompressedInt (0);
        out.writeCompressedInt (groups);
        // The index runs on across the groups, so typeOf is called once for each number from 0 to
        // count - 1.
        for (int g = 0, made = 0; g < groups; ++g)
        {
            out.writeString ("G");
            out.writeCompressedInt (0);
            // The first groups take the remainder, one each: 10 children in 4 groups are 3, 3, 2
            // and 2.
            const int inGroup = count / groups + (g < count % groups ? 1 : 0);
            out.writeCompressedInt (inGroup);
            for (int i = 0; i < inGroup; ++i)
            {
                out.writeString (typeOf (made++));
                out.writeCompressedInt (0);
                out.writeCompressedInt (0);
            }
        }
        return out.getMemoryBlock();
    };
    // Spread over groups because one node may not hold so many children. With 4 groups of 37,495
    // there are 1 + 4 + 149,980 = 149,985 nodes, within the limit; with 37,500 each there are
    // 150,005.
    const auto nodesAcross = [&inGroups] (int groups, int each)
    { return inGroups (groups, groups * each, [] (int) { return juce::String ("c"); }); };
    // Two groups of children whose types of the longest length (a few hundred of them, alike but for
    // their end) make up the given bytes of names in all.
    const auto nameBytesInAll = [&inGroups] (size_t total)
    {
        const auto longest = static_cast<int> (ReadingDoor::maxNameBytes);
        const auto left = static_cast<int> (total) - 3; // "T" and the two groups' "G"
        // Rounded up, the last name being shorter. For 4,194,304 bytes in all, 4,194,301 are left:
        // 87,381 names of 48 bytes and one of 13. One byte more in all makes the last name 14
        // long. Each group gets 43,691 children, below the limit for one node.
        const int count = (left + longest - 1) / longest;
        return inGroups (2, count,
                         [=] (int i)
                         {
                             const int length = i + 1 < count ? longest : left - longest * (count - 1);
                             // Starting at 0x10 keeps the ending at two digits, 10 to d7. The 200
                             // endings and the shorter last name, with "T" and "G", stay below
                             // maxDistinctNames, so it is the sum of the bytes that refuses the
                             // larger tree.
                             const auto end = length > 2 ? juce::String::toHexString (0x10 + i % 200) : "";
                             return juce::String::repeatedString ("n", length - end.length()) + end;
                         });
    };
    const auto longName = [] (size_t length)
    {
        juce::MemoryOutputStream out;
        out.writeString ("T");
        out.writeCompressedInt (1);
        out.writeString (juce::String::repeatedString ("n", static_cast<int> (length)));
        out.writeCompressedInt (0);
        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    };
    // The input within the limits must be accepted, otherwise the refusal of its partner could
    // come from a mistake in the builder and would say nothing about the limit.
    const struct
    {
        const char* what;
        juce::MemoryBlock withinLimits, beyond;
    } cases[] = {
        {"distinct property names (200,000 took 196 s)", names (ReadingDoor::maxDistinctNames - 2),
         names (ReadingDoor::maxDistinctNames - 1)},
        {"properties of one node", properties (ReadingDoor::maxPropertiesPerNode),
         properties (ReadingDoor::maxPropertiesPerNode + 1)},
        {"array elements (40,000,000 took 83 s and 907 MB)", array (ReadingDoor::maxArrayElements),
         array (ReadingDoor::maxArrayElements + 1)},
        {"children of one node announced (120,000,000 reserved 1.44 GB)",
         children (ReadingDoor::maxChildrenPerNode, ReadingDoor::maxChildrenPerNode),
         children (ReadingDoor::maxChildrenPerNode + 1, ReadingDoor::maxChildrenPerNode + 1)},
        {"a count of children, the bytes carried by the first", carried (ReadingDoor::maxChildrenPerNode),
         carried (ReadingDoor::maxChildrenPerNode + 1)},
        {"nodes in all (4,000,000 took 25 s and 441 MB)", nodesAcross (4, ReadingDoor::maxTreeNodes / 4 - 5),
         nodesAcross (4, ReadingDoor::maxTreeNodes / 4)},
        {"the length of a name", longName (ReadingDoor::maxNameBytes),
         longName (ReadingDoor::maxNameBytes + 1)},
        {"the bytes of names in all", nameBytesInAll (ReadingDoor::maxNameBytesInAll),
         nameBytesInAll (ReadingDoor::maxNameBytesInAll + 1)},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (ReadingDoor::readValueTree (c.withinLimits).isValid()) << c.what;
        EXPECT_FALSE (ReadingDoor::isWholeValueTree (c.beyond.getData(), c.beyond.getSize())) << c.what;
        EXPECT_FALSE (ReadingDoor::readValueTree (c.beyond).isValid()) << c.what;
    }
}

TEST (ReadingDoor, OneValueIsReadWholeOrRefused)
{
    juce::MemoryOutputStream stream;
    juce::var (juce::MemoryBlock ("abc", 3)).writeToStream (stream);
    const auto written = stream.getMemoryBlock();
    const auto read = ReadingDoor::readValue (written.getData(), written.getSize());
    ASSERT_TRUE (read.has_value());
    ASSERT_NE (read->getBinaryData(), nullptr);
    EXPECT_EQ (*read->getBinaryData(), juce::MemoryBlock ("abc", 3));

    // One byte behind a complete value is enough to refuse it: a value has to fill its data
    // exactly.
    auto longer = written;
    longer.append ("x", 1);
    EXPECT_FALSE (ReadingDoor::readValue (longer.getData(), longer.getSize()).has_value());
    // An array that announces 2^31 - 1 elements and ends there. Its own length of 16 is more than
    // the 6 bytes that follow it, too.
    const auto array = bytesOf ({1, 16, 7, 4, 0xff, 0xff, 0xff, 0x7f});
    EXPECT_FALSE (ReadingDoor::readValue (array.getData(), array.getSize()).has_value());
}

TEST (ReadingDoor, CompressedDataInflatesOnlyUpToItsLimit)
{
    juce::MemoryBlock out;
    const auto small = deflatedZeros (1000);
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and not one of 999.
    ASSERT_TRUE (ReadingDoor::inflate (small.getData(), small.getSize(), 1000, out));
    EXPECT_EQ (out.getSize(), 1000u);
    EXPECT_FALSE (ReadingDoor::inflate (small.getData(), small.getSize(), 999, out));
    // The block still held the 1000 bytes of the call before; a refusal has to empty it, so that
    // no caller takes stale or partial data for a result.
    EXPECT_EQ (out.getSize(), 0u);

    // Deflated zeros beyond what a project can hold: stopped at the limit, not inflated whole.
    const auto bomb = deflatedZeros (ReadingDoor::maxInflatedBytes + (1 << 20));
    // The stream refers to the block without copying it, so the block has to outlive it.
    juce::MemoryInputStream stream (bomb, false);
    EXPECT_FALSE (ReadingDoor::readCompressedTree (stream).isValid());

    juce::ValueTree tree ("SETTINGS");
    tree.setProperty ("x", 1, nullptr);
    // The compressor has a scope of its own because its destructor writes the end of the zlib
    // stream. Read before that, the data would be incomplete and refused.
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream compressor (compressed, -1);
        tree.writeToStream (compressor);
    }
    juce::MemoryInputStream input (compressed.getData(), compressed.getDataSize(), false);
    EXPECT_TRUE (ReadingDoor::readCompressedTree (input).isEquivalentTo (tree));
}

TEST (ReadingDoor, PicturesAreBoundedByTheSizeTheirHeaderAnnounces)
{
    juce::Image picture (juce::Image::RGB, 40, 30, true);
    for (auto* format : std::initializer_list<juce::ImageFileFormat*>{
             new juce::PNGImageFormat(), new juce::JPEGImageFormat(), new juce::GIFImageFormat()})
    {
        // Takes ownership at once, so the format is freed also when the loop goes on early or an
        // assertion leaves the test.
        std::unique_ptr<juce::ImageFileFormat> owned (format);
        juce::MemoryOutputStream stream;
        if (!format->writeImageToStream (picture, stream)) // the framework writes no GIF
            continue;
        const auto size = ReadingDoor::readPictureSize (stream.getData(), stream.getDataSize());
        ASSERT_TRUE (size.has_value()) << format->getFormatName();
        EXPECT_EQ (size->width, 40);
        EXPECT_EQ (size->height, 30);
        EXPECT_TRUE (ReadingDoor::isPictureWithinLimits (stream.getData(), stream.getDataSize()));
    }

    // Headers alone, announcing what would take gigabytes to decode.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        int width, height;
    } huge[] = {
        {"a JPEG of 30000 x 30000", bytesOf ({0xff, 0xd8, 0xff, 0xe0, 0,    4,    0, 0, 0xff, 0xc0, 0,
                                              11,   8,    0x75, 0x30, 0x75, 0x30, 3, 1, 0x22, 0}),
         30000, 30000},
        {"a PNG of 65500 x 65500",
         bytesOf ({0x89, 'P', 'N', 'G',  13,   10, 26, 10,   0,    0, 0, 13, 'I', 'H', 'D',
                   'R',  0,   0,   0xff, 0xdc, 0,  0,  0xff, 0xdc, 8, 2, 0,  0,   0}),
         65500, 65500},
        {"a GIF whose image is larger than its screen",
         bytesOf ({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0,    0,    0,    '!',  0xf9, 4,
                   1,   0,   0,   0,   0,   ',', 0, 0, 0, 0, 0xdc, 0xff, 0xdc, 0xff, 0,    2}),
         65500, 65500},
    };
    for (const auto& c : huge)
    {
        const auto size = ReadingDoor::readPictureSize (c.bytes.getData(), c.bytes.getSize());
        // The size must be found before the refusal below means anything: isPictureWithinLimits
        // refuses here because of the dimensions and not because the header could not be read.
        ASSERT_TRUE (size.has_value()) << c.what;
        EXPECT_EQ (size->width, c.width) << c.what;
        EXPECT_EQ (size->height, c.height) << c.what;
        EXPECT_FALSE (ReadingDoor::isPictureWithinLimits (c.bytes.getData(), c.bytes.getSize())) << c.what;
    }
}

TEST (ReadingDoor, TextIsValidUtf8OrRefused)
{
    const std::string good = "Caf\xc3\xa9";
    EXPECT_EQ (ReadingDoor::readText (good.data(), good.size()), juce::String::fromUTF8 (good.data()));
    // A sequence cut off at the end, a stray continuation byte, a surrogate and a zero byte. The
    // last needs its length given, since a plain literal would end at the zero.
    for (const auto& bad :
         std::initializer_list<std::string>{"x\xf0", "a\x80z", "\xed\xa0\x80", std::string ("a\0b", 3)})
        EXPECT_FALSE (ReadingDoor::readText (bad.data(), bad.size()).has_value());
}

TEST (ReadingDoor, FilesAreReadOnlyWhenRegularAndWithinTheirLimit)
{
    // This only returns an unused name, so the folder has to be created before anything is put
    // into it.
    const auto folder = juce::File::createTempFile ("readingdoor");
    ASSERT_TRUE (folder.createDirectory());
    const auto regular = folder.getChildFile ("preset.bin");
    ASSERT_TRUE (regular.replaceWithText ("12345"));
    // The limit equals the file's size, which is still accepted; the first refused case below
    // reads the same file with a limit one byte lower.
    const auto read = ReadingDoor::readFile (regular, 5);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (*read, juce::MemoryBlock ("12345", 5));

    // A pipe and a link to a device report a size of 0 and never end: once read without end.
    const auto pipe = folder.getChildFile ("pipe.bin");
    // Nothing ever opens the pipe for writing, so a reader that opened it before looking at its
    // kind would wait forever: a fault here shows as a hanging test.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = folder.getChildFile ("zero.bin");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));
    const struct
    {
        juce::File file;
        size_t limit;
        const char* why;
    } refused[] = {
        {regular, 4, "larger than"},
        {pipe, 100, "not a regular file"},
        {device, 100, "not a regular file"},
        {folder.getChildFile ("missing.bin"), 100, "No such file"},
    };
    for (const auto& c : refused)
    {
        juce::String why;
        EXPECT_FALSE (ReadingDoor::readFile (c.file, c.limit, &why).has_value()) << c.file.getFileName();
        // Compares only a part of the message, enough to tell the three reasons apart without
        // fixing the whole wording.
        EXPECT_TRUE (why.contains (c.why)) << why;
    }
    // The readers built on top must refuse these files as well. Calling them on the device and the
    // pipe would not return if they opened the file in their own way.
    EXPECT_FALSE (ReadingDoor::readValueFile (device).has_value());
    EXPECT_EQ (ReadingDoor::readXmlFile (pipe), nullptr);
    // Removes the links and the pipe with the folder; the link to the device is deleted itself and
    // not followed.
    folder.deleteRecursively();
}
