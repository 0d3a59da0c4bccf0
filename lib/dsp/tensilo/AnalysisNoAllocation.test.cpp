// The analysis components run on the audio thread: after creation, processing, resetting and
// flushing allocate nothing, neither from the heap nor from the vector library.

#include <dsp/tensilo/CEQ.h>
#include <dsp/tensilo/CFFTSplitV3.h>
#include <dsp/tensilo/CPSOLAAnalysis.h>
#include <dsp/tensilo/CPitchTrack.h>
#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A low tone with a quieter high one over it, at 44.1 kHz.
std::vector<float> tone (int n)
{
    return ostftest::sumOfTones ({ostftest::Tone().hz (210.0).rate (44100.0).gain (0.3),
                                  ostftest::Tone().hz (2176.0).rate (44100.0).gain (0.1)},
                                 static_cast<size_t> (n));
}
} // namespace

// Everything that may allocate is made before the probe, then two passes drive the five
// components, and the probe is asked only after the loop, so that setup and assertions stay out of
// the measured part.
TEST (AnalysisAllocations, ProcessingAllocatesNothing)
{
    const auto x = tone (48000);
    // Output buffers get their full size here because growing a vector inside the measured loop
    // would count as an allocation.
    std::vector<float> y (x.size()), upper (x.size());

    oLonvar::CEqIf* eq = nullptr;
    ASSERT_EQ (oLonvar::CEQ::createInstance (eq, 44100, 1, oLonvar::CEqIf::kPeak), 0);
    CFFTSplitV3* split = nullptr;
    ASSERT_EQ (CFFTSplitV3::create (split, 44100.0f, 1, 1500.0f, 1024, 0), 0);
    CPitchTrack* tracker = nullptr;
    ASSERT_EQ (CPitchTrack::createInstance (tracker, 44100.0f, 1, 1), 0);
    CPitchMarksIf* marks = nullptr;
    ASSERT_EQ (CPitchMarksIf::createInstance (marks), 0);
    ASSERT_EQ (marks->allocate (2048), 0);
    CPSOLAAnalysisIf* tracked = nullptr;
    ASSERT_EQ (CPSOLAAnalysisIf::createInstance (tracked, marks, 44100.0f, 2048, 1, true, 1, 0), 0);
    CPitchMarksIf* lightMarks = nullptr;
    ASSERT_EQ (CPitchMarksIf::createInstance (lightMarks), 0);
    ASSERT_EQ (lightMarks->allocate (2048), 0);
    CPSOLAAnalysisIf* light = nullptr;
    ASSERT_EQ (CPSOLAAnalysisIf::createInstance (light, lightMarks, 44100.0f, 0, 1, false, 0, 0), 0);

    const ostftest::AllocationProbe probe;
    // The second pass meets components that have already run, so an allocation that depends on
    // earlier state is caught as well.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Asks for 1000 Hz, then 1500 Hz, so the coefficient design that processBlocks does for a
        // new request falls inside the measured part in both passes.
        eq->setParameters (1000.0f + 500.0f * pass, 6.0f, 1.0f);
        const float* in[] = {x.data()};
        float* out[] = {y.data()};
        eq->processBlocks (in, out, 4096);
        eq->reset();

        split->reset();
        split->setFormantFactor (1.3f);
        float* upperOut[] = {upper.data()};
        // 32 blocks of 512 samples, the last starting at 15872; the condition keeps partial blocks
        // out.
        for (int pos = 0; pos + 512 <= 16384; pos += 512)
        {
            const float* block[] = {x.data() + pos};
            split->process (block, out, upperOut, 512, 0.0f);
        }

        tracker->reset();
        PitchTrackResult r;
        tracker->process (x.data(), 16384, &r);

        tracked->reset();
        for (int pos = 0; pos + 1000 <= 40000; pos += 1000)
        {
            const float* block[] = {x.data() + pos};
            tracked->process (block, 1000);
            // Once over 256 marks the list is cut to the last 128, well before the 2048 asked of
            // allocate.
            if (marks->getNumMarks() > 256)
                marks->keepLast (128);
        }
        tracked->skipUnvoiced();
        tracked->flush();

        light->reset();
        for (int pos = 0; pos + 1000 <= 40000; pos += 1000)
        {
            const float* block[] = {x.data() + pos};
            light->process (block, 1000);
            if (lightMarks->getNumMarks() > 256)
                lightMarks->keepLast (128);
        }
        light->flush();
    }
    probe.expectNone ("analysis processing, reset and flush");

    // Each analysis was created with a pointer to its marks, so it is destroyed before them.
    CPSOLAAnalysisIf::destroyInstance (light);
    CPitchMarksIf::destroyInstance (lightMarks);
    CPSOLAAnalysisIf::destroyInstance (tracked);
    CPitchMarksIf::destroyInstance (marks);
    CPitchTrack::destroyInstance (tracker);
    CFFTSplitV3::destroy (split);
    // The virtual destructor of CEqIf lets the section be deleted through the interface.
    delete eq;
}
