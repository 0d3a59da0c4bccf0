/*
 * Checks how multichannel buffers share, keep and give up their channels, for float, int and
 * complex vectors. A buffer either owns its channel objects or views another buffer's through a
 * pointer, an offset and a length, so many tests write through one object and read through
 * another. Views keep nothing alive, which is why the owning buffers are declared before their
 * views and outlive them. Refusals are compared by their full message text, which textOf returns,
 * or "nothing thrown" when the call succeeds.
 */
#include <dsp/framework/ExceptionTestSupport.h>
#include <dsp/framework/MultiChannel.h>

#include <dsp/vector/ComplexVector.h>
#include <dsp/vector/VectorLib.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace ostrel;
using ostrel::frameworktest::textOf;
using Buffer = MultiChannel<Vector<float>>;
using IntBuffer = MultiChannel<Vector<int>>;
using Spec = NumElementsSpecification;

namespace
{
// Encodes the position in the value: 103 is channel 1, sample 3. A wrong offset or a swapped
// channel therefore shows up in the number itself.
void fillRamp (Buffer& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getLength(); ++i)
            buffer.getElement (c, i) = static_cast<float> (100 * c + i);
}
} // namespace

// Sample buffers must give plain references, since the tests assign through getElement and expect
// the buffer to change.
static_assert (std::is_same_v<decltype (std::declval<IntBuffer&>().getElement (0, 0)), int&>);
static_assert (std::is_same_v<decltype (std::declval<Buffer&>().getElement (0, 0)), float&>);

TEST (MultiChannel, DefaultBufferIsEmptyAndOwning)
{
    const Buffer buffer;
    EXPECT_EQ (buffer.getNumChannels(), 0);
    EXPECT_EQ (buffer.getLength(), 0);
    EXPECT_EQ (buffer.getLayout(), MultiChannelLayout::Empty);
    // Owning describes where the data pointer leads, not whether there is anything to own: the
    // default constructor allocates with a count of 0 and points at its own, empty channel data.
    EXPECT_TRUE (buffer.ownsData());
}

TEST (MultiChannel, AllocateKeepsSamplesWhileTheShapeStays)
{
    Buffer buffer (SurroundChannelLayout::Stereo, Spec (5));
    ASSERT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getElement (1, 4), 0.0f);
    buffer.getElement (1, 4) = 3.0f;
    // Remembered so that the next check can tell kept storage from new storage that merely holds
    // equal values.
    const float* before = buffer.getChannel (1).getData();

    buffer.allocate (Spec (5));
    EXPECT_EQ (buffer.getElement (1, 4), 3.0f);
    EXPECT_EQ (buffer.getChannel (1).getData(), before);

    // 6 differs from the present length of 5, so the channels are created anew and the 3 written
    // before is gone.
    buffer.allocate (Spec (6));
    EXPECT_EQ (buffer.getLength(), 6);
    EXPECT_EQ (buffer.getElement (1, 4), 0.0f);

    // The length still matches here, but three channels instead of two are enough to force new
    // ones.
    buffer.allocate (SurroundChannelLayout::LCR, Spec (6));
    EXPECT_EQ (buffer.getNumChannels(), 3);

    // A specification made from a minimum and an empty second argument has no fixed value. Reading
    // that value comes before any change to the channels, so the throw leaves the buffer as it
    // was.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> (
                   [&] { buffer.allocate (Spec (Spec (1).getMinimum(), {})); }),
               "[NumElementsSpecification] Instance is in an invalid state: "
               "the number of elements is not set to a fixed value");
    EXPECT_EQ (buffer.getNumChannels(), 3); // unchanged by the refused allocation
    // With three channels, 3 is the first index out of range. The message has no type name in
    // brackets because the index check passes no object to the exception.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidArgument> ([&] { buffer.getChannel (3); }),
               "Invalid argument(s) given: channel index out of bounds");
}

