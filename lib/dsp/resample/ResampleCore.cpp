#include <dsp/resample/ResampleCore.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/resample/Alignment.h>
#include <dsp/resample/SincKernels.h>

#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
using ostf::resample::detail::kAlignment;

// The filter position and the table position are fixed-point numbers.
constexpr int kTimeFractionBits = 15;
constexpr long long kTimeOne = 1LL << kTimeFractionBits;
constexpr long long kTimeFractionMask = kTimeOne - 1;
constexpr int kTableFractionBits = 7; // between two table entries
constexpr int kTableOne = 1 << kTableFractionBits;
constexpr float kTableFractionScale = 1.0f / kTableOne;

constexpr int kEntriesPerZeroCrossing = 256;
constexpr int kInitialStageSamples = 512;
// The history reserve is this many half lengths (plus one frame) per channel.
constexpr int kReserveHalfLengths = 1000;
// Frames behind the origin beyond maxFrames: this many filter sizes plus kBufferSlack.
constexpr int kBufferFilterSizes = 1002;
constexpr int kBufferSlack = 1003;
// Below this many table steps per input sample a wing would need more coefficients than the
// scratch holds; the reserve refuses such ratios first (about 1/500).
constexpr int kMinTableStep = 64;

// The table step of every ratio from 1 up: one zero crossing per input frame.
constexpr int kFullTableStep = kEntriesPerZeroCrossing * kTableOne;
// Left rows: one per table phase; right rows: one more, for the step taken at phase 0.
constexpr int kLeftRows = kEntriesPerZeroCrossing;
constexpr int kRightRows = kEntriesPerZeroCrossing + 1;
// Zero pairs behind the wing for the gathers' surplus positions: fewer than
// kGatherGroup steps of at most one zero crossing each.
constexpr int kPairPadding = ostf::resample::detail::kGatherGroup * kEntriesPerZeroCrossing;
// Span slots: 256 of them, chosen by the top 8 bits of the 15-bit phase (phases 1/160 of a frame
// apart, 44.1 -> 48 kHz, land in slots of their own), each with room for
// wings of up to kSlotWing entries (plus the gathers' surplus) on either side of its centre.
constexpr int kSlotShift = 7;
constexpr int kSpanSlots = 1 << (15 - kSlotShift);
constexpr int kSlotWing = 48;
constexpr int kSlotCentre = kSlotWing + ostf::resample::detail::kGatherGroup;
// Behind the right wing's longest end: the inner products' overread; the size is whole cache
// lines of floats.
constexpr int kSlotSize = 2 * kSlotCentre + ostf::resample::detail::kSpanOverread;
// Frames behind the history that the float inner products may read (and mask out).
constexpr int kOverreadFrames = ostf::resample::detail::kSpanOverread;
// Outputs collected before one call of the float inner products.
constexpr int kOutputBatch = 32;

// Output counts are decided on hundredths of a frame.
constexpr double kCountScale = 100.0;

constexpr double kBesselTolerance = 1e-21;

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0 (double x)
{
    double sum = 1.0;
    double u = 1.0;
    const double half = x * 0.5;
    for (int k = 1;; ++k)
    {
        u *= half / k;
        const double term = u * u;
        sum += term;
        if (term < kBesselTolerance * sum)
            break;
    }
    return sum;
}

double kaiser (int i, int count, double beta)
{
    const double r = static_cast<double> (i) / (count - 1);
    return besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
}

float sincAt (int i, float rolloff)
{
    const float x = static_cast<float> (i) / kEntriesPerZeroCrossing;
    return std::sin (ostf::MathConstants<float>::pi * x * rolloff) / (ostf::MathConstants<float>::pi * x);
}

long long samplesFor (int filterSize, int maxFrames, int channels)
{
    const long long halfLength = filterSize + 1;
    const long long reserve = channels * (halfLength * kReserveHalfLengths + 1);
    const long long length =
        channels * (static_cast<long long> (maxFrames) + kBufferFilterSizes * filterSize + kBufferSlack);
    return reserve + length;
}
} // namespace

const char* ostfResampleGetVersion()
{
    return "3.1.8+045cb6c";
}

const char* ostfResampleGetBuildDate()
{
    return "Oct 17 2023";
}

// ---------------------------------------------------------------------------------------------
// CResampleBase
// ---------------------------------------------------------------------------------------------

void* CResampleBase::operator new (std::size_t size)
{
    if (size > static_cast<std::size_t> (INT_MAX))
        throw std::bad_alloc();
    return ostfMalloc (static_cast<int> (size), kAlignment);
}

void CResampleBase::operator delete (void* p)
{
    ostfFree (p);
}

