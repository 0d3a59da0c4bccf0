/*
 * Keeps float samples in one ring per channel, with a single read position and a single write
 * position shared by all channels. A put or get first checks the channel count, then lets an
 * accept function throw or report that there is nothing to move, then copies channel by channel,
 * and moves the shared position last. A combined put and get may pass part of its input straight
 * to the output. init has to come before samples can be stored, and release returns to the state
 * before it. The positions are plain ints without a lock, so callers on different threads must
 * serialise their calls.
 */
#include <dsp/framework/MultiChannelFifo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ostrel
{

namespace
{
const char* const tooBig = "Block is too big to copy it to the buffer.";
const char* const notEnough = "Not enough samples to fill the block.";
const char* const wrongChannels = "Block has incorrect number of channels.";
const char* const monoPutOrGet =
    "Instance was initialized with more than one channel. You need to provide multi-mono data.";
const char* const monoPutAndGet =
    "Instance was initialized with more than one channel. You need to provide multi-channel data.";
const char* const badLatency = "initialLatency must be equal or greater than 0 and less than bufferLength";

/** The samples of a block's channel, from the block's offset. */
const float* samplesOf (const MultiChannelFifo::Buffer& block, int channel)
{
    return block.getData().getChannel (channel).getData() + block.getOffset();
}
float* samplesOf (MultiChannelFifo::Buffer& block, int channel)
{
    return block.getData().getChannel (channel).getData() + block.getOffset();
}
} // namespace

// Walks through one full period of the remainders: after blockLength / gcd arrivals the total is a
// multiple of blockLength and the pattern repeats. For 512 and 2048 there are 4 steps, the
// remainders run 0, 512, 1024, 1536, 0, and 1536 is returned. The loop therefore grows with
// blockLength / gcd.
int maxBlockRemainder (int arrivingLength, int blockLength)
{
    // A blockLength of 0 would be a divisor in the loop, and two zeros would give a gcd of 0 to
    // divide by.
    if (arrivingLength <= 0 || blockLength <= 0)
        return 0;
    // lcm (a, b) / a, without forming the lcm, which need not fit an int (100000 and 99999).
    const int steps = blockLength / gcd (arrivingLength, blockLength);
    int largest = 0;
    for (int k = 0; k <= steps; ++k)
    {
        // 64-bit product: k · a reaches lcm (a, b), which may not fit an int.
        const std::int64_t total = static_cast<std::int64_t> (k) * arrivingLength;
        const auto whole = static_cast<std::int64_t> (
            std::floor (static_cast<double> (total) / static_cast<double> (blockLength)));
        largest = std::max (largest, static_cast<int> (total - whole * blockLength));
    }
    return largest;
}

void MultiChannelFifo::init (int bufferLength, int numChannels, int initialLatency)
{
    if (numChannels <= 0)
        throw std::runtime_error ("numChannels must be greater than 0");
    if (bufferLength <= 0)
        throw std::runtime_error ("bufferLength must be greater than 0");
    // One free slot tells a full ring from an empty one.
    const int length = bufferLength + 1;
    storage.allocate (MultiChannelLayout::getGenericLayout (static_cast<unsigned int> (numChannels)),
                      NumElementsSpecification (length));
    storageLength = length;
    readPosition = 0;
    writePosition = 0;
    // Has to follow the new storageLength, which is the limit it tests against. The positions are
    // already 0, so a refused latency leaves an empty FIFO of the new shape.
    checkInitialLatency (initialLatency);
    preload (initialLatency);
}

void MultiChannelFifo::reset (int initialLatency)
{
    // Comes before the latency check, which would refuse even 0 on a released FIFO and so give the
    // wrong message.
    requireInitialised();
    checkInitialLatency (initialLatency);
    preload (initialLatency);
}

void MultiChannelFifo::release()
{
    // With a storageLength of 0 both the fill level and the free space read as 0.
    storageLength = 0;
    readPosition = 0;
    writePosition = 0;
    storage.allocate (MultiChannelLayout::Empty, NumElementsSpecification (0));
}

int MultiChannelFifo::getNumAvailable() const
{
    if (storageLength <= 0)
        return 0;
    // Negative once the write position has wrapped and the read position has not: with 5 slots,
    // read 4 and write 1 give -3, and adding 5 gives the 2 stored samples.
    const int available = writePosition - readPosition;
    return available < 0 ? available + storageLength : available;
}

int MultiChannelFifo::getFreeSpace() const
{
    if (storageLength <= 0)
        return 0;
    return storageLength - 1 - getNumAvailable();
}

void MultiChannelFifo::put (const Buffer& block)
{
    if (block.getNumChannels() != getNumChannels())
        throw std::runtime_error (wrongChannels);
    const int count = block.getLength();
    if (!acceptPut (count))
        return;
    for (int c = 0; c < getNumChannels(); ++c)
        writeRun (ring (c), writePosition, samplesOf (block, c), count);
    // Moved once, after the loop, because each channel must be written from the same position.
    advanceWrite (count);
}

void MultiChannelFifo::put (const Vector<float>& block)
{
    // Asks for exactly one channel, so a FIFO that was never initialised is refused here too, with
    // the same text.
    if (getNumChannels() != 1)
        throw std::runtime_error (monoPutOrGet);
    const int count = block.getLength();
    if (!acceptPut (count))
        return;
    writeRun (ring (0), writePosition, block.getData(), count);
    advanceWrite (count);
}

void MultiChannelFifo::get (Buffer& block)
{
    if (block.getNumChannels() != getNumChannels())
        throw std::runtime_error (wrongChannels);
    const int count = block.getLength();
    if (!acceptGet (count))
        return;
    for (int c = 0; c < getNumChannels(); ++c)
        readRun (samplesOf (block, c), ring (c), readPosition, count);
    skip (count);
}

void MultiChannelFifo::get (Vector<float>& block)
{
    if (getNumChannels() != 1)
        throw std::runtime_error (monoPutOrGet);
    const int count = block.getLength();
    if (!acceptGet (count))
        return;
    readRun (block.getData(), ring (0), readPosition, count);
    skip (count);
}

void MultiChannelFifo::putAndGet (const Buffer& input, Buffer& output)
{
    if (input.getNumChannels() != getNumChannels())
        throw std::runtime_error ("inputBlock has an invalid number of channels");
    if (output.getNumChannels() != getNumChannels())
        throw std::runtime_error ("outputBlock has an invalid number of channels");
    const int putCount = input.getLength();
    const int getCount = output.getLength();
    if (!acceptPutAndGet (putCount, getCount))
        return;
    // Taken once before copying; the copy and the position update must work from the same fill
    // level to agree on how much bypasses the ring.
    const int available = getNumAvailable();
    for (int c = 0; c < getNumChannels(); ++c)
        putAndGetChannel (ring (c), samplesOf (input, c), putCount, samplesOf (output, c), getCount,
                          available);
    updatePositions (putCount, getCount, available);
}

void MultiChannelFifo::putAndGet (const Vector<float>& input, Vector<float>& output)
{
    if (getNumChannels() != 1)
        throw std::runtime_error (monoPutAndGet);
    const int putCount = input.getLength();
    const int getCount = output.getLength();
    if (!acceptPutAndGet (putCount, getCount))
        return;
    const int available = getNumAvailable();
    putAndGetChannel (ring (0), input.getData(), putCount, output.getData(), getCount, available);
    updatePositions (putCount, getCount, available);
}

void MultiChannelFifo::putZeros (int count)
{
    if (!acceptPut (count))
        return;
    for (int c = 0; c < getNumChannels(); ++c)
        zeroRun (ring (c), writePosition, count);
    advanceWrite (count);
}

// Drops samples without reading them and does not check the fill level. Callers keep count within
// getNumAvailable(), otherwise the read position passes the write position and the fill level no
// longer means anything.
void MultiChannelFifo::skip (int count)
{
    readPosition = wrap (static_cast<std::int64_t> (readPosition) + count);
}

// Moves the position only. The slots passed over count as stored samples with whatever they
// already hold, so the caller must also keep count within the free space.
void MultiChannelFifo::advanceWrite (int count)
{
    writePosition = wrap (static_cast<std::int64_t> (writePosition) + count);
}

void MultiChannelFifo::advanceBoth (int putCount, int getCount)
{
    updatePositions (putCount, getCount, getNumAvailable());
}

// A count of zero or less gives false rather than an error, even on a full ring, so the callers
// return without touching the ring.
bool MultiChannelFifo::acceptPut (int count) const
{
    if (getFreeSpace() < count)
        throw std::runtime_error (tooBig);
    return count > 0;
}

bool MultiChannelFifo::acceptGet (int count) const
{
    if (getNumAvailable() < count)
        throw std::runtime_error (notEnough);
    return count > 0;
}

// Tests the net change, not each length alone: a FIFO of 3 samples that is full accepts 5 in and 5
// out, since its fill level stays at 3.
bool MultiChannelFifo::acceptPutAndGet (int putCount, int getCount) const
{
    if (!canPutAndGet (putCount, getCount))
        throw std::runtime_error ("Cannot put and get given blocks.");
    return putCount > 0 || getCount > 0;
}

float* MultiChannelFifo::ring (int channel) const
{
    return storage.getData().getChannel (channel).getData();
}

// Takes 64 bits so that position plus count cannot overflow an int before the modulo. The
// remainder of a negative value is negative in C++, so one ring length is added: -1 in a ring of 5
// becomes 4.
int MultiChannelFifo::wrap (std::int64_t position) const
{
    // An uninitialised FIFO has no ring to move in.
    if (storageLength <= 0)
        return 0;
    std::int64_t wrapped = position % storageLength;
    if (wrapped < 0)
        wrapped += storageLength;
    return static_cast<int> (wrapped);
}

void MultiChannelFifo::requireInitialised() const
{
    if (storageLength <= 0)
        throw std::runtime_error ("instance is not initialized");
}

void MultiChannelFifo::checkInitialLatency (int initialLatency) const
{
    // Compares with the ring length, one more than the buffer length: a buffer of 4 accepts a
    // latency of 4, which fills it, and refuses 5.
    if (initialLatency < 0 || initialLatency >= storageLength)
        throw std::runtime_error (badLatency);
}

void MultiChannelFifo::preload (int initialLatency)
{
    // Starting at slot 0 keeps the zeros in one run without a wrap, as the latency is below the
    // ring length.
    readPosition = 0;
    writePosition = initialLatency;
    if (initialLatency <= 0)
        return;
    for (int c = 0; c < getNumChannels(); ++c)
        std::fill (ring (c), ring (c) + initialLatency, 0.0f);
}

// Copies in at most two runs, up to the ring's end and then from slot 0. With 5 slots, position 3
// and count 3, two samples go to slots 3 and 4 and one to slot 0. The accept functions must
// already have limited count to what fits.
void MultiChannelFifo::writeRun (float* ringSamples, int position, const float* source, int count) const
{
    const int first = std::min (count, storageLength - position);
    std::memcpy (ringSamples + position, source, sizeof (float) * static_cast<std::size_t> (first));
    if (count > first)
        std::memcpy (ringSamples, source + first, sizeof (float) * static_cast<std::size_t> (count - first));
}

void MultiChannelFifo::readRun (float* destination, const float* ringSamples, int position, int count) const
{
    const int first = std::min (count, storageLength - position);
    std::memcpy (destination, ringSamples + position, sizeof (float) * static_cast<std::size_t> (first));
    if (count > first)
        std::memcpy (destination + first, ringSamples,
                     sizeof (float) * static_cast<std::size_t> (count - first));
}

void MultiChannelFifo::zeroRun (float* ringSamples, int position, int count) const
{
    const int first = std::min (count, storageLength - position);
    std::fill (ringSamples + position, ringSamples + position + first, 0.0f);
    if (count > first)
        std::fill (ringSamples, ringSamples + (count - first), 0.0f);
}

void MultiChannelFifo::putAndGetChannel (float* ringSamples, const float* input, int putCount, float* output,
                                         int getCount, int available) const
{
    if (getCount <= available)
    {
        // Reading goes first because the write may need the slots it frees. In a full ring of 4
        // slots with read 0 and write 3, two samples in and two out write slots 3 and 0, and slot
        // 0 still held the oldest sample.
        if (getCount > 0)
            readRun (output, ringSamples, readPosition, getCount);
        if (putCount > 0)
            writeRun (ringSamples, writePosition, input, putCount);
        return;
    }
    // More is asked than is stored: the stored samples first, then input samples straight through.
    const int direct = getCount - available;
    if (available > 0)
        readRun (output, ringSamples, readPosition, available);
    std::memmove (output + available, input, sizeof (float) * static_cast<std::size_t> (direct));
    if (putCount > direct)
        writeRun (ringSamples, writePosition, input + direct, putCount - direct);
}

void MultiChannelFifo::updatePositions (int putCount, int getCount, int available)
{
    // Samples that went straight from input to output never entered the ring, so neither position
    // counts them. With 4 slots, read 0, write 3 and 5 in and out, the excess is 2: write becomes
    // 6, wrapped to 2, read becomes 3, and 3 samples remain.
    const int excess = std::max (0, getCount - available);
    writePosition = wrap (static_cast<std::int64_t> (writePosition) + putCount - excess);
    readPosition = wrap (static_cast<std::int64_t> (readPosition) + getCount - excess);
}

} // namespace ostrel
