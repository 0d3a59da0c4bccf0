/*
 * Holds the non-template parts of parameter descriptors: the check for layouts without channels,
 * the storage of key and value type, and the text for a type mismatch.
 */
#include <dsp/framework/Parameter.h>

namespace ostrel
{

IsNoEmptyChannelLayout::IsNoEmptyChannelLayout()
    : Validator<ChannelLayoutReference> (" is no empty channel layout")
{
}

IsNoEmptyChannelLayout::~IsNoEmptyChannelLayout() = default;

bool IsNoEmptyChannelLayout::check (const ChannelLayoutReference& value) const
{
    return value.get().getNumChannels() > 0;
}

ParameterBase::ParameterBase (const std::string& parameterKey, const std::type_info& valueType)
    : key (parameterKey), type (&valueType)
{
}

ParameterBase::~ParameterBase() = default;

// Key and type are copied, but the descriptor is kept by address and answers the virtual calls, so
// it must outlive this entry.
ParameterInfo::ParameterInfo (const ParameterBase& descriptor, const AlgorithmBase* declaringNode)
    : ParameterBase (descriptor.getKey(), descriptor.getType()), owner (declaringNode), target (&descriptor)
{
}

ParameterInfo::~ParameterInfo() = default;

std::string invalidTypeMessage (const std::type_info& held, const std::type_info& expected)
{
    return "invalid type: " + typeName (held) + "; expected: " + typeName (expected);
}

} // namespace ostrel
