#include <layout/Markup.h>

#include <layout/Attributes.h>
#include <layout/Section.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace ostrel::Layout
{

namespace
{

bool isWhitespace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** The kind of a punctuation character; 0 for an ordinary one. */
int punctuationKind (char c)
{
    switch (c)
    {
    case ',':
        return comma;
    case '=':
        return equals;
    case '[':
        return openBracket;
    case ']':
        return closeBracket;
    case '{':
        return openBrace;
    case '}':
        return closeBrace;
    case '<':
        return openAngle;
    case '>':
        return closeAngle;
    default:
        return 0;
    }
}

std::string formatNumber (double value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << value;
    return out.str();
}

std::string unknownSymbol (const std::string& symbol, const std::string& expressionText)
{
    return "unknown symbol '" + symbol + "' in expression <" + expressionText + ">!";
}

// Constants may refer to each other, and without bounds a few lines of markup could ask for
// exponential work or memory: substitution stops at this nesting depth, after visiting this many
// tokens, and after reading and writing this many characters (token texts, the origins of the
// tokens it produces, the expressions and constants it evaluates).
constexpr std::size_t kMaxConstantDepth = 64;
constexpr std::size_t kMaxSubstitutedTokens = 100000;
constexpr std::size_t kMaxSubstitutedCharacters = 32000000;

/** Ends a substitution that went beyond the bounds above; it is reported. */
struct ExpansionStopped : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** The bound on the work of the whole substitution was reached: nothing more is evaluated. */
struct WorkBoundReached : ExpansionStopped
{
    using ExpansionStopped::ExpansionStopped;
};

std::string tooManyCharacters()
{
    return "constants expand to more than " + std::to_string (kMaxSubstitutedCharacters) + " characters!";
}

/** A constant's expression could not be evaluated (a cycle, runaway nesting, an unknown
    function): the whole expression gives 0, as one failing inside it always has. */
struct EvaluationFailed
{
};

/** A number in an expression that the expression reader cannot take: an exponent of more than
    four digits, or a value beyond double range. */
bool hasNumberOutOfRange (const std::string& text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto isWordChar = [&] (std::size_t k) {
            return k < text.size() && (std::isalnum (static_cast<unsigned char> (text[k])) || text[k] == '_');
        };
        const bool startsNumber = (std::isdigit (static_cast<unsigned char> (text[i])) ||
                                   (text[i] == '.' && i + 1 < text.size() &&
                                    std::isdigit (static_cast<unsigned char> (text[i + 1])))) &&
                                  (i == 0 || !isWordChar (i - 1));
        if (!startsNumber)
        {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() &&
               (std::isdigit (static_cast<unsigned char> (text[end])) || text[end] == '.'))
            ++end;
        if (end < text.size() && (text[end] == 'e' || text[end] == 'E'))
        {
            std::size_t digits = end + 1;
            if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
                ++digits;
            std::size_t exponentEnd = digits;
            while (exponentEnd < text.size() && std::isdigit (static_cast<unsigned char> (text[exponentEnd])))
                ++exponentEnd;
            if (exponentEnd - digits > 4)
                return true;
            if (exponentEnd > digits)
                end = exponentEnd;
        }
        const double value = std::strtod (text.substr (i, end - i).c_str(), nullptr);
        if (!std::isfinite (value))
            return true;
        i = end;
    }
    return false;
}

std::string numberOutOfRange (const std::string& expressionText)
{
    return "number out of range in expression <" + expressionText + ">!";
}

/** The markup tree of each constant's text, built once per substitution. */
using ParsedConstants = std::map<std::string, std::vector<MarkupToken>>;

/** What is left of one substitution's bounds. */
struct Budget
{
    std::size_t tokens = kMaxSubstitutedTokens;
    std::size_t characters = kMaxSubstitutedCharacters;

    void spendToken()
    {
        if (tokens == 0)
            throw WorkBoundReached ("constants expand to more than " +
                                    std::to_string (kMaxSubstitutedTokens) + " tokens!");
        --tokens;
    }

    void spendCharacters (std::size_t n)
    {
        if (n > characters)
            throw WorkBoundReached (tooManyCharacters());
        characters -= n;
    }
};

/** One substitution: every token is written once, straight into the result. */
struct Substitution
{
    explicit Substitution (const Constants& constantsToUse) : constants (constantsToUse) {}

    const Constants& constants;
    Budget budget;
    ConstantsScope scope{constants, budget.characters};
    std::set<std::string> active; // constants being substituted now: one that refers to itself stays a word
    ParsedConstants parsedConstants;
    std::vector<MarkupToken> result;

    /** Appends the values; `origin` is the chain of constants they came through, `line` the line
        of the outermost token (negative: their own). */
    void resolve (const std::vector<MarkupToken>& values, const std::string& origin, int line)
    {
        for (const auto& token : values)
        {
            budget.spendToken();
            budget.spendCharacters (token.text.size());
            const int lineOfToken = line >= 0 ? line : token.line;

            if (token.kind == expression)
            {
                if (const auto value = evaluate (token))
                    produce ({word, formatNumber (*value), lineOfToken, {}}, origin);
                continue;
            }

            const auto constant = token.kind == word ? constants.find (token.text) : constants.end();
            if (constant == constants.end() || active.count (token.text) != 0)
            {
                auto plain = token;
                plain.line = lineOfToken;
                produce (std::move (plain), origin);
                continue;
            }

            if (active.size() >= kMaxConstantDepth)
                throw ExpansionStopped ("constants nest deeper than " + std::to_string (kMaxConstantDepth) +
                                        " levels!");
            auto parsed = parsedConstants.find (constant->first);
            if (parsed == parsedConstants.end())
            {
                budget.spendCharacters (constant->second.size());
                parsed =
                    parsedConstants
                        .emplace (constant->first, buildMarkupTree (tokenizeMarkup (constant->second), true))
                        .first;
            }
            const auto inner = origin.empty() ? constant->first : origin + " > " + constant->first;
            budget.spendCharacters (inner.size());
            active.insert (constant->first);
            resolve (parsed->second, inner, lineOfToken);
            active.erase (constant->first);
        }
    }

    void produce (MarkupToken token, const std::string& origin)
    {
        if (!origin.empty())
            token.origin = token.origin.empty() ? origin : origin + " > " + token.origin;
        budget.spendCharacters (token.text.size() + token.origin.size());
        result.push_back (std::move (token));
    }

    /** The expression's value; none when a problem was reported for it. */
    std::optional<double> evaluate (const MarkupToken& token)
    {
        if (hasNumberOutOfRange (token.text))
        {
            reportMarkupProblem (numberOutOfRange (token.text), token.line, true);
            return std::nullopt;
        }
        juce::String parseError;
        const juce::Expression parsed (juce::String (token.text), parseError);
        if (parseError.isNotEmpty())
        {
            reportMarkupProblem (unknownSymbol (token.text, token.text), token.line, true);
            return std::nullopt;
        }

        try
        {
            // Other evaluation failures (an unknown function, runaway recursion) give 0.
            return parsed.evaluate (scope);
        }
        catch (const std::invalid_argument& e)
        {
            reportMarkupProblem (unknownSymbol (e.what(), token.text), token.line, true);
        }
        catch (const EvaluationFailed&)
        {
            return 0.0;
        }
        catch (const WorkBoundReached&)
        {
            throw; // ends the whole substitution
        }
        catch (const ExpansionStopped& e)
        {
            reportMarkupProblem (std::string (e.what()) + " in expression <" + token.text + ">!", token.line,
                                 true);
        }
        return std::nullopt;
    }
};

} // namespace

