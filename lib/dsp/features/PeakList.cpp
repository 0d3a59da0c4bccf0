#include <dsp/features/PeakList.h>

#include <algorithm>

namespace ostrel::Vendrall
{

void PeakSpectrum::allocate (int capacity)
{
    // Empty the views first: they point into the storages being replaced.
    setNumPeaks (0);
    frequencyStorage.setSize (capacity, true);
    magnitudeStorage.setSize (capacity, true);
    setNumPeaks (0);
}

void PeakSpectrum::setNumPeaks (int n)
{
    numPeaks = std::max (0, std::min (n, getCapacity()));
    frequencies = frequencyStorage.getSection (0, numPeaks);
    magnitudes = magnitudeStorage.getSection (0, numPeaks);
}

} // namespace ostrel::Vendrall
