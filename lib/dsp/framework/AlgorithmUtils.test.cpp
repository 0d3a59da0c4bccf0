/*
 * Exercises selectors, key rewriting, value texts and the printed listings on small hand-built
 * trees. SampleTree places nodes of one type at several depths, so that child and descendant
 * matching give different results; select returns nodes of that tree, and namesOf turns them into
 * names that can be compared. The listing test builds its own tree and has to prepare it before
 * setting a runtime value and printing.
 */
#include <dsp/framework/AlgorithmBase.h>
#include <dsp/framework/AlgorithmUtils.h>
#include <dsp/framework/StandardParameters.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace ostrel;
using namespace ostrel::AlgorithmUtils;
namespace SP = ostrel::StandardParameters;

namespace
{
class Node : public AlgorithmBase
{
public:
    Node (const std::string& type, const std::string& name) : AlgorithmBase (type, name) {}

    FlaggedCheckResult onRuntimeParameter (const std::string& name, const any& value) override
    {
        // With the flag set, any name and value is accepted without consulting the base class,
        // which otherwise decides.
        if (acceptsRuntimeParameters)
            return FlaggedCheckResult (CheckResult (true), false);
        return AlgorithmBase::onRuntimeParameter (name, value);
    }

    // Off by default; the listing test switches it on just before it sets a runtime value.
    bool acceptsRuntimeParameters = false;
};

/** Outer#root > [Fft#fft-1, Wrapper#w > [Fft#fft-2, Hopping#h > [Fft#fft-3]]] */
struct SampleTree
{
    Node root{"Outer", "root"};
    Node fft1{"Fft", "fft-1"};
    Node wrapper{"Wrapper", "w"};
    Node fft2{"Fft", "fft-2"};
    Node hopping{"Hopping", "h"};
    Node fft3{"Fft", "fft-3"};

    SampleTree()
    {
        const auto flags = AlgorithmBase::ChildFlags::allSet();
        // The order of these calls matters: children are visited in the order they were added,
        // which the expected name lists rely on.
        root.addChild (fft1, flags);
        root.addChild (wrapper, flags);
        wrapper.addChild (fft2, flags);
        wrapper.addChild (hopping, flags);
        hopping.addChild (fft3, flags);
    }
};

std::vector<std::string> namesOf (const std::vector<AlgorithmBase*>& nodes)
{
    std::vector<std::string> names;
    for (const auto* node : nodes)
        names.push_back (node->getName());
    return names;
}
} // namespace

TEST (AlgorithmUtils, SelectorsPickNodesInPreOrder)
{
    SampleTree tree;
    using Names = std::vector<std::string>;
    struct Case
    {
        const char* selector;
        Names expected;
    };
    // The Fft nodes sit at different depths below Wrapper: fft-2 is its child, while fft-3 lies
    // under Hopping. That is why "Wrapper Fft" finds both and "Wrapper > Fft" only fft-2. Spacing
    // around '>' must not change the result.
    const Case cases[] = {
        {"Fft", {"fft-1", "fft-2", "fft-3"}},
        {"#fft-1", {"fft-1"}},
        {"Fft#fft-2", {"fft-2"}},
        {"Hopping#fft-2", {}},
        {"Outer", {"root"}},
        {"Wrapper Fft", {"fft-2", "fft-3"}},
        {"Wrapper > Fft", {"fft-2"}},
        {"Wrapper>Fft", {"fft-2"}},
        {"  Wrapper   >   Fft  ", {"fft-2"}},
        {"Outer > Wrapper Fft", {"fft-2", "fft-3"}},
        {"Outer > Wrapper > Hopping > Fft", {"fft-3"}},
        {"Outer Outer", {}}, // the root has no ancestor
        {"Outer > Fft", {"fft-1"}},
        {"Wrapper #h Fft", {"fft-3"}},
        {"fft", {}}, // case-sensitive
        // Malformed text selects nothing.
        {"", {}},
        {"   ", {}},
        {"> Fft", {}},
        {"Wrapper >", {}},
        {"Wrapper > > Fft", {}},
        {"Wrapper >> Fft", {}},
    };
    // Every case runs on the same tree, as selecting doesn't alter it; the quotes in the message
    // make blank selectors visible in a failure.
    for (const auto& c : cases)
        EXPECT_EQ (namesOf (select (tree.root, c.selector)), c.expected) << "'" << c.selector << "'";
}

TEST (AlgorithmUtils, TokenizerAlternatesSimpleSelectorsAndCombinators)
{
    using SelectorUtils::tokenize;
    using Tokens = std::vector<std::string>;
    // The blanks around '>' are absorbed into that combinator, while the lone blank between B and
    // C is a combinator itself.
    EXPECT_EQ (tokenize ("A > B C"), (Tokens{"A", ">", "B", " ", "C"}));
    EXPECT_EQ (tokenize ("A>B"), (Tokens{"A", ">", "B"}));
    EXPECT_EQ (tokenize ("  A  "), (Tokens{"A"}));
    EXPECT_EQ (tokenize (""), Tokens{});
    EXPECT_TRUE (SelectorUtils::isCombinator (' '));
    EXPECT_TRUE (SelectorUtils::isCombinator ('>'));
    EXPECT_FALSE (SelectorUtils::isCombinator ('#'));
    // Position 1 holds a combinator in the first call and lies past the end in the second; both
    // must give null rather than a selector.
    EXPECT_EQ (SelectorUtils::parseSimpleSelector ({"A", ">"}, 1), nullptr);
    EXPECT_EQ (SelectorUtils::parseSimpleSelector ({"A"}, 1), nullptr);
}

