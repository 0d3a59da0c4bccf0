#include <layout/Markup.h>

#include <layout/Attributes.h>
#include <layout/Section.h>

#include <locale>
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

/** Constants being substituted right now, so that one that refers to itself ends as a plain word. */
std::vector<MarkupToken> resolve (const std::vector<MarkupToken>& values, const Constants& constants,
                                  std::set<std::string>& active)
{
    std::vector<MarkupToken> result;

    for (const auto& token : values)
    {
        if (token.kind == expression)
        {
            juce::String parseError;
            const juce::Expression parsed (juce::String (token.text), parseError);
            if (parseError.isNotEmpty())
            {
                reportMarkupProblem (unknownSymbol (token.text, token.text), token.line, true);
                continue;
            }

            double value = 0.0;
            try
            {
                // Other evaluation failures (an unknown function, runaway recursion) give 0.
                value = parsed.evaluate (ConstantsScope (constants));
            }
            catch (const std::invalid_argument& e)
            {
                reportMarkupProblem (unknownSymbol (e.what(), token.text), token.line, true);
                continue;
            }

            result.push_back ({word, formatNumber (value), token.line, {}});
            continue;
        }

        const auto constant = token.kind == word ? constants.find (token.text) : constants.end();
        if (constant == constants.end() || active.count (token.text) != 0)
        {
            result.push_back (token);
            continue;
        }

        active.insert (constant->first);
        const auto inner =
            resolve (buildMarkupTree (tokenizeMarkup (constant->second), true), constants, active);
        active.erase (constant->first);

        for (auto substituted : inner)
        {
            substituted.line = token.line;
            substituted.origin =
                substituted.origin.empty() ? constant->first : constant->first + " > " + substituted.origin;
            result.push_back (std::move (substituted));
        }
    }

    return result;
}

} // namespace

juce::Expression ConstantsScope::getSymbolValue (const juce::String& symbol) const
{
    const auto constant = constants.find (symbol.toStdString());
    if (constant == constants.end())
        throw std::invalid_argument (symbol.toStdString());

    juce::String parseError;
    juce::Expression parsed (juce::String (constant->second), parseError);
    if (parseError.isNotEmpty())
        throw std::invalid_argument (symbol.toStdString());

    return parsed;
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
    std::set<std::string> active;
    return resolve (values, constants, active);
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
