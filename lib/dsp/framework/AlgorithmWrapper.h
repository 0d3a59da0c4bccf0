#pragma once

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/AlgorithmExceptions.h>

namespace ostrel
{

/** The wrapped-algorithm slot of a wrapper node: the algorithm becomes a child of the owning node at a
    fixed position, and is deleted with the slot when the slot owns it. */
template <class In, class Out> class AlgorithmWrapper
{
public:
    using WrappedAlgorithm = Algorithm<In, Out>;

    explicit AlgorithmWrapper (AlgorithmBase& ownerNode,
                               AlgorithmBase::ChildFlags flags = AlgorithmBase::ChildFlags::allSet(),
                               int position = 0)
        : owner (ownerNode), childFlags (flags), childPosition (position)
    {
    }
    AlgorithmWrapper (const AlgorithmWrapper&) = delete;
    AlgorithmWrapper& operator= (const AlgorithmWrapper&) = delete;

    ~AlgorithmWrapper()
    {
        if (owned)
            delete algorithm;
    }

    /** Detaches (and, when owned, deletes) the previous algorithm, then attaches the new one. Setting the
        algorithm that is already in the slot only changes the ownership. */
    void setAlgorithm (WrappedAlgorithm* newAlgorithm, bool takeOwnership)
    {
        if (newAlgorithm != nullptr && newAlgorithm == algorithm)
        {
            owned = takeOwnership;
            return;
        }
        if (algorithm != nullptr)
        {
            owner.removeChild (*algorithm);
            if (owned)
                delete algorithm;
        }
        algorithm = newAlgorithm;
        owned = takeOwnership && newAlgorithm != nullptr;
        if (newAlgorithm != nullptr)
            owner.addChild (*newAlgorithm, childFlags, childPosition);
    }

    /** Never takes ownership. */
    void setAlgorithm (WrappedAlgorithm* newAlgorithm) { setAlgorithm (newAlgorithm, false); }

    /** Throws InvalidState "no algorithm was set" for an empty slot. */
    WrappedAlgorithm& getAlgorithm() const
    {
        if (algorithm == nullptr)
            throw AlgorithmExceptions::InvalidState (&owner, "no algorithm was set");
        return *algorithm;
    }

    bool hasAlgorithm() const { return algorithm != nullptr; }

private:
    AlgorithmBase& owner;
    AlgorithmBase::ChildFlags childFlags;
    int childPosition;
    WrappedAlgorithm* algorithm = nullptr;
    bool owned = false;
};

} // namespace ostrel
