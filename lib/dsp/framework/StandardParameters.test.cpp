/*
 * Checks the descriptors and start-up constants against literal expectations. Two tests walk
 * through tables of descriptor references, one for the fixed properties and one for the results of
 * check(); the others read defaults from an empty parameter set and compare the constants. Because
 * keys, condition texts and messages are compared literally, a change of wording in a validator
 * shows up here.
 */
#include <dsp/framework/Parameters.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/StartupConstants.h>

#include <dsp/vector/VectorLib.h>

#include <gtest/gtest.h>

using namespace ostrel;
namespace SP = ostrel::StandardParameters;

// A new descriptor needs its own row here, as nothing enumerates the descriptors automatically.
TEST (StandardParameters, DescriptorsHaveTheirKeysTypesRequirementsAndConditions)
{
    // Rows hold references to the global descriptors, so the checks run on the very objects that
    // the nodes use.
    struct Case
    {
        const ParameterBase& descriptor;
        const char* key;
        const std::type_info& type;
        bool required;
        // The empty string marks a descriptor without a validator.
        const char* condition;
    };
    // typeid refers to an object that lives until the program ends, so the table may keep
    // references to it.
    const auto& layoutType = typeid (ChannelLayoutReference);
    const auto& windowType = typeid (WindowFunction);
    // The window rows expect the null pointer as writeAddress prints it, with 16 digits and no
    // prefix. The layout condition begins with a space that belongs to the text itself.
    const Case cases[] = {
        {SP::harmonicSumMinF0FrequencyInHz, "minF0FrequencyInHz", typeid (float), false, ""},
        {SP::harmonicSumMaxF0FrequencyInHz, "maxF0FrequencyInHz", typeid (float), false, ""},
        {SP::harmonicSumPartialReduction, "partialReduction", typeid (float), false, ""},
        {SP::harmonicSumNumIterations, "numIterations", typeid (int), false, ""},
        {SP::peakPickerSampleRate, "sampleRate", typeid (float), true, ""},
        {SP::peakPickerBlockSize, "blockSize", typeid (int), true, ""},
        {SP::channelLayout, "channelLayout", layoutType, true, ""},
        {SP::hoppingBlockSize, "blockSize", typeid (int), true, "> 0"},
        {SP::hoppingHopSize, "hopSize", typeid (int), true, "> 0"},
        {SP::pullWrapperChannelLayout, "channelLayout", layoutType, true, " is no empty channel layout"},
        {SP::pullWrapperMaxOutputBlockSize, "maxOutputBlockSize", typeid (int), true, "> 0"},
        {SP::pullWrapperOutputBlockSize, "outputBlockSize", typeid (int), true, ""},
        {SP::fftAnalysisWindow, "analysisWindow", windowType, true, "!= 0000000000000000"},
        {SP::fftBlockSize, "blockSize", typeid (int), true, "> 0"},
        {SP::fftNormalizationMethod, "normalizationMethod", typeid (FftNormalizationMethod::Enum), false, ""},
        {SP::fftZeroPadFactor, "zeroPadFactor", typeid (int), false, "> 0"},
        {SP::pushWrapperChannelLayout, "channelLayout", layoutType, true, " is no empty channel layout"},
        {SP::pushWrapperExpectFixedBlockSize, "expectFixedBlockSize", typeid (bool), false, ""},
        {SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, "fixedOrMaxInputAndOutputBlockSize", typeid (int),
         true, "> 0"},
        {SP::delayInSamples, "delayInSamples", typeid (int), false, ">= 0"},
        {SP::multiMonoFloatToComplexChannelLayout, "channelLayout", layoutType, true, ""},
        {SP::multiMonoComplexToFloatChannelLayout, "channelLayout", layoutType, true, ""},
        {SP::fftDomainChannelLayout, "channelLayout", layoutType, true, ""},
        {SP::stereoSeparationSampleRate, "sampleRate", typeid (float), true, ""},
        {SP::monoAmplitudeEstimatorMagnitudeVectorLength, "magnitudeVectorLength", typeid (int), true, "> 0"},
        {SP::overlapAddChannelLayout, "channelLayout", layoutType, true, " is no empty channel layout"},
        {SP::overlapAddBlockSize, "blockSize", typeid (int), true, "> 0"},
        {SP::overlapAddHopSize, "hopSize", typeid (int), true, "> 0"},
        {SP::overlapAddAnalysisWindow, "analysisWindow", windowType, true, "!= 0000000000000000"},
        {SP::overlapAddSynthesisWindow, "synthesisWindow", windowType, true, "!= 0000000000000000"},
        {SP::overlapAddStepBlockSize, "blockSize", typeid (int), true, "> 0"},
        {SP::overlapAddStepHopSize, "hopSize", typeid (int), true, "> 0"},
        {SP::overlapAddStepAnalysisWindow, "analysisWindow", windowType, true, "!= 0000000000000000"},
        {SP::overlapAddStepSynthesisWindow, "synthesisWindow", windowType, true, "!= 0000000000000000"},
    };
    for (const auto& c : cases)
    {
        // Many rows share a key such as blockSize, so the trace narrows a failure down to a key,
        // not always to a single row.
        SCOPED_TRACE (c.key);
        EXPECT_EQ (c.descriptor.getKey(), c.key);
        EXPECT_EQ (c.descriptor.getType(), c.type);
        EXPECT_EQ (c.descriptor.isRequired(), c.required);
        EXPECT_EQ (c.descriptor.getCondition(), c.condition);
    }
    // Same key, distinct objects.
    EXPECT_NE (static_cast<const ParameterBase*> (&SP::hoppingBlockSize), &SP::fftBlockSize);
}

