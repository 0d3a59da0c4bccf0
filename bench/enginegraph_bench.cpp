// One 512-sample block at 44.1 kHz of the engine graph with every chain active (song through the
// stretcher and the active focus, metronome, notes, both chord sources), beside the same
// processors called by hand in the graph's render order on buffers of their own and summed into
// the limiter. Target: the graph within 1.3x of the processors by hand.

#include <Vendrall/Engine/Playback/EngineProcessor.h>
#include <Vendrall/Processors/FaderProcessor.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/FocusProcessor.h>
#include <Vendrall/Processors/LimiterProcessor.h>
#include <Vendrall/Processors/MidiSequencePlayer.h>
#include <Vendrall/Processors/PlayBoundsMasker.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <Vendrall/Processors/Synth.h>
#include <dsp/vector/testing/TestSignals.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace ostrel::Vendrall;
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// Both benchmarks pass the address of this reader to their player, so it must outlive them. A
// function-local static does, and it also means the noise is generated once, on the first call.
testing::MemoryReaderFactory& song()
{
    static testing::MemoryReaderFactory reader = []
    {
        // 20 * 44100 = 882000 samples, which matches the 20-second play range used by both
        // benchmarks. The same noise goes to both channels.
        const auto x =
            ostftest::noise (ostftest::Noise().seeded (5).gain (0.3f), 20 * static_cast<size_t> (kRate));
        juce::AudioBuffer<float> b (2, static_cast<int> (x.size()));
        for (int c = 0; c < 2; ++c)
            b.copyFrom (c, 0, x.data(), b.getNumSamples());
        return testing::MemoryReaderFactory (std::move (b), kRate);
    }();
    return reader;
}

// A note every eighth of a second on channel `channel` for twenty seconds.
juce::MidiMessageSequence notes (int channel, int base)
{
    juce::MidiMessageSequence s;
    // 160 notes at 0.125 s spacing fill exactly 20 s, the length of the song.
    for (int i = 0; i < 160; ++i)
    {
        // The pitch cycles through seven neighbouring notes: base 60 gives 60 to 66, then 60
        // again. Each note ends 0.1 s after it starts, leaving 25 ms before the next one, so notes
        // do not overlap.
        s.addEvent (juce::MidiMessage::noteOn (channel, base + i % 7, 0.8f), i * 0.125);
        s.addEvent (juce::MidiMessage::noteOff (channel, base + i % 7), i * 0.125 + 0.1);
    }
    // Links each note-on to its note-off. It has to follow the last addEvent, since adding events
    // does not pair them.
    s.updateMatchedPairs();
    return s;
}

// 80 clicks at 0.25 s spacing cover 20 s. The second value is 1 on every fourth click and 2
// otherwise: 0.0 gets 1, 0.25 to 0.75 get 2, and 1.0 gets 1 again.
std::vector<EngineProcessor::Click> clicks()
{
    std::vector<EngineProcessor::Click> c;
    for (int i = 0; i < 80; ++i)
        c.push_back ({i * 0.25, i % 4 == 0 ? 1 : 2});
    return c;
}

