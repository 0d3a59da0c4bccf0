#pragma once

// Small containers shared by the analysis engines and the stretch engine: a multichannel buffer,
// a growable series of time-stamped frames, an owning pointer and a power-of-two ring buffer.
// All sample and frame memory goes through the vector library's hooks so that an engine's
// memory use can be counted or redirected in one place. Nothing here locks, and nothing throws
// except std::bad_alloc on allocation failure.

#include <dsp/vector/VectorLib.h>
#include <dsp/vector/Assert.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ostAnalysisDetail
{
// Every block handed out by these containers is 8-byte aligned, the vector library's baseline.
static constexpr int kAlignment = 8;

template <typename T> T* allocateElements (int count)
{
    // One element at least: a zero-byte request is not something every allocation hook handles.
    const int n = std::max (count, 1);
    if (static_cast<long long> (n) * static_cast<long long> (sizeof (T)) > INT_MAX)
        throw std::bad_alloc();
    if constexpr (std::is_same_v<T, float>)
    {
        float* p = ostfAllocFloat (n);
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }
    else
    {
        return static_cast<T*> (ostfMalloc (n * static_cast<int> (sizeof (T)), kAlignment));
    }
}
} // namespace ostAnalysisDetail

// ---------------------------------------------------------------------------------------------
// CTBuffer: channel-major buffer of `channels` arrays of `length` elements each
// ---------------------------------------------------------------------------------------------

template <typename T> class CTBuffer
{
    static_assert (std::is_trivially_copyable_v<T>, "CTBuffer holds plain values only");

public:
    CTBuffer() { ostfInitCpuDispatch (-1); }
    virtual ~CTBuffer() { freeBuffers(); }

    CTBuffer (const CTBuffer&) = delete;
    CTBuffer& operator= (const CTBuffer&) = delete;

    // Releases any previous allocation, then allocates `channels` arrays of `length` elements,
    // zeroed when `clear` is set. The pointer array is zeroed before the channels are allocated,
    // so a buffer whose init threw part-way can still be released.
    void init (int channels, int length, bool clear)
    {
        if (m_channels != nullptr)
            freeBuffers();
        if (channels <= 0)
            return;
        if (static_cast<long long> (channels) * static_cast<long long> (sizeof (T*)) > INT_MAX)
            throw std::bad_alloc();

        m_channels = static_cast<T**> (
            ostfMalloc (channels * static_cast<int> (sizeof (T*)), ostAnalysisDetail::kAlignment));
        std::memset (m_channels, 0, sizeof (T*) * static_cast<size_t> (channels));
        m_numChannels = channels;
        m_length = std::max (length, 0);
        for (int c = 0; c < channels; ++c)
        {
            m_channels[c] = ostAnalysisDetail::allocateElements<T> (m_length);
            if (clear)
                std::memset (m_channels[c], 0, sizeof (T) * static_cast<size_t> (std::max (m_length, 1)));
        }
    }

    // More channels of the same length: the existing channels keep their storage and contents, the
    // new ones are zeroed. Nothing changes when an allocation fails (std::bad_alloc).
    void addChannels (int channels)
    {
        if (channels <= m_numChannels)
            return;
        if (static_cast<long long> (channels) * static_cast<long long> (sizeof (T*)) > INT_MAX)
            throw std::bad_alloc();
        auto** grown = static_cast<T**> (
            ostfMalloc (channels * static_cast<int> (sizeof (T*)), ostAnalysisDetail::kAlignment));
        if (grown == nullptr)
            throw std::bad_alloc();
        int made = m_numChannels;
        try
        {
            for (; made < channels; ++made)
            {
                grown[made] = ostAnalysisDetail::allocateElements<T> (m_length);
                std::memset (grown[made], 0, sizeof (T) * static_cast<size_t> (std::max (m_length, 1)));
            }
        }
        catch (...)
        {
            for (int c = m_numChannels; c < made; ++c)
                ostfFree (grown[c]);
            ostfFree (grown);
            throw;
        }
        for (int c = 0; c < m_numChannels; ++c)
            grown[c] = m_channels[c];
        ostfFree (m_channels);
        m_channels = grown;
        m_numChannels = channels;
    }

    void swap (CTBuffer& other) noexcept
    {
        std::swap (m_channels, other.m_channels);
        std::swap (m_numChannels, other.m_numChannels);
        std::swap (m_length, other.m_length);
    }

    // Safe on an empty buffer and when called repeatedly.
    void freeBuffers()
    {
        if (m_channels != nullptr)
        {
            for (int c = 0; c < m_numChannels; ++c)
            {
                ostfFree (m_channels[c]);
                m_channels[c] = nullptr;
            }
            ostfFree (m_channels);
            m_channels = nullptr;
        }
        m_numChannels = 0;
        m_length = 0;
    }

    int getNumChannels() const { return m_numChannels; }
    int getLength() const { return m_length; }

    // No bounds checking: callers keep channel indices below getNumChannels().
    T* getChannel (int channel) const { return m_channels[channel]; }
    T* operator[] (int channel) const { return m_channels[channel]; }
    T** getChannels() const { return m_channels; }

protected:
    T** m_channels = nullptr;
    int m_numChannels = 0;
    int m_length = 0;
};

