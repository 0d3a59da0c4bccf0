/*
 * Finds components in a tree by a slash-separated path. The constructor splits the text into
 * elements; findAll() walks the tree through search(), which tests children with matches(), and
 * findFirst() and findOnly() build on its result. The first character of an element decides what
 * it is compared with: '[' a type, '{' a name, anything else a component id. A leading '!' negates
 * it, while "*" and "**" stand for any child and any depth.
 */
#include "ComponentPath.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace ostrel
{

namespace
{
const juce::String anyChild ("*");
const juce::String anyDepth ("**");
} // namespace

ComponentPath::ComponentPath (const juce::String& pathText)
{
    // "/a//b/" becomes "a", "", "b", and the empty element in the middle matches nothing, so such
    // a path finds no component. "/" or an empty text leaves no elements at all, and the path then
    // stands for the root itself.
    const auto trimmed = pathText.trimCharactersAtStart ("/").trimCharactersAtEnd ("/");
    if (trimmed.isEmpty())
        return;

    // Split by hand: empty pieces between two separators must stay as elements.
    int start = 0;
    for (;;)
    {
        const int slash = trimmed.indexOfChar (start, '/');
        if (slash < 0)
        {
            elements.add (trimmed.substring (start));
            break;
        }
        elements.add (trimmed.substring (start, slash));
        start = slash + 1;
    }
}

ComponentPath& ComponentPath::add (const juce::String& element)
{
    elements.add (element);
    return *this;
}

ComponentPath& ComponentPath::add (const juce::String& text, ElementKind kind)
{
    switch (kind)
    {
    case byName:
        return add (nameElement (text));
    case byId:
        return add (text);
    case byType:
    case automatic:
    default:
        return add (typeElement (text));
    }
}

juce::String ComponentPath::readableTypeName (const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. If it fails, the
    // raw type name is used.
    std::unique_ptr<char, void (*) (void*)> demangled (
        abi::__cxa_demangle (type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled != nullptr ? juce::String (demangled.get()) : juce::String (type.name());
}

juce::String ComponentPath::typeToken (const std::type_info& type)
{
    return typeElement (readableTypeName (type));
}

ComponentPath::ElementKind ComponentPath::automaticKindOf (const juce::Component& c)
{
    if (c.getComponentID().isNotEmpty())
        return byId;
    if (c.getName().isNotEmpty())
        return byName;
    return byType;
}

juce::String ComponentPath::elementOf (const juce::Component& c, ElementKind kind)
{
    if (kind == automatic)
        kind = automaticKindOf (c);

    switch (kind)
    {
    case byName:
        return nameElementOf (c);
    case byId:
        return c.getComponentID();
    case byType:
    case automatic:
    default:
        return typeToken (typeid (c));
    }
}

ComponentPath::ElementKind ComponentPath::kindOf (const juce::String& element)
{
    const auto bare = element.trimCharactersAtStart ("!");
    if (bare.startsWithChar ('['))
        return byType;
    if (bare.startsWithChar ('{'))
        return byName;
    return byId;
}

juce::String ComponentPath::negated (const juce::String& element)
{
    return isNegated (element) ? element : "!" + element;
}

bool ComponentPath::matches (const juce::String& element, const juce::Component& c)
{
    if (element.isEmpty())
        return false;
    if (element == anyChild || element == anyDepth)
        return true;

    // The component is described in the same kind as the element, then the texts are compared. For
    // "!ok" the key is the component id, so a component with no id matches too, since its empty
    // key differs from "ok".
    const auto key = elementOf (c, kindOf (element));
    if (!isNegated (element))
        return element == key;
    return element.trimCharactersAtStart ("!") != key;
}

juce::Array<juce::Component*> ComponentPath::matchingChildren (const juce::String& element,
                                                               const juce::Component& parent)
{
    juce::Array<juce::Component*> result;
    for (auto* child : parent.getChildren())
        if (matches (element, *child))
            result.add (child);
    return result;
}

void ComponentPath::search (int first, juce::Component* root, juce::Array<juce::Component*>& out) const
{
    // The path is used up, so the component reached is a result.
    if (first >= elements.size())
    {
        out.add (root);
        return;
    }

    const auto& head = elements[first];
    auto candidates = matchingChildren (head, *root);

    if (head != anyDepth)
    {
        for (auto* c : candidates)
            search (first + 1, c, out);
        return;
    }

    if (first + 1 == elements.size())
    {
        // Children first, then the descendants of each child, child by child.
        out.addArray (candidates);
        for (auto* c : candidates)
            search (first, c, out);
        return;
    }

    // "**" descends through children that do not match the next element; a child that does match
    // continues with the rest of the path and is not searched again for deeper matches.
    const auto matchingNext = matchingChildren (elements[first + 1], *root);
    for (auto* d : matchingNext)
        candidates.removeFirstMatchingValue (d);

    for (auto* d : matchingNext)
        search (first + 2, d, out);
    for (auto* c : candidates)
        search (first, c, out);
}

juce::Array<juce::Component*> ComponentPath::findAll (juce::Component* root) const
{
    juce::Array<juce::Component*> result;
    if (root != nullptr)
        search (0, root, result);
    return result;
}

juce::Component* ComponentPath::findFirst (juce::Component* root) const
{
    return findAll (root).getFirst();
}

juce::Component* ComponentPath::findOnly (juce::Component* root) const
{
    const auto all = findAll (root);
    // Several matches give null just as no match does, so a result is unambiguous.
    return all.size() == 1 ? all.getFirst() : nullptr;
}

} // namespace ostrel
