/*
 * Runs a core one hop at a time. Input is queued in m_input, a hop's worth is copied into m_work,
 * and the core processes it there in place, so the same rows hold the hop's output afterwards.
 * init comes first, then prime, then processHop for each hop, and flushHop once the input has
 * ended. m_outCount follows the output position, starting at minus the start-up delay, while
 * m_delayOffset corrects the reported input position and delay.
 */
#include <dsp/tensilo/CTensiloV3Direct.h>
#include <dsp/tensilo/CTensiloProV3If.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The stretch search stops after this many rounds or once a round moves it by less than this.
constexpr int kMaxSyncRounds = 256;
constexpr double kSyncTolerance = 0.001;
// Work rows hold this many minRatio-scaled input hops: room for the output of the largest hop.
constexpr double kWorkHops = 1000.0;
} // namespace

CTensiloV3Direct::CTensiloV3Direct (CTensiloCoreBase* core, int numChannels)
    : m_numChannels (numChannels), m_core (core)
{
    ostfInitCpuDispatch (-1);
}

// The core belongs to this object from construction on, so it must come from new and the caller
// must not delete it.
CTensiloV3Direct::~CTensiloV3Direct()
{
    delete m_core;
}

void CTensiloV3Direct::release()
{
    if (m_core != nullptr)
        m_core->release();
}

int CTensiloV3Direct::init()
{
    if (m_core->init() != 0)
        return CTensiloProV3If::kOutOfMemory;
    // The core must be initialised before this point, since the sizes below are asked of it.
    const int maxInput = m_core->getMaxInput();
    // Never longer than the most a hop can yield: a large minRatio once asked for rows of half a
    // billion frames, which took seconds to clear and then failed.
    const double rows =
        std::min (static_cast<double> (m_core->getMinRatio()) * m_core->getInputHop() * kWorkHops,
                  static_cast<double> (m_core->getLargestHopOutput()));
    // The rows carry input as well as output, so they are never shorter than maxInput. With
    // minRatio 0.5 and an input hop of 256 the product is 128000; a largest hop output of 20000
    // cuts it to 20000, and a maxInput of 4096 changes nothing.
    const int workLength = std::max (static_cast<int> (rows), maxInput);
    if (!m_input.init (m_numChannels, maxInput, 0, true))
        return CTensiloProV3If::kOutOfMemory;
    m_work.init (m_numChannels, workLength, true);
    m_core->setOutputCapacity (workLength);
    resetDriver();
    return 0;
}

void CTensiloV3Direct::resetDriver()
{
    m_aux = nullptr;
    m_input.reset (false);
    for (int c = 0; c < m_work.getNumChannels(); ++c)
        ostfZero (m_work[c], m_work.getLength());
    m_flushRemaining = -1;
    m_hopOut = 0;
    m_primed = false;
    m_flushCountPending = true;
    m_delayOffset = 0;
    m_outCount = -getStartDelay();
}

int CTensiloV3Direct::reset()
{
    m_core->reset();
    resetDriver();
    return -getStartDelay();
}

// Moves queued input into the work rows. Missing frames become silence, so a short or empty queue
// still gives a full hop; the count is limited to the row length.
void CTensiloV3Direct::readIntoWork (int count)
{
    count = std::min (count, m_work.getLength());
    const int available = std::min (count, m_input.getNumFramesAvailable());
    if (available > 0)
        m_input.read (m_work.getChannels(), available);
    for (int c = 0; c < m_numChannels; ++c)
        if (count > available)
            ostfZero (m_work[c] + available, count - available);
}

int CTensiloV3Direct::putInputWithAux (const float* const* input, int numFrames, const float* const* aux)
{
    putInput (input, numFrames);
    // Set after putInput, which clears it. Only the pointer is kept, so the rows must stay valid
    // until the hop's steps have run.
    m_aux = aux;
    return 0;
}

