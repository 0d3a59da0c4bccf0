/*
 * Joins type and key text to order specs, and ends a listener's subscriptions by running each
 * stored removal callback before clearing the map.
 */
#include <model/ModelProperty.h>

namespace ostrel
{

juce::String ModelPropertySpec::getKeyText() const
{
    return tree.getType().toString() + property.toString();
}

bool ModelPropertySpec::operator<(const ModelPropertySpec& other) const
{
    return getKeyText() < other.getKeyText();
}

ModelPropertyListener::~ModelPropertyListener()
{
    unlistenAll();
}

void ModelPropertyListener::unlistenAll()
{
    for (auto& subscription : subscriptions)
        subscription.second();

    subscriptions.clear();
}

} // namespace ostrel
