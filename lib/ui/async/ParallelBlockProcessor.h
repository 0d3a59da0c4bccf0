#pragma once

#include <memory>

namespace ostrel
{

/**
    Reads a stream of blocks from one provider and hands every block to several processors at once.
*/
template <typename BlockType> class ParallelBlockProcessor
{
public:
    /** The block source. */
    class Provider
    {
    public:
        virtual ~Provider() = default;
        /**
            Stores the next block into the slot and returns true, or returns false at the end of the
            stream (the slot is then left as it was). A block stays valid until the next call.
        */
        virtual bool getNextBlock (std::unique_ptr<BlockType>& slot) = 0;
    };
};

} // namespace ostrel