TEST (MultiChannel, CopiesAndSectionsAreViews)
{
    Buffer buffer (SurroundChannelLayout::Stereo, Spec (5));
    fillRamp (buffer);
    // Copying takes over the data pointer and not the samples, so the write through buffer below
    // is visible in copy.
    const Buffer copy (buffer);
    EXPECT_FALSE (copy.ownsData());
    buffer.getElement (0, 1) = -1.0f;
    EXPECT_EQ (copy.getElement (0, 1), -1.0f);

    const Buffer section = buffer.getSection (2, 3);
    EXPECT_FALSE (section.ownsData());
    EXPECT_EQ (section.getOffset(), 2);
    EXPECT_EQ (section.getLength(), 3);
    // Index 0 of the section is sample 2 of the channel, hence 100 + 2.
    EXPECT_EQ (section.getElement (1, 0), 102.0f);
    EXPECT_EQ (section.getChannel (1).getLength(), 3);
    EXPECT_EQ (section.getChannel (1)[2], 104.0f);

    // Offsets add up: 2 + 1 = 3, so index 1 of the nested view is sample 4.
    const Buffer nested = section.getSection (1, 2);
    EXPECT_EQ (nested.getOffset(), 3);
    EXPECT_EQ (nested.getElement (1, 1), 104.0f);
    // The overload with one argument keeps the section's offset of 2, so index 1 is sample 3.
    EXPECT_EQ (section.getSection (2).getElement (1, 1), 103.0f);

    // A null detail marks a request that must succeed.
    struct Case
    {
        int start;
        int length;
        const char* detail;
    };
    // Against a length of 5, start 3 with length 3 ends at 6 and is refused, while start 5 with
    // length 0 ends exactly at 5 and gives a valid empty view.
    const Case cases[] = {
        {3, 3, "section is out of bounds"},
        {-1, 0, "start index must be greater or equal than 0"},
        {0, -1, "length must be greater or equal than 0"},
        {5, 0, nullptr},
        {0, 5, nullptr},
    };
    for (const auto& c : cases)
    {
        const std::string result =
            textOf<AlgorithmExceptions::InvalidArgument> ([&] { buffer.getSection (c.start, c.length); });
        if (c.detail == nullptr)
            EXPECT_EQ (result, "nothing thrown");
        else
            EXPECT_EQ (result,
                       std::string ("[MultiChannel<Vector<float>>] Invalid argument(s) given: ") + c.detail);
    }
    // The limit is the section's own length of 3, even though the channels beneath it hold 5
    // samples.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidArgument> ([&] { section.getSection (4); }),
               "[MultiChannel<Vector<float>>] Invalid argument(s) given: section is out of bounds");

    // Holds a view of its own made from section, which still reads the channels of buffer: element
    // 0 is sample 2.
    const Buffer::ConstSection readOnly (section);
    EXPECT_FALSE (readOnly.ownsData());
    EXPECT_EQ (readOnly.getNumChannels(), 2);
    EXPECT_EQ (readOnly.getLayout(), SurroundChannelLayout::Stereo);
    EXPECT_EQ (readOnly.getView().getElement (0, 0), 2.0f);
}

TEST (MultiChannel, MovingAnOwnerHandsOverItsChannels)
{
    Buffer owner (SurroundChannelLayout::Stereo, Spec (4));
    fillRamp (owner);
    // The new buffer must point at its own channel data after the move. Copying the old pointer
    // would leave it looking at the emptied source.
    Buffer moved (std::move (owner));
    EXPECT_TRUE (moved.ownsData());
    EXPECT_EQ (moved.getElement (1, 3), 103.0f);
    // Reading the moved-from buffer is deliberate: the move leaves it with no channels and a
    // length of 0.
    EXPECT_EQ (owner.getNumChannels(), 0);
    EXPECT_EQ (owner.getLength(), 0);

    Buffer assigned;
    // The right side is a temporary view, and a moved view stays a view, so assigned points at the
    // channels of moved and depends on them.
    assigned = moved.getSection (1, 2);
    EXPECT_FALSE (assigned.ownsData());
    EXPECT_EQ (assigned.getElement (1, 0), 101.0f);

    // A buffer narrowed to a view of itself keeps its own channels.
    moved = moved.getSection (2, 2);
    // The assignment sees that the view refers to this buffer's own data and leaves the channels
    // in place. Taking over the temporary's empty channel data instead would have destroyed the
    // samples being viewed.
    EXPECT_TRUE (moved.ownsData());
    EXPECT_EQ (moved.getElement (0, 0), 2.0f);
}