// Reads with no parameter set at all, so each value can come only from the default given in the
// descriptor's definition.
TEST (StandardParameters, MissingOptionalParametersReadTheirDefaults)
{
    // Nodes pass themselves as the second argument of getValue; no node takes part here, hence
    // nullptr.
    const Parameters empty;
    EXPECT_EQ (empty.getValue (SP::fftZeroPadFactor, nullptr), 1);
    EXPECT_EQ (empty.getValue (SP::delayInSamples, nullptr), 0);
    EXPECT_EQ (empty.getValue (SP::harmonicSumNumIterations, nullptr), 30);
    EXPECT_EQ (empty.getValue (SP::harmonicSumPartialReduction, nullptr), 0.5f);
    EXPECT_EQ (empty.getValue (SP::harmonicSumMinF0FrequencyInHz, nullptr), 20.0f);
    EXPECT_EQ (empty.getValue (SP::harmonicSumMaxF0FrequencyInHz, nullptr), 5000.0f);
    // ASSERT ends the test on a null default, so that the next line never dereferences it.
    ASSERT_NE (SP::fftNormalizationMethod.getDefaultValue(), nullptr);
    EXPECT_EQ (*SP::fftNormalizationMethod.getDefaultValue(), FftNormalizationMethod::None);
    ASSERT_NE (SP::pushWrapperExpectFixedBlockSize.getDefaultValue(), nullptr);
    EXPECT_FALSE (*SP::pushWrapperExpectFixedBlockSize.getDefaultValue());
}

// Covers both sides of each numeric bound: for "> 0" the value 0 fails and 1 passes, for ">= 0"
// the value -1 fails and 0 passes.
TEST (StandardParameters, ValidatorsRejectWhatTheNodesCannotUse)
{
    // The value is type-erased because one table mixes integers, layouts and window functions.
    struct Case
    {
        const ParameterBase& descriptor;
        any value;
        bool ok;
        // Must be empty for an accepted value, since the message is compared in both cases.
        std::string message;
    };
    // The four block sizes share a key but are separate objects with separate validators, so each
    // is tried with 0.
    const Case cases[] = {
        {SP::hoppingBlockSize, any (0), false, "value: 0; violated condition: > 0"},
        {SP::fftBlockSize, any (0), false, "value: 0; violated condition: > 0"},
        {SP::overlapAddBlockSize, any (0), false, "value: 0; violated condition: > 0"},
        {SP::overlapAddStepBlockSize, any (0), false, "value: 0; violated condition: > 0"},
        {SP::hoppingBlockSize, any (1), true, ""},
        {SP::delayInSamples, any (0), true, ""},
        {SP::delayInSamples, any (-1), false, "value: -1; violated condition: >= 0"},
        {SP::pushWrapperChannelLayout, any (ChannelLayoutReference (SurroundChannelLayout::Stereo)), true,
         ""},
        {SP::fftAnalysisWindow, any (WindowFunction (hannWindow)), true, ""},
        {SP::fftAnalysisWindow, any (WindowFunction (nullptr)), false,
         "value: 0000000000000000; violated condition: != 0000000000000000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.descriptor.getKey());
        const CheckResult result = c.descriptor.check (c.value);
        EXPECT_EQ (result.isOk(), c.ok);
        EXPECT_EQ (result.getMessage(), c.message);
    }
    // The empty layout is tested outside the table because its message contains the address of the
    // layout, which is not known in advance.
    const ParameterBase* layoutDescriptors[] = {&SP::pushWrapperChannelLayout, &SP::pullWrapperChannelLayout,
                                                &SP::overlapAddChannelLayout};
    for (const ParameterBase* layoutDescriptor : layoutDescriptors)
    {
        const CheckResult result =
            layoutDescriptor->check (any (ChannelLayoutReference (MultiChannelLayout::Empty)));
        EXPECT_FALSE (result.isOk());
        // Only the fixed end of the message is searched for. The two spaces are intended: one
        // follows the colon, the other starts the condition text.
        EXPECT_NE (result.getMessage().find ("; violated condition:  is no empty channel layout"),
                   std::string::npos);
    }
}

TEST (StartupConstants, ValuesAndKernelDispatch)
{
    // The dispatch call in StandardParameters.cpp runs during static initialisation, so the level
    // is expected to be set before a test body starts.
    EXPECT_GE (ostfGetCpuLevel(), 0);
    EXPECT_FALSE (StartupConstants::emptyValue.hasValue());
    EXPECT_EQ (StartupConstants::buildDate, "Oct 17 2023");
    // Allows a few units in the last place, as the constant comes from std::log and the
    // expectation from a rounded literal. The two band limits below are exactly representable and
    // are compared exactly.
    EXPECT_FLOAT_EQ (StartupConstants::ln2, 0.6931472f);
    EXPECT_EQ (StartupConstants::focusFrequencyRange.lower, 50.0);
    EXPECT_EQ (StartupConstants::focusFrequencyRange.upper, 8000.0);
    EXPECT_EQ (qualifiedNameSeparator, "::");
}