CResampleBase::CResampleBase (int filterSize_, int maxFrames_, int channels_, bool isInt16_)
    : filterSize (filterSize_), maxFrames (maxFrames_), maxChannels (channels_),
      nWing (filterSize_ * kEntriesPerZeroCrossing), npc (kEntriesPerZeroCrossing),
      halfLength (filterSize_ + 1), reserveFrames ((filterSize_ + 1) * kReserveHalfLengths + 1),
      rolloff (static_cast<float> (filterSize_ * 0.025 * 0.03125 + 0.9)), beta (9.0f),
      isInt16 (isInt16_ ? 1 : 0)
{
    xOff = xRead = xP = 2 * halfLength;
    time = 2 * halfLength;
    channels = channels_;
}

CResampleBase::~CResampleBase() = default;

int CResampleBase::reset()
{
    return kResampleOk;
}

int CResampleBase::createInstance (CResampleBase** out, int filterSize, int maxFrames, int channels, int type,
                                   int /*flag*/)
{
    if (out == nullptr || filterSize < kMinFilterSize || filterSize > kMaxFilterSize)
        return kResampleErrorInvalidArgument;
    ostfInitCpuDispatch (-1);
    *out = nullptr;
    if (type != kTypeFloat && type != kTypeInt16)
        return kResampleErrorInvalidArgument;
    const long long sampleBytes = type == kTypeFloat ? sizeof (float) : sizeof (std::int16_t);
    if (channels < 1 || maxFrames < 0 || samplesFor (filterSize, maxFrames, channels) * sampleBytes > INT_MAX)
        return kResampleErrorInvalidArgument;

    CResampleBase* core = nullptr;
    if (type == kTypeFloat)
        core = new CResampleFloat (filterSize, maxFrames, channels);
    else
        core = new CResampleInt (filterSize, maxFrames, channels);

    int status = kResampleOk;
    try
    {
        status = core->init();
    }
    catch (const std::bad_alloc&)
    {
        delete core;
        throw std::bad_alloc();
    }
    if (status != kResampleOk)
    {
        delete core;
        return kResampleErrorOutOfMemory;
    }
    *out = core;
    return kResampleOk;
}

int CResampleBase::destroyInstance (CResampleBase** inout)
{
    if (inout == nullptr)
        return kResampleErrorInvalidArgument;
    delete *inout;
    *inout = nullptr;
    return kResampleOk;
}

int CResampleBase::process (CResampleBase* core, const void* in, void* out, float inRate, float outRate,
                            int channels, int frames)
{
    if (core == nullptr)
        return 0;
    return core->processInterleaved (in, out, inRate, outRate, channels, frames);
}

float CResampleBase::ratioFor (float inRate, float outRate)
{
    // Positive tests so that NaN is refused too.
    if (!(inRate > 0.0f) || !(outRate > 0.0f) || !std::isfinite (inRate) || !std::isfinite (outRate))
        return 0.0f;
    const float ratio = outRate / inRate;
    if (!(ratio > 0.0f) || !(ratio <= kMaxRatio))
        return 0.0f;
    return ratio;
}

int CResampleBase::tableStep (float ratio)
{
    return static_cast<int> (
        std::floor (static_cast<double> (std::min (256.0f, ratio * 256.0f)) * kTableOne + 0.5));
}

int CResampleBase::marginFor (float ratio) const
{
    const float inverse = 1.0f / ratio;
    const double margin = std::max (1.0, static_cast<double> (inverse)) * halfLength + 1.0;
    // Anything this large is refused by admits(); keep the conversion defined.
    return margin > INT_MAX / 4 ? INT_MAX / 4 : static_cast<int> (margin);
}

bool CResampleBase::admits (float ratio, int& newXOff) const
{
    if (ratio <= 0.0f)
        return false;
    newXOff = std::max (xOff, marginFor (ratio));
    // Frames -xOff ... -1 must stay inside the reserve while the origin moves back by the growth.
    const long long growth = static_cast<long long> (newXOff) - 2 * halfLength;
    if (2 * growth + 2 * halfLength > reserveFrames)
        return false;
    return tableStep (ratio) >= kMinTableStep;
}

int CResampleBase::countOutputs (long long nx, float ratio)
{
    if (nx <= 0)
        return 0;
    if (ratio >= 1.0f)
    {
        const long long limit = std::llrint (static_cast<double> (nx) * ratio * kCountScale);
        if (limit <= 0)
            return 0;
        return static_cast<int> ((limit + 99) / 100);
    }
    const double inverse = 1.0f / ratio;
    const long long bound = nx * 100;
    const auto produces = [&] (long long k) { return std::llrint (k * inverse * kCountScale) < bound; };
    // The condition holds for 0 ... count-1 only; start near the answer and walk to it.
    long long k = std::max (0LL, static_cast<long long> (nx * static_cast<double> (ratio)) - 2);
    while (k > 0 && !produces (k - 1))
        --k;
    while (produces (k))
        ++k;
    return static_cast<int> (k);
}

