#pragma once

// Value types of the stereo focus: the selection rectangle set on the separator and the per-bin
// points it offers to the focus display.

#include <ostream>

/** A pair of floats, start and end; what they mean (Hz, azimuth units) is the user's. */
class FloatRange
{
public:
    FloatRange() = default;
    FloatRange (float startValue, float endValue) : start (startValue), end (endValue) {}
    FloatRange (const FloatRange&) = default;
    FloatRange& operator= (const FloatRange&) = default;
    virtual ~FloatRange() = default;

    friend bool operator== (const FloatRange& a, const FloatRange& b)
    {
        return a.start == b.start && a.end == b.end;
    }

    float start = 0.0f;
    float end = 0.0f;
};

struct StereoSeparationIf
{
    /** The focus selection: a frequency range in Hz and an azimuth range from -1 (hard left) to +1 (hard
        right). Copied by value; the type of the separator's "selection" parameter. */
    struct FrequencyAzimuthRectangle
    {
        FloatRange m_FrequencyRange;
        FloatRange m_AzimuthRange;

        friend bool operator== (const FrequencyAzimuthRectangle& a, const FrequencyAzimuthRectangle& b)
        {
            return a.m_FrequencyRange == b.m_FrequencyRange && a.m_AzimuthRange == b.m_AzimuthRange;
        }
    };

    /** One spectral bin of the last frame, as the focus display draws it. */
    struct FrequencyAzimuthPointInfo
    {
        float m_Frequency = 0.0f; // Hz
        float m_Azimuth = 0.0f;   // -1 ... +1
        bool m_IsSelected = false;
        float m_Amplitude = 0.0f; // unweighted mono amplitude

        friend bool operator== (const FrequencyAzimuthPointInfo& a, const FrequencyAzimuthPointInfo& b)
        {
            return a.m_Frequency == b.m_Frequency && a.m_Azimuth == b.m_Azimuth &&
                   a.m_IsSelected == b.m_IsSelected && a.m_Amplitude == b.m_Amplitude;
        }
    };
};
