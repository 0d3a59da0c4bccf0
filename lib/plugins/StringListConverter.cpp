/*
 * Maps an index to a text and back by position in a list that both constructors allocate, so the
 * conversions dereference it without a null check. On failure they leave the output argument
 * unchanged.
 */
#include <plugins/StringListConverter.h>

#include <algorithm>

namespace ostrel
{

StringListConverter::StringListConverter() : list (std::make_unique<std::vector<std::string>>()) {}

StringListConverter::StringListConverter (std::vector<std::string> texts)
    : list (std::make_unique<std::vector<std::string>> (std::move (texts)))
{
}

StringListConverter::~StringListConverter() = default;

bool StringListConverter::convert (const int& index, std::string& text) const
{
    // With three texts, 0 to 2 pass; an empty list refuses every index.
    if (index < 0 || static_cast<size_t> (index) >= list->size())
        return false;

    text = (*list)[static_cast<size_t> (index)];
    return true;
}

bool StringListConverter::convertBack (const std::string& text, int& index) const
{
    const auto found = std::find (list->begin(), list->end(), text);
    if (found == list->end())
        return false;

    index = static_cast<int> (found - list->begin());
    return true;
}

} // namespace ostrel