int CResampleBase::getNumInputFramesNeeded (int outFrames, float inRate, float outRate) const
{
    if (ratioFor (inRate, outRate) == 0.0f)
        return 0;
    // In double: the float quotient of two valid rates can overflow to infinity.
    const double q = static_cast<double> (inRate) / static_cast<double> (outRate);
    double needed = outFrames * q - pending - staged * q;
    if (firstCall)
        needed += std::max (static_cast<double> (xOff), std::max (1.0, q) * halfLength + 1.0);
    needed = std::ceil (needed);
    if (!(needed > 0.0))
        return 0;
    return needed > INT_MAX ? INT_MAX : static_cast<int> (needed);
}

int CResampleBase::setGain (float g)
{
    if (!(g > 0.0f) || !(g <= kMaxGain))
        return kResampleErrorInvalidArgument;
    gain = g;
    return kResampleOk;
}

int CResampleBase::processFixedOutput (const void* in, void* out, float inRate, float outRate, int ch,
                                       int frames, int wanted)
{
    if (wanted < 0 || ch < 1 || ch > maxChannels || (wanted > 0 && out == nullptr))
    {
        lastStatus = kResampleErrorInvalidArgument;
        return 0;
    }
    const int sampleBytes = isInt16 ? 2 : 4;
    const int predicted = getNumOutputFrames (frames, inRate, outRate);
    // Room for the staged frames and everything this call produces, never less than asked.
    const long long neededSamples =
        ch * std::max (static_cast<long long> (wanted) + 256, static_cast<long long> (staged) + predicted);
    if (neededSamples * sampleBytes > INT_MAX)
    {
        lastStatus = kResampleErrorInvalidArgument;
        return 0;
    }
    if (neededSamples > stageCapacity)
    {
        try
        {
            stage = ostfRealloc (stage, static_cast<int> (neededSamples * sampleBytes), kAlignment);
        }
        catch (const std::bad_alloc&)
        {
            lastStatus = kResampleErrorOutOfMemory;
            return 0;
        }
        stageCapacity = static_cast<int> (neededSamples);
    }

    auto* bytes = static_cast<unsigned char*> (stage);
    const int produced = processInterleaved (in, bytes + static_cast<std::size_t> (staged) * ch * sampleBytes,
                                             inRate, outRate, ch, frames);
    if (lastStatus != kResampleOk)
        return 0;
    const int available = staged + produced;
    const int delivered = std::min (wanted, available);
    const std::size_t frameBytes = static_cast<std::size_t> (ch) * sampleBytes;
    if (delivered > 0)
        std::memcpy (out, bytes, delivered * frameBytes);
    std::memmove (bytes, bytes + delivered * frameBytes, (available - delivered) * frameBytes);
    staged = available - delivered;
    return delivered;
}

// ---------------------------------------------------------------------------------------------
// CResampleCore
// ---------------------------------------------------------------------------------------------

template <typename Sample>
CResampleCore<Sample>::CResampleCore (int filterSize_, int maxFrames_, int channels_)
    : CResampleBase (filterSize_, maxFrames_, channels_, sizeof (Sample) == 2)
{
}

template <typename Sample> CResampleCore<Sample>::~CResampleCore()
{
    releaseBuffers();
}

template <typename Sample> void CResampleCore<Sample>::releaseBuffers()
{
    ostfFree (imp);
    ostfFree (impDiff);
    ostfFree (buffer);
    ostfFree (stage);
    ostfFree (coefLeft);
    ostfFree (coefRight);
    ostfFree (leftRows);
    ostfFree (leftRowDiffs);
    ostfFree (rightRows);
    ostfFree (rightRowDiffs);
    ostfFree (pairs);
    ostfFree (span);
    ostfFree (channelSums);
    ostfFree (slots);
    ostfFree (slotSpans);
    slots = nullptr;
    slotSpans = nullptr;
    imp = impDiff = buffer = origin = nullptr;
    stage = nullptr;
    coefLeft = coefRight = nullptr;
    leftRows = leftRowDiffs = rightRows = rightRowDiffs = pairs = span = nullptr;
    channelSums = nullptr;
    stageCapacity = coefCapacity = bufferSamples = rowStride = spanCentre = 0;
}