int CTensiloV3Direct::putInput (const float* const* input, int numFrames)
{
    m_aux = nullptr;
    m_primed = true;
    if (input != nullptr && numFrames > 0)
        m_input.setInput (input, numFrames);
    // A hop that takes no new input leaves the queue as it is, and the frames handed in wait for a
    // later hop.
    if (m_core->isInputHop (0))
        readIntoWork (m_core->getInputHop());
    m_input.flushInput();
    return 0;
}

int CTensiloV3Direct::runStep()
{
    const int step = m_core->getStepIndex();
    // Each step overwrites m_hopOut, so after runHop it holds what the last step returned.
    m_hopOut = m_core->processStep (m_work.getChannels(), m_aux, m_work.getChannels(), step);
    return 0;
}

void CTensiloV3Direct::runHop()
{
    m_hopOut = 0;
    const int steps = getNumSteps();
    for (int s = 0; s < steps; ++s)
        runStep();
}

// With a null output the frames stay in m_work for the caller to read there. The position advances
// either way, so call this once per hop.
int CTensiloV3Direct::getOutput (float* const* output)
{
    if (output != nullptr)
        for (int c = 0; c < m_numChannels; ++c)
            std::memcpy (output[c], m_work[c], sizeof (float) * static_cast<size_t> (m_hopOut));
    m_outCount += m_hopOut;
    return m_hopOut;
}

int CTensiloV3Direct::processHop (const float* const* input, int numFrames, float* const* output)
{
    putInput (input, numFrames);
    runHop();
    return getOutput (output);
}

int CTensiloV3Direct::getInputForHop (int hopsAhead) const
{
    if (!m_core->isInputHop (hopsAhead))
        return 0;
    return m_core->getInputHopAhead();
}

// Converts output frames to input frames, negated, and takes off the analysis position. With 100
// output frames per hop, an analysis hop of 120 and 2 repeats, 300 frames are 3 passes of 60 input
// frames; at analysis position 40 the result is -220.
int CTensiloV3Direct::positionCorrection (int frames) const
{
    const float outputPerHop = static_cast<float> (m_core->getSynthesisHop()) * m_core->getInvPitch();
    const float inputPerPass =
        static_cast<float> (m_core->getAnalysisHop()) / static_cast<float> (m_core->getRepeatCount());
    return static_cast<int> (-(static_cast<float> (frames) / outputPerHop) * inputPerPass -
                             static_cast<float> (m_core->getAnalysisPosition()));
}

// Works only before the first hop: putInput and flushHop also set m_primed, after which this
// returns 0 and reads nothing. With 2048 priming frames and a hop of 512, three hops are consumed
// without output and the fourth runs in full.
int CTensiloV3Direct::prime (const float* const* input, int numFrames, float* const* output)
{
    const int delay = getStartDelay();
    if (m_primed)
        return 0;
    const int hop = m_core->getInputHop();
    const int priming = getPrimingInput();
    m_outCount = -delay;

    if (input != nullptr && numFrames > 0)
        m_input.setInput (input, numFrames);
    // All but the last priming hop only fill the vocoder's frames.
    for (int h = 0; h < priming / hop - 1; ++h)
    {
        readIntoWork (hop);
        m_core->consumeHop (m_work.getChannels());
    }
    readIntoWork (hop);
    m_input.flushInput();
    runHop();
    m_flushCountPending = true;

    const int produced = getOutput (output);
    m_delayOffset = positionCorrection (delay - produced);
    m_primed = true;
    return produced;
}

int CTensiloV3Direct::flushHop (float* const* output)
{
    if (m_flushCountPending)
    {
        const int n = m_core->getFrameSize();
        // Input still to be run through, counted on the first flush after a prime or reset. With
        // nothing queued, n 2048, synthesis hop 300 and analysis hop 200 it is 4 * 200 + 1024 =
        // 1824; at 200 a hop, the tenth hop takes it below zero and the next call returns -1.
        m_flushRemaining = m_input.getNumFramesAvailable() +
                           ((n / 2) / m_core->getSynthesisHop() + 1) * m_core->getAnalysisHop() + n / 2;
        m_flushCountPending = false;
    }
    if (m_flushRemaining < 0)
        return -1;
    // The rows still hold the previous hop's output, and readIntoWork overwrites only the frames
    // taken.
    for (int c = 0; c < m_work.getNumChannels(); ++c)
        ostfZero (m_work[c], m_work.getLength());
    const int take = getInputForNextHop();
    m_flushRemaining -= take;
    m_primed = true;
    readIntoWork (take);
    runHop();
    return getOutput (output);
}

