#pragma once

// A buffered multichannel source: a producer hands over blocks of caller-owned, non-interleaved
// channel pointers of any length; a consumer reads frames by count. Frames come first from
// per-channel rings, then straight from the current block; only the unread rest of a block is
// copied into the rings, when the next block arrives or when flushInput is called. The caller's
// channel pointers must stay valid until the block is flushed or fully read.
//
// Nothing allocates after init. One thread at a time.

class CBuffSrc
{
public:
    struct Ring
    {
        int readIndex;
        int writeIndex;
        int lastIndex; // start of the most recent copy in or out
        int size;      // a power of two above the capacity, so a ring can hold the full capacity
        int mask;
        float* data;
    };

    CBuffSrc() = default;
    virtual ~CBuffSrc();

    CBuffSrc (const CBuffSrc&) = delete;
    CBuffSrc& operator= (const CBuffSrc&) = delete;

    // Sets up numChannels rings for capacity frames each and starts them with initialFill frames
    // of lead-in (zeros when clear is set, otherwise whatever the rings held), clamped to
    // [0, capacity]. The same layout keeps the memory. Any pending block is dropped. Returns false
    // (and holds nothing) when numChannels or capacity is not positive.
    bool init (int numChannels, int capacity, int initialFill, bool clear);

    // Makes channels (numChannels pointers of frames samples each) the current block, after
    // flushing the rest of the previous one. False, with the previous block kept, when channels
    // is null, frames is negative, the source is not initialised or the previous rest does not fit.
    bool setInput (const float* const* channels, int frames);
    // Copies the unread rest of the current block into the rings. False, changing nothing, when it
    // would take the rings above capacity (or there are no rings).
    bool flushInput();

    int getNumFramesAvailable() const;

    // Copies count frames per channel to out without consuming them; false (nothing copied) when
    // fewer are available or count is negative.
    bool peek (float* const* out, int count);
    // Consumes count frames; false (nothing consumed) when count is negative or above the frames
    // available.
    bool advance (int count);
    bool read (float* const* out, int count);
    // Reads exactly the frames now in the rings (none from the block); returns their count.
    int readBuffered (float* const* out);

    // The same reads with one output channel, the average of all channels.
    bool peekMono (float* out, int count);
    bool readMono (float* out, int count);
    int readBufferedMono (float* out);

    // Empties the rings and drops any pending block; frees everything when freeMemory is set.
    bool reset (bool freeMemory);
    void release();

    int getNumChannels() const { return numChannels; }
    int getCapacity() const { return capacity; }

private:
    int fill() const;
    void dropBlock();
    static Ring* createRing (int capacity);
    static void freeRing (Ring* ring);
    static void copyFromRing (Ring& ring, float* dst, int count);
    static void copyToRing (Ring& ring, const float* src, int count);
    // Splits count into the ring part and the block part; false when not enough frames.
    bool split (int count, int& ringPart, int& blockPart) const;

    int numChannels = 0;
    int capacity = 0;
    int blockReadPos = 0;
    int blockFrames = 0;
    const float** blockChannels = nullptr;
    Ring** rings = nullptr;
    float* monoScratch = nullptr;
};
