/*
 * Ties each supported pair of input and output types to its channel layout parameter and
 * instantiates the wrapper for these three pairs.
 */
#include <dsp/framework/MultiMonoAlgorithmWrapper.h>

#include <dsp/framework/StandardParameters.h>

namespace ostrel
{

namespace detail
{
template <> const Parameter<ChannelLayoutReference>& multiMonoChannelLayout<Vector<float>, Vector<float>>()
{
    return StandardParameters::channelLayout;
}
template <> const Parameter<ChannelLayoutReference>& multiMonoChannelLayout<Vector<float>, ComplexVector>()
{
    return StandardParameters::multiMonoFloatToComplexChannelLayout;
}
template <> const Parameter<ChannelLayoutReference>& multiMonoChannelLayout<ComplexVector, Vector<float>>()
{
    return StandardParameters::multiMonoComplexToFloatChannelLayout;
}
} // namespace detail

// These match the extern template declarations in the header, which keep other translation units
// from instantiating the class implicitly; a pair missing here would fail to link.
template class MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>;
template class MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector>;
template class MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>>;

} // namespace ostrel