TEST (MultiChannel, CopyFromChecksShapeAndLayout)
{
    Buffer source (SurroundChannelLayout::Stereo, Spec (6));
    fillRamp (source);
    Buffer target (SurroundChannelLayout::Stereo, Spec (3));
    // Only the lengths of the two views have to agree, so 3 samples from the middle of 6 fit a
    // buffer of 3.
    target.copyFrom (source.getSection (2, 3));
    EXPECT_EQ (target.getElement (0, 0), 2.0f);
    EXPECT_EQ (target.getElement (1, 2), 104.0f);

    Buffer intoSection (SurroundChannelLayout::Stereo, Spec (6));
    // The section is a temporary, but its writes land in the channels of intoSection. Sample 3
    // receives the target's first value, 102, and sample 2 just before it stays 0.
    intoSection.getSection (3, 3).copyFrom (target);
    EXPECT_EQ (intoSection.getElement (1, 3), 102.0f);
    EXPECT_EQ (intoSection.getElement (1, 2), 0.0f);

    // Two channels of three samples, like target, so only the layout check can refuse it. The mono
    // buffer differs in layout too, but the channel count is compared first.
    const Buffer generic (MultiChannelLayout::getGenericLayout (2), Spec (3));
    const Buffer mono (SurroundChannelLayout::Mono, Spec (3));
    const Buffer longer (SurroundChannelLayout::Stereo, Spec (4));
    struct Case
    {
        const Buffer* from;
        const char* detail;
    };
    const Case cases[] = {
        {&mono, "cannot copy: different number of channels"},
        {&longer, "cannot copy: different number of elements"},
        {&generic, "cannot copy: different channel layouts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { target.copyFrom (*c.from); }),
                   std::string ("[MultiChannel<Vector<float>>] Instance is in an invalid state: ") +
                       c.detail);
}

TEST (MultiChannel, DownmixIsTheMeanOfTheChannels)
{
    Buffer buffer (SurroundChannelLayout::Stereo, Spec (4));
    // The sections are returned by value yet refer to the buffer's samples, so the loop below
    // fills the buffer itself.
    auto left = buffer.getChannel (0);
    auto right = buffer.getChannel (1);
    for (int i = 0; i < 4; ++i)
    {
        left[i] = 1.0f;
        right[i] = 3.0f;
    }
    Vector<float> mono (4);
    buffer.downmixToMono (mono);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (mono[i], 2.0f);

    Buffer three (SurroundChannelLayout::LCR, Spec (2));
    three.fill (1.5f);
    // Makes the second mean (1.5 + 1.5 + 4.5) / 3 = 2.5. The downmix multiplies by 1/3, which a
    // float cannot hold exactly, so the results are compared with a tolerance.
    three.getElement (2, 1) = 4.5f;
    Vector<float> two (2);
    three.getSection (0, 2).downmixToMono (two);
    EXPECT_FLOAT_EQ (two[0], 1.5f);
    EXPECT_FLOAT_EQ (two[1], 2.5f);

    Vector<float> wrong (3);
    EXPECT_EQ (textOf<std::runtime_error> ([&] { buffer.downmixToMono (wrong); }),
               "Number of samples in of input and output must match.");
}

TEST (MultiChannel, WrapsAndHandsOutChannelPointers)
{
    float leftSamples[4] = {1, 2, 3, 4};
    float rightSamples[4] = {5, 6, 7, 8};
    float* host[2] = {leftSamples, rightSamples};
    // Ownership must stay off here: the arrays live on the stack and must not be freed with the
    // buffer.
    Buffer wrapped (SurroundChannelLayout::Stereo, 4, host, false);
    // True although the samples belong to the caller: ownsData speaks of the channel objects,
    // which the buffer made itself.
    EXPECT_TRUE (wrapped.ownsData());
    EXPECT_EQ (wrapped.getLength(), 4);
    EXPECT_EQ (wrapped.getElement (1, 2), 7.0f);
    // Covers samples 1 and 2 of both host arrays; sample 3 lies past the section and keeps its 8.
    wrapped.getSection (1, 2).fill (0.5f);
    EXPECT_EQ (leftSamples[1], 0.5f);
    EXPECT_EQ (rightSamples[2], 0.5f);
    EXPECT_EQ (rightSamples[3], 8.0f);

    const Buffer section = wrapped.getSection (1, 3);
    float* pointers[2] = {};
    section.getChannelPointers (pointers, 2);
    // The addresses include the section's offset of 1, not the start of the host arrays.
    EXPECT_EQ (pointers[0], leftSamples + 1);
    EXPECT_EQ (pointers[1], rightSamples + 1);
    // One slot for two channels is refused before anything is written to the array.
    float* one[1] = {};
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { section.getChannelPointers (one, 1); }),
               "[MultiChannel<Vector<float>>] Instance is in an invalid state: "
               "cannot fill double pointer array: different number of channels");

    // The next host block: same channel objects, new arrays.
    float next[2][3] = {{9, 9, 9}, {8, 8, 8}};
    float* nextHost[2] = {next[0], next[1]};
    // The channel count is still 2, so the channel objects are kept and only pointed at the new
    // arrays, while layout and length change.
    wrapped.setChannelPointers (MultiChannelLayout::getGenericLayout (2), 3, nextHost, false);
    EXPECT_EQ (wrapped.getLayout(), MultiChannelLayout::getGenericLayout (2));
    EXPECT_EQ (wrapped.getLength(), 3);
    EXPECT_EQ (wrapped.getElement (1, 0), 8.0f);

    // Without arrays the channels are empty and so is the buffer.
    wrapped.setChannelPointers<float> (SurroundChannelLayout::Stereo, 3, nullptr, false);
    // Without arrays the count of 3 is ignored, but the channel count still follows the layout.
    // The call names float because a null pointer gives no sample type to deduce.
    EXPECT_EQ (wrapped.getLength(), 0);
    EXPECT_EQ (wrapped.getNumChannels(), 2);
    EXPECT_EQ (wrapped.getChannel (0).getData(), nullptr);

    // Owned arrays come from the vector library and go back to it with the buffer.
    auto* owned = static_cast<float*> (ostfMalloc (3 * sizeof (float), 8));
    owned[2] = 6.0f;
    float* ownedHost[1] = {owned};
    {
        // Takes over the array and frees it at the end of this block, so owned must not be used or
        // freed afterwards.
        Buffer owning (SurroundChannelLayout::Mono, 3, ownedHost, true);
        EXPECT_EQ (owning.getElement (0, 2), 6.0f);
        // Sample ownership is recorded in each channel vector, so it is asked there and not
        // through ownsData.
        EXPECT_TRUE (owning.getData().getChannel (0).isOwner());
    }
}