template <typename Sample> int CResampleCore<Sample>::init()
{
    releaseBuffers();
    bufferSamples = static_cast<int> (samplesFor (filterSize, maxFrames, maxChannels));
    // A wing needs at most nWing * kTableOne / kMinTableStep coefficients, plus the first one.
    coefCapacity = nWing * (kTableOne / kMinTableStep) + 2;

    auto allocate = [] (int count, int size) { return ostfMalloc (count * size, kAlignment); };
    buffer = static_cast<Sample*> (allocate (bufferSamples + kOverreadFrames * maxChannels, sizeof (Sample)));
    imp = static_cast<Sample*> (allocate (nWing, sizeof (Sample)));
    impDiff = static_cast<Sample*> (allocate (nWing, sizeof (Sample)));
    stage = allocate (kInitialStageSamples, sizeof (Sample));
    coefLeft = static_cast<Coef*> (allocate (coefCapacity, sizeof (Coef)));
    coefRight = static_cast<Coef*> (allocate (coefCapacity, sizeof (Coef)));
    if (buffer == nullptr || imp == nullptr || impDiff == nullptr || stage == nullptr ||
        coefLeft == nullptr || coefRight == nullptr)
    {
        releaseBuffers();
        return kResampleErrorOutOfMemory;
    }
    stageCapacity = kInitialStageSamples;
    std::memset (stage, 0, kInitialStageSamples * sizeof (Sample));
    CResampleCore<Sample>::reset();
    buildFilter (nWing);

    kernels = ostf::resample::detail::sincKernelsForLevel (ostfGetCpuLevel());
    if (kernels != nullptr)
    {
        using ostf::resample::detail::kGatherGroup;
        using ostf::resample::detail::kRowMultiple;
        rowStride = (filterSize + kRowMultiple - 1) / kRowMultiple * kRowMultiple;
        // Room for a whole left row written from the centre back, a whole right row from the
        // centre on, and the gathers' surplus on either side.
        spanCentre = coefCapacity + rowStride + kGatherGroup;
        const int spanSize = 2 * spanCentre;
        leftRows = static_cast<Coef*> (allocate (kLeftRows * rowStride, sizeof (Coef)));
        leftRowDiffs = static_cast<Coef*> (allocate (kLeftRows * rowStride, sizeof (Coef)));
        rightRows = static_cast<Coef*> (allocate (kRightRows * rowStride, sizeof (Coef)));
        rightRowDiffs = static_cast<Coef*> (allocate (kRightRows * rowStride, sizeof (Coef)));
        pairs = static_cast<Coef*> (allocate (2 * (nWing + kPairPadding), sizeof (Coef)));
        span = static_cast<Coef*> (allocate (spanSize, sizeof (Coef)));
        channelSums = static_cast<long long*> (allocate (maxChannels, sizeof (long long)));
        slots = static_cast<SpanSlot*> (allocate (kSpanSlots, sizeof (SpanSlot)));
        slotSpans = static_cast<Coef*> (allocate (kSpanSlots * kSlotSize, sizeof (Coef)));
        if (leftRows == nullptr || leftRowDiffs == nullptr || rightRows == nullptr ||
            rightRowDiffs == nullptr || pairs == nullptr || span == nullptr || channelSums == nullptr ||
            slots == nullptr || slotSpans == nullptr)
        {
            releaseBuffers();
            return kResampleErrorOutOfMemory;
        }
        std::memset (span, 0, static_cast<std::size_t> (spanSize) * sizeof (Coef));
        std::memset (slotSpans, 0, static_cast<std::size_t> (kSpanSlots) * kSlotSize * sizeof (Coef));
        for (int s = 0; s < kSpanSlots; ++s)
            new (slots + s) SpanSlot();
        buildKernelTables();
    }
    return kResampleOk;
}

template <typename Sample> void CResampleCore<Sample>::buildKernelTables()
{
    // Left row p, entry k: the coefficient of frame base - (filterSize - 1 - k), table entry
    // p + (filterSize - 1 - k) zero crossings.
    for (int p = 0; p < kLeftRows; ++p)
        for (int k = 0; k < rowStride; ++k)
        {
            const int index = p + (filterSize - 1 - k) * kEntriesPerZeroCrossing;
            const bool inWing = k < filterSize;
            leftRows[p * rowStride + k] = inWing ? static_cast<Coef> (imp[index]) : Coef (0);
            leftRowDiffs[p * rowStride + k] = inWing ? static_cast<Coef> (impDiff[index]) : Coef (0);
        }
    // Right row p, entry j: frame base + 1 + j, table entry p + j zero crossings; the right wing
    // stops one entry short of the table's end.
    for (int p = 0; p < kRightRows; ++p)
        for (int j = 0; j < rowStride; ++j)
        {
            const int index = p + j * kEntriesPerZeroCrossing;
            const bool inWing = j < filterSize && index < nWing - 1;
            rightRows[p * rowStride + j] = inWing ? static_cast<Coef> (imp[index]) : Coef (0);
            rightRowDiffs[p * rowStride + j] = inWing ? static_cast<Coef> (impDiff[index]) : Coef (0);
        }
    for (int i = 0; i < nWing + kPairPadding; ++i)
    {
        pairs[2 * i] = i < nWing ? static_cast<Coef> (imp[i]) : Coef (0);
        pairs[2 * i + 1] = i < nWing ? static_cast<Coef> (impDiff[i]) : Coef (0);
    }
}

