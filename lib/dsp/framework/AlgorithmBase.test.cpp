/*
 * Pins down the call order, the message texts and the listings of the algorithm tree, using small
 * nodes that write framework calls into a shared Events list. A test typically builds a tree with
 * addChild, drives it from the top node and compares what was recorded or returned. RecordingNode
 * takes its runtime answer and aux values from the test, Hopping declares two parameters to be
 * checked, and ThrowingNode throws from inside its check. Events is declared before the nodes that
 * refer to it, so that it outlives them.
 */
#include <dsp/framework/AlgorithmBase.h>
#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/AlgorithmUtils.h>
#include <dsp/framework/ExceptionTestSupport.h>
#include <dsp/framework/StandardParameters.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace ostrel;
namespace SP = ostrel::StandardParameters;

namespace
{
using Events = std::vector<std::string>;
} // namespace

/** A node that records what the framework calls on it. Outside our namespace so that exception texts name
    it plainly. */
class RecordingNode : public AlgorithmBase
{
public:
    // Several nodes share the caller's vector, which is what makes the order of calls across a
    // whole tree visible.
    RecordingNode (const std::string& type, const std::string& name, Events& events)
        : AlgorithmBase (type, name), events (events)
    {
    }

    void onPrepare (const Parameters&) override { events.push_back (getName() + ".onPrepare"); }
    void reset() override
    {
        // Logged before the base call, so the release and onPrepare it triggers follow in the
        // list.
        events.push_back (getName() + ".reset");
        AlgorithmBase::reset();
    }
    void release() override { events.push_back (getName() + ".release"); }

    FlaggedCheckResult onRuntimeParameter (const std::string& name, const any& value) override
    {
        // Logged before the answer is known, so a test can tell a node that refused from one that
        // was never asked.
        events.push_back (getName() + ".onRuntimeParameter");
        if (runtimeAnswer)
            return runtimeAnswer (name, value);
        return AlgorithmBase::onRuntimeParameter (name, value);
    }

    any getAuxOutputValue (const std::string& name) const override
    {
        const auto found = auxValues.find (name);
        // An empty value makes getAuxOutput go on to the exposed children.
        return found != auxValues.end() ? found->second : any();
    }

    // setProcessed is protected; this lets a test set the state that follows a successful process
    // call.
    void markProcessed() { setProcessed(); }

    // While this is unset the base class answers: refused here, passed on to the children.
    std::function<FlaggedCheckResult (const std::string&, const any&)> runtimeAnswer;
    std::map<std::string, any> auxValues;

private:
    Events& events;
};

class Hopping : public RecordingNode
{
public:
    Hopping (const std::string& name, Events& events) : RecordingNode ("Hopping", name, events)
    {
        // The order of declaration is also the order of check messages and listed parameters:
        // block size, then hop size.
        declareParameter (SP::hoppingBlockSize);
        declareParameter (SP::hoppingHopSize);
    }
};

class ThrowingNode : public AlgorithmBase
{
public:
    explicit ThrowingNode (std::function<void()> thrower) : AlgorithmBase ("Thrower", "t"), thrower (thrower)
    {
    }
    // check calls this inside its try block, so whatever the given function throws meets the
    // handlers there.
    CheckResult checkParameters (const Parameters&) override
    {
        thrower();
        return CheckResult (true);
    }

private:
    std::function<void()> thrower;
};

namespace
{
Parameters hoppingParameters()
{
    Parameters parameters;
    parameters.set (SP::hoppingBlockSize, 8);
    parameters.set (SP::hoppingHopSize, 4);
    return parameters;
}

std::string cannotPrepareText (AlgorithmBase& node, const Parameters& parameters)
{
    return frameworktest::textOf<AlgorithmExceptions::CannotPrepare> ([&] { node.prepare (parameters); });
}

} // namespace

