/*
 * Runs the life cycle of a tree of nodes: checking, preparing, resetting, runtime changes, aux
 * output lookup and unpreparing start at one node and walk down its children in list order.
 * Preparing passes the parameter set through the check first, then handles the children, and ends
 * with the node's own onPrepare, so a parent can build on prepared children. The prepared and
 * processed flags gate what comes later: runtime values are refused before preparation, and aux
 * outputs also wait for processing. The ChildFlags kept for each attached child decide which
 * listings, runtime values and outputs pass between it and its parent.
 */
#include <dsp/framework/AlgorithmBase.h>

#include <dsp/framework/AlgorithmUtils.h>
#include <dsp/framework/ValueText.h>

#include <dsp/vector/Assert.h>

#include <algorithm>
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

void AlgorithmBase::prepare (const Parameters& parameters, bool resetAfterwards)
{
    const CheckResult result = check (parameters);
    if (!result.isOk())
        throw AlgorithmExceptions::CannotPrepare (this, result.getMessage());

    for (auto* child : children)
        prepareChild (parameters, *child);
    // Neither preparedParameters nor prepared is set yet, so an override has to read its argument
    // rather than getPreparedParameters().
    onPrepare (parameters);
    // Skips the self-assignment that arises when the caller hands in the reference from
    // getPreparedParameters().
    if (&parameters != &preparedParameters)
        preparedParameters = parameters;
    prepared = true;

    // The children were prepared with this flag false, so resets wait until the whole tree is
    // prepared and a node is not reset twice.
    if (resetAfterwards)
    {
        for (auto* child : children)
            child->resetTree();
        reset();
    }
}

CheckResult AlgorithmBase::checkParameters (const Parameters& parameters)
{
    CheckResult result (true);
    // Goes on after a failure, so one check reports all failing parameters of the node.
    for (const auto& info : declaredParameters)
        result.combine (checkParameter (info, parameters));
    return result;
}

CheckResult AlgorithmBase::checkParameter (const ParameterBase& descriptor,
                                           const Parameters& parameters) const
{
    // The lookup takes the node as well as the key, so an entry for one instance, such as
    // framer1::hopSize, can take the place of plain hopSize.
    const auto entry = parameters.find (descriptor.getKey(), this);
    if (entry != parameters.end())
        return descriptor.check (entry->second);
    if (descriptor.isRequired())
        return CheckResult (false, "Missing required parameter: " + descriptor.getKey());
    return CheckResult (true);
}

CheckResult AlgorithmBase::checkChild (const Parameters& parameters, AlgorithmBase& child)
{
    return child.check (parametersForChild (parameters, child));
}

void AlgorithmBase::prepareChild (const Parameters& parameters, AlgorithmBase& child)
{
    child.prepare (parametersForChild (parameters, child), false);
}

// checkChild and prepareChild both go through here, so an override changes the set that is checked
// and the set that is prepared in the same way.
Parameters AlgorithmBase::parametersForChild (const Parameters& parameters, const AlgorithmBase&)
{
    return parameters;
}

void AlgorithmBase::onPrepare (const Parameters&) {}

AlgorithmBase::FlaggedCheckResult AlgorithmBase::onRuntimeParameter (const std::string&, const any&)
{
    return FlaggedCheckResult (true);
}

AlgorithmBase::FlaggedCheckResult AlgorithmBase::checkAuxOutput (const std::string& name,
                                                                 const std::type_info* type) const
{
    if (type != nullptr)
    {
        // The list includes the outputs of exposed children, so for those too the state of this
        // node is reported, not the child's.
        for (const auto& info : listAuxOutputs())
        {
            if (info.getKey() != name || info.getType() != *type)
                continue;
            if (!prepared)
                return FlaggedCheckResult (CheckResult (false, "was not prepared"), true);
            if (!processed)
                return FlaggedCheckResult (CheckResult (false, "process() was not called yet"), true);
            return FlaggedCheckResult (CheckResult (true), true);
        }
    }
    return FlaggedCheckResult (CheckResult (false, "requested aux output is not supported"), false);
}

any AlgorithmBase::getAuxOutputValue (const std::string&) const
{
    return {};
}

void AlgorithmBase::reset()
{
    release();
    // Passes a copy, so the argument stays intact even if the stored set changes during the call.
    onPrepare (Parameters (preparedParameters));
}

void AlgorithmBase::release() {}

void AlgorithmBase::addChild (AlgorithmBase& child, ChildFlags flags, int position)
{
    // Attaching a node twice would list and process it twice; callers detach it first.
    VENDRALL_ASSERT (std::find (children.begin(), children.end(), &child) == children.end());

    // The map and the list have to change together: flagsOf uses at(), which throws for a listed
    // child without an entry.
    childFlags[&child] = flags;
    child.parent = this;

    if (position < 0 || children.empty())
    {
        children.push_back (&child);
        return;
    }
    // A non-negative position never appends to a filled list: with three children, 5 becomes index
    // 2 and the new child lands before the third.
    const auto index = std::min (static_cast<std::size_t> (position), children.size() - 1);
    children.insert (children.begin() + static_cast<std::ptrdiff_t> (index), &child);
}

void AlgorithmBase::removeChild (AlgorithmBase& child)
{
    childFlags.erase (&child);
    const auto found = std::find (children.begin(), children.end(), &child);
    if (found != children.end())
        children.erase (found);
}

