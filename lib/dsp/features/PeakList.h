#pragma once

// The peak list that algorithm nodes exchange: frequencies and magnitudes of up to a fixed
// number of peaks. Not the analyser of the same name in the global namespace (PeakSpectrum.h).

#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/CheckResult.h>
#include <dsp/framework/Optional.h>
#include <dsp/framework/Specification.h>
#include <dsp/vector/Vector.h>

#include <vector>

namespace ostrel::Vendrall
{

struct PeakSpectrum
{
    PeakSpectrum() = default;
    /** A list of the specification's capacity; throws InvalidState "maxNumPeaks must be set" without
        one. */
    explicit PeakSpectrum (const Specification<PeakSpectrum>& specification);
    PeakSpectrum (const PeakSpectrum&) = delete;
    PeakSpectrum& operator= (const PeakSpectrum&) = delete;

    // Gives both storages this capacity (zeroed) and empties the list; std::bad_alloc on failure.
    void allocate (int capacity);
    // n clipped to the capacity; the views show the first n values (none when n <= 0).
    void setNumPeaks (int n);
    int getCapacity() const { return frequencyStorage.getLength(); }

    /** The peak at index i, or (0, 0) outside the peaks in use. */
    float getFrequency (int i) const { return i >= 0 && i < numPeaks ? frequencyStorage[i] : 0.0f; }
    float getMagnitude (int i) const { return i >= 0 && i < numPeaks ? magnitudeStorage[i] : 0.0f; }

    /** Orders the first candidateCount peaks in use by magnitude, zeroes the destination's magnitudes in
        use, and writes at most count of them, strongest first, into the destination's storages, stopping
        at the first magnitude that is not above 0. Equal magnitudes keep their order. The destination's
        peak count is left as it is. Allocates nothing when the list was given its capacity by allocate. */
    void selectStrongest (int candidateCount, int count, PeakSpectrum& destination) const;

    Vector<float> frequencyStorage;
    Vector<float> magnitudeStorage;
    // Views of the first numPeaks stored values; they never own.
    Vector<float>::Section frequencies{frequencyStorage, 0, 0};
    Vector<float>::Section magnitudes{magnitudeStorage, 0, 0};
    int numPeaks = 0; // hertz in frequencies, linear magnitude in magnitudes

private:
    // Index heap of selectStrongest, sized with the storages so that a selection does not allocate.
    mutable std::vector<int> order;
};

} // namespace ostrel::Vendrall

namespace ostrel
{

// A node's demand on a peak list: optionally an exact capacity.
template <> class Specification<Vendrall::PeakSpectrum>
{
public:
    optional<int> maxNumPeaks;

    CheckResult check (const Vendrall::PeakSpectrum& peaks) const
    {
        if (maxNumPeaks.hasValue() && peaks.getCapacity() != maxNumPeaks.value())
            return CheckResult (false, "maxNumPeaks doesn't match");
        return CheckResult (true);
    }

    /** Two demands meet when at most one names a capacity, or both name the same. */
    CheckResult checkCompatibility (const Specification& other) const
    {
        if (maxNumPeaks.hasValue() && other.maxNumPeaks.hasValue() &&
            maxNumPeaks.value() != other.maxNumPeaks.value())
            return CheckResult (false, "maxNumPeaks doesn't match");
        return CheckResult (true);
    }

    /** Takes the other's capacity when this one names none; throws InvalidArgument when they do not
        meet. */
    void intersectWith (const Specification& other)
    {
        if (!checkCompatibility (other).isOk())
            throw AlgorithmExceptions::InvalidArgument (this, "these specifications are not compatible");
        if (!maxNumPeaks.hasValue())
            maxNumPeaks = other.maxNumPeaks;
    }

    /** Gives the list the demanded capacity; throws InvalidState "maxNumPeaks must be set" without one. */
    void allocate (Vendrall::PeakSpectrum& peaks) const
    {
        if (!maxNumPeaks.hasValue())
            throw AlgorithmExceptions::InvalidState (this, "maxNumPeaks must be set");
        peaks.allocate (maxNumPeaks.value());
    }
};

} // namespace ostrel