TEST (AlgorithmBase, PrepareChecksTheWholeTreeThenPreparesChildrenBeforeParents)
{
    Events events;
    RecordingNode a ("Outer", "a", events);
    RecordingNode b ("Inner", "b", events);
    Hopping c ("c", events);
    RecordingNode d ("Inner", "d", events);
    a.addChild (b, AlgorithmBase::ChildFlags::allSet());
    a.addChild (c, AlgorithmBase::ChildFlags::allSet());
    b.addChild (d, AlgorithmBase::ChildFlags::allSet());

    Parameters parameters = hoppingParameters();
    a.prepare (parameters);
    // b waits for its own child d, c follows as the second child of a, and a comes last.
    EXPECT_EQ (events, (Events{"d.onPrepare", "b.onPrepare", "c.onPrepare", "a.onPrepare"}));
    for (const AlgorithmBase* node : std::vector<const AlgorithmBase*>{&a, &b, &c, &d})
    {
        EXPECT_TRUE (node->isPrepared()) << node->getName();
        // The same set is handed down at each level, so nodes that declare no parameters hold
        // hopSize 4 as well.
        EXPECT_EQ (any_cast<int> (node->getPreparedParameters().at ("hopSize")), 4);
    }

    // With the reset flag every node is reset once after preparation, children before parents; the
    // default reset releases and prepares again with the same parameters.
    a.unprepare();
    // unprepare logged a release for each node, so the list is emptied only after it.
    events.clear();
    a.prepare (parameters, true);
    // Four onPrepare calls come first, then three events for each of the four nodes: sixteen in
    // all.
    EXPECT_EQ (events, (Events{"d.onPrepare", "b.onPrepare", "c.onPrepare", "a.onPrepare", "d.reset",
                               "d.release", "d.onPrepare", "b.reset", "b.release", "b.onPrepare", "c.reset",
                               "c.release", "c.onPrepare", "a.reset", "a.release", "a.onPrepare"}));
}

TEST (AlgorithmBase, FailedCheckPreparesNothingAndNamesThePath)
{
    Events events;
    RecordingNode outer ("Outer", "a", events);
    RecordingNode first ("Inner", "b", events);
    Hopping framer ("framer1", events);
    outer.addChild (first, AlgorithmBase::ChildFlags::allSet());
    outer.addChild (framer, AlgorithmBase::ChildFlags::allSet());

    Parameters parameters;
    // Two failures at once: 0 breaks the condition > 0, and hopSize is absent. Both have to be
    // reported, each with its full path.
    parameters.set (SP::hoppingBlockSize, 0);
    const CheckResult result = outer.check (parameters);
    EXPECT_FALSE (result.isOk());
    EXPECT_EQ (result.getMessage(), "[Outer] a: [Hopping] framer1: value: 0; violated condition: > 0; "
                                    "[Outer] a: [Hopping] framer1: Missing required parameter: hopSize");

    EXPECT_EQ (cannotPrepareText (outer, parameters),
               "[RecordingNode] Cannot prepare instance: " + result.getMessage());
    // Nothing is wrong with first, which comes before framer in the list, yet it must not be
    // prepared either.
    EXPECT_TRUE (events.empty());
    for (const AlgorithmBase* node : std::vector<const AlgorithmBase*>{&outer, &first, &framer})
        EXPECT_FALSE (node->isPrepared());

    Parameters withoutHopSize;
    withoutHopSize.set (SP::hoppingBlockSize, 8);
    // The path begins at the node that was asked, so the label of outer is absent although framer
    // is still attached to it.
    EXPECT_EQ (cannotPrepareText (framer, withoutHopSize),
               "[Hopping] Cannot prepare instance: [Hopping] framer1: Missing required parameter: hopSize");

    // An entry of the wrong type at the instance key is reported by the check although a typed read
    // would pass over it.
    Parameters wrongType = hoppingParameters();
    // The plain hopSize of 4 is still present and valid, but the instance entry is found instead
    // and its float is what gets checked.
    wrongType["framer1::hopSize"] = 4.0f;
    EXPECT_EQ (framer.check (wrongType).getMessage(),
               "[Hopping] framer1: invalid type: float; expected: int");
}

