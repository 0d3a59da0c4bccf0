#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall
{

/**
    Keeps the focus region's frequency range on the same musical content when the song is transposed:
    the user's range is kept untransposed ("untransposedFrequencyRange") and the applied range
    ("frequencyRange") is that range moved by the playback transposition, within 50 Hz to 8 kHz.

    Message thread only.
*/
class FocusController : public ControllerBase, public ModelPropertyListener
{
public:
    using FrequencyRange = juce::Range<MusicTheory::Frequency>;

    static constexpr double lowestHz = 50.0;
    static constexpr double highestHz = 8000.0;

    explicit FocusController (Application& application);
    ~FocusController() override;

    /** Both ends times the transposition ratio, within the limits; an empty range stays empty. */
    FrequencyRange transposeRange (FrequencyRange range) const;
    /** Both ends divided by the transposition ratio, within the limits; an empty range stays empty. */
    FrequencyRange untransposeRange (FrequencyRange range) const;

    /** The range within 50 Hz to 8 kHz; a range wholly outside becomes one cent wide at the nearer limit. */
    static FrequencyRange clampToLimits (FrequencyRange range);

    /** Takes a range for the transposed song (a recalled bookmark, the focus display) and an azimuth range.
     */
    void setFocusRanges (FrequencyRange frequencies, juce::Range<double> azimuths);

    /** Flips whether the focus processes the audio ("isNotBypassed"). */
    void toggleBypass();
    /** The focus state's next step: off, on, inverted, off again. */
    void cycleFocusState();
    /** On becomes inverted and inverted on; a focus that is off stays off. */
    void invertFocusState();
    void setFocusState (Model::FocusState state);

    void propertyChanged (const ModelPropertySpec& spec) override;

private:
    FrequencyRange scaleRange (FrequencyRange range, double factor) const;

    JUCE_DECLARE_NON_COPYABLE (FocusController)
};

} // namespace ostrel::Vendrall