TEST (AlgorithmUtils, ResolveSelectorKeysAddressesEverySelectedInstance)
{
    SampleTree tree;
    Parameters parameters;
    // The type selector spreads one entry over all three Fft nodes, while the child selector
    // reaches only fft-2. The last two entries stay as they are: one selects nothing and the other
    // has no qualifier.
    parameters["Fft::blockSize"] = 1024;
    parameters["Wrapper > Fft::zeroPadFactor"] = 2;
    parameters["Nothing::hopSize"] = 3;
    parameters["sampleRate"] = 44100.0f;

    const Parameters resolved = resolveSelectorKeys (parameters, tree.root);
    std::vector<std::string> keys;
    for (const auto& entry : resolved)
        keys.push_back (entry.first);
    // The keys are expected in sorted order, with the capital N ahead of the lower-case names.
    // Four entries have become six: three for blockSize, one for zeroPadFactor and the two
    // unchanged ones.
    EXPECT_EQ (keys, (std::vector<std::string>{"Nothing::hopSize", "fft-1::blockSize", "fft-2::blockSize",
                                               "fft-2::zeroPadFactor", "fft-3::blockSize", "sampleRate"}));
    EXPECT_EQ (any_cast<int> (resolved.at ("fft-2::zeroPadFactor")), 2);
    EXPECT_EQ (any_cast<float> (resolved.at ("sampleRate")), 44100.0f);
}

TEST (AlgorithmUtils, LabelsAndValueTexts)
{
    const Node named ("Fft", "fft-1");
    EXPECT_EQ (getLabel (named), "[Fft] fft-1");

    struct Case
    {
        any value;
        const char* expected;
    };
    // A default stream writes six significant digits, which turns a third into "0.333333". The
    // channel layout and the empty value stand for contents that valueToString has no text for.
    const Case cases[] = {
        {any (42), "42"},
        {any (0.5f), "0.5"},
        {any (1.0 / 3.0), "0.333333"},
        {any (true), "true"},
        {any (false), "false"},
        {any (ChannelLayoutReference (SurroundChannelLayout::Stereo)), "<?>"},
        {any(), "<?>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (valueToString (c.value), c.expected);
}

TEST (AlgorithmUtils, ListingsOfParametersAndTree)
{
    Node outer ("Outer", "o");
    Node framer ("Hopping", "h");
    Node hidden ("Hidden", "x");
    static const Parameter<float> gain ("gain");
    static const Parameter<int> frames ("frames");
    framer.declareParameter (SP::hoppingBlockSize);
    framer.declareParameter (SP::delayInSamples);
    framer.declareAuxOutput (frames);
    outer.declareRuntimeParameter (gain);
    hidden.declareParameter (SP::hoppingHopSize);
    outer.addChild (framer, AlgorithmBase::ChildFlags::allSet());
    // With all flags clear, this child's parameter stays out of the supported listing below, yet
    // the child still receives its prepared value and appears in the printed tree.
    outer.addChild (hidden, AlgorithmBase::ChildFlags::allClear());

    std::ostringstream supported;
    printSupportedParameters (outer, supported);
    // The blank before the line end after "gain" and "frames" comes from their empty condition.
    // Only the prepare list marks required entries.
    EXPECT_EQ (supported.str(), "supported prepare parameters: \n"
                                " [Hopping] h: int blockSize > 0 (required)\n"
                                " [Hopping] h: int delayInSamples >= 0\n"
                                "\n"
                                "supported process parameters: \n"
                                " [Outer] o: float gain \n"
                                "\n"
                                "supported aux outputs: \n"
                                " [Hopping] h: int frames \n"
                                "\n");

    // The whole tree is prepared from this one set, and each node should list only what it
    // declares: blockSize under Hopping and hopSize under Hidden.
    Parameters parameters;
    parameters.set (SP::hoppingBlockSize, 512);
    parameters.set (SP::hoppingHopSize, 128);
    parameters["h::delayInSamples"] = 3; // read by the node, but listed only under its bare key
    parameters["delayInSamples"] = 2.0f; // not of the declared type: not listed
    outer.prepare (parameters);
    outer.acceptsRuntimeParameters = true;
    // The assertion stops the test here if the value is refused, as the expected tree below
    // contains it.
    ASSERT_TRUE (outer.setRuntimeParameter ("gain", any (0.5f)).isOk());

    std::ostringstream tree;
    printTree (outer, tree);
    // Each level indents by four more blanks, and values stand five blanks in from their node's
    // indent. The runtime value of the root comes before its children.
    EXPECT_EQ (tree.str(), "-[Outer] o\n"
                           "     gain=0.5\n"
                           "    -[Hopping] h\n"
                           "         blockSize=512\n"
                           "    -[Hidden] x\n"
                           "         hopSize=128\n");
}
