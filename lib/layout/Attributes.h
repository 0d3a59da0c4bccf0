#pragma once

#include <model/LayoutValueParsers.h>

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <utility>
#include <vector>

namespace ostrel::Layout
{

/** The attribute handlers by name; filled with the built-in handlers on first use. */
AttributeRegistry& getAttributeRegistry();

/** The registered attribute names in sorted order. */
std::vector<std::string> getAttributeNames();

/** 1 value: all sides; 2: left and right, then top and bottom; 4: top, left, bottom, right. */
juce::BorderSize<int> parseBorderSize (const std::vector<MarkupToken>& values, int line,
                                       const std::string& name);

/** 1 value: (v, v); 2 values: (first, max(first, second)); otherwise (0, 0) with an error. */
std::pair<int, int> parseSpacerRange (const std::vector<MarkupToken>& values, int line,
                                      const std::string& name);

// The handlers. A handler serving several names decides by the name token's text.

class MarginAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

class PaddingAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

class SizeAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

class RelativeSizeAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

class DimensionAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

class RelativeDimensionAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

class JustificationAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

class VisibilityAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

class ArrangeAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

class ChildSpacerSizeAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

class ChildSpacerPlacementAttribute : public Attribute
{
public:
    void apply (Section&, const MarkupToken&, const std::vector<MarkupToken>&) override;
};

} // namespace ostrel::Layout
