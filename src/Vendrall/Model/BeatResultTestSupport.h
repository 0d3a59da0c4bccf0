#pragma once

// The analysis processor's tests read stored beat results back from their blocks.

#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall::Model::modeltest
{
inline BeatsSectionsAndChordsProcessor::BeatResultPtr readBlock (const juce::MemoryBlock& block)
{
    return BeatsSectionsAndChordsProcessor::readResult (&block);
}
} // namespace ostrel::Vendrall::Model::modeltest
