/*
 * Cuts a search text into words in one pass from left to right, where start is the first character
 * not yet consumed and each branch either moves it forward or ends the loop.
 */
#include "SearchText.h"

namespace ostrel::Vendrall
{

std::vector<juce::String> splitSearchText (const juce::String& text)
{
    std::vector<juce::String> words;
    const auto length = text.length();
    int start = 0;
    while (start < length)
    {
        if (text[start] == '"')
        {
            const auto closing = text.indexOfChar (start + 1, '"');
            if (closing < 0)
            {
                words.push_back (text.substring (start + 1));
                break;
            }
            words.push_back (text.substring (start + 1, closing));
            // In "a b" c the closing quote is at 4, so start becomes 6, the c.
            start = closing + 2;
            continue;
        }

        const auto space = text.indexOfChar (start, ' ');
        if (space < 0)
        {
            words.push_back (text.substring (start));
            break;
        }
        words.push_back (text.substring (start, space));
        start = space + 1;
    }
    return words;
}

} // namespace ostrel::Vendrall