template <typename Sample> int CResampleCore<Sample>::reset()
{
    if (buffer != nullptr)
        std::memset (buffer, 0,
                     static_cast<std::size_t> (bufferSamples + kOverreadFrames * maxChannels) *
                         sizeof (Sample));
    origin = buffer + static_cast<std::ptrdiff_t> (maxChannels) * reserveFrames;
    pending = shift = staged = creep = outCount = 0;
    xOff = xRead = xP = 2 * halfLength;
    time = 2 * halfLength;
    firstCall = true;
    lastStatus = kResampleOk;
    slotStep = 0;
    return kResampleOk;
}

template <> void CResampleCore<float>::buildFilter (int count)
{
    const double besselBeta = beta;
    imp[0] = rolloff;
    for (int i = 1; i < count; ++i)
        imp[i] = sincAt (i, rolloff) * static_cast<float> (kaiser (i, count, besselBeta));
    for (int i = 1; i < count; ++i)
        impDiff[i - 1] = imp[i] - imp[i - 1];
    impDiff[count - 1] = 0.0f;
}

template <> void CResampleCore<std::int16_t>::buildFilter (int count)
{
    constexpr double kQ15 = 32767.0;
    const double besselBeta = beta;
    imp[0] = static_cast<std::int16_t> (rolloff * kQ15);
    for (int i = 1; i < count; ++i)
        imp[i] = static_cast<std::int16_t> (
            std::lrint (kaiser (i, count, besselBeta) * sincAt (i, rolloff) * kQ15));
    for (int i = 1; i < count; ++i)
        impDiff[i - 1] = static_cast<std::int16_t> (imp[i] - imp[i - 1]);
    impDiff[count - 1] = 0;
}

template <typename Sample> int CResampleCore<Sample>::setHistory (const void* values, int ch, int frames)
{
    // The history holds frames 0 ... 2 * xOff - 1 in front of new input.
    if (buffer == nullptr || ch < 1 || ch > maxChannels || frames < 0 || frames > 2 * xOff ||
        (frames > 0 && values == nullptr))
    {
        lastStatus = kResampleErrorInvalidArgument;
        return 0;
    }
    channels = ch;
    if (frames > 0) // memcpy must not see a null source, even for nothing
        std::memcpy (frameAt (0), values, static_cast<std::size_t> (frames) * ch * sizeof (Sample));
    xRead = frames;
    lastStatus = kResampleOk;
    return frames * ch;
}

template <typename Sample>
int CResampleCore<Sample>::getNumOutputFrames (int frames, float inRate, float outRate)
{
    const float ratio = ratioFor (inRate, outRate);
    int newXOff = 0;
    if (buffer == nullptr || frames < 0 || frames > maxFrames || !admits (ratio, newXOff))
        return 0;
    long long nx = static_cast<long long> (frames) + pending;
    if (firstCall)
        nx -= newXOff;
    return countOutputs (nx, ratio);
}

template <typename Sample>
int CResampleCore<Sample>::processInterleaved (const void* in, void* out, float inRate, float outRate, int ch,
                                               int frames)
{
    const float ratio = ratioFor (inRate, outRate);
    int newXOff = 0;
    if (buffer == nullptr || ch < 1 || ch > maxChannels || frames < 0 || frames > maxFrames ||
        (frames > 0 && (in == nullptr || out == nullptr)) || !admits (ratio, newXOff))
    {
        lastStatus = kResampleErrorInvalidArgument;
        return 0;
    }
    // Every frame this call touches must lie inside the buffer, whatever stride earlier calls
    // used: the margin in front, and the appended input plus the right wing behind.
    const int growth = newXOff - xOff;
    const std::ptrdiff_t newOriginOffset = (origin - buffer) - static_cast<std::ptrdiff_t> (growth) * ch;
    const long long lastFrame = static_cast<long long> (xRead) + growth + pending + frames + halfLength + 2;
    if (newOriginOffset - static_cast<std::ptrdiff_t> (newXOff) * ch < 0 ||
        newOriginOffset + lastFrame * ch > bufferSamples)
    {
        lastStatus = kResampleErrorInvalidArgument;
        return 0;
    }
    lastStatus = kResampleOk;

    // 1. Grow the margin for a lower ratio: the origin moves back, the data stays where it is.
    if (growth > 0)
    {
        xRead += growth;
        xP += growth;
        time += growth;
        origin -= static_cast<std::ptrdiff_t> (growth) * ch;
        shift += growth * ch;
        xOff = newXOff;
    }
    channels = ch;

    // 2. Append the input.
    if (frames > 0)
        std::memcpy (frameAt (xRead + pending), in, static_cast<std::size_t> (frames) * ch * sizeof (Sample));

    // 3. Frames the filter may advance over; the first call keeps the look-ahead back.
    long long nx = static_cast<long long> (pending) + frames;
    if (firstCall)
    {
        nx -= xOff;
        if (nx <= 0)
        {
            // Not enough input yet to fill the look-ahead: keep collecting, so that a short
            // first block never lets the filter read past the input.
            pending += frames;
            outCount = 0;
            return 0;
        }
        firstCall = false;
    }
    const long long total = static_cast<long long> (xRead) + pending + frames;

    // 4. The outputs.
    outCount = countOutputs (nx, ratio);
    produce (static_cast<Sample*> (out), outCount, ratio, tableStep (ratio));

    // 5. Bookkeeping: times relative to the next call's data.
    xP += static_cast<int> (nx);
    pending = static_cast<int> (total - nx - 2 * xOff);
    time -= static_cast<double> (nx);
    creep = static_cast<int> (std::floor (time - xOff));
    if (creep != 0)
    {
        xP += creep;
        time -= creep;
    }

    // 6. Keep what later outputs need at the front of the history.
    const long long keepFrames = 4LL * xOff + pending + nx - xP;
    if (keepFrames > 0)
        std::memmove (frameAt (-xOff), frameAt (xP - 2 * xOff),
                      static_cast<std::size_t> (keepFrames) * ch * sizeof (Sample));
    xRead = static_cast<int> (3LL * xOff - xP + nx);
    xP = xOff;
    return outCount;
}

