/*
 * Checks the conversions between XML elements, memory blocks and vars by running them on small
 * inputs and comparing the results. The XML cases either write the sample element to a block and
 * read it back, or wrap hand-written bytes in a block and look at what memoryBlockToXml returns: a
 * usable element, or null for text it refuses. The last case takes raw bytes through a var and
 * back. The tests share no state, so they can run in any order.
 */
#include <Vendrall/Appearance/XmlHelpers.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace ostrel::Vendrall;

// Builds a fresh tree on each call, so two calls give equal but separate elements; the round-trip
// test relies on that when it compares the two writing overloads.
std::unique_ptr<juce::XmlElement> sampleElement()
{
    auto root = std::make_unique<juce::XmlElement> ("KEYMAPPINGS");
    root->setAttribute ("basedOnDefaults", 1);
    for (int i = 0; i < 3; ++i)
    {
        auto* mapping = root->createNewChildElement ("MAPPING");
        // The ids come out as the hex texts 186a0, 186a1 and 186a2, so the three children differ.
        mapping->setAttribute ("commandId", juce::String::toHexString (0x186a0 + i));
        mapping->setAttribute ("description",
                               juce::String::fromUTF8 (u8"Play \u00e4 pause ") + juce::String (i));
        mapping->setAttribute ("key", "spacebar");
    }
    return root;
}

TEST (XmlHelpers, AnElementRoundTripsThroughABlockWithHeaderAndCrLf)
{
    const auto element = sampleElement();
    const auto block = xmlToMemoryBlock (*element);

    const auto text = block.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\n<KEYMAPPINGS"));
    // With the CR LF pairs taken out, a line feed that is left must have stood without its
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "only CR LF line ends";
    EXPECT_NE (static_cast<const char*> (block.getData())[block.getSize() - 1], '\0');

    const auto back = memoryBlockToXml (block);
    ASSERT_NE (back, nullptr);
    // The false means that the order of the attributes counts too.
    EXPECT_TRUE (back->isEquivalentTo (element.get(), false));

    // The owning form writes the same bytes.
    EXPECT_EQ (xmlToMemoryBlock (sampleElement()), block);
}

TEST (XmlHelpers, NullEmptyAndBrokenInputGiveEmptyResults)
{
    EXPECT_EQ (xmlToMemoryBlock (std::unique_ptr<juce::XmlElement>()).getSize(), 0u);
    EXPECT_EQ (memoryBlockToXml (juce::MemoryBlock()), nullptr);

    const auto block = xmlToMemoryBlock (*sampleElement());
    // Twenty bytes are more than the 14 of the closing KEYMAPPINGS tag and a two-byte line end, so
    // the root element is left open.
    const auto truncated = juce::MemoryBlock (block.getData(), block.getSize() - 20);
    EXPECT_EQ (memoryBlockToXml (truncated), nullptr);

    const juce::String notXml ("settings = 1");
    EXPECT_EQ (memoryBlockToXml (juce::MemoryBlock (notXml.toRawUTF8(), notXml.getNumBytesAsUTF8())),
               nullptr);

    // Text without a header is accepted as well.
    const juce::String bare ("<A b=\"1\"><C/></A>");
    const auto parsed = memoryBlockToXml (juce::MemoryBlock (bare.toRawUTF8(), bare.getNumBytesAsUTF8()));
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getIntAttribute ("b"), 1);
    EXPECT_NE (parsed->getChildByName ("C"), nullptr);
}

TEST (XmlHelpers, ABlockThatIsNotUTF8ReadsWithReplacementCharacters)
{
    // As the settings file's key-mapping or known-plug-ins block may hold it after damage: a stray
    // byte inside a value, and a sequence cut by the end of the block.
    const std::string bytes = "<KEYMAPPINGS><MAPPING key=\"a\x80z\"/></KEYMAPPINGS>\xe2\x82";
    const auto parsed = memoryBlockToXml (juce::MemoryBlock (bytes.data(), bytes.size()));
    ASSERT_NE (parsed, nullptr);
    ASSERT_NE (parsed->getChildByName ("MAPPING"), nullptr);
    // The single stray byte becomes exactly one U+FFFD, and its neighbours a and z stay.
    EXPECT_EQ (parsed->getChildByName ("MAPPING")->getStringAttribute ("key"),
               "a" + juce::String::charToString (0xfffd) + "z");

    // The input ends inside the attribute value; replacing the cut byte does not supply the
    // missing quote, so there is still no element.
    const std::string cut = "<A b=\"\xf0";
    EXPECT_EQ (memoryBlockToXml (juce::MemoryBlock (cut.data(), cut.size())), nullptr);
}

TEST (XmlHelpers, ABlockWithAProcessingInstructionInsideAnElementIsNotRead)
{
    // The framework's parser never returned from these.
    for (const std::string text :
         {"<A><?p?>text</A>", "<?xml version=\"1.0\"?>\n<KEYMAPPINGS><?xml x?>k</KEYMAPPINGS>"})
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (memoryBlockToXml (juce::MemoryBlock (text.data(), text.size())), nullptr);
    }

    // The declaration the framework writes at the start stays readable.
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<A b=\"1\"/>";
    const auto parsed = memoryBlockToXml (juce::MemoryBlock (declared.data(), declared.size()));
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getIntAttribute ("b"), 1);
}

TEST (XmlHelpers, ABlockWithADocumentTypeIsNotRead)
{
    // As the key-mapping or known-plug-ins block may hold them: an entity that expands to a processing
    // instruction hung the parser, one that names itself overflowed its stack.
    for (const std::string text :
         {"<!DOCTYPE KEYMAPPINGS [<!ENTITY e \"&#60;?p?>\">]><KEYMAPPINGS>&e;k</KEYMAPPINGS>",
          "<!DOCTYPE KNOWNPLUGINS [<!ENTITY e \"&e;\">]><KNOWNPLUGINS>&e;</KNOWNPLUGINS>",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE A [<!ENTITY e \"x\">]><A b=\"&e;\"/>"})
    {
        SCOPED_TRACE (text);
        // The third text is refused although its entity is only a plain x: the document type alone
        // is enough.
        EXPECT_EQ (memoryBlockToXml (juce::MemoryBlock (text.data(), text.size())), nullptr);
    }
}

TEST (XmlHelpers, BlocksTravelThroughVarsAsBinaryCopies)
{
    const char bytes[] = {0, 1, 2, 'x', static_cast<char> (0xff)};
    juce::MemoryBlock block (bytes, sizeof (bytes));
    const auto value = memoryBlockToVar (block);
    ASSERT_TRUE (value.isBinaryData());
    // Overwriting the source after the conversion shows that the var holds its own bytes.
    block.fillWith (0);
    EXPECT_EQ (varToMemoryBlock (value), juce::MemoryBlock (bytes, sizeof (bytes)));

    EXPECT_EQ (varToMemoryBlock (juce::var ("text")).getSize(), 0u);
    EXPECT_EQ (varToMemoryBlock (juce::var()).getSize(), 0u);
}
} // namespace