TEST (MultiChannel, IntegerBuffersFillInPlainArithmetic)
{
    IntBuffer buffer (SurroundChannelLayout::Stereo, Spec (3));
    // Integers are filled directly, whereas float buffers are cleared and then raised by the value
    // through the vector library. The section starts at 1, so sample 0 stays 0.
    buffer.getSection (1, 2).fill (7);
    EXPECT_EQ (buffer.getElement (0, 0), 0);
    EXPECT_EQ (buffer.getElement (1, 2), 7);
    int* pointers[2] = {};
    buffer.getChannelPointers (pointers, 2);
    EXPECT_EQ (pointers[1][1], 7);
}

using ComplexBuffer = MultiChannel<ComplexVector>;
// A complex element is no plain reference but an object returned by value, holding one pointer
// each to the real and imaginary parts.
static_assert (std::is_same_v<decltype (std::declval<ComplexBuffer&>().getElement (0, 0)),
                              ComplexVector::Element<float>>);

TEST (MultiChannel, ComplexBuffersHandOutComplexSectionsAndElements)
{
    ComplexBuffer spectrum (SurroundChannelLayout::Stereo, Spec (5));
    ASSERT_EQ (spectrum.getNumChannels(), 2);
    EXPECT_EQ (spectrum.getLength(), 5);
    // Constant only as an object: the pointers inside still lead to the buffer, so the writes
    // below change the spectrum.
    const auto element = spectrum.getElement (1, 3);
    EXPECT_EQ (*element.re, 0.0f);
    *element.re = 2.0f;
    *element.im = -1.0f;

    const ComplexBuffer upper = spectrum.getSection (2, 3);
    EXPECT_FALSE (upper.ownsData());
    const ComplexVector::Section channel = upper.getChannel (1);
    EXPECT_EQ (channel.getLength(), 3);
    // Index 1 of a section that starts at 2 is element 3, the one written above.
    EXPECT_EQ (*channel.getElement (1).re, 2.0f);
    EXPECT_EQ (*upper.getElement (1, 1).im, -1.0f);

    spectrum.allocate (Spec (5));
    EXPECT_EQ (*spectrum.getElement (1, 3).re, 2.0f); // same shape: kept
    // Replaces the channels, so upper must not be used from here on: its offset of 2 and length of
    // 3 would reach past the new length of 4.
    spectrum.allocate (Spec (4));
    EXPECT_EQ (*spectrum.getElement (1, 3).re, 0.0f);
}
