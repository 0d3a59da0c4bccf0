#pragma once

#include <dsp/framework/Any.h>
#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/CheckResult.h>
#include <dsp/framework/Parameter.h>
#include <dsp/framework/Parameters.h>

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace ostrel
{

namespace Tree
{
/** A node of a tree whose children are not owned. */
template <class T> class Node
{
public:
    Node() = default;
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    virtual ~Node() = default;

    /** The node that last attached this one; null until then. */
    T* getParent() const { return parent; }
    const std::vector<T*>& getChildren() const { return children; }

protected:
    T* parent = nullptr;
    std::vector<T*> children;
};
} // namespace Tree

/** Untyped base of every node of the algorithm graph: a type name, an instance name, children it does not
    own, declared parameters, and the parameter set it was prepared with. A tree is checked as a whole before
    any node is prepared; children are prepared before their parent. */
class AlgorithmBase : public Tree::Node<AlgorithmBase>
{
public:
    struct ChildFlags
    {
        bool includeParameters = false;
        bool forwardRuntimeParameters = false;
        bool exposeAuxOutputs = false;

        static ChildFlags allSet() { return {true, true, true}; }
        static ChildFlags allClear() { return {false, false, false}; }
    };

    /** A check result with one more boolean: "pass on to the children" from onRuntimeParameter, "this output
        is known here" from checkAuxOutput. */
    class FlaggedCheckResult : public CheckResult
    {
    public:
        FlaggedCheckResult (const CheckResult& result, bool flagValue = true)
            : CheckResult (result), flag (flagValue)
        {
        }
        /** A failed result without message. */
        explicit FlaggedCheckResult (bool flagValue) : CheckResult (false), flag (flagValue) {}

        bool flag;
    };

    using ParameterList = std::vector<ParameterInfo>;

    /** An empty instance name is replaced by one made from the node's address, unique among live nodes. */
    AlgorithmBase (const std::string& typeName, const std::string& instanceName);
    ~AlgorithmBase() override;

    /** Checks the whole tree, prepares the children, then this node. Throws CannotPrepare with the check's
        messages when the check fails. With resetAfterwards every node of the tree is then reset. */
    virtual void prepare (const Parameters& parameters, bool resetAfterwards = false);
    virtual CheckResult checkParameters (const Parameters& parameters);
    virtual CheckResult checkChild (const Parameters& parameters, AlgorithmBase& child);
    virtual void prepareChild (const Parameters& parameters, AlgorithmBase& child);
    virtual Parameters parametersForChild (const Parameters& parameters, const AlgorithmBase& child);
    virtual void onPrepare (const Parameters& parameters);
    /** Default: not accepted here, pass on to the children. */
    virtual FlaggedCheckResult onRuntimeParameter (const std::string& name, const any& value);
    /** A null type never matches. */
    virtual FlaggedCheckResult checkAuxOutput (const std::string& name, const std::type_info* type) const;
    virtual any getAuxOutputValue (const std::string& name) const;
    /** Default: release, then onPrepare with the prepared parameters. */
    virtual void reset();
    virtual void release();

    /** Attaches a child in processing order: a negative position (or an empty list) appends; otherwise the
        child goes before the element at min(position, count - 1). */
    void addChild (AlgorithmBase& child, ChildFlags flags, int position = -1);
    void removeChild (AlgorithmBase& child);

    void declareParameter (const ParameterBase& descriptor);
    void declareRuntimeParameter (const ParameterBase& descriptor);
    void declareAuxOutput (const ParameterBase& descriptor);

    /** Checks this node and its subtree; never throws. Messages carry the labels of the nodes above. */
    CheckResult check (const Parameters& parameters);
    void unprepare();
    bool isPrepared() const { return prepared; }
    void resetTree();

    std::string getName() const { return instanceName; }
    std::string getTypeName() const { return typeName; }

    const Parameters& getPreparedParameters() const { return preparedParameters; }
    const Parameters& getRuntimeParameters() const { return runtimeParameters; }

    CheckResult setRuntimeParameter (const std::string& name, const any& value);
    CheckResult setRuntimeParameters (const Parameters& parameters);

    FlaggedCheckResult queryAuxOutput (const std::string& name, const std::type_info* type) const;
    any getAuxOutput (const std::string& name) const;

    ParameterList listParameters() const;
    ParameterList listRuntimeParameters() const;
    ParameterList listAuxOutputs() const;

protected:
    /** The check of one declared parameter: type and condition of the entry the node sees, or whether a
        missing entry is required. */
    CheckResult checkParameter (const ParameterBase& descriptor, const Parameters& parameters) const;

    bool hasProcessed() const { return processed; }

    /** Set by the validating process call after a successful process. */
    void setProcessed() { processed = true; }

private:
    std::string makeInstanceName() const;
    const ChildFlags& flagsOf (const AlgorithmBase* child) const;
    ParameterList gather (ParameterList AlgorithmBase::*own, bool ChildFlags::*include,
                          ParameterList (AlgorithmBase::*ofChild)() const) const;

    std::string typeName;
    std::string instanceName;
    std::map<const AlgorithmBase*, ChildFlags> childFlags;
    ParameterList declaredParameters;
    Parameters preparedParameters;
    ParameterList runtimeParameterDescriptors;
    Parameters runtimeParameters;
    ParameterList auxOutputDescriptors;
    bool prepared = false;
    bool processed = false;
};

/** Wraps the value and passes it to the node's setRuntimeParameter under the descriptor's key. */
template <class T>
CheckResult setRuntimeParameter (AlgorithmBase& node, const TypedParameterBase<T>& descriptor,
                                 const detail::NonDeduced<T>& value)
{
    return node.setRuntimeParameter (descriptor.getKey(), any (value));
}

/** The typed aux-output fetch: throws CannotComputeAuxOutput when the output is not available, bad_any_cast
    when it is empty or of another type. */
template <class T> T getAuxOutput (const AlgorithmBase& node, const std::string& name)
{
    const auto query = node.queryAuxOutput (name, &typeid (T));
    if (!query.isOk())
        throw AlgorithmExceptions::CannotComputeAuxOutput (&node, query.getMessage());
    return any_cast<T> (node.getAuxOutput (name));
}

} // namespace ostrel