template <typename Sample> void CResampleCore<Sample>::computeWings (long long fixedTime, int dh)
{
    const long long phase = fixedTime & kTimeFractionMask;
    const long long wingEnd = static_cast<long long> (nWing) * kTableOne;

    auto coefficientAt = [this] (long long h) -> Coef
    {
        const long long index = h >> kTableFractionBits;
        const int fraction = static_cast<int> (h & (kTableOne - 1));
        if constexpr (std::is_same<Sample, float>::value)
            return imp[index] + impDiff[index] * static_cast<float> (fraction) * kTableFractionScale;
        else
            return imp[index] + ((impDiff[index] * fraction) >> kTableFractionBits);
    };

    int n = 0;
    for (long long h = (dh * phase) >> kTimeFractionBits; h < wingEnd; h += dh)
        coefLeft[n++] = coefficientAt (h);
    numLeft = n;

    n = 0;
    long long h = (dh * ((-fixedTime) & kTimeFractionMask)) >> kTimeFractionBits;
    if (phase == 0)
        h += dh;
    for (; h < wingEnd - kTableOne; h += dh)
        coefRight[n++] = coefficientAt (h);
    numRight = n;
}

namespace
{
// The number of positions h, h + dh, ... below end, without a 64-bit division per output: an
// estimate from the reciprocal, corrected to the exact count.
int wingLength (long long h, long long end, int dh, double inverseStep)
{
    if (h >= end)
        return 0;
    long long n = static_cast<long long> (static_cast<double> (end - 1 - h) * inverseStep) + 1;
    while (n > 1 && h + (n - 1) * dh >= end)
        --n;
    while (h + n * dh < end)
        ++n;
    return static_cast<int> (n);
}
} // namespace

template <typename Sample>
void CResampleCore<Sample>::fillSpan (Coef* centre, long long phase, int dh, double inverseStep,
                                      SpanSlot& slot)
{
    // The same wing positions and counts as computeWings() (whose -fixedTime has the same fraction as
    // -phase).
    const long long leftEnd = static_cast<long long> (nWing) * kTableOne;
    const long long rightEnd = leftEnd - kTableOne;
    const long long hLeft = (dh * phase) >> kTimeFractionBits;
    long long hRight = (dh * ((-phase) & kTimeFractionMask)) >> kTimeFractionBits;
    if (phase == 0)
        hRight += dh;
    if (dh == kFullTableStep)
    {
        // Whole zero crossings per frame: the left wing always has filterSize entries, the
        // right one loses its last when it starts in the table's last step.
        slot.left = filterSize;
        slot.right = hRight < kFullTableStep - kTableOne ? filterSize : filterSize - 1;
        const auto rowOf = [this] (long long h)
        { return static_cast<int> (h >> kTableFractionBits) * rowStride; };
        const int fractionLeft = static_cast<int> (hLeft & (kTableOne - 1));
        const int fractionRight = static_cast<int> (hRight & (kTableOne - 1));
        if constexpr (std::is_same<Sample, float>::value)
        {
            kernels->interpolateRow (centre - filterSize, leftRows + rowOf (hLeft),
                                     leftRowDiffs + rowOf (hLeft), static_cast<float> (fractionLeft),
                                     rowStride);
            kernels->interpolateRow (centre, rightRows + rowOf (hRight), rightRowDiffs + rowOf (hRight),
                                     static_cast<float> (fractionRight), rowStride);
        }
        else
        {
            kernels->interpolateRow16 (centre - filterSize, leftRows + rowOf (hLeft),
                                       leftRowDiffs + rowOf (hLeft), fractionLeft, rowStride);
            kernels->interpolateRow16 (centre, rightRows + rowOf (hRight), rightRowDiffs + rowOf (hRight),
                                       fractionRight, rowStride);
        }
    }
    else
    {
        slot.left = wingLength (hLeft, leftEnd, dh, inverseStep);
        slot.right = wingLength (hRight, rightEnd, dh, inverseStep);
        if constexpr (std::is_same<Sample, float>::value)
        {
            kernels->gatherWing (centre, pairs, static_cast<int> (hLeft), dh, slot.left, true);
            kernels->gatherWing (centre, pairs, static_cast<int> (hRight), dh, slot.right, false);
        }
        else
        {
            kernels->gatherWing16 (centre, pairs, static_cast<int> (hLeft), dh, slot.left, true);
            kernels->gatherWing16 (centre, pairs, static_cast<int> (hRight), dh, slot.right, false);
        }
    }
    slot.phase = phase;
}