namespace ostStavix
{
// A buffer whose length may be lowered in place; the elements beyond stay allocated until the
// next init or destruction.
template <typename T> class CShrinkableTBuffer : public CTBuffer<T>
{
public:
    void shrink (int newLength)
    {
        if (newLength < this->m_length)
            this->m_length = std::max (newLength, 0);
    }
};
} // namespace ostStavix

// ---------------------------------------------------------------------------------------------
// CTimeSeries: frames of a fixed number of values, each with a float time
// ---------------------------------------------------------------------------------------------

// Optional extra description that a user attaches to a series; the series owns and deletes it.
class CTimeSeriesInfo
{
public:
    virtual ~CTimeSeriesInfo() = default;
};

template <typename T> class CTimeSeries
{
public:
    using TimeSeriesInfo = CTimeSeriesInfo;

    CTimeSeries() = default;
    ~CTimeSeries() = default; // info first, then spare times, spare values, times, values

    CTimeSeries (const CTimeSeries&) = delete;
    CTimeSeries& operator= (const CTimeSeries&) = delete;

    // Empties the series and allocates `capacity` zeroed frame slots. With one value per frame
    // the values are one channel of `capacity` elements; otherwise frame i is channel i.
    void init (int capacity, int growthStep, int valuesPerFrame)
    {
        VENDRALL_ASSERT (valuesPerFrame > 0);
        m_capacity = std::max (capacity, 1);
        m_growthStep = growthStep;
        m_numValues = std::max (valuesPerFrame, 1);
        m_numFrames = 0;
        allocateValues (m_values, m_capacity);
        m_times.init (1, m_capacity, true);
    }

    // The capacity doubles as the growth step.
    void init (int capacity, int valuesPerFrame) { init (capacity, capacity, valuesPerFrame); }

    // Grows by the growth step when storing one more frame would leave no free slot, so a
    // series always keeps at least one free slot.
    void growIfFull()
    {
        if (m_numFrames + 1 < m_capacity)
            return;
        // A step below one would never make room; grow by one slot at least.
        const int newCapacity = m_capacity + std::max (m_growthStep, 1);

        // The grown series holds the stored frames and zeros everywhere else. Frames that are
        // channels of their own keep their storage, so a long series is not copied at every step.
        if (m_numValues == 1)
        {
            m_spareValues.init (1, newCapacity, true);
            copyElements (m_spareValues[0], m_values[0], m_numFrames);
        }
        else
        {
            m_values.addChannels (newCapacity);
            for (int i = m_numFrames; i < m_capacity; ++i)
                std::memset (m_values[i], 0, sizeof (T) * static_cast<size_t> (m_numValues));
        }
        m_spareTimes.init (1, newCapacity, true);
        copyElements (m_spareTimes[0], m_times[0], m_numFrames);

        if (m_numValues == 1)
            m_values.swap (m_spareValues);
        m_times.swap (m_spareTimes);
        m_capacity = newCapacity;
    }

    void addFrame (const T* values, float time)
    {
        growIfFull();
        if (m_numValues == 1)
            m_values[0][m_numFrames] = values[0];
        else
            copyElements (m_values[m_numFrames], values, m_numValues);
        m_times[0][m_numFrames] = time;
        ++m_numFrames;
    }

    // For one value per frame; with more, the value fills the frame's first element.
    void addFrame (T value, float time)
    {
        VENDRALL_ASSERT (m_numValues == 1);
        growIfFull();
        if (m_numValues == 1)
            m_values[0][m_numFrames] = value;
        else
            m_values[m_numFrames][0] = value; // the rest of a fresh slot is zero
        m_times[0][m_numFrames] = time;
        ++m_numFrames;
    }

    int getNumFrames() const { return m_numFrames; }
    int getNumValues() const { return m_numValues; }
    int getCapacity() const { return m_capacity; }
    float getTime (int frame) const { return m_times[0][frame]; }

    void getValues (int frame, T* destination) const
    {
        if (m_numValues == 1)
            destination[0] = m_values[0][frame];
        else
            copyElements (destination, m_values[frame], m_numValues);
    }

    // The destination must already have the series' layout: one channel of at least the frame
    // count, or at least one channel of getNumValues() elements per frame.
    void copyValuesTo (CTBuffer<T>& destination) const
    {
        if (m_numValues == 1)
            copyElements (destination[0], m_values[0], m_numFrames);
        else
            for (int i = 0; i < m_numFrames; ++i)
                copyElements (destination[i], m_values[i], m_numValues);
    }

    void copyTimesTo (float* destination) const { copyElements (destination, m_times[0], m_numFrames); }
    void copyTimesTo (CTBuffer<float>& destination) const { copyTimesTo (destination[0]); }

    // The frame whose time is closest to `time`; ties keep the earlier frame. The largest finite
    // float asks for the last frame. An empty series answers 0.
    int findNearestFrame (float time) const
    {
        constexpr float kLargest = std::numeric_limits<float>::max();
        if (time == kLargest)
            return m_numFrames - 1;
        float bestDistance = kLargest;
        int best = 0;
        for (int i = 0; i < m_numFrames; ++i)
        {
            const float distance = std::fabs (m_times[0][i] - time);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    }

    void getValuesNearest (T* destination, float time) const
    {
        const int frame = findNearestFrame (time);
        if (frame >= 0)
            getValues (frame, destination);
    }

    // Replaces the values by channel 0 of `source` with one value per frame. The last value is
    // held but not counted as a frame, keeping the free slot that growth relies on.
    void setValues (const CTBuffer<T>& source)
    {
        const int length = source.getLength();
        m_numValues = 1;
        m_capacity = std::max (length, 1);
        m_values.init (1, m_capacity, true);
        copyElements (m_values[0], source[0], length);
        m_numFrames = std::max (length - 1, 0);
        resizeTimes();
    }

    // Replaces the times of the stored frames by channel 0 of `source`.
    void setTimes (const CTBuffer<float>& source)
    {
        m_times.init (1, m_capacity, true);
        copyElements (m_times[0], source[0], std::min (m_numFrames, source.getLength()));
    }

    // Takes ownership of `info` (may be null), deleting any previous one.
    void setInfo (TimeSeriesInfo* info) { m_info.reset (info); }
    TimeSeriesInfo* getInfo() const { return m_info.get(); }

    const CTBuffer<T>& getValueBuffer() const { return m_values; }
    const CTBuffer<float>& getTimeBuffer() const { return m_times; }

private:
    template <typename U> static void copyElements (U* destination, const U* source, int count)
    {
        for (int i = 0; i < count; ++i)
            destination[i] = source[i];
    }

    void allocateValues (CTBuffer<T>& buffer, int capacity) const
    {
        if (m_numValues == 1)
            buffer.init (1, capacity, true);
        else
            buffer.init (capacity, m_numValues, true);
    }

    // Keeps the times as long as the values, preserving the stored frames' times.
    void resizeTimes()
    {
        if (m_times.getLength() == m_capacity && m_times.getNumChannels() == 1)
            return;
        m_spareTimes.init (1, std::max (m_times.getLength(), 1), true);
        if (m_times.getNumChannels() == 1)
            copyElements (m_spareTimes[0], m_times[0], m_times.getLength());
        const int keep = std::min (m_times.getLength(), m_numFrames);
        m_times.init (1, m_capacity, true);
        copyElements (m_times[0], m_spareTimes[0], keep);
    }

    CTBuffer<T> m_values;
    CTBuffer<float> m_times;
    CTBuffer<T> m_spareValues;
    CTBuffer<float> m_spareTimes;
    int m_growthStep = 0;
    int m_capacity = 0;
    int m_numFrames = 0;
    int m_numValues = 0;
    std::unique_ptr<TimeSeriesInfo> m_info;
};

// ---------------------------------------------------------------------------------------------
// CScopedPtr: owns at most one object
// ---------------------------------------------------------------------------------------------

template <typename T> class CScopedPtrIf
{
public:
    virtual ~CScopedPtrIf() = default;
    virtual void reset (T* newObject = nullptr) = 0;
};

template <typename T> class CScopedPtr : public CScopedPtrIf<T>
{
public:
    CScopedPtr() = default;
    explicit CScopedPtr (T* object) : m_object (object) {}
    ~CScopedPtr() override { delete m_object; }

    CScopedPtr (const CScopedPtr&) = delete;
    CScopedPtr& operator= (const CScopedPtr&) = delete;

    // Resetting to the held pointer keeps it; anything else deletes the held object first.
    void reset (T* newObject = nullptr) override
    {
        if (newObject == m_object)
            return;
        T* old = m_object;
        m_object = newObject;
        delete old;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// ---------------------------------------------------------------------------------------------
// CRingBuffer: power-of-two float ring buffer
// ---------------------------------------------------------------------------------------------

class CRingBuffer
{
public:
    CRingBuffer() { ostfInitCpuDispatch (-1); }
    ~CRingBuffer() { release(); }

    CRingBuffer (const CRingBuffer&) = delete;
    CRingBuffer& operator= (const CRingBuffer&) = delete;

    // Allocates the smallest power of two not below `minimumLength` samples, all zero, with
    // both indices at 0.
    void create (int minimumLength)
    {
        release();
        int length = 1;
        while (length < minimumLength)
        {
            if (length > INT_MAX / 2)
                throw std::bad_alloc();
            length *= 2;
        }
        m_samples = ostAnalysisDetail::allocateElements<float> (length);
        std::memset (m_samples, 0, sizeof (float) * static_cast<size_t> (length));
        m_length = length;
        m_mask = length - 1;
        m_readIndex = 0;
        m_writeIndex = 0;
    }

    void release()
    {
        ostfFree (m_samples);
        m_samples = nullptr;
        m_length = 0;
        m_mask = 0;
        m_readIndex = 0;
        m_writeIndex = 0;
    }

    // Zeroes the samples and puts both indices at 0.
    void clear()
    {
        if (m_samples != nullptr)
            std::memset (m_samples, 0, sizeof (float) * static_cast<size_t> (m_length));
        m_readIndex = 0;
        m_writeIndex = 0;
    }

    void writeSample (float x)
    {
        m_samples[m_writeIndex] = x;
        m_writeIndex = (m_writeIndex + 1) & m_mask;
    }

    // Copies a block at the write index, in at most two pieces around the end. A block longer
    // than the buffer leaves its last samples, exactly as writing it sample by sample would.
    void write (const float* block, int count)
    {
        if (count <= 0 || m_samples == nullptr)
            return;
        if (count > m_length)
        {
            const int skipped = count - m_length;
            m_writeIndex = (m_writeIndex + skipped) & m_mask;
            block += skipped;
            count = m_length;
        }
        const int first = std::min (count, m_length - m_writeIndex);
        std::memcpy (m_samples + m_writeIndex, block, sizeof (float) * static_cast<size_t> (first));
        if (count > first)
            std::memcpy (m_samples, block + first, sizeof (float) * static_cast<size_t> (count - first));
        m_writeIndex = (m_writeIndex + count) & m_mask;
    }

    float readSample()
    {
        const float x = m_samples[m_readIndex];
        m_readIndex = (m_readIndex + 1) & m_mask;
        return x;
    }

    // Reads a block from the read index; a block longer than the buffer goes round it again, as
    // reading sample by sample would.
    void read (float* destination, int count)
    {
        if (m_samples == nullptr)
            return;
        while (count > 0)
        {
            const int piece = std::min (count, m_length - m_readIndex);
            std::memcpy (destination, m_samples + m_readIndex, sizeof (float) * static_cast<size_t> (piece));
            m_readIndex = (m_readIndex + piece) & m_mask;
            destination += piece;
            count -= piece;
        }
    }

    int getFillLevel() const { return (m_writeIndex - m_readIndex) & m_mask; }
    int getLength() const { return m_length; }
    int getMask() const { return m_mask; }
    int getReadIndex() const { return m_readIndex; }
    int getWriteIndex() const { return m_writeIndex; }

    // Readers move the read position back (overlapping frames) or forward (delays); any index
    // wraps into the buffer.
    void setReadIndex (int index) { m_readIndex = index & m_mask; }
    void moveReadIndex (int delta) { m_readIndex = (m_readIndex + delta) & m_mask; }

private:
    float* m_samples = nullptr;
    int m_length = 0;
    int m_mask = 0;
    int m_readIndex = 0;
    int m_writeIndex = 0;
};
