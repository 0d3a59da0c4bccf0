#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <typeinfo>

namespace ostrel
{

/**
    Finds components inside a component tree by a path of elements, like a file-system glob.

    Element forms, each tested against one child at a time:
    - "*" any child; "**" any child and, in a search, any number of levels;
    - "[" type name "]" the child's dynamic type, as the runtime type information names it;
    - "{" name "}" the child's component name;
    - any other text the child's component ID;
    - "!" before one of the last three: the child's key of that kind differs.
    An empty element matches nothing. The root itself is only ever returned by an empty path.

    Type elements are always built from type information (typeElementOf, typeToken), never typed
    by hand, so they agree with whatever spelling the compiler's runtime uses.
*/
class ComponentPath
{
public:
    enum ElementKind
    {
        byType = 0,
        byName = 1,
        byId = 2,
        automatic = 3
    };

    ComponentPath() = default;
    /** Leading and trailing "/" are removed, then the text is split at every "/". */
    ComponentPath (const juce::String& pathText);
    ComponentPath (const char* pathText) : ComponentPath (juce::String (pathText)) {}
    explicit ComponentPath (const juce::StringArray& elementsIn) : elements (elementsIn) {}

    ComponentPath& add (const juce::String& element);
    /** Wraps the text as the kind asks: brackets for byType and automatic, braces for byName. */
    ComponentPath& add (const juce::String& text, ElementKind kind);

    const juce::StringArray& getElements() const noexcept { return elements; }
    juce::String toString() const { return elements.joinIntoString ("/"); }

    juce::Array<juce::Component*> findAll (juce::Component* root) const;
    juce::Component* findFirst (juce::Component* root) const;
    /** The match when there is exactly one, else null. */
    juce::Component* findOnly (juce::Component* root) const;
    juce::Component* findOne (juce::Component* root) const { return findOnly (root); }

    /** The search of findAll for a path given as a list of steps. */
    static juce::Array<juce::Component*> find (const juce::StringArray& steps, juce::Component* root)
    {
        return ComponentPath (steps).findAll (root);
    }

    static juce::String typeElement (const juce::String& typeName) { return "[" + typeName + "]"; }
    static juce::String typeToken (const std::type_info& type);
    /** The type element of the object's dynamic type. */
    template <typename T> static juce::String typeElementOf (const T& object)
    {
        return typeToken (typeid (object));
    }
    static juce::String nameElement (const juce::String& name) { return "{" + name + "}"; }
    static juce::String nameElementOf (const juce::Component& c) { return nameElement (c.getName()); }
    static juce::String elementOf (const juce::Component& c, ElementKind kind);
    static ElementKind automaticKindOf (const juce::Component& c);
    static ElementKind kindOf (const juce::String& element);
    static bool isNegated (const juce::String& element) { return element.startsWithChar ('!'); }
    static juce::String negated (const juce::String& element);
    static bool matches (const juce::String& element, const juce::Component& c);
    static juce::Array<juce::Component*> matchingChildren (const juce::String& element,
                                                           const juce::Component& parent);
    static juce::Array<juce::Component*> matchChildren (const juce::String& element,
                                                        const juce::Component& parent)
    {
        return matchingChildren (element, parent);
    }

    /** The readable name of a type, as type elements spell it (e.g. "juce::DrawablePath"). */
    static juce::String readableTypeName (const std::type_info& type);

    bool operator== (const ComponentPath& other) const { return elements == other.elements; }
    bool operator!= (const ComponentPath& other) const { return !(*this == other); }

private:
    void search (int first, juce::Component* root, juce::Array<juce::Component*>& out) const;

    juce::StringArray elements;
};

/** The selector is the same path under the name the appearance code uses. */
using ComponentSelector = ComponentPath;

} // namespace ostrel