TEST (AlgorithmBase, APreparedNodeRefusesASecondPrepareUntilUnprepared)
{
    Events events;
    Hopping framer ("framer1", events);
    framer.prepare (hoppingParameters());
    // There is no label because check returns before the step that adds one.
    EXPECT_EQ (framer.check (hoppingParameters()).getMessage(), "was already prepared");
    EXPECT_EQ (cannotPrepareText (framer, hoppingParameters()),
               "[Hopping] Cannot prepare instance: was already prepared");

    // Drops the entry from onPrepare, so that only the release from unprepare is left to compare.
    events.clear();
    framer.unprepare();
    EXPECT_FALSE (framer.isPrepared());
    EXPECT_TRUE (framer.getPreparedParameters().empty());
    EXPECT_EQ (events, Events{"framer1.release"});
    framer.unprepare(); // nothing more to do
    EXPECT_EQ (events, Events{"framer1.release"});
    EXPECT_NO_THROW (framer.prepare (hoppingParameters()));
}

TEST (AlgorithmBase, UnprepareOfAnUnpreparedParentLeavesItsChildren)
{
    Events events;
    RecordingNode parent ("Outer", "p", events);
    RecordingNode child ("Inner", "c", events);
    parent.addChild (child, AlgorithmBase::ChildFlags::allClear());
    // Prepared directly, so the child is prepared while its parent is not; unprepare on the parent
    // then returns at once.
    child.prepare (Parameters());
    parent.unprepare();
    EXPECT_TRUE (child.isPrepared());

    parent.removeChild (child);
    // The child has to be unprepared beforehand, or the assertion after the parent's prepare could
    // not show that it was passed by.
    child.unprepare();
    parent.prepare (Parameters());
    EXPECT_FALSE (child.isPrepared()); // detached children are not prepared with the parent
    parent.resetTree();
    EXPECT_EQ (std::count (events.begin(), events.end(), "c.reset"), 0);
}

TEST (AlgorithmBase, AddChildInsertsAtThePositionRules)
{
    struct Case
    {
        int position;
        std::vector<std::string> expected;
    };
    // D arrives when A, B and C are attached. Position 5 is cut to index 2 and gives the same
    // order as 2; only -1 puts D after C.
    const Case cases[] = {
        {0, {"D", "A", "B", "C"}}, {1, {"A", "D", "B", "C"}},  {2, {"A", "B", "D", "C"}},
        {5, {"A", "B", "D", "C"}}, {-1, {"A", "B", "C", "D"}},
    };
    for (const auto& c : cases)
    {
        Events events;
        RecordingNode parent ("P", "P", events), a ("T", "A", events), b ("T", "B", events),
            cc ("T", "C", events), d ("T", "D", events);
        for (auto* child : {&a, &b, &cc})
            parent.addChild (*child, AlgorithmBase::ChildFlags::allSet());
        parent.addChild (d, AlgorithmBase::ChildFlags::allSet(), c.position);
        std::vector<std::string> names;
        for (const auto* child : parent.getChildren())
            names.push_back (child->getName());
        EXPECT_EQ (names, c.expected) << "position " << c.position;
        EXPECT_EQ (d.getParent(), &parent);
    }

    Events events;
    RecordingNode parent ("P", "P", events), only ("T", "X", events);
    parent.addChild (only, AlgorithmBase::ChildFlags::allSet(), 3); // an empty list appends
    EXPECT_EQ (parent.getChildren(), std::vector<AlgorithmBase*> ({&only}));
    parent.removeChild (only);
    EXPECT_TRUE (parent.getChildren().empty());
    EXPECT_EQ (only.getParent(), &parent); // not cleared
}

