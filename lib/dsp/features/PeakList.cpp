#include <dsp/features/PeakList.h>

#include <algorithm>

namespace ostrel::Vendrall
{

PeakSpectrum::PeakSpectrum (const Specification<PeakSpectrum>& specification)
{
    specification.allocate (*this);
}

void PeakSpectrum::allocate (int capacity)
{
    // Empty the views first: they point into the storages being replaced.
    setNumPeaks (0);
    frequencyStorage.setSize (capacity, true);
    magnitudeStorage.setSize (capacity, true);
    order.clear();
    order.reserve (static_cast<size_t> (std::max (capacity, 0)));
    setNumPeaks (0);
}

void PeakSpectrum::setNumPeaks (int n)
{
    numPeaks = std::max (0, std::min (n, getCapacity()));
    frequencies = frequencyStorage.getSection (0, numPeaks);
    magnitudes = magnitudeStorage.getSection (0, numPeaks);
}

void PeakSpectrum::selectStrongest (int candidateCount, int count, PeakSpectrum& destination) const
{
    const int candidates = std::max (0, std::min (candidateCount, numPeaks));
    const float* magnitude = magnitudeStorage.getData();

    // Only positive magnitudes can be written, so the others (NaN included, which would break the heap's
    // ordering) never enter it.
    order.clear();
    for (int i = 0; i < candidates; ++i)
        if (magnitude[i] > 0.0f)
            order.push_back (i);
    // Max-heap by magnitude; on equal magnitudes the lower index comes first.
    const auto weaker = [magnitude] (int a, int b)
    { return magnitude[a] < magnitude[b] || (magnitude[a] == magnitude[b] && a > b); };
    std::make_heap (order.begin(), order.end(), weaker);

    if (destination.numPeaks > 0)
        destination.magnitudes.setZero();
    const int written =
        std::max (0, std::min ({count, destination.getCapacity(), static_cast<int> (order.size())}));
    auto heapEnd = order.end();
    for (int k = 0; k < written; ++k)
    {
        std::pop_heap (order.begin(), heapEnd, weaker);
        --heapEnd;
        const int index = *heapEnd;
        destination.frequencyStorage[k] = frequencyStorage[index];
        destination.magnitudeStorage[k] = magnitude[index];
    }
}

} // namespace ostrel::Vendrall
