#pragma once

#include <model/ValueConverter.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel
{

/** Converts between an index and one text of its own list of texts. */
class StringListConverter : public ValueConverter<int, std::string>
{
public:
    using ValueConverter<int, std::string>::convert;
    using ValueConverter<int, std::string>::convertBack;

    /** An empty list. */
    StringListConverter();
    explicit StringListConverter (std::vector<std::string> texts);
    ~StringListConverter() override;

    /** Fails for an index outside the list. */
    bool convert (const int& index, std::string& text) const override;
    /** The index of the first equal text; fails when there is none. */
    bool convertBack (const std::string& text, int& index) const override;

private:
    std::unique_ptr<std::vector<std::string>> list;

    JUCE_DECLARE_NON_COPYABLE (StringListConverter)
};

} // namespace ostrel