namespace
{
// floor (t * 2^15) without a library call per output: the filter time never lies in front of the
// buffer origin (it stays at or behind the history margin), so truncation is the floor.
long long fixedTimeOf (double t)
{
    return static_cast<long long> (t * kTimeOne);
}
} // namespace

template <typename Sample>
void CResampleCore<Sample>::produceAccelerated (Sample* out, int count, float ratio, int dh)
{
    const float g = ratio < 1.0f ? gain * ratio : gain;
    const double increment =
        std::is_same<Sample, float>::value ? static_cast<double> (1.0f / ratio) : 1.0 / ratio;
    const int ch = channels;
    const double inverseStep = 1.0 / dh;
    if (dh != slotStep)
    {
        for (int s = 0; s < kSpanSlots; ++s)
            slots[s].phase = -1;
        wideSlot.phase = -1;
        slotStep = dh;
    }
    // The longest wing this step makes (one more than whole steps through the table).
    const bool slotsFit = static_cast<long long> (nWing) * kTableOne / dh + 1 <= kSlotWing;

    // Wide wings share one span, narrow ones take the slot of their phase.
    SpanSlot* const slotTable = slotsFit ? slots : &wideSlot;
    const long long slotMask = slotsFit ? kSpanSlots - 1 : 0;
    Coef* const firstCentre = slotsFit ? slotSpans + kSlotCentre : span + spanCentre;
    Sample* const history = origin;
    double t = time;

    if constexpr (std::is_same<Sample, float>::value)
    {
        // Outputs go to the kernels in batches of ready spans. A batch ends before a span has to
        // be (re)computed, since its outputs may still read the coefficients it overwrites.
        ostf::resample::detail::SpanOutput batch[kOutputBatch];
        for (int k = 0; k < count;)
        {
            const int start = k;
            int m = 0;
            for (; m < kOutputBatch && k < count; ++m, ++k)
            {
                const long long fixedTime = fixedTimeOf (t);
                const long long phase = fixedTime & kTimeFractionMask;
                const long long index = (phase >> kSlotShift) & slotMask;
                SpanSlot& slot = slotTable[index];
                Coef* const centre = firstCentre + index * kSlotSize;
                if (slot.phase != phase)
                {
                    if (m > 0)
                        break;
                    fillSpan (centre, phase, dh, inverseStep, slot);
                }
                const int nLeft = slot.left;
                batch[m] = {centre - nLeft, history + ((fixedTime >> kTimeFractionBits) - nLeft + 1) * ch,
                            nLeft + slot.right};
                t += increment;
            }
            kernels->dotSpans (out + static_cast<std::ptrdiff_t> (start) * ch, batch, m, ch, g);
        }
    }
    else
    {
        const long long scaledGain = static_cast<long long> (std::floor (static_cast<double> (g) * kTimeOne));
        for (int k = 0; k < count; ++k)
        {
            const long long fixedTime = fixedTimeOf (t);
            const long long phase = fixedTime & kTimeFractionMask;
            const long long index = (phase >> kSlotShift) & slotMask;
            SpanSlot& slot = slotTable[index];
            Coef* const centre = firstCentre + index * kSlotSize;
            if (slot.phase != phase)
                fillSpan (centre, phase, dh, inverseStep, slot);
            const int nLeft = slot.left;
            const Sample* first = history + ((fixedTime >> kTimeFractionBits) - nLeft + 1) * ch;
            Sample* frame = out + static_cast<std::ptrdiff_t> (k) * ch;
            kernels->dot16 (channelSums, centre - nLeft, first, nLeft + slot.right, ch);
            for (int c = 0; c < ch; ++c)
            {
                const long long value = (scaledGain * (channelSums[c] >> 7)) >> 15;
                frame[c] = static_cast<std::int16_t> (std::clamp<long long> (value, -32767, 32767));
            }
            t += increment;
        }
    }
    time = t;
}

