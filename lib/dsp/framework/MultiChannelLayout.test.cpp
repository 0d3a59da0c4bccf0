/*
 * Checks how channel layouts are built, looked up and compared. Generic layouts are taken from the
 * process-wide registry, at first from one thread and then from eight at once, and object
 * addresses show whether the same count leads to the same object. Further tests provoke the
 * exceptions for bad counts and indices, walk a table of the predefined surround layouts, and
 * compare a copy with its source. Since layouts are equal only when they are the same object,
 * contents are checked through the getters instead of operator==.
 */
#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/ExceptionTestSupport.h>
#include <dsp/framework/MultiChannelLayout.h>

#include <gtest/gtest.h>

#include <climits>
#include <thread>

using ostrel::MultiChannelLayout;
using ostrel::SurroundChannelLayout;

namespace
{
// Hands the action to textOf for InvalidArgument, so the tests can compare the complete message,
// including the bracketed type name where there is one.
std::string invalidArgumentText (const std::function<void()>& action)
{
    return ostrel::frameworktest::textOf<ostrel::AlgorithmExceptions::InvalidArgument> (action);
}
} // namespace

TEST (MultiChannelLayout, GenericLayoutsComeFromTheRegistryOncePerCount)
{
    const auto& two = MultiChannelLayout::getGenericLayout (2);
    EXPECT_EQ (&two, &MultiChannelLayout::getGenericLayout (2));
    EXPECT_EQ (two, MultiChannelLayout::getGenericLayout (2));
    EXPECT_NE (two, MultiChannelLayout::getGenericLayout (3));
    EXPECT_EQ (two.getName(), "2-channel");
    EXPECT_TRUE (two.isGeneric());
    ASSERT_EQ (two.getNumChannels(), 2);
    EXPECT_EQ (two.getChannelName (0), "Channel 1");
    EXPECT_EQ (two.getChannelShortName (0), "1");
    EXPECT_EQ (two.getChannelName (1), "Channel 2");
    EXPECT_EQ (two.getChannelShortName (1), "2");
    // Stereo also has two channels, but it is a different object, so the two are unequal.
    EXPECT_NE (two, SurroundChannelLayout::Stereo);

    // Built directly, without the registry. Index 11 gives "Channel 12" because names count from 1
    // while indices count from 0.
    const MultiChannelLayout twelve (12);
    EXPECT_EQ (twelve.getName(), "12-channel");
    EXPECT_EQ (twelve.getChannelName (11), "Channel 12");
    EXPECT_EQ (twelve.getChannelShortName (11), "12");
}

TEST (MultiChannelLayout, RegistryHandsTheSameObjectToConcurrentCallers)
{
    static constexpr int numThreads = 8;
    static constexpr unsigned int firstCount = 40; // counts no other test asks for
    static constexpr unsigned int numCounts = 50;
    // Each thread appends only to its own inner vector and the outer one keeps its size, so the
    // threads need no lock here.
    std::vector<std::vector<const MultiChannelLayout*>> seen (numThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [t, &seen]
            {
                for (unsigned int n = firstCount; n < firstCount + numCounts; ++n)
                    seen[static_cast<std::size_t> (t)].push_back (&MultiChannelLayout::getGenericLayout (n));
            });
    // seen may be read only after all writers have finished.
    for (auto& thread : threads)
        thread.join();

    for (unsigned int i = 0; i < numCounts; ++i)
    {
        // A later lookup has to return the object the threads got; the counts run from 40 to 89.
        const auto* expected = &MultiChannelLayout::getGenericLayout (firstCount + i);
        EXPECT_EQ (expected->getNumChannels(), static_cast<int> (firstCount + i));
        for (const auto& perThread : seen)
            EXPECT_EQ (perThread[i], expected) << "count " << firstCount + i;
    }
}

TEST (MultiChannelLayout, InvalidCountsAndIndicesThrow)
{
    EXPECT_EQ (invalidArgumentText ([] { MultiChannelLayout::getGenericLayout (0); }),
               "Invalid argument(s) given: numChannels must be greater than 0");
    // INT_MAX + 1 is above 0 as unsigned but turns negative as an int. The expected text therefore
    // matches the constructor's and carries a type name, unlike the one for 0 above.
    EXPECT_EQ (invalidArgumentText (
                   [] { MultiChannelLayout::getGenericLayout (static_cast<unsigned int> (INT_MAX) + 1u); }),
               "[MultiChannelLayout] Invalid argument(s) given: numChannels must be greater than 0");
    EXPECT_EQ (invalidArgumentText ([] { MultiChannelLayout layout (0); }),
               "[MultiChannelLayout] Invalid argument(s) given: numChannels must be greater than 0");
    EXPECT_EQ (invalidArgumentText ([] { MultiChannelLayout layout (-3); }),
               "[MultiChannelLayout] Invalid argument(s) given: numChannels must be greater than 0");

    const auto& stereo = SurroundChannelLayout::Stereo;
    // The nearest indices on either side of the valid range 0 to 1. The expected prefix names the
    // object's actual class, even for getters inherited from MultiChannelLayout.
    for (int index : {-1, 2})
    {
        EXPECT_EQ (invalidArgumentText ([&] { stereo.getChannelInfo (index); }),
                   "[SurroundChannelLayout] Invalid argument(s) given: invalid channelIndex");
        EXPECT_EQ (invalidArgumentText ([&] { stereo.getChannelName (index); }),
                   "[SurroundChannelLayout] Invalid argument(s) given: invalid channelIndex");
        EXPECT_EQ (invalidArgumentText ([&] { stereo.getChannelShortName (index); }),
                   "[SurroundChannelLayout] Invalid argument(s) given: invalid channelIndex");
        EXPECT_EQ (invalidArgumentText ([&] { stereo.getChannelPosition (index); }),
                   "[SurroundChannelLayout] Invalid argument(s) given: invalid channelIndex");
    }
    EXPECT_EQ (invalidArgumentText ([] { MultiChannelLayout::getGenericLayout (1).getChannelName (1); }),
               "[MultiChannelLayout] Invalid argument(s) given: invalid channelIndex");
}

