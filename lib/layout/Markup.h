#pragma once

#include <model/LayoutValueParsers.h>

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ostrel::Layout
{

class Section;

/** Named constants of section markup: name to markup text for a value (a word, a vector or an expression). */
using Constants = std::map<std::string, std::string>;

/**
    Builds sections below `receiving` from section markup and applies their attributes, then lays the
    section that is current at the end out once. Problems are reported to the debug output; parsing goes on.
*/
void parseMarkup (Section& receiving, const std::string& markup, const Constants& constants);

/** Splits markup into words and punctuation; every token carries the line it ended on. */
std::vector<MarkupToken> tokenizeMarkup (const std::string& text);

/**
    Classifies words as section names, attribute names, values or expressions and checks the nesting of
    brackets. Angle brackets are dropped. startInValue reads the tokens as an attribute value (a
    constant's text).
*/
std::vector<MarkupToken> buildMarkupTree (const std::vector<MarkupToken>& tokens, bool startInValue);

/**
    Substitutes named constants and evaluates expressions. The work is bounded by what is visited and
    produced (tokens, and the characters of texts, origins and evaluated constants); past a bound the
    markup error is reported and nothing is returned.
*/
std::vector<MarkupToken> resolveValues (const std::vector<MarkupToken>& values, const Constants& constants);

/** Supplies the constants as symbols of juce::Expression. */
class ConstantsScope : public juce::Expression::Scope
{
public:
    explicit ConstantsScope (const Constants& constantsToUse) : constants (constantsToUse) {}

    /** Each constant's text read for an evaluation is taken off the given count of characters;
        when none are left, evaluation stops with the markup error. */
    ConstantsScope (const Constants& constantsToUse, std::size_t& charactersLeftToRead)
        : constants (constantsToUse), charactersLeft (&charactersLeftToRead)
    {
    }

    /** Throws std::invalid_argument carrying the symbol when it is no constant or not an expression. */
    juce::Expression getSymbolValue (const juce::String& symbol) const override;

private:
    const Constants& constants;
    std::size_t* charactersLeft = nullptr;
    // Values of the constants evaluated so far, and those being evaluated now (to stop cycles).
    mutable std::map<std::string, double> values;
    mutable std::set<std::string> evaluating;
};

} // namespace ostrel::Layout