void AlgorithmBase::declareParameter (const ParameterBase& descriptor)
{
    // The entry refers to the descriptor itself and names this node as owner, so the descriptor
    // has to outlive the node.
    declaredParameters.emplace_back (descriptor, this);
}

void AlgorithmBase::declareRuntimeParameter (const ParameterBase& descriptor)
{
    runtimeParameterDescriptors.emplace_back (descriptor, this);
}

void AlgorithmBase::declareAuxOutput (const ParameterBase& descriptor)
{
    auxOutputDescriptors.emplace_back (descriptor, this);
}

CheckResult AlgorithmBase::check (const Parameters& parameters)
{
    // This runs for children too, so a child that is already prepared makes the check of its
    // unprepared parent fail.
    if (prepared)
        return CheckResult (false, "was already prepared");
    try
    {
        CheckResult combined (true);
        combined.combine (checkParameters (parameters));
        for (auto* child : children)
            combined.combine (checkChild (parameters, *child));

        // Each level puts its own label in front of the messages from below, which builds paths
        // such as "[Outer] a: [Hopping] framer1: ...".
        CheckResult result (true);
        result.merge (AlgorithmUtils::getLabel (*this), combined);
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

void AlgorithmBase::unprepare()
{
    if (!prepared)
        return;
    // The stored sets are cleared and the children unprepared before release runs, so release
    // cannot read the old parameters from this node.
    prepared = false;
    processed = false;
    preparedParameters.clear();
    runtimeParameters.clear();
    for (auto* child : children)
        child->unprepare();
    release();
}

void AlgorithmBase::resetTree()
{
    // An unprepared node holds no parameter set to prepare again with, so it is skipped together
    // with its subtree.
    if (!prepared)
        return;
    for (auto* child : children)
        child->resetTree();
    reset();
}

CheckResult AlgorithmBase::setRuntimeParameter (const std::string& name, const any& value)
{
    if (!prepared)
        return CheckResult (false, "is not prepared");

    const FlaggedCheckResult result = onRuntimeParameter (name, value);
    // Recorded only by the node that accepted it; a value taken by a child is found in that
    // child's set.
    if (result.isOk())
        runtimeParameters[name] = value;
    // Without the flag this node's answer is final and keeps its messages. After forwarding, only
    // success or failure is returned.
    if (!result.flag)
        return result;

    bool accepted = result.isOk();
    for (auto* child : children)
    {
        if (accepted)
            break;
        if (flagsOf (child).forwardRuntimeParameters && child->setRuntimeParameter (name, value).isOk())
            accepted = true;
    }
    return CheckResult (accepted);
}

CheckResult AlgorithmBase::setRuntimeParameters (const Parameters& parameters)
{
    CheckResult result (true);
    // Entries are applied one by one: a refused entry neither stops the later ones nor undoes the
    // earlier ones.
    for (const auto& [name, value] : parameters)
        result.combine (setRuntimeParameter (name, value));
    return result;
}

AlgorithmBase::FlaggedCheckResult AlgorithmBase::queryAuxOutput (const std::string& name,
                                                                 const std::type_info* type) const
{
    // A known output ends the search even when it is not ready, so its reason reaches the caller.
    FlaggedCheckResult result = checkAuxOutput (name, type);
    if (result.flag)
        return result;
    for (const auto* child : children)
    {
        if (!flagsOf (child).exposeAuxOutputs)
            continue;
        FlaggedCheckResult answer = child->queryAuxOutput (name, type);
        if (answer.flag)
            return answer;
    }
    return FlaggedCheckResult (CheckResult (false, "requested aux output is not supported"), false);
}

any AlgorithmBase::getAuxOutput (const std::string& name) const
{
    any value = getAuxOutputValue (name);
    if (value.hasValue())
        return value;
    for (const auto* child : children)
    {
        if (!flagsOf (child).exposeAuxOutputs)
            continue;
        value = child->getAuxOutput (name);
        if (value.hasValue())
            return value;
    }
    return {};
}

const AlgorithmBase::ChildFlags& AlgorithmBase::flagsOf (const AlgorithmBase* child) const
{
    return childFlags.at (child);
}

// Own entries come first, then those of each included child in list order. ofChild recurses, so a
// grandchild's entry appears only if the flag is set at both levels.
AlgorithmBase::ParameterList AlgorithmBase::gather (ParameterList AlgorithmBase::*own,
                                                    bool ChildFlags::*include,
                                                    ParameterList (AlgorithmBase::*ofChild)() const) const
{
    ParameterList list = this->*own;
    for (const auto* child : children)
    {
        if (!(flagsOf (child).*include))
            continue;
        const ParameterList childList = (child->*ofChild)();
        list.insert (list.end(), childList.begin(), childList.end());
    }
    return list;
}

AlgorithmBase::ParameterList AlgorithmBase::listParameters() const
{
    return gather (&AlgorithmBase::declaredParameters, &ChildFlags::includeParameters,
                   &AlgorithmBase::listParameters);
}

AlgorithmBase::ParameterList AlgorithmBase::listRuntimeParameters() const
{
    return gather (&AlgorithmBase::runtimeParameterDescriptors, &ChildFlags::forwardRuntimeParameters,
                   &AlgorithmBase::listRuntimeParameters);
}

AlgorithmBase::ParameterList AlgorithmBase::listAuxOutputs() const
{
    return gather (&AlgorithmBase::auxOutputDescriptors, &ChildFlags::exposeAuxOutputs,
                   &AlgorithmBase::listAuxOutputs);
}

} // namespace ostrel
