/*
 * Turns layout markup attributes into setter calls on a Section or on its BasicArranger. A
 * registry maps attribute names to handler objects; a handler's apply gets the name token and the
 * value tokens, parses the values and calls the matching setter. getAttributeRegistry fills the
 * shared storage when it finds it empty, and getAttributeNames reads its list through it. Related
 * names share one handler class that picks the setter from the name token's text, so the names
 * registered and the names tested in apply must stay the same. Bad markup is reported with a line
 * number; if reporting returns, the handler goes on with a fallback or leaves the setting alone.
 */
#include <layout/Attributes.h>

#include <layout/BasicArranger.h>
#include <layout/Section.h>

#include <map>

namespace ostrel::Layout
{

namespace
{

void error (const std::string& message, const MarkupToken& nameToken)
{
    reportMarkupProblem (message, nameToken.line, true);
}

/** The section's BasicArranger, or none after a warning that the attribute needs one. */
BasicArranger* basicArrangerOf (Section& section, const MarkupToken& nameToken)
{
    // The cast also gives null when the section has no arranger at all, so that case ends in the
    // same warning as an arranger of another type. The arranger therefore has to be on the section
    // before an attribute that needs it is applied.
    if (auto* basic = dynamic_cast<BasicArranger*> (section.getArranger()))
        return basic;

    reportMarkupProblem ("setting '" + nameToken.text +
                             "' is only supported if the Section has an arranger of type BasicArranger",
                         nameToken.line, false);
    return nullptr;
}

template <typename Value> void registerHandler (const std::string& name)
{
    // Every name gets a handler object of its own, even where several names share a class.
    registerAttribute (name, new Value());
}

} // namespace

AttributeRegistry& getAttributeRegistry()
{
    auto& registry = getAttributeRegistryStorage();

    // The emptiness test keeps later calls from creating and registering the handlers again.
    if (registry.empty())
    {
        registerHandler<MarginAttribute> ("margin");
        registerHandler<PaddingAttribute> ("padding");
        // A name added to one of these loops also needs its case in the class's apply:
        // SizeAttribute and RelativeSizeAttribute treat an unknown name as the plain size, and the
        // two dimension handlers ignore it without a report.
        for (const char* name : {"size", "minSize", "maxSize"})
            registerHandler<SizeAttribute> (name);
        for (const char* name : {"relativeSize", "minRelativeSize", "maxRelativeSize"})
            registerHandler<RelativeSizeAttribute> (name);
        for (const char* name : {"width", "height", "minWidth", "maxWidth", "minHeight", "maxHeight"})
            registerHandler<DimensionAttribute> (name);
        for (const char* name : {"relativeWidth", "relativeHeight", "minRelativeWidth", "maxRelativeWidth",
                                 "minRelativeHeight", "maxRelativeHeight"})
            registerHandler<RelativeDimensionAttribute> (name);
        registerHandler<JustificationAttribute> ("justification");
        registerHandler<VisibilityAttribute> ("visibility");
        registerHandler<ArrangeAttribute> ("arrange");
        registerHandler<ChildSpacerSizeAttribute> ("childSpacerSize");
        registerHandler<ChildSpacerPlacementAttribute> ("childSpacerPlacement");
    }

    return registry;
}

std::vector<std::string> getAttributeNames()
{
    std::vector<std::string> names;
    // Going through getAttributeRegistry rather than the storage makes the list complete even if
    // this is the first call.
    for (const auto& entry : getAttributeRegistry())
        names.push_back (entry.first);
    return names;
}

// Takes one, two or four integers. One value is used for all four sides; any other count is
// reported and gives a zero border, which the margin and padding handlers still set, replacing
// what the section had.
juce::BorderSize<int> parseBorderSize (const std::vector<MarkupToken>& values, int line,
                                       const std::string& name)
{
    const auto v = parseIntVector (values, line);

    switch (v.size())
    {
    case 1:
        return juce::BorderSize<int> (v[0]);
    case 2:
        // BorderSize takes top, left, bottom, right, so the first of two values is the horizontal
        // one: "4 8" gives 4 at left and right and 8 at top and bottom.
        return juce::BorderSize<int> (v[1], v[0], v[1], v[0]);
    case 4:
        // Four values are in BorderSize's own order, top, left, bottom, right, which is not the
        // clockwise order of CSS.
        return juce::BorderSize<int> (v[0], v[1], v[2], v[3]);
    default:
        reportMarkupProblem ("invalid element count for '" + name + "'", line, true);
        return juce::BorderSize<int> (0);
    }
}

// Returns minimum and maximum, in that order; a single value fixes both, so "4" gives {4, 4}.
std::pair<int, int> parseSpacerRange (const std::vector<MarkupToken>& values, int line,
                                      const std::string& name)
{
    const auto v = parseIntVector (values, line);

    if (v.size() == 1)
        return {v[0], v[0]};

    // The maximum is raised to the minimum if it is smaller: "5 3" gives {5, 5}, while "3 5" stays
    // {3, 5}.
    if (v.size() == 2)
        return {v[0], std::max (v[0], v[1])};

    reportMarkupProblem ("invalid element count for '" + name + "'", line, true);
    return {0, 0};
}

void MarginAttribute::apply (Section& section, const MarkupToken& nameToken,
                             const std::vector<MarkupToken>& values)
{
    section.setMargin (parseBorderSize (values, nameToken.line, nameToken.text));
}

void PaddingAttribute::apply (Section& section, const MarkupToken& nameToken,
                              const std::vector<MarkupToken>& values)
{
    section.setPadding (parseBorderSize (values, nameToken.line, nameToken.text));
}

void SizeAttribute::apply (Section& section, const MarkupToken& nameToken,
                           const std::vector<MarkupToken>& values)
{
    const auto [w, h] = parseIntPair (values, nameToken.line, nameToken.text);

    if (nameToken.text == "minSize")
        section.setMinSize (w, h);
    else if (nameToken.text == "maxSize")
        section.setMaxSize (w, h);
    else
        section.setSize (w, h);
}

void RelativeSizeAttribute::apply (Section& section, const MarkupToken& nameToken,
                                   const std::vector<MarkupToken>& values)
{
    const auto [w, h] = parseFloatPair (values, nameToken.line, nameToken.text);

    if (nameToken.text == "minRelativeSize")
        section.setMinRelativeSize (w, h);
    else if (nameToken.text == "maxRelativeSize")
        section.setMaxRelativeSize (w, h);
    else
        section.setRelativeSize (w, h);
}

void DimensionAttribute::apply (Section& section, const MarkupToken& nameToken,
                                const std::vector<MarkupToken>& values)
{
    // The map is built once and shared by all calls. Its member pointer type fits only setters
    // that take one int and return void.
    static const std::map<std::string, void (Section::*) (int)> setters{
        {"width", &Section::setWidth},         {"height", &Section::setHeight},
        {"minWidth", &Section::setMinWidth},   {"maxWidth", &Section::setMaxWidth},
        {"minHeight", &Section::setMinHeight}, {"maxHeight", &Section::setMaxHeight},
    };

    const int value = parseInt (values, nameToken.line, nameToken.text);

    if (const auto setter = setters.find (nameToken.text); setter != setters.end())
        (section.*(setter->second)) (value);
}

void RelativeDimensionAttribute::apply (Section& section, const MarkupToken& nameToken,
                                        const std::vector<MarkupToken>& values)
{
    static const std::map<std::string, void (Section::*) (float)> setters{
        {"relativeWidth", &Section::setRelativeWidth},
        {"relativeHeight", &Section::setRelativeHeight},
        {"minRelativeWidth", &Section::setMinRelativeWidth},
        {"maxRelativeWidth", &Section::setMaxRelativeWidth},
        {"minRelativeHeight", &Section::setMinRelativeHeight},
        {"maxRelativeHeight", &Section::setMaxRelativeHeight},
    };

    const float value = parseFloat (values, nameToken.line, nameToken.text);

    if (const auto setter = setters.find (nameToken.text); setter != setters.end())
        (section.*(setter->second)) (value);
}

void JustificationAttribute::apply (Section& section, const MarkupToken& nameToken,
                                    const std::vector<MarkupToken>& values)
{
    // The numbers are the bit flags of juce::Justification, and the combined names are sums of
    // them: topLeft is top 8 + left 1 = 9, centred is 4 + 32 = 36.
    static const std::map<std::string, int> flags{
        {"left", 1},
        {"right", 2},
        {"horizontallyCentred", 4},
        {"top", 8},
        {"bottom", 16},
        {"topLeft", 9},
        {"topRight", 10},
        {"bottomLeft", 17},
        {"bottomRight", 18},
        {"verticallyCentred", 32},
        {"centredLeft", 33},
        {"centredRight", 34},
        {"centredTop", 12},
        {"centredBottom", 20},
        {"centred", 36},
    };

    // With more than one value the count is reported, but the first value is still applied.
    if (values.size() != 1)
        error ("invalid element count for juce::Justification", nameToken);

    // Without a value there is nothing to set.
    if (values.empty())
        return;

    const auto& text = values.front().text;
    const auto found = flags.find (text);
    if (found == flags.end())
    {
        error ("invalid value '" + text + "' for juce::Justification", nameToken);
        // An unknown name clears the justification to no flags instead of keeping the earlier one.
        section.setJustification (0);
        return;
    }

    section.setJustification (found->second);
}

void VisibilityAttribute::apply (Section& section, const MarkupToken& nameToken,
                                 const std::vector<MarkupToken>& values)
{
    if (values.size() != 1)
        error ("invalid element count for ostrel::Layout::Visibility", nameToken);

    if (values.empty())
        return;

    const auto& text = values.front().text;
    // This is also the fallback: an unknown word is reported and the section is then set to
    // visible. Without any value the visibility stays as it was.
    auto visibility = Visibility::visible;

    if (text == "hidden")
        visibility = Visibility::hidden;
    else if (text == "collapsed")
        visibility = Visibility::collapsed;
    else if (text != "visible")
        error ("invalid value '" + text + "' for ostrel::Layout::Visibility", nameToken);

    section.setVisibility (visibility);
}

void ArrangeAttribute::apply (Section& section, const MarkupToken& nameToken,
                              const std::vector<MarkupToken>& values)
{
    // The arranger is checked before the values, so on a section without a BasicArranger the
    // warning is the only report and the values are not looked at.
    auto* arranger = basicArrangerOf (section, nameToken);
    if (arranger == nullptr)
        return;

    if (values.size() != 1)
        error ("invalid element count for '" + nameToken.text + "'", nameToken);

    if (values.empty())
        return;

    // An unknown word leaves the orientation unchanged, unlike justification and visibility, which
    // are set to a fallback.
    const auto& text = values.front().text;
    if (text == "vertical")
        arranger->setOrientation (Orientation::vertical);
    else if (text == "horizontal")
        arranger->setOrientation (Orientation::horizontal);
    else
        error ("invalid value '" + text + "' for '" + nameToken.text + "'", nameToken);
}

void ChildSpacerSizeAttribute::apply (Section& section, const MarkupToken& nameToken,
                                      const std::vector<MarkupToken>& values)
{
    auto* arranger = basicArrangerOf (section, nameToken);
    if (arranger == nullptr)
        return;

    // A wrong count comes back as {0, 0}; that size is still set, but the maximum of 0 keeps the
    // placement below from being switched on. A placement chosen earlier is kept too, since only
    // none is replaced.
    const auto [minimum, maximum] = parseSpacerRange (values, nameToken.line, nameToken.text);
    arranger->setChildSpacerSize (minimum, maximum);

    // A spacer size alone means spacers between the children.
    if (maximum > 0 && arranger->getChildSpacerPlacement() == ChildSpacerPlacement::none)
        arranger->setChildSpacerPlacement (ChildSpacerPlacement::inBetween);
}

void ChildSpacerPlacementAttribute::apply (Section& section, const MarkupToken& nameToken,
                                           const std::vector<MarkupToken>& values)
{
    static const std::map<std::string, int> placements{
        {"inBetween", ChildSpacerPlacement::inBetween},
        {"before", ChildSpacerPlacement::before},
        {"after", ChildSpacerPlacement::after},
        {"beforeAndAfter", ChildSpacerPlacement::beforeAndAfter},
        {"all", ChildSpacerPlacement::all},
    };

    auto* arranger = basicArrangerOf (section, nameToken);
    if (arranger == nullptr)
        return;

    if (values.empty())
        error ("invalid element count for '" + nameToken.text + "'", nameToken);

    // The values are combined as bit flags, so "before after" sets both, and neither order nor
    // repeats matter. The result replaces the earlier placement instead of adding to it.
    int placement = ChildSpacerPlacement::none;
    for (const auto& value : values)
    {
        const auto found = placements.find (value.text);
        // An unknown word is reported and skipped while the others still count. If no valid word
        // is left, or there were no values, the placement is set to none.
        if (found == placements.end())
            error ("invalid value '" + value.text + "' for '" + nameToken.text + "'", nameToken);
        else
            placement |= found->second;
    }

    arranger->setChildSpacerPlacement (placement);
}

} // namespace ostrel::Layout
