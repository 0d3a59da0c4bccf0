#include <dsp/harvik/PitchExtraction.h>

#include <dsp/vector/VectorLib.h>
#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace Harvik
{
namespace
{
constexpr float twoPi = ostf::MathConstants<float>::twoPi;
constexpr float ln2 = 0.6931472f;
constexpr float whiteningWidth = 0.5f;            // octaves
constexpr float bassHighestFundamental = 1046.6f; // Hz, C6
constexpr int bassNumPartials = 40;
// A frame holds a bass note where the strongest bin of its bass salience, with the bins on either side,
// holds at least this share of the frame's bass salience: 40 to 100 % on a held bass note, 10 to 30 %
// where the low band holds only a kick's falling pitch or the tails of notes.
constexpr float bassNoteShare = 0.4f;
// The partial of a bass note that sounds its major third, two octaves up: a bass note alone reads as
// the major chord on its root, and where the chord part is thin (short chops on 2 and 4) that partial
// sounds in every frame and outweighs the chords' own minor thirds. It is cleared only where the bass
// rules the frame, its strongest treble bin one of the note's lowest partials: where a pad or an
// arpeggio rules, the bin holds their own third as often. (Clearing the 10th partial too, or the 5th
// everywhere, took those thirds from a song with a loud arpeggio; clearing half of it left the thin
// chords major.)
constexpr double bassThirdPartial = 5.0;
constexpr int bassLowPartials = 4;
// Alone, a bass note leaves its 6th partial below its 5th in the treble vector (the harmonic sums take
// its even partials as its octave's). Where its 4th and 6th both stand above its 5th by this much, a
// chord on the bass's root and fifth two octaves up sounds there and the 5th is that chord's own third,
// kept (a loud arpeggio's E7 over an E bass lost a bar of E to Em without it).
constexpr float chordAroundTheThird = 1.1f;

// Treble partials fall off with the square of their number and give up what they explain in
// the same proportion, so upper partials of one note stay available to other notes.
float trebleWeight (int h)
{
    const float n = static_cast<float> (h + 1);
    return 1.0f / (n * n);
}

float trebleRetained (int h)
{
    return 1.0f - trebleWeight (h);
}

void copyPrefix (Vector<float>& out, const Vector<float>& table)
{
    const int n = std::min (out.getLength(), table.getLength());
    std::copy (table.getData(), table.getData() + n, out.getData());
}
} // namespace

float PitchGrid::getLowestFrequency()
{
    return 440.0f * std::pow (2.0f, lowestExponent);
}

float PitchGrid::getBinFrequency (int bin)
{
    return getLowestFrequency() *
           std::pow (2.0f, static_cast<float> (bin) / static_cast<float> (12 * binsPerSemitone));
}

//==============================================================================
void TreblePitchAnalysis::init()
{
    ostfInitCpuDispatch (-1);
    const float lowest = PitchGrid::getLowestFrequency();

    LogFreqSpectrum::Config spectrumConfig;
    spectrumConfig.sampleRate = PitchGrid::sampleRate;
    spectrumConfig.minFrequency = lowest;
    spectrumConfig.numOctaves = PitchGrid::numOctaves;
    spectrumConfig.binsPerSemitone = PitchGrid::binsPerSemitone;
    spectrumConfig.fftSize = PitchGrid::frameLength;
    if (!logFreqSpectrum.init (spectrumConfig))
        throw std::bad_alloc();
    numBins = spectrumConfig.getNumBands();
    spectrum.setSize (numBins, true);

    if (!whitening.init (numBins, whiteningWidth, PitchGrid::binsPerSemitone))
        throw std::bad_alloc();

    IterativeHSS::Config hssConfig (lowest, PitchGrid::binsPerSemitone, numBins);
    hssConfig.salienceWeight = trebleWeight;
    hssConfig.retainedShare = trebleRetained;
    if (harmonicSums.init (hssConfig) != 0)
        throw std::bad_alloc();

    binFrequencies.setSize (numBins, false);
    for (int k = 0; k < numBins; ++k)
        binFrequencies[k] = PitchGrid::getBinFrequency (k);

    work.setSize (numBins, true);
    residual.setSize (numBins, true);
    // A Hann window whose end values are small but not zero: the extreme bins keep a little.
    binWindow.setSize (numBins, false);
    for (int k = 0; k < numBins; ++k)
        binWindow[k] =
            0.5f * (1.0f - std::cos (twoPi * static_cast<float> (k + 1) / static_cast<float> (numBins + 1)));
}

void TreblePitchAnalysis::extract (const Vector<float>& frame, Vector<float>& out)
{
    logFreqSpectrum.process (spectrum, frame);
    if (spectrum.sum() > 0.0f)
        whitening.process (spectrum, spectrum);

    harmonicSums.process (spectrum);
    harmonicSums.getSalience (work);
    harmonicSums.getResidual (residual);
    ostfAdd (work.getData(), residual.getData(), numBins);
    ostfMul (work.getData(), binWindow.getData(), numBins);
    copyPrefix (out, work);
}

//==============================================================================
int findBassNote (const float* salience, int numBins)
{
    if (numBins < 1)
        return -1;
    int note = 0;
    float sum = 0.0f;
    for (int k = 0; k < numBins; ++k)
    {
        sum += salience[k];
        if (salience[k] > salience[note])
            note = k;
    }
    float peak = salience[note];
    if (note > 0)
        peak += salience[note - 1];
    if (note + 1 < numBins)
        peak += salience[note + 1];
    return sum > 0.0f && peak >= bassNoteShare * sum ? note : -1;
}

int PitchExtraction::computeNumBassBins()
{
    const float bins = std::log (PitchGrid::bassLimit / PitchGrid::getLowestFrequency()) *
                       static_cast<float> (12 * PitchGrid::binsPerSemitone) / ln2;
    return static_cast<int> (std::ceil (bins)) + 1;
}

bool PitchExtraction::init()
{
    ostfInitCpuDispatch (-1);
    treblePath.init();
    binsPerSemitone = PitchGrid::binsPerSemitone;
    const int numBins = treblePath.getNumBins();

    IterativeHSS::Config bassConfig (PitchGrid::getLowestFrequency(), binsPerSemitone, numBins);
    bassConfig.minF0 = PitchGrid::getLowestFrequency();
    bassConfig.maxF0 = bassHighestFundamental;
    bassConfig.numPartials = bassNumPartials;
    if (bassHarmonicSums.init (bassConfig) != 0)
        throw std::bad_alloc();

    bassBinFrequencies.setSize (numBins, false);
    bassBinFrequencies.copyFrom (treblePath.getBinFrequencies());
    bassSalience.setSize (numBins, true);
    numBassBins = computeNumBassBins();
    initialised = 1;
    return true;
}

bool PitchExtraction::extract (const Vector<float>& frame, Vector<float>& treble, Vector<float>& bass)
{
    if (initialised == 0)
        return false;
    treblePath.extract (frame, treble);
    bassHarmonicSums.process (treblePath.getWhitenedSpectrum());
    bassHarmonicSums.getSalience (bassSalience);
    const int n = std::min (bass.getLength(), numBassBins);
    std::copy (bassSalience.getData(), bassSalience.getData() + n, bass.getData());
    return true;
}

void removeBassThirds (int bassNote, Vector<float>& treble)
{
    if (bassNote < 0)
        return;
    const auto partialBin = [bassNote] (double partial)
    {
        return bassNote +
               static_cast<int> (std::lround (12.0 * PitchGrid::binsPerSemitone * std::log2 (partial)));
    };
    int top = 0;
    for (int k = 1; k < treble.getLength(); ++k)
        if (treble[k] > treble[top])
            top = k;
    bool bassOnTop = false;
    for (int partial = 1; partial <= bassLowPartials; ++partial)
        bassOnTop = bassOnTop || std::abs (top - partialBin (partial)) <= 1;
    if (!bassOnTop)
        return;
    const int third = partialBin (bassThirdPartial);
    // The strongest bin within a bin either side of a partial.
    const auto level = [&treble] (int centre)
    {
        float strongest = 0.0f;
        for (int k = std::max (centre - 1, 0); k <= centre + 1 && k < treble.getLength(); ++k)
            strongest = std::max (strongest, treble[k]);
        return strongest;
    };
    const float beside = std::min (level (partialBin (4.0)), level (partialBin (6.0)));
    if (beside > chordAroundTheThird * level (third))
        return;
    for (int k = std::max (third - 1, 0); k <= third + 1 && k < treble.getLength(); ++k)
        treble[k] = 0.0f;
}

void PitchExtraction::copyTrebleBinFrequencies (Vector<float>& out) const
{
    copyPrefix (out, treblePath.getBinFrequencies());
}

void PitchExtraction::copyBassBinFrequencies (Vector<float>& out) const
{
    copyPrefix (out, bassBinFrequencies);
}
} // namespace Harvik