TEST (MultiChannelLayout, PredefinedLayoutsHaveTheirChannelsAndDirections)
{
    struct Channel
    {
        const char* name;
        const char* shortName;
        bool hasPosition;
        float azimuth;
    };
    struct Case
    {
        const SurroundChannelLayout* layout;
        const char* name;
        std::vector<Channel> channels;
    };
    // Channels are listed in index order. The LFE channel sits at index 3 of 5.1 and has no
    // direction, so "Left surround" is index 3 in 5.0 but 4 in 5.1.
    const Case cases[] = {
        {&SurroundChannelLayout::EmptySurround, "Empty", {}},
        {&SurroundChannelLayout::Mono, "Mono", {{"Center", "C", true, 0.0f}}},
        {&SurroundChannelLayout::Stereo,
         "Stereo",
         {{"Left", "L", true, -30.0f}, {"Right", "R", true, 30.0f}}},
        {&SurroundChannelLayout::LCR,
         "LCR",
         {{"Left", "L", true, -30.0f}, {"Center", "C", true, 0.0f}, {"Right", "R", true, 30.0f}}},
        {&SurroundChannelLayout::Surround50,
         "5.0",
         {{"Left", "L", true, -30.0f},
          {"Right", "R", true, 30.0f},
          {"Center", "C", true, 0.0f},
          {"Left surround", "Ls", true, -110.0f},
          {"Right surround", "Rs", true, 110.0f}}},
        {&SurroundChannelLayout::Surround51,
         "5.1",
         {{"Left", "L", true, -30.0f},
          {"Right", "R", true, 30.0f},
          {"Center", "C", true, 0.0f},
          {"Low frequency effects", "LFE", false, 0.0f},
          {"Left surround", "Ls", true, -110.0f},
          {"Right surround", "Rs", true, 110.0f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.layout->getName(), c.name);
        EXPECT_FALSE (c.layout->isCustom());
        EXPECT_FALSE (c.layout->isGeneric());
        // Has to stop the test on a mismatch, because the loop below uses the layout's count to
        // index the expected channels.
        ASSERT_EQ (c.layout->getNumChannels(), static_cast<int> (c.channels.size()));
        for (int i = 0; i < c.layout->getNumChannels(); ++i)
        {
            const auto& expected = c.channels[static_cast<std::size_t> (i)];
            EXPECT_EQ (c.layout->getChannelName (i), expected.name);
            EXPECT_EQ (c.layout->getChannelShortName (i), expected.shortName);
            const auto& position = c.layout->getChannelPosition (i);
            // Stops before value() is called on an absent position.
            ASSERT_EQ (position.hasValue(), expected.hasPosition) << i;
            if (expected.hasPosition)
            {
                EXPECT_EQ (position.value(), (SurroundChannelLayout::SpeakerPosition{expected.azimuth, 0.0f}))
                    << i;
            }
        }
    }

    EXPECT_EQ (MultiChannelLayout::Empty.getName(), "empty");
    EXPECT_EQ (MultiChannelLayout::Empty.getNumChannels(), 0);
    EXPECT_FALSE (MultiChannelLayout::Empty.isGeneric());
}

TEST (MultiChannelLayout, LayoutsCompareByIdentity)
{
    // Copies only the MultiChannelLayout part. Name and channels carry over, but the new address
    // makes the copy unequal to its source.
    const MultiChannelLayout copy (SurroundChannelLayout::Stereo);
    EXPECT_NE (copy, SurroundChannelLayout::Stereo);
    EXPECT_EQ (copy.getName(), "Stereo");
    EXPECT_EQ (copy.getChannelShortName (1), "R");
    EXPECT_EQ (SurroundChannelLayout::Stereo, SurroundChannelLayout::Stereo);

    // The empty braces give channel 0 an absent position; this constructor, without the flag,
    // yields a custom layout.
    const SurroundChannelLayout custom ("Pair", {{"A", "a"}, {"B", "b"}},
                                        {{}, SurroundChannelLayout::SpeakerPosition{5.0f, 10.0f}});
    EXPECT_TRUE (custom.isCustom());
    EXPECT_FALSE (custom.getChannelPosition (0).hasValue());
    EXPECT_EQ (custom.getChannelPosition (1).value().elevation, 10.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Positions, unlike layouts, compare by value, and NaN is unequal to itself, so even the same
    // object differs from itself.
    const SurroundChannelLayout::SpeakerPosition withNan{nan, 0.0f};
    EXPECT_NE (withNan, withNan);
}
