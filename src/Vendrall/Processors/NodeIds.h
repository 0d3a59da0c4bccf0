#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The fixed node ids of the engine's two processor graphs. Each graph has its own counter that
// starts at 1; the constants take their values from it during static initialisation, in the
// order they are declared here, so the ids are dense and fixed for the run. They are never
// stored, so renumbering between versions is harmless. Use them only once main() has begun.

namespace ostrel::Vendrall
{
using NodeId = juce::AudioProcessorGraph::NodeID;

namespace EngineNodeIds
{
extern const NodeId output;
extern const NodeId midiInput;
extern const NodeId limiter;
extern const NodeId songMasker;
extern const NodeId songFader;
extern const NodeId focus;
extern const NodeId filePlayer;
extern const NodeId metronomeMasker;
extern const NodeId metronomeFader;
extern const NodeId metronomeSynth;
extern const NodeId metronomeSequencePlayer;
extern const NodeId synthMasker;
extern const NodeId synthFader;
extern const NodeId synth;
extern const NodeId synthSequencePlayer;
extern const NodeId chordMasker;
extern const NodeId chordFader;
extern const NodeId chordPrelistenSynth;
extern const NodeId chordSequenceFader;
extern const NodeId chordSequenceSynth;
extern const NodeId chordSequencePlayer;
} // namespace EngineNodeIds

namespace LiveInputNodeIds
{
extern const NodeId audioInput;
extern const NodeId fader;
extern const NodeId plugin;
extern const NodeId midiInput;
extern const NodeId audioOutput;
} // namespace LiveInputNodeIds
} // namespace ostrel::Vendrall
