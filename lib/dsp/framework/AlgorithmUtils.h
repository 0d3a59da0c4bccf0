#pragma once

#include <dsp/framework/Any.h>
#include <dsp/framework/Parameters.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel
{
class AlgorithmBase;
}

namespace ostrel::AlgorithmUtils
{

/** "[Type] instance", or "[Type]" when the instance name is empty. */
std::string getLabel (const AlgorithmBase& node);

/** Every node of the tree below and including root that the selector matches, in depth-first pre-order.
    Selectors: a type name, "#" and an instance name (or both, "Fft#fft-1"), joined by the descendant
    (space) and child (">") combinators, grouping from the left. Malformed text selects nothing. */
std::vector<AlgorithmBase*> select (AlgorithmBase& root, const std::string& selector);

/** Rewrites keys "selector::name" into "instance::name" for every node the selector picks from root; keys
    whose selector picks nothing, and keys without "::", are copied unchanged. */
Parameters resolveSelectorKeys (const Parameters& parameters, AlgorithmBase& root);

/** Lists the prepare parameters, runtime parameters and aux outputs a tree supports. */
void printSupportedParameters (const AlgorithmBase& node, std::ostream& out);

/** Lists the tree with each node's prepared and runtime parameter values. */
void printTree (const AlgorithmBase& node, std::ostream& out);

/** int in decimal, float and double as a default stream writes them, bool as "true"/"false", else "<?>". */
std::string valueToString (const any& value);

namespace SelectorUtils
{

class Selector
{
public:
    Selector() = default;
    Selector (const Selector&) = delete;
    Selector& operator= (const Selector&) = delete;
    virtual ~Selector() = default;
    virtual bool matches (const AlgorithmBase& node) const = 0;
};

class TypeSelector : public Selector
{
public:
    explicit TypeSelector (std::string typeName) : typeName (std::move (typeName)) {}
    bool matches (const AlgorithmBase& node) const override;

private:
    std::string typeName;
};

class IdSelector : public Selector
{
public:
    explicit IdSelector (std::string instanceName) : instanceName (std::move (instanceName)) {}
    bool matches (const AlgorithmBase& node) const override;

private:
    std::string instanceName;
};

/** Matches when every selector matches; an empty sequence matches everything. */
class MultiSelector : public Selector
{
public:
    explicit MultiSelector (std::vector<std::unique_ptr<Selector>> selectors)
        : selectors (std::move (selectors))
    {
    }
    bool matches (const AlgorithmBase& node) const override;

private:
    std::vector<std::unique_ptr<Selector>> selectors;
};

/** ' ': right matches and some ancestor matches left; '>': right matches and the parent matches left. */
class CombinatorSelector : public Selector
{
public:
    CombinatorSelector (std::unique_ptr<Selector> left, std::unique_ptr<Selector> right, char combinator)
        : left (std::move (left)), right (std::move (right)), combinator (combinator)
    {
    }
    bool matches (const AlgorithmBase& node) const override;

private:
    // Destroyed right first, then left.
    std::unique_ptr<Selector> left;
    std::unique_ptr<Selector> right;
    char combinator;
};

bool isCombinator (char c);

/** Simple selectors alternating with one-character combinator tokens: "A > B C" gives A, >, B, " ", C. */
std::vector<std::string> tokenize (const std::string& selector);

/** The simple selector of the token at position, or null when there is none or it is a combinator. */
std::unique_ptr<Selector> parseSimpleSelector (const std::vector<std::string>& tokens, std::size_t position);

} // namespace SelectorUtils

} // namespace ostrel::AlgorithmUtils