int CTensiloV3Direct::setFactorsKeepPitch (float* stretch, float pitch, bool continuous)
{
    // The core gets a copy, so the caller's pitch stays as given and only the stretch can change.
    float p = pitch;
    return m_core->setFactors (stretch, &p, false, continuous);
}

int CTensiloV3Direct::setFactorsKeepStretch (float stretch, float* pitch, bool continuous)
{
    // The stretch is kept; the one the core writes back is not needed.
    float s = stretch;
    return m_core->setFactors (&s, pitch, true, continuous);
}

int CTensiloV3Direct::getDelay() const
{
    return static_cast<int> (m_core->getDelay()) + m_delayOffset;
}

int CTensiloV3Direct::setStereoMode (int mode)
{
    m_core->setStereoMode (mode);
    return 0;
}

int CTensiloV3Direct::setCutoff (float hz)
{
    m_core->setCutoff (hz, false);
    return 0;
}

int CTensiloV3Direct::setFreeze (bool freeze, bool advanceInput)
{
    return m_core->setFreeze (freeze, advanceInput);
}

// Either pointer may be null; the output position is returned in any case.
int CTensiloV3Direct::getPositions (int* inputPosition, int* outputPosition) const
{
    const int n = m_core->getFrameSize();
    const int in = static_cast<int> (m_core->getAnalysisPosition()) + n + m_delayOffset;
    const int out = n + m_outCount;
    if (inputPosition != nullptr)
        *inputPosition = in;
    if (outputPosition != nullptr)
        *outputPosition = out;
    return out;
}

// Picks the stretch that makes both targets coincide. Each must lie at least half a frame ahead,
// which also keeps the division by inDistance away from zero.
int CTensiloV3Direct::syncToTarget (int inputPosition, int outputPosition, float* pitch, bool flag)
{
    const int half = m_core->getFrameSize() / 2;
    const double current = m_core->getAnalysisPosition() + m_delayOffset;
    const double inDistance = inputPosition - (current + half);
    const double outDistance = outputPosition - (m_outCount + half);
    if (!m_primed)
        return CTensiloProV3If::kNotPrimed;
    if (inDistance < half || outDistance < half)
        return CTensiloProV3If::kInvalidArgument;

    // The hops are quantised, so the realised stretch differs from the asked one: correct the
    // asked stretch until the realised one brings the input target out where it belongs.
    const CTensiloCoreBase::Hops saved = m_core->getHops();
    const double wanted = outDistance / inDistance;
    double stretch = wanted;
    for (int round = 0; round < kMaxSyncRounds; ++round)
    {
        const double ratio = stretch * *pitch;
        const int passes = m_core->getRepeatCountFor (static_cast<float> (ratio));
        // Large ratios are split over repeated passes. Stretch 3 at pitch 2 is ratio 6; in 3
        // passes each gets 2.0. If that is quantised to 1.98, the realised stretch is 2.97 and the
        // next try is 3 * 3 / 2.97 = 3.03.
        float quantised = static_cast<float> (ratio / passes);
        m_core->quantiseRatio (&quantised);
        const double realised = quantised * passes / *pitch;
        const double next = stretch * wanted / realised;
        const bool settled = std::abs (next - stretch) <= kSyncTolerance;
        stretch = next;
        if (settled)
            break;
    }
    // The trial calls to quantiseRatio change the core's hops, so those in force are put back
    // before the real factors are set.
    m_core->setHops (saved);

    m_core->setTarget (static_cast<int> (inputPosition - current), flag);
    return setFactorsKeepStretch (static_cast<float> (stretch), pitch, true);
}
