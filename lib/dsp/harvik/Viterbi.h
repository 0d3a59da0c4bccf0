#pragma once

// Most likely state sequence of a hidden Markov model over a series of observations, with the
// forward values normalised per frame. Emissions and transitions come from the caller's models;
// all tables are allocated at construction.

#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/StopRequest.h>
#include <dsp/vector/VectorLib.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

class Viterbi
{
public:
    class Obs2Emission
    {
    public:
        virtual ~Obs2Emission() = default;
        virtual float getEmission (int state, int frame, const float* observation) = 0;
        /** Every state's emission of one frame into numStates values, each what getEmission gives. */
        virtual void getEmissions (int frame, const float* observation, float* out, int numStates)
        {
            for (int s = 0; s < numStates; ++s)
                out[s] = getEmission (s, frame, observation);
        }
    };

    class StateTransition
    {
    public:
        /** How the transitions into one frame look when a single rule covers all of them. */
        struct FrameRule
        {
            enum Kind
            {
                perPair,   // ask getTransition for every pair
                hold,      // 1 from a state to itself, 0 to any other
                table,     // rows[from][to]
                stayOrMove // stay from a state to itself, move to any other
            };
            Kind kind = perPair;
            const float* const* rows = nullptr;
            float stay = 0.0f;
            float move = 0.0f;
        };

        virtual ~StateTransition() = default;
        virtual float getTransition (int fromState, int toState, int frame) = 0;
        /**
            Asked once per frame, in increasing frame order, before any getTransition of that frame. A rule
            other than perPair must give exactly what getTransition would for every pair of the frame, and
            leave the model as that frame's questions would have left it; perPair must change nothing.
        */
        virtual FrameRule getFrameRule (int frame)
        {
            (void)frame;
            return {};
        }
    };

    struct Segment
    {
        int startFrame;
        int numFrames;
        int state;
    };

    // numStates S, numFrames T, observation length D. Throws std::bad_alloc.
    Viterbi (int numStates, int numFrames, int observationLength, bool normalise);
    virtual ~Viterbi() = default;

    Viterbi (const Viterbi&) = delete;
    Viterbi& operator= (const Viterbi&) = delete;

    // Uses the first min(T, frames of observations) frames. Always true.
    bool decode (const CTimeSeries<float>& observations, Obs2Emission& emission, StateTransition& transition);

    // decode in two steps: the emissions of every frame and state (what the observations decide), then
    // the best path under a transition model over them, as often as wanted. The decode of the stored
    // emissions is the same, value for value, as decode with the emissions' model. Both look at the stop
    // request every stopStride frames and throw ostf::Stopped once it is set.
    void setEmissions (const CTimeSeries<float>& observations, Obs2Emission& emission);
    bool decodeStoredEmissions (StateTransition& transition);
    void setStopRequest (ostf::StopRequest request) { stop = request; }
    // A long song has some 60000 frames: a look every 256 costs nothing and comes within milliseconds.
    static constexpr int stopStride = 256;

    // Runs of equal states of the best path, in frame order; empty before a decode or for T = 0.
    std::vector<Segment> getSegments() const;
    // Geometric mean of the stored emissions of state over the segment's frames.
    float getSegmentScore (const Segment& segment) const;
    float getSegmentScore (const Segment& segment, int state) const;
    // Every state's score over the segment into S values, each the same as getSegmentScore gives.
    void getSegmentScores (const Segment& segment, float* scores) const;
    // False before a decode; else the state of every frame.
    bool getPath (std::vector<int>& path) const;
    // One buffer of S floats per frame.
    void getStateProbabilities (float* const* out) const;
    void setInitialProbabilities (const float* probabilities);
    int getNumStates() const { return numStates; }
    int getNumFrames() const { return numFrames; }

    // Object and tables live in the vector library's memory.
    static void* operator new (std::size_t size);
    static void operator delete (void* p);

private:
    void normaliseInPlace (float* v) const;
    // The largest work value and its index, as the library's maximum-with-index picks it.
    void pickBest (const float* w, float& best, int& bestIndex) const;
    // One frame's forward values where every state can only stay.
    void forwardHolding (const float* previous, const float* v, float* current, int* pointers);
    // One frame's forward values under a table of one value on the diagonal and one elsewhere: the
    // values and pointers the full table gives, found among the few states of the largest moved
    // values when the products allow it.
    static constexpr int numLeadingStates = 8;
    void forwardStayOrMove (float stay, float move, const float* previous, const float* v, float* current,
                            int* pointers);

    // T rows of S values in one zeroed block of the vector library's memory: the decoder makes three
    // of them per song, and one block each costs far less to set up than one allocation per frame.
    template <typename T> class Table
    {
    public:
        Table() = default;
        ~Table() { ostfFree (values); }
        Table (const Table&) = delete;
        Table& operator= (const Table&) = delete;

        void init (int rows, int columns)
        {
            ostfFree (values);
            values = nullptr;
            width = columns;
            const long long bytes =
                static_cast<long long> (rows) * columns * static_cast<long long> (sizeof (T));
            if (bytes <= 0)
                return;
            if (bytes > INT_MAX)
                throw std::bad_alloc();
            values = static_cast<T*> (ostfMalloc (static_cast<int> (bytes), ostAnalysisDetail::kAlignment));
            if (values == nullptr)
                throw std::bad_alloc();
            std::memset (values, 0, static_cast<size_t> (bytes));
        }

        T* operator[] (int row) const { return values + static_cast<std::ptrdiff_t> (row) * width; }

    private:
        T* values = nullptr;
        int width = 0;
    };

    bool decoded = false;
    int numStates;
    int numFrames;
    int observationLength;
    bool normalise;
    Table<float> emissions;
    Table<float> forward;
    Table<int> backPointers;
    CTBuffer<float> initial;
    CTBuffer<float> observation;
    CTBuffer<float> work;
    CTBuffer<float> normalisedEmissions; // working copy of one frame's emissions
    CTBuffer<float> moved;               // the previous frame's values times the move transition
    CTBuffer<int> movedOrder;            // states by their moved value, the largest first
    ostf::StopRequest stop;
};
