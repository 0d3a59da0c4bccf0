#pragma once

// What the scripting tests share: a script object that records what a script hands it and can block
// the script thread, a listener that records the ends of runs, and a feature that offers the
// commands scripts know by name.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Application/FeatureBase.h>
#include <Vendrall/Scripting/ScriptingEngine.h>
#include <ui/commands/Commands.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace ostrel::Vendrall::testing
{

/**
    Natives: "mark" notes its argument as text and "keep" keeps a copy of it as it is; "block" waits
    until the object is interrupted; "hold" waits until the test lets it go (an interrupt does not end
    it) and then returns its argument.
*/
class TestObject final : public Scripting::ScriptingEngine::ScriptObject
{
public:
    TestObject()
    {
        setMethod ("mark",
                   [this] (const juce::var::NativeFunctionArgs& args)
                   {
                       const std::lock_guard<std::mutex> lock (mutex);
                       marks.add (args.numArguments > 0 ? args.arguments[0].toString() : juce::String());
                       return juce::var();
                   });
        setMethod ("keep",
                   [this] (const juce::var::NativeFunctionArgs& args)
                   {
                       const std::lock_guard<std::mutex> lock (mutex);
                       kept.push_back (args.numArguments > 0 ? args.arguments[0].clone() : juce::var());
                       return juce::var();
                   });
        setMethod ("block",
                   [this] (const juce::var::NativeFunctionArgs&)
                   {
                       entered.signal();
                       interrupted.wait (-1);
                       return juce::var();
                   });
        setMethod ("hold",
                   [this] (const juce::var::NativeFunctionArgs& args)
                   {
                       entered.signal();
                       heldUntil.wait (-1);
                       return args.numArguments > 0 ? args.arguments[0] : juce::var();
                   });
    }

    void interrupt() override
    {
        ++interrupts;
        interrupted.signal();
    }

    juce::StringArray getMarks()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return marks;
    }

    std::vector<juce::var> getKept()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return kept;
    }

    /** Waits (without the message loop: the natives do not need it) until a blocking native was entered. */
    bool waitUntilEntered() { return entered.wait (programHangsMilliseconds); }

    std::atomic<int> interrupts{0};
    juce::WaitableEvent heldUntil{true};

private:
    std::mutex mutex;
    juce::StringArray marks;
    std::vector<juce::var> kept;
    juce::WaitableEvent entered, interrupted;
};

/** A feature whose command target offers the given commands; each invocation is counted. */
struct CommandsFeature final : FeatureBase
{
    explicit CommandsFeature (const std::vector<juce::CommandID>& ids)
    {
        for (const auto id : ids)
            target.addCommand (ostrel::StdFunctionCommand::create (
                id, "c" + juce::String (id), {}, "Test", {}, [this, id] { performed.push_back (id); }));
        commandTarget = &target;
    }

    std::vector<juce::CommandID> performed;
    ostrel::CommandTarget target;
};

} // namespace ostrel::Vendrall::testing