juce::Expression ConstantsScope::getSymbolValue (const juce::String& symbol) const
{
    const std::string name = symbol.toStdString();
    const auto constant = constants.find (name);
    if (constant == constants.end())
        throw std::invalid_argument (name);

    // Each constant is evaluated once: constants that use others twice would otherwise take time
    // exponential in their nesting.
    if (const auto known = values.find (name); known != values.end())
        return juce::Expression (known->second);
    if (evaluating.count (name) != 0 || evaluating.size() >= kMaxConstantDepth)
        throw EvaluationFailed();
    // Evaluations that fail are not remembered: what they read counts against the substitution's bound.
    if (charactersLeft != nullptr)
    {
        if (constant->second.size() > *charactersLeft)
            throw WorkBoundReached (tooManyCharacters());
        *charactersLeft -= constant->second.size();
    }
    if (hasNumberOutOfRange (constant->second))
        throw ExpansionStopped ("number out of range in constant '" + name + "'");

    juce::String parseError;
    juce::Expression parsed (juce::String (constant->second), parseError);
    if (parseError.isNotEmpty())
        throw std::invalid_argument (name);

    evaluating.insert (name);
    juce::String evaluationError;
    double value = 0.0;
    try
    {
        value = parsed.evaluate (*this, evaluationError);
    }
    catch (...)
    {
        evaluating.erase (name);
        throw;
    }
    evaluating.erase (name);
    if (evaluationError.isNotEmpty())
        throw EvaluationFailed();
    values.emplace (name, value);
    return juce::Expression (value);
}

