#pragma once

#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/CheckResult.h>
#include <dsp/framework/MultiChannel.h>
#include <dsp/framework/NumElementsSpecification.h>
#include <dsp/framework/Optional.h>

#include <sstream>
#include <string>

class ComplexVector;

namespace ostrel
{

/** What blocks of type T an algorithm accepts or produces. Defined here for multichannel buffers; other
    block types (the peak spectrum) specialise it where they are defined. */
template <class T> class Specification;

/** Element count per channel, channel count, and optionally a demanded layout. */
template <class V> class Specification<MultiChannel<V>>
{
public:
    using BufferType = MultiChannel<V>;

    NumElementsSpecification elements;
    NumElementsSpecification channels;
    optional<const MultiChannelLayout*> layout;

    /** Unconstrained: any count, any channels, no layout. */
    Specification() = default;

    bool specifiesChannels() const { return channels.isFixed() || hasLayout(); }

    /** The layout of a block made from this specification: the generic layout of a fixed channel count
        (even when a layout is present too), else the layout; throws InvalidState when neither is set. */
    const MultiChannelLayout& getChannelLayout() const
    {
        if (channels.isFixed())
            return MultiChannelLayout::getGenericLayout (
                static_cast<unsigned int> (channels.getFixedValue()));
        if (hasLayout())
            return *layout.value();
        throw AlgorithmExceptions::InvalidState (
            this, "either a channel layout or a fixed number of channels must be set");
    }

    void allocate (BufferType& buffer) const { buffer.allocate (getChannelLayout(), elements); }

    /** Checks the channel count (when fixed), else the layout (when a specific one is demanded), then the
        length of every channel. */
    CheckResult check (const BufferType& buffer) const
    {
        CheckResult result (true);
        bool channelCountFailed = false;
        if (channels.isFixed())
        {
            const int actual = buffer.getLayout().getNumChannels();
            if (actual != channels.getFixedValue())
            {
                std::ostringstream message;
                message << "actual number of channels: " << actual
                        << "; specified number of channels: " << channels;
                result.addError (message.str());
                channelCountFailed = true;
            }
        }
        if (!channelCountFailed && hasLayout())
        {
            const MultiChannelLayout& demanded = *layout.value();
            if (!demanded.isGeneric() && demanded.getNumChannels() > 0 && demanded != buffer.getLayout())
                result.addError ("actual channel layout: " + buffer.getLayout().getName() +
                                 "; specified channel layout: " + demanded.getName());
        }
        for (int i = 0; i < buffer.getNumChannels(); ++i)
            result.combine (elements.check (buffer.getLength()));
        return result;
    }

    /** Narrows this specification by another; throws InvalidArgument when they cannot meet. */
    void intersectWith (const Specification& other)
    {
        CheckResult result = elements.checkCompatibility (other.elements);
        if (specifiesChannels() || other.specifiesChannels())
        {
            result.merge ("number of channels does not match", channels.checkCompatibility (other.channels));
            if (hasLayout() && other.hasLayout() && *layout.value() != *other.layout.value())
                result.addError ("channel layout does not match");
        }
        if (!result.isOk())
            throw AlgorithmExceptions::InvalidArgument (this, "these specifications are not compatible");

        elements.intersectWith (other.elements);
        if (other.specifiesChannels() && (!specifiesChannels() || !other.getChannelLayout().isGeneric()))
        {
            channels = other.channels;
            layout = other.layout;
            return;
        }
        if (!hasLayout())
            channels.intersectWith (other.channels);
    }

private:
    bool hasLayout() const { return layout.hasValue() && layout.value() != nullptr; }
};

/** The specification type of a block type: element counts for vectors, Specification otherwise. */
template <class T> struct SpecificationTypeOf
{
    using type = Specification<T>;
};
template <class T> struct SpecificationTypeOf<Vector<T>>
{
    using type = NumElementsSpecification;
};
template <> struct SpecificationTypeOf<ComplexVector>
{
    using type = NumElementsSpecification;
};

template <class T> using SpecificationOf = typename SpecificationTypeOf<T>::type;

} // namespace ostrel
