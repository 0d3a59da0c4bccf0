/*
 * Checks how Function owns, moves, replaces and calls what it holds, and what BadFunctionCall
 * reports. Callables that capture a Tracker or define their own destructor write to a journal of
 * strings, and comparing that journal shows when and how often a capture really died. Each journal
 * is declared before the functions whose captures point to it, so it outlives them.
 */
#include "Function.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using ostrel::BadFunctionCall;
using ostrel::Function;

/** Records its own destruction (moved-from instances do not count) and what the journal held then. */
struct Tracker
{
    explicit Tracker (std::vector<std::string>& journalIn, std::string nameIn)
        : journal (&journalIn), name (std::move (nameIn))
    {
    }
    Tracker (Tracker&& other) noexcept : journal (other.journal), name (std::move (other.name))
    {
        // Hands the duty to report to the new instance. Function's store moves a lambda twice on
        // its way to the heap, so without this each emptied shell would add an entry of its own.
        other.journal = nullptr;
    }
    Tracker (const Tracker&) = delete;
    ~Tracker()
    {
        if (journal != nullptr)
            journal->push_back ("destroyed " + name);
    }

    std::vector<std::string>* journal;
    std::string name;
};

TEST (Function, EmptyAndMovedFromFunctionsThrowWhileTheMovedToOneRuns)
{
    struct Case
    {
        const char* what;
        // A std::function, because the vector copies its cases out of an initialiser list and a
        // move-only Function could not be copied.
        std::function<void (Function<int (int)>&, Function<int (int)>&)> prepare; // (probe, other)
        bool probeThrows;
    };

    const std::vector<Case> cases{
        {"default constructed", [] (auto&, auto&) {}, true},
        {"from nullptr", [] (auto& probe, auto&) { probe = Function<int (int)> (nullptr); }, true},
        {"moved from by construction",
         [] (auto& probe, auto& other)
         {
             probe = [] (int x) { return x + 1; };
             other = Function<int (int)> (std::move (probe));
         },
         true},
        {"moved from by assignment",
         [] (auto& probe, auto& other)
         {
             probe = [] (int x) { return x + 1; };
             other = std::move (probe);
         },
         true},
        {"moved to",
         [] (auto& probe, auto& other)
         {
             other = [] (int x) { return x + 1; };
             probe = std::move (other);
         },
         false},
        {"emptied and assigned again",
         [] (auto& probe, auto& other)
         {
             // This callable would turn 41 into 40, so the expected 42 can only come from the one
             // assigned after the move.
             probe = [] (int x) { return x - 1; };
             other = std::move (probe);
             probe = [] (int x) { return x + 1; };
         },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Function<int (int)> probe, other;
        c.prepare (probe, other);

        EXPECT_EQ (static_cast<bool> (probe), !c.probeThrows);
        if (c.probeThrows)
            EXPECT_THROW (probe (41), BadFunctionCall);
        else
            EXPECT_EQ (probe (41), 42);
    }
}

TEST (Function, ALambdaCapturingAnotherFunctionMovesRunsAndDestroysItsCaptureOnce)
{
    std::vector<std::string> journal;
    {
        Function<std::string (int)> inner = [t = Tracker (journal, "inner")] (int x)
        { return t.name + std::to_string (x); };

        Function<std::string()> outer = [f = std::move (inner)]() mutable { return f (7); };
        EXPECT_FALSE (static_cast<bool> (inner));

        // Both moves pass on just the pointer to the heap holder; the lambda, the inner Function
        // and its Tracker stay where they are, so the journal remains empty.
        Function<std::string()> moved (std::move (outer));
        Function<std::string()> movedAgain;
        movedAgain = std::move (moved);

        EXPECT_EQ (movedAgain(), "inner7");
        EXPECT_THROW (outer(), BadFunctionCall);
        EXPECT_TRUE (journal.empty());
    }
    EXPECT_EQ (journal, (std::vector<std::string>{"destroyed inner"}));
}

TEST (Function, AssigningDestroysTheOldCallableOnceAfterTheNewOneIsStored)
{
    // The old callable calls the function from its own destructor: by then the new one must answer.
    struct OldOne
    {
        Function<int()>* target;
        std::vector<std::string>* journal;

        OldOne (Function<int()>* t, std::vector<std::string>* j) : target (t), journal (j) {}
        // Without clearing the journal here, the temporaries in store would report too, the first
        // of them while the function still answers 0.
        OldOne (OldOne&& o) noexcept : target (o.target), journal (o.journal) { o.journal = nullptr; }
        ~OldOne()
        {
            if (journal != nullptr)
                journal->push_back ("old destroyed, function answers " + std::to_string ((*target)()));
        }
        int operator()() const { return 1; }
    };

    std::vector<std::string> journal;
    Function<int()> f = [t = Tracker (journal, "first")] { return 0; };
    f = OldOne (&f, &journal);
    EXPECT_EQ (journal, (std::vector<std::string>{"destroyed first"}));
    EXPECT_EQ (f(), 1);

    // store puts the new holder in place and destroys the previous one on return, so the old
    // destructor's call gets 2. Were the function empty at that moment, BadFunctionCall would
    // leave a destructor and end the program.
    f = [] { return 2; };
    EXPECT_EQ (journal, (std::vector<std::string>{"destroyed first", "old destroyed, function answers 2"}));
    EXPECT_EQ (f(), 2);
}

TEST (Function, ExceptionsFromTheCallablePassThroughAndArgumentsArriveByValue)
{
    Function<void (int)> thrower = [] (int code)
    { throw std::runtime_error ("code " + std::to_string (code)); };
    try
    {
        thrower (5);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "code 5");
    }

    // A shared argument is copied for the call and released afterwards.
    auto shared = std::make_shared<int> (3);
    long seenCount = 0;
    Function<int (std::shared_ptr<int>)> reader = [&seenCount] (std::shared_ptr<int> p)
    {
        seenCount = p.use_count();
        return *p;
    };
    EXPECT_EQ (reader (shared), 3);
    // One count is the caller's pointer, the other the copy made for the call; the wrapper's inner
    // layers forward that copy by moving it, which adds none.
    EXPECT_EQ (seenCount, 2);
    EXPECT_EQ (shared.use_count(), 1);

    // A move-only result comes back through the wrapper.
    Function<std::unique_ptr<int>()> maker = [] { return std::make_unique<int> (9); };
    EXPECT_EQ (*maker(), 9);
}

TEST (Function, BadFunctionCallIsAStandardExceptionWithoutMessageOfItsOwn)
{
    const BadFunctionCall original;
    const BadFunctionCall copy = original;
    // The text of std::exception is up to the standard library, so it is compared with a fresh
    // one, not with a literal.
    EXPECT_STREQ (copy.what(), std::exception().what());
    const std::exception& asBase = copy;
    EXPECT_NE (dynamic_cast<const BadFunctionCall*> (&asBase), nullptr);
}

} // namespace
