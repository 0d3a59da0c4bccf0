#pragma once

#include <dsp/framework/AlgorithmBase.h>
#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/AlgorithmExtensions.h>
#include <dsp/framework/Specification.h>

#include <exception>
#include <string>

namespace ostrel
{

/** A node that turns one input block into one output block per call. Users run it through
    checkAndProcess, which checks the blocks against the node's requirements first. */
template <class In, class Out> class Algorithm : public AlgorithmBase
{
public:
    using InputType = In;
    using OutputType = Out;
    using InputSpecification = SpecificationOf<In>;
    using OutputSpecification = SpecificationOf<Out>;

    Algorithm (const std::string& typeName, const std::string& instanceName)
        : AlgorithmBase (typeName, instanceName)
    {
    }

    /** The largest block a caller may have to provide storage for. */
    virtual InputSpecification getMaxInputRequirements() const { return getInputRequirements(); }
    /** The block one call accepts; by default every block. */
    virtual InputSpecification getInputRequirements() const { return InputSpecification(); }
    virtual OutputSpecification getMaxOutputRequirements() const { return getOutputRequirements(); }
    virtual OutputSpecification getOutputRequirements() const { return OutputSpecification(); }

    /** Fails "was not prepared" before prepare; otherwise the input and output checks against the
        requirements, prefixed "invalid input" and "invalid output". Never throws. */
    virtual CheckResult canProcess (const In& input, const Out& output) const
    {
        try
        {
            if (!isPrepared())
                return CheckResult (false, "was not prepared");
            CheckResult result (true);
            result.merge ("invalid input", getInputRequirements().check (input));
            result.merge ("invalid output", getOutputRequirements().check (output));
            return result;
        }
        catch (const std::exception& e)
        {
            return CheckResult (false, e.what());
        }
        catch (...)
        {
            return CheckResult (false, "unknown exception");
        }
    }

    virtual void process (const In& input, Out& output) = 0;

    /** Checks, processes and marks the node processed; throws CannotProcess, leaving the output untouched,
        when the check fails. */
    void checkAndProcess (const In& input, Out& output)
    {
        const CheckResult result = canProcess (input, output);
        if (!result.isOk())
            throw AlgorithmExceptions::CannotProcess (this, result.getMessage());
        process (input, output);
        setProcessed();
    }
};

} // namespace ostrel
