#include <dsp/framework/Delay.h>

#include <dsp/framework/StandardParameters.h>

#include <limits>

namespace ostrel
{

namespace SP = StandardParameters;

Delay::Delay (const std::string& instanceName) : Algorithm ("Delay", instanceName)
{
    declareParameter (SP::delayInSamples);
}

Delay::~Delay() = default;

void Delay::onPrepare (const Parameters& parameters)
{
    delay = parameters.getValue (SP::delayInSamples, this);
    // One slot more than the delay: the line always holds exactly the delay between calls. The largest int
    // has no room for that slot and is refused by the line instead of overflowing.
    line.init (delay < std::numeric_limits<int>::max() ? delay + 1 : 0, 1, delay);
}

void Delay::reset()
{
    line.reset (delay);
}

void Delay::release()
{
    line.release();
}

CheckResult Delay::canProcess (const Vector<float>& input, const Vector<float>& output) const
{
    if (input.getLength() != output.getLength())
        return CheckResult (false, "input and output must be of the same length");
    return CheckResult (true);
}

void Delay::process (const Vector<float>& input, Vector<float>& output)
{
    line.putAndGet (input, output);
}

} // namespace ostrel
