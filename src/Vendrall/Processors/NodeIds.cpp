/*
 * Numbers the nodes of the two graphs at start-up by drawing each constant from a counter that
 * nextId() advances. The namespaces draw from separate counters, so the same number occurs in both
 * and an id means something only together with its graph: midiInput is 2 in the engine and 4 in
 * the live input. Inserting or moving a definition renumbers those that follow it in its
 * namespace.
 */
#include <Vendrall/Processors/NodeIds.h>

namespace ostrel::Vendrall
{
namespace
{
// Constant-initialised, so they hold 1 before any of the dynamic initialisers below runs.
juce::uint32 engineNodeIdCounter = 1;
juce::uint32 liveInputNodeIdCounter = 1;

// Returns the count before the increment, so the first id is 1, and 0, JUCE's invalid node id, is
// not handed out.
NodeId nextId (juce::uint32& counter)
{
    return NodeId{counter++};
}
} // namespace

// Definition order is initialisation order: keep it the declaration order of the header.
namespace EngineNodeIds
{
const NodeId output = nextId (engineNodeIdCounter);
const NodeId midiInput = nextId (engineNodeIdCounter);
const NodeId limiter = nextId (engineNodeIdCounter);
const NodeId songMasker = nextId (engineNodeIdCounter);
const NodeId songFader = nextId (engineNodeIdCounter);
const NodeId focus = nextId (engineNodeIdCounter);
const NodeId filePlayer = nextId (engineNodeIdCounter);
const NodeId metronomeMasker = nextId (engineNodeIdCounter);
const NodeId metronomeFader = nextId (engineNodeIdCounter);
const NodeId metronomeSynth = nextId (engineNodeIdCounter);
const NodeId metronomeSequencePlayer = nextId (engineNodeIdCounter);
const NodeId synthMasker = nextId (engineNodeIdCounter);
const NodeId synthFader = nextId (engineNodeIdCounter);
const NodeId synth = nextId (engineNodeIdCounter);
const NodeId synthSequencePlayer = nextId (engineNodeIdCounter);
const NodeId chordMasker = nextId (engineNodeIdCounter);
const NodeId chordFader = nextId (engineNodeIdCounter);
const NodeId chordPrelistenSynth = nextId (engineNodeIdCounter);
const NodeId chordSequenceFader = nextId (engineNodeIdCounter);
const NodeId chordSequenceSynth = nextId (engineNodeIdCounter);
const NodeId chordSequencePlayer = nextId (engineNodeIdCounter);
} // namespace EngineNodeIds

namespace LiveInputNodeIds
{
// This run starts at 1 again and ends with audioOutput at 5.
const NodeId audioInput = nextId (liveInputNodeIdCounter);
const NodeId fader = nextId (liveInputNodeIdCounter);
const NodeId plugin = nextId (liveInputNodeIdCounter);
const NodeId midiInput = nextId (liveInputNodeIdCounter);
const NodeId audioOutput = nextId (liveInputNodeIdCounter);
} // namespace LiveInputNodeIds
} // namespace ostrel::Vendrall
