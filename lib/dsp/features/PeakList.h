#pragma once

// The peak list that algorithm nodes exchange: frequencies and magnitudes of up to a fixed
// number of peaks. Not the analyser of the same name in the global namespace (PeakSpectrum.h).

#include <dsp/framework/CheckResult.h>
#include <dsp/framework/Optional.h>
#include <dsp/framework/Specification.h>
#include <dsp/vector/Vector.h>

namespace ostrel::Vendrall
{

struct PeakSpectrum
{
    PeakSpectrum() = default;
    PeakSpectrum (const PeakSpectrum&) = delete;
    PeakSpectrum& operator= (const PeakSpectrum&) = delete;

    // Gives both storages this capacity (zeroed) and empties the list; std::bad_alloc on failure.
    void allocate (int capacity);
    // n clipped to the capacity; the views show the first n values (none when n <= 0).
    void setNumPeaks (int n);
    int getCapacity() const { return frequencyStorage.getLength(); }

    Vector<float> frequencyStorage;
    Vector<float> magnitudeStorage;
    // Views of the first numPeaks stored values; they never own.
    Vector<float>::Section frequencies{frequencyStorage, 0, 0};
    Vector<float>::Section magnitudes{magnitudeStorage, 0, 0};
    int numPeaks = 0; // hertz in frequencies, linear magnitude in magnitudes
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

    // Gives the list the demanded capacity (none when unset).
    void allocate (Vendrall::PeakSpectrum& peaks) const
    {
        peaks.allocate (maxNumPeaks.hasValue() ? maxNumPeaks.value() : 0);
    }
};

} // namespace ostrel