void graph (benchmark::State& state)
{
    // Declared first so that it is destroyed last: JUCE's message manager has to exist for as long
    // as the processors below do.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    EngineProcessor g;
    g.setReaderFactory (&song());
    g.prepareToPlay (kRate, kBlock);
    g.setFocusMode (2);
    g.setMetronomeClicks (clicks(), 2);
    g.setMetronomeResolution (6);
    g.setMetronomeEnabled (true);
    g.setSynthSequence (notes (1, 60));
    g.setChordSequence (notes (3, 48));
    g.setPlayRange (0.0, 20.0, true);
    // Playback starts only after the reader, sequences and range are in place, and before the
    // timed loop, so every measured block follows a complete setup.
    g.setPlaying (true);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // The buffer is reused, so messages left from the previous block must not be fed in again.
        midi.clear();
        g.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

void byHand (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    FilePlayerProcessor player;
    FocusProcessor focus;
    FaderProcessor songFader, metronomeFader, synthFader, chordFader, chordSequenceFader;
    PlayBoundsMasker songMasker, metronomeMasker, synthMasker, chordMasker;
    Synth metronomeSynth, synth, prelistenSynth, chordSynth;
    MidiSequencePlayer metronomePlayer, synthPlayer, chordPlayer;
    LimiterProcessor limiter;
    // The element type is spelled out because the pointers have different classes, from which no
    // common type could be deduced.
    for (juce::AudioProcessor* p : std::initializer_list<juce::AudioProcessor*>{
             &player, &focus, &songFader, &metronomeFader, &synthFader, &chordFader, &chordSequenceFader,
             &songMasker, &metronomeMasker, &synthMasker, &chordMasker, &metronomeSynth, &synth,
             &prelistenSynth, &chordSynth, &metronomePlayer, &synthPlayer, &chordPlayer, &limiter})
    {
        // The file player doubles as the play head for every processor, itself included, so they
        // all read their position from one transport. A processor added to this benchmark must
        // join the list, or it is neither prepared nor in step with the song.
        p->setPlayHead (&player);
        p->prepareToPlay (kRate, kBlock);
    }
    player.setReaderFactory (&song());
    player.setPlayBounds (0.0, 20.0);
    for (auto* m : {&songMasker, &synthMasker, &chordMasker})
        m->setBounds (0.0, 20.0);
    // The lowest double leaves this mask open towards the start: the metronome is bounded only by
    // the end at 20 s, while the other three maskers also begin at 0.
    metronomeMasker.setBounds (std::numeric_limits<double>::lowest(), 20.0);
    // Takes the same clicks, 2 and 6 that the graph benchmark hands to its setters; change both
    // places together or the two runs no longer do equal work.
    metronomePlayer.setSequence (EngineProcessor::makeMetronomeSequence (clicks(), 2, 6, 1.0));
    synthPlayer.setSequence (notes (1, 60));
    chordPlayer.setSequence (notes (3, 48));
    player.setPlaying (true);

    juce::AudioBuffer<float> songBuffer (2, kBlock), metronome (2, kBlock), notesBuffer (2, kBlock),
        chordBuffer (2, kBlock), chordSequenceBuffer (2, kBlock);
    // midi carries notes from a sequence player to its synth; none is the empty buffer given to
    // stages that need no notes.
    juce::MidiBuffer midi, none;
    // Runs one sequence player into one synth: the player puts the block's messages into midi and
    // the synth renders them into b. The chains share midi, so it is cleared first; otherwise one
    // chain's notes would sound in the next synth. The parameter player hides the file player of
    // the same name.
    auto chain = [&midi] (MidiSequencePlayer& player, Synth& s, juce::AudioBuffer<float>& b)
    {
        midi.clear();
        b.clear();
        player.processBlock (b, midi);
        s.processBlock (b, midi);
    };
    for (auto _ : state)
    {
        songBuffer.clear();
        player.processBlock (songBuffer, none);
        songMasker.processBlock (songBuffer, none);
        focus.processBlock (songBuffer, none);
        songFader.processBlock (songBuffer, none);
        chain (metronomePlayer, metronomeSynth, metronome);
        metronomeFader.processBlock (metronome, none);
        metronomeMasker.processBlock (metronome, none);
        chain (synthPlayer, synth, notesBuffer);
        synthFader.processBlock (notesBuffer, none);
        synthMasker.processBlock (notesBuffer, none);
        // The prelisten synth gets no notes but still runs, so its idle cost is counted. Its
        // output and the chord sequence are added before chordFader, so that fader acts on both,
        // while chordSequenceFader acts on the sequence alone.
        chordBuffer.clear();
        prelistenSynth.processBlock (chordBuffer, none);
        chain (chordPlayer, chordSynth, chordSequenceBuffer);
        chordSequenceFader.processBlock (chordSequenceBuffer, none);
        for (int c = 0; c < 2; ++c)
            chordBuffer.addFrom (c, 0, chordSequenceBuffer, c, 0, kBlock);
        chordFader.processBlock (chordBuffer, none);
        chordMasker.processBlock (chordBuffer, none);
        // The other three sources are added onto the song in place, so the limiter sees the full
        // mix.
        for (int c = 0; c < 2; ++c)
        {
            songBuffer.addFrom (c, 0, metronome, c, 0, kBlock);
            songBuffer.addFrom (c, 0, notesBuffer, c, 0, kBlock);
            songBuffer.addFrom (c, 0, chordBuffer, c, 0, kBlock);
        }
        limiter.processBlock (songBuffer, none);
        benchmark::DoNotOptimize (songBuffer.getReadPointer (0));
    }
}
} // namespace

// Times are per block in microseconds. A block lasts 512 / 44100 s, about 11610 microseconds,
// which is the limit for real-time playback. Each case runs for at least two seconds.
BENCHMARK (graph)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (byHand)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