template <typename Sample> void CResampleCore<Sample>::produce (Sample* out, int count, float ratio, int dh)
{
    if (kernels != nullptr)
    {
        produceAccelerated (out, count, ratio, dh);
        return;
    }
    const float g = ratio < 1.0f ? gain * ratio : gain;
    // The float core steps by the single-precision reciprocal, the int16 core in double.
    const double increment =
        std::is_same<Sample, float>::value ? static_cast<double> (1.0f / ratio) : 1.0 / ratio;
    const int ch = channels;

    for (int k = 0; k < count; ++k)
    {
        const long long fixedTime = static_cast<long long> (std::floor (time * kTimeOne));
        const int base = static_cast<int> (fixedTime >> kTimeFractionBits);
        computeWings (fixedTime, dh);

        for (int c = 0; c < ch; ++c)
        {
            const Sample* left = frameAt (base) + c;
            const Sample* right = frameAt (base + 1) + c;
            if constexpr (std::is_same<Sample, float>::value)
            {
                float sumLeft = 0.0f;
                for (int j = 0; j < numLeft; ++j)
                    sumLeft += coefLeft[j] * left[-static_cast<std::ptrdiff_t> (j) * ch];
                float sumRight = 0.0f;
                for (int j = 0; j < numRight; ++j)
                    sumRight += coefRight[j] * right[static_cast<std::ptrdiff_t> (j) * ch];
                out[static_cast<std::ptrdiff_t> (k) * ch + c] = (sumLeft + sumRight) * g;
            }
            else
            {
                // 64-bit sums: at strong downsampling the wings are long enough to overflow 32.
                long long sumLeft = 0;
                for (int j = 0; j < numLeft; ++j)
                    sumLeft += (static_cast<long long> (coefLeft[j]) *
                                left[-static_cast<std::ptrdiff_t> (j) * ch]) >>
                               8;
                long long sumRight = 0;
                for (int j = 0; j < numRight; ++j)
                    sumRight += (static_cast<long long> (coefRight[j]) *
                                 right[static_cast<std::ptrdiff_t> (j) * ch]) >>
                                8;
                const long long scaledGain =
                    static_cast<long long> (std::floor (static_cast<double> (g) * kTimeOne));
                const long long value = (scaledGain * ((sumLeft + sumRight) >> 7)) >> 15;
                // Saturate: a full-scale step overshoots, and wrapping would flip its sign.
                out[static_cast<std::ptrdiff_t> (k) * ch + c] =
                    static_cast<std::int16_t> (std::clamp<long long> (value, -32767, 32767));
            }
        }
        time += increment;
    }
}

template class CResampleCore<float>;
template class CResampleCore<std::int16_t>;

const ostf::resample::detail::SincKernels* ostf::resample::detail::sincKernelsForLevel (int level)
{
    if (level >= ostfCpuLevelAvx)
        return &avxSincKernels;
    if (level >= ostfCpuLevelSse2)
        return &sse2SincKernels;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// CHQResample
// ---------------------------------------------------------------------------------------------

CHQResample::CHQResample (int numChannels_, int maxFrames_, int filterSize_)
    : numChannels (numChannels_), maxFrames (maxFrames_), filterSize (filterSize_)
{
}

CHQResample::~CHQResample()
{
    destroyCores();
}

void CHQResample::destroyCores()
{
    if (cores == nullptr)
        return;
    for (int c = 0; c < numChannels; ++c)
        CResampleBase::destroyInstance (&cores[c]);
    ostfFree (cores);
    cores = nullptr;
}

int CHQResample::init (int maxFrames_)
{
    destroyCores();
    maxFrames = maxFrames_;
    if (numChannels < 1)
        return kResampleErrorInvalidArgument;
    cores = static_cast<CResampleBase**> (
        ostfMalloc (numChannels * static_cast<int> (sizeof (CResampleBase*)), kAlignment));
    for (int c = 0; c < numChannels; ++c)
        cores[c] = nullptr;
    for (int c = 0; c < numChannels; ++c)
    {
        const int status =
            CResampleBase::createInstance (&cores[c], filterSize, maxFrames, 1, CResampleBase::kTypeFloat, 0);
        if (status != kResampleOk)
        {
            destroyCores();
            return status;
        }
    }
    return kResampleOk;
}

int CHQResample::process (float** in, int frames, float** out, float ratio)
{
    if (cores == nullptr || in == nullptr || out == nullptr)
        return 0;
    int produced = 0;
    for (int c = 0; c < numChannels; ++c)
        produced = cores[c]->processInterleaved (in[c], out[c], ratio, 1.0f, 1, frames);
    return produced;
}

void CHQResample::reset()
{
    if (cores == nullptr)
        return;
    for (int c = 0; c < numChannels; ++c)
        cores[c]->reset();
}
