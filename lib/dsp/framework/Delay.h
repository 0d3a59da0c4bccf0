#pragma once

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/MultiChannelFifo.h>

#include <dsp/vector/Vector.h>

#include <string>

namespace ostrel
{

/** A mono delay line of "delayInSamples" samples for blocks of any length; it starts with that many zeros
    after prepare and after reset. Input and output must be different vectors: the stored samples are
    written out before the input is read. */
class Delay : public Algorithm<Vector<float>, Vector<float>>
{
public:
    explicit Delay (const std::string& instanceName = {});
    Delay (const Delay&) = delete;
    Delay& operator= (const Delay&) = delete;
    ~Delay() override;

    void onPrepare (const Parameters& parameters) override;
    void reset() override;
    void release() override;

    /** Input and output of the same length; any length. */
    CheckResult canProcess (const Vector<float>& input, const Vector<float>& output) const override;
    void process (const Vector<float>& input, Vector<float>& output) override;

    int getDelay() const { return delay; }

private:
    MultiChannelFifo line;
    int delay = 0;
};

} // namespace ostrel
