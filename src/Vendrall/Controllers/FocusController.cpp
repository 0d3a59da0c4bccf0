/*
 * Moves the focus region's frequencies along with the song's pitch and switches the focus state.
 * The untransposed range in the model is the source, and the applied range is computed from it,
 * both when the ranges are set and when transpose or octaveUp changes. Both directions of the
 * conversion go through scaleRange, which ends in the clamp to the limits.
 */
#include "FocusController.h"

#include <algorithm>
#include <cmath>

namespace ostrel::Vendrall
{
namespace
{
using MusicTheory::Frequency;

const double oneCent = std::pow (2.0, 1.0 / 1200.0);
} // namespace

FocusController::FocusController (Application& app) : ControllerBase (app)
{
    auto& engineState = model->file.getEngineState();
    listenTo (engineState.transpose, engineState.octaveUp);
}

FocusController::~FocusController()
{
    unlistenAll();
}

FocusController::FrequencyRange FocusController::clampToLimits (FrequencyRange range)
{
    const double lo = range.getStart().getHz(), hi = range.getEnd().getHz();
    if (hi < lowestHz)
        return {Frequency (lowestHz), Frequency (lowestHz * oneCent)};
    if (lo > highestHz)
        return {Frequency (highestHz / oneCent), Frequency (highestHz)};

    // Here the range touches the limits' span, so only the overhang is cut: 40 to 60 Hz becomes 50
    // to 60 Hz.
    const double low = std::max (lo, lowestHz);
    return {Frequency (low), Frequency (std::max (low, std::min (hi, highestHz)))};
}

FocusController::FrequencyRange FocusController::scaleRange (FrequencyRange range, double factor) const
{
    // An empty range gives the default one, 0 to 0 Hz, and skips the clamp, which would turn it
    // into a one-cent range at the lower limit.
    if (range.getStart().getHz() == range.getEnd().getHz())
        return {};
    const auto a = range.getStart() * factor;
    const auto b = range.getEnd() * factor;
    return clampToLimits ({a, std::max (a, b)});
}

FocusController::FrequencyRange FocusController::transposeRange (FrequencyRange range) const
{
    return scaleRange (range, model->file.getEngineState().getPitchFactor());
}

FocusController::FrequencyRange FocusController::untransposeRange (FrequencyRange range) const
{
    return scaleRange (range, 1.0 / model->file.getEngineState().getPitchFactor());
}

void FocusController::toggleBypass()
{
    auto& focus = model->file.getEngineState().getFocus();
    focus.isNotBypassed.set (!focus.isNotBypassed.get());
}

void FocusController::cycleFocusState()
{
    auto& state = model->file.getEngineState().getFocus().state;
    switch (state.get())
    {
    case Model::FocusState::disabled:
        state.set (Model::FocusState::enabled);
        break;
    case Model::FocusState::enabled:
        state.set (Model::FocusState::enabledInverted);
        break;
    case Model::FocusState::enabledInverted:
        state.set (Model::FocusState::disabled);
        break;
    }
}

void FocusController::invertFocusState()
{
    auto& state = model->file.getEngineState().getFocus().state;
    if (state.get() == Model::FocusState::enabled)
        state.set (Model::FocusState::enabledInverted);
    else if (state.get() == Model::FocusState::enabledInverted)
        state.set (Model::FocusState::enabled);
}

void FocusController::setFocusState (Model::FocusState state)
{
    model->file.getEngineState().getFocus().state.set (state);
}

void FocusController::setFocusRanges (FrequencyRange frequencies, juce::Range<double> azimuths)
{
    auto& focus = model->file.getEngineState().getFocus();
    focus.untransposedFrequencyRange.set (untransposeRange (frequencies));
    focus.azimuthRange.set (azimuths);
    // Computed from the stored range, not taken from the argument, so the two agree even after
    // clamping. An octave up, 60 to 400 Hz is stored as 50 to 200 Hz and applied as 100 to 400 Hz.
    focus.frequencyRange.set (transposeRange (focus.untransposedFrequencyRange.get()));
}

void FocusController::propertyChanged (const ModelPropertySpec& spec)
{
    auto& engineState = model->file.getEngineState();
    const auto is = [&spec] (const ModelPropertySpec& p)
    { return spec.tree == p.tree && spec.property == p.property; };
    if (is (engineState.transpose) || is (engineState.octaveUp))
    {
        auto& focus = engineState.getFocus();
        // Starting from the untransposed range keeps clamping from adding up: 3000 to 6000 Hz is
        // applied as 6000 to 8000 Hz an octave up, and returns to 3000 to 6000 Hz afterwards.
        focus.frequencyRange.set (transposeRange (focus.untransposedFrequencyRange.get()));
    }
}

} // namespace ostrel::Vendrall