std::vector<MarkupToken> tokenizeMarkup (const std::string& text)
{
    std::vector<MarkupToken> tokens;
    std::string buffer;
    int line = 1;
    bool inWhitespace = false;
    bool insideAngle = false;

    auto emit = [&] (int kind, std::string tokenText) {
        tokens.push_back ({static_cast<MarkupTokenKind> (kind), std::move (tokenText), line, {}});
    };

    for (const char c : text)
    {
        if (c == '\n')
            ++line;

        if (isWhitespace (c))
        {
            if (insideAngle)
            {
                buffer += c; // expressions keep their spaces
                continue;
            }

            if (!buffer.empty() && !inWhitespace)
            {
                emit (word, buffer);
                buffer.clear();
            }

            inWhitespace = true;
            buffer += c;
            continue;
        }

        if (const int kind = punctuationKind (c); kind != 0)
        {
            if (!buffer.empty() && !inWhitespace)
                emit (word, buffer);

            buffer.clear();
            emit (kind, std::string (1, c));

            if (kind == openAngle)
                insideAngle = true;
            else if (kind == closeAngle)
                insideAngle = false;

            continue;
        }

        if (inWhitespace && !buffer.empty())
            buffer.clear();

        inWhitespace = false;
        buffer += c;
    }

    if (!buffer.empty() && !inWhitespace)
        emit (word, buffer);

    return tokens;
}