TEST (AlgorithmBase, RuntimeParametersAreForwardedUntilAChildAccepts)
{
    Events events;
    RecordingNode parent ("P", "p", events);
    RecordingNode rejecting ("T", "rejecting", events), notForwarded ("T", "notForwarded", events),
        accepting ("T", "accepting", events), late ("T", "late", events);
    auto forward = AlgorithmBase::ChildFlags::allClear();
    forward.forwardRuntimeParameters = true;
    parent.addChild (rejecting, forward);
    parent.addChild (notForwarded, AlgorithmBase::ChildFlags::allClear());
    parent.addChild (accepting, forward);
    parent.addChild (late, forward);
    // Success with a false flag: the value is accepted and not passed further down.
    const auto accept = [] (const std::string&, const any&)
    { return AlgorithmBase::FlaggedCheckResult (CheckResult (true), false); };
    rejecting.runtimeAnswer = [] (const std::string&, const any&)
    { return AlgorithmBase::FlaggedCheckResult (CheckResult (false, "not mine"), false); };
    notForwarded.runtimeAnswer = accept;
    accepting.runtimeAnswer = accept;
    late.runtimeAnswer = accept;

    EXPECT_EQ (parent.setRuntimeParameter ("gain", any (0.5f)).getMessage(), "is not prepared");

    // Prepares the children as well, which forwarding needs, since each child tests its own
    // prepared flag.
    parent.prepare (Parameters());
    events.clear();
    const CheckResult result = parent.setRuntimeParameter ("gain", any (0.5f));
    EXPECT_TRUE (result.isOk());
    EXPECT_EQ (result.getNumMessages(), 0); // the children's messages are dropped
    // notForwarded is absent because its flag is clear, and late because accepting had already
    // taken the value.
    EXPECT_EQ (events, (Events{"p.onRuntimeParameter", "rejecting.onRuntimeParameter",
                               "accepting.onRuntimeParameter"}));
    EXPECT_TRUE (parent.getRuntimeParameters().empty());
    EXPECT_EQ (any_cast<float> (accepting.getRuntimeParameters().at ("gain")), 0.5f);

    // A node that answers without passing on returns its own result.
    const CheckResult own = rejecting.setRuntimeParameter ("gain", any (1.0f));
    EXPECT_FALSE (own.isOk());
    EXPECT_EQ (own.getMessage(), "not mine");

    // Nobody accepts: a failed result without messages.
    parent.removeChild (accepting);
    parent.removeChild (late);
    // Left are rejecting, which refuses, and notForwarded, which would accept but is not asked.
    const CheckResult refused = parent.setRuntimeParameter ("gain", any (2.0f));
    EXPECT_FALSE (refused.isOk());
    EXPECT_EQ (refused.getNumMessages(), 0);

    Parameters several;
    several["a"] = 1;
    several["b"] = 2;
    EXPECT_FALSE (parent.setRuntimeParameters (several).isOk());

    parent.unprepare();
    EXPECT_TRUE (parent.getRuntimeParameters().empty());
}

