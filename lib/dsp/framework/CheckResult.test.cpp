/*
 * Checks that the flag and the message list move independently, that joining results keeps message
 * order, and that copies share no list. Most expectations come in pairs, one on the flag and one
 * on the text, because a change to either must not leak into the other. The joined text and the
 * separate entries are both compared where a wrong split could hide behind the same joined string.
 */
#include <dsp/framework/CheckResult.h>

#include <gtest/gtest.h>

using ostrel::CheckResult;

namespace
{
// Turns a missing list into an empty vector so that results compare directly. It hides the
// difference between no list and an empty one, which is why the construction test looks at the
// pointer itself.
std::vector<std::string> messagesOf (const CheckResult& result)
{
    return result.getMessages() != nullptr ? *result.getMessages() : std::vector<std::string>();
}
} // namespace

TEST (CheckResult, ConstructionAddsOnlyNonEmptyMessages)
{
    // An empty text creates no list, yet the failure stands without any explanation.
    const CheckResult failedWithoutMessage (false, "");
    EXPECT_FALSE (failedWithoutMessage.isOk());
    EXPECT_EQ (failedWithoutMessage.getNumMessages(), 0);
    EXPECT_EQ (failedWithoutMessage.getMessages(), nullptr);
    EXPECT_EQ (failedWithoutMessage.getMessage(), "");

    const CheckResult okWithMessage (true, std::string ("note"));
    EXPECT_TRUE (okWithMessage.isOk());
    EXPECT_EQ (messagesOf (okWithMessage), std::vector<std::string> ({"note"}));

    // The list constructor copies what it is given, so here a list exists although it has no
    // entries.
    const CheckResult fromEmptyList (true, CheckResult::Messages{});
    EXPECT_NE (fromEmptyList.getMessages(), nullptr);
    EXPECT_EQ (fromEmptyList.getNumMessages(), 0);

    const CheckResult fromList (false, CheckResult::Messages{"a", "b", "c"});
    EXPECT_EQ (fromList.getMessage(), "a; b; c");
}

TEST (CheckResult, AddMessageKeepsOkAndAddErrorFails)
{
    CheckResult result (true);
    result.addMessage ("info");
    EXPECT_TRUE (result.isOk());
    // The explicit length 12 (5 + 1 + 6) keeps the NUL and the tail inside the string object; a
    // plain literal would already end at "first" and test nothing.
    result.addError (std::string ("first\0hidden", 12));
    EXPECT_FALSE (result.isOk());
    result.addError ("second");
    EXPECT_EQ (messagesOf (result), std::vector<std::string> ({"info", "first", "second"}));
    EXPECT_EQ (result.getMessage(), "info; first; second");
}

TEST (CheckResult, CombineAndMergeJoinFlagsAndAppendMessagesInOrder)
{
    CheckResult combined (true, "m0");
    combined.combine (CheckResult (false, CheckResult::Messages{"m1", "m2"}));
    EXPECT_FALSE (combined.isOk());
    EXPECT_EQ (combined.getMessage(), "m0; m1; m2");

    CheckResult stillOk (true);
    stillOk.combine (CheckResult (true, "note"));
    EXPECT_TRUE (stillOk.isOk());
    EXPECT_EQ (stillOk.getMessage(), "note");

    CheckResult merged (true, "own");
    // The context is put before each incoming message, while the result's own message stays
    // without a prefix.
    merged.merge ("[Outer] a", CheckResult (false, CheckResult::Messages{"m1", "m2"}));
    EXPECT_FALSE (merged.isOk());
    EXPECT_EQ (messagesOf (merged), std::vector<std::string> ({"own", "[Outer] a: m1", "[Outer] a: m2"}));
    EXPECT_EQ (merged.getMessage(), "own; [Outer] a: m1; [Outer] a: m2");

    // With no message to carry the context, "ctx" leaves no trace, but the failure must still come
    // through.
    CheckResult silentFailure (true, "kept");
    silentFailure.merge (std::string ("ctx"), CheckResult (false));
    EXPECT_FALSE (silentFailure.isOk());
    EXPECT_EQ (messagesOf (silentFailure), std::vector<std::string> ({"kept"}));

    CheckResult noMessagesYet (true);
    noMessagesYet.merge ("ctx", CheckResult (true, "m"));
    EXPECT_TRUE (noMessagesYet.isOk());
    EXPECT_EQ (noMessagesYet.getMessage(), "ctx: m");

    // Here source and target are the same list, which doubles once to two entries instead of
    // growing while it is read.
    CheckResult self (false, "x");
    self.combine (self);
    EXPECT_EQ (self.getMessage(), "x; x");
}

TEST (CheckResult, CopiesAreDeep)
{
    CheckResult original (false, "a");
    CheckResult copy (original);
    copy.addError ("b");
    EXPECT_EQ (original.getMessage(), "a");
    EXPECT_EQ (copy.getMessage(), "a; b");

    // Starts as ok so that the later false can only have come from the assignment.
    CheckResult assigned (true);
    assigned = original;
    // Changing the source after the assignment shows that the target has a list of its own.
    original.addError ("c");
    EXPECT_FALSE (assigned.isOk());
    EXPECT_EQ (assigned.getMessage(), "a");
}