std::vector<MarkupToken> buildMarkupTree (const std::vector<MarkupToken>& tokens, bool startInValue)
{
    // States: 0 expecting a section name; 1 after a section name or a complete value; 2 after an attribute
    // name; 3 after "="; 4 inside angle brackets after "="; 5 inside square brackets; 6 inside angle
    // brackets within square brackets; 7 after "}".
    // Level marks: 0 nothing declared at this level yet; 1 inside the braces of this level's section;
    // 2 a section was declared at this level.
    int state = startInValue ? 3 : 0;
    std::vector<char> brackets;
    std::vector<int> levels{0};
    std::vector<MarkupToken> output;

    auto error = [] (const std::string& message, const MarkupToken& t)
    { reportMarkupProblem (message, t.line, true); };

    // Unbalanced input never empties the level stack: its first mark belongs to the receiving section.
    auto popLevel = [&]()
    {
        if (levels.size() > 1)
            levels.pop_back();
    };

    // Only a matching bracket is closed, so that a stray one does not unbalance the rest.
    auto closeBracketOf = [&] (char open)
    {
        if (!brackets.empty() && brackets.back() == open)
            brackets.pop_back();
    };

    for (auto token : tokens)
    {
        switch (token.kind)
        {
        case word:
        case sectionName:
        case attributeName:
        case expression:
            switch (state)
            {
            case 0:
                token.kind = sectionName;
                levels.back() = 2;
                levels.push_back (0);
                state = 1;
                break;
            case 1:
            case 2:
                token.kind = attributeName;
                state = 2;
                break;
            case 3:
                token.kind = word;
                state = 1;
                break;
            case 4:
            case 6:
                token.kind = expression;
                break;
            case 5:
                token.kind = word;
                break;
            default:
                error ("unexpected ','", token);
                token.kind = word;
                break;
            }
            break;

        case comma:
            if (state != 1 && state != 7)
                error ("unexpected ','", token);
            if (levels.back() == 0)
                popLevel();
            state = 0;
            break;

        case equals:
            if (state != 2)
                error ("unexpected '='", token);
            state = 3;
            break;

        case openBracket:
            if (state != 3)
                error ("unexpected '['", token);
            brackets.push_back ('[');
            state = 5;
            break;

        case closeBracket:
            if (state != 5)
                error ("unexpected ']'", token);
            if (brackets.empty() || brackets.back() != '[')
                error ("no opening '[' for ']'", token);
            closeBracketOf ('[');
            state = 1;
            break;

        case openBrace:
            if (state != 1)
                error ("unexpected '{'", token);
            brackets.push_back ('{');
            levels.back() = 1;
            state = 0;
            break;

        case closeBrace:
            if (levels.back() == 0)
                popLevel();
            if ((state > 1 && state != 7) || (state == 7 && levels.back() != 2))
                error ("unexpected '}'", token);
            if (brackets.empty() || brackets.back() != '{')
                error ("no opening '{' for '}'", token);
            closeBracketOf ('{');
            popLevel();
            state = 7;
            break;

        case openAngle:
            if (state != 3 && state != 5)
                error ("unexpected '<'", token);
            brackets.push_back ('<');
            state = state == 3 ? 4 : 6;
            continue; // angle brackets do not reach the output

        case closeAngle:
            if (state != 4 && state != 6)
                error ("unexpected '>'", token);
            closeBracketOf ('<');
            state = state == 4 ? 1 : 5;
            continue;
        }

        output.push_back (std::move (token));
    }

    if (!brackets.empty())
    {
        const int line = tokens.back().line;
        for (auto it = brackets.rbegin(); it != brackets.rend(); ++it)
            reportMarkupProblem (*it == '{' ? "missing closing '}'" : "missing closing ']'", line, false);

        reportMarkupProblem ("one or more closing parentheses were missing", line, true);
    }

    return output;
}

std::vector<MarkupToken> resolveValues (const std::vector<MarkupToken>& values, const Constants& constants)
{
    Substitution substitution (constants);
    try
    {
        substitution.resolve (values, {}, -1);
        return std::move (substitution.result);
    }
    catch (const ExpansionStopped& e)
    {
        reportMarkupProblem (e.what(), values.empty() ? 0 : values.front().line, true);
        return {};
    }
}

void parseMarkup (Section& receiving, const std::string& markup, const Constants& constants)
{
    const auto raw = tokenizeMarkup (markup);
    if (raw.empty())
        return;

    const auto tokens = buildMarkupTree (raw, false);
    auto& registry = getAttributeRegistry();

    Section* current = &receiving;
    Section* lastCreated = nullptr;

    // The sections entered by "{", so that a stray "}" never climbs above the receiving section.
    std::vector<Section*> entered;

    constexpr int valueKinds = word | equals | openBracket | closeBracket | expression;

    for (size_t i = 0; i < tokens.size();)
    {
        const auto& token = tokens[i];

        switch (token.kind)
        {
        case sectionName:
            lastCreated = current->addSection (juce::String (token.text));
            ++i;
            break;

        case openBrace:
            if (lastCreated != nullptr)
            {
                entered.push_back (current);
                current = lastCreated;
            }
            ++i;
            break;

        case closeBrace:
            if (!entered.empty())
            {
                current = entered.back();
                entered.pop_back();
            }
            ++i;
            break;

        case attributeName:
        {
            ++i;
            const auto handler = registry.find (token.text);
            if (handler == registry.end())
            {
                reportMarkupProblem ("unknown attribute '" + token.text + "'", token.line, false);
                break;
            }

            std::vector<MarkupToken> values;
            if (i < tokens.size() && tokens[i].kind == equals)
                for (++i; i < tokens.size() && (tokens[i].kind & valueKinds) != 0; ++i)
                    values.push_back (tokens[i]);

            if (lastCreated != nullptr)
                handler->second->apply (*lastCreated, token, resolveValues (values, constants));
            break;
        }

        default:
            ++i;
            break;
        }
    }

    current->setBounds (current->getCurrentBounds());
}

} // namespace ostrel::Layout
