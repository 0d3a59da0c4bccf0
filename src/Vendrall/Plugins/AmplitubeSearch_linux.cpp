#include "AmplitubeSearch.h"

#include <atomic>

namespace ostrel::Vendrall
{

namespace
{
// The plug-in has no Linux build: a missing one is not worth a word here.
std::atomic<bool> missingAmplitubeReported{false};
} // namespace

bool isMissingAmplitubeReported()
{
    return missingAmplitubeReported.load();
}

void setMissingAmplitubeReported (bool reported)
{
    missingAmplitubeReported = reported;
}

} // namespace ostrel::Vendrall
