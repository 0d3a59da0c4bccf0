#pragma once

#include <dsp/framework/MultiChannel.h>

#include <dsp/vector/Vector.h>

#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace ostrel
{

/** Greatest common divisor of the magnitudes; gcd (x, 0) = |x|, gcd (0, 0) = 0. */
template <class T> T gcd (T a, T b)
{
    static_assert (std::is_integral_v<T> && std::is_signed_v<T>, "signed integers only");
    using Unsigned = std::make_unsigned_t<T>;
    // Magnitudes in the unsigned type, so the most negative value does not overflow.
    Unsigned x =
        a < 0 ? static_cast<Unsigned> (Unsigned (0) - static_cast<Unsigned> (a)) : static_cast<Unsigned> (a);
    Unsigned y =
        b < 0 ? static_cast<Unsigned> (Unsigned (0) - static_cast<Unsigned> (b)) : static_cast<Unsigned> (b);
    while (y != 0)
    {
        const Unsigned r = static_cast<Unsigned> (x % y);
        x = y;
        y = r;
    }
    return static_cast<T> (x);
}

/** Least common multiple of the magnitudes; 0 when both are 0. Divides before multiplying, so the result
    is exact whenever it fits the operand type. */
template <class T> T lcm (T a, T b)
{
    const T divisor = gcd (a, b);
    if (divisor == 0)
        return 0;
    const T magnitudeA = a < 0 ? static_cast<T> (-a) : a;
    const T magnitudeB = b < 0 ? static_cast<T> (-b) : b;
    return static_cast<T> (magnitudeA / divisor * magnitudeB);
}

/** The most samples that can wait in a FIFO that hands out fixed blocks of blockLength when blocks of
    exactly arrivingLength samples arrive: max over k of (k · arrivingLength) mod blockLength, which is
    blockLength − gcd. Both lengths must be greater than 0 (0 otherwise). */
int maxBlockRemainder (int arrivingLength, int blockLength);

/** A first-in first-out ring of float samples, one ring per channel, written and read in blocks. One slot
    of each ring stays free, so a FIFO of buffer length B holds at most B samples per channel. Errors are
    std::runtime_error thrown before anything changes. Nothing is allocated after init. */
class MultiChannelFifo
{
public:
    using Buffer = MultiChannel<Vector<float>>;

    MultiChannelFifo() = default;
    MultiChannelFifo (const MultiChannelFifo&) = delete;
    MultiChannelFifo& operator= (const MultiChannelFifo&) = delete;

    /** Shapes the rings for numChannels channels of bufferLength samples and pre-loads initialLatency
        zeros. A failed latency test leaves the new shape in place; init again before use. */
    void init (int bufferLength, int numChannels, int initialLatency);
    /** Empties the rings, then pre-loads initialLatency zeros. */
    void reset (int initialLatency);
    /** Frees the rings; the FIFO must be initialised again. */
    void release();

    int getNumAvailable() const;
    int getFreeSpace() const;
    int getBufferLength() const { return storageLength > 0 ? storageLength - 1 : 0; }
    int getNumChannels() const { return storage.getNumChannels(); }

    bool canGet (int count) const { return getNumAvailable() >= count; }
    bool canPut (int count) const { return getFreeSpace() >= count; }
    bool canPutAndGet (int putCount, int getCount) const
    {
        return getFreeSpace() >= putCount - getCount && getNumAvailable() >= getCount - putCount;
    }

    void put (const Buffer& block);
    void put (const Vector<float>& block);
    void get (Buffer& block);
    void get (Vector<float>& block);

    /** Reads the output before writing the input; when more is asked than is stored, the missing samples
        come straight from the input. With equal lengths the fill level stays constant. */
    void putAndGet (const Buffer& input, Buffer& output);
    void putAndGet (const Vector<float>& input, Vector<float>& output);

    void putZeros (int count);
    void skip (int count);
    void advanceWrite (int count);
    void advanceBoth (int putCount, int getCount);

private:
    // Each throws, before anything changes, when the FIFO cannot move that many samples; false when
    // there is nothing to move.
    bool acceptPut (int count) const;
    bool acceptGet (int count) const;
    bool acceptPutAndGet (int putCount, int getCount) const;

    float* ring (int channel) const;
    int wrap (std::int64_t position) const;
    void requireInitialised() const;
    void checkInitialLatency (int initialLatency) const;
    void preload (int initialLatency);
    void writeRun (float* ringSamples, int position, const float* source, int count) const;
    void readRun (float* destination, const float* ringSamples, int position, int count) const;
    void zeroRun (float* ringSamples, int position, int count) const;
    void putAndGetChannel (float* ringSamples, const float* input, int putCount, float* output, int getCount,
                           int available) const;
    void updatePositions (int putCount, int getCount, int available);

    int storageLength = 0;
    int readPosition = 0;
    int writePosition = 0;
    Buffer storage;
};

} // namespace ostrel
