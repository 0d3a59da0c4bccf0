/*
 * Finds nodes of an algorithm tree by selector text, uses them to rewrite parameter keys, and
 * prints a tree's parameters and values. Selection runs in stages: tokenize splits the text, parse
 * folds the tokens into nested Selector objects, and collect tests every node it walks over
 * against the result. The pointers returned refer to nodes of the caller's tree, so they are valid
 * only as long as those nodes exist.
 */
#include <dsp/framework/AlgorithmUtils.h>

#include <dsp/framework/AlgorithmBase.h>
#include <dsp/framework/ValueText.h>

#include <sstream>

namespace ostrel::AlgorithmUtils
{

std::string getLabel (const AlgorithmBase& node)
{
    std::string label = "[" + node.getTypeName() + "]";
    const std::string name = node.getName();
    if (!name.empty())
        label += " " + name;
    return label;
}

namespace SelectorUtils
{

bool TypeSelector::matches (const AlgorithmBase& node) const
{
    return node.getTypeName() == typeName;
}

bool IdSelector::matches (const AlgorithmBase& node) const
{
    return node.getName() == instanceName;
}

bool MultiSelector::matches (const AlgorithmBase& node) const
{
    for (const auto& selector : selectors)
        if (!selector->matches (node))
            return false;
    return true;
}

bool CombinatorSelector::matches (const AlgorithmBase& node) const
{
    // The right operand describes the node itself and the left one something above it. In a chain
    // the left operand is a combinator too, so matching climbs the tree: for "Outer > Wrapper Fft"
    // it tests Fft here, then Wrapper on an ancestor, then Outer on that ancestor's parent.
    if (!right->matches (node))
        return false;
    if (combinator == '>')
        return node.getParent() != nullptr && left->matches (*node.getParent());
    if (combinator == ' ')
    {
        // The walk starts at the parent, so a node is not its own ancestor, and it goes on after a
        // failed candidate because a higher one may still satisfy the left side.
        for (const AlgorithmBase* ancestor = node.getParent(); ancestor != nullptr;
             ancestor = ancestor->getParent())
            if (left->matches (*ancestor))
                return true;
    }
    return false;
}

bool isCombinator (char c)
{
    return c == ' ' || c == '>';
}

std::vector<std::string> tokenize (const std::string& text)
{
    std::vector<std::string> tokens;
    const std::size_t size = text.size();
    const auto skipSpaces = [&] (std::size_t i)
    {
        while (i < size && text[i] == ' ')
            ++i;
        return i;
    };

    // Leading blanks must go first, or they would be read as a descendant combinator with nothing
    // on its left.
    std::size_t i = skipSpaces (0);
    std::string current;
    while (i < size)
    {
        const char c = text[i];
        if (!isCombinator (c))
        {
            current += c;
            ++i;
            continue;
        }
        // This may push an empty token: "> Fft" gives "", ">" and "Fft", and the empty first token
        // makes the parser reject the text.
        tokens.push_back (current);
        current.clear();
        // A blank alone doesn't settle the combinator, as a '>' may follow it. Skipping ahead
        // makes "A > B" yield one ">" rather than a " " and a ">".
        i = skipSpaces (i);
        // Only blanks were left, so they are trailing ones and produce no combinator.
        if (i >= size)
            return tokens;
        if (text[i] == '>')
        {
            tokens.emplace_back (">");
            i = skipSpaces (i + 1);
        }
        else
        {
            tokens.emplace_back (" ");
        }
        // The character at i starts the next token; a second '>' right here yields an empty token, which
        // the parser rejects.
    }
    // Nothing is added after a final '>', so "Wrapper >" ends in a combinator and the parser finds
    // no right operand.
    if (!current.empty())
        tokens.push_back (current);
    return tokens;
}

std::unique_ptr<Selector> parseSimpleSelector (const std::vector<std::string>& tokens, std::size_t position)
{
    if (position >= tokens.size())
        return nullptr;
    const std::string& token = tokens[position];
    if (token.empty() || (token.size() == 1 && isCombinator (token[0])))
        return nullptr;

    const auto hash = token.find ('#');
    if (hash == std::string::npos)
        return std::make_unique<TypeSelector> (token);
    if (hash == 0)
        return std::make_unique<IdSelector> (token.substr (1));
    // The first '#' divides the token: "Fft#fft-2" requires type "Fft" and instance name "fft-2",
    // and any later '#' belongs to the name.
    std::vector<std::unique_ptr<Selector>> both;
    both.push_back (std::make_unique<TypeSelector> (token.substr (0, hash)));
    both.push_back (std::make_unique<IdSelector> (token.substr (hash + 1)));
    return std::make_unique<MultiSelector> (std::move (both));
}

} // namespace SelectorUtils

namespace
{
using namespace SelectorUtils;

/** Null for malformed text: a combinator without one of its operands. */
std::unique_ptr<Selector> parse (const std::string& text)
{
    const auto tokens = tokenize (text);
    auto selector = parseSimpleSelector (tokens, 0);
    if (selector == nullptr)
        return nullptr;
    // Each combinator takes everything parsed so far as its left operand. "Outer > Wrapper Fft"
    // first becomes (Outer > Wrapper) and then ((Outer > Wrapper) Fft).
    for (std::size_t i = 1; i < tokens.size(); ++i)
    {
        const std::string& token = tokens[i];
        if (token.size() != 1 || !isCombinator (token[0]))
            continue;
        auto right = parseSimpleSelector (tokens, i + 1);
        if (right == nullptr)
            return nullptr;
        selector = std::make_unique<CombinatorSelector> (std::move (selector), std::move (right), token[0]);
        // Steps over the operand just consumed, so that the loop's own increment lands on the next
        // combinator.
        ++i;
    }
    return selector;
}

void collect (AlgorithmBase& node, const Selector& selector, std::vector<AlgorithmBase*>& matches)
{
    // Adding the node before visiting its children is what gives the pre-order.
    if (selector.matches (node))
        matches.push_back (&node);
    for (auto* child : node.getChildren())
        collect (*child, selector, matches);
}
} // namespace

std::vector<AlgorithmBase*> select (AlgorithmBase& root, const std::string& text)
{
    std::vector<AlgorithmBase*> matches;
    if (const auto selector = parse (text))
        collect (root, *selector, matches);
    return matches;
}

Parameters resolveSelectorKeys (const Parameters& parameters, AlgorithmBase& root)
{
    Parameters resolved;
    for (const auto& [key, value] : parameters)
    {
        // The first separator ends the selector; whatever follows it, further separators included,
        // stays in the name.
        const auto separator = key.find (qualifiedNameSeparator);
        if (separator == std::string::npos)
        {
            resolved[key] = value;
            continue;
        }
        const std::string name = key.substr (separator + qualifiedNameSeparator.size());
        const auto selected = select (root, key.substr (0, separator));
        // This also keeps keys that already name an instance: "fft-1::blockSize" looks for a type
        // called "fft-1" and, if there is none, passes through unchanged.
        if (selected.empty())
            resolved[key] = value;
        // If two keys resolve to the same instance and name, the one iterated later overwrites the
        // earlier value.
        for (const auto* node : selected)
            resolved[node->getName() + qualifiedNameSeparator + name] = value;
    }
    return resolved;
}

namespace
{
void printList (const char* heading, const AlgorithmBase::ParameterList& list, bool markRequired,
                std::ostream& out)
{
    if (list.empty())
        return;
    out << heading << "\n";
    for (const auto& info : list)
    {
        // The label comes from the entry's owner, which may be a node further down the tree than
        // the one being listed. An empty condition still leaves its preceding blank on the line.
        out << " " << getLabel (*info.getOwner()) << ": " << typeName (info.getType()) << " " << info.getKey()
            << " " << info.getCondition();
        if (markRequired && info.isRequired())
            out << " (required)";
        out << "\n";
    }
    out << "\n";
}

void printTree (const AlgorithmBase& node, std::ostream& out, const std::string& indent)
{
    out << indent << "-" << getLabel (node) << "\n";

    // Prepared values can include entries meant for other nodes or held in another type. A value
    // is printed only if this very node declares the key with exactly that type, so a float stored
    // under an int parameter is left out.
    const auto declared = node.listParameters();
    for (const auto& [key, value] : node.getPreparedParameters())
        for (const auto& info : declared)
            if (info.getOwner() == &node && info.getKey() == key && info.getType() == value.type())
                out << indent << "     " << key << "=" << valueToString (value) << "\n";

    for (const auto& [key, value] : node.getRuntimeParameters())
        out << indent << "     " << key << "=" << valueToString (value) << "\n";

    for (const auto* child : node.getChildren())
        printTree (*child, out, indent + "    ");
}
} // namespace

void printSupportedParameters (const AlgorithmBase& node, std::ostream& out)
{
    printList ("supported prepare parameters: ", node.listParameters(), true, out);
    printList ("supported process parameters: ", node.listRuntimeParameters(), false, out);
    printList ("supported aux outputs: ", node.listAuxOutputs(), false, out);
}

void printTree (const AlgorithmBase& node, std::ostream& out)
{
    printTree (node, out, "");
}

std::string valueToString (const any& value)
{
    // The pointer form of any_cast gives null on a type mismatch, so the chain can probe one type
    // after another. No conversion takes place: a type not listed here ends up as "<?>".
    std::ostringstream text;
    if (const auto* i = any_cast<int> (&value))
        text << *i;
    else if (const auto* f = any_cast<float> (&value))
        text << *f;
    else if (const auto* d = any_cast<double> (&value))
        text << *d;
    else if (const auto* b = any_cast<bool> (&value))
        text << (*b ? "true" : "false");
    else
        text << "<?>";
    return text.str();
}

} // namespace ostrel::AlgorithmUtils
