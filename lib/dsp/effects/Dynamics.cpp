/*
 * Implements a compressor, limiter, expander and gate that share one per-sample path. A detector
 * follows the peak and mean square of the side chain or input, gainTarget() turns the levels into
 * a gain reduction, and the gain is applied to a delayed copy of the input. Levels and reductions
 * are in log10 units inside (1 unit is 20 dB) and in dB at the parameters and meters. Setters only
 * store values; process() derives the coefficients at the start of the next block. Detector,
 * smoother and meter values live in one state per channel, and with stereo link channel 0's state
 * drives all channels.
 */
#include <dsp/effects/Dynamics.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace oDynamics
{
namespace
{
// Both limits are inclusive. The table below is indexed by parameter number, so its row order must
// follow the parameter constants.
struct Range
{
    float minimum, maximum, initial;
};
constexpr Range kParameterRanges[CDynamicsIf::NumParameters] = {
    {-120.0f, 0.0f, -6.0f}, // threshold, dB
    {1.0f, 100.0f, 2.0f},   // ratio
    {1e-12f, 0.1f, 0.001f}, // attack, s
    {0.001f, 4.0f, 0.2f},   // release, s
    {-80.0f, 80.0f, 0.0f},  // make-up, dB
    {0.0f, 0.01f, 0.0f},    // look-ahead, s
};

// A one-pole smoother with coefficient 1 - e^(-2.2/(fs·t)) moves from 10 % to 90 % of a step in t.
constexpr float kTimeConstantFactor = 2.2f;
constexpr float kAveragingTime = 0.05f;    // s, for the mean square and the gain-slope estimate
constexpr double kLongestLookAhead = 0.01; // s, the look-ahead parameter's maximum
constexpr float kTiny = 1e-24f;            // keeps recursive states clear of denormal numbers
constexpr float kLn10 = 2.3025851f;
constexpr float kLog10OfE = 0.4342945f;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kDbPerLog10 = 20.0f;
constexpr float kGateFloor = -6.0f;        // log10 units: -120 dB
constexpr float kGateSteepness = -1e24f;   // any shortfall below the threshold hits the floor
constexpr float kLevelMeterFloor = -1e24f; // dB, before the first frame of a block
// Delay lengths are computed in int; keep fs·10 ms far inside that range.
constexpr float kMaxSampleRate = 1e7f;

// For 1 ms at 48 kHz the exponent is -2.2 / 48, giving about 0.045 per sample. The shortest
// attack, 1e-12 s, makes the exponential vanish and the coefficient 1, an immediate jump. Seconds
// must be above 0, which the parameter minima ensure.
float coefficientFor (float sampleRate, float seconds)
{
    return 1.0f - std::exp (-kTimeConstantFactor / (sampleRate * seconds));
}

// Needs x above 0; the detector adds kTiny first, so silence reads about -24 rather than minus
// infinity.
float log10Of (float x)
{
    return std::log (x) * kLog10OfE;
}

float pow10Of (float x)
{
    return std::exp (x * kLn10);
}
} // namespace

// Relies on createInstance() having checked both arguments: the channel count sizes the arrays and
// is divided by, and the rate sets the delay length.
CDynamics::CDynamics (float sampleRate, int channels)
    : m_sampleRate (sampleRate), m_channels (channels),
      m_state (new ChannelState[static_cast<size_t> (channels)]),
      m_delayLines (new CRingBuffer[static_cast<size_t> (channels)])
{
    for (int i = 0; i < NumParameters; ++i)
        m_parameters[i] = kParameterRanges[i].initial;

    m_attack = coefficientFor (sampleRate, 0.001f);
    m_attackComplement = 1.0f - m_attack;
    m_release = coefficientFor (sampleRate, 0.01f);
    m_releaseComplement = 1.0f - m_release;
    m_average = coefficientFor (sampleRate, kAveragingTime);
    m_averageComplement = 1.0f - m_average;
    // Scales the sum of linked channels. Two equal channels x give 2x / 1.414, whose square is
    // 2x², the sum of their powers; opposite signals cancel to 0.
    m_linkNormalisation = 1.0f / std::sqrt (static_cast<float> (channels));

    // Room for the longest look-ahead plus the sample being written.
    const int delayLength = static_cast<int> (static_cast<double> (sampleRate) * kLongestLookAhead) + 2;
    for (int c = 0; c < channels; ++c)
        m_delayLines[c].create (delayLength);
}

CDynamics::~CDynamics() = default;

int CDynamics::setMode (int mode)
{
    if (mode < 0 || mode >= NumModes)
        return oEffects::kInvalidArgument;
    // Takes effect with the next block. The detector and smoother states carry over from the old
    // mode.
    m_mode = mode;
    return oEffects::kNoError;
}

int CDynamics::setStereoLink (bool linked)
{
    m_stereoLink = linked;
    return oEffects::kNoError;
}

int CDynamics::setParameter (int index, float value)
{
    if (index < 0 || index >= NumParameters)
        return oEffects::kInvalidArgument;
    const Range& range = kParameterRanges[index];
    if (!(value >= range.minimum && value <= range.maximum)) // refuses NaN too
        return oEffects::kInvalidArgument;
    m_parameters[index] = value;
    // getParameter() returns the new value at once, while the sound changes only when process()
    // sees this flag.
    m_parametersChanged = true;
    return oEffects::kNoError;
}

float CDynamics::getParameter (int index) const
{
    return index >= 0 && index < NumParameters ? m_parameters[index] : 0.0f;
}

int CDynamics::setBypass (bool bypass)
{
    m_bypass = bypass;
    return oEffects::kNoError;
}

int CDynamics::reset()
{
    // Parameters, mode and the audio in the delay lines are kept.
    for (int c = 0; c < m_channels; ++c)
        m_state[c] = ChannelState();
    return oEffects::kNoError;
}

int CDynamics::getMeters (int channel, float& gainReductionDb, float& levelDb) const
{
    if (channel < 0 || channel >= m_channels)
        return oEffects::kInvalidArgument;
    // The values describe the latest block: its deepest reduction, without make-up gain, and its
    // highest level. For a bad channel both references stay untouched.
    gainReductionDb = m_state[channel].gainReductionDb;
    levelDb = m_state[channel].levelDb;
    return oEffects::kNoError;
}

void CDynamics::deriveParameters()
{
    m_parametersChanged = false;
    m_attack = coefficientFor (m_sampleRate, m_parameters[kAttackTime]);
    m_attackComplement = 1.0f - m_attack;
    m_release = coefficientFor (m_sampleRate, m_parameters[kReleaseTime]);
    m_releaseComplement = 1.0f - m_release;
    // A threshold of -6 dB becomes -0.3.
    m_threshold = m_parameters[kThreshold] * 0.05f; // dB / 20
    m_makeUp = m_parameters[kMakeUpGain] * 0.05f;
    // The share of an overshoot to remove: ratio 2 gives 0.5, ratio 1 gives 0 and so no reduction.
    // The ratio's minimum of 1 rules out a division by zero.
    m_slope = 1.0f - 1.0f / m_parameters[kRatio];
    m_lookAhead = m_parameters[kLookAhead];

    // A new look-ahead jumps the read position without a transition.
    m_delaySamples = static_cast<int> (m_sampleRate * m_lookAhead);
    for (int c = 0; c < m_channels; ++c)
    {
        CRingBuffer& line = m_delayLines[c];
        // Adding the length keeps the index from going negative: with length 482, write index 0
        // and a delay of 480 samples it is 2. The sum can also reach the length or more, for
        // instance with no delay.
        line.setReadIndex (line.getLength() + line.getWriteIndex() - m_delaySamples);
    }
}

// Moves the gain towards the target by the attack or release coefficient. The choice follows an
// averaged slope of the target, so one frame against the trend need not switch it. With
// coefficient 0.045, a gain of 1 and a target of 0.5, the result is 0.9775.
float CDynamics::smoothGain (ChannelState& state, float target, bool fallingIsAttack) const
{
    state.slopeEstimate =
        (target - state.previousTarget) * m_average + state.slopeEstimate * m_averageComplement + kTiny;
    // A compressor attacks when the gain falls, an expander or gate when it rises. Under a
    // constant target the kTiny term leaves the slope slightly positive, so a compressor then uses
    // its release.
    const bool attacking = fallingIsAttack ? state.slopeEstimate < 0.0f : state.slopeEstimate > 0.0f;
    const float c = attacking ? m_attack : m_release;
    state.smoothedGain = (1.0f - c) * state.smoothedGain + c * target + kTiny;
    // Must follow the slope estimate, which needs the target of the previous call.
    state.previousTarget = target;
    return state.smoothedGain;
}

// Gain reduction in log10 units (0 or negative) for the detected levels.
float CDynamics::gainTarget (float peakLevel, float rmsLevel) const
{
    switch (m_mode)
    {
    case kCompressor:
        // The louder of the two detectors decides. With threshold -0.3, level 0 and ratio 2 the
        // result is -0.15, a 3 dB reduction.
        return -std::max (0.0f, std::max (peakLevel - m_threshold, rmsLevel - m_threshold)) * m_slope;
    case kLimiter:
        // The whole overshoot is removed and the ratio ignored: a peak 6 dB above the threshold is
        // turned down by 6 dB.
        return -std::max (0.0f, peakLevel - m_threshold);
    case kExpander:
        // Acts below the threshold instead: level -0.5 under threshold -0.3 at ratio 2 gives -0.1,
        // or -2 dB.
        return -std::max (0.0f, m_threshold - rmsLevel) * m_slope;
    default: // gate
        // A shortfall of just 0.001 gives -1e21, which the floor limits to -6, a gain of one
        // millionth.
        return std::max (std::max (0.0f, m_threshold - rmsLevel) * kGateSteepness, kGateFloor);
    }
}

// Within a frame the detector and the delay line take a channel's input before its output is
// written, so output[c] may be the same buffer as input[c]. Zero frames are accepted and still
// reset the meters.
int CDynamics::process (const float* const* input, const float* const* sideChain, float* const* output,
                        int frames)
{
    if (input == nullptr || output == nullptr || frames < 0)
        return oEffects::kInvalidArgument;
    if (m_parametersChanged)
        deriveParameters();

    // Starting values for a running minimum of the reduction and a running maximum of the level
    // over this block.
    for (int c = 0; c < m_channels; ++c)
    {
        m_state[c].gainReductionDb = 0.0f;
        m_state[c].levelDb = kLevelMeterFloor;
    }

    if (m_bypass)
    {
        // The smoother keeps stepping (once per block) so the gain resumes from where it was
        // left; the look-ahead delay stays in place.
        for (int c = 0; c < m_channels; ++c)
        {
            ChannelState& state = m_state[c];
            smoothGain (state, 0.0f, true);
            state.previousTarget = 0.0f;
            state.gainReductionDb = 0.0f;
            state.levelDb = 0.0f;
            CRingBuffer& line = m_delayLines[c];
            const float* in = input[c];
            float* out = output[c];
            for (int k = 0; k < frames; ++k)
            {
                // Feeding the line during bypass keeps the latency unchanged and the line filled
                // with recent audio when processing resumes.
                line.writeSample (in[k]);
                out[k] = line.readSample();
            }
        }
        return oEffects::kNoError;
    }

    // Only detection switches to the side chain; the gain is still applied to the input.
    const float* const* detectorInput = sideChain != nullptr ? sideChain : input;
    const bool limiter = m_mode == kLimiter;
    const bool fallingIsAttack = m_mode == kCompressor;
    const bool clip = limiter && m_outputClip;
    const float attack = m_attack, releaseComplement = m_releaseComplement;
    const float average = m_average, averageComplement = m_averageComplement;

    auto applyGain = [&] (int c, int k, float gain)
    {
        CRingBuffer& line = m_delayLines[c];
        // The gain comes from the undelayed signal and meets a sample that entered the line
        // earlier, which lets it react ahead of a peak. Writing comes first because with no
        // look-ahead the read position is level with the write position.
        line.writeSample (input[c][k]);
        float y = line.readSample() * gain;
        // Comes after the gain because make-up can lift a limited signal above full scale.
        if (clip)
            y = std::clamp (y, -1.0f, 1.0f);
        output[c][k] = y;
    };

    auto detect = [&] (ChannelState& state, float peakInput, float meanSquareInput, bool withMeanSquare)
    {
        // The input must be a magnitude. A rise closes the fraction `attack` of the gap: from 0.5
        // towards 1 at 0.045 gives 0.5225. Otherwise the envelope decays towards 0, not towards
        // the input.
        if (peakInput > state.peakEnvelope)
            state.peakEnvelope += (peakInput - state.peakEnvelope) * attack;
        else
            state.peakEnvelope *= releaseComplement;
        state.peakLevel = log10Of (state.peakEnvelope + kTiny);
        if (withMeanSquare)
        {
            state.meanSquare =
                meanSquareInput * meanSquareInput * average + state.meanSquare * averageComplement + kTiny;
            // Halving the logarithm takes the square root. The factor inside it raises the level
            // by about 0.075 units, or 1.5 dB.
            state.rmsLevel = 0.5f * log10Of (kSqrt2 * state.meanSquare + kTiny);
        }
        else
        {
            state.rmsLevel = 0.0f;
        }
    };

    for (int k = 0; k < frames; ++k)
    {
        if (m_stereoLink)
        {
            // One detector and one gain for all channels, kept in channel 0's state.
            ChannelState& shared = m_state[0];
            float peak = 0.0f;
            float sum = 0.0f;
            for (int c = 0; c < m_channels; ++c)
            {
                const float x = detectorInput[c][k];
                peak = std::max (peak, std::fabs (x));
                sum += x;
            }
            // The limiter's target depends on the peak alone, so its linked detector leaves the
            // mean square out.
            detect (shared, peak, sum * m_linkNormalisation, !limiter);
            const float r = gainTarget (shared.peakLevel, shared.rmsLevel);
            // Adding in log10 units multiplies gains: a reduction of -0.15 with make-up 0.3 gives
            // 10^0.15, about 1.41.
            const float target = pow10Of (r + m_makeUp);
            // The limiter uses its target directly, so its timing comes from the peak envelope
            // alone.
            const float gain = limiter ? target : smoothGain (shared, target, fallingIsAttack);
            for (int c = 0; c < m_channels; ++c)
            {
                ChannelState& state = m_state[c];
                // Only the levels are copied. The other channels' envelopes and smoothed gains
                // stand still while linked and continue from there after unlinking.
                state.peakLevel = shared.peakLevel;
                state.rmsLevel = shared.rmsLevel;
                state.levelDb = std::max (state.levelDb, kDbPerLog10 * shared.rmsLevel);
                state.gainReductionDb = std::min (state.gainReductionDb, kDbPerLog10 * r);
                applyGain (c, k, gain);
            }
        }
        else
        {
            for (int c = 0; c < m_channels; ++c)
            {
                ChannelState& state = m_state[c];
                const float x = detectorInput[c][k];
                // Each channel has its own detector and gain here, so a loud channel does not turn
                // down the others.
                detect (state, std::fabs (x), x, true);
                state.levelDb = std::max (state.levelDb, kDbPerLog10 * state.rmsLevel);
                const float r = gainTarget (state.peakLevel, state.rmsLevel);
                state.gainReductionDb = std::min (state.gainReductionDb, kDbPerLog10 * r);
                const float target = pow10Of (r + m_makeUp);
                const float gain = limiter ? target : smoothGain (state, target, fallingIsAttack);
                applyGain (c, k, gain);
            }
        }
    }
    return oEffects::kNoError;
}
} // namespace oDynamics

int CDynamicsIf::createInstance (CDynamicsIf*& out, float sampleRate, int channels)
{
    // Cleared first, so the caller holds a null pointer after any error code.
    out = nullptr;
    if (channels <= 0 || !(sampleRate > 0.0f && sampleRate <= oDynamics::kMaxSampleRate))
        return oEffects::kInvalidArgument;
    try
    {
        out = new oDynamics::CDynamics (sampleRate, channels);
    }
    catch (const std::bad_alloc&)
    {
        return oEffects::kMemError;
    }
    return oEffects::kNoError;
}

int CDynamicsIf::destroyInstance (CDynamicsIf*& instance)
{
    if (instance == nullptr)
        return oEffects::kInvalidArgument;
    // Deleting through the concrete type runs its destructor whatever the interface declares, but
    // requires an instance from createInstance().
    delete static_cast<oDynamics::CDynamics*> (instance);
    // A second call with the same variable then returns kInvalidArgument; other copies of the
    // pointer are left dangling.
    instance = nullptr;
    return oEffects::kNoError;
}

const char* CDynamicsIf::getVersion()
{
    return oEffects::kVersion;
}

const char* CDynamicsIf::getBuildDate()
{
    return oEffects::kBuildDate;
}
