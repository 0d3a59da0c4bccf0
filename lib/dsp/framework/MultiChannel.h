#pragma once

#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/framework/NumElementsSpecification.h>

#include <dsp/vector/Vector.h>
#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel
{

namespace detail
{
/** Element reference of a channel type: a plain reference for sample vectors, the complex vector's own
    element reference otherwise. */
template <class V> struct ChannelTraits
{
    using ElementReference = typename V::template Element<float>;
};
template <class T> struct ChannelTraits<Vector<T>>
{
    using Sample = T;
    using ElementReference = T&;
};

/** Re-points a sample vector at storage it may or may not own. */
template <class T> struct VectorInternals : Vector<T>
{
    static void point (Vector<T>& vector, T* samples, int length, bool owner)
    {
        vector.setSize (0, false); // frees samples the vector owned
        vector.*(&VectorInternals::samples) = samples;
        vector.*(&VectorInternals::length) = length;
        vector.*(&VectorInternals::owner) = owner;
    }
};
} // namespace detail

/** Any multichannel block: a layout and a channel count. */
class MultiChannelBase
{
public:
    MultiChannelBase() = default;
    MultiChannelBase (const MultiChannelBase&) = default;
    MultiChannelBase& operator= (const MultiChannelBase&) = default;
    virtual ~MultiChannelBase() = default;

    virtual int getNumChannels() const = 0;
    virtual bool ownsData() const = 0;

    const MultiChannelLayout& getLayout() const { return *layout; }
    void setLayout (const MultiChannelLayout& newLayout) { layout = &newLayout; }

protected:
    const MultiChannelLayout* layout = &MultiChannelLayout::Empty;
};

/** The channel objects of a multichannel buffer, one per channel, owned. */
template <class V> class SharedMultiChannelData
{
public:
    SharedMultiChannelData() = default;
    SharedMultiChannelData (const SharedMultiChannelData&) = delete;
    SharedMultiChannelData& operator= (const SharedMultiChannelData&) = delete;
    SharedMultiChannelData (SharedMultiChannelData&& other) noexcept
        : numChannels (std::exchange (other.numChannels, 0)), channels (std::move (other.channels))
    {
    }
    SharedMultiChannelData& operator= (SharedMultiChannelData&& other) noexcept
    {
        if (this != &other)
        {
            clear();
            numChannels = std::exchange (other.numChannels, 0);
            channels = std::move (other.channels);
        }
        return *this;
    }
    virtual ~SharedMultiChannelData() { clear(); }

    /** Replaces the channels by count new ones made from the specification, in channel order. */
    void create (int count, const NumElementsSpecification& specification)
    {
        clear();
        std::vector<std::unique_ptr<V>> created;
        for (int i = 0; i < count; ++i)
            created.push_back (NumElementsSpecification::createInstance<V> (specification));
        channels = std::move (created);
        numChannels = std::max (count, 0);
    }

    /** Deletes every channel object; samples are freed only where a channel owns them. */
    void clear()
    {
        channels.clear();
        numChannels = 0;
    }

    int getNumChannels() const { return numChannels; }

    V& getChannel (int index) const
    {
        checkChannelIndex (index);
        return *channels[static_cast<std::size_t> (index)];
    }

    void checkChannelIndex (int index) const
    {
        if (index < 0 || index >= numChannels)
            throw AlgorithmExceptions::InvalidArgument (nullptr, "channel index out of bounds");
    }

private:
    int numChannels = 0;
    std::vector<std::unique_ptr<V>> channels;
};

/** One vector per channel of a layout, all of the same length. A buffer owns its channel data or views
    another buffer's (copies and sections): a view has no reference count and must not outlive, or be used
    after a reallocation of, the buffer it views. */
template <class V, class ElementReference, class Derived> class MultiChannelVector : public MultiChannelBase
{
public:
    using ChannelType = V;
    using ChannelSection = typename V::Section;
    using Data = SharedMultiChannelData<V>;
    class ConstSection;

    /** No channels, the empty layout. */
    MultiChannelVector() { allocate (NumElementsSpecification (0)); }

    MultiChannelVector (const MultiChannelLayout& channelLayout,
                        const NumElementsSpecification& specification)
    {
        layout = &channelLayout;
        allocate (specification);
    }

    /** Wraps caller-supplied channel arrays of count samples each; they are freed only when
        takeOwnership is set, and must then come from ostfMalloc. */
    template <class Sample, class = std::enable_if_t<std::is_same_v<V, Vector<Sample>>>>
    MultiChannelVector (const MultiChannelLayout& channelLayout, int count, Sample* const* channelPointers,
                        bool takeOwnership)
        : MultiChannelVector()
    {
        setChannelPointers (channelLayout, count, channelPointers, takeOwnership);
    }

    /** A view: the same layout, data, offset and length; no samples are copied. */
    MultiChannelVector (const MultiChannelVector& other)
        : MultiChannelBase (other), data (other.data), offset (other.offset), length (other.length)
    {
    }

    /** Hands over owned channels; a moved view stays a view. */
    MultiChannelVector (MultiChannelVector&& other) noexcept
        : MultiChannelBase (other), ownData (std::move (other.ownData)),
          data (other.data == &other.ownData ? &ownData : other.data), offset (other.offset),
          length (other.length)
    {
        other.offset = 0;
        other.length = 0;
    }

    /** Becomes a view of the other's data (its own channels are released unless they are what it views). */
    MultiChannelVector& operator= (const MultiChannelVector& other)
    {
        if (this == &other)
            return *this;
        if (other.data != &ownData)
            ownData.clear();
        layout = other.layout;
        data = other.data;
        offset = other.offset;
        length = other.length;
        return *this;
    }

    MultiChannelVector& operator= (MultiChannelVector&& other) noexcept
    {
        if (this == &other)
            return *this;
        const bool otherOwns = other.data == &other.ownData;
        if (other.data != &ownData)
            ownData = std::move (other.ownData);
        layout = other.layout;
        data = otherOwns ? &ownData : other.data;
        offset = std::exchange (other.offset, 0);
        length = std::exchange (other.length, 0);
        return *this;
    }

    ~MultiChannelVector() override = default;

    int getNumChannels() const override { return data->getNumChannels(); }
    bool ownsData() const override { return data == &ownData; }

    int getLength() const { return length; }
    int getOffset() const { return offset; }
    const Data& getData() const { return *data; }

    /** Makes this buffer own one channel per layout channel of the fixed count of the specification. The
        present channels and their samples stay when the shape is unchanged (or the count is 0, as when host
        arrays are wrapped). Throws InvalidState, before changing anything, when the count is not fixed. */
    void allocate (const NumElementsSpecification& specification)
    {
        const int numChannels = layout->getNumChannels();
        const int count = specification.getFixedValue();
        const bool keep = ownData.getNumChannels() == numChannels &&
                          (numChannels <= 0 || count <= 0 || count == ownData.getChannel (0).getLength());
        if (!keep)
            ownData.create (numChannels, specification);
        data = &ownData;
        offset = 0;
        length = numChannels > 0 ? ownData.getChannel (0).getLength() : 0;
    }

    void allocate (const MultiChannelLayout& channelLayout, const NumElementsSpecification& specification)
    {
        layout = &channelLayout;
        allocate (specification);
    }

    /** The channel's samples from the offset on, with the buffer's length; never owns. */
    ChannelSection getChannel (int index) const
    {
        return data->getChannel (index).getSection (offset, length);
    }

    ElementReference getElement (int channel, int index) const
    {
        if constexpr (std::is_reference_v<ElementReference>)
            return data->getChannel (channel)[offset + index];
        else
            return data->getChannel (channel).getElement (offset + index);
    }

    /** A view of sectionLength elements from start. */
    Derived getSection (int start, int sectionLength) const
    {
        if (start < 0)
            throw AlgorithmExceptions::InvalidArgument (this, "start index must be greater or equal than 0");
        if (sectionLength < 0)
            throw AlgorithmExceptions::InvalidArgument (this, "length must be greater or equal than 0");
        if (static_cast<std::int64_t> (start) + sectionLength > length)
            throw AlgorithmExceptions::InvalidArgument (this, "section is out of bounds");
        return makeView (offset + start, sectionLength);
    }

    /** A view of the first sectionLength elements. */
    Derived getSection (int sectionLength) const
    {
        if (sectionLength < 0)
            throw AlgorithmExceptions::InvalidArgument (this, "length must be greater or equal than 0");
        if (sectionLength > length)
            throw AlgorithmExceptions::InvalidArgument (this, "section is out of bounds");
        return makeView (offset, sectionLength);
    }

    /** Copies the samples of the source's view into this buffer's view. */
    void copyFrom (const MultiChannelVector& source)
    {
        if (source.getNumChannels() != getNumChannels())
            throw AlgorithmExceptions::InvalidState (this, "cannot copy: different number of channels");
        if (source.length != length)
            throw AlgorithmExceptions::InvalidState (this, "cannot copy: different number of elements");
        if (source.layout != layout)
            throw AlgorithmExceptions::InvalidState (this, "cannot copy: different channel layouts");
        if (length <= 0)
            return;
        for (int i = 0; i < getNumChannels(); ++i)
        {
            const auto* from = source.data->getChannel (i).getData() + source.offset;
            std::copy (from, from + length, data->getChannel (i).getData() + offset);
        }
    }

    /** Writes each channel's address at the offset; count must equal the channel count. */
    template <class Sample> void getChannelPointers (Sample** pointers, int count) const
    {
        static_assert (std::is_same_v<V, Vector<std::remove_const_t<Sample>>>, "sample vectors only");
        if (count != getNumChannels())
            throw AlgorithmExceptions::InvalidState (
                this, "cannot fill double pointer array: different number of channels");
        for (int i = 0; i < count; ++i)
            pointers[i] = data->getChannel (i).getData() + offset;
    }

    /** Wraps caller-supplied channel arrays, one per layout channel, of count samples each (the host's audio
        arrays, typically without ownership). Without an array the channels are left empty and the length
        is 0. */
    template <class Sample, class = std::enable_if_t<std::is_same_v<V, Vector<Sample>>>>
    void setChannelPointers (const MultiChannelLayout& channelLayout, int count,
                             Sample* const* channelPointers, bool takeOwnership)
    {
        layout = &channelLayout;
        allocate (NumElementsSpecification (0));
        const int numChannels = ownData.getNumChannels();
        for (int i = 0; i < numChannels; ++i)
        {
            auto& channel = ownData.getChannel (i);
            if (channelPointers != nullptr)
                detail::VectorInternals<Sample>::point (channel, channelPointers[i], count, takeOwnership);
            else
                detail::VectorInternals<Sample>::point (channel, nullptr, 0, false);
        }
        offset = 0;
        length = channelPointers != nullptr ? count : 0;
    }

    /** Sets every element of the view in every channel. */
    template <class Sample> void fill (Sample value)
    {
        if (length <= 0)
            return;
        for (int i = 0; i < getNumChannels(); ++i)
        {
            auto* samples = data->getChannel (i).getData() + offset;
            if constexpr (std::is_same_v<V, Vector<float>>)
            {
                std::fill (samples, samples + length, 0.0f);
                ostfAddC (samples, static_cast<float> (value), length);
            }
            else
            {
                std::fill (samples, samples + length, value);
            }
        }
    }

    /** The mean of all channels; the output must have the buffer's length. */
    void downmixToMono (Vector<float>& output) const
    {
        static_assert (std::is_same_v<V, Vector<float>>, "float buffers only");
        if (output.getLength() != length)
            throw std::runtime_error ("Number of samples in of input and output must match.");
        const int numChannels = getNumChannels();
        if (numChannels <= 0 || length <= 0)
            return;
        const float* first = data->getChannel (0).getData() + offset;
        std::copy (first, first + length, output.getData());
        for (int i = 1; i < numChannels; ++i)
            ostfAdd (output.getData(), data->getChannel (i).getData() + offset, length);
        ostfMulC (output.getData(), 1.0f / static_cast<float> (numChannels), length);
    }

private:
    Derived makeView (int viewOffset, int viewLength) const
    {
        Derived view (static_cast<const Derived&> (*this));
        MultiChannelVector& base = view;
        base.offset = viewOffset;
        base.length = viewLength;
        return view;
    }

    Data ownData;
    Data* data = &ownData;
    int offset = 0;
    int length = 0;
};

template <class V>
class MultiChannel
    : public MultiChannelVector<V, typename detail::ChannelTraits<V>::ElementReference, MultiChannel<V>>
{
    using Base = MultiChannelVector<V, typename detail::ChannelTraits<V>::ElementReference, MultiChannel<V>>;

public:
    using Base::Base;
    MultiChannel() = default;
    MultiChannel (const MultiChannel& other) : Base (other) {}
    MultiChannel (MultiChannel&& other) noexcept : Base (std::move (other)) {}
    MultiChannel& operator= (const MultiChannel& other)
    {
        Base::operator= (other);
        return *this;
    }
    MultiChannel& operator= (MultiChannel&& other) noexcept
    {
        Base::operator= (std::move (other));
        return *this;
    }
    ~MultiChannel() override = default;
};

/** A read-only view of a buffer section. */
template <class V, class ElementReference, class Derived>
class MultiChannelVector<V, ElementReference, Derived>::ConstSection : public MultiChannelBase
{
public:
    explicit ConstSection (const Derived& section) : view (section) { layout = &section.getLayout(); }

    int getNumChannels() const override { return view.getNumChannels(); }
    bool ownsData() const override { return false; }

    const Derived& getView() const { return view; }
    operator const Derived&() const { return view; }

private:
    Derived view;
};

} // namespace ostrel