TEST (AlgorithmBase, AuxOutputsFollowTheAskedNodesState)
{
    static const Parameter<int> peakCount ("peakCount");
    Events events;
    RecordingNode parent ("P", "p", events);
    RecordingNode child ("T", "c", events);
    RecordingNode hidden ("T", "h", events);
    child.declareAuxOutput (peakCount);
    child.auxValues["peakCount"] = 7;
    hidden.declareAuxOutput (peakCount);
    auto expose = AlgorithmBase::ChildFlags::allClear();
    expose.exposeAuxOutputs = true;
    // hidden declares the same output and comes first, so only its clear flag keeps it out of the
    // listing and the lookups.
    parent.addChild (hidden, AlgorithmBase::ChildFlags::allClear());
    parent.addChild (child, expose);

    const auto query = [&] (const std::type_info* type) { return parent.queryAuxOutput ("peakCount", type); };
    EXPECT_EQ (query (&typeid (int)).getMessage(), "was not prepared");
    // The parent knows the output through its listing, so the flag is true although the result is
    // a failure.
    EXPECT_TRUE (query (&typeid (int)).flag);

    parent.prepare (Parameters());
    EXPECT_EQ (query (&typeid (int)).getMessage(), "process() was not called yet");
    child.markProcessed(); // the parent's own flags decide
    EXPECT_EQ (query (&typeid (int)).getMessage(), "process() was not called yet");
    parent.markProcessed();
    EXPECT_TRUE (query (&typeid (int)).isOk());
    // The parent holds no value under this name, so the 7 is fetched from child.
    EXPECT_EQ (getAuxOutput<int> (parent, "peakCount"), 7);

    // The name matches but the declared type is int, so the output counts as unknown rather than
    // as not ready.
    const auto unsupported = query (&typeid (float));
    EXPECT_FALSE (unsupported.flag);
    EXPECT_EQ (unsupported.getMessage(), "requested aux output is not supported");
    EXPECT_FALSE (query (nullptr).flag);
    EXPECT_EQ (parent.listAuxOutputs().size(), 1u);

    EXPECT_FALSE (parent.getAuxOutput ("unknown").hasValue());
    try
    {
        getAuxOutput<int> (parent, "unknown");
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const AlgorithmExceptions::CannotComputeAuxOutput& e)
    {
        EXPECT_STREQ (e.what(), "[RecordingNode] Instance cannot compute aux output: "
                                "requested aux output is not supported");
    }

    // The query compares only the declared type and still succeeds; the mismatch comes out in
    // any_cast.
    child.auxValues["peakCount"] = 7.0f; // declared as int, delivered as float
    EXPECT_THROW (getAuxOutput<int> (parent, "peakCount"), bad_any_cast);

    parent.unprepare();
    // processed is cleared too, but the missing preparation is tested first and gives the message.
    EXPECT_EQ (query (&typeid (int)).getMessage(), "was not prepared");
}

TEST (AlgorithmBase, ExceptionsInsideACheckBecomeMessages)
{
    ThrowingNode standard ([] { throw std::runtime_error ("boom"); });
    const CheckResult fromStandard = standard.check (Parameters());
    EXPECT_FALSE (fromStandard.isOk());
    // The text of what() is returned as it is, without the node's label.
    EXPECT_EQ (fromStandard.getMessage(), "boom");

    // An int is not derived from std::exception, so it reaches the catch-all handler.
    ThrowingNode other ([] { throw 42; });
    EXPECT_EQ (other.check (Parameters()).getMessage(), "unknown exception");
}

TEST (AlgorithmBase, ListingsFollowTheChildFlags)
{
    Events events;
    RecordingNode parent ("P", "p", events);
    Hopping included ("in", events), excluded ("out", events);
    static const Parameter<float> gain ("gain");
    parent.declareRuntimeParameter (gain);
    auto includeOnly = AlgorithmBase::ChildFlags::allClear();
    includeOnly.includeParameters = true;
    parent.addChild (included, includeOnly);
    // excluded declares the same two parameters, so a listing of four would mean that its clear
    // flags were ignored.
    parent.addChild (excluded, AlgorithmBase::ChildFlags::allClear());

    const auto parameters = parent.listParameters();
    ASSERT_EQ (parameters.size(), 2u);
    EXPECT_EQ (parameters[0].getKey(), "blockSize");
    EXPECT_EQ (parameters[0].getOwner(), &included);
    // Compares addresses: the listing refers to the declared descriptor object, not to a copy.
    EXPECT_EQ (&parameters[1].getTarget(), &SP::hoppingHopSize);
    // A node's own entries are listed whatever the flags of its children say.
    ASSERT_EQ (parent.listRuntimeParameters().size(), 1u);
    EXPECT_EQ (parent.listRuntimeParameters()[0].getOwner(), &parent);
}

TEST (AlgorithmBase, GeneratedInstanceNamesAreUniqueAmongLiveNodes)
{
    Events events;
    RecordingNode first ("T", "", events), second ("T", "", events);
    // Both nodes are alive at once, so their addresses differ, and so do the 16-character names
    // made from them.
    EXPECT_EQ (first.getName().size(), 16u);
    EXPECT_NE (first.getName(), second.getName());
    EXPECT_EQ (AlgorithmUtils::getLabel (first), "[T] " + first.getName());
}
