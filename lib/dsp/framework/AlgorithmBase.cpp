#include <dsp/framework/AlgorithmBase.h>

#include <dsp/framework/ValueText.h>

#include <sstream>

namespace ostrel
{

AlgorithmBase::AlgorithmBase (const std::string& type, const std::string& instance)
    : typeName (type), instanceName (instance.empty() ? makeInstanceName() : instance)
{
}

AlgorithmBase::~AlgorithmBase() = default;

std::string AlgorithmBase::makeInstanceName() const
{
    std::ostringstream text;
    writeAddress (text, this);
    return text.str();
}

} // namespace ostrel
